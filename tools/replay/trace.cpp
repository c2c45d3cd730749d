#include "tools/replay/trace.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string_view>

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

Json playerJson(const Trace& trace, int i) {
    Json j = sectionJson([i](auto&& field) { playerFields(i, field); });
    if (trace.showComputer) {
        if (computerOptions.drives[i] == 1) {
            j["computer"] = computerSkillName(computerOptions.skill[i]);
        } else {
            j["computer"] = false;
        }
    }
    if (trace.trail) {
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

Json soundJson(Trace& trace) {
    Json list = Json::array();
    for (const VoiceOperation& operation : trace.voiceLog) {
        Json op = Json::array({operation.play ? "play" : "stop"});
        addVoice(op, operation.handle);
        if (operation.play) {
            op.push_back(operation.looping);
        }
        list.push_back(std::move(op));
    }
    trace.voiceLog.clear();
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

Json menuCheckedJson(const Trace& trace) {
    std::vector<uint32_t> checked;
    for (int i = 0; i < menuResourceCount; ++i) {
        const platform::MenuItem& item = menuResource[i];
        if (item.kind == platform::MenuItemKind::item &&
            (trace.showComputer || !isComputerMenuItem(item.identifier)) &&
            platform::menuItemChecked(appContext.menu, item.identifier)) {
            checked.push_back(item.identifier);
        }
    }
    std::sort(checked.begin(), checked.end());
    checked.erase(std::unique(checked.begin(), checked.end()), checked.end());
    return checked;
}

Json passJson(Trace& trace, int pass) {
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
    j["menuChecked"] = menuCheckedJson(trace);
    j["players"] = Json::array({playerJson(trace, 0), playerJson(trace, 1)});
    j["sound"] = soundJson(trace);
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

} // namespace

void printPass(Trace& trace, int pass) {
    // Traces without the computer keep their shape; once it drives, every line says who.
    if (computerOptions.drives[0] == 1 || computerOptions.drives[1] == 1) {
        trace.showComputer = true;
    }
    trace.out.clear();
    writeJson(trace.out, passJson(trace, pass));
    trace.out += '\n';
    std::fwrite(trace.out.data(), 1, trace.out.size(), stdout);
}

void printExit(int exitCode) {
    std::string out;
    writeJson(out, Json{{"exit", exitCode}});
    std::printf("%s\n", out.c_str());
    std::fflush(stdout);
}
