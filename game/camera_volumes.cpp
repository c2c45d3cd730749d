/*
 * Finds each player's camera distance among the modes' distances and passes that mode's volume
 * levels to the player's voices.
 */
#include "game/camera_volumes.h"

#include "game/camera.h"
#include "sound/sound_bank.h"

namespace {

struct CameraVolumes {
    // Also indexes cameraModeDistance, so the enum's order must match that table's rows.
    CameraMode mode;
    VoiceLevels levels;
};

// Closer cameras sound louder: the player sits on the cycle in first person.
constexpr CameraVolumes cameraVolumes[] = {
    {firstPersonCamera, {.engine = 90, .crash = 100, .bounce = 100, .turn = 100}},
    {thirdPersonCamera, {.engine = 70, .crash = 80, .bounce = 100, .turn = 80}},
    {skyCamera, {.engine = 50, .crash = 60, .bounce = 70, .turn = 60}},
};

} // namespace

void applyCameraVolumes(const float (&cameraDistance)[2]) {
    for (int p = 0; p < 2; ++p) {
        for (const CameraVolumes& row : cameraVolumes) {
            // Exact float comparison, with signs per player: -100 selects third person (engine 70)
            // for player 1 but matches nothing for player 2.
            if (cameraDistance[p] == cameraModeDistance[row.mode][p]) {
                setPlayerVoiceLevels(p, row.levels);
                break;
            }
        }
    }
}
