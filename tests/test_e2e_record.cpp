// A real game recorded: played through real X input events with --record, then replayed
// headlessly, which must end in the very state the game noted at its end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/support/replay_run.h"

namespace {

using nlohmann::json;

struct Point {
    int x, y;
};
// Window coordinates of the menu items, as the menu bar lays them out at the top-left.
// The Players popup is as wide as its widest item, "Computer Drives Player 1".
constexpr Point menuPlayers{124, 9}, menuPlayerOneCamera{150, 33}, menuPlayerOneSkyCam{318, 68};

class RecordedGame {
  public:
    // configHome: the game's XDG_CONFIG_HOME, where its controls.ini is; "" for the tests' own.
    bool start(const std::string& recording, const std::string& configHome = "") {
        xsession::watchNewWindows();
        std::map<std::string, std::string> env{
            {"DISPLAY", e2e::server.name}, {"SDL_VIDEODRIVER", ""}, {"SDL_AUDIODRIVER", "dummy"}};
        if (!configHome.empty()) {
            env["XDG_CONFIG_HOME"] = configHome;
        }
        if (!xsession::startProcess(game, {requireEnv("LIGHTCYCLE_GAME"), "--record", recording},
                                    e2e::generatedAssets(), env,
                                    e2e::scratchFolder() + "/recorded.log")) {
            return false;
        }
        std::string firstTitle;
        window = xsession::waitForNewWindow("EventLoop", 20, firstTitle);
        // The first frames are on the screen once the frame-rate title has been set.
        double deadline = xsession::secondsNow() + 20;
        while (window != 0 && xsession::windowTitle(window) == "EventLoop" &&
               xsession::secondsNow() < deadline) {
            xsession::sleepSeconds(0.01);
        }
        return window != 0;
    }

    void tool(std::vector<std::string> argv) {
        EXPECT_EQ(xsession::runTool(e2e::server, argv), 0) << argv[0] << " " << argv[1];
    }
    void key(const std::string& name) {
        tool({"xdotool", "key", "--window", std::to_string(window), name});
    }
    // Held for a few frames, so that the game's per-frame reading sees it.
    void holdKey(const std::string& name, double seconds = 0.08) {
        tool({"xdotool", "keydown", "--window", std::to_string(window), name});
        xsession::sleepSeconds(seconds);
        tool({"xdotool", "keyup", "--window", std::to_string(window), name});
    }
    void holdButton(int button) {
        tool({"xdotool", "mousedown", std::to_string(button)});
        xsession::sleepSeconds(0.08);
        tool({"xdotool", "mouseup", std::to_string(button)});
    }
    void clickAt(Point p) {
        tool({"xdotool", "mousemove", "--window", std::to_string(window), std::to_string(p.x),
              std::to_string(p.y), "click", "1"});
        xsession::sleepSeconds(0.25);
    }

