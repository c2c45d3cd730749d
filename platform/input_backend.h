// What an input backend provides, and the device record it works on; nothing outside platform/
// includes this.
#pragma once
#include <algorithm>

#include "platform/input.h"

namespace platform {

// The layouts a read fills; the game's snapshots are declared with the same bytes.
struct KeyboardLayout {
    uint8_t keys[256];
};
struct MouseLayout {
    int32_t lX, lY, lZ;
    uint8_t rgbButtons[4];
};
constexpr int axisCount = 6; // X, Y, Z, Rx, Ry, Rz
constexpr int sliderCount = 2;
constexpr int povCount = 4;
constexpr int joystickButtonCount = 32;
struct JoystickLayout {
    int32_t axes[axisCount];
    int32_t sliders[sliderCount];
    uint32_t povs[povCount];
    uint8_t rgbButtons[joystickButtonCount];
};
static_assert(sizeof(KeyboardLayout) == keyboardStateSize);
static_assert(sizeof(MouseLayout) == mouseStateSize);
static_assert(sizeof(JoystickLayout) == joystickStateSize);

constexpr uint32_t povCentred = 0xFFFFFFFFu;

enum class DeviceKind { keyboard, mouse, joystick };

struct InputBackend;

struct InputDevice {
    bool inUse;
    DeviceKind kind;
    const InputBackend* backend; // the one current when the device was made; it reads it
    bool acquired;
    void* joystick; // the backend's own handle of an opened joystick, if it has one
    // Until the game sets a range, an axis reports -32768..32767, centred on 0.
    int32_t rangeMin[axisCount];
    int32_t rangeMax[axisCount];
};

struct InputBackend {
    const char* name;
    void (*systemCreated)(); // each createInputSystem while this backend is current
    // Lets go of what the backend holds once no input system and none of its joysticks is left.
    void (*releaseIfUnused)(bool systemAlive);
    void (*enumerateJoysticks)(JoystickCallback callback, void* context);
    uint32_t (*joystickArrivals)();                           // joysticks plugged in so far
    bool (*openJoystick)(JoystickId id, InputDevice& device); // false: no such joystick
    void (*closeJoystick)(InputDevice& device);
    bool (*joystickAttached)(const InputDevice& device);
    InputResult (*pollJoystick)(InputDevice& device); // on an attached joystick
    void (*mouseAcquired)();                          // the mouse's counts start from now
    void (*readKeyboard)(KeyboardLayout& state);      // state arrives zeroed
    void (*readMouse)(MouseLayout& state);            // state arrives zeroed
    // state arrives zeroed with the hats centred.
    void (*readJoystick)(const InputDevice& device, JoystickLayout& state);
};

extern const InputBackend sdlInputBackend;      // SDL's keyboard state, mouse and joysticks
extern const InputBackend scriptedInputBackend; // ScriptedInput, written by tests and replays

// Devices created from now on use the named backend; false when there is none by that name.
bool selectInputBackend(const char* name);

// Bit 7 for a held key or button.
inline uint8_t pressedByte(bool held) {
    return held ? pressedBit : 0;
}

inline int32_t clampToRange(int64_t value, int32_t min, int32_t max) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, min, max));
}

} // namespace platform
