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
// folder holds it; a bare name is then noted for reportMissingDataFiles. The first copy found is
// taken: a loader that checks what it reads makes a search of its own (below).
std::FILE* openDataFile(const char* name);

// The most folders a name is looked for in.
constexpr int dataFolderCount = 4;

// One name looked for through the same folders in turn, so that a loader that refuses the copy
// it was given (empty, cut short, not of its kind) goes on to the next folder's. Start it with
// the name alone: DataFileSearch{"grid.bmp"}.
struct DataFileSearch {
    const char* name;
    int nextFolder = 0;   // where openNextDataFile looks next
    int openedFolder = 0; // where the copy opened last is
    int refusedCount = 0; // copies refused so far, in the order met
    int refusedFolders[dataFolderCount] = {};
    const char* refusedWhy[dataFolderCount] = {}; // what was wrong: "cut short", "a folder", ...
};

// The copy of the search's name in the next folder that holds one, as a read-only stream; null
// when no further folder does. What is there but cannot be read as a file (a folder, a named
// pipe, a device, a file without read permission) is refused here and passed over.
std::FILE* openNextDataFile(DataFileSearch& search);
// The copy opened last is not used, for that reason (a text that lives as long as the program).
void refuseDataFile(DataFileSearch& search, const char* why);
// The loader is done, with the copy opened last when taken, without the file otherwise. A bare
// name is then noted for reportRefusedDataFiles when any copy was refused, and for
// reportMissingDataFiles when no folder held one at all.
void endDataFileSearch(const DataFileSearch& search, bool taken);

// One line on the stream, when openDataFile missed any name since the last call: the first name
// missed, how many more, and the folders looked in. Nothing when none was missed.
void reportMissingDataFiles(std::FILE* to);

// One line on the stream for each name a copy of which was refused since the last call: where
// each refused copy was and why, then the copy taken instead, or that the game plays on without
// it. Nothing when none was refused.
void reportRefusedDataFiles(std::FILE* to);

} // namespace platform
