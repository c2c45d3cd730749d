// A file the game writes as it plays, written by a thread of its own: a slow or stalled disk
// never holds up a frame. What is handed over is written at once; what the disk has not taken
// yet waits in memory, up to a limit.
#pragma once
#include <cstddef>
#include <string_view>

namespace platform {

// Past this much waiting for the disk, the file is given up: the disk does not keep up.
constexpr std::size_t backgroundFileBacklogLimit = std::size_t{1} << 20;
// Closing waits this long for the disk to take the rest, then lets it go.
constexpr int backgroundFileCloseSeconds = 3;

// Opens path to be written from its start: a new file, or a regular file emptied. Anything else
// (a named pipe, a device, a folder) is refused at once, without waiting on it. One at a time.
bool openBackgroundFile(const char* path);
// Hands bytes over to be written; false, with nothing more ever written, once a write has failed
// or the backlog has passed its limit.
bool writeBackgroundFile(std::string_view bytes);
// Waits for the backlog to be written (for backgroundFileCloseSeconds at most) and closes the
// file; false when not everything reached it. Safe without an open file.
bool closeBackgroundFile();
// Why the last open, write or close failed, as one clause ("not a regular file", ...).
const char* backgroundFileFailure();

} // namespace platform
