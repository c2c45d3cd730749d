// The keyboard, mouse and first joystick, read into snapshots once per frame.
#pragma once
#include <cstdint>

#include "platform/input.h"

struct JoystickState { // the 80-byte joystick layout
    int32_t lX, lY, lZ, lRx, lRy, lRz;
    int32_t rglSlider[2];
    uint32_t rgdwPOV[4];
    uint8_t rgbButtons[32];
};
static_assert(sizeof(JoystickState) == 80);

struct MouseState { // the 16-byte mouse layout
    int32_t lX, lY, lZ;
    uint8_t rgbButtons[4];
};
static_assert(sizeof(MouseState) == 16);

struct InputState {
    JoystickState joystick;
    MouseState mouse;
    uint8_t keys[256]; // by key code; bit 7 while down
    int32_t joystickPresent;
};

// Key codes the game reads.
constexpr int keyW = 0x11, keyA = 0x1E, keyS = 0x1F, keyD = 0x20, keyComma = 0x33, keyPeriod = 0x34,
              keySpace = 0x39, keyNumPadPlus = 0x4E;

// Program start (zero); refreshed by the three reads every frame.
extern InputState inputState;

// The opened devices; null (and the id 0) until created, null again once released.
struct InputDevices {
    platform::InputSystem* directInput;
    platform::InputDevice* keyboardDevice;
    platform::InputDevice* mouseDevice;
    platform::InputDevice* joystickDevice; // the first attached joystick
    platform::JoystickId joystickGuid;     // that joystick, 0 until one is found
};

// Program start (null); each release sets its field back to null.
extern InputDevices inputDevices;

int initInput();    // 1 once the input system exists, else 0
int initKeyboard(); // 1 once the keyboard is acquired, else 0 (also without the input system)
int initMouse();    // 1 once the mouse is acquired, else 0 (also without the input system)
// The joystick's X and Y read -stickRange..stickRange once opened by the game.
constexpr int32_t stickRange = 256;
// Opens the first attached joystick with X in xMin..xMax and Y in yMin..yMax; 0 without one.
int initJoystick(int32_t xMin, int32_t xMax, int32_t yMin, int32_t yMax);
// Keeps the first joystick reported (context: the JoystickId to fill) and stops the search.
int enumJoystickCallback(const platform::JoystickInstance& instance, void* context);
// Each read refreshes its snapshot: 1 done; 0 with the snapshot cleared (no device, unplugged,
// failed read), except readJoystick without a joystick, which leaves it as it is.
int readKeyboard();
int readMouse();
int readJoystick();
// Each release unacquires and releases its device if there is one; safe to call again.
void releaseKeyboard();
void releaseMouse();
void releaseJoystick();
void releaseInput();
