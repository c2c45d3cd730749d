// Recorded games: the live game written down, pass by pass, as a script that lightcycle-replay
// plays again to the last bit. Each pass line holds what the game took from outside in that
// pass: the counter readings, the messages that entered the queue and the input snapshots read.
// A computer-driven player's turns are in that input as the driver pressed them, so that the
// replay plays them without running the computer, whatever it would decide now.
#pragma once
#include <cstdint>
#include <string>

#include "net/network_game.h"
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

// A network game asked for on the command line is recorded by its confirmed ticks, not by the
// window's passes: the other machine's inputs are part of it, and the replay steps the rules
// alone. The file is opened as startRecording does; the lines come once the game begins.
bool startNetworkRecording(const char* path);
bool networkRecordingOn();

// The first line: what both machines agreed on, and which of them wrote the file.
void recordNetworkStart(const NetworkRecordingStart& start);
// The session's hook: runs of equal inputs fold into one line, every 60th tick stands alone
// with its digest. No allocation unless a line is written.
void recordConfirmedTick(const ConfirmedTick& confirmed);
// The last line: the last confirmed tick, its score and its digest.
void recordNetworkEnd(int64_t tick, const int32_t (&score)[2], uint64_t digest);

// A network game begun from the menu ends a recording of the local game where it stands: the
// pass that asked for it is left out, so that the replay does not host or join. Said in one
// line on standard error.
void endRecordingForNetworkGame();
