// For tests: where the game's installed data is looked for, without installing the test program.
#pragma once

namespace platform {

// The folder the executable is taken to be in (as if it were prefix/bin or prefix/games); null or
// "" goes back to the executable's real folder.
void useExecutableFolder(const char* folder);

} // namespace platform
