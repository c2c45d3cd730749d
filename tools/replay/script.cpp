#include "tools/replay/script.h"

#include <sys/types.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/messages.h"
#include "game/computer.h"
#include "input/devices.h"

namespace {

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
int64_t readCount(const Script& script, const nlohmann::json& value, int number) {
    if (!value.is_number_integer()) {
        fail(number, "counts must be whole numbers");
    }
    long long v = value.get<long long>();
    if (v < 0 || v > script.frequency * 86400) {
        fail(number, "counts must be from 0 to a day's worth");
    }
    return v;
}

std::vector<int64_t> parseCounts(const Script& script, const nlohmann::json& value, int number) {
    if (!script.recording) {
        fail(number, "counts need a first line giving the frequency");
    }
    std::vector<int64_t> counts;
    if (value.is_array()) {
        if (value.size() > 1000) {
            fail(number, "too many counter readings for one pass");
        }
        for (const auto& v : value) {
            counts.push_back(readCount(script, v, number));
        }
    } else {
        counts.push_back(readCount(script, value, number));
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
void parseFirstLine(Script& script, const nlohmann::json& j, int number) {
    for (const auto& [key, value] : j.items()) {
        if (key == "frequency") {
            if (!value.is_number_integer() || value.get<long long>() < 1 ||
                value.get<long long>() > 1000000000000LL) {
                fail(number, "frequency must be a whole number of counts per second, at most 1e12");
            }
            script.frequency = value.get<long long>();
        } else if (key == "joystick") {
            if (!value.is_boolean()) {
                fail(number, "joystick must be true or false");
            }
            script.joystick = script.joystick || value.get<bool>();
        } else if (key == "computer") {
            parseComputer(value, number);
        } else if (key == "counts") {
            if (!value.is_array()) {
                fail(number, "counts of the first line must be a list");
            }
            script.recording = true;
            script.startCounts = parseCounts(script, value, number);
        } else {
            fail(number, "unknown key " + key + " in the first line");
        }
    }
    script.recording = true;
}

ScriptLine parseLine(Script& script, const std::string& text, int number) {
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
    if (script.hasEnd) {
        fail(number, "nothing may follow the final line");
    }
    if (j.contains("frequency")) {
        if (!script.lines.empty() || script.recording) {
            fail(number, "frequency belongs in the first line only");
        }
        parseFirstLine(script, j, number);
        s.repeat = 0; // no pass
        return s;
    }
    if (j.contains("end")) {
        if (j.size() != 1 || !j["end"].is_object()) {
            fail(number, "the final line holds the end state alone");
        }
        script.hasEnd = true;
        script.end = j["end"];
        script.endLine = number;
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
            s.counts = parseCounts(script, value, number);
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
            if (!script.joystick && !script.recording) {
                fail(number, "joystick input needs --joystick");
            }
            script.joystick = true;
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
    if (script.recording && !s.hasCounts) {
        // In a recording time moves only by the counts written down (or a dt given by hand).
        if (j.contains("dt")) {
            s.counts.push_back(std::llround(s.dt * static_cast<double>(script.frequency)));
        }
        s.hasCounts = true;
    }
    return s;
}

} // namespace

void readScript(Script& script, std::FILE* in, const char* name, bool oneLine) {
    char* text = nullptr;
    size_t capacity = 0;
    ssize_t length = 0;
    while ((length = getline(&text, &capacity, in)) >= 0) {
        int number = ++script.linesRead;
        std::string line(text, static_cast<size_t>(length));
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
        }
        size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') {
            continue;
        }
        try {
            ScriptLine parsed = parseLine(script, line, number);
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
            script.totalCounts += counts * parsed.repeat;
            if (script.totalCounts > 4e18L) {
                fail(number, "the counts add up past the counter's range");
            }
            script.passes += parsed.repeat;
            script.lines.push_back(std::move(parsed));
            if (oneLine) {
                break;
            }
        } catch (const ScriptError& error) {
            // A recording cut short or edited is played as far as it goes, then reported.
            if (!script.recording) {
                std::fprintf(stderr, "lightcycle-replay: script line %d: %s\n", error.line,
                             error.why.c_str());
                std::exit(2);
            }
            script.brokenLine = true;
            script.broken = error;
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

void loadScript(Script& script, const char* path) {
    std::FILE* in = std::fopen(path, "r");
    if (in == nullptr) {
        std::fprintf(stderr, "lightcycle-replay: cannot read %s: %s\n", path, std::strerror(errno));
        std::exit(2);
    }
    readScript(script, in, path);
    std::fclose(in);
}
