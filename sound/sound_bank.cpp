/*
 * Loads one voice per player for each in-game sound plus a shared win voice, then keeps a copy of
 * every level it hands out, so levels can be reported without asking the voices. Loading must
 * follow initSound, which empties the slots these handles index.
 */
#include "sound/sound_bank.h"

#include "sound/voices.h"
#include "sound/wav.h"

SoundBank soundBank{
    .turn = {-1, -1}, .crash = {-1, -1}, .bounce = {-1, -1}, .engine = {-1, -1}, .win = -1};

namespace {

// Start-up levels; setPlayerVoiceLevels keeps them in step with what the voices were given.
BankVolumes bankVolumes = startVolumes;

// loadSound creates every buffer at 11025 Hz whatever the file says, so the rate is set here: 8000
// makes the bounce play at about 0.73 of that speed. A failed load returns -1, which the setters
// also receive.
int loadVoice(const char* fileName, int hertz, int level, int pan) {
    int handle = loadSound(fileName);
    setSoundFrequency(handle, hertz);
    setSoundVolume(handle, level);
    setSoundPan(handle, pan);
    return handle;
}

} // namespace

void initSoundBank() {
    // Player 1 on the right speaker, player 2 on the left, the win for both.
    constexpr int pans[2] = {10000, -10000};
    // Each file is loaded twice, giving the players separate slots with their own pan and level.
    for (int p = 0; p < 2; ++p) {
        soundBank.turn[p] = loadVoice("turn2.WAV", 11025, startVolumes.turn[p], pans[p]);
        soundBank.crash[p] = loadVoice("boom2.WAV", 11025, startVolumes.crash[p], pans[p]);
        soundBank.bounce[p] = loadVoice("bounce11.WAV", 8000, startVolumes.bounce[p], pans[p]);
        soundBank.engine[p] = loadVoice("cyc4.WAV", 11025, startVolumes.engine[p], pans[p]);
    }
    soundBank.win = loadVoice("inv1.WAV", 11025, startVolumes.win, 0);
    bankVolumes = startVolumes;
}

void setPlayerVoiceLevels(int p, const VoiceLevels& levels) {
    setSoundVolume(soundBank.engine[p], levels.engine);
    setSoundVolume(soundBank.crash[p], levels.crash);
    setSoundVolume(soundBank.bounce[p], levels.bounce);
    setSoundVolume(soundBank.turn[p], levels.turn);
    bankVolumes.engine[p] = levels.engine;
    bankVolumes.crash[p] = levels.crash;
    bankVolumes.bounce[p] = levels.bounce;
    bankVolumes.turn[p] = levels.turn;
}

BankVolumes currentBankVolumes() {
    return bankVolumes;
}
