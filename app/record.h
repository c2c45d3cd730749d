// Recorded games: the live game written down, pass by pass, as a script that lightcycle-replay
// plays again to the last bit. Each pass line holds what the game took from outside in that
// pass: the counter readings, the messages that entered the queue and the input snapshots read.
#pragma once
#include <cstdint>
#include <string>

#include "platform/window.h"

// Opens path (a new file, or a regular file, emptied; a pipe, a device or a folder is refused)
// and hooks the recorder into the loop, the counter and the message queue. On failure it says
// so once on standard error, records nothing and returns false. The lines are written by a
// thread of their own (platform/background_file.h): a slow disk never holds up a pass, and one
// that falls too far behind ends the recording with one line while the game goes on.
bool startRecording(const char* path);
// Completes the last pass and notes the state the game ended in; then the file is closed, after
// waiting a few seconds at most for the disk to take the last lines.
void finishRecording();

// What the hooks feed in; the game never calls these itself.
void recordPassStart();                               // a loop pass begins
void recordCounterRead(int64_t count);                // the game read the counter
void recordArrival(const platform::Message& message); // a message from outside was queued

// The state a recording checks, as one JSON object: the match, the options and both players'
// cycles, trails and cameras. The replay tool builds the same text to compare against.
std::string recordedStateText();
// A digest of recordedStateText, written on every pass line so that a replay finds the first
// pass where the game went another way.
uint32_t recordedStateCheck();
