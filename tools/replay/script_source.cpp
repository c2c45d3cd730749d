#include "tools/replay/script_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t chunkBytes = size_t{1} << 16;

[[noreturn]] void cannotRead(const ScriptSource& source, const char* why) {
    throw ScriptReadError{"cannot read " + source.name + ": " + why};
}

// Up to count bytes from fd, as many as it has now; 0 at its end.
size_t readSome(const ScriptSource& source, int fd, void* into, size_t count) {
    long got = 0;
    do {
        got = ::read(fd, into, count);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        cannotRead(source, std::strerror(errno));
    }
    return static_cast<size_t>(got);
}

// Reading from fd's start: compressed or not by its first two bytes.
void startReading(ScriptSource& source) {
    source.start = source.end = 0;
    source.atEnd = false;
    unsigned char first[2];
    size_t have = 0;
    while (have < 2) {
        size_t got = readSome(source, source.fd, first + have, 2 - have);
        if (got == 0) {
            break;
        }
        have += got;
    }
    source.compressed = gzipMagic(first, have);
    if (!source.compressed) {
        std::memcpy(source.buffer.data(), first, have);
        source.end = have;
        return;
    }
    try {
        startGzip(source.gzip, first, have);
    } catch (const GzipReadError& error) {
        cannotRead(source, error.why.c_str());
    }
}

// Bytes into the buffer after those it holds, as many as the source gives at once (standard
// input without waiting for more); false at its end.
bool readMore(ScriptSource& source) {
    if (source.atEnd) {
        return false;
    }
    if (source.end == source.buffer.size()) {
        if (source.start > 0) {
            std::memmove(source.buffer.data(), source.buffer.data() + source.start,
                         source.end - source.start);
            source.end -= source.start;
            source.start = 0;
        } else {
            source.buffer.resize(source.buffer.size() * 2);
        }
    }
    char* into = source.buffer.data() + source.end;
    size_t room = source.buffer.size() - source.end;
    size_t got = 0;
    if (!source.compressed) {
        got = readSome(source, source.standardInput ? 0 : source.fd, into, room);
    } else {
        try {
            got = inflateSome(source.gzip, source.fd, into, room);
        } catch (const GzipReadError& error) {
            cannotRead(source, error.why.c_str());
        }
    }
    source.end += got;
    source.atEnd = got == 0;
    return got > 0;
}

// More bytes into the buffer, in place of those taken; false at the end of the source.
bool refill(ScriptSource& source) {
    source.start = source.end = 0;
    return readMore(source);
}

// A recording through standard input is no closed loop: it is copied to a temporary file and
// read as a file, twice, so that it replays as the file would (a pad plugged in during the
// game, say, shows only further on). The copy is bounded, and the reading stops as soon as the
// copy fails.
void spoolInput(ScriptSource& source) {
    auto noRoom = [&source](int error) {
        cannotRead(source, (std::string("no room for its copy: ") + std::strerror(error)).c_str());
    };
    std::FILE* spool = std::tmpfile();
    if (spool == nullptr) {
        noRoom(errno);
    }
    size_t copied = 0;
    int error = 0;
    do {
        copied += source.end;
        if (copied > maxInputCopyBytes) {
            std::fclose(spool);
            cannotRead(source,
                       ("a recording there is copied to be read, and this one runs past " +
                        std::to_string(maxInputCopyBytes >> 20) + " MiB: give its file instead")
                           .c_str());
        }
        if (std::fwrite(source.buffer.data(), 1, source.end, spool) != source.end) {
            error = errno;
            break;
        }
        source.start = source.end = 0;
    } while (readMore(source));
    int fd = -1;
    if (error != 0 || std::fflush(spool) != 0 || (fd = ::dup(::fileno(spool))) < 0 ||
        ::lseek(fd, 0, SEEK_SET) != 0) {
        error = error != 0 ? error : errno;
        std::fclose(spool);
        if (fd >= 0) {
            ::close(fd);
        }
        noRoom(error);
    }
    std::fclose(spool); // the copy lives on, unnamed, as long as fd is open
    source.buffer.assign(chunkBytes, 0);
    source.buffer.shrink_to_fit();
    source.fd = fd;
    source.standardInput = false;
    source.rewindable = true;
    startReading(source);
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
        size_t room = maxScriptLineBytes + 1 - source.text.size();
        source.text.append(from, std::min(length, room));
        source.lineBytes = source.text.size();
        source.start += std::min(length, room);
        if (source.lineBytes > maxScriptLineBytes) {
            // Refused once the limit is passed: an endless line must not be read to its end.
            source.start = source.end;
            source.atEnd = true;
            return true;
        }
        if (newline != nullptr) {
            source.start++;
            return true;
        }
    }
}

