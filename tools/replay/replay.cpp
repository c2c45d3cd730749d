// lightcycle-replay: runs the game's own start-up, loop and frames in an offscreen window with a
// scripted clock, scripted input and the mixer without a device, and prints the game's state
// after every loop pass as one JSON object per line.
#include <GL/gl.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/menu.h"
#include "app/record.h"
#include "app/window.h"
#include "game/cycle.h"
#include "game/match.h"
#include "game/options.h"
#include "game/player_one.h"
#include "image/bmp.h"
#include "input/devices.h"
#include "platform/audio.h"
#include "platform/audio_control.h"
#include "platform/clock.h"
#include "platform/clock_control.h"
#include "platform/cursor.h"
#include "platform/input.h"
#include "platform/input_control.h"
#include "platform/menu.h"
#include "platform/window.h"
#include "platform/window_control.h"
#include "sound/sound_bank.h"
#include "sound/voices.h"

namespace {

struct ScriptMessage {
    platform::MessageId id;
    uintptr_t wParam;
    intptr_t lParam;
};

struct ScriptLine {
    int number;                  // line in the script file, for messages
    double dt = 0.01;            // seconds before the pass
    std::vector<int64_t> counts; // a recording's counter steps, one per reading; replaces dt
    bool hasCounts = false;
    int repeat = 1;
    std::vector<ScriptMessage> messages;
    bool hasCheck = false;
    uint32_t check = 0; // a recording's state digest after the pass
    int mouseDx = 0, mouseDy = 0;
    uint8_t mouseButtons[4]{};
    uint8_t keys[256]{};
    int joystickX = 0, joystickY = 0;
    uint8_t joystickButtons[32]{};
};

struct Shot {
    int pass;
    std::string file;
};

// A script line that cannot be used: where, and why.
struct ScriptError {
    int line;
    std::string why;
};

// Program start; the tool runs one script.
struct Replay {
    std::vector<ScriptLine> script;
    // A recording: its first line gave the counter frequency; its last notes the end state.
    bool recording = false;
    int64_t frequency = 1000000;
    std::vector<int64_t> startCounts; // readings before the first pass
    bool hasEnd = false;
    nlohmann::json end;
    int endLine = 0;
    long long scriptPasses = 0; // passes the script stands for
    bool brokenLine = false;    // a recording that stops at a line that cannot be used
    ScriptError broken;
    int firstDifference = 0; // the first pass whose state differs from the recording
    int firstDifferenceLine = 0;
    size_t line = 0;     // script line of the coming pass
    int repeatsDone = 0; // passes already run from that line
    int pass = 0;        // passes started
    size_t passLine = 0; // script line of the pass running
    bool scriptEnded = false;
    bool trail = false;
    bool joystick = false;
    std::vector<Shot> shots;
    std::vector<VoiceOperation> voiceLog;
    std::string out;
};
Replay replay;

[[noreturn]] void fail(int line, const std::string& why) {
    throw ScriptError{line, why};
}

int readInt(const nlohmann::json& value, int line, const char* what, int low, int high) {
    if (!value.is_number_integer()) {
        fail(line, std::string(what) + " must be an integer");
    }
    long long v = value.get<long long>();
    if (v < low || v > high) {
        fail(line, std::string(what) + " out of range");
    }
    return static_cast<int>(v);
}

void readButtons(const nlohmann::json& list, int line, uint8_t* buttons, int count,
                 const char* what) {
    if (!list.is_array()) {
        fail(line, std::string(what) + " must be a list");
    }
    for (const auto& b : list) {
        buttons[readInt(b, line, what, 0, count - 1)] = 0x80;
    }
}

ScriptMessage parseMessage(const nlohmann::json& value, int number) {
    if (value == "esc") {
        return {platform::MessageId::keyDown, platform::virtualKeyEscape, 0};
    }
    if (value == "f1") {
        return {platform::MessageId::keyDown, platform::virtualKeyF1, 0};
    }
    if (value == "close") {
        return {platform::MessageId::close, 0, 0};
    }
    if (value.is_object() && value.size() == 1 && value.contains("command")) {
        return {platform::MessageId::command,
                static_cast<uintptr_t>(readInt(value["command"], number, "command", 0, 65535)), 0};
    }
    if (value.is_object() && value.size() == 1 && value.contains("size") &&
        value["size"].is_array() && value["size"].size() == 2) {
        int w = readInt(value["size"][0], number, "size", 0, 65535);
        int h = readInt(value["size"][1], number, "size", 0, 65535);
        return {platform::MessageId::size, 0, static_cast<intptr_t>(w | (h << 16))};
    }
    fail(number, "unknown message");
}

// Whole counts of the counter, each at most a day.
int64_t readCount(const nlohmann::json& value, int number) {
    if (!value.is_number_integer()) {
        fail(number, "counts must be whole numbers");
    }
    long long v = value.get<long long>();
    if (v < 0 || v > replay.frequency * 86400) {
        fail(number, "counts must be from 0 to a day's worth");
    }
    return v;
}

std::vector<int64_t> parseCounts(const nlohmann::json& value, int number) {
    if (!replay.recording) {
        fail(number, "counts need a first line giving the frequency");
    }
    std::vector<int64_t> counts;
    if (value.is_array()) {
        if (value.size() > 1000) {
            fail(number, "too many counter readings for one pass");
        }
        for (const auto& v : value) {
            counts.push_back(readCount(v, number));
        }
    } else {
        counts.push_back(readCount(value, number));
    }
    return counts;
}

uint32_t parseCheck(const nlohmann::json& value, int number) {
    std::string text = value.is_string() ? value.get<std::string>() : "";
    uint32_t check = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), check, 16);
    if (text.size() != 8 || error != std::errc() || end != text.data() + text.size()) {
        fail(number, "check must be 8 hexadecimal digits");
    }
    return check;
}

