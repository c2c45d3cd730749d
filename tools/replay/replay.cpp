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

struct ScriptLine {
    int number;       // line in the script file, for messages
    double dt = 0.01; // seconds before the pass
    int repeat = 1;
    bool hasMessage = false;
    platform::MessageId message = platform::MessageId::none;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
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

// Program start; the tool runs one script.
struct Replay {
    std::vector<ScriptLine> script;
    size_t line = 0;     // script line of the coming pass
    int repeatsDone = 0; // passes already run from that line
    int pass = 0;        // passes started
    bool scriptEnded = false;
    bool trail = false;
    bool joystick = false;
    std::vector<Shot> shots;
    std::vector<VoiceOperation> voiceLog;
    std::string out;
};
Replay replay;

[[noreturn]] void fail(int line, const std::string& why) {
    std::fprintf(stderr, "lightcycle-replay: script line %d: %s\n", line, why.c_str());
    std::exit(2);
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
    for (const auto& [key, value] : j.items()) {
        if (key == "dt") {
            if (!value.is_number() || value.get<double>() < 0 || value.get<double>() > 3600) {
                fail(number, "dt must be a number of seconds from 0 to 3600");
            }
            s.dt = value.get<double>();
        } else if (key == "repeat") {
            s.repeat = readInt(value, number, "repeat", 1, 100000000);
        } else if (key == "message") {
            s.hasMessage = true;
            if (value == "esc") {
                s.message = platform::MessageId::keyDown;
                s.wParam = platform::virtualKeyEscape;
            } else if (value == "f1") {
                s.message = platform::MessageId::keyDown;
                s.wParam = platform::virtualKeyF1;
            } else if (value == "close") {
                s.message = platform::MessageId::close;
            } else if (value.is_object() && value.size() == 1 && value.contains("command")) {
                s.message = platform::MessageId::command;
                s.wParam =
                    static_cast<uintptr_t>(readInt(value["command"], number, "command", 0, 65535));
            } else if (value.is_object() && value.size() == 1 && value.contains("size") &&
                       value["size"].is_array() && value["size"].size() == 2) {
                int w = readInt(value["size"][0], number, "size", 0, 65535);
                int h = readInt(value["size"][1], number, "size", 0, 65535);
                s.message = platform::MessageId::size;
                s.lParam = static_cast<intptr_t>(w | (h << 16));
            } else {
                fail(number, "unknown message");
            }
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
            if (!replay.joystick) {
                fail(number, "joystick input needs --joystick");
            }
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
    while (std::getline(in, text)) {
        ++number;
        size_t first = text.find_first_not_of(" \t\r");
        if (first == std::string::npos || text[first] == '#') {
            continue;
        }
        replay.script.push_back(parseLine(text, number));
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

// Runs at the start of every loop pass: the pass before is complete, so it is printed (and
// shot); then the script's next line sets up this pass.
void onPass() {
    if (replay.pass > 0 && !replay.scriptEnded) {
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
    bool firstOfLine = replay.repeatsDone == 0;
    int64_t counts = std::llround(s.dt * 1e6);
    platform::advanceScriptedClock(counts);
    platform::advanceAudio(static_cast<double>(counts) / 1e6);
    if (firstOfLine && s.hasMessage) {
        platform::postMessage(appContext.window, s.message, s.wParam, s.lParam);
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
    platform::useScriptedInput(replay.joystick);
    platform::useAudioWithoutDevice();
    recordVoiceOperations(&replay.voiceLog);
    platform::setPassHook(onPass);

    int exitCode = winMain();
    if (!replay.scriptEnded && replay.pass > 0) {
        printPass(replay.pass);
    }
    recordVoiceOperations(nullptr);
    platform::closeWindowSystem();
    std::printf("{\"exit\": %d}\n", exitCode);
    return exitCode;
}
