/*
 * Checks and stores the parts of a script line that only a recording of a local game has.
 * parseFirstLine marks the script as a recording, which parseCounts requires before it accepts any
 * readings, and parseEndLine keeps the final state with its line number. The other parsers return
 * their value to the caller. Whatever does not fit is refused through refuseLine with the line's
 * number.
 */
#include "tools/replay/local_recording.h"

#include <charconv>
#include <climits>
#include <string>

#include "tools/replay/script_json.h"

namespace {

// Whole counts of the counter, each at most a day.
int64_t readCount(const Script& script, const nlohmann::json& value, int number) {
    long long v = 0;
    if (!value.is_number_integer()) {
        refuseLine(number, "counts must be whole numbers");
    }
    // The frequency is at most 1e12 in a first line, so a day is at most 8.64e16 counts and the
    // product fits in 64 bits.
    if (!wholeNumberIn(value, 0, script.frequency * 86400, v)) {
        refuseLine(number, "counts must be from 0 to a day's worth");
    }
    return v;
}

ComputerSkill readSkill(const nlohmann::json& value, int number) {
    ComputerSkill skill = ComputerSkill::normal;
    if (!value.is_string() || !parseComputerSkill(value.get<std::string>().c_str(), skill)) {
        refuseLine(number, "a computer skill must be easy, normal or hard");
    }
    return skill;
}

// Who the computer drove from the start, how well and from which seed; the replay applies it
// once the first line is read.
void parseComputer(Script& script, const nlohmann::json& value, int number) {
    if (!value.is_object()) {
        refuseLine(number, "computer must be an object");
    }
    // Keys left out keep the values of computerOptionsAtStart. The script is changed only at the
    // end, once every key has passed.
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
        } else if (key == "seed") {
            if (!v.is_number_unsigned()) {
                refuseLine(number, "the computer's seed must be a whole number from 0 to 2^64 - 1");
            }
            c.seed = v.get<uint64_t>();
        } else {
            // Also reached by a known key of the wrong shape, such as drives with one entry,
            // because the shape is part of the conditions above.
            refuseLine(number, "computer holds drives, skill, chosenSkill and seed");
        }
    }
    script.hasComputer = true;
    script.computer = c;
}

} // namespace

// A single number gives a list of one, and an empty list gives no readings.
std::vector<int64_t> parseCounts(const Script& script, const nlohmann::json& value, int number) {
    if (!script.recording) {
        refuseLine(number, "counts need a first line giving the frequency");
    }
    std::vector<int64_t> counts;
    if (value.is_array()) {
        // Checked before any entry is read, so an overlong list costs no work.
        if (value.size() > 1000) {
            refuseLine(number, "too many counter readings for one pass");
        }
        for (const auto& v : value) {
            counts.push_back(readCount(script, v, number));
        }
    } else {
        counts.push_back(readCount(script, value, number));
    }
    return counts;
}

// False is refused rather than read as absent, so the key has one meaning wherever it stands.
bool parseComputerPresses(const nlohmann::json& value, int number) {
    if (!value.is_boolean() || !value.get<bool>()) {
        refuseLine(number, "computerPresses is true or left out");
    }
    return true;
}

uint32_t parseCheck(const nlohmann::json& value, int number) {
    // A value that is not a string becomes empty text and fails the length test below.
    std::string text = value.is_string() ? value.get<std::string>() : "";
    uint32_t check = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), check, 16);
    // Eight hexadecimal digits fill 32 bits exactly, so the value cannot overflow. The end test
    // refuses a text like "12345xyz", where the parser stops early.
    if (text.size() != 8 || error != std::errc() || end != text.data() + text.size()) {
        refuseLine(number, "check must be 8 hexadecimal digits");
    }
    return check;
}

void parseFirstLine(Script& script, const nlohmann::json& j, int number) {
    for (const auto& [key, value] : j.items()) {
        if (key == "frequency") {
            long long frequency = 0;
            if (!wholeNumberIn(value, 1, 1000000000000LL, frequency)) {
                refuseLine(number,
                           "frequency must be a whole number of counts per second, at most 1e12");
            }
            script.frequency = frequency;
        } else if (key == "joystick") {
            if (!value.is_boolean()) {
                refuseLine(number, "joystick must be true or false");
            }
            // Once set, the joystick stays set: a false here does not undo a true from before.
            script.joystick = script.joystick || value.get<bool>();
        } else if (key == "computer") {
            parseComputer(script, value, number);
        } else if (key == "computerPresses") {
            script.computerPresses = parseComputerPresses(value, number);
        } else if (key == "counts") {
            if (!value.is_array()) {
                refuseLine(number, "counts of the first line must be a list");
            }
            // Must come before parseCounts, which refuses readings while the script is not a
            // recording.
            script.recording = true;
            script.startCounts = parseCounts(script, value, number);
        } else {
            refuseLine(number, "unknown key " + quoteExcerpt(key) + " in the first line");
        }
    }
    // Set here as well for a first line without counts.
    script.recording = true;
}

void parseEndLine(Script& script, nlohmann::json& j, int number) {
    // The size is tested first, because j["end"] adds a null entry when the key is missing; that
    // null is then refused as not being an object.
    if (j.size() != 1 || !j["end"].is_object()) {
        refuseLine(number, "the final line holds the end state alone");
    }
    nlohmann::json& end = j["end"];
    long long passes = 0;
    if (!end.contains("passes") || !wholeNumberIn(end["passes"], 0, LLONG_MAX, passes)) {
        refuseLine(number, "the final line must give the passes as a whole number");
    }
    // The passes are taken out so that only the game's state remains in what is moved to
    // script.end. This alters the caller's j, which is why it is not const.
    end.erase("passes");
    script.hasEnd = true;
    script.end = std::move(end);
    script.endLine = number;
    script.endPasses = passes;
}