// The first line of a recording: the counter frequency, the joystick, the first readings.
void parseFirstLine(const nlohmann::json& j, int number) {
    for (const auto& [key, value] : j.items()) {
        if (key == "frequency") {
            if (!value.is_number_integer() || value.get<long long>() < 1 ||
                value.get<long long>() > 1000000000000LL) {
                fail(number, "frequency must be a whole number of counts per second, at most 1e12");
            }
            replay.frequency = value.get<long long>();
        } else if (key == "joystick") {
            if (!value.is_boolean()) {
                fail(number, "joystick must be true or false");
            }
            replay.joystick = replay.joystick || value.get<bool>();
        } else if (key == "counts") {
            if (!value.is_array()) {
                fail(number, "counts of the first line must be a list");
            }
            replay.recording = true;
            replay.startCounts = parseCounts(value, number);
        } else {
            fail(number, "unknown key " + key + " in the first line");
        }
    }
    replay.recording = true;
}

ScriptLine parseLine(const std::string& text, int number) {
    ScriptLine s;
    s.number = number;
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        fail(number, std::string("not JSON: ") + e.what());
    }
    if (!j.is_object()) {
        fail(number, "each line must be a JSON object");
    }
    if (replay.hasEnd) {
        fail(number, "nothing may follow the final line");
    }
    if (j.contains("frequency")) {
        if (!replay.script.empty() || replay.recording) {
            fail(number, "frequency belongs in the first line only");
        }
        parseFirstLine(j, number);
        s.repeat = 0; // no pass
        return s;
    }
    if (j.contains("end")) {
        if (j.size() != 1 || !j["end"].is_object()) {
            fail(number, "the final line holds the end state alone");
        }
        replay.hasEnd = true;
        replay.end = j["end"];
        replay.endLine = number;
        s.repeat = 0;
        return s;
    }
    for (const auto& [key, value] : j.items()) {
        if (key == "dt") {
            if (!value.is_number() || value.get<double>() < 0 || value.get<double>() > 3600) {
                fail(number, "dt must be a number of seconds from 0 to 3600");
            }
            s.dt = value.get<double>();
        } else if (key == "repeat") {
            s.repeat = readInt(value, number, "repeat", 1, 100000000);
        } else if (key == "message") {
            if (value.is_array()) {
                for (const auto& m : value) {
                    s.messages.push_back(parseMessage(m, number));
                }
            } else {
                s.messages.push_back(parseMessage(value, number));
            }
        } else if (key == "counts") {
            s.hasCounts = true;
            s.counts = parseCounts(value, number);
        } else if (key == "check") {
            s.hasCheck = true;
            s.check = parseCheck(value, number);
        } else if (key == "mouse") {
            if (!value.is_object()) {
                fail(number, "mouse must be an object");
            }
            for (const auto& [k, v] : value.items()) {
                if (k == "dx") {
                    s.mouseDx = readInt(v, number, "mouse dx", -1000000, 1000000);
                } else if (k == "dy") {
                    s.mouseDy = readInt(v, number, "mouse dy", -1000000, 1000000);
                } else if (k == "buttons") {
                    readButtons(v, number, s.mouseButtons, 4, "mouse button");
                } else {
                    fail(number, "unknown mouse key " + k);
                }
            }
        } else if (key == "keys") {
            readButtons(value, number, s.keys, 256, "key code");
        } else if (key == "joystick") {
            // A pad may be plugged in during a recorded game: one is attached from the start
            // then, reading centred and idle until the recording says otherwise, as the game
            // saw it before it was plugged in.
            if (!replay.joystick && !replay.recording) {
                fail(number, "joystick input needs --joystick");
            }
            replay.joystick = true;
            if (!value.is_object()) {
                fail(number, "joystick must be an object");
            }
            for (const auto& [k, v] : value.items()) {
                if (k == "x") {
                    s.joystickX = readInt(v, number, "joystick x", -stickRange, stickRange);
                } else if (k == "y") {
                    s.joystickY = readInt(v, number, "joystick y", -stickRange, stickRange);
                } else if (k == "buttons") {
                    readButtons(v, number, s.joystickButtons, 32, "joystick button");
                } else {
                    fail(number, "unknown joystick key " + k);
                }
            }
        } else {
            fail(number, "unknown key " + key);
        }
    }
    if (s.hasCounts && j.contains("dt")) {
        fail(number, "dt and counts exclude each other");
    }
    if (replay.recording && !s.hasCounts) {
        // In a recording time moves only by the counts written down (or a dt given by hand).
        if (j.contains("dt")) {
            s.counts.push_back(std::llround(s.dt * static_cast<double>(replay.frequency)));
        }
        s.hasCounts = true;
    }
    return s;
}

