#include "tools/replay/script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/messages.h"
#include "input/devices.h"

namespace {

[[noreturn]] void fail(int line, const std::string& why) {
    throw ScriptError{line, why};
}

// A whole number from low to high. An unsigned one is compared as such: read as signed, one of
// 2^63 and more would wrap to a negative number and pass.
bool wholeNumberIn(const nlohmann::json& value, long long low, long long high, long long& out) {
    if (value.is_number_unsigned()) {
        uint64_t v = value.get<uint64_t>();
        if (high < 0 || v > static_cast<uint64_t>(high) ||
            (low > 0 && v < static_cast<uint64_t>(low))) {
            return false;
        }
        out = static_cast<long long>(v);
        return true;
    }
    if (!value.is_number_integer()) {
        return false;
    }
    long long v = value.get<long long>();
    if (v < low || v > high) {
        return false;
    }
    out = v;
    return true;
}

int readInt(const nlohmann::json& value, int line, const char* what, int low, int high) {
    if (!value.is_number_integer()) {
        fail(line, std::string(what) + " must be an integer");
    }
    long long v = 0;
    if (!wholeNumberIn(value, low, high, v)) {
        fail(line, std::string(what) + " out of range, from " + std::to_string(low) + " to " +
                       std::to_string(high));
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
    long long v = 0;
    if (!value.is_number_integer()) {
        fail(number, "counts must be whole numbers");
    }
    if (!wholeNumberIn(value, 0, script.frequency * 86400, v)) {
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

// Who the computer drove from the start, how well and from which seed; the replay applies it
// once the first line is read.
void parseComputer(Script& script, const nlohmann::json& value, int number) {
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
        } else if (key == "seed") {
            if (!v.is_number_unsigned()) {
                fail(number, "the computer's seed must be a whole number from 0 to 2^64 - 1");
            }
            c.seed = v.get<uint64_t>();
        } else {
            fail(number, "computer holds drives, skill, chosenSkill and seed");
        }
    }
    script.hasComputer = true;
    script.computer = c;
}

// The first line of a recording: the counter frequency, the joystick, the first readings.
void parseFirstLine(Script& script, const nlohmann::json& j, int number) {
    for (const auto& [key, value] : j.items()) {
        if (key == "frequency") {
            long long frequency = 0;
            if (!wholeNumberIn(value, 1, 1000000000000LL, frequency)) {
                fail(number, "frequency must be a whole number of counts per second, at most 1e12");
            }
            script.frequency = frequency;
        } else if (key == "joystick") {
            if (!value.is_boolean()) {
                fail(number, "joystick must be true or false");
            }
            script.joystick = script.joystick || value.get<bool>();
        } else if (key == "computer") {
            parseComputer(script, value, number);
        } else if (key == "counts") {
            if (!value.is_array()) {
                fail(number, "counts of the first line must be a list");
            }
            script.recording = true;
            script.startCounts = parseCounts(script, value, number);
        } else {
            fail(number, "unknown key " + quoteExcerpt(key) + " in the first line");
        }
    }
    script.recording = true;
}

// The final line: the passes the game ran and the state it ended in.
void parseEndLine(Script& script, nlohmann::json& j, int number) {
    if (j.size() != 1 || !j["end"].is_object()) {
        fail(number, "the final line holds the end state alone");
    }
    nlohmann::json& end = j["end"];
    long long passes = 0;
    if (!end.contains("passes") || !wholeNumberIn(end["passes"], 0, LLONG_MAX, passes)) {
        fail(number, "the final line must give the passes as a whole number");
    }
    end.erase("passes");
    script.hasEnd = true;
    script.end = std::move(end);
    script.endLine = number;
    script.endPasses = passes;
}

// The byte where the line nests deeper than maxScriptDepth, or npos. Brackets in strings do
// not count.
size_t tooDeepAt(std::string_view text) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxScriptDepth) {
                return i;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return std::string_view::npos;
}

// The parser's reason without its position and the token it quotes (which may be the whole
// line): what follows the position, up to the first quote.
std::string parseReason(const char* what) {
    std::string_view text = what;
    size_t position = text.find(": ");
    if (text.find("parse error") < position && position != std::string_view::npos) {
        text.remove_prefix(position + 2);
    } else if (text.rfind("[json.exception.", 0) == 0 && text.find("] ") != text.npos) {
        text.remove_prefix(text.find("] ") + 2);
    }
    text = text.substr(0, std::min({text.find("; last read"), text.find('\''), size_t{200}}));
    if (text.size() >= 8 && text.substr(text.size() - 8) == " parsing") {
        text.remove_suffix(8);
    }
    return std::string(text);
}

nlohmann::json parseJson(const std::string& text, int number) {
    size_t deep = tooDeepAt(text);
    if (deep != std::string_view::npos) {
        fail(number, "nested deeper than " + std::to_string(maxScriptDepth) + " levels at byte " +
                         std::to_string(deep));
    }
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        // Where the parser stopped, with the bytes around it.
        size_t at = std::min(e.byte > 0 ? e.byte - 1 : 0, text.size());
        size_t from = at - std::min(at, maxQuotedBytes / 2);
        fail(number, "not JSON at byte " + std::to_string(at) + " (" + parseReason(e.what()) +
                         "), near " +
                         quoteExcerpt(std::string_view(text).substr(from, maxQuotedBytes)));
    } catch (const nlohmann::json::exception& e) {
        fail(number, "not JSON: " + parseReason(e.what()));
    }
}

