#include "app/record.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/app_context.h"
#include "app/messages.h"
#include "app/state_text.h"
#include "game/computer.h"
#include "input/devices.h"
#include "net/network_game.h"
#include "net/session.h"
#include "platform/background_file.h"
#include "platform/clock.h"
#include "platform/clock_control.h"
#include "platform/window_control.h"

namespace {

// Program start; one recording per run at most.
struct Recorder {
    bool open = false; // the background file is ours, from startRecording to finishRecording
    std::string path;
    bool failed = false;  // a write failed: said once, nothing more is written
    bool started = false; // the first line is out
    int64_t lastCount = 0;
    bool anyCount = false;
    std::vector<int64_t> counts; // the current pass's readings, each since the one before
    std::vector<std::string> messages;
    bool passOpen = false;
    int passes = 0;
    std::string held; // the last pass line, waiting to see whether the next one repeats it
    int heldRepeat = 0;
    std::string passEndState;  // recordedStateText as the last pass closed, which its check digests
    bool pressesNoted = false; // a line said that the computer's presses are in the pass lines
    // A network game's recording: confirmed ticks instead of passes.
    bool network = false;
    bool networkStarted = false; // its first line is out
    bool networkEnded = false;
    int64_t runFirst = 0; // the run of equal inputs not yet written: its first tick, its length
    int runLength = 0;
    int runInputs[2] = {0, 0};
};
Recorder recorder;

void sayFailure(const char* what) {
    if (!recorder.failed) {
        std::fprintf(stderr, "lightcycle: %s %s: %s; the game goes on without recording\n", what,
                     recorder.path.c_str(), platform::backgroundFileFailure());
    }
    recorder.failed = true;
}

// FNV-1a: cheap, and any changed bit of the state changes it.
uint32_t stateDigest(const std::string& stateText) {
    uint32_t hash = 2166136261u;
    for (unsigned char c : stateText) {
        hash = (hash ^ c) * 16777619u;
    }
    return hash;
}

// Every line is handed to the disk as its pass ends, so that a recording of a game that
// crashes keeps its passes; the writing itself never holds up the loop.
void writeLine(std::string line) {
    if (!recorder.open || recorder.failed) {
        return;
    }
    line += '\n';
    if (!platform::writeBackgroundFile(line)) {
        sayFailure("cannot write the recording");
    }
}

// A line of a network recording, formatted in place: no allocation on the way to the writer.
void writeText(const char* text, int length) {
    if (!recorder.open || recorder.failed || length <= 0) {
        return;
    }
    if (!platform::writeBackgroundFile(std::string_view(text, static_cast<size_t>(length)))) {
        sayFailure("cannot write the recording");
    }
}

// A tick's input as one number: 1 turns left, 2 turns right, 4 is ready.
int inputBits(const TickInput& input) {
    return (input.left != 0 ? 1 : 0) | (input.right != 0 ? 2 : 0) | (input.ready != 0 ? 4 : 0);
}

void writeRun() {
    if (recorder.runLength == 0) {
        return;
    }
    char line[96];
    const int length =
        recorder.runLength > 1
            ? std::snprintf(line, sizeof line, "{\"tick\":%lld,\"repeat\":%d,\"inputs\":[%d,%d]}\n",
                            static_cast<long long>(recorder.runFirst), recorder.runLength,
                            recorder.runInputs[0], recorder.runInputs[1])
            : std::snprintf(line, sizeof line, "{\"tick\":%lld,\"inputs\":[%d,%d]}\n",
                            static_cast<long long>(recorder.runFirst), recorder.runInputs[0],
                            recorder.runInputs[1]);
    writeText(line, length);
    recorder.runLength = 0;
}

void putInt(std::string& out, long long v) {
    out += std::to_string(v);
}

// A number or a fixed list of them.
template <typename T> void putValue(std::string& out, const T& v) {
    if constexpr (std::is_floating_point_v<T>) {
        writeFloat(out, v, NonFinite::quoted);
    } else if constexpr (std::is_integral_v<T>) {
        putInt(out, v);
    } else {
        out += '[';
        bool first = true;
        for (const auto& element : v) {
            out += first ? "" : ",";
            first = false;
            putValue(out, element);
        }
        out += ']';
    }
}

template <typename T> void putField(std::string& out, const char* key, const T& v) {
    out += '"';
    out += key;
    out += "\":";
    putValue(out, v);
    out += ',';
}

void closeObject(std::string& out) {
    if (out.back() == ',') {
        out.back() = '}';
    } else {
        out += '}';
    }
}

// Indices of the held bytes, as a JSON list.
std::string heldList(const uint8_t* bytes, int count) {
    std::string out = "[";
    for (int i = 0; i < count; ++i) {
        if (bytes[i] != 0) {
            if (out.size() > 1) {
                out += ',';
            }
            putInt(out, i);
        }
    }
    out += ']';
    return out;
}

// A pointing device's line entry: its two counts and its held buttons, each only when not at
// rest, and the whole entry only when something is.
void putDevice(std::string& out, const char* device, const char* xKey, int32_t x, const char* yKey,
               int32_t y, const std::string& buttons) {
    if (x == 0 && y == 0 && buttons == "[]") {
        return;
    }
    out += '"';
    out += device;
    out += "\":{";
    if (x != 0) {
        putField(out, xKey, static_cast<long long>(x));
    }
    if (y != 0) {
        putField(out, yKey, static_cast<long long>(y));
    }
    if (buttons != "[]") {
        out += "\"buttons\":" + buttons + ",";
    }
    closeObject(out);
    out += ',';
}

// The computer drives a player. Its presses are in the input the pass lines hold, as the
// driver leaves them: the first line in which it drives says so, and a replay from there on
// plays them instead of running the driver, which may since have come to decide otherwise.
bool computerDrives() {
    return computerOptions.drives[0] == 1 || computerOptions.drives[1] == 1;
}

// The pass that just ended, without its repeat count. Only what differs from the script's
// defaults is written: no message, no movement, nothing held.
std::string passLine() {
    std::string out;
    if (recorder.counts.size() == 1) {
        out += "\"counts\":";
        putInt(out, recorder.counts[0]);
        out += ',';
    } else if (!recorder.counts.empty()) {
        out += "\"counts\":[";
        for (size_t i = 0; i < recorder.counts.size(); ++i) {
            if (i) {
                out += ',';
            }
            putInt(out, recorder.counts[i]);
        }
        out += "],";
    }
    if (recorder.messages.size() == 1) {
        out += "\"message\":" + recorder.messages[0] + ",";
    } else if (!recorder.messages.empty()) {
        out += "\"message\":[";
        for (size_t i = 0; i < recorder.messages.size(); ++i) {
            out += (i ? "," : "") + recorder.messages[i];
        }
        out += "],";
    }
    // Without a rendering context no frame ran, so the game read nothing in this pass.
    if (appContext.renderContext != nullptr) {
        const MouseState& mouse = inputState.mouse;
        putDevice(out, "mouse", "dx", mouse.lX, "dy", mouse.lY, heldList(mouse.rgbButtons, 4));
        std::string keys = heldList(inputState.keys, 256);
        if (keys != "[]") {
            out += "\"keys\":" + keys + ",";
        }
        const JoystickState& stick = inputState.joystick;
        putDevice(out, "joystick", "x", stick.lX, "y", stick.lY, heldList(stick.rgbButtons, 32));
    }
    if (!recorder.pressesNoted && computerDrives()) {
        out += "\"computerPresses\":true,";
        recorder.pressesNoted = true;
    }
    recorder.passEndState = recordedStateText();
    char check[16];
    std::snprintf(check, sizeof check, "%08x", stateDigest(recorder.passEndState));
    out += "\"check\":\"";
    out += check;
    out += '"';
    return out;
}

void writeHeld() {
    if (recorder.heldRepeat == 0) {
        return;
    }
    std::string line = "{";
    if (recorder.heldRepeat > 1) {
        line += "\"repeat\":" + std::to_string(recorder.heldRepeat) + ",";
    }
    line += recorder.held + "}";
    writeLine(std::move(line));
    recorder.heldRepeat = 0;
}

// Identical passes fold into one line with a repeat count.
void closePass() {
    if (!recorder.passOpen) {
        return;
    }
    std::string line = passLine();
    // A repeated line posts its message once only, so a pass with a message stands alone.
    bool foldable = recorder.messages.empty();
    recorder.passOpen = false;
    recorder.counts.clear();
    recorder.messages.clear();
    if (foldable && recorder.heldRepeat > 0 && line == recorder.held &&
        recorder.heldRepeat < 100000000) {
        recorder.heldRepeat++;
        return;
    }
    writeHeld();
    recorder.held = std::move(line);
    recorder.heldRepeat = 1;
}

// The first line: what the replay must set up before the game starts. Readings taken before the
// first pass (at window creation) go with it.
void writeFirstLine() {
    std::string line = "{\"frequency\":" + std::to_string(platform::queryPerformanceFrequency());
    if (inputState.joystickPresent != 0) {
        line += ",\"joystick\":true";
    }
    // Who the computer drives from the start, how well and from which seed, for the replay to
    // say so; switching it later is a menu command, recorded as any.
    const ComputerOptions& c = computerOptions;
    const ComputerOptions& start = computerOptionsAtStart;
    if (c.drives[0] != start.drives[0] || c.drives[1] != start.drives[1] ||
        c.skill[0] != start.skill[0] || c.skill[1] != start.skill[1] ||
        c.chosenSkill != start.chosenSkill || c.seed != start.seed) {
        line += ",\"computer\":{\"drives\":[" + std::to_string(c.drives[0]) + "," +
                std::to_string(c.drives[1]) + "],\"skill\":[\"" + computerSkillName(c.skill[0]) +
                "\",\"" + computerSkillName(c.skill[1]) + "\"],\"chosenSkill\":\"" +
                computerSkillName(c.chosenSkill) + "\",\"seed\":" + std::to_string(c.seed) + "}";
    }
    if (computerDrives()) {
        line += ",\"computerPresses\":true";
        recorder.pressesNoted = true;
    }
    if (recorder.counts.size() > 1) {
        line += ",\"counts\":[";
        for (size_t i = 0; i < recorder.counts.size(); ++i) {
            line.append(i ? "," : "").append(std::to_string(recorder.counts[i]));
        }
        line += ']';
    }
    line += '}';
    writeLine(std::move(line));
    recorder.counts.clear();
    recorder.messages.clear();
    recorder.started = true;
}

// One section of the state text: its checked fields, as a JSON object.
template <typename Fields> void putSection(std::string& out, Fields fields) {
    out += '{';
    fields([&out](const char* key, const auto& v, Checked checked) {
        if (checked == Checked::yes) {
            putField(out, key, v);
        }
    });
    closeObject(out);
}

void onCounterRead(int64_t count) {
    recordCounterRead(count);
}

void finishRecordingAtExit();

// Registered once, after the records it reads were made: it runs before they are destroyed.
void handleExit() {
    static bool registered = false;
    if (!registered) {
        registered = std::atexit(finishRecordingAtExit) == 0;
    }
}

} // namespace

