// Keyboard, mouse and joystick devices: the game opens them through one input system and reads
// their state once per frame.
#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

struct InputSystem; // opaque: the input service, one per program
struct InputDevice; // opaque: one opened keyboard, mouse or joystick

// The outcome of a device operation. noEffect is a success: there was nothing to do.
enum class InputResult { ok, noEffect, invalidParam, notAcquired, inputLost, failed };
inline bool succeeded(InputResult result) {
    return result == InputResult::ok || result == InputResult::noEffect;
}

// Names one attached joystick for the run; value 0 names none.
struct JoystickId {
    uint32_t value;
};
struct JoystickInstance {
    JoystickId id;
    const char* name; // valid during the enumeration callback only
};
constexpr int enumerateStop = 0, enumerateContinue = 1;
// Returns enumerateStop to end the enumeration, enumerateContinue for the next joystick.
using JoystickCallback = int (*)(const JoystickInstance& instance, void* context);

// The state layouts a read fills, in bytes: keys by key code; the mouse's relative counts and
// buttons; the joystick's absolute axes, sliders, hats and buttons.
constexpr std::size_t keyboardStateSize = 256, mouseStateSize = 16, joystickStateSize = 80;
// Byte offsets of the joystick axes the game sets a range for.
constexpr int32_t joystickAxisX = 0, joystickAxisY = 4;
// Bit 7 of a key or button byte while it is held.
constexpr uint8_t pressedBit = 0x80;

InputSystem* createInputSystem();             // null when no input service is available
void releaseInputSystem(InputSystem* system); // null is ignored; open devices stay usable
// Calls back once per attached joystick, in the backend's order, until the callback says stop.
InputResult enumerateJoysticks(InputSystem* system, JoystickCallback callback, void* context);
// Joysticks plugged in since the program started; when it changes, a new one has come.
uint32_t joystickArrivals(InputSystem* system);

InputDevice* createKeyboardDevice(InputSystem* system);                // null on failure
InputDevice* createMouseDevice(InputSystem* system);                   // null on failure
InputDevice* createJoystickDevice(InputSystem* system, JoystickId id); // null: none attached
// Joystick only: the range an axis (by byte offset) is scaled and clamped into; min <= max.
InputResult setAxisRange(InputDevice* device, int32_t axisOffset, int32_t min, int32_t max);
InputResult acquireDevice(InputDevice* device); // reads fail until the device is acquired
InputResult unacquireDevice(InputDevice* device);
// Brings a joystick's state up to date; noEffect for a device that needs no polling.
InputResult pollDevice(InputDevice* device);
// Fills buffer with the device's state now; size must be the device's layout size. On any
// failure nothing is written.
InputResult getDeviceState(InputDevice* device, void* buffer, std::size_t size);
void releaseDevice(InputDevice* device); // null or an already released device is ignored

} // namespace platform