void loadScript(const char* path) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "lightcycle-replay: cannot read %s\n", path);
        std::exit(2);
    }
    std::string text;
    int number = 0;
    long double totalCounts = 0;
    while (std::getline(in, text)) {
        ++number;
        size_t first = text.find_first_not_of(" \t\r");
        if (first == std::string::npos || text[first] == '#') {
            continue;
        }
        try {
            ScriptLine line = parseLine(text, number);
            if (line.repeat == 0) {
                continue;
            }
            long double counts = 0;
            for (int64_t c : line.counts) {
                counts += static_cast<long double>(c);
            }
            if (!line.hasCounts) {
                counts = std::llround(line.dt * 1e6);
            }
            totalCounts += counts * line.repeat;
            if (totalCounts > 4e18L) {
                fail(number, "the counts add up past the counter's range");
            }
            replay.scriptPasses += line.repeat;
            replay.script.push_back(std::move(line));
        } catch (const ScriptError& error) {
            // A recording cut short or edited is played as far as it goes, then reported.
            if (!replay.recording) {
                std::fprintf(stderr, "lightcycle-replay: script line %d: %s\n", error.line,
                             error.why.c_str());
                std::exit(2);
            }
            replay.brokenLine = true;
            replay.broken = error;
            return;
        }
    }
}

// Floats are written in their shortest form that reads back to the same 32-bit value.
void putFloat(float v) {
    if (!std::isfinite(v)) {
        replay.out += v != v ? "null" : (v > 0 ? "1e999" : "-1e999");
        return;
    }
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    replay.out.append(buffer, result.ptr);
}

void putInt(long long v) {
    replay.out += std::to_string(v);
}

template <typename T> void putPair(const T (&values)[2]) {
    replay.out += '[';
    for (int i = 0; i < 2; ++i) {
        if (i) {
            replay.out += ',';
        }
        if constexpr (std::is_floating_point_v<T>) {
            putFloat(values[i]);
        } else {
            putInt(values[i]);
        }
    }
    replay.out += ']';
}