std::string recordedStateText() {
    std::string out = "{\"match\":";
    putSection(out, [](auto&& field) { matchFields(field); });
    out += ",\"options\":";
    putSection(out, [](auto&& field) { optionFields(field); });
    out += ",\"players\":[";
    for (int i = 0; i < 2; ++i) {
        out += i ? "," : "";
        putSection(out, [i](auto&& field) { playerFields(i, field); });
    }
    out += "]}";
    return out;
}

uint32_t recordedStateCheck() {
    return stateDigest(recordedStateText());
}

namespace {

// A network game tells the recorder of its start, its ticks and its end through these.
void hookIntoNetworkGame() {
    networkGameRecorder =
        NetworkGameRecorder{endRecordingForNetworkGame, networkRecordingOn, recordNetworkStart,
                            recordConfirmedTick, recordNetworkEnd};
}

} // namespace

bool startRecording(const char* path) {
    finishRecording();
    recorder = Recorder{};
    recorder.path = path;
    if (!platform::openBackgroundFile(path)) {
        sayFailure("cannot record to");
        return false;
    }
    recorder.open = true;
    hookIntoNetworkGame();
    handleExit();
    platform::setPassHook(recordPassStart);
    platform::setArrivalHook(recordArrival);
    platform::setCounterReadHook(onCounterRead);
    return true;
}

