// A game recorded while the computer drives replays by the presses it made, not by running the
// computer again: the computer may come to decide otherwise and the recording still replays.
// A recording without the note that its presses are there is from an earlier build: its
// computer runs again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/menu.h"
#include "app/record.h"
#include "app/window.h"
#include "game/computer.h"
#include "input/devices.h"
#include "platform/clock_control.h"
#include "platform/input.h"
#include "platform/input_control.h"
#include "platform/window.h"
#include "platform/window_control.h"
#include "tests/support/replay_run.h"

namespace {

using nlohmann::json;

constexpr int switchedOn = 200, switchedOff = 1100, quitAt = 1600;

// Hard drives player 2 from the start; player 1 turns once by hand, is driven by the computer
// from the menu for a while, then by hand again. A live clock's uneven frames.
void playPass() {
    static int pass = 0;
    static uint32_t jitter = 777;
    recordPassStart();
    ++pass;
    jitter = jitter * 1103515245u + 12345u;
    const int64_t steps[] = {14000000 + static_cast<int64_t>(jitter >> 8) % 5000000, 4001};
    platform::queueScriptedReadSteps(steps, 2);
    platform::ScriptedInput& in = platform::scriptedInput();
    in = {};
    auto arrive = [](platform::MessageId id, uintptr_t wParam) {
        platform::Message m{appContext.window, id, wParam, 0};
        recordArrival(m);
        platform::postMessage(m.window, m.id, m.wParam, m.lParam);
    };
    if (pass == 3) {
        arrive(platform::MessageId::keyDown, platform::virtualKeyEscape);
    }
    if (pass >= 10 && pass < 13) {
        in.mouseButtons[0] = 1; // player 1 turns left
    }
    if (pass >= 100 && pass < 300) {
        // Player 2's own key, held: the computer drives it, so it counts for nothing.
        in.keys[keyPeriod] = 1;
    }
    if (pass == switchedOn || pass == switchedOff) {
        arrive(platform::MessageId::command, idComputerDrivesPlayerOne);
    }
    if (pass == quitAt) {
        arrive(platform::MessageId::keyDown, platform::virtualKeyF1);
    }
}

// The index of the first line after the first that holds pass n.
size_t lineOfPass(const std::vector<std::string>& lines, int n) {
    int passes = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
        passes += json::parse(lines[i]).value("repeat", 1);
        if (passes >= n) {
            return i;
        }
    }
    return 0;
}

class RecordedComputerTest : public ::testing::Test {
  protected:
    // One live game for the whole program: the game runs once per process.
    static void SetUpTestSuite() {
        if (exitCode != -1) {
            return;
        }
        std::filesystem::path here = std::filesystem::current_path();
        std::filesystem::current_path(assetFolder());
        std::string path = (std::filesystem::temp_directory_path() /
                            ("lightcycle_computer_" + std::to_string(::getpid()) + ".jsonl"))
                               .string();
        computerOptions.skill[1] = ComputerSkill::hard;
        computerOptions.seed = 11;
        setComputerDrives(1, true);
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
        for (std::string line; std::getline(in, line);) {
            recording.push_back(line);
        }
        std::filesystem::remove(path);
    }

    static inline std::vector<std::string> recording;
    static inline int exitCode = -1;
};

TEST_F(RecordedComputerTest, ThePassLinesHoldWhatTheComputerPressed) {
    ASSERT_EQ(exitCode, 0);
    ASSERT_GT(recording.size(), 20u);
    const json first = json::parse(recording.front());
    EXPECT_EQ(first["computerPresses"], true);
    EXPECT_EQ(first["computer"]["drives"], json::parse("[0, 1]"));
    // The first line said it: no pass line says it again, also where the menu switches.
    bool leftKey = false, rightKey = false, buttons = false;
    for (size_t i = 1; i + 1 < recording.size(); ++i) {
        const json j = json::parse(recording[i]);
        EXPECT_FALSE(j.contains("computerPresses")) << recording[i];
        for (int k : j.value("keys", std::vector<int>{})) {
            leftKey = leftKey || k == keyComma;
            rightKey = rightKey || k == keyPeriod;
        }
        buttons = buttons || (i > lineOfPass(recording, switchedOn + 1) &&
                              i < lineOfPass(recording, switchedOff) && j.contains("mouse"));
    }
    EXPECT_TRUE(leftKey || rightKey) << "player 2's turns are the computer's presses";
    EXPECT_TRUE(buttons) << "player 1's too while the menu had it driven";
    const json end = json::parse(recording.back())["end"];
    EXPECT_GT(end["players"][1]["openIndex"].get<int>() + end["match"]["score"][0].get<int>() +
                  end["match"]["score"][1].get<int>(),
              0)
        << "the computer turned or a round was decided";
}

