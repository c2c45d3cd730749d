// The four settings of the game; only the menu commands write them.
#pragma once
#include <cstdint>

struct GameOptions {
    float cameraDistance[2]; // also the camera mode: player 1 0/-100/-500, player 2 0/100/500
    uint8_t snapCamera[2];   // 1: the camera swings to the new direction after a turn
    uint8_t darkness;        // 1: fog in every view
    int32_t pointsToWin;     // 3, 5 or 10
};

constexpr GameOptions gameOptionsAtStart{
    .cameraDistance = {-100.0f, 100.0f}, .snapCamera = {1, 1}, .darkness = 0, .pointsToWin = 5};

// Program start; never reset: a new game or round keeps the options.
extern GameOptions gameOptions;