void recordPassStart() {
    if (!recorder.open || recorder.failed) {
        return;
    }
    if (!recorder.started) {
        writeFirstLine();
    }
    closePass();
    recorder.passOpen = true;
    recorder.passes++;
}

void recordCounterRead(int64_t count) {
    if (!recorder.open || recorder.failed) {
        return;
    }
    // Differences of the raw counts give the game its steps; the origin is the first reading.
    // Unsigned arithmetic: a counter that wraps still gives the right difference.
    int64_t step = recorder.anyCount
                       ? static_cast<int64_t>(static_cast<uint64_t>(count) -
                                              static_cast<uint64_t>(recorder.lastCount))
                       : 0;
    recorder.anyCount = true;
    recorder.lastCount = count;
    recorder.counts.push_back(step);
}

void recordArrival(const platform::Message& message) {
    if (!recorder.open || recorder.failed) {
        return;
    }
    std::string text = scriptMessageText(message);
    if (!text.empty()) {
        recorder.messages.push_back(std::move(text));
    }
}

bool startNetworkRecording(const char* path) {
    finishRecording();
    recorder = Recorder{};
    recorder.path = path;
    recorder.network = true;
    if (!platform::openBackgroundFile(path)) {
        sayFailure("cannot record to");
        return false;
    }
    recorder.open = true;
    hookIntoNetworkGame();
    handleExit();
    return true;
}

