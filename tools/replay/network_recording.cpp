/*
 * Reads the recording of a network game line by line and enforces its order: settings first, then
 * lines of ticks, then one final line. readNetworkLine takes lines from the source, stores
 * settings and end in the NetworkRecording itself, and hands back one line of ticks per call. The
 * recording's started, ticks and hasEnd carry the position from one call to the next, so the same
 * object must be used for the whole file. isNetworkRecording looks at the first line alone to tell
 * this format from others.
 */
#include "tools/replay/network_recording.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <nlohmann/json.hpp>

namespace {

// 16 hexadecimal digits: a network recording's digest.
uint64_t parseDigest(const nlohmann::json& value, int number, const char* what) {
    // Anything but a string becomes empty text and is refused below for its length. Sixteen
    // hexadecimal digits fill 64 bits exactly, so none can overflow.
    std::string text = value.is_string() ? value.get<std::string>() : "";
    uint64_t digest = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), digest, 16);
    if (text.size() != 16 || error != std::errc() || end != text.data() + text.size()) {
        refuseLine(number, std::string(what) + " must be 16 hexadecimal digits");
    }
    return digest;
}

// No game runs longer: a day of ticks, far within the session's 32-bit tick numbers.
constexpr long long maxNetworkTick = 120LL * 86400;
// Line breaks depend on this number: every tick divisible by it must end a line and carry a
// digest.
constexpr int checkInterval = 60;

// The caller must have found "network" in j, since reading a missing key of a const object is
// undefined.
void parseNetworkFirstLine(NetworkRecording& r, const nlohmann::json& j, int number) {
    const nlohmann::json& n = j["network"];
    if (j.size() != 1 || !n.is_object()) {
        refuseLine(number, "the first line holds the network game's settings alone");
    }
    NetworkSettings settings;
    // One flag for each key, in the order of the branches below; a new setting needs a larger
    // array as well as its own branch, or the test for completeness will not cover it.
    bool seen[5]{};
    for (const auto& [key, value] : n.items()) {
        if (key == "protocol") {
            settings.protocol = readInt(value, number, "protocol", 0, 65535);
            seen[0] = true;
        } else if (key == "version") {
            // The game writes its own version, printable and cut at 63 bytes; it is shown in
            // messages, so nothing else may pass for it.
            const std::string* text = value.get_ptr<const std::string*>();
            if (text == nullptr || text->size() > 63 ||
                !std::all_of(text->begin(), text->end(),
                             [](char c) { return c >= ' ' && c <= '~'; })) {
                refuseLine(number, "version must be printable text of at most 63 bytes");
            }
            settings.version = value.get<std::string>();
            seen[1] = true;
        } else if (key == "player") {
            settings.player = readInt(value, number, "player", 1, 2);
            seen[2] = true;
        } else if (key == "pointsToWin") {
            settings.pointsToWin = readInt(value, number, "pointsToWin", 1, 100);
            seen[3] = true;
        } else if (key == "inputDelay") {
            settings.inputDelay = readInt(value, number, "inputDelay", 0, 8);
            seen[4] = true;
        } else {
            refuseLine(number, "unknown key " + quoteExcerpt(key) + " in the first line");
        }
    }
    if (!std::all_of(std::begin(seen), std::end(seen), [](bool b) { return b; })) {
        refuseLine(number, "the first line gives protocol, version, player, pointsToWin and "
                           "inputDelay");
    }
    // Set only when all five settings are present and valid, so a started recording has complete
    // settings.
    r.started = true;
    r.settings = std::move(settings);
}

// As with the settings, the caller must have found "end" in j.
void parseNetworkEnd(NetworkRecording& r, const nlohmann::json& j, int number) {
    const nlohmann::json& e = j["end"];
    // Three entries and all three names present leave no place for an unknown key.
    if (j.size() != 1 || !e.is_object() || e.size() != 3 || !e.contains("tick") ||
        !e.contains("score") || !e.contains("digest")) {
        refuseLine(number, "the final line holds the end's tick, score and digest alone");
    }
    long long tick = 0;
    if (!wholeNumberIn(e["tick"], 0, maxNetworkTick, tick)) {
        refuseLine(number, "the end's tick must be a whole number from 0 to a day's worth");
    }
    const nlohmann::json& score = e["score"];
    if (!score.is_array() || score.size() != 2) {
        refuseLine(number, "the end's score must be a list of two");
    }
    r.endScore[0] = readInt(score[0], number, "score", 0, 1000);
    r.endScore[1] = readInt(score[1], number, "score", 0, 1000);
    r.endDigest = parseDigest(e["digest"], number, "the end's digest");
    r.endTick = tick;
    r.endLine = number;
    r.hasEnd = true;
}

