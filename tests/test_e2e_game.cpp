// The real game on a private X server, played through real X input events and watched through
// its title, its pixels and its exit status.
#include <gtest/gtest.h>
#include <signal.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"

using xsession::Image;

namespace {

// Window coordinates of the menu items, as the menu bar lays them out at the top-left.
struct Point {
    int x, y;
};
constexpr Point menuFile{25, 9}, menuExit{25, 33};
constexpr Point menuGame{69, 9}, menuEffects{80, 76}, menuDarknessOn{212, 76};
constexpr Point menuPlayers{124, 9}, menuPlayerOneCamera{150, 33}, menuPlayerOneSkyCam{318, 68};

class GameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(e2e::startServerOnce()) << "Xvfb could not be started";
        startGame(requireEnv("LIGHTCYCLE_GAME"), e2e::generatedAssets());
    }

    void TearDown() override {
        if (HasFailure() && window != 0) {
            const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            std::string name = std::string(info->test_suite_name()) + "." + info->name();
            for (char& c : name) {
                c = (c == '/' ? '_' : c);
            }
            std::string kept = e2e::keepScreenshot(xsession::grab(window), name);
            if (!kept.empty()) {
                std::printf("screenshot kept: %s\n", kept.c_str());
            }
            std::printf("game output:\n%s\n", xsession::readFile(game.outputPath).c_str());
        }
        if (game.pid > 0) {
            xsession::waitForExit(game, 0);
        }
    }

    // arguments follow the binary; environment adds to (or overrides) the game's usual one.
    void startGame(const std::string& binary, const std::string& folder,
                   const std::vector<std::string>& arguments = {},
                   const std::map<std::string, std::string>& environment = {}) {
        xsession::watchNewWindows();
        std::vector<std::string> argv{binary};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::map<std::string, std::string> env{
            {"DISPLAY", e2e::server.name}, {"SDL_VIDEODRIVER", ""}, {"SDL_AUDIODRIVER", "dummy"}};
        for (const auto& [name, value] : environment) {
            env[name] = value;
        }
        ASSERT_TRUE(
            xsession::startProcess(game, argv, folder, env, e2e::scratchFolder() + "/game.log"));
        window = xsession::waitForNewWindow("EventLoop", 20, firstTitle);
        ASSERT_NE(window, 0UL) << "no game window appeared\n"
                               << xsession::readFile(game.outputPath);
        // The first frames are on the screen once the frame-rate title has been set.
        ASSERT_TRUE(waitForFrameRateTitle()) << xsession::windowTitle(window);
    }

    bool waitForFrameRateTitle() {
        static const std::regex rate(R"(EventLoop - [0-9]+\.[0-9] fps)");
        double deadline = xsession::secondsNow() + 20;
        while (xsession::secondsNow() < deadline) {
            if (std::regex_match(xsession::windowTitle(window), rate)) {
                return true;
            }
            xsession::sleepSeconds(0.01);
        }
        return false;
    }

    void tool(const std::vector<std::string>& argv) {
        ASSERT_EQ(xsession::runTool(e2e::server, argv), 0) << argv[0] << " " << argv[1];
    }
    void key(const std::string& name) {
        tool({"xdotool", "key", "--window", std::to_string(window), name});
    }
    // Held for a few frames, so that the game's per-frame reading of the keys sees it.
    void holdKey(const std::string& name) {
        tool({"xdotool", "keydown", "--window", std::to_string(window), name});
        xsession::sleepSeconds(0.06);
        tool({"xdotool", "keyup", "--window", std::to_string(window), name});
    }
    void holdButton(int button) {
        tool({"xdotool", "mousedown", "--window", std::to_string(window), std::to_string(button)});
        xsession::sleepSeconds(0.06);
        tool({"xdotool", "mouseup", "--window", std::to_string(window), std::to_string(button)});
    }
    // The pointer moves there for real, then the button is pressed where it is.
    void clickAt(Point p) {
        tool({"xdotool", "mousemove", "--window", std::to_string(window), std::to_string(p.x),
              std::to_string(p.y), "click", "1"});
        xsession::sleepSeconds(0.25);
    }
    Image shotAfter(double seconds) {
        xsession::sleepSeconds(seconds);
        return xsession::grab(window);
    }
    int exitStatus(double seconds = 15) { return xsession::waitForExit(game, seconds); }

    xsession::Process game;
    unsigned long window = 0;
    std::string firstTitle;
};

