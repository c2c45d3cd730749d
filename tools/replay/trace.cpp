#include "tools/replay/trace.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <concepts>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <type_traits>
#include <vector>

#include "app/menu.h"
#include "app/state_text.h"
#include "app/window.h"
#include "game/computer.h"
#include "game/cycle.h"
#include "game/match.h"
#include "platform/cursor.h"
#include "platform/menu.h"
#include "platform/window.h"
#include "sound/sound_bank.h"

namespace {

// The trace is written straight as text, a pass being one line of some 1,500 bytes: ", " and
// ": " between members, a group of numbers (a pair, a point, a segment, a list of segments)
// tight, every other list spaced, as the traces have always been laid out.

void putNumber(std::string& out, bool value) {
    out += value ? "true" : "false";
}

template <std::integral T> void putNumber(std::string& out, T value) {
    char buffer[24];
    auto result = std::is_signed_v<T>
                      ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<int64_t>(value))
                      : std::to_chars(buffer, buffer + sizeof buffer, static_cast<uint64_t>(value));
    out.append(buffer, result.ptr);
}

// Every field of the state is a float at most: it is written back as the 32-bit value it is.
template <std::floating_point T> void putNumber(std::string& out, T value) {
    writeFloat(out, static_cast<float>(value), NonFinite::jsonNumber);
}

// A group of numbers, tight.
template <typename T> void putNumbers(std::string& out, const T* values, size_t count) {
    out += '[';
    for (size_t k = 0; k < count; ++k) {
        if (k > 0) {
            out += ',';
        }
        putNumber(out, values[k]);
    }
    out += ']';
}

template <typename T, size_t N> void putNumber(std::string& out, const T (&values)[N]) {
    putNumbers(out, values, N);
}

template <typename T, size_t N> void putNumber(std::string& out, const std::array<T, N>& values) {
    putNumbers(out, values.data(), N);
}

// A string as JSON writes it; bytes that are not UTF-8 become U+FFFD.
void putString(std::string& out, std::string_view text) {
    out += nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// An object being written, after its "{": each key comes after the separator its place asks
// for, and the caller closes it with "}".
struct Members {
    std::string& out;
    bool first = true;
};

std::string& key(Members& members, const char* name) {
    members.out += members.first ? "\"" : ", \"";
    members.first = false;
    members.out += name;
    members.out += "\": ";
    return members.out;
}

Members openObject(std::string& out) {
    out += '{';
    return Members{out};
}

// A section of the state as an object, every field shown.
template <typename Fields> void putSection(Members& members, Fields fields) {
    fields([&members](const char* name, const auto& value, Checked) {
        putNumber(key(members, name), value);
    });
}

void putPlayer(std::string& out, const Trace& trace, int i) {
    Members player = openObject(out);
    putSection(player, [i](auto&& field) { playerFields(i, field); });
    if (trace.showComputer) {
        if (computerOptions.drives[i] == 1) {
            putString(key(player, "computer"), computerSkillName(computerOptions.skill[i]));
        } else {
            key(player, "computer") += "false";
        }
    }
    if (trace.trail) {
        key(player, "segments") += '[';
        for (int k = 0; k <= trails[i].openIndex && k < trailCapacity; ++k) {
            if (k > 0) {
                out += ',';
            }
            putNumber(out, trailSegment(trails[i], k));
        }
        out += ']';
    }
    out += '}';
}

// The bank field and player a voice handle belongs to, after a sound operation's kind.
void putVoice(std::string& out, int handle) {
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
                out += ", \"";
                out += f.name;
                out += "\", ";
                if (f.count == 1) {
                    out += "null";
                } else {
                    putNumber(out, p);
                }
                return;
            }
        }
    }
    out += ", null, null";
}

void putSound(std::string& out, Trace& trace) {
    out += '[';
    bool first = true;
    for (const VoiceOperation& operation : trace.voiceLog) {
        out += first ? "[\"" : ", [\"";
        first = false;
        out += operation.play ? "play\"" : "stop\"";
        putVoice(out, operation.handle);
        if (operation.play) {
            out += ", ";
            putNumber(out, operation.looping);
        }
        out += ']';
    }
    out += ']';
    trace.voiceLog.clear();
}

void putVolumes(std::string& out) {
    const BankVolumes v = currentBankVolumes();
    Members volumes = openObject(out);
    putNumber(key(volumes, "engine"), v.engine);
    putNumber(key(volumes, "crash"), v.crash);
    putNumber(key(volumes, "bounce"), v.bounce);
    putNumber(key(volumes, "turn"), v.turn);
    putNumber(key(volumes, "win"), v.win);
    out += '}';
}

// The identifiers of the checked items, in order, each once; spaced although they are numbers.
void putMenuChecked(std::string& out, const Trace& trace) {
    static std::vector<uint32_t> checked; // kept from pass to pass, so never allocated again
    checked.clear();
    for (int i = 0; i < menuResourceCount; ++i) {
        const platform::MenuItem& item = menuResource[i];
        if (item.kind == platform::MenuItemKind::item &&
            (trace.showComputer || !isComputerMenuItem(item.identifier)) &&
            platform::menuRowChecked(appContext.menu, i)) {
            checked.push_back(item.identifier);
        }
    }
    std::sort(checked.begin(), checked.end());
    checked.erase(std::unique(checked.begin(), checked.end()), checked.end());
    out += '[';
    for (size_t k = 0; k < checked.size(); ++k) {
        if (k > 0) {
            out += ", ";
        }
        putNumber(out, checked[k]);
    }
    out += ']';
}

void putPass(std::string& out, Trace& trace, int pass) {
    Members line = openObject(out);
    putNumber(key(line, "pass"), pass);
    putNumber(key(line, "rendered"), appContext.renderContext != nullptr);
    if (appContext.window != nullptr) {
        putString(key(line, "title"), platform::windowTitle(appContext.window));
    }
    Members match = openObject(key(line, "match"));
    putSection(match, [](auto&& field) { matchFields(field); });
    out += '}';
    Members clock = openObject(key(line, "clock"));
    putNumber(key(clock, "stepPlayerOne"), frameClock.stepPlayerOne);
    putNumber(key(clock, "stepPlayerTwo"), frameClock.stepPlayerTwo);
    putNumber(key(clock, "stepMatch"), frameClock.stepMatch);
    out += '}';
    Members options = openObject(key(line, "options"));
    putSection(options, [](auto&& field) { optionFields(field); });
    out += '}';
    putMenuChecked(key(line, "menuChecked"), trace);
    key(line, "players") += '[';
    putPlayer(out, trace, 0);
    out += ", ";
    putPlayer(out, trace, 1);
    out += ']';
    putSound(key(line, "sound"), trace);
    putVolumes(key(line, "volumes"));
    Members cursor = openObject(key(line, "cursor"));
    putNumber(key(cursor, "displayCount"), platform::cursorDisplayCount());
    putNumber(key(cursor, "clipped"), platform::cursorClipped());
    out += "}}";
}

} // namespace

void printPass(Trace& trace, int pass) {
    // Traces without the computer keep their shape; once it drives, every line says who.
    if (computerOptions.drives[0] == 1 || computerOptions.drives[1] == 1) {
        trace.showComputer = true;
    }
    trace.out.clear();
    putPass(trace.out, trace, pass);
    trace.out += '\n';
    std::fwrite(trace.out.data(), 1, trace.out.size(), stdout);
}

void printExit(int exitCode) {
    std::printf("{\"exit\": %d}\n", exitCode);
    std::fflush(stdout);
}