bool networkRecordingOn() {
    return recorder.open && recorder.network && !recorder.failed;
}

void recordNetworkStart(const NetworkRecordingStart& start) {
    if (!networkRecordingOn() || recorder.networkStarted) {
        return;
    }
    recorder.networkStarted = true;
    char line[256];
    const int length =
        std::snprintf(line, sizeof line,
                      "{\"network\":{\"protocol\":%d,\"version\":\"%.63s\",\"player\":%d,"
                      "\"pointsToWin\":%d,\"inputDelay\":%d}}\n",
                      start.protocol, start.version, start.seat + 1,
                      static_cast<int>(start.pointsToWin), start.inputDelay);
    writeText(line, length);
}

void recordConfirmedTick(const ConfirmedTick& c) {
    if (!networkRecordingOn() || !recorder.networkStarted || recorder.networkEnded) {
        return;
    }
    const int a = inputBits(c.inputs[0]);
    const int b = inputBits(c.inputs[1]);
    if (c.hasDigest != 0) {
        writeRun();
        char line[128];
        const int length = std::snprintf(
            line, sizeof line, "{\"tick\":%lld,\"inputs\":[%d,%d],\"check\":\"%016llx\"}\n",
            static_cast<long long>(c.tick), a, b, static_cast<unsigned long long>(c.digest));
        writeText(line, length);
        return;
    }
    if (recorder.runLength > 0 && recorder.runInputs[0] == a && recorder.runInputs[1] == b &&
        recorder.runFirst + recorder.runLength == c.tick) {
        recorder.runLength++;
        return;
    }
    writeRun();
    recorder.runFirst = c.tick;
    recorder.runLength = 1;
    recorder.runInputs[0] = a;
    recorder.runInputs[1] = b;
}

void recordNetworkEnd(int64_t tick, const int32_t (&score)[2], uint64_t digest) {
    if (!networkRecordingOn() || !recorder.networkStarted || recorder.networkEnded) {
        return;
    }
    writeRun();
    recorder.networkEnded = true;
    char line[160];
    const int length = std::snprintf(
        line, sizeof line, "{\"end\":{\"tick\":%lld,\"score\":[%d,%d],\"digest\":\"%016llx\"}}\n",
        static_cast<long long>(tick), static_cast<int>(score[0]), static_cast<int>(score[1]),
        static_cast<unsigned long long>(digest));
    writeText(line, length);
}

void endRecordingForNetworkGame() {
    if (!recorder.open || recorder.network) {
        return;
    }
    if (recorder.passOpen) {
        recorder.passOpen = false;
        recorder.passes--;
    }
    finishRecording();
    std::fprintf(stderr,
                 "lightcycle: the recording %s ends here: a network game begun from the "
                 "menu is not recorded\n",
                 recorder.path.c_str());
}

namespace {

// The program ends without returning from main: a library that lost its display calls exit
// from inside a pass. That pass is left out, as its frame may be half run, and the recording
// ends with the state the last whole pass ended in, which the replay reaches by playing them.
void finishRecordingAtExit() {
    if (!recorder.open) {
        return;
    }
    if (!recorder.network && recorder.passOpen) {
        recorder.passOpen = false;
        recorder.passes--;
        recorder.counts.clear();
        recorder.messages.clear();
        if (recorder.passes > 0) {
            platform::setPassHook(nullptr);
            platform::setArrivalHook(nullptr);
            platform::setCounterReadHook(nullptr);
            writeHeld();
            writeLine("{\"end\":{\"passes\":" + std::to_string(recorder.passes) + "," +
                      recorder.passEndState.substr(1) + "}");
            if (!platform::closeBackgroundFile()) {
                sayFailure("cannot write the recording");
            }
            recorder.open = false;
            return;
        }
    }
    finishRecording();
}

} // namespace

void finishRecording() {
    if (!recorder.open) {
        return;
    }
    if (recorder.network) {
        // A game that never ended by leaveNetworkGame keeps the ticks it confirmed; the replay
        // says it was cut short.
        writeRun();
        if (!platform::closeBackgroundFile()) {
            sayFailure("cannot write the recording");
        }
        recorder.open = false;
        return;
    }
    platform::setPassHook(nullptr);
    platform::setArrivalHook(nullptr);
    platform::setCounterReadHook(nullptr);
    if (!recorder.failed) {
        if (!recorder.started) {
            writeFirstLine();
        }
        closePass();
        writeHeld();
        writeLine("{\"end\":{\"passes\":" + std::to_string(recorder.passes) + "," +
                  recordedStateText().substr(1) + "}");
    }
    if (!platform::closeBackgroundFile()) {
        sayFailure("cannot write the recording");
    }
    recorder.open = false;
}