TEST_F(GameTest, TitleStartsPlainThenShowsTheFrameRate) {
    EXPECT_EQ(firstTitle, "EventLoop");
    EXPECT_TRUE(waitForFrameRateTitle()) << xsession::windowTitle(window);
}

// The desktop shows the game's own icon for its window.
TEST_F(GameTest, WindowCarriesTheGameIcon) {
    std::vector<unsigned long> icon = xsession::windowCardinals(window, "_NET_WM_ICON", 2);
    ASSERT_EQ(icon.size(), 2u) << "no icon on the window";
    EXPECT_EQ(icon[0], 64u);
    EXPECT_EQ(icon[1], 64u);
}

TEST_F(GameTest, StartsPausedWithBothPlaquesAndAStillScene) {
    Image a = shotAfter(0.2);
    Image b = shotAfter(0.3);
    e2e::Half upper = e2e::viewHalf(a, 0), lower = e2e::viewHalf(a, 1);
    e2e::Census top = e2e::census(a, upper.top, upper.height);
    e2e::Census bottom = e2e::census(a, lower.top, lower.height);
    // Player 1's plaque is red, player 2's blue, each in its own half.
    EXPECT_GT(top.red, 4000);
    EXPECT_LT(top.blue, top.red / 10);
    EXPECT_GT(bottom.blue, 4000);
    EXPECT_LT(bottom.red, bottom.blue / 10);
    // Nothing moves while paused.
    EXPECT_LT(e2e::bandDifference(a, upper.top, b, upper.top, upper.height * 2), 200);
}

TEST_F(GameTest, EscapeStartsPlayAndTheCyclesMove) {
    Image paused = shotAfter(0.1);
    key("Escape");
    Image a = shotAfter(0.3);
    Image b = shotAfter(0.3);
    e2e::Half upper = e2e::viewHalf(a, 0), lower = e2e::viewHalf(a, 1);
    // A loaded machine can stall the game for a moment: the motion has two seconds to show.
    for (int i = 0;
         i < 6 && (e2e::bandDifference(a, upper.top, b, upper.top, upper.height) <= 1000 ||
                   e2e::bandDifference(a, lower.top, b, lower.top, lower.height) <= 1000);
         ++i) {
        b = shotAfter(0.3);
    }
    EXPECT_LT(e2e::census(a, upper.top, upper.height).red,
              e2e::census(paused, upper.top, upper.height).red / 2)
        << "the red plaque should be gone";
    EXPECT_GT(e2e::bandDifference(a, upper.top, b, upper.top, upper.height), 1000);
    EXPECT_GT(e2e::bandDifference(a, lower.top, b, lower.top, lower.height), 1000);
}

// Both cycles start mirrored, so until someone turns both views show the same scene; a turn
// makes the turning player's view differ, and its trail then runs across the other's view.
struct TurnCase {
    const char* name;
    int player;        // who turns
    const char* input; // "button" (held a few frames), "click" (shorter than a frame) or a key
};

class TurnTest : public GameTest, public ::testing::WithParamInterface<TurnCase> {};