    xsession::Process game;
    unsigned long window = 0;
};

std::vector<std::string> readLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

TEST(RecordedGame, ReplaysHeadlesslyToTheStateItEndedIn) {
    ASSERT_TRUE(e2e::startServerOnce()) << "Xvfb could not be started";
    const std::string recording = e2e::scratchFolder() + "/game.jsonl";
    RecordedGame g;
    ASSERT_TRUE(g.start(recording)) << xsession::readFile(g.game.outputPath);

    // Paused: a camera from the menu bar, then play.
    g.clickAt(menuPlayers);
    g.clickAt(menuPlayerOneCamera);
    g.clickAt(menuPlayerOneSkyCam);
    g.key("Escape");
    double playStarted = xsession::secondsNow();
    // Player 1 jogs aside (left, then right) and looks about; player 2 zooms.
    g.holdButton(1);
    g.holdButton(3);
    for (int i = 0; i < 6; ++i) {
        g.tool({"xdotool", "mousemove_relative", "--", "12", "-4"});
        xsession::sleepSeconds(0.04);
    }
    g.holdKey("space", 0.3);
    g.holdKey("KP_Add", 0.3);
    // A pause that must not count as play time, and a bigger window.
    g.key("Escape");
    double pausedAt = xsession::secondsNow();
    xsession::sleepSeconds(0.4);
    g.key("Escape");
    double played = pausedAt - playStarted;
    g.tool({"xdotool", "windowsize", std::to_string(g.window), "800", "600"});
    // The cycles pass each other after 3.3 s of play; then player 2 turning right drives into
    // player 1's wall.
    xsession::sleepSeconds(std::max(0.0, 4.8 - played));
    g.holdKey("period");
    xsession::sleepSeconds(1.0);
    e2e::pressQuitKey(g.window, "F1");
    ASSERT_EQ(xsession::waitForExit(g.game, 15), 0) << xsession::readFile(g.game.outputPath);
    EXPECT_EQ(xsession::readFile(g.game.outputPath), "");

    std::vector<std::string> lines = readLines(recording);
    ASSERT_GT(lines.size(), 3u);
    json first = json::parse(lines.front());
    json end = json::parse(lines.back())["end"];
    EXPECT_GT(first["frequency"].get<long long>(), 0);
    std::vector<json> messages;
    bool button[2] = {false, false}, aimed = false, zoomed[2] = {false, false};
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        json j = json::parse(lines[i]);
        if (j.contains("message")) {
            for (const json& m :
                 j["message"].is_array() ? j["message"] : json::array({j["message"]})) {
                messages.push_back(m);
            }
        }
        for (int b : j.value("mouse", json::object()).value("buttons", std::vector<int>{})) {
            button[b] = true;
        }
        aimed = aimed || j.value("mouse", json::object()).contains("dx");
        for (int k : j.value("keys", std::vector<int>{})) {
            zoomed[0] = zoomed[0] || k == 0x4E;
            zoomed[1] = zoomed[1] || k == 0x39;
        }
    }
    json expected = json::parse(R"([{"command": 40032}, "esc", "esc", "esc"])");
    ASSERT_GE(messages.size(), 6u) << json(messages).dump();
    EXPECT_EQ(json(std::vector<json>(messages.begin(), messages.begin() + 4)), expected);
    EXPECT_TRUE(messages[4].contains("size")) << messages[4];
    EXPECT_EQ(messages.back(), "f1");
    EXPECT_TRUE(button[0] && button[1]) << "both of player 1's turn buttons";
    EXPECT_TRUE(aimed);
    EXPECT_TRUE(zoomed[0] && zoomed[1]);
    EXPECT_EQ(end["options"]["cameraDistance"][0], -500);
    EXPECT_EQ(end["players"][0]["openIndex"], 2);
    EXPECT_EQ(end["players"][1]["openIndex"], 1);
    EXPECT_EQ(end["match"]["score"], json::parse("[1, 0]")) << "player 2 crashed into the wall";

    ReplayRun run = runReplay(lines);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(static_cast<int>(run.passes.size()), end["passes"].get<int>());
}

void writeControls(const std::string& configHome, const std::string& text) {
    std::filesystem::create_directories(configHome + "/lightcycle");
    std::ofstream(configHome + "/lightcycle/controls.ini", std::ios::binary) << text;
}

// A recording holds the game's own key codes, whatever keys the player bound them to: it replays
// alike where another controls.ini (here a damaged one) is, and the replay tool says nothing of
// that file, as it never reads it.
TEST(RecordedGame, PlayedOnReboundKeysReplaysAlikeWhateverControlsTheReplayerHas) {
    ASSERT_TRUE(e2e::startServerOnce()) << "Xvfb could not be started";
    const std::string recording = e2e::scratchFolder() + "/rebound.jsonl";
    const std::string players = e2e::scratchFolder() + "/rebound-config";
    writeControls(players, "[player1]\nzoom = Z\nturn_left = J\n[player2]\nturn_right = L\n");
    RecordedGame g;
    ASSERT_TRUE(g.start(recording, players)) << xsession::readFile(g.game.outputPath);
    g.key("Escape");
    g.holdKey("z", 0.3);
    g.holdKey("j");
    g.holdKey("l");
    g.holdKey("KP_Add", 0.3); // bound to nothing now
    xsession::sleepSeconds(0.3);
    e2e::pressQuitKey(g.window, "F1");
    ASSERT_EQ(xsession::waitForExit(g.game, 15), 0) << xsession::readFile(g.game.outputPath);
    EXPECT_EQ(xsession::readFile(g.game.outputPath), "");

    std::vector<std::string> lines = readLines(recording);
    ASSERT_GT(lines.size(), 3u);
    bool zoomCode = false, leftButton = false, periodCode = false;
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        json j = json::parse(lines[i]);
        for (int b : j.value("mouse", json::object()).value("buttons", std::vector<int>{})) {
            leftButton = leftButton || b == 0;
        }
        for (int k : j.value("keys", std::vector<int>{})) {
            zoomCode = zoomCode || k == 0x4E;
            periodCode = periodCode || k == 0x34;
        }
    }
    EXPECT_TRUE(zoomCode) << "Z held reads as NumPad +";
    EXPECT_TRUE(leftButton) << "J held reads as player 1's left button";
    EXPECT_TRUE(periodCode) << "L held reads as .";
    json end = json::parse(lines.back())["end"];
    EXPECT_EQ(end["players"][0]["openIndex"], 1) << "player 1 turned once";
    EXPECT_EQ(end["players"][1]["openIndex"], 1) << "player 2 turned once";

    const std::string replayer = e2e::scratchFolder() + "/replayer-config";
    writeControls(replayer,
                  std::string("[player1]\nzoom = Space\nturn_left = Z\n\x01\0junk\n", 44));
    const char* before = std::getenv("XDG_CONFIG_HOME");
    const std::string kept = before != nullptr ? before : "";
    setenv("XDG_CONFIG_HOME", replayer.c_str(), 1);
    ReplayRun run = runReplay(lines);
    setenv("XDG_CONFIG_HOME", kept.c_str(), 1);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(static_cast<int>(run.passes.size()), end["passes"].get<int>());
}

