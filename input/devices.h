// The keyboard, mouse and first joystick, read into snapshots once per frame.
#pragma once
#include <cstdint>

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
constexpr int keyW = 0x11, keyA = 0x1E, keyS = 0x1F, keyD = 0x20, keyComma = 0x33,
              keyPeriod = 0x34, keySpace = 0x39, keyNumPadPlus = 0x4E;

// Program start (zero); refreshed by the three reads every frame.
extern InputState inputState;

int initInput();
int initKeyboard();
int initMouse();
int initJoystick(int32_t xMin, int32_t xMax, int32_t yMin, int32_t yMax);
int readKeyboard();
int readMouse();
int readJoystick();
void releaseKeyboard();
void releaseMouse();
void releaseJoystick();
void releaseInput();
