// The real game, run headlessly through lightcycle-replay: start-up, the loop, pause, quitting,
// menu commands and the title, watched pass by pass.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/replay_run.h"
#include "tests/support/shell.h"
#include "tests/support/test_files.h"

using nlohmann::json;

namespace {

// Builds a script of count identical lines, one line to a pass. The default {} is a pass with no
// message or other input.
std::vector<std::string> passes(int count, const std::string& line = "{}") {
    return std::vector<std::string>(static_cast<size_t>(count), line);
}

// Joins scripts end to end, so a pass number is found by adding up the counts before it. The left
// side is taken by value, so appending leaves the caller's list untouched.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Pass numbers count from 1, as in --shot, hence the n - 1. A pass that was never played makes
// at() throw, which fails the test instead of reading past the end. The reference is good only
// while run lives.
const json& pass(const ReplayRun& run, int n) {
    return run.passes.at(static_cast<size_t>(n - 1));
}

} // namespace

TEST(ReplayShell, StartsPausedWithTheInitialOptionsAndTitle) {
    ReplayRun run = runReplay(passes(17));
    ASSERT_EQ(run.status, 0) << run.errors;
    ASSERT_EQ(run.passes.size(), 17u);
    // status is what the replay tool returned and exitCode is what the game returned; a run
    // refused before the game starts leaves exitCode at -1.
    EXPECT_EQ(run.exitCode, 0);
    const json& first = pass(run, 1);
    EXPECT_TRUE(first["rendered"].get<bool>());
    EXPECT_EQ(first["title"], "EventLoop");
    EXPECT_EQ(first["match"]["paused"], 1);
    EXPECT_EQ(first["match"]["resetRequested"], 0) << "the first frame begins a new game";
    EXPECT_EQ(first["match"]["score"], json({0, 0}));
    EXPECT_EQ(first["match"]["wallHeight"], json({13, 13}));
    EXPECT_EQ(first["options"],
              json::parse(R"({"cameraDistance":[-100,100],"snapCamera":[1,1],"darkness":0,
                              "pointsToWin":5})"));
    EXPECT_EQ(first["menuChecked"], json({40031, 40034, 40036, 40039, 40044, 40060}));
    EXPECT_EQ(first["cursor"], json::parse(R"({"displayCount":1,"clipped":false})"));
    // The frame rate is measured over blocks of 16 frames: 16 passes of 10 ms make 100 fps.
    EXPECT_EQ(pass(run, 15)["title"], "EventLoop");
    EXPECT_EQ(pass(run, 16)["title"], "EventLoop - 100.0 fps");
}

TEST(ReplayShell, TitleHoldsRatesOfManyDigits) {
    ReplayRun run = runReplay(passes(16, R"({"dt": 0.000001})"));
    ASSERT_EQ(run.status, 0) << run.errors;
    // 16 frames in 16 x 0.000001 s make 1000000.0 fps, a far longer title than usual, which must
    // come out whole.
    EXPECT_EQ(pass(run, 16)["title"], "EventLoop - 1000000.0 fps");
}

TEST(ReplayShell, EscapeTogglesPauseAndTheCursorComesBackAsItWas) {
    ReplayRun run = runReplay(passes(1) + passes(1, R"({"message": "esc"})") + passes(1) +
                              passes(1, R"({"message": "esc"})") + passes(1));
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(pass(run, 2)["match"]["paused"], 0);
    // Leaving pause takes the display count from 1 to -1 and clips the cursor. The check on pass 4
    // needs both undone exactly, since a show or hide without its partner would make the count
    // drift with each pause.
    EXPECT_EQ(pass(run, 2)["cursor"], json::parse(R"({"displayCount":-1,"clipped":true})"));
    // Pass 3 carries no message, so one Escape toggles once and the state then holds.
    EXPECT_EQ(pass(run, 3)["match"]["paused"], 0);
    EXPECT_EQ(pass(run, 4)["match"]["paused"], 1);
    EXPECT_EQ(pass(run, 4)["cursor"], json::parse(R"({"displayCount":1,"clipped":false})"));
}

