// The four settings of the game; only the menu commands write them.
#pragma once
#include <cstdint>

#include "game/camera.h"

struct GameOptions {
    float cameraDistance[2]; // also the camera mode: one of cameraModeDistance
    uint8_t snapCamera[2];   // 1: the camera swings to the new direction after a turn
    uint8_t darkness;        // 1: fog in every view
    int32_t pointsToWin;     // 3, 5 or 10
};

constexpr GameOptions gameOptionsAtStart{
    .cameraDistance = {cameraModeDistance[thirdPersonCamera][0],
                       cameraModeDistance[thirdPersonCamera][1]},
    .snapCamera = {1, 1},
    .darkness = 0,
    .pointsToWin = 5};

// Program start; never reset: a new game or round keeps the options.
extern GameOptions gameOptions;
