#include "tools/replay/script_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "tools/replay/script_json.h"

namespace {

[[noreturn]] void cannotRead(const ScriptSource& source, const char* why) {
    throw ScriptReadError{"cannot read " + source.name + ": " + why};
}

// Bytes of standard input into the buffer after those it holds, as many as the pipe has now,
// without waiting for more; false at its end.
bool readMoreInput(ScriptSource& source) {
    if (source.end == source.buffer.size()) {
        source.buffer.resize(source.buffer.size() * 2);
    }
    long got = 0;
    do {
        got = ::read(0, source.buffer.data() + source.end, source.buffer.size() - source.end);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        cannotRead(source, std::strerror(errno));
    }
    source.end += static_cast<size_t>(got);
    return got > 0;
}

// More bytes into the buffer, in place of those taken; false at the end of the source.
bool refill(ScriptSource& source) {
    source.start = 0;
    source.end = 0;
    if (source.atEnd) {
        return false;
    }
    if (source.standardInput) {
        source.atEnd = !readMoreInput(source);
        return !source.atEnd;
    }
    errno = 0;
    int got =
        gzread(source.file, source.buffer.data(), static_cast<unsigned>(source.buffer.size()));
    if (got < 0) {
        int error = errno;
        int code = Z_OK;
        const char* message = gzerror(source.file, &code);
        cannotRead(source, code == Z_ERRNO ? std::strerror(error) : message);
    }
    // A compressed file cut short gives what it holds: a recording that stops early.
    source.atEnd = got == 0;
    source.end = static_cast<size_t>(got);
    return !source.atEnd;
}

// Whether standard input holds a recording or a compressed file, read as far as its first
// two bytes or its first line that is neither blank nor a comment, and no further: the other
// end of a closed loop sends the next line only once it has read the trace of this one. What
// was read stays in the buffer.
bool inputIsRecording(ScriptSource& source) {
    size_t lineStart = 0;
    for (;;) {
        const char* bytes = source.buffer.data();
        if (source.end >= 2 && static_cast<uint8_t>(bytes[0]) == 0x1f &&
            static_cast<uint8_t>(bytes[1]) == 0x8b) {
            return true;
        }
        const void* found = std::memchr(bytes + lineStart, '\n', source.end - lineStart);
        if (found != nullptr || (source.atEnd && lineStart < source.end)) {
            size_t lineEnd = found != nullptr
                                 ? static_cast<size_t>(static_cast<const char*>(found) - bytes)
                                 : source.end;
            std::string_view line(bytes + lineStart, lineEnd - lineStart);
            if (!blankOrComment(line)) {
                if (tooDeepAt(line) != std::string_view::npos) {
                    return false; // refused as it is read
                }
                nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
                return j.is_object() && (j.contains("frequency") || j.contains("network"));
            }
            lineStart = lineEnd + 1;
            continue;
        }
        if (source.atEnd || source.end > 2 * maxScriptLineBytes) {
            return false; // the reading proper refuses what is too long
        }
        source.atEnd = !readMoreInput(source);
    }
}

// A recording through standard input is no closed loop: it is copied to a temporary file and
// read as a file, twice, so that it replays as the file would (a pad plugged in during the
// game, say, shows only further on). zlib reads the copy, compressed or not.
void spoolInput(ScriptSource& source) {
    auto noRoom = [&source](int error) {
        cannotRead(source, (std::string("no room for its copy: ") + std::strerror(error)).c_str());
    };
    std::FILE* spool = std::tmpfile();
    if (spool == nullptr) {
        noRoom(errno);
    }
    bool written = true;
    do {
        written = written && std::fwrite(source.buffer.data(), 1, source.end, spool) == source.end;
        source.end = 0;
    } while (readMoreInput(source));
    int fd = -1;
    if (!written || std::fflush(spool) != 0 || (fd = ::dup(::fileno(spool))) < 0 ||
        ::lseek(fd, 0, SEEK_SET) != 0) {
        int error = errno;
        std::fclose(spool);
        if (fd >= 0) {
            ::close(fd);
        }
        noRoom(error);
    }
    std::fclose(spool); // the copy lives on, unnamed, as long as fd is open
    source.buffer.assign(size_t{1} << 16, 0);
    source.buffer.shrink_to_fit();
    source.start = source.end = 0;
    source.standardInput = false;
    source.rewindable = true;
    source.atEnd = false;
    source.file = gzdopen(fd, "rb");
    if (source.file == nullptr) {
        ::close(fd);
        cannotRead(source, "out of memory");
    }
    gzbuffer(source.file, 1 << 16);
}

} // namespace

bool takeLine(ScriptSource& source) {
    source.text.clear();
    source.lineBytes = 0;
    bool any = false;
    for (;;) {
        if (source.start == source.end && !refill(source)) {
            return any;
        }
        any = true;
        const char* from = source.buffer.data() + source.start;
        size_t available = source.end - source.start;
        const char* newline = static_cast<const char*>(std::memchr(from, '\n', available));
        size_t length = newline != nullptr ? static_cast<size_t>(newline - from) : available;
        size_t room = maxScriptLineBytes - std::min(source.text.size(), maxScriptLineBytes);
        source.text.append(from, std::min(length, room));
        source.lineBytes += length;
        source.start += length;
        if (newline != nullptr) {
            source.start++;
            return true;
        }
    }
}

void openScriptSource(ScriptSource& source, const char* path) {
    source = ScriptSource{};
    source.name = path;
    source.buffer.resize(size_t{1} << 16);
    if (std::strcmp(path, "-") == 0) {
        source.name = "standard input";
        source.standardInput = true;
        if (inputIsRecording(source)) {
            spoolInput(source);
        }
        return;
    }
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        int error = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        cannotRead(source, std::strerror(error));
    }
    if (S_ISDIR(info.st_mode)) {
        ::close(fd);
        cannotRead(source, std::strerror(EISDIR));
    }
    source.rewindable = S_ISREG(info.st_mode);
    source.file = gzdopen(fd, "rb");
    if (source.file == nullptr) {
        ::close(fd);
        cannotRead(source, "out of memory");
    }
    gzbuffer(source.file, 1 << 16);
}

void rewindScriptSource(ScriptSource& source) {
    if (source.file == nullptr || gzrewind(source.file) != 0) {
        cannotRead(source, "it cannot be read again from its start");
    }
    source.start = source.end = 0;
    source.atEnd = false;
}

void closeScriptSource(ScriptSource& source) {
    if (source.file != nullptr) {
        gzclose(source.file);
        source.file = nullptr;
    }
}
