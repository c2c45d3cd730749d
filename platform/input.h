// Keyboard, mouse and joystick devices on SDL, with a scripted backend for tests and replay.
// The input helper fills in the device operations; the scripted part below is fixed.
#pragma once
#include <cstdint>

namespace platform {

// What the scripted backend reports at the next reads; the replay tool writes it every pass.
struct ScriptedInput {
    uint8_t keys[256];       // by key code, nonzero while held
    int32_t mouseDx, mouseDy; // counts moved since the last read (consumed by the read)
    uint8_t mouseButtons[4];  // nonzero while held
    int32_t joystickX, joystickY; // already in the range the joystick was opened with
    uint8_t joystickButtons[32];
};

// From this call on the devices read ScriptedInput; a joystick is attached only if asked.
void useScriptedInput(bool joystickAttached);
ScriptedInput& scriptedInput();

} // namespace platform
