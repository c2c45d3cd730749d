// lightcycle-replay's script: JSON Lines, one object per loop pass, read as the replay goes so
// that a script of any length takes the same memory; and when it is a recording, its first line
// (the counter frequency and what the game started with) and its final one (the state the game
// ended in).
#pragma once
#include <nlohmann/json.hpp>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/computer.h"
#include "platform/quoted_text.h"
#include "platform/window.h"

struct ScriptLine {
    int number = 0;              // line in the script file, for messages
    double dt = 0.01;            // seconds before the pass
    std::vector<int64_t> counts; // a recording's counter steps, one per reading; replaces dt
    bool hasCounts = false;
    int repeat = 1;
    std::vector<platform::Message> messages;
    bool hasCheck = false;
    uint32_t check = 0; // a recording's state digest after the pass
    int mouseDx = 0, mouseDy = 0;
    uint8_t mouseButtons[4]{};
    uint8_t keys[256]{};
    int joystickX = 0, joystickY = 0;
    uint8_t joystickButtons[32]{};
};

// A script line that cannot be used: where, and why.
struct ScriptError {
    int line;
    std::string why;
};

// The script's file or standard input could not be read; why, as one line.
struct ScriptReadError {
    std::string why;
};

// No line of a script or recording is longer: the longest a recording writes (a pass's thousand
// counter readings, its messages, the end state) is a few kilobytes.
constexpr size_t maxScriptLineBytes = size_t{1} << 20;
// Nor nested deeper: a script needs 4 levels; a deeper line is refused before it is parsed,
// as taking it apart and comparing it recurse once per level.
constexpr int maxScriptDepth = 32;
// An error quotes no more of a bad key, string or number than this.
constexpr size_t maxQuotedBytes = 40;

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

struct Script {
    ScriptLine line;       // the line read last that stands for passes
    bool joystick = false; // attached from start-up: --joystick, or the script moves one
    // A recording: its first line gave the counter frequency; its last notes the end state.
    bool recording = false;
    int64_t frequency = 1000000;
    std::vector<int64_t> startCounts; // readings before the first pass
    bool hasComputer = false;         // the first line said whom the computer drives
    ComputerOptions computer = computerOptionsAtStart;
    bool hasEnd = false;
    nlohmann::json end; // the end state, without passes
    int endLine = 0;
    long long endPasses = 0; // the passes the final line says the game ran
    long long passes = 0;    // passes the lines read so far stand for
    bool brokenLine = false; // a recording that stops at a line that cannot be used
    ScriptError broken;
    int linesRead = 0;           // of the file, blank and comment lines included
    long double totalCounts = 0; // counter counts the passes so far add up to
};

// Reads on to the next line that stands for passes, into script.line; false at the end of the
// script. A line that cannot be used is a ScriptError; in a recording it ends the reading
// instead, noted in brokenLine, so that the replay goes as far as the recording does. A read
// error is a ScriptReadError, not the script's end.
bool readScriptLine(Script& script, ScriptSource& source);

// At most maxQuotedBytes of text, quoted, unprintable bytes escaped, with the length when cut.
inline std::string quoteExcerpt(std::string_view text) {
    return platform::quoteExcerpt(text, maxQuotedBytes);
}

// A network game's recording: a first line with the game's settings, then lines that stand for
// its confirmed ticks in order (a run of equal inputs on one line, every 60th tick on a line of
// its own with the digest of the state after it), and a final line with the last tick.
struct NetworkSettings {
    int protocol = 0;
    std::string version;
    int player = 1; // whose machine wrote it
    int pointsToWin = 5;
    int inputDelay = 0;
};

struct NetworkLine {
    int number = 0;
    int64_t tick = 0; // the first tick it stands for
    int repeat = 1;
    uint8_t inputs[2]{}; // bits: 1 left, 2 right, 4 ready
    bool hasCheck = false;
    uint64_t check = 0; // the digest after its last tick
};

struct NetworkRecording {
    bool started = false; // the first line was read
    NetworkSettings settings;
    int64_t ticks = 0; // the lines read so far stand for ticks 1 to this
    bool hasEnd = false;
    int64_t endTick = 0;
    int endScore[2]{};
    uint64_t endDigest = 0;
    int endLine = 0;
    int linesRead = 0;
};

// Whether a regular file's first line that is neither blank nor a comment opens a network
// recording; the source is back at its start afterwards.
bool isNetworkRecording(ScriptSource& source);
// Reads on to the next line that stands for ticks, into line; false at the end. A line that
// cannot be used is a ScriptError: out of order, out of range, a 60th tick without its check.
bool readNetworkLine(NetworkRecording& recording, ScriptSource& source, NetworkLine& line);
