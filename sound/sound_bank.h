// The game's nine voices and the volumes that follow the camera modes.
#pragma once

// The three camera modes, by the distance each player's camera stands back from its cycle: first
// person, third person, sky. Player 2's view is turned round before the camera pulls back, so its
// distances are positive. The options hold the distance, which is also the mode.
enum CameraMode { firstPersonCamera, thirdPersonCamera, skyCamera };
constexpr float cameraModeDistance[3][2] = {{0.0f, 0.0f}, {-100.0f, 100.0f}, {-500.0f, 500.0f}};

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
// The levels the voices are loaded with, before the first frame applies the camera's.
constexpr BankVolumes startVolumes{
    .engine = {70, 70}, .crash = {80, 80}, .bounce = {100, 100}, .turn = {80, 80}, .win = 100};
BankVolumes currentBankVolumes();
