// lightcycle-replay: runs the game's own start-up, loop and frames in an offscreen window with a
// scripted clock, scripted input and the mixer without a device, and prints the game's state
// after every loop pass as one JSON object per line. The frames are drawn only for a --shot:
// without one the window has no GL context and the frames run their drawing-free path.
#include <GL/gl.h>
#include <sys/stat.h>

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

#include "app/record.h"
#include "app/window.h"
#include "game/computer.h"
#include "image/bmp.h"
#include "platform/audio.h"
#include "platform/audio_control.h"
#include "platform/clock.h"
#include "platform/clock_control.h"
#include "platform/gl_control.h"
#include "platform/input.h"
#include "platform/input_control.h"
#include "platform/quoted_text.h"
#include "platform/version.h"
#include "platform/window.h"
#include "platform/window_control.h"
#include "sound/voices.h"
#include "tools/replay/network_replay.h"
#include "tools/replay/script.h"
#include "tools/replay/trace.h"

namespace {

struct Shot {
    int pass = 0;
    std::string file;
    bool taken = false;  // its pass came and a frame was read for it
    std::string failure; // why it was not written; empty once written
};

// Program start; the tool runs one script.
struct Replay {
    Script script;
    ScriptSource source;
    Trace trace;
    int firstDifference = 0; // the first pass whose state differs from the recording
    int firstDifferenceLine = 0;
    bool lineReady = false; // script.line has passes still to run
    int repeatsDone = 0;    // passes already run from that line
    int pass = 0;           // passes started
    // The check the running pass's line holds, and that line, kept once the next one is read.
    bool passHasCheck = false;
    uint32_t passCheck = 0;
    int passLine = 0;
    bool scriptEnded = false;
    int width = 0, height = 0; // --size; 0 keeps the game's own
    bool fromInput = false;    // the script comes line by line from standard input
    std::vector<Shot> shots;
};
Replay replay;

// Bytes of a 24-bit bottom-up BMP of the window: rows padded to four bytes.
int64_t shotBytes(int width, int height) {
    return (int64_t{width} * 3 + 3) / 4 * 4 * height;
}

// A path that is there and is no regular file: a named pipe would hold the run until someone
// read it, a device take the picture who knows where. It is never opened.
bool notARegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

// The front buffer holds the frame just swapped; it is written as a 24-bit bottom-up BMP.
void takeShot(Shot& shot) {
    if (!shot.failure.empty()) {
        return; // refused up front
    }
    shot.taken = true;
    if (notARegularFile(shot.file)) {
        shot.failure = "not a regular file";
        return;
    }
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
    if (replay.passHasCheck && replay.firstDifference == 0 &&
        replay.passCheck != recordedStateCheck()) {
        replay.firstDifference = replay.pass;
        replay.firstDifferenceLine = replay.passLine;
    }
}

// The pass that just ran is over: checked against the recording and traced. A program reading
// the trace on the other end of a closed loop answers each line, so it goes out at once.
void endPass() {
    checkPass();
    printPass(replay.trace, replay.pass);
    if (replay.fromInput) {
        std::fflush(stdout);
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
            if (!ours.contains(key)) {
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
    const Script& script = replay.script;
    if (script.brokenLine) {
        std::fprintf(stderr,
                     "lightcycle-replay: script line %d: %s; the recording was played up to "
                     "there\n",
                     script.broken.line, script.broken.why.c_str());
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
                 std::to_string(script.passes));
    } else if (replay.pass < script.passes) {
        disagree("the game ended after pass " + std::to_string(replay.pass) +
                 ", the recording goes on to pass " + std::to_string(script.passes));
    }
    if (!script.hasEnd) {
        if (!script.brokenLine) {
            disagree("the recording has no final line: it was cut short");
        }
        return status;
    }
    // Lines lost or doubled while the state stood still leave every check as it was.
    if (script.endPasses != script.passes) {
        disagree("the final line (script line " + std::to_string(script.endLine) + ") gives " +
                 std::to_string(script.endPasses) + " passes, the recording's lines hold " +
                 std::to_string(script.passes));
    }
    nlohmann::json ours = nlohmann::json::parse(recordedStateText());
    std::string difference = firstEndDifference(ours, script.end, "");
    if (!difference.empty()) {
        disagree("the end state differs from the recording (script line " +
                 std::to_string(script.endLine) + "): " + difference);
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

// The script's next line that stands for passes; false at its end. A line that cannot be used
// (outside a recording, which notes it and stops there) or a failed read ends the program.
bool nextScriptLine(Script& script = replay.script) {
    try {
        return readScriptLine(script, replay.source);
    } catch (const ScriptError& error) {
        std::fprintf(stderr, "lightcycle-replay: script line %d: %s\n", error.line,
                     error.why.c_str());
    } catch (const ScriptReadError& error) {
        std::fprintf(stderr, "lightcycle-replay: %s\n", error.why.c_str());
    }
    std::exit(2);
}

// A script that can be read twice is read through once before it is played, as when scripts
// were held whole: a malformed line refuses it before the game starts (a recording is played
// up to such a line, and reported there), and a recording in which a pad was plugged in during
// the game has one attached from the start. Standard input is read once, as it comes.
void checkWholeScript() {
    if (!replay.source.rewindable) {
        return;
    }
    Script check = replay.script;
    while (nextScriptLine(check)) {
    }
    replay.script.joystick = check.joystick;
    try {
        rewindScriptSource(replay.source);
    } catch (const ScriptReadError& error) {
        std::fprintf(stderr, "lightcycle-replay: %s\n", error.why.c_str());
        std::exit(2);
    }
}

// The lines up to the first pass set the replay up before the game starts: the counter's
// frequency and first readings, the joystick, whom the computer drives and whether it runs or
// its recorded presses are played. A script from which not one pass can be played is refused.
void readScriptStart() {
    replay.lineReady = nextScriptLine();
    const Script& script = replay.script;
    if (!replay.lineReady) {
        if (script.brokenLine) {
            std::fprintf(stderr, "lightcycle-replay: script line %d: %s\n", script.broken.line,
                         script.broken.why.c_str());
        } else {
            std::fprintf(stderr, "lightcycle-replay: %s: nothing to replay, not one pass\n",
                         replay.source.name.c_str());
        }
        std::exit(2);
    }
    if (script.hasComputer) {
        computerOptions = script.computer;
    }
    replayComputerPresses(script.computerPresses);
}

// Runs at the start of every loop pass: the pass before is complete, so it is printed (and
// shot); then the script's next line sets up this pass.
void onPass() {
    if (replay.pass > 0 && !replay.scriptEnded) {
        endPass();
        for (Shot& shot : replay.shots) {
            if (shot.pass == replay.pass) {
                takeShot(shot);
            }
        }
    }
    if (replay.scriptEnded) {
        return;
    }
    if (!replay.lineReady) {
        replay.lineReady = nextScriptLine();
    }
    if (!replay.lineReady) {
        // The script is over: leave the way the window's close button does.
        replay.scriptEnded = true;
        platform::postMessage(appContext.window, platform::MessageId::close, 0, 0);
        return;
    }
    replay.pass++;
    const ScriptLine& s = replay.script.line;
    // From the pass the computer was first switched on in, its presses are the recording's.
    if (s.computerPresses) {
        replayComputerPresses(true);
    }
    replay.passHasCheck = s.hasCheck;
    replay.passCheck = s.check;
    replay.passLine = s.number;
    bool firstOfLine = replay.repeatsDone == 0;
    if (s.hasCounts) {
        // Each reading of the counter moves it by what the recorded reading moved it.
        platform::queueScriptedReadSteps(s.counts.data(), s.counts.size());
        int64_t counts = 0;
        for (int64_t c : s.counts) {
            counts += c;
        }
        platform::advanceAudio(static_cast<double>(counts) /
                               static_cast<double>(replay.script.frequency));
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
        replay.lineReady = false;
    }
}

constexpr const char* usageLine =
    "usage: lightcycle-replay [--joystick] [--size WxH] [--trail] [--seed N]\n"
    "                         [--computer 1|2[:easy|normal|hard]]...\n"
    "                         [--shot N:FILE.bmp]... SCRIPT|-\n";

[[noreturn]] void usage() {
    std::fputs(usageLine, stderr);
    std::exit(2);
}

// What was written to standard output got there, or the status says so: a trace lost to a full
// disk is no success.
int afterWriting(int status) {
    const int error = std::fflush(stdout) != 0 ? errno : 0;
    if (error != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "lightcycle-replay: cannot write to standard output: %s\n",
                     error != 0 ? std::strerror(error) : "a write failed");
        return 2;
    }
    return status;
}

[[noreturn]] void help() {
    std::fputs(usageLine, stdout);
    std::fputs("       lightcycle-replay -h | --help | --version\n"
               "Plays a script or a recorded game of lightcycle in an offscreen window, and\n"
               "prints the game's state after every pass, one JSON line each.\n"
               "  --joystick            a joystick is attached; the script's lines move it\n"
               "  --size WxH            the window's size in pixels, 1 to 8192 a side\n"
               "  --trail               add every trail segment to the trace\n"
               "  --shot N:FILE.bmp     save the picture after pass N as a BMP file (repeatable)\n"
               "  --computer N[:SKILL]  the computer drives player N (1 or 2) at SKILL\n"
               "                        (easy, normal or hard)\n"
               "  --seed N              the computer's random choices, the same for the same N\n"
               "  -h, --help            this text\n"
               "  --version             the version and the licence\n"
               "SCRIPT is a file (gzip-compressed or not), or - for standard input. The status\n"
               "is the game's own, 3 when a recording's end differs from what was recorded, and\n"
               "2 for a wrong argument, a script that cannot be read or a trace that cannot be\n"
               "written.\n",
               stdout);
    std::exit(afterWriting(0));
}

[[noreturn]] void badArgument(const char* option, const char* value, const char* why) {
    std::fprintf(stderr, "lightcycle-replay: %s%s%s: %s\n", platform::shownArgument(option).c_str(),
                 value ? " " : "", value ? platform::shownArgument(value).c_str() : "", why);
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
    if (notARegularFile(shot.file)) {
        shot.taken = true; // refused now, reported with the others at the end
        shot.failure = "not a regular file";
    }
    replay.shots.push_back(std::move(shot));
}

// A bad computer option is one line, without the usage after it: a bot's driver reads it.
[[noreturn]] void badComputerArgument(const char* option, const char* value, const char* why) {
    std::fprintf(stderr, "lightcycle-replay: %s %s: %s\n", option,
                 platform::shownArgument(value).c_str(), why);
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
    replay.trace.showComputer = true;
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
    {"--joystick", false, [](const char*) { replay.script.joystick = true; }},
    {"--size", true, setSize},
    {"--trail", false, [](const char*) { replay.trace.trail = true; }},
    {"--shot", true, addShot},
    {"--computer", true, driveByComputer},
    {"--seed", true, setSeed},
};

// Applies the options and returns the script's path.
const char* parseArguments(int argc, char** argv) {
    const char* scriptPath = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            help();
        }
        if (arg == "--version") {
            printVersion("lightcycle-replay");
            std::exit(afterWriting(0));
        }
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

int replayMain(int argc, char** argv) {
    const char* scriptPath = parseArguments(argc, argv);
    if (replay.width > 0) {
        platform::overrideWindowSize(replay.width, replay.height);
    }
    try {
        openScriptSource(replay.source, scriptPath);
    } catch (const ScriptReadError& error) {
        std::fprintf(stderr, "lightcycle-replay: %s\n", error.why.c_str());
        return 2;
    }
    // A network game's recording steps the rules alone: no window, no clock, no devices.
    try {
        if (isNetworkRecording(replay.source)) {
            const int status = replayNetworkRecording(replay.source);
            closeScriptSource(replay.source);
            return status;
        }
    } catch (const ScriptReadError& error) {
        std::fprintf(stderr, "lightcycle-replay: %s\n", error.why.c_str());
        return 2;
    }
    checkWholeScript();
    readScriptStart();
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
    platform::setScriptedFrequency(replay.script.frequency);
    platform::queueScriptedReadSteps(replay.script.startCounts.data(),
                                     replay.script.startCounts.size());
    platform::useScriptedInput(replay.script.joystick);
    platform::useAudioWithoutDevice();
    // Only a picture needs the frames drawn; a trace and a recording's check read the rules'
    // state, the window's and the sounds', which both paths leave the same.
    if (replay.shots.empty()) {
        platform::useContextsWithoutDrawing();
    }
    recordVoiceOperations(&replay.trace.voiceLog);
    platform::setPassHook(onPass);

    int exitCode = winMain();
    if (!replay.scriptEnded && replay.pass > 0) {
        endPass();
    }
    recordVoiceOperations(nullptr);
    platform::closeWindowSystem();
    printExit(exitCode);
    bool shotsMissing = reportUnwrittenShots() > 0;
    if (replay.script.recording) {
        // A game that ended before its recording did is compared with the whole recording.
        while (!replay.scriptEnded && nextScriptLine()) {
        }
        closeScriptSource(replay.source);
        int status = reportRecording();
        if (status != 0) {
            return status;
        }
    }
    return shotsMissing ? 2 : exitCode;
}

} // namespace

int main(int argc, char** argv) {
    return afterWriting(replayMain(argc, argv));
}
