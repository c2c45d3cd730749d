// The game's nine voices and the levels each player's voices are set to.
#pragma once

struct SoundBank {
    int turn[2];
    int crash[2];
    int bounce[2];
    int engine[2];
    int win;
};

// Start-up; never changes.
extern SoundBank soundBank;

void initSoundBank(); // loads the nine voices with their frequency, volume and pan

// The levels of one player's engine, crash, bounce and turn voices.
struct VoiceLevels {
    int engine, crash, bounce, turn;
};
// Player p's (0 or 1) four voices at these levels; the win voice keeps its own.
void setPlayerVoiceLevels(int p, const VoiceLevels& levels);

// The volume levels last set (and the win voice's), for the replay trace.
struct BankVolumes {
    int engine[2], crash[2], bounce[2], turn[2], win;
};
// The levels the voices are loaded with, before the first frame applies the camera's.
constexpr BankVolumes startVolumes{
    .engine = {70, 70}, .crash = {80, 80}, .bounce = {100, 100}, .turn = {80, 80}, .win = 100};
BankVolumes currentBankVolumes();
