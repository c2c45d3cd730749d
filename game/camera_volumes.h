// Each player's voices follow its camera mode: closer cameras sound louder.
#pragma once

// Every frame, by each player's camera distance, which is its camera mode (player 1 first). A
// distance that is no mode of that player's leaves its voices as they were.
void applyCameraVolumes(const float (&cameraDistance)[2]);