// A named pipe is refused with one line and the game plays on unrecorded: with no reader, the
// open would wait for one before the window exists; with a reader that never reads, every pass
// would wait on the pipe once its buffer (here cut to one page) is full.
TEST(RecordedGame, APipeIsRefusedAndTheGamePlaysOn) {
    ASSERT_TRUE(e2e::startServerOnce()) << "Xvfb could not be started";
    for (bool reader : {false, true}) {
        SCOPED_TRACE(reader ? "a reader that never reads" : "no reader");
        const std::string pipe = e2e::scratchFolder() + "/pipe.jsonl";
        ::unlink(pipe.c_str());
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        int readEnd = -1;
        if (reader) {
            readEnd = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
            ASSERT_GE(readEnd, 0);
            ::fcntl(readEnd, F_SETPIPE_SZ, 4096);
        }
        RecordedGame g;
        const bool started = g.start(pipe);
        EXPECT_TRUE(started) << "no window: the game waits on the pipe";
        if (started) {
            g.key("Escape");
            xsession::sleepSeconds(1.5);
            e2e::pressQuitKey(g.window, "F1");
        }
        EXPECT_EQ(xsession::waitForExit(g.game, started ? 15 : 0), 0)
            << "the game hangs on the pipe";
        const std::string said = xsession::readFile(g.game.outputPath);
        EXPECT_EQ(said, "lightcycle: cannot record to " + pipe +
                            ": not a regular file; the game goes on without recording\n");
        if (reader) {
            char byte = 0;
            EXPECT_LE(::read(readEnd, &byte, 1), 0) << "the game wrote to the pipe";
            ::close(readEnd);
        }
    }
}

// The X server going away in the middle of a game ends the game as it does unrecorded, with
// status 1, and the recording with its end line: the last whole pass's state, which the replay
// reaches after the same passes. The server is killed at a few moments of play, so that it falls in
// different parts of a pass.
TEST(RecordedGame, TheDisplayGoingAwayEndsTheRecordingWithItsEndLine) {
    for (const double playSeconds : {0.4, 1.1, 2.3}) {
        SCOPED_TRACE("killed after " + std::to_string(playSeconds) + " s");
        xsession::Server own;
        ASSERT_TRUE(xsession::startServer(own)) << "Xvfb could not be started";
        const std::string recording = e2e::scratchFolder() + "/display_gone.jsonl";
        xsession::Process game;
        ASSERT_TRUE(xsession::startProcess(
            game, {requireEnv("LIGHTCYCLE_GAME"), "--record", recording, "--computer", "both"},
            e2e::generatedAssets(),
            {{"DISPLAY", own.name}, {"SDL_VIDEODRIVER", ""}, {"SDL_AUDIODRIVER", "dummy"}},
            e2e::scratchFolder() + "/display_gone.log"));
        // Once the frame rate is in the title, the game runs: ESC starts play.
        EXPECT_EQ(xsession::runTool(own, {"xdotool", "search", "--sync", "--name", "^EventLoop - ",
                                          "key", "--window", "%1", "Escape"}),
                  0);
        xsession::sleepSeconds(playSeconds);
        xsession::stopServer(own);
        const int status = xsession::waitForExit(game, 20);
        const std::string said = xsession::readFile(game.outputPath);
        EXPECT_EQ(status, 1) << said;
        EXPECT_EQ(said.find("terminate"), std::string::npos) << said;

        std::vector<std::string> lines = readLines(recording);
        ASSERT_GT(lines.size(), 2u);
        const json end = json::parse(lines.back(), nullptr, false);
        ASSERT_TRUE(end.is_object() && end.contains("end")) << lines.back();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("\"message\":\"esc\"") != std::string::npos;
        })) << "the game was played before the display went";
        // Every pass and the end state agree; the one thing the replay finds is that the game
        // had not quit when its recording ended, which is so.
        ReplayRun run = runReplay(lines);
        const int passes = end["end"]["passes"].get<int>();
        EXPECT_EQ(static_cast<int>(run.passes.size()), passes);
        EXPECT_EQ(run.errors, "lightcycle-replay: the game was still running when the recording "
                              "ended after pass " +
                                  std::to_string(passes) + "\n");
        EXPECT_EQ(run.status, 3) << run.errors;
    }
}

} // namespace
