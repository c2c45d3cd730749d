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

const std::map<std::string, std::string> headless = {
    {"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}, {"LP_NUM_THREADS", "1"}};

// A UDP port nobody on this machine holds now.
uint16_t freePort() {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t size = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
    close(s);
    return ntohs(a.sin_port);
}

// The output so far holds text, within seconds.
bool waitForText(const xsession::Process& p, const std::string& text, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (xsession::readFile(p.outputPath).find(text) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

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
    const uint16_t port = freePort();
    const std::string portText = std::to_string(port);

    xsession::Process host;
    ASSERT_TRUE(xsession::startProcess(host, {game, "--host", portText, "--computer", "1"}, assets,
                                       headless, folder + "/host.txt"));
    ASSERT_TRUE(waitForText(host, "--code ", 20)) << xsession::readFile(host.outputPath);
    const std::string out = xsession::readFile(host.outputPath);
    const std::string code = out.substr(out.find("--code ") + 7, 16);

    // A stranger's noise, then a joiner with a wrong code: one line, status 1; the host waits.
    flood(port, 2000, 1);
    xsession::Process wrong;
    ASSERT_TRUE(xsession::startProcess(
        wrong, {game, "--join", "127.0.0.1:" + portText, "--code", "AAAA-BBBB-CCCC-D"}, assets,
        headless, folder + "/wrong.txt"));
    EXPECT_EQ(xsession::waitForExit(wrong, 30), 1) << xsession::readFile(wrong.outputPath);
    EXPECT_NE(xsession::readFile(wrong.outputPath).find("the code is wrong"), std::string::npos)
        << xsession::readFile(wrong.outputPath);
    ASSERT_TRUE(xsession::running(host)) << xsession::readFile(host.outputPath);

    // The right code, a second after the wrong one: in, and playing on both sides.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    xsession::Process joiner;
    ASSERT_TRUE(xsession::startProcess(
        joiner, {game, "--join", "127.0.0.1:" + portText, "--code", code, "--computer", "2"},
        assets, headless, folder + "/joiner.txt"));
    EXPECT_TRUE(waitForText(joiner, "connected, playing as player 2", 30))
        << xsession::readFile(joiner.outputPath);
    EXPECT_TRUE(waitForText(host, "connected, playing as player 1", 10))
        << xsession::readFile(host.outputPath);

    // Noise while they play: nobody else gets in, and the game goes on on both sides.
    flood(port, 5000, 2);
    xsession::Process late;
    ASSERT_TRUE(xsession::startProcess(late,
                                       {game, "--join", "127.0.0.1:" + portText, "--code", code},
                                       assets, headless, folder + "/late.txt"));
    EXPECT_EQ(xsession::waitForExit(late, 30), 1) << xsession::readFile(late.outputPath);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_TRUE(xsession::running(host));
    EXPECT_TRUE(xsession::running(joiner));
    EXPECT_EQ(xsession::readFile(host.outputPath).find("left"), std::string::npos)
        << xsession::readFile(host.outputPath);

    // The joiner vanishes: the host notices and goes back to its own game.
    kill(joiner.pid, SIGKILL);
    xsession::waitForExit(joiner, 5);
    EXPECT_TRUE(waitForText(host, "the network game ended", 15))
        << xsession::readFile(host.outputPath);
    EXPECT_TRUE(xsession::running(host));
    kill(host.pid, SIGKILL);
    xsession::waitForExit(host, 5);
}
