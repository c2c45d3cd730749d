/*
 * Turns the text of a script into passes, one ScriptLine per call. readScriptLine takes a line
 * from the source, has parseLine read it, and goes on past lines that stand for no pass until it
 * can put one into script.line. What a line may hold depends on the lines before it: the Script
 * carries the recording flag, the end mark, the pass count and the joystick flag from call to
 * call, so lines must be read in order. Unusable input leaves parseLine as a ScriptError, and
 * readScriptLine decides whether it reaches the caller.
 */
#include "tools/replay/script.h"

#include <climits>
#include <cmath>
#include <string>

#include "app/messages.h"
#include "input/devices.h"
#include "tools/replay/local_recording.h"

namespace {

// Each entry is an index into buttons, so count must not exceed the array's length: the range
// check is what keeps the write inside it. With count 4, [0, 2] marks bytes 0 and 2 and leaves the
// others as they were; a repeated index changes nothing more.
void readButtons(const nlohmann::json& list, int line, uint8_t* buttons, int count,
                 const char* what) {
    if (!list.is_array()) {
        refuseLine(line, std::string(what) + " must be a list");
    }
    for (const auto& b : list) {
        buttons[readInt(b, line, what, 0, count - 1)] = 0x80;
    }
}

// Takes a known name, or an object whose single key is the command or the size key. A second key
// in the object makes it unknown rather than being ignored.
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
    // Names messageNamed does not know and size lists without exactly two entries also end here.
    // refuseLine throws, so no return is needed.
    refuseLine(number, "unknown message");
}

ScriptLine parseLine(Script& script, const std::string& text, int number) {
    ScriptLine s;
    s.number = number;
    nlohmann::json j = parseJson(text, number);
    if (!j.is_object()) {
        refuseLine(number, "each line must be a JSON object");
    }
    // Blank and comment lines may still follow the final one, as takeScriptLine drops them before
    // they get here.
    if (script.hasEnd) {
        refuseLine(number, "nothing may follow the final line");
    }
    if (j.contains("frequency")) {
        if (script.passes > 0 || script.recording) {
            refuseLine(number, "frequency belongs in the first line only");
        }
        parseFirstLine(script, j, number);
        // A repeat of 0 tells readScriptLine to read on; the "repeat" key cannot produce it, as
        // its range starts at 1.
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
            // The upper bound also keeps the later conversion to microseconds small: 3600 s is
            // 3.6e9.
            if (!value.is_number() || value.get<double>() < 0 || value.get<double>() > 3600) {
                refuseLine(number, "dt must be a number of seconds from 0 to 3600");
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
        } else if (key == "computerPresses") {
            if (!script.recording) {
                refuseLine(number, "computerPresses belongs in a recording");
            }
            s.computerPresses = parseComputerPresses(value, number);
        } else if (key == "mouse") {
            if (!value.is_object()) {
                refuseLine(number, "mouse must be an object");
            }
            for (const auto& [k, v] : value.items()) {
                if (k == "dx") {
                    s.mouseDx = readInt(v, number, "mouse dx", -1000000, 1000000);
                } else if (k == "dy") {
                    s.mouseDy = readInt(v, number, "mouse dy", -1000000, 1000000);
                } else if (k == "buttons") {
                    readButtons(v, number, s.mouseButtons, 4, "mouse button");
                } else {
                    refuseLine(number, "unknown mouse key " + quoteExcerpt(k));
                }
            }
        } else if (key == "keys") {
            readButtons(value, number, s.keys, 256, "key code");
        } else if (key == "joystick") {
            // A pad may be plugged in during a recorded game: one is attached from the start
            // then, reading centred and idle until the recording says otherwise, as the game
            // saw it before it was plugged in.
            if (!script.joystick && !script.recording) {
                refuseLine(number, "joystick input needs --joystick");
            }
            // Kept in the script, not the line, so it holds for the lines that follow. Outside a
            // recording it is already set by this point.
            script.joystick = true;
            if (!value.is_object()) {
                refuseLine(number, "joystick must be an object");
            }
            for (const auto& [k, v] : value.items()) {
                if (k == "x") {
                    s.joystickX = readInt(v, number, "joystick x", -stickRange, stickRange);
                } else if (k == "y") {
                    s.joystickY = readInt(v, number, "joystick y", -stickRange, stickRange);
                } else if (k == "buttons") {
                    readButtons(v, number, s.joystickButtons, 32, "joystick button");
                } else {
                    refuseLine(number, "unknown joystick key " + quoteExcerpt(k));
                }
            }
        } else {
            refuseLine(number, "unknown key " + quoteExcerpt(key));
        }
    }
    // Tested after the loop, since either key may be met first.
    if (s.hasCounts && j.contains("dt")) {
        refuseLine(number, "dt and counts exclude each other");
    }
    if (script.recording && !s.hasCounts) {
        // In a recording time moves only by the counts written down (or a dt given by hand).
        if (j.contains("dt")) {
            // One reading for the whole step: 0.5 s at a frequency of 1000000 gives 500000.
            s.counts.push_back(std::llround(s.dt * static_cast<double>(script.frequency)));
        }
        // Set even when counts stays empty, so that a line with neither key adds no time;
        // otherwise readScriptLine would work from s.dt.
        s.hasCounts = true;
    }
    return s;
}

} // namespace

bool readScriptLine(Script& script, ScriptSource& source) {
    while (!script.brokenLine) {
        try {
            // linesRead counts skipped lines too, so the number in an error matches the line in
            // the text.
            if (!takeScriptLine(source, script.linesRead)) {
                return false;
            }
            const int number = script.linesRead;
            ScriptLine parsed = parseLine(script, source.text, number);
            if (parsed.repeat == 0) {
                continue;
            }
            // Summed in floating point, where large counts cannot overflow as an int64_t sum
            // could.
            long double counts = 0;
            for (int64_t c : parsed.counts) {
                counts += static_cast<long double>(c);
            }
            if (!parsed.hasCounts) {
                // Without counts the time is taken in microseconds: a dt of 0.016 is 16000, and
                // with a repeat of 60 the line adds 960000.
                counts = std::llround(parsed.dt * 1e6);
            }
            script.totalCounts += counts * parsed.repeat;
            // Below the int64_t maximum of about 9.22e18, which leaves headroom.
            if (script.totalCounts > 4e18L) {
                refuseLine(number, "the counts add up past the counter's range");
            }
            // Reached only once nothing can refuse the line, so a refused one leaves passes and
            // script.line as they were.
            script.passes += parsed.repeat;
            script.line = std::move(parsed);
            return true;
        } catch (const ScriptError& error) {
            // A recording cut short or edited is played as far as it goes, then reported.
            if (!script.recording) {
                throw;
            }
            // Ends this loop and makes each later call return false at once. The caller must look
            // at brokenLine to tell this from the script's end.
            script.brokenLine = true;
            // May read one more line from the source: the error becomes "cut short" only if the
            // JSON was unfinished and nothing follows it.
            script.broken = cutShortOr(error, source);
        }
    }
    return false;
}
