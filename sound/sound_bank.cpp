/*
 * Loads the game's sounds into voice slots, one set for each player plus a shared win sound, and
 * sets loudness by how far each camera stands from its cycle. initSoundBank stores the handles in
 * soundBank and must follow initSound, which empties the slots they name. After that,
 * applyCameraVolumes changes the levels through those handles and notes them in bankVolumes, which
 * currentBankVolumes returns as a copy.
 */
#include "sound/sound_bank.h"

#include "sound/voices.h"
#include "sound/wav.h"

SoundBank soundBank{
    .turn = {-1, -1}, .crash = {-1, -1}, .bounce = {-1, -1}, .engine = {-1, -1}, .win = -1};

namespace {

// Start-up levels; applyCameraVolumes keeps them in step with what the voices were given.
BankVolumes bankVolumes = startVolumes;

// A failed load gives -1, which the setters turn down without effect, so the handle can be stored
// like the others.
int loadVoice(const char* fileName, int hertz, int level, int pan) {
    int handle = loadSound(fileName);
    setSoundFrequency(handle, hertz);
    setSoundVolume(handle, level);
    setSoundPan(handle, pan);
    return handle;
}

struct CameraVolumes {
    float cameraDistance[2]; // player 1, player 2
    int engine, crash, bounce, turn;
};

// Closer cameras sound louder: the player sits on the cycle in first person.
constexpr CameraVolumes cameraVolumes[] = {
    {{cameraModeDistance[firstPersonCamera][0], cameraModeDistance[firstPersonCamera][1]},
     90,
     100,
     100,
     100},
    {{cameraModeDistance[thirdPersonCamera][0], cameraModeDistance[thirdPersonCamera][1]},
     70,
     80,
     100,
     80},
    {{cameraModeDistance[skyCamera][0], cameraModeDistance[skyCamera][1]}, 50, 60, 70, 60},
};

} // namespace

void initSoundBank() {
    // Player 1 on the right speaker, player 2 on the left, the win for both.
    constexpr int pans[2] = {10000, -10000};
    for (int p = 0; p < 2; ++p) {
        soundBank.turn[p] = loadVoice("turn2.WAV", 11025, startVolumes.turn[p], pans[p]);
        soundBank.crash[p] = loadVoice("boom2.WAV", 11025, startVolumes.crash[p], pans[p]);
        soundBank.bounce[p] = loadVoice("bounce11.WAV", 8000, startVolumes.bounce[p], pans[p]);
        soundBank.engine[p] = loadVoice("cyc4.WAV", 11025, startVolumes.engine[p], pans[p]);
    }
    soundBank.win = loadVoice("inv1.WAV", 11025, startVolumes.win, 0);
    bankVolumes = startVolumes;
}

void applyCameraVolumes(const float (&cameraDistance)[2]) {
    for (int p = 0; p < 2; ++p) {
        for (const CameraVolumes& row : cameraVolumes) {
            // Exact comparison works because the rows are built from the cameraModeDistance
            // constants themselves. For player 2, 100.0 picks the third-person row, so its engine
            // goes to 70; a distance found in no row leaves that player's levels as they were.
            if (cameraDistance[p] != row.cameraDistance[p]) {
                continue;
            }
            setSoundVolume(soundBank.engine[p], row.engine);
            setSoundVolume(soundBank.crash[p], row.crash);
            setSoundVolume(soundBank.bounce[p], row.bounce);
            setSoundVolume(soundBank.turn[p], row.turn);
            bankVolumes.engine[p] = row.engine;
            bankVolumes.crash[p] = row.crash;
            bankVolumes.bounce[p] = row.bounce;
            bankVolumes.turn[p] = row.turn;
            break;
        }
    }
}

BankVolumes currentBankVolumes() {
    return bankVolumes;
}
