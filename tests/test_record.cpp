// The recording writer: what it puts on each pass line, how it folds repeats, and how it fails.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "app/messages.h"
#include "app/record.h"
#include "app/state_text.h"
#include "app/window.h"
#include "game/computer.h"
#include "game/cycle.h"
#include "input/devices.h"
#include "platform/background_file.h"
#include "platform/background_file_control.h"
#include "platform/clock.h"
#include "platform/clock_control.h"
#include "tests/support/test_files.h"

namespace {

using nlohmann::json;

class RecordTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path = (freshTestFolder("record") / "game.jsonl").string();
        inputState = InputState{};
        // The recorder only asks whether a frame ran; it never touches the context.
        appContext.renderContext = reinterpret_cast<platform::RenderContext*>(&frameRan);
    }
    void TearDown() override {
        platform::stallBackgroundFile(false);
        appContext.renderContext = nullptr;
        inputState = InputState{};
    }

    // One pass: the counter readings, the messages that arrived, then the input it read.
    void pass(std::vector<int64_t> readings, std::vector<platform::Message> arrivals = {},
              const InputState& input = InputState{}) {
        recordPassStart();
        for (const platform::Message& m : arrivals) {
            recordArrival(m);
        }
        for (int64_t r : readings) {
            recordCounterRead(r);
        }
        inputState = input;
    }

    std::vector<json> lines() {
        std::ifstream in(path);
        std::vector<json> out;
        std::string text;
        while (std::getline(in, text)) {
            out.push_back(json::parse(text));
        }
        return out;
    }

    std::string path;
    int frameRan = 0;
};

platform::Message message(platform::MessageId id, uintptr_t wParam = 0, intptr_t lParam = 0) {
    return {nullptr, id, wParam, lParam};
}

TEST_F(RecordTest, IdenticalPassesFoldAndAnyChangeStartsANewLine) {
    ASSERT_TRUE(startRecording(path.c_str()));
    recordCounterRead(5000); // at window creation: the origin of all steps
    for (int i = 1; i <= 3; ++i) {
        pass({5000 + 100 * i});
    }
    pass({5300}, {}, [] {
        InputState s{};
        s.keys[keyW] = 0x80;
        return s;
    }());
    pass({5400});
    pass({5500});
    cycles[0].x += 1.0f;                // the game moved on: same steps, another state
    appContext.renderContext = nullptr; // the window is gone: no reading, no input
    pass({});
    pass({});
    finishRecording();

    std::vector<json> got = lines();
    ASSERT_EQ(got.size(), 7u);
    EXPECT_EQ(got[0], (json{{"frequency", platform::queryPerformanceFrequency()}}));
    EXPECT_EQ(got[1]["repeat"], 3);
    EXPECT_EQ(got[1]["counts"], 100);
    EXPECT_FALSE(got[2].contains("repeat"));
    EXPECT_EQ(got[2]["counts"], 0) << "a pass that read the same count steps by zero";
    EXPECT_EQ(got[2]["keys"], json::array({keyW}));
    EXPECT_EQ(got[3]["counts"], 100);
    EXPECT_NE(got[3]["check"], got[4]["check"]) << "the check follows the state";
    EXPECT_EQ(got[5], (json{{"repeat", 2}, {"check", got[4]["check"]}}));
    EXPECT_EQ(got[6]["end"]["passes"], 8);
    EXPECT_EQ(got[6]["end"]["players"][0]["x"], cycles[0].x);
    cycles[0].x -= 1.0f;
}