void putKey(const char* key) {
    if (replay.out.back() != '{') {
        replay.out += ", ";
    }
    replay.out += '"';
    replay.out += key;
    replay.out += "\": ";
}

void putString(const char* s) {
    replay.out += '"';
    for (const char* c = s; *c; ++c) {
        if (*c == '"' || *c == '\\') {
            replay.out += '\\';
        }
        replay.out += *c;
    }
    replay.out += '"';
}

void putMatch() {
    const MatchState& m = matchState;
    replay.out += '{';
    putKey("score"), putPair(m.score);
    putKey("crashed"), putPair(m.crashed);
    putKey("crashTimer"), putPair(m.crashTimer);
    putKey("wallHeight"), putPair(m.wallHeight);
    putKey("explosionHalfWidth"), putPair(m.explosionHalfWidth);
    putKey("explosionTop"), putPair(m.explosionTop);
    putKey("won"), putPair(m.won);
    putKey("winnerTimer"), putFloat(m.winnerTimer);
    putKey("winnerBlink"), putInt(m.winnerBlink);
    putKey("winCueArmed"), putInt(m.winCueArmed);
    putKey("scoringArmed"), putInt(m.scoringArmed);
    putKey("resetRequested"), putInt(m.resetRequested);
    putKey("paused"), putInt(m.paused);
    putKey("finalMoveArmed"), putInt(m.finalMoveArmed);
    replay.out += '}';
}

void putPlayer(int i) {
    const CycleState& c = cycles[i];
    const Trail& t = trails[i];
    const CameraState& cam = cameras[i];
    int n = t.openIndex;
    replay.out += '{';
    putKey("x"), putFloat(c.x);
    putKey("y"), putFloat(c.y);
    putKey("z"), putFloat(c.z);
    putKey("heading"), putFloat(c.heading);
    putKey("direction"), putInt(directions[i]);
    putKey("openIndex"), putInt(n);
    if (n >= 0 && n < trailCapacity) {
        putKey("open");
        replay.out += '[';
        putFloat(t.startX[n]), replay.out += ',', putFloat(t.startZ[n]), replay.out += ',';
        putFloat(t.endX[n]), replay.out += ',', putFloat(t.endZ[n]);
        replay.out += ']';
    }
    putKey("pitch"), putFloat(cam.pitch);
    putKey("yaw"), putFloat(cam.yaw);
    putKey("roll"), putFloat(cam.roll);
    putKey("fieldOfView"), putFloat(cam.fieldOfView);
    putKey("eye");
    replay.out += '[';
    putFloat(cam.eyeX), replay.out += ',', putFloat(cam.eyeY), replay.out += ',';
    putFloat(cam.eyeZ);
    replay.out += ']';
    putKey("leftTurnArmed"), putInt(turnLatches[i].leftTurnArmed);
    putKey("rightTurnArmed"), putInt(turnLatches[i].rightTurnArmed);
    if (replay.trail) {
        putKey("segments");
        replay.out += '[';
        for (int k = 0; k <= n && k < trailCapacity; ++k) {
            if (k) {
                replay.out += ',';
            }
            replay.out += '[';
            putFloat(t.startX[k]), replay.out += ',', putFloat(t.startZ[k]), replay.out += ',';
            putFloat(t.endX[k]), replay.out += ',', putFloat(t.endZ[k]);
            replay.out += ']';
        }
        replay.out += ']';
    }
    replay.out += '}';
}

// The bank field and player a voice handle belongs to.
void putVoice(int handle) {
    // A voice whose file did not load has no handle of its own: it cannot be told apart.
    if (handle < 0) {
        replay.out += "null, null";
        return;
    }
    struct Field {
        const char* name;
        const int* handles;
        int count;
    };
    const Field fields[] = {{"turn", soundBank.turn, 2},
                            {"crash", soundBank.crash, 2},
                            {"bounce", soundBank.bounce, 2},
                            {"engine", soundBank.engine, 2},
                            {"win", &soundBank.win, 1}};
    for (const Field& f : fields) {
        for (int p = 0; p < f.count; ++p) {
            if (f.handles[p] == handle) {
                putString(f.name);
                replay.out += ", ";
                if (f.count == 1) {
                    replay.out += "null";
                } else {
                    putInt(p);
                }
                return;
            }
        }
    }
    replay.out += "null, null";
}

