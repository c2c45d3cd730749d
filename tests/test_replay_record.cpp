// Recordings played back: the game run here with a recording, then replayed by
// lightcycle-replay, whole and cut, edited or broken.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/record.h"
#include "app/window.h"
#include "input/devices.h"
#include "platform/clock.h"
#include "platform/clock_control.h"
#include "platform/input.h"
#include "platform/input_control.h"
#include "platform/window.h"
#include "platform/window_control.h"
#include "tests/support/replay_run.h"
#include "tests/support/test_files.h"

namespace {

using nlohmann::json;

// What the player does on each pass of the game below. The clock runs like a live one, at a
// nanosecond frequency with frames of uneven length and readings apart within a frame, but
// never faster than planned however loaded the machine is.
void playPass() {
    static int pass = 0;
    static uint32_t jitter = 12345;
    recordPassStart();
    ++pass;
    jitter = jitter * 1103515245u + 12345u;
    const int64_t steps[] = {15000000 + static_cast<int64_t>(jitter >> 8) % 4000000, 7013, 2999};
    platform::queueScriptedReadSteps(steps, 3);
    platform::ScriptedInput& in = platform::scriptedInput();
    in = {};
    auto arrive = [](platform::MessageId id, uintptr_t wParam) {
        platform::Message m{appContext.window, id, wParam, 0};
        recordArrival(m);
        platform::postMessage(m.window, m.id, m.wParam, m.lParam);
    };
    if (pass == 3 || pass == 70 || pass == 80) {
        arrive(platform::MessageId::keyDown, platform::virtualKeyEscape); // play, pause, play
    }
    if (pass >= 10 && pass < 14) {
        in.mouseButtons[0] = 1; // player 1 turns left
    }
    if (pass >= 20 && pass < 40) {
        in.mouseDx = pass - 30; // player 1 looks about
        in.mouseDy = 2;
        in.keys[keyNumPadPlus] = 1;
    }
    if (pass >= 30 && pass < 33) {
        in.keys[keyPeriod] = 1; // player 2 turns right
    }
    if (pass == 50) {
        arrive(platform::MessageId::command, 40030); // player 1 rides in first person
    }
    if (pass == 120) {
        arrive(platform::MessageId::keyDown, platform::virtualKeyF1);
    }
}

// The index of the line that holds pass n, and the first pass of that line.
std::pair<size_t, int> lineOfPass(const std::vector<std::string>& lines, int n) {
    int passes = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
        json j = json::parse(lines[i]);
        int first = passes + 1;
        passes += j.value("repeat", 1);
        if (passes >= n) {
            return {i, first};
        }
    }
    return {0, 0};
}

class RecordingReplayTest : public ::testing::Test {
  protected:
    // One live game for the whole program: the game runs once per process.
    static void SetUpTestSuite() {
        if (exitCode != -1) {
            return; // the damaged recordings are cut from the same game
        }
        std::filesystem::path here = std::filesystem::current_path();
        std::filesystem::current_path(assetFolder());
        std::string path = (std::filesystem::temp_directory_path() /
                            ("lightcycle_recording_" + std::to_string(::getpid()) + ".jsonl"))
                               .string();
        ASSERT_TRUE(startRecording(path.c_str()));
        platform::useScriptedInput(false);
        platform::useScriptedClock();
        platform::setScriptedFrequency(1000000000);
        platform::setPassHook(playPass);
        exitCode = winMain();
        finishRecording();
        platform::closeWindowSystem();
        std::filesystem::current_path(here);
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) {
            recording.push_back(line);
        }
        std::filesystem::remove(path);
    }

    static inline std::vector<std::string> recording;
    static inline int exitCode = -1;
};