TEST_F(RecordTest, MessagesAreWrittenOnThePassTheyArrivedIn) {
    using platform::MessageId;
    ASSERT_TRUE(startRecording(path.c_str()));
    pass({1});
    pass({2}, {message(MessageId::keyDown, platform::virtualKeyEscape)});
    pass({3});
    pass({4}, {message(MessageId::command, 40031), message(MessageId::size, 0, 800 | (577 << 16)),
               message(MessageId::close)});
    pass({5}, {message(MessageId::keyDown, platform::virtualKeyF1)});
    // ESC held down repeats: alike passes, but each message must be posted on its own pass.
    pass({6}, {message(MessageId::keyDown, platform::virtualKeyEscape)});
    pass({7}, {message(MessageId::keyDown, platform::virtualKeyEscape)});
    // The game's own messages never arrive from outside; one no script can hold is left out.
    pass({8}, {message(MessageId::keyDown, 'A')});
    finishRecording();

    std::vector<json> got = lines();
    ASSERT_EQ(got.size(), 10u);
    EXPECT_FALSE(got[1].contains("message"));
    EXPECT_EQ(got[2]["message"], "esc");
    EXPECT_FALSE(got[3].contains("message"));
    EXPECT_EQ(got[4]["message"], json::parse(R"([{"command": 40031}, {"size": [800, 577]},
                                                 "close"])"));
    EXPECT_EQ(got[5]["message"], "f1");
    EXPECT_EQ(got[6], got[7]);
    EXPECT_EQ(got[7]["message"], "esc");
    EXPECT_FALSE(got[8].contains("message"));
}

TEST_F(RecordTest, InputIsWrittenExactlyAsTheGameReadIt) {
    InputState s{};
    s.keys[0] = 0x80;
    s.keys[keyNumPadPlus] = 0x80;
    s.keys[keyComma] = 0x01; // any nonzero byte is held
    s.keys[255] = 0x80;
    s.mouse.lX = -7;
    s.mouse.lY = 123456;
    s.mouse.rgbButtons[0] = 0x80;
    s.mouse.rgbButtons[3] = 0x80;
    s.joystick.lX = -256;
    s.joystick.lY = 17;
    s.joystick.rgbButtons[0] = 0x80;
    s.joystick.rgbButtons[31] = 0x80;
    InputState moveOnly{};
    moveOnly.mouse.lY = -1;
    InputState stickOnly{};
    stickOnly.joystick.rgbButtons[3] = 0x80;

    ASSERT_TRUE(startRecording(path.c_str()));
    inputState.joystickPresent = 1; // opened at start-up, before the first pass
    pass({10}, {}, s);
    pass({20}, {}, moveOnly);
    pass({30}, {}, stickOnly);
    pass({40});
    finishRecording();

    std::vector<json> got = lines();
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[0]["joystick"], true) << "the replay must attach one too";
    EXPECT_EQ(got[1]["keys"], json::parse("[0, 51, 78, 255]"));
    EXPECT_EQ(got[1]["mouse"], json::parse(R"({"dx": -7, "dy": 123456, "buttons": [0, 3]})"));
    EXPECT_EQ(got[1]["joystick"], json::parse(R"({"x": -256, "y": 17, "buttons": [0, 31]})"));
    EXPECT_EQ(got[2]["mouse"], json::parse(R"({"dy": -1})"));
    EXPECT_FALSE(got[2].contains("keys"));
    EXPECT_FALSE(got[2].contains("joystick"));
    EXPECT_EQ(got[3]["joystick"], json::parse(R"({"buttons": [3]})"));
    EXPECT_FALSE(got[4].contains("mouse"));
    EXPECT_FALSE(got[4].contains("keys"));
}

TEST_F(RecordTest, TheFirstLineSaysWhoTheComputerDrivesFromTheStart) {
    computerOptions.seed = 42;
    computerOptions.skill[1] = ComputerSkill::hard;
    setComputerDrives(1, true);
    ASSERT_TRUE(startRecording(path.c_str()));
    pass({1});
    finishRecording();
    computerOptions = computerOptionsAtStart;
    EXPECT_EQ(lines()[0]["computer"], json::parse(R"({"drives": [0, 1],
        "skill": ["normal", "hard"], "chosenSkill": "normal", "seed": 42})"));
}

