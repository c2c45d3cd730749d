// Opening the files the game reads from disk.
#pragma once
#include <cstdio>

namespace platform {

// A read-only stream on a regular file; null when it is missing or anything else (a named pipe,
// a device, a folder), which is refused at once instead of blocking or reading without end.
std::FILE* openRegularFile(const char* path);

} // namespace platform
