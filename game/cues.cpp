#include "game/cues.h"

#include "game/simulation_clock.h"
#include "sound/sound_bank.h"
#include "sound/voices.h"

CueLog cueLog{};
RulesSound rulesSound = rulesSoundAtStart;

namespace {

// True when the cue was noted, and so is not to be played now.
bool note(CueKind kind, int player) {
    CueLog& log = cueLog;
    if (log.noting != 1) {
        return false;
    }
    if (log.count < cueLogCapacity) {
        uint8_t seq = 0;
        for (int k = 0; k < log.count; ++k) {
            const Cue& c = log.cues[k];
            seq += c.tick == simulationClock.tick && c.kind == kind && c.player == player ? 1 : 0;
        }
        log.cues[log.count] = Cue{simulationClock.tick, kind, static_cast<int8_t>(player), seq};
        log.count += 1;
    }
    return true;
}

// The one voice of a player's cue or the win's; the engines' are both engines.
int voiceOf(const Cue& c) {
    switch (c.kind) {
    case CueKind::turn:
        return soundBank.turn[c.player];
    case CueKind::crash:
        return soundBank.crash[c.player];
    case CueKind::bounce:
        return soundBank.bounce[c.player];
    case CueKind::win:
        return soundBank.win;
    case CueKind::enginesOn:
    case CueKind::enginesOff:
        break;
    }
    return -1;
}

void startEngines() {
    playSound(soundBank.engine[0], looping);
    playSound(soundBank.engine[1], looping);
}

void stopEngines() {
    stopSound(soundBank.engine[0]);
    stopSound(soundBank.engine[1]);
}

// A moment of the local game, played at once.
void playNow(CueKind kind, int player) {
    playCue(Cue{simulationClock.tick, kind, static_cast<int8_t>(player), 0});
}

} // namespace

void playCue(const Cue& c) {
    switch (c.kind) {
    case CueKind::enginesOn:
        startEngines();
        break;
    case CueKind::enginesOff:
        stopEngines();
        break;
    default:
        playSound(voiceOf(c), once);
        break;
    }
}

void silenceCue(const Cue& c) {
    switch (c.kind) {
    case CueKind::enginesOn:
        stopEngines();
        break;
    case CueKind::enginesOff:
        startEngines();
        break;
    default:
        stopSound(voiceOf(c));
        break;
    }
}

void cueTurn(int i) {
    if (!note(CueKind::turn, i)) {
        playNow(CueKind::turn, i);
    }
}

void cueCrash(int i) {
    if (!note(CueKind::crash, i)) {
        playNow(CueKind::crash, i);
    }
}

void cueBounce(int i) {
    if (note(CueKind::bounce, i)) {
        rulesSound.bounceCued[i] = 1;
        return;
    }
    playNow(CueKind::bounce, i);
}

void cueEnginesOn() {
    if (cueLog.noting == 1) {
        // Noted only when they change, so that a running round is not a cue every tick.
        if (rulesSound.enginesOn == 0) {
            note(CueKind::enginesOn, -1);
        }
        rulesSound.enginesOn = 1;
        return;
    }
    playNow(CueKind::enginesOn, -1);
}

void cueEnginesOff() {
    if (cueLog.noting == 1) {
        if (rulesSound.enginesOn == 1) {
            note(CueKind::enginesOff, -1);
        }
        rulesSound.enginesOn = 0;
        return;
    }
    playNow(CueKind::enginesOff, -1);
}

void cueBouncesOff() {
    // A network game's session stops the bounces whenever the state it shows is paused.
    if (cueLog.noting == 1) {
        return;
    }
    stopSound(soundBank.bounce[0]);
    stopSound(soundBank.bounce[1]);
}

void cueWin() {
    if (!note(CueKind::win, -1)) {
        playNow(CueKind::win, -1);
    }
}

bool enginesSilent() {
    if (cueLog.noting == 1) {
        return rulesSound.enginesOn == 0;
    }
    return getSoundStatus(soundBank.engine[0]) == 0 && getSoundStatus(soundBank.engine[1]) == 0;
}

bool bounceMayStart(int i) {
    // The session plays the bounce again while its walls sink, as the mixer's status does here.
    if (cueLog.noting == 1) {
        return rulesSound.bounceCued[i] == 0;
    }
    return getSoundStatus(soundBank.bounce[i]) == 0;
}

void clearRoundCues() {
    rulesSound.bounceCued[0] = 0;
    rulesSound.bounceCued[1] = 0;
}