ScriptLine parseLine(Script& script, const std::string& text, int number) {
    ScriptLine s;
    s.number = number;
    nlohmann::json j = parseJson(text, number);
    if (!j.is_object()) {
        fail(number, "each line must be a JSON object");
    }
    if (script.hasEnd) {
        fail(number, "nothing may follow the final line");
    }
    if (j.contains("frequency")) {
        if (script.passes > 0 || script.recording) {
            fail(number, "frequency belongs in the first line only");
        }
        parseFirstLine(script, j, number);
        s.repeat = 0; // no pass
        return s;
    }
    if (j.contains("end")) {
        parseEndLine(script, j, number);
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
                    fail(number, "unknown mouse key " + quoteExcerpt(k));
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
                    fail(number, "unknown joystick key " + quoteExcerpt(k));
                }
            }
        } else {
            fail(number, "unknown key " + quoteExcerpt(key));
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

[[noreturn]] void cannotRead(const ScriptSource& source, const char* why) {
    throw ScriptReadError{"cannot read " + source.name + ": " + why};
}

// Bytes of standard input into the buffer after those it holds, as many as the pipe has now,
// without waiting for more; false at its end.
bool readMoreInput(ScriptSource& source) {
    if (source.end == source.buffer.size()) {
        source.buffer.resize(source.buffer.size() * 2);
    }
    long got = 0;
    do {
        got = ::read(0, source.buffer.data() + source.end, source.buffer.size() - source.end);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        cannotRead(source, std::strerror(errno));
    }
    source.end += static_cast<size_t>(got);
    return got > 0;
}

// More bytes into the buffer, in place of those taken; false at the end of the source.
bool refill(ScriptSource& source) {
    source.start = 0;
    source.end = 0;
    if (source.atEnd) {
        return false;
    }
    if (source.standardInput) {
        source.atEnd = !readMoreInput(source);
        return !source.atEnd;
    }
    errno = 0;
    int got =
        gzread(source.file, source.buffer.data(), static_cast<unsigned>(source.buffer.size()));
    if (got < 0) {
        int error = errno;
        int code = Z_OK;
        const char* message = gzerror(source.file, &code);
        cannotRead(source, code == Z_ERRNO ? std::strerror(error) : message);
    }
    // A compressed file cut short gives what it holds: a recording that stops early.
    source.atEnd = got == 0;
    source.end = static_cast<size_t>(got);
    return !source.atEnd;
}

// The next line into source.text, at most maxScriptLineBytes of it; false at the end.
bool takeLine(ScriptSource& source) {
    source.text.clear();
    source.lineBytes = 0;
    bool any = false;
    for (;;) {
        if (source.start == source.end && !refill(source)) {
            return any;
        }
        any = true;
        const char* from = source.buffer.data() + source.start;
        size_t available = source.end - source.start;
        const char* newline = static_cast<const char*>(std::memchr(from, '\n', available));
        size_t length = newline != nullptr ? static_cast<size_t>(newline - from) : available;
        size_t room = maxScriptLineBytes - std::min(source.text.size(), maxScriptLineBytes);
        source.text.append(from, std::min(length, room));
        source.lineBytes += length;
        source.start += length;
        if (newline != nullptr) {
            source.start++;
            return true;
        }
    }
}

// Whether standard input holds a recording or a compressed file, read as far as its first
// two bytes or its first line that is neither blank nor a comment, and no further: the other
// end of a closed loop sends the next line only once it has read the trace of this one. What
// was read stays in the buffer.
bool inputIsRecording(ScriptSource& source) {
    size_t lineStart = 0;
    for (;;) {
        const char* bytes = source.buffer.data();
        if (source.end >= 2 && static_cast<uint8_t>(bytes[0]) == 0x1f &&
            static_cast<uint8_t>(bytes[1]) == 0x8b) {
            return true;
        }
        const void* found = std::memchr(bytes + lineStart, '\n', source.end - lineStart);
        if (found != nullptr || (source.atEnd && lineStart < source.end)) {
            size_t lineEnd = found != nullptr
                                 ? static_cast<size_t>(static_cast<const char*>(found) - bytes)
                                 : source.end;
            std::string_view line(bytes + lineStart, lineEnd - lineStart);
            size_t first = line.find_first_not_of(" \t\r");
            if (first != std::string_view::npos && line[first] != '#') {
                if (tooDeepAt(line) != std::string_view::npos) {
                    return false; // refused as it is read
                }
                nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
                return j.is_object() && (j.contains("frequency") || j.contains("network"));
            }
            lineStart = lineEnd + 1;
            continue;
        }
        if (source.atEnd || source.end > 2 * maxScriptLineBytes) {
            return false; // the reading proper refuses what is too long
        }
        source.atEnd = !readMoreInput(source);
    }
}

// A recording through standard input is no closed loop: it is copied to a temporary file and
// read as a file, twice, so that it replays as the file would (a pad plugged in during the
// game, say, shows only further on). zlib reads the copy, compressed or not.
void spoolInput(ScriptSource& source) {
    auto noRoom = [&source](int error) {
        cannotRead(source, (std::string("no room for its copy: ") + std::strerror(error)).c_str());
    };
    std::FILE* spool = std::tmpfile();
    if (spool == nullptr) {
        noRoom(errno);
    }
    bool written = true;
    do {
        written = written && std::fwrite(source.buffer.data(), 1, source.end, spool) == source.end;
        source.end = 0;
    } while (readMoreInput(source));
    int fd = -1;
    if (!written || std::fflush(spool) != 0 || (fd = ::dup(::fileno(spool))) < 0 ||
        ::lseek(fd, 0, SEEK_SET) != 0) {
        int error = errno;
        std::fclose(spool);
        if (fd >= 0) {
            ::close(fd);
        }
        noRoom(error);
    }
    std::fclose(spool); // the copy lives on, unnamed, as long as fd is open
    source.buffer.assign(size_t{1} << 16, 0);
    source.buffer.shrink_to_fit();
    source.start = source.end = 0;
    source.standardInput = false;
    source.rewindable = true;
    source.atEnd = false;
    source.file = gzdopen(fd, "rb");
    if (source.file == nullptr) {
        ::close(fd);
        cannotRead(source, "out of memory");
    }
    gzbuffer(source.file, 1 << 16);
}

// 16 hexadecimal digits: a network recording's digest.
uint64_t parseDigest(const nlohmann::json& value, int number, const char* what) {
    std::string text = value.is_string() ? value.get<std::string>() : "";
    uint64_t digest = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), digest, 16);
    if (text.size() != 16 || error != std::errc() || end != text.data() + text.size()) {
        fail(number, std::string(what) + " must be 16 hexadecimal digits");
    }
    return digest;
}