// The computer switched on from the menu: the line of the first pass it drove in says that
// its presses are in the input from there on, and no line says it again.
TEST_F(RecordTest, TheFirstPassTheComputerDrivesInSaysItsPressesAreRecorded) {
    ASSERT_TRUE(startRecording(path.c_str()));
    pass({1});
    pass({2});
    setComputerDrives(1, true);
    pass({3});
    setComputerDrives(1, false);
    pass({4});
    setComputerDrives(0, true);
    pass({5});
    finishRecording();
    computerOptions = computerOptionsAtStart;
    std::vector<json> got = lines();
    ASSERT_GE(got.size(), 4u);
    EXPECT_EQ(got[0], (json{{"frequency", platform::queryPerformanceFrequency()}}));
    EXPECT_FALSE(got[1].contains("computerPresses"));
    EXPECT_EQ(got[2]["computerPresses"], true) << "the second pass ran with the computer";
    for (size_t i = 3; i < got.size(); ++i) {
        EXPECT_FALSE(got[i].contains("computerPresses")) << i;
    }
}

TEST_F(RecordTest, EveryCounterReadingKeepsItsOwnStep) {
    ASSERT_TRUE(startRecording(path.c_str()));
    // Two readings before the first pass, then a pass that reads three times, as a round reset
    // followed by the step measurement and the frame-rate title does.
    constexpr int64_t nearTheTop = INT64_MAX - 10;
    recordCounterRead(nearTheTop - 50);
    recordCounterRead(nearTheTop - 20);
    pass({nearTheTop, nearTheTop + 0, nearTheTop + 5});
    // The counter wrapped between two readings: the step is still the difference.
    pass({static_cast<int64_t>(static_cast<uint64_t>(nearTheTop) + 40)});
    finishRecording();

    std::vector<json> got = lines();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0]["counts"], json::parse("[0, 30]"));
    EXPECT_EQ(got[1]["counts"], json::parse("[20, 0, 5]"));
    EXPECT_EQ(got[2]["counts"], 35);
}