TEST_P(TurnTest, TurnsOnlyThatPlayersView) {
    key("Escape");
    Image before = shotAfter(0.25);
    e2e::Half upper = e2e::viewHalf(before, 0), lower = e2e::viewHalf(before, 1);
    long mirroredBefore = e2e::bandDifference(before, upper.top, before, lower.top, upper.height);
    if (std::string(GetParam().input) == "button") {
        holdButton(1);
    } else if (std::string(GetParam().input) == "click") {
        // Pressed and released while the game is held still, so that both reach it between
        // two of its frames, however fast it draws.
        kill(game.pid, SIGSTOP);
        tool({"xdotool", "click", "--window", std::to_string(window), "1"});
        xsession::sleepSeconds(0.1);
        kill(game.pid, SIGCONT);
    } else {
        holdKey(GetParam().input);
    }
    Image after = shotAfter(0.7);
    long mirroredAfter = e2e::bandDifference(after, upper.top, after, lower.top, upper.height);
    EXPECT_LT(mirroredBefore, 1000);
    EXPECT_GT(mirroredAfter, mirroredBefore + 2000);
    // The turner's trail now crosses the other view sideways: its colour spreads wide there.
    const e2e::Half& otherView = GetParam().player == 0 ? lower : upper;
    e2e::Census other = e2e::census(after, otherView.top, otherView.height);
    e2e::Census own =
        e2e::census(after, (GetParam().player == 0 ? upper : lower).top, upper.height);
    long turnerColourInOther = GetParam().player == 0 ? other.red : other.blue;
    long otherColourInOwn = GetParam().player == 0 ? own.blue : own.red;
    EXPECT_GT(turnerColourInOther, otherColourInOwn + 20);
}

