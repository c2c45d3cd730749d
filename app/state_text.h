// The game's state as text: the fields that the replay tool's trace shows after each pass and
// that a recording's check digests, each section in the one order both write it, and how their
// numbers are spelled. A field the check leaves out is one the recordings never held; taking one
// in would change every check written so far.
#pragma once
#include <array>
#include <string>

#include "game/camera.h"
#include "game/cycle.h"
#include "game/match.h"
#include "game/options.h"
#include "game/steering.h"

enum class Checked { yes, no }; // no: the trace alone shows the field

// Each section hands every field to field(key, value, checked), in order. A value is a number
// or a fixed list of numbers.
template <typename Field> void matchFields(Field&& field) {
    const MatchState& m = matchState;
    field("score", m.score, Checked::yes);
    field("crashed", m.crashed, Checked::yes);
    field("crashTimer", m.crashTimer, Checked::yes);
    field("wallHeight", m.wallHeight, Checked::yes);
    field("explosionHalfWidth", m.explosionHalfWidth, Checked::yes);
    field("explosionTop", m.explosionTop, Checked::yes);
    field("won", m.won, Checked::yes);
    field("winnerTimer", m.winnerTimer, Checked::yes);
    field("winnerBlink", m.winnerBlink, Checked::yes);
    field("winCueArmed", m.winCueArmed, Checked::yes);
    field("scoringArmed", m.scoringArmed, Checked::yes);
    field("resetRequested", m.resetRequested, Checked::yes);
    field("paused", m.paused, Checked::yes);
    field("finalMoveArmed", m.finalMoveArmed, Checked::yes);
}

template <typename Field> void optionFields(Field&& field) {
    field("cameraDistance", gameOptions.cameraDistance, Checked::yes);
    field("snapCamera", gameOptions.snapCamera, Checked::yes);
    field("darkness", gameOptions.darkness, Checked::yes);
    field("pointsToWin", gameOptions.pointsToWin, Checked::yes);
}

// Segment k of a trail: start x, start z, end x, end z.
inline std::array<float, 4> trailSegment(const Trail& t, int k) {
    return {t.startX[k], t.startZ[k], t.endX[k], t.endZ[k]};
}

// Player i's cycle, trail and camera.
template <typename Field> void playerFields(int i, Field&& field) {
    const CycleState& c = cycles[i];
    const Trail& t = trails[i];
    const CameraState& cam = cameras[i];
    field("x", c.x, Checked::yes);
    field("y", c.y, Checked::yes);
    field("z", c.z, Checked::yes);
    field("heading", c.heading, Checked::yes);
    field("direction", directions[i], Checked::yes);
    field("openIndex", t.openIndex, Checked::yes);
    if (t.openIndex >= 0 && t.openIndex < trailCapacity) {
        field("open", trailSegment(t, t.openIndex), Checked::no);
    }
    field("pitch", cam.pitch, Checked::yes);
    field("yaw", cam.yaw, Checked::yes);
    field("roll", cam.roll, Checked::no);
    field("fieldOfView", cam.fieldOfView, Checked::yes);
    field("eye", std::array<float, 3>{cam.eyeX, cam.eyeY, cam.eyeZ}, Checked::no);
    field("leftTurnArmed", turnLatches[i].leftTurnArmed, Checked::no);
    field("rightTurnArmed", turnLatches[i].rightTurnArmed, Checked::no);
}

// How a float that is not a finite number is written. Both spellings are kept because both
// are already out there: a check is a digest of the quoted words, so recordings of a game whose
// state went non-finite hold digests of them, while the trace keeps a float's place a number
// for the programs that read it (JSON has no NaN, so that one is null).
enum class NonFinite {
    quoted,     // "nan", "inf", "-inf": the check's state text
    jsonNumber, // null, 1e999, -1e999: the trace
};

// The shortest text that reads back to the same float.
void writeFloat(std::string& out, float v, NonFinite spelling);
