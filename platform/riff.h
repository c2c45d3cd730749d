// Reading RIFF files chunk by chunk: find a form or a chunk by its four-character code, read,
// step out to the chunk's end. Every chunk found lies inside its parent and inside the file.
#pragma once
#include <cstdint>
#include <cstdio>

namespace platform {

struct RiffFile;

struct RiffChunk {
    uint32_t id;         // four-character code, first character in the low byte
    uint32_t size;       // bytes of data, as declared (for a form, the form type included)
    uint32_t formType;   // forms only: the code after the size
    uint64_t dataOffset; // file offset of the data (for a form, of its form type)
};

constexpr uint32_t riffCode(const char (&code)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) |
           (static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(code[3])) << 24);
}

// Null when it is not a readable regular file; a bare name is one of the game's files, looked
// for as openDataFile says.
RiffFile* openRiff(const char* path);
// The same on a stream already open on a regular file, which the RIFF file then owns: it is
// closed with it, or at once when null is returned.
RiffFile* openRiffOn(std::FILE* stream);
void closeRiff(RiffFile* file);            // null is ignored
uint64_t riffLength(const RiffFile* file); // the file's size in bytes
// Searches forward from the current position for a "RIFF" chunk of that form type and stops
// behind the form type.
bool descendIntoForm(RiffFile* file, uint32_t formType, RiffChunk* form);
// Searches the parent's sub-chunks forward from the current position for that id and stops at
// the start of its data. Fails on a chunk that overruns the parent or the file.
bool descendIntoChunk(RiffFile* file, const RiffChunk& parent, uint32_t id, RiffChunk* chunk);
// Reads from the current position, bounded by the file only, like a plain file read: a read
// may run past the end of the chunk it started in. The count read.
int64_t readRiff(RiffFile* file, void* destination, int64_t bytes);
// Moves to the chunk's end past its pad byte, wherever the position is inside it.
bool ascendFromChunk(RiffFile* file, const RiffChunk& chunk);
uint64_t riffPosition(const RiffFile* file);

} // namespace platform