INSTANTIATE_TEST_SUITE_P(Players, TurnTest,
                         ::testing::Values(TurnCase{"LeftClickTurnsPlayerOne", 0, "button"},
                                           TurnCase{"ClickShorterThanAFrameTurnsPlayerOne", 0,
                                                    "click"},
                                           TurnCase{"CommaTurnsPlayerTwo", 1, "comma"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameTest, MenuSkyCamChangesOnlyTheUpperView) {
    Image before = shotAfter(0.1);
    clickAt(menuPlayers);
    clickAt(menuPlayerOneCamera);
    clickAt(menuPlayerOneSkyCam);
    Image after = shotAfter(0.3);
    e2e::Half upper = e2e::viewHalf(before, 0), lower = e2e::viewHalf(before, 1);
    EXPECT_GT(e2e::bandDifference(before, upper.top, after, upper.top, upper.height), 5000);
    EXPECT_LT(e2e::bandDifference(before, lower.top, after, lower.top, lower.height), 200);
}

TEST_F(GameTest, MenuDarknessDarkensBothViews) {
    Image before = shotAfter(0.1);
    clickAt(menuGame);
    clickAt(menuEffects);
    clickAt(menuDarknessOn);
    Image after = shotAfter(0.3);
    for (int player = 0; player < 2; ++player) {
        e2e::Half half = e2e::viewHalf(before, player);
        double was = e2e::census(before, half.top, half.height).brightness;
        double now = e2e::census(after, half.top, half.height).brightness;
        EXPECT_LT(now, was * 0.7) << "player " << player + 1 << ": " << was << " -> " << now;
    }
}

// While playing, mouse buttons turn player 1: clicks where the menu bar is must not reach it.
TEST_F(GameTest, ClicksWhilePlayingNeverChooseFromTheMenuBar) {
    key("Escape");
    Image before = shotAfter(0.2);
    clickAt(menuGame);
    clickAt(menuEffects);
    clickAt(menuDarknessOn);
    Image after = shotAfter(0.3);
    e2e::Half lower = e2e::viewHalf(before, 1);
    double was = e2e::census(before, lower.top, lower.height).brightness;
    double now = e2e::census(after, lower.top, lower.height).brightness;
    EXPECT_GT(now, was * 0.8) << "player 2's view darkened: " << was << " -> " << now;
}

// ESC goes to an open menu first: it closes the menu, and only the next one starts play.
TEST_F(GameTest, EscapeWithAMenuOpenClosesItAndKeepsThePause) {
    Image before = shotAfter(0.1);
    clickAt(menuGame);
    key("Escape");
    Image closed = shotAfter(0.3);
    e2e::Half upper = e2e::viewHalf(before, 0);
    EXPECT_LT(e2e::bandDifference(before, upper.top, closed, upper.top, upper.height), 200)
        << "the menu should be closed and the scene still";
    key("Escape");
    Image playing = shotAfter(0.3);
    EXPECT_LT(e2e::census(playing, upper.top, upper.height).red,
              e2e::census(before, upper.top, upper.height).red / 2)
        << "the second ESC starts play";
}

// While playing, a menu opened by its letter could not be used: the letter opens nothing, so
// the next ESC pauses the game.
TEST_F(GameTest, AltLetterWhilePlayingOpensNoMenu) {
    key("Escape");
    xsession::sleepSeconds(0.2);
    key("alt+f");
    xsession::sleepSeconds(0.2);
    key("Escape");
    Image a = shotAfter(0.3);
    Image b = shotAfter(0.3);
    for (int player = 0; player < 2; ++player) {
        e2e::Half half = e2e::viewHalf(a, player);
        EXPECT_LT(e2e::bandDifference(a, half.top, b, half.top, half.height), 200)
            << "player " << player + 1 << "'s view still moves";
    }
}

TEST_F(GameTest, ResizedWindowKeepsBothViewsFillingTheirHalves) {
    tool({"xdotool", "windowsize", std::to_string(window), "800", "600"});
    Image after = shotAfter(0.6);
    ASSERT_EQ(after.width, 800);
    ASSERT_EQ(after.height, 600);
    for (int player = 0; player < 2; ++player) {
        e2e::Half half = e2e::viewHalf(after, player);
        // The grid floor reaches the bottom rows of each half and the plaque sits in it.
        e2e::Census bottomRows = e2e::census(after, half.top + half.height - 12, 10);
        e2e::Census whole = e2e::census(after, half.top, half.height);
        EXPECT_GT(bottomRows.cyan, 200) << "player " << player + 1;
        EXPECT_GT(player == 0 ? whole.red : whole.blue, 4000) << "player " << player + 1;
    }
}

// Every way out of the game ends it cleanly, with status 0.
struct QuitCase {
    const char* name;
    void (*quit)(GameTest& test);
};

class QuitTest : public GameTest, public ::testing::WithParamInterface<QuitCase> {
  public:
    using GameTest::clickAt;
    using GameTest::game;
    using GameTest::key;
    using GameTest::window;
};

TEST_P(QuitTest, EndsWithStatusZero) {
    GetParam().quit(*this);
    EXPECT_EQ(exitStatus(), 0) << xsession::readFile(game.outputPath);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, QuitTest,
    ::testing::Values(
        QuitCase{"F1WhilePaused",
                 [](GameTest& t) {
                     auto& q = static_cast<QuitTest&>(t);
                     e2e::pressQuitKey(q.window, "F1");
                 }},
        QuitCase{"F1WhilePlaying",
                 [](GameTest& t) {
                     auto& q = static_cast<QuitTest&>(t);
                     q.key("Escape");
                     xsession::sleepSeconds(0.3);
                     e2e::pressQuitKey(q.window, "F1");
                 }},
        QuitCase{"FileExit",
                 [](GameTest& t) {
                     auto& q = static_cast<QuitTest&>(t);
                     q.clickAt(menuFile);
                     q.clickAt(menuExit);
                 }},
        QuitCase{"CloseButton",
                 [](GameTest& t) {
                     EXPECT_TRUE(xsession::requestClose(static_cast<QuitTest&>(t).window));
                 }},
        QuitCase{"Sigterm", [](GameTest& t) { kill(static_cast<QuitTest&>(t).game.pid, SIGTERM); }},
        QuitCase{"Sigint", [](GameTest& t) { kill(static_cast<QuitTest&>(t).game.pid, SIGINT); }},
        // The terminal that started the game closes.
        QuitCase{"Sighup", [](GameTest& t) { kill(static_cast<QuitTest&>(t).game.pid, SIGHUP); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The pixels of columns [from, width) of an image, as an image of their own.
Image columnsFrom(const Image& image, int from) {
    Image part;
    part.width = image.width - from;
    part.height = image.height;
    for (int y = 0; y < image.height; ++y) {
        const uint8_t* row = image.at(from, y);
        part.rgb.insert(part.rgb.end(), row, row + part.width * 3);
    }
    return part;
}

// Each test starts the game itself, with its own arguments or environment.
class OwnStartTest : public GameTest {
  protected:
    void SetUp() override { ASSERT_TRUE(e2e::startServerOnce()) << "Xvfb could not be started"; }
};

// Without a sound device the game says so once, in its own words, and the sound library's own
// complaints stay off the terminal. ALSA is pointed at a device that exists nowhere.
TEST_F(OwnStartTest, WithoutASoundDeviceSaysSoInOneLine) {
    startGame(requireEnv("LIGHTCYCLE_GAME"), e2e::generatedAssets(), {},
              {{"SDL_AUDIODRIVER", "alsa"}, {"AUDIODEV", "lightcycle_no_such_device"}});
    key("Escape");
    xsession::sleepSeconds(0.5);
    e2e::pressQuitKey(window, "F1");
    ASSERT_EQ(exitStatus(), 0);
    std::string output = xsession::readFile(game.outputPath);
    const std::string line = "no sound device: playing without sound";
    size_t first = output.find(line);
    ASSERT_NE(first, std::string::npos) << output;
    EXPECT_EQ(output.find(line, first + 1), std::string::npos) << output;
    EXPECT_EQ(output.find("ALSA lib"), std::string::npos) << output;
}

// Game > Controls... end to end: player 1's zoom moved to Z in the dialog is kept in the
// player's file and zooms the upper view, which Z did not do before. Until someone turns both
// views show the same scene, so a zoom shows as the upper view differing from the lower.
TEST_F(OwnStartTest, ZoomReboundToZInTheControlsDialogZooms) {
    constexpr Point menuControls{90, 97}, playerOneZoomKey{293, 186};
    const std::string config = e2e::scratchFolder() + "/controls-config";
    startGame(requireEnv("LIGHTCYCLE_GAME"), e2e::generatedAssets(), {},
              {{"XDG_CONFIG_HOME", config}});
    auto mirroredWhileZHeld = [this] {
        tool({"xdotool", "keydown", "--window", std::to_string(window), "z"});
        Image held = shotAfter(0.6);
        tool({"xdotool", "keyup", "--window", std::to_string(window), "z"});
        e2e::Half upper = e2e::viewHalf(held, 0), lower = e2e::viewHalf(held, 1);
        return e2e::bandDifference(held, upper.top, held, lower.top, upper.height);
    };
    key("Escape");
    xsession::sleepSeconds(0.2);
    const long before = mirroredWhileZHeld();
    EXPECT_LT(before, 1000) << "Z zoomed before it was bound";
    key("Escape");
    xsession::sleepSeconds(0.2); // paused: the pointer is free for the menu
    clickAt(menuGame);
    clickAt(menuControls);
    clickAt(playerOneZoomKey);
    key("z");
    xsession::sleepSeconds(0.3);
    const std::string written = xsession::readFile(config + "/lightcycle/controls.ini");
    EXPECT_NE(written.find("[player1]\nturn_left = none\nturn_right = none\nzoom = Z\n"),
              std::string::npos)
        << written;
    key("Escape"); // closes the dialog
    key("Escape"); // plays
    xsession::sleepSeconds(0.2);
    const long after = mirroredWhileZHeld();
    EXPECT_GT(after, before + 2000) << "holding Z did not zoom player 1's view";
    e2e::pressQuitKey(window, "F1");
    EXPECT_EQ(exitStatus(), 0);
}

// Alt+F answering the dialog binds Left Alt and opens no File menu: the first ESC then closes
// the dialog (an open menu would take it) and the second plays.
TEST_F(OwnStartTest, AltLetterAnsweringTheControlsDialogOpensNoMenu) {
    constexpr Point menuControls{90, 97}, playerOneZoomKey{293, 186};
    const std::string config = e2e::scratchFolder() + "/controls-alt";
    startGame(requireEnv("LIGHTCYCLE_GAME"), e2e::generatedAssets(), {},
              {{"XDG_CONFIG_HOME", config}});
    key("Escape");
    xsession::sleepSeconds(0.2);
    key("Escape");
    xsession::sleepSeconds(0.2); // paused: the pointer is free for the menu
    clickAt(menuGame);
    clickAt(menuControls);
    clickAt(playerOneZoomKey);
    key("alt+f");
    xsession::sleepSeconds(0.3);
    const std::string written = xsession::readFile(config + "/lightcycle/controls.ini");
    EXPECT_NE(written.find("\nzoom = Left Alt\n"), std::string::npos) << written;
    key("Escape");
    key("Escape");
    Image a = shotAfter(0.3);
    Image b = shotAfter(0.3);
    e2e::Half upper = e2e::viewHalf(a, 0);
    EXPECT_GT(e2e::bandDifference(a, upper.top, b, upper.top, upper.height), 200)
        << "two ESCs should have closed the dialog and started play";
    e2e::pressQuitKey(window, "F1");
    EXPECT_EQ(exitStatus(), 0);
}

// A desktop that offers fullscreen, as players have; a bare X server has no window manager to
// ask.
class FullscreenTest : public OwnStartTest {
  protected:
    void SetUp() override {
        OwnStartTest::SetUp();
        ASSERT_TRUE(xsession::startProcess(desktop, {requireEnv("LIGHTCYCLE_TEST_DESKTOP")},
                                           e2e::scratchFolder(), {{"DISPLAY", e2e::server.name}},
                                           e2e::scratchFolder() + "/desktop.log"));
        double deadline = xsession::secondsNow() + 10;
        while (xsession::readFile(desktop.outputPath).find("ready") == std::string::npos) {
            ASSERT_LT(xsession::secondsNow(), deadline) << xsession::readFile(desktop.outputPath);
            xsession::sleepSeconds(0.02);
        }
    }
    void TearDown() override {
        GameTest::TearDown();
        if (desktop.pid > 0) {
            kill(desktop.pid, SIGTERM);
            xsession::waitForExit(desktop, 5);
        }
    }

    void start(const std::vector<std::string>& arguments = {}) {
        startGame(requireEnv("LIGHTCYCLE_GAME"), e2e::generatedAssets(), arguments);
    }

    // Waits for the window to take that size, then checks that both views fill it to the right
    // edge: the grid floor shows in the right-most columns of each half.
    void expectWindowFilledAt(int width, int height, const std::string& when) {
        SCOPED_TRACE(when);
        int x = 0, y = 0, w = 0, h = 0;
        double deadline = xsession::secondsNow() + 5;
        while (xsession::windowGeometry(window, x, y, w, h) && (w != width || h != height) &&
               xsession::secondsNow() < deadline) {
            xsession::sleepSeconds(0.02);
        }
        ASSERT_EQ(w, width);
        ASSERT_EQ(h, height);
        Image shot = shotAfter(0.5);
        ASSERT_EQ(shot.width, width);
        Image right = columnsFrom(shot, width - 150);
        for (int player = 0; player < 2; ++player) {
            e2e::Half half = e2e::viewHalf(shot, player);
            EXPECT_GT(e2e::census(right, half.top, half.height).cyan, 300)
                << "player " << player + 1 << "'s view stops short of the right edge";
        }
    }

    xsession::Process desktop;
};

constexpr int screenWidth = 1024, screenHeight = 768;

class FullscreenKeyTest : public FullscreenTest,
                          public ::testing::WithParamInterface<const char*> {};

TEST_P(FullscreenKeyTest, SwitchesToFullscreenAndBackToTheOldSize) {
    start();
    expectWindowFilledAt(640, 480, "at start");
    key(GetParam());
    expectWindowFilledAt(screenWidth, screenHeight, "fullscreen");
    key(GetParam());
    expectWindowFilledAt(640, 480, "back in the window");
}

INSTANTIATE_TEST_SUITE_P(Keys, FullscreenKeyTest, ::testing::Values("F11", "alt+Return"),
                         [](const auto& info) {
                             return std::string(info.param) == "F11" ? "F11" : "AltEnter";
                         });

TEST_F(FullscreenTest, StartsFullscreenWithTheOptionAndLeavesForTheWindowSize) {
    start({"--fullscreen"});
    expectWindowFilledAt(screenWidth, screenHeight, "at start");
    key("F11");
    expectWindowFilledAt(640, 480, "back in the window");
}

using e2e::scoreColumns;
using e2e::ScoreColumns;
using e2e::scoreDigitsDiffer;
using e2e::scoreInk;

// One person against the computer: player 1 only presses ESC and never turns; player 2 turns by
// itself, and the round ends with a crash and a point on the board.
class ComputerGameTest : public GameTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(e2e::startServerOnce()) << "Xvfb could not be started";
        // Both ride at the far wall from the start, player 2 as far as player 1; Hard turns
        // before it reaches its wall, player 1 never does.
        startGame(requireEnv("LIGHTCYCLE_GAME"), e2e::generatedAssets(),
                  {"--computer", "2", "--skill", "hard"});
    }
};

TEST_F(ComputerGameTest, PlayerTwoTurnsByItselfUntilTheRoundEndsWithAScore) {
    Image start = shotAfter(0.2);
    key("Escape");
    e2e::Half upper = e2e::viewHalf(start, 0), lower = e2e::viewHalf(start, 1);
    const long mirroredAtStart =
        e2e::bandDifference(start, upper.top, start, lower.top, upper.height);
    const ScoreColumns upperDigits = scoreColumns(start, upper, 0);
    const ScoreColumns lowerDigits = scoreColumns(start, lower, 1);
    double turnedAt = -1, scoredAt = -1;
    int changedShots = 0;
    const double begin = xsession::secondsNow();
    while (scoredAt < 0 && xsession::secondsNow() - begin < 25) {
        Image now = xsession::grab(window);
        const double t = xsession::secondsNow() - begin;
        // Nobody touched player 1, so until a crash only player 2's own turns break the mirror.
        if (turnedAt < 0 && e2e::bandDifference(now, upper.top, now, lower.top, upper.height) >
                                mirroredAtStart + 2000) {
            turnedAt = t;
        }
        // A new digit stays: two pictures in a row must show it.
        const bool changed = scoreDigitsDiffer(now, upper, 0, upperDigits) ||
                             scoreDigitsDiffer(now, lower, 1, lowerDigits);
        changedShots = changed ? changedShots + 1 : 0;
        if (changedShots == 2) {
            scoredAt = t;
        }
        xsession::sleepSeconds(0.02);
    }
    EXPECT_LT(mirroredAtStart, 1000);
    EXPECT_GT(scoreInk(start, upper, 0), 20) << "player 1's 00 should show";
    EXPECT_GT(scoreInk(start, lower, 1), 20) << "player 2's 00 should show";
    EXPECT_FALSE(scoreDigitsDiffer(start, upper, 0, upperDigits) ||
                 scoreDigitsDiffer(start, lower, 1, lowerDigits));
    ASSERT_GE(scoredAt, 0) << "no point was scored";
    ASSERT_GE(turnedAt, 0) << "player 2 never turned";
    EXPECT_LT(turnedAt, scoredAt) << "player 2 should turn before the round ends";
}

TEST(NoDisplay, SaysWhyInOneLineAndFails) {
    xsession::Process game;
    std::string log = e2e::scratchFolder() + "/nodisplay.log";
    ASSERT_TRUE(xsession::startProcess(game, {requireEnv("LIGHTCYCLE_GAME")},
                                       e2e::generatedAssets(),
                                       {{"DISPLAY", ""},
                                        {"WAYLAND_DISPLAY", ""},
                                        {"SDL_VIDEODRIVER", ""},
                                        {"SDL_AUDIODRIVER", "dummy"}},
                                       log));
    int status = xsession::waitForExit(game, 10);
    EXPECT_TRUE(status > 0 && status < 128) << "status " << status << " (-1: still running)";
    std::string output = xsession::readFile(log);
    ASSERT_FALSE(output.empty());
    EXPECT_EQ(output.find('\n'), output.size() - 1) << output;
}

} // namespace