// No game runs longer: a day of ticks, far within the session's 32-bit tick numbers.
constexpr long long maxNetworkTick = 120LL * 86400;
constexpr int checkInterval = 60;

void parseNetworkFirstLine(NetworkRecording& r, const nlohmann::json& j, int number) {
    const nlohmann::json& n = j["network"];
    if (j.size() != 1 || !n.is_object()) {
        fail(number, "the first line holds the network game's settings alone");
    }
    NetworkSettings settings;
    bool seen[5]{};
    for (const auto& [key, value] : n.items()) {
        if (key == "protocol") {
            settings.protocol = readInt(value, number, "protocol", 0, 65535);
            seen[0] = true;
        } else if (key == "version") {
            if (!value.is_string() || value.get<std::string>().size() > 64) {
                fail(number, "version must be a string of at most 64 bytes");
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
            fail(number, "unknown key " + quoteExcerpt(key) + " in the first line");
        }
    }
    if (!std::all_of(std::begin(seen), std::end(seen), [](bool b) { return b; })) {
        fail(number, "the first line gives protocol, version, player, pointsToWin and "
                     "inputDelay");
    }
    r.started = true;
    r.settings = std::move(settings);
}

void parseNetworkEnd(NetworkRecording& r, const nlohmann::json& j, int number) {
    const nlohmann::json& e = j["end"];
    if (j.size() != 1 || !e.is_object() || e.size() != 3 || !e.contains("tick") ||
        !e.contains("score") || !e.contains("digest")) {
        fail(number, "the final line holds the end's tick, score and digest alone");
    }
    long long tick = 0;
    if (!wholeNumberIn(e["tick"], 0, maxNetworkTick, tick)) {
        fail(number, "the end's tick must be a whole number from 0 to a day's worth");
    }
    const nlohmann::json& score = e["score"];
    if (!score.is_array() || score.size() != 2) {
        fail(number, "the end's score must be a list of two");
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
                fail(number, "tick must be a whole number from 1 to a day's worth");
            }
            line.tick = tick;
            hasTick = true;
        } else if (key == "repeat") {
            // A run never passes a checked tick, so it is shorter than the interval.
            line.repeat = readInt(value, number, "repeat", 1, checkInterval);
        } else if (key == "inputs") {
            if (!value.is_array() || value.size() != 2) {
                fail(number, "inputs must be a list of two");
            }
            line.inputs[0] = static_cast<uint8_t>(readInt(value[0], number, "an input", 0, 7));
            line.inputs[1] = static_cast<uint8_t>(readInt(value[1], number, "an input", 0, 7));
            hasInputs = true;
        } else if (key == "check") {
            line.check = parseDigest(value, number, "check");
            line.hasCheck = true;
        } else {
            fail(number, "unknown key " + quoteExcerpt(key));
        }
    }
    if (!hasTick || !hasInputs) {
        fail(number, "a line of ticks gives its tick and both inputs");
    }
    if (line.tick != r.ticks + 1) {
        fail(number, "tick " + std::to_string(line.tick) + " where tick " +
                         std::to_string(r.ticks + 1) + " comes next");
    }
    const int64_t last = line.tick + line.repeat - 1;
    const int64_t nextChecked = (line.tick + checkInterval - 1) / checkInterval * checkInterval;
    if (nextChecked < last || (nextChecked == last && !line.hasCheck)) {
        fail(number, "tick " + std::to_string(nextChecked) +
                         " needs a line of its own with "
                         "its check");
    }
    if (line.hasCheck && last % checkInterval != 0) {
        fail(number, "a check belongs to every 60th tick only");
    }
    if (last > maxNetworkTick) {
        fail(number, "the ticks run past a day's worth");
    }
    r.ticks = last;
    return line;
}

} // namespace

