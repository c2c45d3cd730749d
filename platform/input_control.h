// For tests and the replay tool: scripted devices, and the keyboard's mapping from SDL.
#pragma once
#include <cstdint>

namespace platform {

// What the scripted backend reports at the next reads; the replay tool writes it every pass.
struct ScriptedInput {
    uint8_t keys[256];            // by key code, nonzero while held
    int32_t mouseDx, mouseDy;     // counts moved since the last read (consumed by the read)
    uint8_t mouseButtons[4];      // nonzero while held
    int32_t joystickX, joystickY; // already in the range the joystick was opened with
    uint8_t joystickButtons[32];
};

// From this call on newly created devices read ScriptedInput; a joystick is attached only if
// asked. A scripted joystick opened earlier is unplugged when called with false.
void useScriptedInput(bool joystickAttached);
ScriptedInput& scriptedInput();

// From this call on newly created devices read SDL again (tests that use both backends); a
// scripted joystick still open is unplugged.
void useSdlInput();

// The key code the keyboard state uses for an SDL scancode; 0 for a key the game has no code for.
uint8_t keyCodeForScancode(int scancode);

} // namespace platform
