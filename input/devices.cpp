#include "input/devices.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>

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

// Opens the joystick named by inputDevices.joystickGuid and acquires it; 0 when a step fails.
int openChosenJoystick() {
    const JoystickPlugging& p = joystickPlugging;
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

// The pads connected now, as the enumeration reports them, with their names for the log.
struct ConnectedPads {
    struct Pad {
        platform::JoystickId id;
        char name[128];
    };
    Pad pads[8];
    int count;
};

int noteConnectedJoystick(const platform::JoystickInstance& instance, void* context) {
    auto& connected = *static_cast<ConnectedPads*>(context);
    ConnectedPads::Pad& pad = connected.pads[connected.count++];
    pad.id = instance.id;
    std::snprintf(pad.name, sizeof pad.name, "%s", instance.name);
    return connected.count < static_cast<int>(std::size(connected.pads))
               ? platform::enumerateContinue
               : platform::enumerateStop;
}

// Polls and reads the pad in use; a pad pulled out is let go, which leaves the device null.
int readOpenJoystick() {
    // A joystick that needs no polling answers noEffect, which is no reason to skip the read.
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

// Player 2 takes up the first connected pad that opens, by the order they came in (their ids);
// one line says which. False when none opens.
bool takeUpConnectedJoystick() {
    ConnectedPads connected{};
    platform::enumerateJoysticks(inputDevices.directInput, noteConnectedJoystick, &connected);
    std::sort(connected.pads, connected.pads + connected.count,
              [](const auto& a, const auto& b) { return a.id.value < b.id.value; });
    for (int i = 0; i < connected.count; ++i) {
        inputDevices.joystickGuid = connected.pads[i].id;
        if (openChosenJoystick() == 1) {
            std::fprintf(stderr, "lightcycle: player 2 plays with the pad \"%s\"\n",
                         connected.pads[i].name);
            return true;
        }
        unacquireAndRelease(inputDevices.joystickDevice);
    }
    inputDevices.joystickGuid = {};
    return false;
}

// Whether a pad was plugged in since the last look.
bool joystickArrived() {
    uint32_t arrivals = platform::joystickArrivals(inputDevices.directInput);
    bool arrived = arrivals != joystickPlugging.arrivals;
    joystickPlugging.arrivals = arrivals;
    return arrived;
}

} // namespace

int initJoystick(int32_t xMin, int32_t xMax, int32_t yMin, int32_t yMax) {
    joystickPlugging = {true, xMin, xMax,
                        yMin, yMax, platform::joystickArrivals(inputDevices.directInput)};
    inputDevices.joystickGuid = {};
    platform::enumerateJoysticks(inputDevices.directInput, enumJoystickCallback,
                                 &inputDevices.joystickGuid);
    return openChosenJoystick();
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

// A pad plugged in while none is in use is taken up at once, and so is the next connected one
// in the frame that finds the pad in use pulled out, so that a pad swapped for another between
// two frames is read at the next. While one is in use, another plugged in changes nothing.
int readJoystick() {
    bool lookForPad = joystickArrived();
    if (inputDevices.joystickDevice != nullptr) {
        int read = readOpenJoystick();
        if (inputDevices.joystickDevice != nullptr) {
            return read;
        }
        // Pulled out: centred with nothing held, unless another pad takes its place.
        if (!takeUpConnectedJoystick()) {
            std::fputs("lightcycle: player 2's pad is gone; player 2 plays with the keys\n",
                       stderr);
            return 0;
        }
        return readOpenJoystick();
    }
    if (lookForPad && joystickPlugging.asked && takeUpConnectedJoystick()) {
        return readOpenJoystick();
    }
    if (inputState.joystickPresent == 0) {
        return 0; // never opened: the snapshot was never written and stays neutral
    }
    clearJoystickSnapshot();
    return 0;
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