TEST_F(RecordingReplayTest, TheReplayEndsInTheStateTheGameNoted) {
    ASSERT_EQ(exitCode, 0);
    ASSERT_GT(recording.size(), 20u);
    json end = json::parse(recording.back())["end"];
    EXPECT_EQ(end["match"]["paused"], 0);
    EXPECT_EQ(end["players"][0]["openIndex"], 1) << "player 1's turn is in the recording";
    EXPECT_EQ(end["players"][1]["openIndex"], 1) << "player 2's turn is in the recording";
    EXPECT_EQ(end["options"]["cameraDistance"][0], 0) << "the menu command is in the recording";

    ReplayRun run = runReplay(recording);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    ASSERT_FALSE(run.passes.empty());
    EXPECT_EQ(static_cast<int>(run.passes.size()), end["passes"].get<int>());
    // The trace shows the same bits the recording noted.
    const json& last = run.passes.back()["players"];
    for (int p = 0; p < 2; ++p) {
        for (const char* key : {"x", "z", "heading", "yaw", "pitch", "fieldOfView"}) {
            EXPECT_EQ(last[p][key], end["players"][p][key]) << p << " " << key;
        }
    }
}

// The first line sets the replay up: the counter's frequency for the steps and who the computer
// drives; a joystick plugged in during the game is attached.
TEST(HandMadeRecording, PlaysAtItsOwnFrequencyWithItsJoystickAndComputer) {
    const std::string first = R"({"frequency": 1000, "computer": )"
                              R"({"drives": [0, 1], "skill": ["normal", "hard"], )"
                              R"("chosenSkill": "normal", "seed": 3}})";
    ReplayRun run =
        runReplay({first, R"({"counts": 5, "message": "esc"})",
                   R"({"counts": 10, "joystick": {"x": 256}})", R"({"counts": [7, 3]})"});
    EXPECT_EQ(run.status, 3) << run.errors;
    EXPECT_NE(run.errors.find("no final line"), std::string::npos) << run.errors;
    ASSERT_GE(run.passes.size(), 3u);
    EXPECT_EQ(run.passes[1]["clock"]["stepPlayerOne"].get<float>(), 0.01f);
    EXPECT_EQ(run.passes[2]["clock"]["stepPlayerOne"].get<float>(), 0.007f);
    EXPECT_NE(run.passes[1]["players"][1]["yaw"], run.passes[0]["players"][1]["yaw"])
        << "the joystick turns player 2's view";
    EXPECT_EQ(run.passes[0]["players"][0]["computer"], false);
    EXPECT_EQ(run.passes[0]["players"][1]["computer"], "hard");
}

// A recording damaged on the way: the replay plays what it can and says where it parts.
struct Damage {
    const char* name;
    int status;
    std::string says; // part of what the replay writes on its standard error
    bool runs;        // some passes are still played
    std::vector<std::string> (*apply)(std::vector<std::string> lines);
};

class DamagedRecordingTest : public RecordingReplayTest,
                             public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedRecordingTest, IsReportedWithoutACrash) {
    ReplayRun run = runReplay(GetParam().apply(recording));
    EXPECT_EQ(run.status, GetParam().status) << run.errors;
    EXPECT_NE(run.errors.find(GetParam().says), std::string::npos) << run.errors;
    EXPECT_EQ(!run.passes.empty(), GetParam().runs);
}

TEST_F(RecordingReplayTest, AnEditedStepIsFoundOnItsPass) {
    std::vector<std::string> lines = recording;
    auto [i, pass] = lineOfPass(lines, 90);
    json j = json::parse(lines[i]);
    j["counts"] = 500000000; // half a second more on a nanosecond counter
    lines[i] = j.dump();
    ReplayRun run = runReplay(lines);
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.errors.find("the state first differs from the recording after pass " +
                              std::to_string(pass) + " (script line " + std::to_string(i + 1) +
                              ")"),
              std::string::npos)
        << run.errors;
    EXPECT_NE(run.errors.find("the end state differs"), std::string::npos) << run.errors;
}

