/*
 * Answers device reads from a ScriptedInput record in memory instead of from hardware. Callers
 * fill the record through scriptedInput(), and the read functions in the backend table turn it
 * into the keyboard, mouse and joystick layouts. Devices on this backend share that one record and
 * one attached flag, which useScriptedInput and useSdlInput set as they switch backends.
 */
#include "platform/input_backend.h"
#include "platform/input_control.h"

namespace platform {

namespace {

constexpr JoystickId scriptedJoystickId{1};

// Program start: nothing held, no joystick.
struct ScriptedDevices {
    bool joystickAttached = false;
    ScriptedInput script{};
};
ScriptedDevices scripted;

void systemCreated() {}

void releaseIfUnused(bool) {}

void enumerateJoysticks(JoystickCallback callback, void* context) {
    if (scripted.joystickAttached) {
        callback({scriptedJoystickId, "Scripted joystick"}, context);
    }
}

// Leaves device.joystick alone: there is no handle per device, so closeJoystick has nothing to
// undo.
bool openJoystick(JoystickId id, InputDevice&) {
    return scripted.joystickAttached && id.value == scriptedJoystickId.value;
}

void closeJoystick(InputDevice&) {}

bool joystickAttached(const InputDevice&) {
    return scripted.joystickAttached;
}

InputResult pollJoystick(InputDevice&) {
    return InputResult::noEffect; // the script is always current
}

// Counts written before the mouse is acquired are kept for the next read.
void mouseAcquired() {}

void readKeyboard(KeyboardLayout& state) {
    for (int code = 0; code < 256; code++) {
        state.keys[code] = pressedByte(scripted.script.keys[code] != 0);
    }
}

void readMouse(MouseLayout& state) {
    state.lX = scripted.script.mouseDx;
    state.lY = scripted.script.mouseDy;
    // One read uses up the motion, while buttons stay held until rewritten: a mouseDx of 5 reads
    // as 5, then 0.
    scripted.script.mouseDx = 0;
    scripted.script.mouseDy = 0;
    for (int button = 0; button < 4; button++) {
        state.rgbButtons[button] = pressedByte(scripted.script.mouseButtons[button] != 0);
    }
}

void readJoystick(const InputDevice& device, JoystickLayout& state) {
    const ScriptedInput& script = scripted.script;
    // Clamped, not scaled: in a range of -1000..1000, 1500 reads as 1000 and 300 stays 300.
    state.axes[0] = clampToRange(script.joystickX, device.rangeMin[0], device.rangeMax[0]);
    state.axes[1] = clampToRange(script.joystickY, device.rangeMin[1], device.rangeMax[1]);
    for (int button = 0; button < joystickButtonCount; button++) {
        state.rgbButtons[button] = pressedByte(script.joystickButtons[button] != 0);
    }
}

} // namespace

const InputBackend scriptedInputBackend{
    .name = "scripted",
    .systemCreated = systemCreated,
    .releaseIfUnused = releaseIfUnused,
    .enumerateJoysticks = enumerateJoysticks,
    .joystickArrivals = [] { return uint32_t{0}; }, // the script's joystick is there from the start
    .openJoystick = openJoystick,
    .closeJoystick = closeJoystick,
    .joystickAttached = joystickAttached,
    .pollJoystick = pollJoystick,
    .mouseAcquired = mouseAcquired,
    .readKeyboard = readKeyboard,
    .readMouse = readMouse,
    .readJoystick = readJoystick,
};

// The script is not reset here, so keys set earlier are still held.
void useScriptedInput(bool joystickAttached) {
    selectInputBackend(scriptedInputBackend.name);
    scripted.joystickAttached = joystickAttached;
}

ScriptedInput& scriptedInput() {
    return scripted.script;
}

void useSdlInput() {
    selectInputBackend(sdlInputBackend.name);
    // Devices made earlier keep this backend, so clearing the flag is what unplugs their joystick.
    scripted.joystickAttached = false;
}

} // namespace platform
