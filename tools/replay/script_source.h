// Where a lightcycle-replay script's lines come from, one at a time: a file, plain or
// gzip-compressed, or standard input.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tools/replay/gzip_reader.h"
#include "tools/replay/script_json.h"

// The script's file or standard input could not be read; why, as one line.
struct ScriptReadError {
    std::string why;
};

// No more of blank and comment lines in a row, newlines counted: a script's comments take a few
// lines, and a run longer than this is no script (a file of newlines would take minutes).
constexpr size_t maxSkippedBytes = size_t{1} << 20;
// Standard input holding a recording is copied to be read twice, but no more of it than this:
// a recording takes about 40 bytes a pass, 35 MB an hour of the fastest play, so this is over
// seven hours of it.
constexpr size_t maxInputCopyBytes = size_t{256} << 20;

// Where the lines come from: a file, plain or gzip-compressed, or standard input, read only as
// far as the next line so that a closed loop is answered line by line (a recording or a
// compressed file there is copied to a temporary file and read as a file).
struct ScriptSource {
    std::string name;           // for messages
    int fd = -1;                // the file, or standard input's copy
    bool standardInput = false; // file descriptor 0, read as it comes
    bool rewindable = false;    // a regular file: it can be read through twice
    bool compressed = false;    // gzip: inflated as it is read
    GzipReader gzip;
    std::vector<char> buffer;  // read, not yet taken as lines
    size_t start = 0, end = 0; // the bytes of the buffer not yet taken
    bool atEnd = false;        // nothing more to read
    std::string text;          // the line taken last, without its newline, cut past the limit
    size_t lineBytes = 0;      // its length; maxScriptLineBytes + 1 for a longer one, left unread
};

// Opens path ("-": standard input); a ScriptReadError when it cannot be read, or when standard
// input holds a recording longer than maxInputCopyBytes or one that finds no room for its copy.
void openScriptSource(ScriptSource& source, const char* path);
// Back to the first line of a rewindable source.
void rewindScriptSource(ScriptSource& source);
void closeScriptSource(ScriptSource& source);

// The next line into source.text; false at the end. A line longer than maxScriptLineBytes is
// taken as far as one byte past the limit, and nothing after it is read.
bool takeLine(ScriptSource& source);
// The next line that is neither blank nor a comment, counting every line taken in linesRead;
// false at the end. A line that is too long, a run of blank and comment lines longer than
// maxSkippedBytes, or a line past the INT_MAX-th is a ScriptError.
bool takeScriptLine(ScriptSource& source, int& linesRead);
// The first line that is neither blank nor a comment, read ahead and left to be taken: so the
// kind of a script is known without reading its source twice. Empty when there is none within
// the limits (the reading then refuses what is there).
std::string_view peekFirstLine(ScriptSource& source);
// A recording's line refused as not JSON for ending inside a value, when nothing follows it:
// the recording was cut short as it was written (a full disk, a killed game), and says so.
ScriptError cutShortOr(const ScriptError& error, ScriptSource& source);