// A recording compressed as the README asks, or sent through standard input, replays as the
// plain file does: the first line's frequency is in force from the first pass on.
TEST_F(RecordingReplayTest, ReadsAlikeFromAFileACompressedFileAndStandardInput) {
    const std::filesystem::path folder = freshTestFolder("recording");
    const std::filesystem::path plain = folder / "game.jsonl";
    const std::filesystem::path packed = folder / "game.jsonl.gz";
    std::string text;
    for (const std::string& line : recording) {
        text += line + "\n";
    }
    std::ofstream(plain) << text;
    gzFile out = gzopen(packed.c_str(), "wb9");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(gzwrite(out, text.data(), static_cast<unsigned>(text.size())),
              static_cast<int>(text.size()));
    ASSERT_EQ(gzclose(out), Z_OK);

    const json end = json::parse(recording.back())["end"];
    const ReplayRun runs[] = {runReplayFile(plain.string()), runReplayFile(packed.string()),
                              runReplayInput(plain.string()), runReplayInput(packed.string())};
    const char* names[] = {"the file", "the compressed file", "standard input",
                           "compressed standard input"};
    for (size_t i = 0; i < std::size(runs); ++i) {
        const ReplayRun& run = runs[i];
        EXPECT_EQ(run.status, 0) << names[i] << ": " << run.errors;
        EXPECT_EQ(run.errors, "") << names[i];
        ASSERT_EQ(static_cast<int>(run.passes.size()), end["passes"].get<int>()) << names[i];
        EXPECT_EQ(run.passes.back(), runs[0].passes.back()) << names[i];
    }
    std::filesystem::remove_all(folder);
}

// A game recorded by an earlier build and kept as it was written: whatever the code becomes, a
// recording a player already has must still replay to the state it noted on every pass.
TEST(KeptRecording, ReplaysWithoutADifference) {
    const std::filesystem::path file = std::filesystem::path(requireEnv("LIGHTCYCLE_SOURCE_DIR")) /
                                       "tests" / "recordings" / "crash_and_messages.jsonl";
    std::ifstream in(file);
    ASSERT_TRUE(in) << "cannot read " << file;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    ASSERT_GT(lines.size(), 2u);
    // What it must hold to be worth keeping: every kind of message, turns and a crash.
    std::set<std::string> kinds;
    for (const std::string& line : lines) {
        json j = json::parse(line);
        json messages = j.value("message", json::array());
        for (const json& m : messages.is_array() ? messages : json::array({messages})) {
            kinds.insert(m.is_string() ? m.get<std::string>() : m.begin().key());
        }
    }
    EXPECT_EQ(kinds, (std::set<std::string>{"command", "esc", "f1", "size"}));
    json end = json::parse(lines.back())["end"];
    EXPECT_EQ(end["match"]["crashed"], json::parse("[0, 1]"));
    EXPECT_GT(end["players"][0]["openIndex"].get<int>(), 0);

    ReplayRun run = runReplayFile(file.string());
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(static_cast<int>(run.passes.size()), end["passes"].get<int>());
}