// An edit of the recording, what it stands for, and the replay's status.
struct Edit {
    const char* name;
    bool presses;     // the first line says the presses are recorded
    bool pressesKept; // the computer's presses are left in the pass lines
    bool easy;        // the first line says Easy for both, where Normal and Hard drove
    int status;
};

class RecordingEditTest : public RecordedComputerTest,
                          public ::testing::WithParamInterface<Edit> {};

// The computer's presses out of the pass lines: player 2's turn keys throughout, player 1's
// buttons while the menu had the computer drive it.
std::vector<std::string> withoutPresses(std::vector<std::string> lines) {
    const size_t on = lineOfPass(lines, switchedOn), off = lineOfPass(lines, switchedOff);
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        json j = json::parse(lines[i]);
        if (j.contains("keys")) {
            std::vector<int> keys = j["keys"];
            std::erase_if(keys, [](int k) { return k == keyComma || k == keyPeriod; });
            if (keys.empty()) {
                j.erase("keys");
            } else {
                j["keys"] = keys;
            }
        }
        if (i >= on && i <= off && j.contains("mouse")) {
            j["mouse"].erase("buttons");
            if (j["mouse"].empty()) {
                j.erase("mouse");
            }
        }
        lines[i] = j.dump();
    }
    return lines;
}

TEST_P(RecordingEditTest, ReplaysByThePressesOnlyWhenTheRecordingSaysSo) {
    const Edit& edit = GetParam();
    std::vector<std::string> lines = edit.pressesKept ? recording : withoutPresses(recording);
    json first = json::parse(lines.front());
    if (!edit.presses) {
        first.erase("computerPresses");
    }
    if (edit.easy) {
        first["computer"]["skill"] = json::parse(R"(["easy", "easy"])");
    }
    lines.front() = first.dump();
    const ReplayRun run = runReplay(lines);
    EXPECT_EQ(run.status, edit.status) << run.errors;
    if (edit.status == 0) {
        EXPECT_EQ(run.errors, "");
        EXPECT_EQ(static_cast<int>(run.passes.size()),
                  json::parse(lines.back())["end"]["passes"].get<int>());
    }
    // The trace says who drove and how well, as the first line has it, whichever way it played.
    ASSERT_GT(run.passes.size(), static_cast<size_t>(switchedOn));
    EXPECT_EQ(run.passes.front()["players"][0]["computer"], false);
    EXPECT_EQ(run.passes.front()["players"][1]["computer"], edit.easy ? "easy" : "hard");
    EXPECT_EQ(run.passes[switchedOn - 1]["players"][0]["computer"], edit.easy ? "easy" : "normal");
    EXPECT_EQ(run.passes[switchedOff - 1]["players"][0]["computer"], false);
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, RecordingEditTest,
    ::testing::Values(Edit{"AsRecorded", true, true, false, 0},
                      // Nothing runs the computer: the game takes the presses as they were.
                      Edit{"WithoutThePresses", true, false, false, 3},
                      Edit{"WhenTheComputerDecidesOtherwise", true, true, true, 0},
                      // An earlier build's recording: its computer runs, over the presses.
                      Edit{"OfAnEarlierBuild", false, true, false, 0},
                      Edit{"OfAnEarlierBuildWithoutThePresses", false, false, false, 0},
                      Edit{"OfAnEarlierBuildWhenTheComputerDecidesOtherwise", false, true, true,
                           3}),
    [](const auto& info) { return std::string(info.param.name); });

// Switched on from the menu in the second pass: from that pass's line on, the keys of the lines
// are the computer's presses. Player 2's left key in pass 40 turns it there, which the driver,
// running, would have dropped.
TEST(HandMadeRecording, TheComputerSwitchedOnFromTheMenuPlaysItsPresses) {
    for (bool noted : {true, false}) {
        SCOPED_TRACE(noted ? "noted" : "an earlier build's");
        const std::string on = R"({"counts": 10, "message": {"command": 41002})" +
                               std::string(noted ? R"(, "computerPresses": true})" : "}");
        const ReplayRun run =
            runReplay({R"({"frequency": 1000})", R"({"counts": 10, "message": "esc"})", on,
                       R"({"repeat": 37, "counts": 10})", R"({"counts": 10, "keys": [51]})",
                       R"({"repeat": 5, "counts": 10})"});
        ASSERT_EQ(run.passes.size(), 45u) << run.errors;
        EXPECT_FALSE(run.passes[0]["players"][1].contains("computer"));
        EXPECT_EQ(run.passes[1]["players"][1]["computer"], "normal");
        EXPECT_EQ(run.passes[38]["players"][1]["openIndex"], 0);
        EXPECT_EQ(run.passes[39]["players"][1]["openIndex"], noted ? 1 : 0);
    }
}

} // namespace