void putSound() {
    replay.out += '[';
    bool first = true;
    for (const VoiceOperation& op : replay.voiceLog) {
        if (!first) {
            replay.out += ", ";
        }
        first = false;
        replay.out += '[';
        putString(op.play ? "play" : "stop");
        replay.out += ", ";
        putVoice(op.handle);
        if (op.play) {
            replay.out += ", ";
            putInt(op.looping);
        }
        replay.out += ']';
    }
    replay.out += ']';
    replay.voiceLog.clear();
}

void putVolumes() {
    BankVolumes v = currentBankVolumes();
    replay.out += '{';
    putKey("engine"), putPair(v.engine);
    putKey("crash"), putPair(v.crash);
    putKey("bounce"), putPair(v.bounce);
    putKey("turn"), putPair(v.turn);
    putKey("win"), putInt(v.win);
    replay.out += '}';
}

void printPass(int pass) {
    replay.out.clear();
    replay.out += '{';
    putKey("pass"), putInt(pass);
    putKey("rendered"), replay.out += appContext.renderContext != nullptr ? "true" : "false";
    if (appContext.window != nullptr) {
        putKey("title"), putString(platform::windowTitle(appContext.window));
    }
    putKey("match"), putMatch();
    putKey("clock");
    replay.out += '{';
    putKey("stepPlayerOne"), putFloat(frameClock.stepPlayerOne);
    putKey("stepPlayerTwo"), putFloat(frameClock.stepPlayerTwo);
    putKey("stepMatch"), putFloat(frameClock.stepMatch);
    replay.out += '}';
    putKey("options");
    replay.out += '{';
    putKey("cameraDistance"), putPair(gameOptions.cameraDistance);
    putKey("snapCamera"), putPair(gameOptions.snapCamera);
    putKey("darkness"), putInt(gameOptions.darkness);
    putKey("pointsToWin"), putInt(gameOptions.pointsToWin);
    replay.out += '}';
    putKey("menuChecked");
    replay.out += '[';
    std::vector<uint32_t> checked;
    for (int i = 0; i < menuResourceCount; ++i) {
        const platform::MenuItem& item = menuResource[i];
        if (item.kind == platform::MenuItemKind::item &&
            platform::menuItemChecked(appContext.menu, item.identifier)) {
            checked.push_back(item.identifier);
        }
    }
    std::sort(checked.begin(), checked.end());
    checked.erase(std::unique(checked.begin(), checked.end()), checked.end());
    for (size_t i = 0; i < checked.size(); ++i) {
        if (i) {
            replay.out += ", ";
        }
        putInt(checked[i]);
    }
    replay.out += ']';
    putKey("players");
    replay.out += '[';
    putPlayer(0);
    replay.out += ", ";
    putPlayer(1);
    replay.out += ']';
    putKey("sound"), putSound();
    putKey("volumes"), putVolumes();
    putKey("cursor");
    replay.out += '{';
    putKey("displayCount"), putInt(platform::cursorDisplayCount());
    putKey("clipped"), replay.out += platform::cursorClipped() ? "true" : "false";
    replay.out += '}';
    replay.out += "}\n";
    std::fwrite(replay.out.data(), 1, replay.out.size(), stdout);
}

// The front buffer holds the frame just swapped; it is written as a 24-bit bottom-up BMP.
void takeShot(const std::string& file) {
    if (appContext.renderContext == nullptr) {
        std::fprintf(stderr, "lightcycle-replay: no frame to shoot for %s\n", file.c_str());
        return;
    }
    int width = 0;
    int height = 0;
    platform::getDrawableSize(appContext.window, width, height);
    int rowBytes = (width * 3 + 3) / 4 * 4;
    std::vector<uint8_t> pixels(static_cast<size_t>(rowBytes) * static_cast<size_t>(height));
    glReadBuffer(GL_FRONT);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_BGR, GL_UNSIGNED_BYTE, pixels.data());
    glReadBuffer(GL_BACK);
    BitmapInfoHeader info{};
    info.biSize = 40;
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biSizeImage = static_cast<uint32_t>(pixels.size());
    if (saveBitmapFile(file.c_str(), reinterpret_cast<const uint8_t*>(&info), pixels.data()) != 0) {
        std::fprintf(stderr, "lightcycle-replay: cannot write %s\n", file.c_str());
    }
}

