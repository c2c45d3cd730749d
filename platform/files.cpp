#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

// What a path that is there holds, when it is no regular file.
const char* kindOfFile(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "a folder, not a file";
    }
    if (S_ISFIFO(mode)) {
        return "a named pipe, not a file";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device, not a file";
    }
    if (S_ISSOCK(mode)) {
        return "a socket, not a file";
    }
    return "not a regular file";
}

// Why a path that open refused is not read; null when nothing is there to read.
const char* whyNotOpened(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return nullptr;
    case EACCES:
    case EPERM:
        return "not readable (permission denied)";
    case ELOOP:
        return "a loop of symbolic links";
    case ENXIO:
        return "a socket, not a file";
    default:
        return "not readable";
    }
}

} // namespace

std::FILE* openRegularFile(const char* path) {
    const char* found = nullptr;
    return openRegularFile(path, found);
}

std::FILE* openRegularFile(const char* path, const char*& found) {
    found = nullptr;
    if (path == nullptr) {
        return nullptr;
    }
    // Without O_NONBLOCK, opening a named pipe waits for a writer that never comes, and the
    // game would hang before its window opens.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        found = whyNotOpened(errno);
        return nullptr;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        found = "not readable";
        close(fd);
        return nullptr;
    }
    if (!S_ISREG(info.st_mode)) {
        found = kindOfFile(info.st_mode);
        close(fd);
        return nullptr;
    }
    // A regular file reads the same either way; plain blocking reads keep stdio's usual rules.
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        found = "not readable";
        close(fd);
        return nullptr;
    }
    std::FILE* stream = fdopen(fd, "rb");
    if (stream == nullptr) {
        found = "not readable";
        close(fd);
    }
    return stream;
}

} // namespace platform
