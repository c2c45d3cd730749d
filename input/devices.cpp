#include "input/devices.h"

#include <cstddef>
#include <cstring>

// The snapshots keep the layouts the input layer fills.
static_assert(sizeof(InputState::keys) == platform::keyboardStateSize);
static_assert(sizeof(MouseState) == platform::mouseStateSize);
static_assert(sizeof(JoystickState) == platform::joystickStateSize);
static_assert(offsetof(JoystickState, lX) == platform::joystickAxisX);
static_assert(offsetof(JoystickState, lY) == platform::joystickAxisY);
static_assert(offsetof(JoystickState, rglSlider) == 24);
static_assert(offsetof(JoystickState, rgdwPOV) == 32);
static_assert(offsetof(JoystickState, rgbButtons) == 48);
static_assert(offsetof(MouseState, rgbButtons) == 12);

InputState inputState{};
InputDevices inputDevices{};

int initInput() {
    inputDevices.directInput = platform::createInputSystem();
    return inputDevices.directInput != nullptr ? 1 : 0;
}

int initKeyboard() {
    // Without the input system there is nothing to create the device from: no keyboard.
    inputDevices.keyboardDevice = platform::createKeyboardDevice(inputDevices.directInput);
    if (inputDevices.keyboardDevice == nullptr) {
        return 0;
    }
    return platform::acquireDevice(inputDevices.keyboardDevice) == platform::InputResult::ok ? 1
                                                                                             : 0;
}

int initMouse() {
    inputDevices.mouseDevice = platform::createMouseDevice(inputDevices.directInput);
    if (inputDevices.mouseDevice == nullptr) {
        return 0;
    }
    return platform::acquireDevice(inputDevices.mouseDevice) == platform::InputResult::ok ? 1 : 0;
}

int enumJoystickCallback(const platform::JoystickInstance& instance, void* context) {
    *static_cast<platform::JoystickId*>(context) = instance.id;
    return platform::enumerateStop;
}

namespace {

void clearJoystickSnapshot() {
    std::memset(&inputState.joystick, 0, sizeof inputState.joystick);
}

// Program start; set by initJoystick: the range a pad plugged in later is opened with, and how
// many had been plugged in, so that a new one is noticed.
struct JoystickPlugging {
    bool asked;
    int32_t xMin, xMax, yMin, yMax;
    uint32_t arrivals;
};
JoystickPlugging joystickPlugging{};

void unacquireAndRelease(platform::InputDevice*& device) {
    if (device == nullptr) {
        return;
    }
    platform::unacquireDevice(device);
    platform::releaseDevice(device);
    device = nullptr;
}

// The first attached joystick, opened and acquired; 0 when a step fails.
int openFirstJoystick() {
    const JoystickPlugging& p = joystickPlugging;
    inputDevices.joystickGuid = {};
    platform::enumerateJoysticks(inputDevices.directInput, enumJoystickCallback,
                                 &inputDevices.joystickGuid);
    // The device made here already offers polling, so no second interface is asked for.
    inputDevices.joystickDevice =
        platform::createJoystickDevice(inputDevices.directInput, inputDevices.joystickGuid);
    if (inputDevices.joystickDevice == nullptr) {
        return 0;
    }
    platform::setAxisRange(inputDevices.joystickDevice, platform::joystickAxisX, p.xMin, p.xMax);
    platform::setAxisRange(inputDevices.joystickDevice, platform::joystickAxisY, p.yMin, p.yMax);
    if (platform::acquireDevice(inputDevices.joystickDevice) != platform::InputResult::ok) {
        return 0;
    }
    inputState.joystickPresent = 1;
    return 1;
}

// A pad plugged in after start, or after the last one was pulled out, is taken up at once;
// while one is in use a second one changes nothing.
void takeUpNewJoystick() {
    uint32_t arrivals = platform::joystickArrivals(inputDevices.directInput);
    if (!joystickPlugging.asked || arrivals == joystickPlugging.arrivals) {
        return;
    }
    joystickPlugging.arrivals = arrivals;
    if (inputState.joystickPresent == 1 && inputDevices.joystickDevice != nullptr) {
        return;
    }
    unacquireAndRelease(inputDevices.joystickDevice);
    if (openFirstJoystick() == 0) {
        unacquireAndRelease(inputDevices.joystickDevice);
    }
}

} // namespace

int initJoystick(int32_t xMin, int32_t xMax, int32_t yMin, int32_t yMax) {
    joystickPlugging = {true, xMin, xMax,
                        yMin, yMax, platform::joystickArrivals(inputDevices.directInput)};
    return openFirstJoystick();
}

// A failed read clears its snapshot, so that no key, button or movement stays applied frame
// after frame.
int readKeyboard() {
    if (inputDevices.keyboardDevice != nullptr &&
        platform::getDeviceState(inputDevices.keyboardDevice, inputState.keys,
                                 sizeof inputState.keys) == platform::InputResult::ok) {
        return 1;
    }
    std::memset(inputState.keys, 0, sizeof inputState.keys);
    return 0;
}

int readMouse() {
    if (inputDevices.mouseDevice != nullptr &&
        platform::getDeviceState(inputDevices.mouseDevice, &inputState.mouse,
                                 sizeof inputState.mouse) == platform::InputResult::ok) {
        return 1;
    }
    std::memset(&inputState.mouse, 0, sizeof inputState.mouse);
    return 0;
}

int readJoystick() {
    takeUpNewJoystick();
    if (inputState.joystickPresent == 0) {
        return 0; // never opened: the snapshot was never written and stays neutral
    }
    if (inputDevices.joystickDevice == nullptr) {
        clearJoystickSnapshot();
        return 0;
    }
    // A joystick that needs no polling answers noEffect, which is no reason to skip the read.
    // An unplugged one leaves player 2 centred with no buttons held, and is let go so that the
    // next pad plugged in takes its place.
    platform::InputResult polled = platform::pollDevice(inputDevices.joystickDevice);
    if (!platform::succeeded(polled)) {
        clearJoystickSnapshot();
        if (polled == platform::InputResult::inputLost) {
            unacquireAndRelease(inputDevices.joystickDevice);
        }
        return 0;
    }
    if (platform::getDeviceState(inputDevices.joystickDevice, &inputState.joystick,
                                 sizeof inputState.joystick) != platform::InputResult::ok) {
        clearJoystickSnapshot();
        return 0;
    }
    return 1;
}

void releaseKeyboard() {
    unacquireAndRelease(inputDevices.keyboardDevice);
}

void releaseMouse() {
    unacquireAndRelease(inputDevices.mouseDevice);
}

void releaseJoystick() {
    unacquireAndRelease(inputDevices.joystickDevice);
}

void releaseInput() {
    if (inputDevices.directInput == nullptr) {
        return;
    }
    platform::releaseInputSystem(inputDevices.directInput);
    inputDevices.directInput = nullptr;
}
