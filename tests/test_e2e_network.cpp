// Two real games on this machine play a network game over UDP on 127.0.0.1, the computer
// driving each side's player, on SDL's offscreen video driver: a joiner with a wrong code is
// turned away with one line and status 1 while the host waits on; the right code connects;
// a flood of datagrams from a stranger, before and during play, lets nobody in and stops
// nothing; a side that vanishes is noticed.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/random.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/x_session.h"
#include "tests/support/test_files.h"

namespace {

void flood(uint16_t port, int count, uint64_t seed) {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    for (int k = 0; k < count; ++k) {
        uint8_t bytes[512];
        const size_t size = 1 + platform::nextRandom(seed) % sizeof bytes;
        for (size_t b = 0; b < size; ++b) {
            bytes[b] = static_cast<uint8_t>(platform::nextRandom(seed));
        }
        sendto(s, bytes, size, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    close(s);
}

} // namespace

TEST(NetworkPlay, TheRightCodeConnectsAndNobodyElseGetsIn) {
    const std::string game = requireEnv("LIGHTCYCLE_GAME");
    const std::string assets = e2e::generatedAssets();
    const std::string folder = e2e::scratchFolder();
    const uint16_t port = e2e::freeUdpPort();
    const std::string portText = std::to_string(port);

    xsession::Process host;
    ASSERT_TRUE(xsession::startProcess(host, {game, "--host", portText, "--computer", "1"}, assets,
                                       e2e::headless, folder + "/host.txt"));
    ASSERT_TRUE(e2e::waitForOutput(host, "--code ", 20)) << xsession::readFile(host.outputPath);
    const std::string out = xsession::readFile(host.outputPath);
    const std::string code = out.substr(out.find("--code ") + 7, 16);

    // A stranger's noise, then a joiner with a wrong code (by the host's name, which it looks
    // up): one line, status 1; the host waits.
    flood(port, 2000, 1);
    xsession::Process wrong;
    ASSERT_TRUE(xsession::startProcess(
        wrong, {game, "--join", "localhost:" + portText, "--code", "AAAA-BBBB-CCCC-D"}, assets,
        e2e::headless, folder + "/wrong.txt"));
    EXPECT_EQ(xsession::waitForExit(wrong, 30), 1) << xsession::readFile(wrong.outputPath);
    EXPECT_NE(xsession::readFile(wrong.outputPath).find("the code is wrong"), std::string::npos)
        << xsession::readFile(wrong.outputPath);
    ASSERT_TRUE(xsession::running(host)) << xsession::readFile(host.outputPath);

    // The right code, a second after the wrong one: in, and playing on both sides.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    xsession::Process joiner;
    ASSERT_TRUE(xsession::startProcess(
        joiner, {game, "--join", "127.0.0.1:" + portText, "--code", code, "--computer", "2"},
        assets, e2e::headless, folder + "/joiner.txt"));
    EXPECT_TRUE(e2e::waitForOutput(joiner, "connected, playing as player 2", 30))
        << xsession::readFile(joiner.outputPath);
    EXPECT_TRUE(e2e::waitForOutput(host, "connected, playing as player 1", 10))
        << xsession::readFile(host.outputPath);

    // Noise while they play: nobody else gets in, and the game goes on on both sides.
    flood(port, 5000, 2);
    xsession::Process late;
    ASSERT_TRUE(xsession::startProcess(late,
                                       {game, "--join", "127.0.0.1:" + portText, "--code", code},
                                       assets, e2e::headless, folder + "/late.txt"));
    EXPECT_EQ(xsession::waitForExit(late, 30), 1) << xsession::readFile(late.outputPath);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_TRUE(xsession::running(host));
    EXPECT_TRUE(xsession::running(joiner));
    EXPECT_EQ(xsession::readFile(host.outputPath).find("left"), std::string::npos)
        << xsession::readFile(host.outputPath);

    // The joiner vanishes: the host notices and goes back to its own game.
    kill(joiner.pid, SIGKILL);
    xsession::waitForExit(joiner, 5);
    EXPECT_TRUE(e2e::waitForOutput(host, "the network game ended", 15))
        << xsession::readFile(host.outputPath);
    EXPECT_TRUE(xsession::running(host));
    kill(host.pid, SIGKILL);
    xsession::waitForExit(host, 5);
}

// Two real windows on one X server, as two players at two machines: host, join, ESC on both, a
// turn each, a crash that scores on both screens, and one side leaving, which the other says.
TEST(NetworkPlay, TwoWindowsPlayARoundAndOneLeaves) {
    ASSERT_TRUE(e2e::startServerOnce()) << "Xvfb could not be started";
    const std::string game = requireEnv("LIGHTCYCLE_GAME");
    const std::string assets = e2e::generatedAssets();
    const std::string folder = e2e::scratchFolder();
    const std::string port = std::to_string(e2e::freeUdpPort());
    const std::map<std::string, std::string> onX = {
        {"DISPLAY", e2e::server.name}, {"SDL_VIDEODRIVER", ""}, {"SDL_AUDIODRIVER", "dummy"}};
    auto tool = [](const std::vector<std::string>& argv) {
        EXPECT_EQ(xsession::runTool(e2e::server, argv), 0) << argv[1];
    };
    std::string title;

    xsession::watchNewWindows();
    xsession::Process host;
    ASSERT_TRUE(xsession::startProcess(host, {game, "--host", port}, assets, onX,
                                       folder + "/host-window.txt"));
    const unsigned long hostWindow = xsession::waitForNewWindow("EventLoop", 20, title);
    ASSERT_NE(hostWindow, 0UL) << xsession::readFile(host.outputPath);
    ASSERT_TRUE(e2e::waitForOutput(host, "--code ", 20)) << xsession::readFile(host.outputPath);
    const std::string out = xsession::readFile(host.outputPath);
    const std::string code = out.substr(out.find("--code ") + 7, 16);

    xsession::watchNewWindows();
    xsession::Process joiner;
    ASSERT_TRUE(xsession::startProcess(joiner,
                                       {game, "--join", "127.0.0.1:" + port, "--code", code},
                                       assets, onX, folder + "/joiner-window.txt"));
    const unsigned long joinerWindow = xsession::waitForNewWindow("EventLoop", 20, title);
    ASSERT_NE(joinerWindow, 0UL) << xsession::readFile(joiner.outputPath);
    // Side by side, as far as the screen allows: a picture of a covered window shows the other.
    tool({"xdotool", "windowmove", std::to_string(joinerWindow), "384", "0"});
    ASSERT_TRUE(e2e::waitForOutput(joiner, "connected, playing as player 2", 20))
        << xsession::readFile(joiner.outputPath);
    ASSERT_TRUE(e2e::waitForOutput(host, "connected, playing as player 1", 10));

    // Each window shows its own player's view whole: 00 at the top middle, in its colour.
    xsession::sleepSeconds(0.5);
    const xsession::Image hostStart = xsession::grab(hostWindow);
    const xsession::Image joinerStart = xsession::grab(joinerWindow);
    const e2e::Half whole{e2e::viewHalf(hostStart, 0).top,
                          hostStart.height - e2e::viewHalf(hostStart, 0).top};
    EXPECT_GT(e2e::scoreInk(hostStart, whole, 0, -60, 60), 40) << "player 1's 00, host's window";
    EXPECT_GT(e2e::scoreInk(joinerStart, whole, 1, -60, 60), 40) << "player 2's 00, joiner's";

    tool({"xdotool", "key", "--window", std::to_string(hostWindow), "Escape"});
    tool({"xdotool", "key", "--window", std::to_string(joinerWindow), "Escape"});
    // The digits as they show in play, with the pause plaques gone.
    xsession::sleepSeconds(1.0);
    // At this size the hole of a 0 is wider than the gap between the digits: the two are split
    // at the middle of their ink instead; a 0 holds some 240 pixels of ink, a 1 under half.
    e2e::ScoreColumns hostDigits = e2e::scoreColumns(xsession::grab(hostWindow), whole, 0, 60);
    e2e::ScoreColumns joinerDigits = e2e::scoreColumns(xsession::grab(joinerWindow), whole, 1, 60);
    for (e2e::ScoreColumns* c : {&hostDigits, &joinerDigits}) {
        c->split = (c->first + c->last + 1) / 2;
    }
    // A turn each: the host's mouse, the joiner's keys.
    tool({"xdotool", "click", "--window", std::to_string(hostWindow), "1"});
    tool({"xdotool", "keydown", "--window", std::to_string(joinerWindow), "period"});
    xsession::sleepSeconds(0.06);
    tool({"xdotool", "keyup", "--window", std::to_string(joinerWindow), "period"});

    // Within the round's time, a crash scores on both screens.
    bool hostSaw = false, joinerSaw = false;
    const double begin = xsession::secondsNow();
    int hostShots = 0, joinerShots = 0;
    while (!(hostSaw && joinerSaw) && xsession::secondsNow() - begin < 30) {
        const xsession::Image h = xsession::grab(hostWindow);
        const xsession::Image j = xsession::grab(joinerWindow);
        const bool hostChanged = e2e::scoreDigitsDiffer(h, whole, 0, hostDigits, 80);
        const bool joinerChanged = e2e::scoreDigitsDiffer(j, whole, 1, joinerDigits, 80);
        hostShots = hostChanged ? hostShots + 1 : 0;
        joinerShots = joinerChanged ? joinerShots + 1 : 0;
        hostSaw = hostSaw || hostShots >= 2;
        joinerSaw = joinerSaw || joinerShots >= 2;
        xsession::sleepSeconds(0.05);
    }
    EXPECT_TRUE(hostSaw) << "no point on the host's screen\n"
                         << xsession::readFile(host.outputPath);
    // The cycles start 2,000 units apart at 300 a second: no crash comes within two seconds.
    EXPECT_GT(xsession::secondsNow() - begin, 2.0) << "a point seen before any crash could come";
    EXPECT_TRUE(joinerSaw) << "no point on the joiner's screen\n"
                           << xsession::readFile(joiner.outputPath);

    // The joiner quits with F1: the host says so within 2 s and plays on by itself.
    e2e::pressQuitKey(joinerWindow, "F1");
    EXPECT_EQ(xsession::waitForExit(joiner, 10), 0) << xsession::readFile(joiner.outputPath);
    EXPECT_TRUE(e2e::waitForOutput(host, "the other player left", 2.5))
        << xsession::readFile(host.outputPath);
    EXPECT_TRUE(xsession::running(host));
    e2e::pressQuitKey(hostWindow, "F1");
    EXPECT_EQ(xsession::waitForExit(host, 10), 0) << xsession::readFile(host.outputPath);
}