NetworkLine parseNetworkTicks(NetworkRecording& r, const nlohmann::json& j, int number) {
    NetworkLine line;
    line.number = number;
    bool hasTick = false;
    bool hasInputs = false;
    for (const auto& [key, value] : j.items()) {
        if (key == "tick") {
            long long tick = 0;
            if (!wholeNumberIn(value, 1, maxNetworkTick, tick)) {
                refuseLine(number, "tick must be a whole number from 1 to a day's worth");
            }
            line.tick = tick;
            hasTick = true;
        } else if (key == "repeat") {
            // A run never passes a checked tick, so it is shorter than the interval.
            line.repeat = readInt(value, number, "repeat", 1, checkInterval);
        } else if (key == "inputs") {
            if (!value.is_array() || value.size() != 2) {
                refuseLine(number, "inputs must be a list of two");
            }
            line.inputs[0] = static_cast<uint8_t>(readInt(value[0], number, "an input", 0, 7));
            line.inputs[1] = static_cast<uint8_t>(readInt(value[1], number, "an input", 0, 7));
            hasInputs = true;
        } else if (key == "check") {
            line.check = parseDigest(value, number, "check");
            line.hasCheck = true;
        } else {
            refuseLine(number, "unknown key " + quoteExcerpt(key));
        }
    }
    if (!hasTick || !hasInputs) {
        refuseLine(number, "a line of ticks gives its tick and both inputs");
    }
    // Ticks must follow on without gap or overlap: after a line with tick 10 and repeat 5, which
    // ends at 14, the next must begin at 15.
    if (line.tick != r.ticks + 1) {
        refuseLine(number, "tick " + std::to_string(line.tick) + " where tick " +
                               std::to_string(r.ticks + 1) + " comes next");
    }
    const int64_t last = line.tick + line.repeat - 1;
    // The first multiple of 60 at or after the line's tick: 58 gives 117 / 60 * 60 = 60, 60 gives
    // 60 and 61 gives 120.
    const int64_t nextChecked = (line.tick + checkInterval - 1) / checkInterval * checkInterval;
    // From tick 58, a repeat of 2 ends at 59 and needs no check, 3 ends at 60 and needs one, and 4
    // would run past 60 and is refused.
    if (nextChecked < last || (nextChecked == last && !line.hasCheck)) {
        refuseLine(number, "tick " + std::to_string(nextChecked) +
                               " needs a line of its own with "
                               "its check");
    }
    // The opposite case: a check on a line ending at 59 is refused.
    if (line.hasCheck && last % checkInterval != 0) {
        refuseLine(number, "a check belongs to every 60th tick only");
    }
    // The start was within the limit, but the repeat can carry the last tick beyond it.
    if (last > maxNetworkTick) {
        refuseLine(number, "the ticks run past a day's worth");
    }
    // Advanced only after every check has passed; the next line is measured against it.
    r.ticks = last;
    return line;
}

} // namespace

bool isNetworkRecording(ScriptSource& source) {
    const std::string_view line = peekFirstLine(source);
    // Depth is tested before parsing, so a deeply nested line is never given to the parser here.
    if (line.empty() || tooDeepAt(line) != std::string_view::npos) {
        return false;
    }
    // With exceptions off, malformed JSON gives a discarded value, which is not an object, so such
    // a line answers false instead of throwing.
    const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    return j.is_object() && j.contains("network");
}

// True means out holds a line of ticks. False means the source gave no more lines, with or without
// a final one; r.hasEnd tells which.
bool readNetworkLine(NetworkRecording& r, ScriptSource& source, NetworkLine& out) {
    while (takeScriptLine(source, r.linesRead)) {
        const int number = r.linesRead;
        nlohmann::json j;
        try {
            j = parseJson(source.text, number);
        } catch (const ScriptError& error) {
            // An error in parsing passes through cutShortOr, which gets the source as well and
            // decides what is thrown.
            throw cutShortOr(error, source);
        }
        if (!j.is_object()) {
            refuseLine(number, "each line must be a JSON object");
        }
        // Comes before the tests for kinds of line, so a second final line or late settings are
        // refused here too.
        if (r.hasEnd) {
            refuseLine(number, "nothing may follow the final line");
        }
        if (j.contains("network")) {
            if (r.started) {
                refuseLine(number, "the settings belong in the first line only");
            }
            parseNetworkFirstLine(r, j, number);
            // Settings and the final line yield no ticks, so the loop goes on to the next line
            // instead of returning.
            continue;
        }
        if (!r.started) {
            refuseLine(number, "a network recording begins with its settings");
        }
        if (j.contains("end")) {
            parseNetworkEnd(r, j, number);
            continue;
        }
        out = parseNetworkTicks(r, j, number);
        return true;
    }
    return false;
}
