#include "platform/input_latch.h"

#include <array>

namespace platform {

namespace {

constexpr int latchedJoystickCapacity = 8;

struct JoystickPresses {
    SDL_JoystickID joystick;
    uint32_t buttons;    // raw
    uint32_t controller; // by the pad's layout
};

// Program start; cleared (but for the arrivals) whenever latching starts or stops.
struct PressLatch {
    bool watching = false;
    uint32_t joystickArrivals = 0; // kept across restarts: only its changes matter
    std::array<bool, SDL_NUM_SCANCODES> keys{};
    uint32_t mouseButtons = 0;
    std::array<JoystickPresses, latchedJoystickCapacity> joysticks{};
};
PressLatch pressLatch;

JoystickPresses* joystickSlot(SDL_JoystickID joystick, bool create) {
    for (JoystickPresses& slot : pressLatch.joysticks) {
        if ((slot.buttons | slot.controller) != 0 && slot.joystick == joystick) {
            return &slot;
        }
    }
    if (!create) {
        return nullptr;
    }
    for (JoystickPresses& slot : pressLatch.joysticks) {
        if ((slot.buttons | slot.controller) == 0) {
            slot.joystick = joystick;
            return &slot;
        }
    }
    return nullptr; // more pads pressing at once than anyone plays with: that tap is lost
}

// Called by SDL for every event as it is queued, on the thread that pumps the events.
int notePress(void*, SDL_Event* event) {
    switch (event->type) {
    case SDL_KEYDOWN:
        if (event->key.keysym.scancode >= 0 && event->key.keysym.scancode < SDL_NUM_SCANCODES) {
            pressLatch.keys[static_cast<size_t>(event->key.keysym.scancode)] = true;
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (event->button.button >= 1 && event->button.button <= 32) {
            pressLatch.mouseButtons |= SDL_BUTTON(event->button.button);
        }
        break;
    case SDL_JOYDEVICEADDED:
        pressLatch.joystickArrivals++;
        break;
    case SDL_JOYBUTTONDOWN:
        if (event->jbutton.button < 32) {
            if (JoystickPresses* slot = joystickSlot(event->jbutton.which, true)) {
                slot->buttons |= 1u << event->jbutton.button;
            }
        }
        break;
    case SDL_CONTROLLERBUTTONDOWN:
        if (event->cbutton.button < 32) {
            if (JoystickPresses* slot = joystickSlot(event->cbutton.which, true)) {
                slot->controller |= 1u << event->cbutton.button;
            }
        }
        break;
    default:
        break;
    }
    return 1;
}

} // namespace

void startLatchingPresses() {
    if (!pressLatch.watching) {
        uint32_t arrivals = pressLatch.joystickArrivals;
        pressLatch = {};
        pressLatch.joystickArrivals = arrivals;
        SDL_AddEventWatch(notePress, nullptr);
        pressLatch.watching = true;
    }
}

void stopLatchingPresses() {
    if (pressLatch.watching) {
        SDL_DelEventWatch(notePress, nullptr);
        uint32_t arrivals = pressLatch.joystickArrivals;
        pressLatch = {};
        pressLatch.joystickArrivals = arrivals;
    }
}

uint32_t joysticksPluggedIn() {
    return pressLatch.joystickArrivals;
}

bool keyPressedSinceRead(SDL_Scancode scancode) {
    return scancode >= 0 && scancode < SDL_NUM_SCANCODES &&
           pressLatch.keys[static_cast<size_t>(scancode)];
}

void clearKeyPresses() {
    pressLatch.keys.fill(false);
}

uint32_t takeMousePresses() {
    uint32_t buttons = pressLatch.mouseButtons;
    pressLatch.mouseButtons = 0;
    return buttons;
}

namespace {

// The presses of one of a joystick's two button sets since the last take, cleared by taking.
uint32_t takePresses(SDL_JoystickID joystick, uint32_t JoystickPresses::*set) {
    JoystickPresses* slot = joystickSlot(joystick, false);
    if (slot == nullptr) {
        return 0;
    }
    uint32_t buttons = slot->*set;
    slot->*set = 0;
    return buttons;
}

} // namespace

uint32_t takeJoystickPresses(SDL_JoystickID joystick) {
    return takePresses(joystick, &JoystickPresses::buttons);
}

uint32_t takeControllerPresses(SDL_JoystickID joystick) {
    return takePresses(joystick, &JoystickPresses::controller);
}

} // namespace platform
