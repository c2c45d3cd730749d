// lightcycle-replay: runs the game's own start-up, loop and frames in an offscreen window with a
// scripted clock, scripted input and the mixer without a device, and prints the game's state
// after every loop pass as one JSON object per line.
#include <GL/gl.h>
#include <sys/types.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/menu.h"
#include "app/messages.h"
#include "app/record.h"
#include "app/state_text.h"
#include "app/window.h"
#include "game/camera.h"
#include "game/computer.h"
#include "game/cycle.h"
#include "game/match.h"
#include "game/options.h"
#include "game/steering.h"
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

struct ScriptLine {
    int number;                  // line in the script file, for messages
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

struct Shot {
    int pass = 0;
    std::string file;
    bool taken = false;  // its pass came and a frame was read for it
    std::string failure; // why it was not written; empty once written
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
    int width = 0, height = 0; // --size; 0 keeps the game's own
    bool fromInput = false;    // the script comes line by line from standard input
    bool showComputer = false; // the trace tells who the computer drives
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

platform::Message parseMessage(const nlohmann::json& value, int number) {
    platform::Message m{};
    if (value.is_string() && messageNamed(value.get<std::string>(), m)) {
        return m;
    }
    if (value.is_object() && value.size() == 1 && value.contains(commandMessageKey)) {
        int command = readInt(value[commandMessageKey], number, commandMessageKey, 0, 65535);
        return {nullptr, platform::MessageId::command, static_cast<uintptr_t>(command), 0};
    }
    if (value.is_object() && value.size() == 1 && value.contains(sizeMessageKey) &&
        value[sizeMessageKey].is_array() && value[sizeMessageKey].size() == 2) {
        const nlohmann::json& size = value[sizeMessageKey];
        int w = readInt(size[0], number, sizeMessageKey, 0, 65535);
        int h = readInt(size[1], number, sizeMessageKey, 0, 65535);
        return {nullptr, platform::MessageId::size, 0, platform::packSize(w, h)};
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

ComputerSkill readSkill(const nlohmann::json& value, int number) {
    ComputerSkill skill = ComputerSkill::normal;
    if (!value.is_string() || !parseComputerSkill(value.get<std::string>().c_str(), skill)) {
        fail(number, "a computer skill must be easy, normal or hard");
    }
    return skill;
}

// Who the computer drove from the start, how well and from which seed.
void parseComputer(const nlohmann::json& value, int number) {
    if (!value.is_object()) {
        fail(number, "computer must be an object");
    }
    ComputerOptions c = computerOptionsAtStart;
    for (const auto& [key, v] : value.items()) {
        if (key == "drives" && v.is_array() && v.size() == 2) {
            c.drives[0] = static_cast<uint8_t>(readInt(v[0], number, "drives", 0, 1));
            c.drives[1] = static_cast<uint8_t>(readInt(v[1], number, "drives", 0, 1));
        } else if (key == "skill" && v.is_array() && v.size() == 2) {
            c.skill[0] = readSkill(v[0], number);
            c.skill[1] = readSkill(v[1], number);
        } else if (key == "chosenSkill") {
            c.chosenSkill = readSkill(v, number);
        } else if (key == "seed" && v.is_number_unsigned()) {
            c.seed = v.get<uint64_t>();
        } else {
            fail(number, "computer holds drives, skill, chosenSkill and seed");
        }
    }
    // The drivers start once the seed is final, with the command line's.
    computerOptions = c;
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
        } else if (key == "computer") {
            parseComputer(value, number);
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

// Reads the script's lines from an open stream; a read error is a failure, not the script's end.
// With oneLine, only up to the next line that stands for passes: a closed loop reads on only
// once the trace of the pass before is out, so that the program on the other end can answer it.
void readScript(std::FILE* in, const char* name, bool oneLine = false) {
    char* text = nullptr;
    size_t capacity = 0;
    ssize_t length = 0;
    static int number = 0;
    static long double totalCounts = 0;
    while ((length = getline(&text, &capacity, in)) >= 0) {
        ++number;
        std::string line(text, static_cast<size_t>(length));
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
        }
        size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') {
            continue;
        }
        try {
            ScriptLine parsed = parseLine(line, number);
            if (parsed.repeat == 0) {
                continue;
            }
            long double counts = 0;
            for (int64_t c : parsed.counts) {
                counts += static_cast<long double>(c);
            }
            if (!parsed.hasCounts) {
                counts = std::llround(parsed.dt * 1e6);
            }
            totalCounts += counts * parsed.repeat;
            if (totalCounts > 4e18L) {
                fail(number, "the counts add up past the counter's range");
            }
            replay.scriptPasses += parsed.repeat;
            replay.script.push_back(std::move(parsed));
            if (oneLine) {
                break;
            }
        } catch (const ScriptError& error) {
            // A recording cut short or edited is played as far as it goes, then reported.
            if (!replay.recording) {
                std::fprintf(stderr, "lightcycle-replay: script line %d: %s\n", error.line,
                             error.why.c_str());
                std::exit(2);
            }
            replay.brokenLine = true;
            replay.broken = error;
            break;
        }
    }
    int error = errno;
    bool failed = std::ferror(in) != 0;
    std::free(text);
    if (failed) {
        std::fprintf(stderr, "lightcycle-replay: cannot read %s: %s\n", name, std::strerror(error));
        std::exit(2);
    }
}

void loadScript(const char* path) {
    std::FILE* in = std::fopen(path, "r");
    if (in == nullptr) {
        std::fprintf(stderr, "lightcycle-replay: cannot read %s: %s\n", path, std::strerror(errno));
        std::exit(2);
    }
    readScript(in, path);
    std::fclose(in);
}

// The trace is built as JSON and written in the layout the traces have always had: ", " and
// ": " between members, and tight groups of numbers.
using Json = nlohmann::ordered_json;

template <typename T> Json intPair(const T (&values)[2]) {
    return Json::array({values[0], values[1]});
}

// A section of the state as JSON, every field shown. A float is kept as the double it converts
// to exactly, so it is written back as a 32-bit value.
template <typename Fields> Json sectionJson(Fields fields) {
    Json j;
    fields([&j](const char* key, const auto& value, Checked) { j[key] = value; });
    return j;
}

Json playerJson(int i) {
    Json j = sectionJson([i](auto&& field) { playerFields(i, field); });
    if (replay.showComputer) {
        if (computerOptions.drives[i] == 1) {
            j["computer"] = computerSkillName(computerOptions.skill[i]);
        } else {
            j["computer"] = false;
        }
    }
    if (replay.trail) {
        Json segments = Json::array();
        for (int k = 0; k <= trails[i].openIndex && k < trailCapacity; ++k) {
            segments.push_back(trailSegment(trails[i], k));
        }
        j["segments"] = std::move(segments);
    }
    return j;
}

// The bank field and player a voice handle belongs to, appended to a sound operation.
void addVoice(Json& op, int handle) {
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
    // A voice whose file did not load has no handle of its own: it cannot be told apart.
    for (const Field& f : fields) {
        for (int p = 0; p < f.count && handle >= 0; ++p) {
            if (f.handles[p] == handle) {
                op.push_back(f.name);
                op.push_back(f.count == 1 ? Json() : Json(p));
                return;
            }
        }
    }
    op.push_back(nullptr);
    op.push_back(nullptr);
}

Json soundJson() {
    Json list = Json::array();
    for (const VoiceOperation& operation : replay.voiceLog) {
        Json op = Json::array({operation.play ? "play" : "stop"});
        addVoice(op, operation.handle);
        if (operation.play) {
            op.push_back(operation.looping);
        }
        list.push_back(std::move(op));
    }
    replay.voiceLog.clear();
    return list;
}

Json volumesJson() {
    BankVolumes v = currentBankVolumes();
    Json j;
    j["engine"] = intPair(v.engine);
    j["crash"] = intPair(v.crash);
    j["bounce"] = intPair(v.bounce);
    j["turn"] = intPair(v.turn);
    j["win"] = v.win;
    return j;
}

Json menuCheckedJson() {
    std::vector<uint32_t> checked;
    for (int i = 0; i < menuResourceCount; ++i) {
        const platform::MenuItem& item = menuResource[i];
        if (item.kind == platform::MenuItemKind::item &&
            (replay.showComputer || !isComputerMenuItem(item.identifier)) &&
            platform::menuItemChecked(appContext.menu, item.identifier)) {
            checked.push_back(item.identifier);
        }
    }
    std::sort(checked.begin(), checked.end());
    checked.erase(std::unique(checked.begin(), checked.end()), checked.end());
    return checked;
}

Json passJson(int pass) {
    Json j;
    j["pass"] = pass;
    j["rendered"] = appContext.renderContext != nullptr;
    if (appContext.window != nullptr) {
        j["title"] = platform::windowTitle(appContext.window);
    }
    j["match"] = sectionJson([](auto&& field) { matchFields(field); });
    j["clock"] = {{"stepPlayerOne", frameClock.stepPlayerOne},
                  {"stepPlayerTwo", frameClock.stepPlayerTwo},
                  {"stepMatch", frameClock.stepMatch}};
    j["options"] = sectionJson([](auto&& field) { optionFields(field); });
    j["menuChecked"] = menuCheckedJson();
    j["players"] = Json::array({playerJson(0), playerJson(1)});
    j["sound"] = soundJson();
    j["volumes"] = volumesJson();
    j["cursor"] = {{"displayCount", platform::cursorDisplayCount()},
                   {"clipped", platform::cursorClipped()}};
    return j;
}

// A group of numbers (a pair, a point, a segment) or a list of such groups.
bool tightArray(const Json& array) {
    return std::all_of(array.begin(), array.end(), [](const Json& element) {
        return element.is_number() || (element.is_array() && tightArray(element));
    });
}

// Lists whose members are written apart although they are plain numbers.
constexpr std::string_view spacedLists[] = {"menuChecked"};

void writeJson(std::string& out, const Json& value, bool spaced = false) {
    switch (value.type()) {
    case Json::value_t::object: {
        out += '{';
        const char* separator = "";
        for (const auto& [key, member] : value.items()) {
            out += separator;
            out += Json(key).dump();
            out += ": ";
            bool spacedList = std::find(std::begin(spacedLists), std::end(spacedLists), key) !=
                              std::end(spacedLists);
            writeJson(out, member, spacedList);
            separator = ", ";
        }
        out += '}';
        break;
    }
    case Json::value_t::array: {
        out += '[';
        const char* separator = spaced || !tightArray(value) ? ", " : ",";
        bool first = true;
        for (const Json& element : value) {
            if (!first) {
                out += separator;
            }
            first = false;
            writeJson(out, element);
        }
        out += ']';
        break;
    }
    case Json::value_t::number_float:
        writeFloat(out, static_cast<float>(value.get<double>()), NonFinite::jsonNumber);
        break;
    default:
        out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
        break;
    }
}

void printPass(int pass) {
    // Traces without the computer keep their shape; once it drives, every line says who.
    if (computerOptions.drives[0] == 1 || computerOptions.drives[1] == 1) {
        replay.showComputer = true;
    }
    replay.out.clear();
    writeJson(replay.out, passJson(pass));
    replay.out += '\n';
    std::fwrite(replay.out.data(), 1, replay.out.size(), stdout);
    if (replay.fromInput) {
        std::fflush(stdout);
    }
}

// Bytes of a 24-bit bottom-up BMP of the window: rows padded to four bytes.
int64_t shotBytes(int width, int height) {
    return (int64_t{width} * 3 + 3) / 4 * 4 * height;
}

// The front buffer holds the frame just swapped; it is written as a 24-bit bottom-up BMP.
void takeShot(Shot& shot) {
    shot.taken = true;
    if (appContext.renderContext == nullptr) {
        shot.failure = "there was no frame to shoot, the window was gone";
        return;
    }
    int width = 0;
    int height = 0;
    platform::getDrawableSize(appContext.window, width, height);
    std::vector<uint8_t> pixels(static_cast<size_t>(shotBytes(width, height)));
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
    errno = 0;
    if (saveBitmapFile(shot.file.c_str(), reinterpret_cast<const uint8_t*>(&info), pixels.data()) !=
        0) {
        shot.failure = errno != 0 ? std::strerror(errno) : "the BMP writer refused the frame";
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

// One line for each shot that was not written; the number of them.
int reportUnwrittenShots() {
    int unwritten = 0;
    for (const Shot& shot : replay.shots) {
        std::string why = shot.taken ? shot.failure
                                     : "the run ended after " + std::to_string(replay.pass) +
                                           " passes, before that pass was shot";
        if (shot.taken && shot.failure.empty()) {
            continue;
        }
        std::fprintf(stderr, "lightcycle-replay: shot %d:%s not written: %s\n", shot.pass,
                     shot.file.c_str(), why.c_str());
        unwritten++;
    }
    return unwritten;
}

// Runs at the start of every loop pass: the pass before is complete, so it is printed (and
// shot); then the script's next line sets up this pass.
void onPass() {
    if (replay.pass > 0 && !replay.scriptEnded) {
        checkPass();
        printPass(replay.pass);
        for (Shot& shot : replay.shots) {
            if (shot.pass == replay.pass) {
                takeShot(shot);
            }
        }
    }
    if (replay.scriptEnded) {
        return;
    }
    if (replay.fromInput && replay.line >= replay.script.size()) {
        readScript(stdin, "standard input", true);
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
        for (const platform::Message& m : s.messages) {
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
                         "[--shot N:FILE.bmp]... [--computer 1|2[:easy|normal|hard]]... "
                         "[--seed N] SCRIPT|-\n");
    std::exit(2);
}

[[noreturn]] void badArgument(const char* option, const char* value, const char* why) {
    std::fprintf(stderr, "lightcycle-replay: %s%s%s: %s\n", option, value ? " " : "",
                 value ? value : "", why);
    usage();
}

// A whole decimal number from text to its end; false for anything else.
bool wholeNumber(std::string_view text, int& number) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size();
}

constexpr int maxSide = 8192;

void setSize(const char* value) {
    std::string_view text = value;
    size_t x = text.find('x');
    int width = 0;
    int height = 0;
    if (x == std::string_view::npos || !wholeNumber(text.substr(0, x), width) ||
        !wholeNumber(text.substr(x + 1), height)) {
        badArgument("--size", value, "expected WxH, two whole numbers");
    }
    if (width < 1 || height < 1 || width > maxSide || height > maxSide) {
        badArgument("--size", value, "each side must be from 1 to 8192 pixels");
    }
    replay.width = width;
    replay.height = height;
}

void addShot(const char* value) {
    std::string_view text = value;
    size_t colon = text.find(':');
    int pass = 0;
    if (colon == std::string_view::npos || colon + 1 == text.size() ||
        !wholeNumber(text.substr(0, colon), pass)) {
        badArgument("--shot", value, "expected N:FILE.bmp");
    }
    if (pass < 1) {
        badArgument("--shot", value, "the pass must be a whole number from 1");
    }
    Shot shot;
    shot.pass = pass;
    shot.file = text.substr(colon + 1);
    replay.shots.push_back(std::move(shot));
}

// A bad computer option is one line, without the usage after it: a bot's driver reads it.
[[noreturn]] void badComputerArgument(const char* option, const char* value, const char* why) {
    std::fprintf(stderr, "lightcycle-replay: %s %s: %s\n", option, value, why);
    std::exit(2);
}

// --computer N[:SKILL]: the computer drives player N, at the chosen skill.
void driveByComputer(const char* value) {
    std::string text = value;
    size_t colon = text.find(':');
    std::string who = text.substr(0, colon);
    if (who != "1" && who != "2") {
        badComputerArgument("--computer", value, "the player must be 1 or 2");
    }
    int player = who == "1" ? 0 : 1;
    ComputerSkill skill = computerOptions.chosenSkill;
    if (colon != std::string::npos && !parseComputerSkill(text.substr(colon + 1).c_str(), skill)) {
        badComputerArgument("--computer", value, "the skill must be easy, normal or hard");
    }
    setComputerDrives(player, true);
    computerOptions.skill[player] = skill;
    replay.showComputer = true;
}

void setSeed(const char* value) {
    std::string_view text = value;
    uint64_t seed = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seed);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        badComputerArgument("--seed", value, "the seed must be a whole number from 0");
    }
    computerOptions.seed = seed;
}

struct Option {
    const char* name;
    bool takesValue;
    void (*apply)(const char* value); // null when the option takes no value
};

const Option options[] = {
    {"--joystick", false, [](const char*) { replay.joystick = true; }},
    {"--size", true, setSize},
    {"--trail", false, [](const char*) { replay.trail = true; }},
    {"--shot", true, addShot},
    {"--computer", true, driveByComputer},
    {"--seed", true, setSeed},
};

// Applies the options and returns the script's path.
const char* parseArguments(int argc, char** argv) {
    const char* scriptPath = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        const Option* option = std::find_if(std::begin(options), std::end(options),
                                            [&](const Option& o) { return arg == o.name; });
        if (option != std::end(options)) {
            if (option->takesValue && i + 1 == argc) {
                badArgument(argv[i], nullptr, "needs a value");
            }
            option->apply(option->takesValue ? argv[++i] : nullptr);
        } else if (arg == "-" && scriptPath == nullptr) {
            scriptPath = argv[i];
            replay.fromInput = true;
        } else if (!arg.empty() && arg[0] != '-' && scriptPath == nullptr) {
            scriptPath = argv[i];
        } else {
            badArgument(argv[i], nullptr, scriptPath == nullptr ? "unknown option" : "unexpected");
        }
    }
    if (scriptPath == nullptr) {
        usage();
    }
    // The BMP writer refuses larger pixel blocks: say so now rather than after the run.
    if (!replay.shots.empty() && replay.width > 0 &&
        shotBytes(replay.width, replay.height) > maxPixelBlockBytes) {
        std::string size = std::to_string(replay.width) + "x" + std::to_string(replay.height);
        badArgument("--size", size.c_str(), "too large for a --shot, whose BMP may hold 64 MiB");
    }
    return scriptPath;
}

} // namespace

int main(int argc, char** argv) {
    const char* scriptPath = parseArguments(argc, argv);
    if (replay.width > 0) {
        platform::overrideWindowSize(replay.width, replay.height);
    }
    if (!replay.fromInput) {
        loadScript(scriptPath);
    }
    // The seed may come after --computer: the drivers start from the final one.
    for (int p = 0; p < 2; ++p) {
        if (computerOptions.drives[p] == 1) {
            setComputerDrives(p, true);
        }
    }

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
    replay.out.clear();
    writeJson(replay.out, Json{{"exit", exitCode}});
    std::printf("%s\n", replay.out.c_str());
    std::fflush(stdout);
    bool shotsMissing = reportUnwrittenShots() > 0;
    if (replay.recording) {
        int status = reportRecording();
        if (status != 0) {
            return status;
        }
    }
    return shotsMissing ? 2 : exitCode;
}
