#include "platform/riff.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <new>

#include "platform/data_files.h"
#include "platform/little_endian.h"

namespace platform {

struct RiffFile {
    std::FILE* stream;
    uint64_t length;   // the file's real size, which every chunk must fit inside
    uint64_t position; // where the next read or search starts
};

namespace {

constexpr uint64_t headerBytes = 8;

// Reads exactly count bytes at offset, or fails.
bool readAt(RiffFile* file, uint64_t offset, uint8_t* destination, size_t count) {
    if (offset > file->length || count > file->length - offset) {
        return false;
    }
    if (fseeko(file->stream, static_cast<off_t>(offset), SEEK_SET) != 0) {
        return false;
    }
    return std::fread(destination, 1, count, file->stream) == count;
}

bool isForm(uint32_t id) {
    return id == riffCode("RIFF") || id == riffCode("LIST");
}

// The end of a chunk's data as far as the file holds it.
uint64_t dataEnd(const RiffFile* file, const RiffChunk& chunk) {
    return std::min(chunk.dataOffset + chunk.size, file->length);
}

} // namespace

RiffFile* openRiff(const char* path) {
    return openRiffOn(openDataFile(path));
}

RiffFile* openRiffOn(std::FILE* stream) {
    if (stream == nullptr) {
        return nullptr;
    }
    struct stat info {};
    if (fstat(fileno(stream), &info) != 0 || info.st_size < 0) {
        std::fclose(stream);
        return nullptr;
    }
    RiffFile* file = new (std::nothrow) RiffFile{stream, static_cast<uint64_t>(info.st_size), 0};
    if (file == nullptr) {
        std::fclose(stream);
    }
    return file;
}

void closeRiff(RiffFile* file) {
    if (file == nullptr) {
        return;
    }
    std::fclose(file->stream);
    delete file;
}

bool descendIntoForm(RiffFile* file, uint32_t formType, RiffChunk* form) {
    if (file == nullptr || form == nullptr) {
        return false;
    }
    uint64_t at = file->position;
    uint8_t header[12];
    while (readAt(file, at, header, sizeof header)) {
        uint32_t id = readU32(header);
        uint32_t size = readU32(header + 4);
        uint32_t type = readU32(header + 8);
        if (id == riffCode("RIFF") && type == formType && size >= 4) {
            // A form that claims more than the file holds ends where the file ends; the
            // chunks inside it are held to that.
            *form = {id, size, type, at + headerBytes};
            file->position = at + sizeof header;
            return true;
        }
        uint64_t next = at + headerBytes + size + (size & 1);
        if (next > file->length) {
            return false;
        }
        at = next;
    }
    return false;
}

bool descendIntoChunk(RiffFile* file, const RiffChunk& parent, uint32_t id, RiffChunk* chunk) {
    if (file == nullptr || chunk == nullptr) {
        return false;
    }
    uint64_t start = parent.dataOffset + (isForm(parent.id) ? 4 : 0);
    uint64_t end = dataEnd(file, parent);
    uint64_t at = std::max(file->position, start);
    uint8_t header[headerBytes];
    while (at + headerBytes <= end && readAt(file, at, header, sizeof header)) {
        uint32_t foundId = readU32(header);
        uint32_t size = readU32(header + 4);
        uint64_t chunkEnd = at + headerBytes + size;
        if (chunkEnd > end) {
            return false; // overruns its parent or the file: nothing past it can be trusted
        }
        if (foundId == id) {
            *chunk = {foundId, size, 0, at + headerBytes};
            if (isForm(foundId) && size >= 4) {
                uint8_t type[4];
                if (!readAt(file, at + headerBytes, type, sizeof type)) {
                    return false;
                }
                chunk->formType = readU32(type);
            }
            file->position = at + headerBytes;
            return true;
        }
        at = chunkEnd + (size & 1);
    }
    return false;
}

int64_t readRiff(RiffFile* file, void* destination, int64_t bytes) {
    if (file == nullptr || destination == nullptr || bytes <= 0 || file->position >= file->length) {
        return 0;
    }
    uint64_t count = std::min(static_cast<uint64_t>(bytes), file->length - file->position);
    if (fseeko(file->stream, static_cast<off_t>(file->position), SEEK_SET) != 0) {
        return 0;
    }
    size_t got = std::fread(destination, 1, static_cast<size_t>(count), file->stream);
    file->position += got;
    return static_cast<int64_t>(got);
}

bool ascendFromChunk(RiffFile* file, const RiffChunk& chunk) {
    if (file == nullptr) {
        return false;
    }
    // A last chunk of odd size may lack its pad byte; the file's end is then its end.
    file->position = std::min(chunk.dataOffset + chunk.size + (chunk.size & 1), file->length);
    return true;
}

uint64_t riffLength(const RiffFile* file) {
    return file ? file->length : 0;
}

uint64_t riffPosition(const RiffFile* file) {
    return file ? file->position : 0;
}

} // namespace platform
