// Joins across the lab's home routers over ICE: a host and a joiner behind every pair of router
// kinds meet through the broker by the code alone, connect, and trade datagrams and reliable
// messages for a few seconds. With a relay set every pair connects; without one, every pair a
// punched hole can serve connects and the rest fail within 10 s. The matrix and the times are
// printed for docs/network.md.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <thread>

#include "support/lab.h"

namespace {

struct PairResult {
    int hostStatus = -1, joinerStatus = -1;
    std::string hostLine, joinerLine; // the last line each printed: "connected ..." or "failed ..."
    long joinerMs = -1;               // from the joiner's start to connected, or to its failure
    std::string path;
};

std::string peerPath() {
    const char* path = std::getenv("LIGHTCYCLE_LAB_PEER");
    return path != nullptr ? path : "lightcycle-lab-peer";
}

std::string lastLine(LabProcess& process, int timeoutMs, std::string* all) {
    std::string line, last;
    while (readProcessLine(process, line, timeoutMs)) {
        last = line;
        *all += line + "\n";
    }
    return last;
}

// The number after a word in a peer's line ("connected 553 ..." gives 553 for "connected").
long numberAfter(const std::string& line, const std::string& word) {
    std::istringstream words(line);
    std::string token;
    while (words >> token) {
        if (token == word && words >> token) {
            return std::strtol(token.c_str(), nullptr, 10);
        }
    }
    return -1;
}

std::string wordAfter(const std::string& line, const std::string& word) {
    std::istringstream words(line);
    std::string token;
    while (words >> token) {
        if (token == word && words >> token) {
            return token;
        }
    }
    return "";
}

// Whether a hole can be punched between the two kinds: both must keep one mapping for every
// destination, and neither may block UDP.
bool punchable(RouterKind kind) {
    return kind == RouterKind::linuxDefault || kind == RouterKind::upnp ||
           kind == RouterKind::carrierGrade;
}

class IceAcrossRouters : public LabTest {
  protected:
    // One host kind against every joiner kind at once: five pairs side by side.
    std::map<RouterKind, PairResult> runRow(RouterKind hostKind, bool relay, bool map = false) {
        std::vector<std::string> options = {"--seconds", "3", "--bound", "12"};
        if (relay) {
            options.insert(options.end(), {"--turn", std::string(labTurnUser) + ":" +
                                                         labTurnPassword + "@" + labRelayAddress});
        } else {
            options.insert(options.end(), {"--stun", labStunAddress});
        }
        std::map<RouterKind, LabProcess> hosts, joiners;
        auto arguments = [&](const char* role, RouterKind joinerKind) {
            std::vector<std::string> words = {peerPath(),
                                              "ice",
                                              role,
                                              "CODE" + std::to_string(static_cast<int>(hostKind)) +
                                                  std::to_string(static_cast<int>(joinerKind)) +
                                                  (relay ? "R" : "D"),
                                              labRelayAddress,
                                              std::to_string(labMqttPort)};
            words.insert(words.end(), options.begin(), options.end());
            if (map && std::string(role) == "host") {
                words.push_back("--map");
            }
            return words;
        };
        for (RouterKind joinerKind : routerKinds) {
            hosts[joinerKind] =
                startInNamespace(labMachineNamespace(lab(), LabSide::host, hostKind),
                                 arguments("host", joinerKind), lab().folder + "/peer.err");
        }
        for (RouterKind joinerKind : routerKinds) {
            joiners[joinerKind] =
                startInNamespace(labMachineNamespace(lab(), LabSide::joiner, joinerKind),
                                 arguments("joiner", joinerKind), lab().folder + "/peer.err");
        }
        std::map<RouterKind, PairResult> results;
        for (RouterKind joinerKind : routerKinds) {
            PairResult& result = results[joinerKind];
            std::string hostText, joinerText;
            result.joinerLine = lastLine(joiners[joinerKind], 20'000, &joinerText);
            result.hostLine = lastLine(hosts[joinerKind], 20'000, &hostText);
            result.joinerStatus = waitProcess(joiners[joinerKind], 5'000);
            result.hostStatus = waitProcess(hosts[joinerKind], 5'000);
            // The line before "closed in ..." says how it went.
            std::istringstream lines(joinerText);
            std::string line;
            while (std::getline(lines, line)) {
                if (line.rfind("connected ", 0) == 0) {
                    result.joinerLine = line;
                    result.joinerMs = numberAfter(line, "connected");
                    result.path = wordAfter(line, "path");
                } else if (line.rfind("failed ", 0) == 0) {
                    result.joinerLine = line;
                    result.joinerMs = numberAfter(line, "after");
                    if (result.joinerMs < 0) {
                        result.joinerMs = numberAfter(line, "in");
                    }
                }
            }
        }
        return results;
    }

    void runMatrix(bool relay) {
        std::printf("\n%s: host kind (rows) by joiner kind (columns), joiner's ms from start to "
                    "connected, and the way\n%-10s",
                    relay ? "With a TURN relay" : "Without a relay", "");
        for (RouterKind kind : routerKinds) {
            std::printf(" | %-17s", routerKindName(kind));
        }
        std::printf("\n");
        for (RouterKind hostKind : routerKinds) {
            const std::map<RouterKind, PairResult> row = runRow(hostKind, relay);
            std::printf("%-10s", routerKindName(hostKind));
            for (RouterKind joinerKind : routerKinds) {
                const PairResult& result = row.at(joinerKind);
                const bool connected = result.joinerStatus == 0 && result.hostStatus == 0;
                char cell[64];
                std::snprintf(cell, sizeof cell, "%s %ld %s", connected ? "ok" : "FAIL",
                              result.joinerMs, connected ? result.path.c_str() : "");
                std::printf(" | %-17s", cell);
                const bool expected = relay || (punchable(hostKind) && punchable(joinerKind));
                SCOPED_TRACE(std::string(routerKindName(hostKind)) + " / " +
                             routerKindName(joinerKind) + ": joiner said \"" + result.joinerLine +
                             "\", host said \"" + result.hostLine + "\"");
                if (expected) {
                    EXPECT_TRUE(connected);
                    const bool mustRelay = !(punchable(hostKind) && punchable(joinerKind));
                    if (connected && mustRelay) {
                        EXPECT_EQ(result.path, "relayed");
                    }
                    if (connected && !mustRelay) {
                        EXPECT_EQ(result.path, "punched") << "the relay was not needed";
                    }
                } else {
                    EXPECT_NE(result.joinerStatus, 0);
                    EXPECT_EQ(result.joinerLine.rfind("failed ", 0), 0u);
                    EXPECT_GE(result.joinerMs, 0);
                    EXPECT_LE(result.joinerMs, 10'000) << "a join with no way must say so in 10 s";
                }
            }
            std::printf("\n");
            std::fflush(stdout);
        }
    }
};

TEST_F(IceAcrossRouters, WithARelayEveryPairConnects) {
    runMatrix(true);
}

TEST_F(IceAcrossRouters, WithoutARelayPunchablePairsConnectAndTheRestFailInTime) {
    runMatrix(false);
}

// The host asks its router (miniupnpd) for a forward of the port its agent gathers on: then
// even a joiner behind a symmetric router comes through without a relay, as everyone but the
// one whose UDP is blocked.
TEST_F(IceAcrossRouters, AForwardFromTheHostsRouterLetsEveryJoinerWithUdpIn) {
    std::printf("\nWithout a relay, the host behind miniupnpd with a forward, by joiner kind\n");
    const std::map<RouterKind, PairResult> row = runRow(RouterKind::upnp, false, true);
    for (RouterKind joinerKind : routerKinds) {
        const PairResult& result = row.at(joinerKind);
        const bool connected = result.joinerStatus == 0 && result.hostStatus == 0;
        std::printf("  %-10s %s %ld ms %s\n", routerKindName(joinerKind), connected ? "ok" : "FAIL",
                    result.joinerMs, result.path.c_str());
        SCOPED_TRACE(std::string(routerKindName(joinerKind)) + ": joiner said \"" +
                     result.joinerLine + "\", host said \"" + result.hostLine + "\"");
        EXPECT_EQ(connected, joinerKind != RouterKind::relayOnly);
    }
}

// A forward lets anyone reach the host's port: a stranger there, sending the transport's own
// frames (a close, reliable messages from the first number on, acknowledgements), neither
// closes the link nor gets a message in, nor takes one out.
TEST_F(IceAcrossRouters, AStrangerAtTheForwardNeitherClosesNorFeedsTheLink) {
    auto arguments = [&](const char* role) {
        std::vector<std::string> words = {peerPath(), "ice",           role,
                                          "STRANGER", labRelayAddress, std::to_string(labMqttPort),
                                          "--stun",   labStunAddress,  "--seconds",
                                          "4"};
        if (std::string(role) == "host") {
            words.push_back("--map");
        }
        return words;
    };
    LabProcess host = startInNamespace(labMachineNamespace(lab(), LabSide::host, RouterKind::upnp),
                                       arguments("host"), lab().folder + "/peer.err");
    std::string line, hostText;
    ASSERT_TRUE(readProcessLine(host, line, 10'000));
    hostText += line + "\n";
    ASSERT_EQ(line.rfind("mapped ", 0), 0u) << line;
    const int port = std::stoi(line.substr(line.find(':') + 1));
    LabProcess joiner =
        startInNamespace(labMachineNamespace(lab(), LabSide::joiner, RouterKind::linuxDefault),
                         arguments("joiner"), lab().folder + "/peer.err");
    const int stranger = udpSocketIn(labWanNamespace(lab()));
    ASSERT_GE(stranger, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, labPublicAddress(LabSide::host, RouterKind::upnp).c_str(), &to.sin_addr);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < until) {
        for (uint8_t number = 1; number <= 30; ++number) {
            const uint8_t frames[][7] = {{6}, {2, number, 0, 0, 0, 'r', number}, {3, 30, 0, 0, 0}};
            const size_t sizes[] = {1, 7, 5};
            for (size_t i = 0; i < 3; ++i) {
                sendto(stranger, frames[i], sizes[i], 0, reinterpret_cast<sockaddr*>(&to),
                       sizeof to);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    close(stranger);
    std::string joinerText;
    lastLine(joiner, 20'000, &joinerText);
    lastLine(host, 20'000, &hostText);
    EXPECT_EQ(waitProcess(joiner, 5'000), 0) << joinerText;
    EXPECT_EQ(waitProcess(host, 5'000), 0) << hostText;
    EXPECT_NE(hostText.find("reliable 20 wire"), std::string::npos) << hostText;
}

// The relay carries every datagram when both sides offer only its addresses: the most private
// way, and the check that a relayed pair is carried by the agent itself.
TEST_F(IceAcrossRouters, RelayedOnBothSidesCarriesEverything) {
    const std::vector<std::string> common = {
        "--seconds", "3", "--turn",
        std::string(labTurnUser) + ":" + labTurnPassword + "@" + labRelayAddress, "--relay-only"};
    auto arguments = [&](const char* role) {
        std::vector<std::string> words = {
            peerPath(), "ice", role, "RELAYBOTH", labRelayAddress, std::to_string(labMqttPort)};
        words.insert(words.end(), common.begin(), common.end());
        return words;
    };
    LabProcess host =
        startInNamespace(labMachineNamespace(lab(), LabSide::host, RouterKind::linuxDefault),
                         arguments("host"), lab().folder + "/peer.err");
    LabProcess joiner =
        startInNamespace(labMachineNamespace(lab(), LabSide::joiner, RouterKind::linuxDefault),
                         arguments("joiner"), lab().folder + "/peer.err");
    std::string hostText, joinerText;
    lastLine(joiner, 20'000, &joinerText);
    lastLine(host, 20'000, &hostText);
    EXPECT_EQ(waitProcess(joiner, 5'000), 0) << joinerText;
    EXPECT_EQ(waitProcess(host, 5'000), 0) << hostText;
    EXPECT_NE(joinerText.find("pair relay/relay"), std::string::npos) << joinerText;
    std::printf("relayed on both sides:\n  joiner: %s  host: %s", joinerText.c_str(),
                hostText.c_str());
}

} // namespace