// Each way out posts or sends the destroy message; the pass after destroy renders nothing and
// the loop ends when it meets the quit message, one message per pass.
TEST(ReplayShell, EveryWayOutEndsThroughDestroyWithStatusZero) {
    struct Case {
        const char* name;
        const char* message;
        int destroyPass;     // the pass whose frame no longer renders
        bool releasesCursor; // F1 and Exit show and free the cursor before leaving
    };
    const Case cases[] = {
        {"F1", R"({"message": "f1"})", 4, true}, // F1 posts destroy, handled a pass later
        {"Exit", R"({"message": {"command": 40002}})", 4, true}, // so does File > Exit
        {"close button", R"({"message": "close"})", 3, false},   // closing destroys at once
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Pass 1 is idle, pass 2 leaves pause and pass 3 takes the way out. The ten passes after
        // it are more than the loop may use, so a game that failed to quit would show up as too
        // many passes.
        ReplayRun run = runReplay(passes(1) + passes(1, R"({"message": "esc"})") +
                                  passes(1, c.message) + passes(10));
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(run.exitCode, 0);
        // One more pass follows the destroy pass, the one that meets the quit message: F1 on pass
        // 3 gives destroy on 4 and quit on 5, while close gives destroy on 3 and quit on 4.
        ASSERT_EQ(run.passes.size(), static_cast<size_t>(c.destroyPass + 1));
        EXPECT_TRUE(pass(run, c.destroyPass - 1)["rendered"].get<bool>());
        EXPECT_FALSE(pass(run, c.destroyPass)["rendered"].get<bool>());
        EXPECT_FALSE(run.passes.back()["rendered"].get<bool>());
        if (c.releasesCursor) {
            // Play had the count at -1, so 0 means the cursor was shown exactly once on the way
            // out.
            EXPECT_EQ(run.passes.back()["cursor"]["displayCount"], 0);
            EXPECT_FALSE(run.passes.back()["cursor"]["clipped"].get<bool>());
        }
    }
}

TEST(ReplayShell, NewGameResetsTheRoundInTheSameFrame) {
    // Pass 1 leaves pause, passes 2 to 21 drive, pass 22 carries the new game command and pass 23
    // is idle.
    ReplayRun run = runReplay(passes(1, R"({"message": "esc"})") + passes(20) +
                              passes(1, R"({"message": {"command": 40003}})") + passes(1));
    ASSERT_EQ(run.status, 0) << run.errors;
    const json& before = pass(run, 21);
    EXPECT_LT(before["players"][0]["z"].get<float>(), 1000.0f) << "player 1 drives toward -z";
    const json& reset = pass(run, 22);
    // The request is already cleared in the pass that made it, so the reset did not wait for the
    // next frame.
    EXPECT_EQ(reset["match"]["resetRequested"], 0);
    EXPECT_EQ(reset["match"]["score"], json({0, 0}));
    // The reset re-bases the clock, so the frame of the reset measures no time at all.
    EXPECT_EQ(reset["players"][0]["z"], 1000);
    EXPECT_EQ(reset["players"][1]["z"], -1000);
    EXPECT_EQ(reset["options"], before["options"]) << "a new game keeps the options";
}

TEST(ReplayShell, MenuCommandsChangeOptionsAndCheckMarksTogether) {
    // One command to a pass from pass 2 on, so pass 6 is the last that changes an option (40043),
    // and passes 7 and 8 send 40017 and 12345.
    ReplayRun run = runReplay(
        {R"({})", R"({"message": {"command": 40032}})", R"({"message": {"command": 40035}})",
         R"({"message": {"command": 40039}})", R"({"message": {"command": 40059}})",
         R"({"message": {"command": 40043}})", R"({"message": {"command": 40017}})",
         R"({"message": {"command": 12345}})", R"({})"});
    ASSERT_EQ(run.status, 0) << run.errors;
    const json& last = run.passes.back();
    EXPECT_EQ(last["options"],
              json::parse(R"({"cameraDistance":[-500,500],"snapCamera":[1,0],"darkness":1,
                              "pointsToWin":3})"));
    // Against the marks at start-up, 40031 gave way to 40032, 40034 to 40035, 40044 to 40043 and
    // 40060 to 40059. 40039 was already checked, so its command cleared it, and 40036 was never
    // touched.
    EXPECT_EQ(last["menuChecked"], json({40032, 40035, 40036, 40043, 40059}));
    EXPECT_EQ(pass(run, 6)["options"], pass(run, 8)["options"]) << "text items do nothing";
}

