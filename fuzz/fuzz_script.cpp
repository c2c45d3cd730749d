// Any file as a lightcycle-replay script or recording, local or of a network game: the reader
// takes each line or refuses it with a line number and a short reason, never reading past its
// buffers, recursing without bound or keeping more than a line; a line it takes holds values in
// their ranges.
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_input_file.h"
#include "input/devices.h"
#include "tools/replay/network_recording.h"
#include "tools/replay/script.h"

namespace {

// An error names the line and says why in a bounded number of bytes, whatever the line held: a
// reason, and an excerpt of at most 40 bytes, each escaped to at most four.
constexpr size_t maxErrorBytes = 512;

// A taken line is one the replay can play as it is.
void checkTaken(const Script& script) {
    const ScriptLine& s = script.line;
    bool inRange = s.repeat >= 1 && s.repeat <= 100000000 && s.dt >= 0 && s.dt <= 3600 &&
                   s.mouseDx >= -1000000 && s.mouseDx <= 1000000 && s.mouseDy >= -1000000 &&
                   s.mouseDy <= 1000000 && s.joystickX >= -stickRange &&
                   s.joystickX <= stickRange && s.joystickY >= -stickRange &&
                   s.joystickY <= stickRange && s.counts.size() <= 1000 &&
                   script.totalCounts <= 4e18L && s.number <= script.linesRead;
    for (int64_t c : s.counts) {
        inRange = inRange && c >= 0 && c <= script.frequency * 86400;
    }
    if (!inRange) {
        std::abort();
    }
}

// Every line of the source once; the number of passes the taken lines stand for.
long long readThrough(Script& script, ScriptSource& source) {
    try {
        while (readScriptLine(script, source)) {
            checkTaken(script);
        }
        // A refused line is named with a short reason, whatever it held.
        if (script.brokenLine && script.broken.why.size() > maxErrorBytes) {
            std::abort();
        }
    } catch (const ScriptError& error) {
        if (error.line < 1 || error.line > script.linesRead || error.why.size() > maxErrorBytes) {
            std::abort();
        }
    } catch (const ScriptReadError&) {
    }
    return script.passes;
}

// The same bytes as a network game's recording, its kind read ahead first as the replay does.
void readAsNetworkRecording(ScriptSource& source) {
    NetworkRecording recording;
    NetworkLine line;
    try {
        isNetworkRecording(source);
        while (readNetworkLine(recording, source, line)) {
            const bool inRange = line.tick >= 1 && line.repeat >= 1 && line.repeat <= 60 &&
                                 line.inputs[0] <= 7 && line.inputs[1] <= 7 &&
                                 recording.ticks <= 120LL * 86400 &&
                                 line.number <= recording.linesRead;
            if (!inRange) {
                std::abort();
            }
        }
    } catch (const ScriptError& error) {
        if (error.line < 1 || error.line > recording.linesRead ||
            error.why.size() > maxErrorBytes) {
            std::abort();
        }
    } catch (const ScriptReadError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!writeFuzzInput(data, size)) {
        return 0;
    }
    ScriptSource source;
    try {
        openScriptSource(source, fuzzInputPath().c_str());
    } catch (const ScriptReadError&) {
        return 0;
    }
    // Read twice, as the replay reads a file: the second reading must find what the first did.
    Script first;
    first.joystick = true; // as --joystick: joystick lines of plain scripts are read too
    Script second = first;
    long long passes = readThrough(first, source);
    try {
        rewindScriptSource(source);
    } catch (const ScriptReadError&) {
        closeScriptSource(source);
        return 0;
    }
    if (readThrough(second, source) != passes || second.linesRead != first.linesRead) {
        std::abort();
    }
    try {
        rewindScriptSource(source);
    } catch (const ScriptReadError&) {
        closeScriptSource(source);
        return 0;
    }
    readAsNetworkRecording(source);
    closeScriptSource(source);
    return 0;
}