bool isNetworkRecording(ScriptSource& source) {
    if (!source.rewindable) {
        return false;
    }
    bool network = false;
    while (takeLine(source)) {
        const std::string& line = source.text;
        size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') {
            continue;
        }
        if (source.lineBytes <= maxScriptLineBytes && tooDeepAt(line) == std::string_view::npos) {
            nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
            network = j.is_object() && j.contains("network");
        }
        break;
    }
    rewindScriptSource(source);
    return network;
}

bool readNetworkLine(NetworkRecording& r, ScriptSource& source, NetworkLine& out) {
    while (takeLine(source)) {
        int number = ++r.linesRead;
        const std::string& text = source.text;
        size_t first = text.find_first_not_of(" \t\r");
        if (first == std::string::npos || text[first] == '#') {
            continue;
        }
        if (source.lineBytes > maxScriptLineBytes) {
            fail(number, "longer than " + std::to_string(maxScriptLineBytes) + " bytes");
        }
        nlohmann::json j = parseJson(text, number);
        if (!j.is_object()) {
            fail(number, "each line must be a JSON object");
        }
        if (r.hasEnd) {
            fail(number, "nothing may follow the final line");
        }
        if (j.contains("network")) {
            if (r.started) {
                fail(number, "the settings belong in the first line only");
            }
            parseNetworkFirstLine(r, j, number);
            continue;
        }
        if (!r.started) {
            fail(number, "a network recording begins with its settings");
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

void openScriptSource(ScriptSource& source, const char* path) {
    source = ScriptSource{};
    source.name = path;
    source.buffer.resize(size_t{1} << 16);
    if (std::strcmp(path, "-") == 0) {
        source.name = "standard input";
        source.standardInput = true;
        if (inputIsRecording(source)) {
            spoolInput(source);
        }
        return;
    }
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        int error = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        cannotRead(source, std::strerror(error));
    }
    if (S_ISDIR(info.st_mode)) {
        ::close(fd);
        cannotRead(source, std::strerror(EISDIR));
    }
    source.rewindable = S_ISREG(info.st_mode);
    source.file = gzdopen(fd, "rb");
    if (source.file == nullptr) {
        ::close(fd);
        cannotRead(source, "out of memory");
    }
    gzbuffer(source.file, 1 << 16);
}

void rewindScriptSource(ScriptSource& source) {
    if (source.file == nullptr || gzrewind(source.file) != 0) {
        cannotRead(source, "it cannot be read again from its start");
    }
    source.start = source.end = 0;
    source.atEnd = false;
}

void closeScriptSource(ScriptSource& source) {
    if (source.file != nullptr) {
        gzclose(source.file);
        source.file = nullptr;
    }
}

bool readScriptLine(Script& script, ScriptSource& source) {
    while (!script.brokenLine && takeLine(source)) {
        int number = ++script.linesRead;
        std::string& line = source.text;
        size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') {
            continue;
        }
        try {
            if (source.lineBytes > maxScriptLineBytes) {
                fail(number, "longer than " + std::to_string(maxScriptLineBytes) + " bytes");
            }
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
            script.line = std::move(parsed);
            return true;
        } catch (const ScriptError& error) {
            // A recording cut short or edited is played as far as it goes, then reported.
            if (!script.recording) {
                throw;
            }
            script.brokenLine = true;
            script.broken = error;
        }
    }
    return false;
}
