// Opening the files the game reads from disk.
#pragma once
#include <cstdio>

namespace platform {

// A read-only stream on a regular file; null when it is missing or anything else (a named pipe,
// a device, a folder), which is refused at once instead of blocking or reading without end.
std::FILE* openRegularFile(const char* path);

// The same, and when the path is there but is refused, what was found instead ("a folder", "a
// named pipe", ...) in found; null there when nothing is there at all.
std::FILE* openRegularFile(const char* path, const char*& found);

} // namespace platform