// Kept as the game wrote it while the computer drove: Hard drove player 2 from the start and
// player 1 from the menu for a while. It replays by the presses it holds, so a computer that
// now decides otherwise changes nothing: here the first line is edited to say Easy, whose
// reaction delays are other, and the replay still agrees on every pass and names Easy. The
// same edit without the note that the presses are recorded runs the computer, and parts.
TEST(KeptRecording, OfTheComputerReplaysByItsPressesWhateverItDecidesNow) {
    const std::filesystem::path file = std::filesystem::path(requireEnv("LIGHTCYCLE_SOURCE_DIR")) /
                                       "tests" / "recordings" / "computer_presses.jsonl";
    std::ifstream in(file);
    ASSERT_TRUE(in) << "cannot read " << file;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    ASSERT_GT(lines.size(), 2u);
    json first = json::parse(lines.front());
    EXPECT_EQ(first["computerPresses"], true);
    EXPECT_EQ(first["computer"]["drives"], json::parse("[0, 1]"));
    int switches = 0;
    for (const std::string& line : lines) {
        switches += json::parse(line).value("message", json()) == json{{"command", 41001}};
    }
    EXPECT_EQ(switches, 2) << "the menu switches the computer on for player 1, then off";
    const int passes = json::parse(lines.back())["end"]["passes"].get<int>();

    ReplayRun run = runReplayFile(file.string());
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(static_cast<int>(run.passes.size()), passes);
    ASSERT_FALSE(run.passes.empty());
    EXPECT_EQ(run.passes.front()["players"][1]["computer"], "hard");

    first["computer"]["skill"] = json::parse(R"(["easy", "easy"])");
    lines.front() = first.dump();
    ReplayRun easy = runReplay(lines);
    EXPECT_EQ(easy.status, 0) << easy.errors;
    EXPECT_EQ(easy.errors, "");
    EXPECT_EQ(static_cast<int>(easy.passes.size()), passes);
    ASSERT_FALSE(easy.passes.empty());
    EXPECT_EQ(easy.passes.front()["players"][1]["computer"], "easy");

    first.erase("computerPresses");
    lines.front() = first.dump();
    EXPECT_EQ(runReplay(lines).status, 3) << "Easy running again would have played otherwise";
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, DamagedRecordingTest,
    ::testing::Values(
        Damage{"TheEndStateEdited", 3, "players[1].heading is 270, recorded 180", true,
               [](std::vector<std::string> lines) {
                   json j = json::parse(lines.back());
                   j["end"]["players"][1]["heading"] = 180;
                   lines.back() = j.dump();
                   return lines;
               }},
        Damage{"CutShort", 3, "no final line", true,
               [](std::vector<std::string> lines) {
                   lines.resize(lines.size() - 10);
                   return lines;
               }},
        Damage{"CutInTheMiddleOfALine", 2, "the recording was played up to there", true,
               [](std::vector<std::string> lines) {
                   lines.back().resize(lines.back().size() / 2);
                   return lines;
               }},
        Damage{"ALineGarbled", 2, "script line 30: mouse must be an object", true,
               [](std::vector<std::string> lines) {
                   lines[29] = R"({"mouse": 5})";
                   return lines;
               }},
        Damage{"APassAfterTheEnd", 2, "nothing may follow the final line", true,
               [](std::vector<std::string> lines) {
                   lines.push_back(R"({"counts": 1})");
                   return lines;
               }},
        // Passes while paused leave every check as it was: only the count tells.
        Damage{"PausedPassesLost", 3, "passes, the recording's lines hold", true,
               [](std::vector<std::string> lines) {
                   size_t i = lineOfPass(lines, 72).first;
                   lines.erase(lines.begin() + static_cast<long>(i),
                               lines.begin() + static_cast<long>(i) + 5);
                   return lines;
               }},
        Damage{"APausedPassDoubled", 3, "passes, the recording's lines hold", true,
               [](std::vector<std::string> lines) {
                   size_t i = lineOfPass(lines, 74).first;
                   lines.insert(lines.begin() + static_cast<long>(i), lines[i]);
                   return lines;
               }},
        Damage{"ThePassCountEdited", 3, "gives 5 passes, the recording's lines hold", true,
               [](std::vector<std::string> lines) {
                   json j = json::parse(lines.back());
                   j["end"]["passes"] = 5;
                   lines.back() = j.dump();
                   return lines;
               }},
        Damage{"ThePassCountNoNumber", 2, "the final line must give the passes as a whole number",
               true,
               [](std::vector<std::string> lines) {
                   json j = json::parse(lines.back());
                   j["end"]["passes"] = "all";
                   lines.back() = j.dump();
                   return lines;
               }},
        // What --record leaves of a game killed before its first pass.
        Damage{"NoLineAtAll", 2, "nothing to replay", false,
               [](std::vector<std::string>) { return std::vector<std::string>{}; }},
        Damage{"OnlyItsFirstLine", 2, "nothing to replay", false,
               [](std::vector<std::string> lines) {
                   lines.resize(1);
                   return lines;
               }},
        Damage{"TheFirstLineLost", 2, "counts need a first line giving the frequency", false,
               [](std::vector<std::string> lines) {
                   lines.erase(lines.begin());
                   return lines;
               }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
