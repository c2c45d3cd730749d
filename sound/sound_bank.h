// The game's nine voices and the volumes that follow the camera modes.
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
// Every frame, by each player's camera distance, which is its camera mode (player 1 first).
void applyCameraVolumes(const float (&cameraDistance)[2]);

// The volume levels the last applyCameraVolumes set (and the win voice's), for the replay trace.
struct BankVolumes {
    int engine[2], crash[2], bounce[2], turn[2], win;
};
BankVolumes currentBankVolumes();
