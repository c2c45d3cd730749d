// Finding the game's own images and sounds, wherever the game is started from.
#pragma once
#include <cstdio>

namespace platform {

// The variable a player sets to a folder of the game's files of their own.
constexpr const char* dataFolderVariable = "LIGHTCYCLE_DATA_DIR";

// A read-only stream on the game's file of that bare name ("grid.bmp"), from the first of these
// folders that holds it as a regular file:
//   1. the working directory, where the game has always looked (and the tests, the replay tool
//      and `make run` keep theirs), so that what worked before works the same;
//   2. the folder LIGHTCYCLE_DATA_DIR names, when it is set and of a sane length;
//   3. the installed data beside the executable: ../share/lightcycle and
//      ../share/games/lightcycle from its folder (bin/ or games/), whatever the prefix.
// A name with a slash is opened as it is given and never looked for elsewhere. Null when no
// folder holds it; a bare name is then noted for reportMissingDataFiles.
std::FILE* openDataFile(const char* name);

// One line on the stream, when openDataFile missed any name since the last call: the first name
// missed, how many more, and the folders looked in. Nothing when none was missed.
void reportMissingDataFiles(std::FILE* to);

} // namespace platform