bool takeScriptLine(ScriptSource& source, int& linesRead) {
    size_t skipped = 0;
    while (takeLine(source)) {
        if (linesRead == INT_MAX) {
            refuseLine(linesRead, "more lines than a script may hold");
        }
        int number = ++linesRead;
        if (source.lineBytes > maxScriptLineBytes) {
            refuseLine(number, "longer than " + std::to_string(maxScriptLineBytes) + " bytes");
        }
        if (!blankOrComment(source.text)) {
            return true;
        }
        skipped += source.lineBytes + 1;
        if (skipped > maxSkippedBytes) {
            refuseLine(number, "more than " + std::to_string(maxSkippedBytes) +
                                   " bytes of blank and comment lines in a row");
        }
    }
    return false;
}

std::string_view peekFirstLine(ScriptSource& source) {
    size_t lineStart = source.start;
    for (;;) {
        if (lineStart > source.end) {
            return {}; // the source ended in a blank line without its newline
        }
        const char* bytes = source.buffer.data();
        const void* found = std::memchr(bytes + lineStart, '\n', source.end - lineStart);
        if (found != nullptr || (source.atEnd && lineStart < source.end)) {
            size_t lineEnd = found != nullptr
                                 ? static_cast<size_t>(static_cast<const char*>(found) - bytes)
                                 : source.end;
            std::string_view line(bytes + lineStart, lineEnd - lineStart);
            if (!blankOrComment(line)) {
                return line.size() > maxScriptLineBytes ? std::string_view() : line;
            }
            lineStart = lineEnd + 1;
            if (lineStart - source.start > maxSkippedBytes) {
                return {};
            }
            continue;
        }
        if (source.atEnd || source.end - lineStart > maxScriptLineBytes) {
            return {}; // the reading proper refuses what is too long
        }
        readMore(source);
    }
}

ScriptError cutShortOr(const ScriptError& error, ScriptSource& source) {
    if (!error.unfinished || takeLine(source)) {
        return error;
    }
    return ScriptError{error.line, "cut short in the middle of the line"};
}

void openScriptSource(ScriptSource& source, const char* path) {
    source = ScriptSource{};
    source.name = path;
    source.buffer.resize(chunkBytes);
    if (std::strcmp(path, "-") == 0) {
        source.name = "standard input";
        source.standardInput = true;
        // A compressed file or a recording there is copied; a script is read as it comes, and
        // no further than its first line before it is played.
        while (source.end < 2 && readMore(source)) {
        }
        if (gzipMagic(reinterpret_cast<const unsigned char*>(source.buffer.data()), source.end)) {
            spoolInput(source);
            return;
        }
        std::string_view first = peekFirstLine(source);
        if (!first.empty() && tooDeepAt(first) == std::string_view::npos) {
            nlohmann::json j = nlohmann::json::parse(first, nullptr, false);
            if (j.is_object() && (j.contains("frequency") || j.contains("network"))) {
                spoolInput(source);
            }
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
    source.fd = fd;
    source.rewindable = S_ISREG(info.st_mode);
    startReading(source);
}

void rewindScriptSource(ScriptSource& source) {
    if (source.fd < 0 || !source.rewindable || ::lseek(source.fd, 0, SEEK_SET) != 0) {
        cannotRead(source, "it cannot be read again from its start");
    }
    startReading(source);
}

void closeScriptSource(ScriptSource& source) {
    source.gzip.stream.reset();
    if (source.fd >= 0) {
        ::close(source.fd);
        source.fd = -1;
    }
}