// A recorded pass ends in the state the live game was in, or the replay has gone another way.
void checkPass() {
    const ScriptLine& s = replay.script[replay.passLine];
    if (s.hasCheck && replay.firstDifference == 0 && s.check != recordedStateCheck()) {
        replay.firstDifference = replay.pass;
        replay.firstDifferenceLine = s.number;
    }
}

// The first place where the recorded end state and ours part, as "where: ours, recorded".
std::string firstEndDifference(const nlohmann::json& ours, const nlohmann::json& noted,
                               const std::string& where) {
    if (ours.is_object() && noted.is_object()) {
        for (const auto& [key, value] : ours.items()) {
            std::string inner = where.empty() ? key : where + "." + key;
            if (!noted.contains(key)) {
                return inner + " is missing from the recording";
            }
            std::string found = firstEndDifference(value, noted[key], inner);
            if (!found.empty()) {
                return found;
            }
        }
        for (const auto& [key, value] : noted.items()) {
            if (!ours.contains(key) && !(where.empty() && key == "passes")) {
                return (where.empty() ? key : where + "." + key) + " is not part of the state";
            }
        }
        return "";
    }
    if (ours.is_array() && noted.is_array() && ours.size() == noted.size()) {
        for (size_t i = 0; i < ours.size(); ++i) {
            std::string found =
                firstEndDifference(ours[i], noted[i], where + "[" + std::to_string(i) + "]");
            if (!found.empty()) {
                return found;
            }
        }
        return "";
    }
    if (ours == noted) {
        return "";
    }
    return where + " is " + ours.dump() + ", recorded " + noted.dump();
}

// What the recording says against this replay; each finding on a line of its own. The exit
// status: 0 when all agrees, 2 for a line that cannot be used, 3 for a disagreement.
int reportRecording() {
    int status = 0;
    if (replay.brokenLine) {
        std::fprintf(stderr,
                     "lightcycle-replay: script line %d: %s; the recording was played up to "
                     "there\n",
                     replay.broken.line, replay.broken.why.c_str());
        status = 2;
    }
    auto disagree = [&status](const std::string& what) {
        std::fprintf(stderr, "lightcycle-replay: %s\n", what.c_str());
        if (status == 0) {
            status = 3;
        }
    };
    if (replay.firstDifference != 0) {
        disagree("the state first differs from the recording after pass " +
                 std::to_string(replay.firstDifference) + " (script line " +
                 std::to_string(replay.firstDifferenceLine) + ")");
    }
    if (replay.scriptEnded) {
        disagree("the game was still running when the recording ended after pass " +
                 std::to_string(replay.scriptPasses));
    } else if (replay.pass < replay.scriptPasses) {
        disagree("the game ended after pass " + std::to_string(replay.pass) +
                 ", the recording goes on to pass " + std::to_string(replay.scriptPasses));
    }
    if (!replay.hasEnd) {
        if (!replay.brokenLine) {
            disagree("the recording has no final line: it was cut short");
        }
        return status;
    }
    nlohmann::json ours = nlohmann::json::parse(recordedStateText());
    std::string difference = firstEndDifference(ours, replay.end, "");
    if (!difference.empty()) {
        disagree("the end state differs from the recording (script line " +
                 std::to_string(replay.endLine) + "): " + difference);
    }
    return status;
}

