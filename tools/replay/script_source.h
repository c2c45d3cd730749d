// Where a lightcycle-replay script's lines come from, one at a time: a file, plain or
// gzip-compressed, or standard input.
#pragma once
#include <zlib.h>

#include <cstddef>
#include <string>
#include <vector>

// The script's file or standard input could not be read; why, as one line.
struct ScriptReadError {
    std::string why;
};

// Where the lines come from: a file, plain or gzip-compressed (zlib reads either), or standard
// input, read only as far as the next line so that a closed loop is answered line by line (a
// recording or a compressed file there is copied to a temporary file and read as a file).
struct ScriptSource {
    std::string name;           // for messages
    gzFile file = nullptr;      // a file
    bool standardInput = false; // file descriptor 0, read as it comes
    bool rewindable = false;    // a regular file: it can be read through twice
    std::vector<char> buffer;   // read, not yet taken as lines
    size_t start = 0, end = 0;  // the bytes of the buffer not yet taken
    bool atEnd = false;         // nothing more to read
    std::string text;           // the line taken last, without its newline, cut at the limit
    size_t lineBytes = 0;       // its length before the cut
};

// Opens path ("-": standard input); a ScriptReadError when it cannot be read.
void openScriptSource(ScriptSource& source, const char* path);
// Back to the first line of a rewindable source.
void rewindScriptSource(ScriptSource& source);
void closeScriptSource(ScriptSource& source);
// The next line into source.text, at most maxScriptLineBytes of it; false at the end.
bool takeLine(ScriptSource& source);
