#include "net/fingerprint.h"

#include "game/camera.h"
#include "game/cues.h"
#include "game/snapshot.h"
#include "net/rules_tick.h"

uint64_t rulesFingerprint() {
    // Everything the scripted game writes, put back afterwards.
    static RulesSnapshot before;
    saveRules(before);
    const CueLog cuesBefore = cueLog;
    // A round's reset turns the cameras to the start.
    const CameraState camerasBefore[2] = {cameras[0], cameras[1]};

    // One point wins, so that the crash, the sinking walls, the explosion and the winner's
    // sequence all run within the 2,000 ticks.
    startNetworkRules(1);
    TickInput inputs[2] = {{0, 0, 1}, {0, 0, 1}};
    for (int t = 1; t <= 2000; ++t) {
        inputs[0].left = t % 240 == 100 ? 1 : 0;
        inputs[0].right = t % 240 == 160 ? 1 : 0;
        inputs[1].right = t % 300 == 130 ? 1 : 0;
        inputs[1].left = t % 300 == 210 ? 1 : 0;
        cueLog.count = 0;
        runRulesTick(inputs);
    }
    static RulesSnapshot after;
    saveRules(after);
    const uint64_t digest = digestRules(after);

    restoreRules(before);
    cueLog = cuesBefore;
    cameras[0] = camerasBefore[0];
    cameras[1] = camerasBefore[1];
    return digest;
}