// Runs at the start of every loop pass: the pass before is complete, so it is printed (and
// shot); then the script's next line sets up this pass.
void onPass() {
    if (replay.pass > 0 && !replay.scriptEnded) {
        checkPass();
        printPass(replay.pass);
        for (const Shot& shot : replay.shots) {
            if (shot.pass == replay.pass) {
                takeShot(shot.file);
            }
        }
    }
    if (replay.scriptEnded) {
        return;
    }
    if (replay.line >= replay.script.size()) {
        // The script is over: leave the way the window's close button does.
        replay.scriptEnded = true;
        platform::postMessage(appContext.window, platform::MessageId::close, 0, 0);
        return;
    }
    replay.pass++;
    const ScriptLine& s = replay.script[replay.line];
    replay.passLine = replay.line;
    bool firstOfLine = replay.repeatsDone == 0;
    if (s.hasCounts) {
        // Each reading of the counter moves it by what the recorded reading moved it.
        platform::queueScriptedReadSteps(s.counts.data(), s.counts.size());
        int64_t counts = 0;
        for (int64_t c : s.counts) {
            counts += c;
        }
        platform::advanceAudio(static_cast<double>(counts) / static_cast<double>(replay.frequency));
    } else {
        int64_t counts = std::llround(s.dt * 1e6);
        platform::advanceScriptedClock(counts);
        platform::advanceAudio(static_cast<double>(counts) / 1e6);
    }
    if (firstOfLine) {
        for (const ScriptMessage& m : s.messages) {
            platform::postMessage(appContext.window, m.id, m.wParam, m.lParam);
        }
    }
    platform::ScriptedInput& in = platform::scriptedInput();
    std::memcpy(in.keys, s.keys, sizeof in.keys);
    in.mouseDx = s.mouseDx;
    in.mouseDy = s.mouseDy;
    std::memcpy(in.mouseButtons, s.mouseButtons, sizeof in.mouseButtons);
    in.joystickX = s.joystickX;
    in.joystickY = s.joystickY;
    std::memcpy(in.joystickButtons, s.joystickButtons, sizeof in.joystickButtons);
    if (++replay.repeatsDone >= s.repeat) {
        replay.repeatsDone = 0;
        replay.line++;
    }
}

[[noreturn]] void usage() {
    std::fprintf(stderr, "usage: lightcycle-replay [--joystick] [--size WxH] [--trail] "
                         "[--shot N:FILE.bmp]... SCRIPT\n");
    std::exit(2);
}

} // namespace

int main(int argc, char** argv) {
    const char* scriptPath = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--joystick") {
            replay.joystick = true;
        } else if (arg == "--trail") {
            replay.trail = true;
        } else if (arg == "--size" && i + 1 < argc) {
            int w = 0;
            int h = 0;
            if (std::sscanf(argv[++i], "%dx%d", &w, &h) != 2 || w < 1 || h < 1 || w > 8192 ||
                h > 8192) {
                usage();
            }
            platform::overrideWindowSize(w, h);
        } else if (arg == "--shot" && i + 1 < argc) {
            std::string value = argv[++i];
            size_t colon = value.find(':');
            if (colon == std::string::npos || colon == 0 || colon + 1 == value.size()) {
                usage();
            }
            int shotPass = 0;
            auto [end, error] = std::from_chars(value.data(), value.data() + colon, shotPass);
            if (error != std::errc() || end != value.data() + colon || shotPass < 1) {
                usage();
            }
            replay.shots.push_back({shotPass, value.substr(colon + 1)});
        } else if (!arg.empty() && arg[0] != '-' && scriptPath == nullptr) {
            scriptPath = argv[i];
        } else {
            usage();
        }
    }
    if (scriptPath == nullptr) {
        usage();
    }
    loadScript(scriptPath);

    // Headless and deterministic: no display, no sound card, no real time, no real devices.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    platform::useScriptedClock();
    platform::setScriptedFrequency(replay.frequency);
    platform::queueScriptedReadSteps(replay.startCounts.data(), replay.startCounts.size());
    platform::useScriptedInput(replay.joystick);
    platform::useAudioWithoutDevice();
    recordVoiceOperations(&replay.voiceLog);
    platform::setPassHook(onPass);

    int exitCode = winMain();
    if (!replay.scriptEnded && replay.pass > 0) {
        checkPass();
        printPass(replay.pass);
    }
    recordVoiceOperations(nullptr);
    platform::closeWindowSystem();
    std::printf("{\"exit\": %d}\n", exitCode);
    std::fflush(stdout);
    if (replay.recording) {
        int status = reportRecording();
        if (status != 0) {
            return status;
        }
    }
    return exitCode;
}
