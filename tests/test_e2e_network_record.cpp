// Two real games play a network game through the relay, each recording it; both recordings
// replay exactly, and on every tick both machines confirmed they hold the same inputs and, on
// every 60th, the same digest. A slow link and a lossy one confirm later and resend more, but
// the game they agree on is one.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/e2e/e2e_support.h"
#include "tests/e2e/x_session.h"
#include "tests/support/relay_process.h"
#include "tests/support/replay_run.h"
#include "tests/support/test_files.h"

namespace {

struct RecordedTick {
    int inputs[2];
    std::string check; // "" on a tick without one
};

// Every tick a recording stands for, by number.
std::map<long long, RecordedTick> recordedTicks(const std::string& path) {
    std::map<long long, RecordedTick> ticks;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const nlohmann::json j = nlohmann::json::parse(line);
        if (!j.contains("tick")) {
            continue;
        }
        const long long first = j["tick"].get<long long>();
        const int repeat = j.value("repeat", 1);
        for (int k = 0; k < repeat; ++k) {
            const bool last = k == repeat - 1;
            ticks[first + k] = RecordedTick{{j["inputs"][0].get<int>(), j["inputs"][1].get<int>()},
                                            last ? j.value("check", "") : ""};
        }
    }
    return ticks;
}

struct Condition {
    const char* name;
    std::vector<std::string> relay; // lightcycle-relay's options
};

// Round trips of 0, 40, 100 and 200 ms, with jitter, and 2% and 10% loss.
const Condition conditions[] = {
    {"a clean link", {}},
    {"20 ms each way, 5 ms jitter", {"--delay", "20", "--jitter", "5"}},
    {"50 ms each way, 10 ms jitter", {"--delay", "50", "--jitter", "10"}},
    {"100 ms each way, 20 ms jitter", {"--delay", "100", "--jitter", "20"}},
    {"2% loss", {"--delay", "10", "--loss", "0.02"}},
    {"10% loss", {"--delay", "10", "--loss", "0.10"}},
};

} // namespace

TEST(NetworkRecording, BothMachinesRecordOneGameThatReplays) {
    const std::string game = requireEnv("LIGHTCYCLE_GAME");
    const std::string assets = e2e::generatedAssets();
    const std::string folder = e2e::scratchFolder();
    int run = 0;
    for (const Condition& c : conditions) {
        SCOPED_TRACE(c.name);
        const std::string tag = std::to_string(++run);
        const uint16_t port = e2e::freeUdpPort();
        const std::string hostFile = folder + "/host" + tag + ".jsonl";
        const std::string joinerFile = folder + "/joiner" + tag + ".jsonl";

        xsession::Process host;
        ASSERT_TRUE(xsession::startProcess(
            host, {game, "--host", std::to_string(port), "--computer", "1", "--record", hostFile},
            assets, e2e::headless, folder + "/host" + tag + ".txt"));
        ASSERT_TRUE(e2e::waitForOutput(host, "--code ", 20)) << xsession::readFile(host.outputPath);
        const std::string out = xsession::readFile(host.outputPath);
        const std::string code = out.substr(out.find("--code ") + 7, 16);
        std::vector<std::string> relayOptions = c.relay;
        relayOptions.insert(relayOptions.end(), {"--seed", tag, "--seconds", "60"});
        RelayProcess relay(port, relayOptions);
        ASSERT_NE(relay.port(), 0);

        xsession::Process joiner;
        ASSERT_TRUE(
            xsession::startProcess(joiner,
                                   {game, "--join", "127.0.0.1:" + std::to_string(relay.port()),
                                    "--code", code, "--computer", "2", "--record", joinerFile},
                                   assets, e2e::headless, folder + "/joiner" + tag + ".txt"));
        EXPECT_TRUE(e2e::waitForOutput(joiner, "connected, playing as player 2", 30))
            << xsession::readFile(joiner.outputPath);
        EXPECT_TRUE(e2e::waitForOutput(host, "connected, playing as player 1", 10))
            << xsession::readFile(host.outputPath);
        std::this_thread::sleep_for(std::chrono::seconds(10));

        // The joiner quits as from the terminal; the host hears it leave and goes back to its
        // own game, which ends its recording; then it quits too.
        kill(joiner.pid, SIGTERM);
        EXPECT_EQ(xsession::waitForExit(joiner, 15), 0) << xsession::readFile(joiner.outputPath);
        EXPECT_TRUE(e2e::waitForOutput(host, "the network game ended", 15))
            << xsession::readFile(host.outputPath);
        kill(host.pid, SIGTERM);
        EXPECT_EQ(xsession::waitForExit(host, 15), 0) << xsession::readFile(host.outputPath);
        relay.kill();

        for (const std::string& file : {hostFile, joinerFile}) {
            const ReplayRun replayed = runReplayFile(file);
            EXPECT_EQ(replayed.status, 0) << file << ": " << replayed.errors;
        }
        const auto hostTicks = recordedTicks(hostFile);
        const auto joinerTicks = recordedTicks(joinerFile);
        // Ten seconds at 120 ticks a second, less the start and what was not yet confirmed.
        EXPECT_GT(hostTicks.size(), 600u);
        EXPECT_GT(joinerTicks.size(), 600u);
        int checksCompared = 0;
        for (const auto& [tick, ours] : hostTicks) {
            const auto theirs = joinerTicks.find(tick);
            if (theirs == joinerTicks.end()) {
                continue;
            }
            EXPECT_EQ(ours.inputs[0], theirs->second.inputs[0]) << "tick " << tick;
            EXPECT_EQ(ours.inputs[1], theirs->second.inputs[1]) << "tick " << tick;
            EXPECT_EQ(ours.check.empty(), tick % 60 != 0) << "tick " << tick;
            EXPECT_EQ(ours.check, theirs->second.check) << "tick " << tick;
            checksCompared += ours.check.empty() ? 0 : 1;
        }
        EXPECT_GE(checksCompared, 9);
    }
}
