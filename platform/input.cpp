/*
 * Hands the game keyboard, mouse and joystick devices from a fixed table and passes their reads to
 * a backend. A caller creates the system, opens a device, acquires it, then reads its state,
 * polling a joystick as well. A device keeps the backend it was opened on, so selecting another
 * affects later devices and system calls but not open ones. Handles are checked against the shared
 * state before use, and a bad one gives an error result, null or 0.
 */
#include "platform/input.h"

#include <algorithm>
#include <cstring>

#include "platform/backend.h"
#include "platform/input_backend.h"

namespace platform {

// Empty because only its address matters: it is the handle callers pass back.
struct InputSystem {};

namespace {

// With eight devices open, the next open gives null until one is released.
constexpr int deviceCapacity = 8;

// The first is the one a program starts on.
const InputBackend* const inputBackends[] = {&sdlInputBackend, &scriptedInputBackend};

// Program start; the backend is switched by the controls in input_control.h.
struct InputLayer {
    const InputBackend* backend = inputBackends[0];
    InputSystem system{};
    int systemReferences = 0; // live createInputSystem results
    InputDevice devices[deviceCapacity]{};
};
InputLayer inputLayer;

// Compares addresses before reading the slot, so a null or foreign pointer is never followed. A
// released slot fails until it is opened again.
bool validDevice(const InputDevice* device) {
    for (const InputDevice& slot : inputLayer.devices) {
        if (&slot == device) {
            return slot.inUse;
        }
    }
    return false;
}

bool validSystem(const InputSystem* system) {
    return system == &inputLayer.system && inputLayer.systemReferences > 0;
}

// Asks both backends, not just the selected one, since the selection may have changed while the
// other was in use.
void releaseUnusedBackends() {
    for (const InputBackend* backend : inputBackends) {
        backend->releaseIfUnused(inputLayer.systemReferences > 0);
    }
}

InputDevice* openDevice(DeviceKind kind) {
    for (InputDevice& slot : inputLayer.devices) {
        if (!slot.inUse) {
            // Clears what the slot's last user left, so a new device starts unacquired.
            slot = {};
            slot.inUse = true;
            slot.kind = kind;
            slot.backend = inputLayer.backend;
            std::fill(std::begin(slot.rangeMin), std::end(slot.rangeMin), -32768);
            std::fill(std::begin(slot.rangeMax), std::end(slot.rangeMax), 32767);
            return &slot;
        }
    }
    return nullptr;
}

bool joystickAttached(const InputDevice& device) {
    return device.backend->joystickAttached(device);
}

} // namespace

bool selectInputBackend(const char* name) {
    const InputBackend* backend = findBackend(inputBackends, name);
    if (backend == nullptr) {
        return false;
    }
    inputLayer.backend = backend;
    return true;
}

// Every call returns the same handle and counts once: after two creates, the first release leaves
// it valid and the second ends it.
InputSystem* createInputSystem() {
    inputLayer.backend->systemCreated();
    inputLayer.systemReferences++;
    return &inputLayer.system;
}

void releaseInputSystem(InputSystem* system) {
    if (!validSystem(system)) {
        return;
    }
    // The count drops first, so the last release tells the backends that no system is live.
    inputLayer.systemReferences--;
    releaseUnusedBackends();
}

InputResult enumerateJoysticks(InputSystem* system, JoystickCallback callback, void* context) {
    if (!validSystem(system) || callback == nullptr) {
        return InputResult::invalidParam;
    }
    inputLayer.backend->enumerateJoysticks(callback, context);
    return InputResult::ok;
}

uint32_t joystickArrivals(InputSystem* system) {
    return validSystem(system) ? inputLayer.backend->joystickArrivals() : 0;
}

InputDevice* createKeyboardDevice(InputSystem* system) {
    if (!validSystem(system)) {
        return nullptr;
    }
    return openDevice(DeviceKind::keyboard);
}

InputDevice* createMouseDevice(InputSystem* system) {
    if (!validSystem(system)) {
        return nullptr;
    }
    return openDevice(DeviceKind::mouse);
}

InputDevice* createJoystickDevice(InputSystem* system, JoystickId id) {
    if (!validSystem(system) || id.value == 0) {
        return nullptr;
    }
    InputDevice* device = openDevice(DeviceKind::joystick);
    if (device == nullptr) {
        return nullptr;
    }
    // On failure the slot is cleared, which makes it free for the next open.
    if (!device->backend->openJoystick(id, *device)) {
        *device = {};
        return nullptr;
    }
    return device;
}

InputResult setAxisRange(InputDevice* device, int32_t axisOffset, int32_t min, int32_t max) {
    // Offsets are in bytes, four to an axis: 8 sets index 2, while 6 is refused.
    if (!validDevice(device) || device->kind != DeviceKind::joystick || min > max ||
        axisOffset < 0 || axisOffset % 4 != 0 || axisOffset / 4 >= axisCount) {
        return InputResult::invalidParam;
    }
    device->rangeMin[axisOffset / 4] = min;
    device->rangeMax[axisOffset / 4] = max;
    return InputResult::ok;
}

InputResult acquireDevice(InputDevice* device) {
    if (!validDevice(device)) {
        return InputResult::invalidParam;
    }
    if (device->acquired) {
        return InputResult::noEffect;
    }
    // Checked only when not yet acquired; a joystick unplugged later shows up as inputLost in
    // pollDevice and getDeviceState.
    if (device->kind == DeviceKind::joystick && !joystickAttached(*device)) {
        return InputResult::inputLost;
    }
    // The backend hears of this only on a real change, as a repeated acquire has already returned
    // noEffect.
    if (device->kind == DeviceKind::mouse) {
        device->backend->mouseAcquired();
    }
    device->acquired = true;
    return InputResult::ok;
}

InputResult unacquireDevice(InputDevice* device) {
    if (!validDevice(device)) {
        return InputResult::invalidParam;
    }
    if (!device->acquired) {
        return InputResult::noEffect;
    }
    device->acquired = false;
    return InputResult::ok;
}

InputResult pollDevice(InputDevice* device) {
    if (!validDevice(device)) {
        return InputResult::invalidParam;
    }
    if (!device->acquired) {
        return InputResult::notAcquired;
    }
    if (device->kind != DeviceKind::joystick) {
        return InputResult::noEffect;
    }
    // The device stays marked acquired after inputLost, so acquireDevice answers noEffect until
    // unacquireDevice is called.
    if (!joystickAttached(*device)) {
        return InputResult::inputLost;
    }
    return device->backend->pollJoystick(*device);
}

// The size must match the device kind's layout exactly and is checked before acquisition. The
// state is built in a local and copied at the end, so an error result leaves the caller's buffer
// untouched.
InputResult getDeviceState(InputDevice* device, void* buffer, std::size_t size) {
    if (!validDevice(device) || buffer == nullptr) {
        return InputResult::invalidParam;
    }
    switch (device->kind) {
    case DeviceKind::keyboard: {
        if (size != keyboardStateSize) {
            return InputResult::invalidParam;
        }
        if (!device->acquired) {
            return InputResult::notAcquired;
        }
        KeyboardLayout state{};
        device->backend->readKeyboard(state);
        std::memcpy(buffer, &state, sizeof state);
        return InputResult::ok;
    }
    case DeviceKind::mouse: {
        if (size != mouseStateSize) {
            return InputResult::invalidParam;
        }
        if (!device->acquired) {
            return InputResult::notAcquired;
        }
        MouseLayout state{};
        device->backend->readMouse(state);
        std::memcpy(buffer, &state, sizeof state);
        return InputResult::ok;
    }
    case DeviceKind::joystick: {
        if (size != joystickStateSize) {
            return InputResult::invalidParam;
        }
        if (!device->acquired) {
            return InputResult::notAcquired;
        }
        if (!joystickAttached(*device)) {
            return InputResult::inputLost;
        }
        JoystickLayout state{};
        // The initializer leaves the hats at zero; this makes any the backend does not fill read
        // as centred.
        std::fill(std::begin(state.povs), std::end(state.povs), povCentred);
        device->backend->readJoystick(*device, state);
        std::memcpy(buffer, &state, sizeof state);
        return InputResult::ok;
    }
    }
    return InputResult::failed;
}

void releaseDevice(InputDevice* device) {
    if (!validDevice(device)) {
        return;
    }
    // Closing comes before the slot is cleared, because clearing drops the backend pointer the
    // close goes through.
    if (device->kind == DeviceKind::joystick) {
        device->backend->closeJoystick(*device);
    }
    *device = {};
    releaseUnusedBackends();
}

} // namespace platform
