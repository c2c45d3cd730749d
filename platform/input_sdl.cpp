#include <SDL.h>

#include <algorithm>
#include <array>

#include "platform/controls.h"
#include "platform/input_backend.h"
#include "platform/input_control.h"
#include "platform/input_latch.h"

namespace platform {

namespace {

// The keys the game reads (W A S D, comma, period, space, NumPad +) and the common keys around
// them, by the standard key codes.
struct KeyMapping {
    SDL_Scancode scancode;
    uint8_t code;
};
constexpr KeyMapping keyMappings[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},
    {SDL_SCANCODE_1, 0x02},
    {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07},
    {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A},
    {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D},
    {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10},
    {SDL_SCANCODE_W, 0x11},
    {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16},
    {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C},
    {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_S, 0x1F},
    {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22},
    {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29},
    {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_C, 0x2E},
    {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30},
    {SDL_SCANCODE_N, 0x31},
    {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34},
    {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_F1, 0x3B},
    {SDL_SCANCODE_F2, 0x3C},
    {SDL_SCANCODE_F3, 0x3D},
    {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F},
    {SDL_SCANCODE_F6, 0x40},
    {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43},
    {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
    {SDL_SCANCODE_SCROLLLOCK, 0x46},
    {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C},
    {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
    {SDL_SCANCODE_F11, 0x57},
    {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_F13, 0x64},
    {SDL_SCANCODE_F14, 0x65},
    {SDL_SCANCODE_F15, 0x66},
    {SDL_SCANCODE_KP_EQUALS, 0x8D},
    {SDL_SCANCODE_AUDIOPREV, 0x90},
    {SDL_SCANCODE_AUDIONEXT, 0x99},
    {SDL_SCANCODE_KP_ENTER, 0x9C},
    {SDL_SCANCODE_RCTRL, 0x9D},
    {SDL_SCANCODE_MUTE, 0xA0},
    {SDL_SCANCODE_AUDIOPLAY, 0xA2},
    {SDL_SCANCODE_AUDIOSTOP, 0xA4},
    {SDL_SCANCODE_VOLUMEDOWN, 0xAE},
    {SDL_SCANCODE_VOLUMEUP, 0xB0},
    {SDL_SCANCODE_KP_COMMA, 0xB3},
    {SDL_SCANCODE_KP_DIVIDE, 0xB5},
    {SDL_SCANCODE_PRINTSCREEN, 0xB7},
    {SDL_SCANCODE_RALT, 0xB8},
    {SDL_SCANCODE_PAUSE, 0xC5},
    {SDL_SCANCODE_HOME, 0xC7},
    {SDL_SCANCODE_UP, 0xC8},
    {SDL_SCANCODE_PAGEUP, 0xC9},
    {SDL_SCANCODE_LEFT, 0xCB},
    {SDL_SCANCODE_RIGHT, 0xCD},
    {SDL_SCANCODE_END, 0xCF},
    {SDL_SCANCODE_DOWN, 0xD0},
    {SDL_SCANCODE_PAGEDOWN, 0xD1},
    {SDL_SCANCODE_INSERT, 0xD2},
    {SDL_SCANCODE_DELETE, 0xD3},
    {SDL_SCANCODE_LGUI, 0xDB},
    {SDL_SCANCODE_RGUI, 0xDC},
    {SDL_SCANCODE_APPLICATION, 0xDD},
    {SDL_SCANCODE_POWER, 0xDE},
    {SDL_SCANCODE_SLEEP, 0xDF},
};

constexpr std::array<uint8_t, SDL_NUM_SCANCODES> keyCodeByScancode = [] {
    std::array<uint8_t, SDL_NUM_SCANCODES> table{};
    for (const KeyMapping& mapping : keyMappings) {
        table[mapping.scancode] = mapping.code;
    }
    return table;
}();

// A pad SDL knows the layout of (its game controller database: Xbox, PlayStation, Switch Pro
// and the like) is read by what its buttons are, not by their raw numbers; any other joystick
// keeps its raw buttons and axes.
struct SdlPad {
    SDL_Joystick* joystick;         // null: the slot is free
    SDL_GameController* controller; // null for a joystick read raw
};

constexpr int padCapacity = 8;

// Program start: SDL's joysticks are started by the first input system made on this backend.
struct SdlInput {
    bool holdsJoystickSubsystem = false; // we initialised SDL's pads and must quit them
    int openJoysticks = 0;
    SdlPad pads[padCapacity]{};
    uint8_t keyedTurns = 0; // player 1's turn keys at the last keyboard read, for the mouse's
};
SdlInput sdlInput;

SdlPad& sdlPad(const InputDevice& device) {
    return *static_cast<SdlPad*>(device.joystick);
}

SDL_Joystick* sdlJoystick(const InputDevice& device) {
    return sdlPad(device).joystick;
}

void systemCreated() {
    startLatchingPresses();
    if (sdlInput.holdsJoystickSubsystem) {
        return;
    }
    // Player 2 keeps steering while another window has the focus, as with the keyboard and
    // mouse of the desktop. Without SDL's joysticks the keyboard and mouse still work.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // Buttons by where they sit, not by what they are labelled: on a Nintendo pad the south
    // button (labelled B) turns left, as A does on an Xbox pad.
    SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {
        sdlInput.holdsJoystickSubsystem = true;
    }
    startLatchingPresses(); // SDL's events are up now, if they were not before
}

// SDL's joysticks stay up while the system or a joystick opened through it is alive.
void releaseIfUnused(bool systemAlive) {
    if (!systemAlive) {
        stopLatchingPresses();
    }
    if (sdlInput.holdsJoystickSubsystem && !systemAlive && sdlInput.openJoysticks == 0) {
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        sdlInput.holdsJoystickSubsystem = false;
    }
}

void enumerateJoysticks(JoystickCallback callback, void* context) {
    if (!sdlInput.holdsJoystickSubsystem) {
        return;
    }
    int count = SDL_NumJoysticks();
    for (int index = 0; index < count; index++) {
        SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(index);
        if (instance < 0) {
            continue;
        }
        const char* name = SDL_JoystickNameForIndex(index);
        JoystickInstance reported{{static_cast<uint32_t>(instance) + 1}, name ? name : ""};
        if (callback(reported, context) == enumerateStop) {
            break;
        }
    }
}

bool openJoystick(JoystickId id, InputDevice& device) {
    if (!sdlInput.holdsJoystickSubsystem) {
        return false;
    }
    SDL_JoystickID wanted = static_cast<SDL_JoystickID>(id.value - 1);
    int count = SDL_NumJoysticks();
    for (int index = 0; index < count; index++) {
        if (SDL_JoystickGetDeviceInstanceID(index) != wanted) {
            continue;
        }
        SdlPad* pad = std::find_if(std::begin(sdlInput.pads), std::end(sdlInput.pads),
                                   [](const SdlPad& p) { return p.joystick == nullptr; });
        if (pad == std::end(sdlInput.pads)) {
            return false;
        }
        if (SDL_IsGameController(index) == SDL_TRUE) {
            pad->controller = SDL_GameControllerOpen(index);
        }
        pad->joystick = pad->controller != nullptr ? SDL_GameControllerGetJoystick(pad->controller)
                                                   : SDL_JoystickOpen(index);
        if (pad->joystick == nullptr) {
            *pad = {};
            return false;
        }
        device.joystick = pad;
        sdlInput.openJoysticks++;
        return true;
    }
    return false;
}

void closeJoystick(InputDevice& device) {
    if (device.joystick != nullptr) {
        SdlPad& pad = sdlPad(device);
        if (pad.controller != nullptr) {
            SDL_GameControllerClose(pad.controller);
        } else {
            SDL_JoystickClose(pad.joystick);
        }
        pad = {};
        device.joystick = nullptr;
        sdlInput.openJoysticks--;
    }
}

bool joystickAttached(const InputDevice& device) {
    return device.joystick != nullptr && SDL_JoystickGetAttached(sdlJoystick(device)) == SDL_TRUE;
}

InputResult pollJoystick(InputDevice& device) {
    // Without a window nothing else pumps SDL's joysticks.
    SDL_JoystickUpdate();
    return joystickAttached(device) ? InputResult::ok : InputResult::inputLost;
}

void mouseAcquired() {
    SDL_GetRelativeMouseState(nullptr, nullptr);
}

void readKeyboard(KeyboardLayout& state) {
    // Updated by the window's event pumping; all zero while there is no window.
    int count = 0;
    const Uint8* held = SDL_GetKeyboardState(&count);
    if (held == nullptr) {
        return;
    }
    // A key tapped since the last read counts as held for this one.
    uint8_t down[scancodeCount];
    for (int scancode = 0; scancode < scancodeCount; ++scancode) {
        down[scancode] = (scancode < count && held[scancode] != 0) ||
                                 keyPressedSinceRead(static_cast<SDL_Scancode>(scancode))
                             ? 1
                             : 0;
    }
    clearKeyPresses();
    for (const KeyMapping& mapping : keyMappings) {
        if (down[mapping.scancode] != 0) {
            state.keys[mapping.code] = pressedBit;
        }
    }
    // The player's bindings become the game's own codes here, before anything reads or
    // records the snapshot.
    applyControls(controls, down, state.keys, sdlInput.keyedTurns);
}

void readMouse(MouseLayout& state) {
    // SDL sums the motion since the last call and starts again from zero.
    int dx = 0;
    int dy = 0;
    Uint32 buttons = SDL_GetRelativeMouseState(&dx, &dy) | takeMousePresses();
    // Player 1's turn keys press its mouse buttons.
    buttons |= (sdlInput.keyedTurns & 1u) != 0 ? SDL_BUTTON_LMASK : 0u;
    buttons |= (sdlInput.keyedTurns & 2u) != 0 ? SDL_BUTTON_RMASK : 0u;
    sdlInput.keyedTurns = 0;
    state.lX = dx;
    state.lY = dy;
    state.rgbButtons[0] = pressedByte((buttons & SDL_BUTTON_LMASK) != 0);
    state.rgbButtons[1] = pressedByte((buttons & SDL_BUTTON_RMASK) != 0);
    state.rgbButtons[2] = pressedByte((buttons & SDL_BUTTON_MMASK) != 0);
    state.rgbButtons[3] = pressedByte((buttons & SDL_BUTTON_X1MASK) != 0);
}

// Maps SDL's -32768..32767 linearly onto min..max, rounding to the nearest count.
int32_t scaleAxis(int16_t raw, int32_t min, int32_t max) {
    int64_t span = static_cast<int64_t>(max) - min;
    int64_t offset = (static_cast<int64_t>(raw) + 32768) * span;
    return clampToRange(min + (offset + 32767) / 65535, min, max);
}

// Hundredths of a degree clockwise from straight ahead; centred when the hat is at rest.
uint32_t povFromHat(Uint8 hat) {
    switch (hat) {
    case SDL_HAT_UP:
        return 0;
    case SDL_HAT_RIGHTUP:
        return 4500;
    case SDL_HAT_RIGHT:
        return 9000;
    case SDL_HAT_RIGHTDOWN:
        return 13500;
    case SDL_HAT_DOWN:
        return 18000;
    case SDL_HAT_LEFTDOWN:
        return 22500;
    case SDL_HAT_LEFT:
        return 27000;
    case SDL_HAT_LEFTUP:
        return 31500;
    default:
        return povCentred;
    }
}

// A pad by its layout: the left stick is X and Y, the right stick Rx and Ry, the triggers the
// sliders, the D-pad the first hat; the buttons in SDL's order, so that the south button is
// button 1 (turn left), east 2 (turn right), west 3 and north 4 (zoom).
void readController(const InputDevice& device, SDL_GameController* pad, JoystickLayout& state) {
    struct AxisPlace {
        SDL_GameControllerAxis axis;
        int slot;
    };
    constexpr AxisPlace sticks[] = {{SDL_CONTROLLER_AXIS_LEFTX, 0},
                                    {SDL_CONTROLLER_AXIS_LEFTY, 1},
                                    {SDL_CONTROLLER_AXIS_RIGHTX, 3},
                                    {SDL_CONTROLLER_AXIS_RIGHTY, 4}};
    for (const AxisPlace& place : sticks) {
        state.axes[place.slot] =
            scaleAxis(SDL_GameControllerGetAxis(pad, place.axis), device.rangeMin[place.slot],
                      device.rangeMax[place.slot]);
    }
    state.sliders[0] = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    state.sliders[1] = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    auto held = [pad](SDL_GameControllerButton button) {
        return SDL_GameControllerGetButton(pad, button) != 0;
    };
    Uint8 hat = (held(SDL_CONTROLLER_BUTTON_DPAD_UP) ? SDL_HAT_UP : 0) |
                (held(SDL_CONTROLLER_BUTTON_DPAD_DOWN) ? SDL_HAT_DOWN : 0) |
                (held(SDL_CONTROLLER_BUTTON_DPAD_LEFT) ? SDL_HAT_LEFT : 0) |
                (held(SDL_CONTROLLER_BUTTON_DPAD_RIGHT) ? SDL_HAT_RIGHT : 0);
    state.povs[0] = povFromHat(hat);
    SDL_Joystick* joystick = SDL_GameControllerGetJoystick(pad);
    uint32_t tapped = takeControllerPresses(SDL_JoystickInstanceID(joystick));
    takeJoystickPresses(SDL_JoystickInstanceID(joystick)); // its raw numbers mean nothing here
    for (int button = 0; button < SDL_CONTROLLER_BUTTON_MAX && button < joystickButtonCount;
         button++) {
        bool down =
            held(static_cast<SDL_GameControllerButton>(button)) || (tapped >> button & 1u) != 0;
        state.rgbButtons[button] = pressedByte(down);
    }
}

void readJoystick(const InputDevice& device, JoystickLayout& state) {
    if (sdlPad(device).controller != nullptr) {
        readController(device, sdlPad(device).controller, state);
        return;
    }
    SDL_Joystick* joystick = sdlJoystick(device);
    int axes = std::min(SDL_JoystickNumAxes(joystick), axisCount + sliderCount);
    for (int axis = 0; axis < axes; axis++) {
        int16_t raw = SDL_JoystickGetAxis(joystick, axis);
        if (axis < axisCount) {
            state.axes[axis] = scaleAxis(raw, device.rangeMin[axis], device.rangeMax[axis]);
        } else {
            state.sliders[axis - axisCount] = raw;
        }
    }
    int hats = std::min(SDL_JoystickNumHats(joystick), povCount);
    for (int hat = 0; hat < hats; hat++) {
        state.povs[hat] = povFromHat(SDL_JoystickGetHat(joystick, hat));
    }
    int buttons = std::min(SDL_JoystickNumButtons(joystick), joystickButtonCount);
    uint32_t tapped = takeJoystickPresses(SDL_JoystickInstanceID(joystick));
    for (int button = 0; button < buttons; button++) {
        bool held = SDL_JoystickGetButton(joystick, button) != 0 || (tapped >> button & 1u) != 0;
        state.rgbButtons[button] = pressedByte(held);
    }
}

} // namespace

const InputBackend sdlInputBackend{
    .name = "sdl",
    .systemCreated = systemCreated,
    .releaseIfUnused = releaseIfUnused,
    .enumerateJoysticks = enumerateJoysticks,
    .joystickArrivals = joysticksPluggedIn,
    .openJoystick = openJoystick,
    .closeJoystick = closeJoystick,
    .joystickAttached = joystickAttached,
    .pollJoystick = pollJoystick,
    .mouseAcquired = mouseAcquired,
    .readKeyboard = readKeyboard,
    .readMouse = readMouse,
    .readJoystick = readJoystick,
};

uint8_t keyCodeForScancode(int scancode) {
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) {
        return 0;
    }
    return keyCodeByScancode[static_cast<std::size_t>(scancode)];
}

} // namespace platform