// The text of a message is what old recordings hold and what the replay tool reads back.
TEST(RecordedMessages, AreWrittenAsScriptsNameThemAndWordsReadBack) {
    using platform::MessageId;
    struct Case {
        platform::Message message;
        const char* text; // empty: no script can hold it
    };
    const Case cases[] = {
        {message(MessageId::keyDown, platform::virtualKeyEscape), R"("esc")"},
        {message(MessageId::keyDown, platform::virtualKeyF1), R"("f1")"},
        {message(MessageId::close), R"("close")"},
        {message(MessageId::command, 40031), R"({"command":40031})"},
        {message(MessageId::size, 0, platform::packSize(800, 577)), R"({"size":[800,577]})"},
        {message(MessageId::size, 0, platform::packSize(65535, 65535)),
         R"({"size":[65535,65535]})"},
        {message(MessageId::size, 0, platform::packSize(0, 32768)), R"({"size":[0,32768]})"},
        {message(MessageId::keyDown, 'A'), ""},
        {message(MessageId::quit), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(scriptMessageText(c.message), c.text);
        std::string word = c.text;
        if (word.size() > 2 && word.front() == '"') {
            platform::Message back{};
            ASSERT_TRUE(messageNamed(word.substr(1, word.size() - 2), back));
            EXPECT_EQ(back.id, c.message.id);
            EXPECT_EQ(back.wParam, c.message.wParam);
        }
    }
    platform::Message none{};
    EXPECT_FALSE(messageNamed("enter", none));
}

// Every float of the state reads back to the same bits. Non-finite ones keep the spelling each
// reader has always had: recorded checks are digests of the quoted words, and the trace keeps
// numbers where its readers expect them.
TEST(StateText, FloatsAreShortestAndNonFiniteOnesKeepTheirSpelling) {
    struct Case {
        float value;
        const char* checked;
        const char* traced;
    };
    const float infinity = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {1.0f, "1", "1"},
        {0.1f, "0.1", "0.1"},
        {radians(1), "0.017453292", "0.017453292"},
        {-0.0f, "-0", "-0"},
        {std::numeric_limits<float>::denorm_min(), "1e-45", "1e-45"},
        {std::numeric_limits<float>::max(), "3.4028235e+38", "3.4028235e+38"},
        {std::numeric_limits<float>::quiet_NaN(), R"("nan")", "null"},
        {infinity, R"("inf")", "1e999"},
        {-infinity, R"("-inf")", "-1e999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.checked);
        std::string checked;
        std::string traced;
        writeFloat(checked, c.value, NonFinite::quoted);
        writeFloat(traced, c.value, NonFinite::jsonNumber);
        EXPECT_EQ(checked, c.checked);
        EXPECT_EQ(traced, c.traced);
    }
}

// Whatever cannot take the recording is said once, naming the file, and play goes on: a path
// that cannot be made, what is not a regular file (refused before anything is written to it)
// and a regular file whose writes fail.
TEST_F(RecordTest, AFileThatCannotBeWrittenIsReportedOnceAndPlayGoesOn) {
    struct Case {
        std::string path;
        bool opens;
        const char* why;
        rlim_t sizeLimit; // the soft limit on the size of a file written, while recording
    };
    const Case cases[] = {
        {path + ".d/none/game.jsonl", false, "No such file", RLIM_INFINITY},
        {"/dev/full", false, "not a regular file", RLIM_INFINITY},
        {std::filesystem::path(path).parent_path().string(), false, "not a regular file",
         RLIM_INFINITY},
        {path, true, "File too large", 2048},
    };
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        rlimit during = before;
        during.rlim_cur = std::min(c.sizeLimit, before.rlim_max);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &during), 0);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(startRecording(c.path.c_str()), c.opens);
        for (int i = 0; i < 50; ++i) {
            pass({i * 1000}, {message(platform::MessageId::keyDown, platform::virtualKeyEscape)});
        }
        finishRecording();
        std::string said = ::testing::internal::GetCapturedStderr();
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find(c.path), std::string::npos) << said;
        EXPECT_NE(said.find(c.why), std::string::npos) << said;
        EXPECT_NE(said.find("the game goes on"), std::string::npos) << said;
    }
}

// A disk that stops answering never holds up a pass: the lines wait in memory up to a limit,
// past it the recording ends with one line while play goes on, and the end of the game waits
// for the disk a few seconds, not for ever.
TEST_F(RecordTest, ADiskThatStopsAnsweringNeverHoldsUpAPass) {
    struct Case {
        int64_t passes;
        const char* why;
    };
    // Each pass steps the counter by another amount, so that no two lines fold into one, and
    // every line is longer than 16 bytes.
    const Case cases[] = {
        {platform::backgroundFileBacklogLimit / 16, "the disk does not keep up"},
        {100, "the disk did not take the last lines in time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_TRUE(startRecording(path.c_str()));
        platform::stallBackgroundFile(true);
        // Should a pass wait on the disk after all, the disk answers again and the test fails
        // instead of hanging.
        std::atomic<bool> over{false};
        std::thread watchdog([&over] {
            for (int i = 0; i < 3000 && !over.load(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            platform::stallBackgroundFile(false);
        });
        const auto started = std::chrono::steady_clock::now();
        ::testing::internal::CaptureStderr();
        for (int64_t i = 0; i < c.passes; ++i) {
            pass({i * (i + 1) / 2});
        }
        finishRecording();
        const std::string said = ::testing::internal::GetCapturedStderr();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        over.store(true);
        watchdog.join();
        EXPECT_LT(seconds, 20.0) << "a pass or the end of the game waited on the disk";
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find("cannot write the recording " + path + ": " + c.why), std::string::npos)
            << said;
    }
}

} // namespace