TEST(ReplayShell, AZeroHeightClientKeepsTheFramesGoing) {
    // The client has no height on passes 1 to 4, where a width to height ratio would divide by
    // zero, and gets one back on pass 5.
    ReplayRun run = runReplay(passes(1, R"({"message": {"size": [640, 0]}})") + passes(3) +
                              passes(1, R"({"message": {"size": [640, 453]}})") + passes(2));
    ASSERT_EQ(run.status, 0) << run.errors;
    ASSERT_EQ(run.passes.size(), 7u);
    for (const json& p : run.passes) {
        EXPECT_TRUE(p["rendered"].get<bool>());
    }
}

TEST(ReplayShell, AMalformedScriptLineIsNamed) {
    ReplayRun run = runReplay({"{}", "# a comment", "", R"({"dt": "soon"})"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.errors.find("line 4"), std::string::npos) << run.errors;
    // The good first line is not played either: the whole script is checked before the game
    // starts.
    EXPECT_TRUE(run.passes.empty());
}

TEST(ReplayShell, ShotAndSizeWriteTheWindowAsA24BitBitmap) {
    std::filesystem::path shot = freshTestFolder("shell") / "shot.bmp";
    ReplayRun run = runReplay(passes(3), {"--size", "320x240", "--shot", "2:" + shot.string()});
    ASSERT_EQ(run.status, 0) << run.errors;
    std::ifstream in(shot, std::ios::binary);
    // 54 bytes are the 14-byte BMP file header and the 40-byte info header after it.
    std::vector<uint8_t> header(54);
    in.read(reinterpret_cast<char*>(header.data()), 54);
    // The stream also fails on a short read, so this catches a cut-off header as well as a missing
    // file.
    ASSERT_TRUE(in) << "no shot written at " << shot;
    // Reads a little-endian number by starting from its highest byte. The width bytes 40 01 00 00
    // (hex) give 0, 0, 1, then 1 << 8 | 0x40 = 320.
    auto at = [&](size_t i, int bytes) {
        uint32_t v = 0;
        for (int b = bytes - 1; b >= 0; --b) {
            v = v << 8 | header[i + static_cast<size_t>(b)];
        }
        return v;
    };
    EXPECT_EQ(header[0], 'B');
    EXPECT_EQ(at(18, 4), 320u);
    // A top-down bitmap stores its height as a negative number, which would read here as a huge
    // unsigned value.
    EXPECT_EQ(at(22, 4), 240u) << "bottom-up, the whole window";
    EXPECT_EQ(at(28, 2), 24u);
    in.close();
    std::filesystem::remove_all(shot.parent_path());
}

TEST(ReplayShell, AJoystickAttachedFromStartUpSteersPlayerTwo) {
    // The vector type is spelled out because a bare braced list cannot be an operand of +. Pass 1
    // leaves pause, and passes 2 to 11 hold the stick and button 0.
    ReplayRun run = runReplay(std::vector<std::string>{R"({"message": "esc"})"} +
                                  passes(10, R"({"joystick": {"x": 256, "buttons": [0]}})"),
                              {"--joystick"});
    ASSERT_EQ(run.status, 0) << run.errors;
    const json& before = pass(run, 1)["players"][1];
    const json& after = pass(run, 11)["players"][1];
    EXPECT_NE(after["yaw"], before["yaw"]) << "the stick aims";
    EXPECT_NE(after["direction"], before["direction"]) << "button 0 turns";
}

TEST(ReplayShell, AMalformedCommandLineIsRefused) {
    // In turn: a pass that is no number, pass 0 when passes count from 1, a shot with no file, a
    // size of zero width, and an unknown option.
    const std::vector<std::vector<std::string>> cases = {
        {"--shot", "x:f.bmp"}, {"--shot", "0:f.bmp"}, {"--shot", "3"},
        {"--size", "0x10"},    {"--bogus"},
    };
    for (const auto& options : cases) {
        ReplayRun run = runReplay(passes(2), options);
        EXPECT_EQ(run.status, 2) << options[0] << " " << options.back();
        EXPECT_TRUE(run.passes.empty());
    }
    // The options are fine here and the script is at fault: it uses a joystick that the command
    // line did not attach.
    ReplayRun run = runReplay({R"({"joystick": {"x": 1}})"});
    EXPECT_EQ(run.status, 2) << "joystick input without --joystick";
}

TEST(ReplayShell, AShotThatIsNotWrittenFailsTheRunAndIsNamed) {
    // The process id in the name keeps test runs going on at the same time out of each other's
    // folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("lightcycle-shots-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string good = (folder / "good.bmp").string();
    // Never opened: a named pipe would hold the run until someone read it.
    const std::filesystem::path pipe = folder / "pipe.bmp";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    struct Case {
        const char* what;
        std::vector<std::string> script;
        std::string shot; // N:FILE that cannot be written
    };
    // /dev/full opens normally and fails only when written to, so a check at opening would miss
    // it. In the last case F1 on pass 2 brings destroy on pass 3, so by pass 4 there is no
    // rendered frame to save.
    const std::vector<Case> cases = {
        {"a folder that does not exist", passes(3), "2:" + (folder / "none" / "x.bmp").string()},
        {"a directory", passes(3), "2:" + folder.string()},
        {"a full disk", passes(3), "2:/dev/full"},
        {"a named pipe", passes(3), "2:" + pipe.string()},
        {"a pass after the script's end", passes(3), "4:" + (folder / "late.bmp").string()},
        {"a pass after the game quit", passes(1) + passes(1, R"({"message": "f1"})") + passes(3),
         "4:" + (folder / "quit.bmp").string()},
    };
    for (const Case& c : cases) {
        // Each run also asks for a good shot of pass 1, to show that one failed shot neither stops
        // the other nor gets it named in the errors.
        ReplayRun run = runReplay(c.script, {"--shot", "1:" + good, "--shot", c.shot});
        EXPECT_EQ(run.status, 2) << c.what;
        EXPECT_FALSE(run.passes.empty()) << c.what << ": the run itself goes on";
        EXPECT_NE(run.errors.find("shot " + c.shot + " not written"), std::string::npos)
            << c.what << ": " << run.errors;
        EXPECT_EQ(run.errors.find("shot 1:"), std::string::npos) << c.what << ": " << run.errors;
        EXPECT_TRUE(std::filesystem::is_regular_file(good)) << c.what;
        // Without this, the file left by one case would let the next pass even if its own good
        // shot was never written.
        std::filesystem::remove(good);
    }
    std::filesystem::remove_all(folder);
}

TEST(ReplayShell, AWrongArgumentIsNamedInTheError) {
    struct Case {
        std::vector<std::string> options;
        std::string named;
    };
    // A number must be used up to its end, so trailing text as in 5x5junk or 1x is refused rather
    // than dropped. 8192x8192 is 67108864 pixels, about 201 million bytes at 24 bits each.
    const std::vector<Case> cases = {
        {{"--size", "5x5junk"}, "--size 5x5junk"},
        {{"--size", "640x"}, "--size 640x"},
        // A shot of that many pixels would be larger than the BMP writer takes.
        {{"--shot", "1:f.bmp", "--size", "8192x8192"}, "--size 8192x8192"},
        {{"--shot", "1x:f.bmp"}, "--shot 1x:f.bmp"},
        {{"--bogus"}, "--bogus"},
    };
    for (const Case& c : cases) {
        // The script is valid, so only the options can cause the refusal.
        ReplayRun run = runReplay(passes(2), c.options);
        EXPECT_EQ(run.status, 2) << c.named;
        EXPECT_TRUE(run.passes.empty()) << c.named;
        EXPECT_NE(run.errors.find(c.named), std::string::npos) << run.errors;
    }
}

TEST(ReplayShell, AScriptThatCannotBeReadIsAnErrorNotAnEmptyScript) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("lightcycle-script-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    // On Linux a directory can be opened for reading but every read from it fails, while the
    // missing file fails at opening. Both must end in the same error.
    for (const std::filesystem::path& script : {folder, folder / "missing.jsonl"}) {
        ReplayRun run = runReplayFile(script.string());
        EXPECT_EQ(run.status, 2) << script;
        EXPECT_TRUE(run.passes.empty()) << script;
        EXPECT_EQ(run.exitCode, -1) << script << ": the game never started";
        EXPECT_NE(run.errors.find("cannot read " + script.string()), std::string::npos)
            << run.errors;
    }
    std::filesystem::remove_all(folder);
}

// -h is --help, as for the game, and the text fits a terminal of 80 columns.
TEST(ReplayShell, HelpFitsEightyColumnsUnderEitherName) {
    const std::string tool = shellQuoted(requireEnv("LIGHTCYCLE_REPLAY"));
    const ShellRun help = runShell(tool + " --help");
    ASSERT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("--version"), std::string::npos) << help.output;
    const ShellRun h = runShell(tool + " -h");
    EXPECT_EQ(h.status, 0);
    EXPECT_EQ(h.output, help.output);
    std::istringstream lines(help.output);
    // getline drops the line break, so a line of exactly 80 characters still passes.
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 80u) << line;
    }
}
