#include "net/network_game.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game/computer.h"
#include "game/match.h"
#include "game/options.h"
#include "net/fingerprint.h"
#include "net/handshake.h"
#include "platform/clock.h"
#include "platform/menu.h"
#include "platform/transport.h"
#include "platform/transport_enet.h"
#include "platform/version.h"

NetworkGameRecorder networkGameRecorder{};
NetSession netSession;

namespace {

constexpr double lostAfter = platform::peerLostAfterMs / 1000.0;

// Program start: off. One network game at most, for the whole run.
struct NetworkGame {
    NetworkStep step;
    Role role;
    platform::Transport* transport;
    uint16_t port;
    Handshake handshake;
    char code[joinCodeTextSize];
    char joinLine[128]; // what the host passes on
    double lastFrameAt;
    double startedAt;
    int exitStatus;
    uint8_t fromCommandLine;
    bool startHost;
    char startJoinHost[64];
    const char* startCode;
    double endAt;     // a command-line start that failed ends here; 0 for none
    bool pauseWanted; // the game left was being played: the window pauses the local one
    bool endWanted;   // a failed command-line start: the window ends the program
    double dropAt;    // host: a refused joiner's connection is let go here; 0 for none
};
NetworkGame networkGame{};

double secondsNow() {
    const int64_t frequency = platform::queryPerformanceFrequency();
    return frequency > 0 ? static_cast<double>(platform::queryPerformanceCounter()) /
                               static_cast<double>(frequency)
                         : 0.0;
}

BuildIdentity ownIdentity() {
    BuildIdentity id{};
    id.protocol = networkProtocol;
    id.fingerprint = rulesFingerprint();
    std::snprintf(id.version, sizeof id.version, "%s", gameVersion());
    return id;
}

void say(const char* line) {
    std::fprintf(stderr, "lightcycle: %s\n", line);
    platform::setMenuBarNote(line);
}

// The first IPv4 address of this machine that is not the loopback's, for the line to pass on.
void firstAddress(char* out, size_t size) {
    std::snprintf(out, size, "127.0.0.1");
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return;
    }
    for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        if ((ntohl(in->sin_addr.s_addr) >> 24) == 127) {
            continue;
        }
        inet_ntop(AF_INET, &in->sin_addr, out, static_cast<socklen_t>(size));
        break;
    }
    freeifaddrs(list);
}

const char* refusalText(Refusal why) {
    switch (why) {
    case Refusal::wrongCode:
        return "the host says the code is wrong";
    case Refusal::gameFull:
        return "the host has a player already";
    case Refusal::otherProtocol:
    case Refusal::otherBuild:
    default:
        return "the host runs another version";
    }
}

void beginPlay() {
    NetworkGame& n = networkGame;
    const int seat = n.role == Role::host ? 0 : 1;
    startSession(netSession, n.transport, seat, n.handshake.settings.inputDelay,
                 n.handshake.settings.pointsToWin);
    netSession.seal = &n.handshake.seal;
    netSession.computerDrives = computerOptions.drives[seat] == 1 ? 1 : 0;
    netSession.onConfirmed = nullptr;
    const NetworkGameRecorder& r = networkGameRecorder;
    if (r.recording != nullptr && r.recording()) {
        if (r.starts != nullptr) {
            r.starts(NetworkRecordingStart{networkProtocol, gameVersion(), seat,
                                           n.handshake.settings.pointsToWin, netSession.delay});
        }
        netSession.onConfirmed = r.confirmed;
    }
    n.step = NetworkStep::playing;
    std::printf("lightcycle: connected, playing as player %d to %d points\n", seat + 1,
                n.handshake.settings.pointsToWin);
    std::fflush(stdout);
}

// A game that could not begin, or broke off: said once; a command-line start ends soon after.
void fail(const char* why) {
    say(why);
    if (networkGame.fromCommandLine == 1 && networkGame.exitStatus == 0) {
        networkGame.exitStatus = 1;
        networkGame.endAt = secondsNow() + 3.0;
    }
    leaveNetworkGame(nullptr);
}

// The handshake until both are in; false while it goes on or when it failed.
bool runNetworkStart(double now) {
    NetworkGame& n = networkGame;
    const platform::TransportState state = platform::transportState(n.transport);
    // What arrived before a close is read first: the host's refusal says more than silence.
    runHandshake(n.handshake, n.transport, now);
    if (n.role == Role::joiner && state == platform::TransportState::closed &&
        n.handshake.step != HandshakeStep::failed && n.handshake.step != HandshakeStep::done) {
        fail("the host did not answer");
        return false;
    }
    if (n.role == Role::host && n.handshake.dropPeer == 1 && n.dropAt == 0) {
        n.dropAt = now + 0.5; // time for the refusal to reach the joiner
    }
    if (n.role == Role::host && n.dropAt > 0 && now >= n.dropAt) {
        // The refused joiner goes; the host listens again on its port for the next one.
        n.handshake.dropPeer = 0;
        n.dropAt = 0;
        platform::closeTransport(n.transport);
        n.transport = platform::listenEnet(n.port, nullptr);
        if (n.transport == nullptr) {
            fail("cannot listen again on the game's port");
            return false;
        }
    }
    if (n.handshake.step == HandshakeStep::failed) {
        char line[200];
        std::snprintf(line, sizeof line, "%.60s (the host: lightcycle %.31s, this one: %.31s)",
                      refusalText(n.handshake.why), n.handshake.peer.version,
                      n.handshake.own.version);
        fail(line);
        return false;
    }
    if (n.handshake.step == HandshakeStep::done) {
        beginPlay();
        return true;
    }
    n.step = n.handshake.step == HandshakeStep::proving ? NetworkStep::checking
             : n.role == Role::host                     ? NetworkStep::waiting
                                                        : NetworkStep::connecting;
    platform::setMenuBarNote(n.step == NetworkStep::checking ? "checking the code"
                             : n.role == Role::host          ? n.joinLine
                                                             : "connecting");
    return false;
}

} // namespace

bool hostNetworkGame(uint16_t port) {
    NetworkGame& n = networkGame;
    if (n.step != NetworkStep::off || !startSecurity()) {
        return false;
    }
    if (n.fromCommandLine == 0 && networkGameRecorder.beforeMenuGame != nullptr) {
        networkGameRecorder.beforeMenuGame();
    }
    const char* error = nullptr;
    n.transport = platform::listenEnet(port, &error);
    if (n.transport == nullptr) {
        char line[200];
        std::snprintf(line, sizeof line, "cannot host on UDP port %u: %s", port, error);
        say(line);
        return false;
    }
    n.role = Role::host;
    n.port = platform::enetPort(n.transport);
    makeJoinCode(n.code);
    char normal[joinCodeSymbols + 1];
    readJoinCode(n.code, normal);
    startHandshake(n.handshake, Role::host, normal, ownIdentity(),
                   GameSettings{gameOptions.pointsToWin, defaultInputDelay});
    char address[64];
    firstAddress(address, sizeof address);
    std::snprintf(n.joinLine, sizeof n.joinLine, "lightcycle --join %.63s:%u --code %.16s", address,
                  n.port, n.code);
    std::printf("%s\n", n.joinLine);
    std::fflush(stdout);
    n.step = NetworkStep::waiting;
    n.startedAt = secondsNow();
    n.lastFrameAt = n.startedAt;
    return true;
}

bool joinNetworkGame(const char* host, uint16_t port, const char* code) {
    NetworkGame& n = networkGame;
    if (n.step != NetworkStep::off || !startSecurity()) {
        return false;
    }
    if (n.fromCommandLine == 0 && networkGameRecorder.beforeMenuGame != nullptr) {
        networkGameRecorder.beforeMenuGame();
    }
    char normal[joinCodeSymbols + 1];
    if (!readJoinCode(code, normal)) {
        say("that is not a join code: 13 letters and digits, as the host shows them");
        return false;
    }
    // A name (a machine on the network, localhost) is looked up once here; the transport takes
    // only the dotted address it names.
    char address[INET_ADDRSTRLEN] = {};
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) == 0 && found != nullptr) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
        inet_ntop(AF_INET, &in->sin_addr, address, sizeof address);
    }
    if (found != nullptr) {
        freeaddrinfo(found);
    }
    const char* error = address[0] == '\0' ? "no IPv4 address has that name" : nullptr;
    n.transport = address[0] == '\0' ? nullptr : platform::connectEnet(address, port, &error);
    if (n.transport == nullptr) {
        char line[200];
        std::snprintf(line, sizeof line, "cannot join %.63s:%u: %s", host, port, error);
        say(line);
        return false;
    }
    n.role = Role::joiner;
    n.port = port;
    startHandshake(n.handshake, Role::joiner, normal, ownIdentity(), GameSettings{});
    n.step = NetworkStep::connecting;
    n.startedAt = secondsNow();
    n.lastFrameAt = n.startedAt;
    return true;
}

void leaveNetworkGame(const char* why) {
    NetworkGame& n = networkGame;
    if (n.step == NetworkStep::off) {
        return;
    }
    if (n.step == NetworkStep::playing) {
        const RulesSnapshot& confirmed = confirmedState(netSession);
        std::printf("lightcycle: the network game ended at tick %lld, %d:%d, digest %016llx\n",
                    static_cast<long long>(confirmedTick(netSession)), confirmed.match.score[0],
                    confirmed.match.score[1],
                    static_cast<unsigned long long>(digestRules(confirmed)));
        std::fflush(stdout);
        if (networkGameRecorder.ends != nullptr) {
            networkGameRecorder.ends(confirmedTick(netSession), confirmed.match.score,
                                     digestRules(confirmed));
        }
        uint8_t plain = static_cast<uint8_t>(ControlKind::leaving);
        uint8_t sealed[1 + sealOverhead];
        platform::sendReliable(n.transport, sealed,
                               sealDatagram(n.handshake.seal, &plain, 1, sealed));
        endSession(netSession);
    }
    platform::closeTransport(n.transport);
    n.transport = nullptr;
    forgetSeal(n.handshake.seal);
    n.step = NetworkStep::off;
    // Back to the local game, paused, with the scores as they stood.
    n.pauseWanted = true;
    matchState.paused = 1;
    if (why != nullptr) {
        say(why);
    }
}

NetworkStep networkStep() {
    return networkGame.step;
}

bool networkGameRuns() {
    return networkGame.step != NetworkStep::off || networkGame.endAt > 0;
}

void startNetworkGameAtFirstFrame(bool host, const char* joinHost, uint16_t port,
                                  const char* code) {
    NetworkGame& n = networkGame;
    n.step = NetworkStep::starting;
    n.fromCommandLine = 1;
    n.startHost = host;
    std::snprintf(n.startJoinHost, sizeof n.startJoinHost, "%s", joinHost);
    n.startCode = code;
    n.port = port;
}

int networkExitStatus() {
    return networkGame.exitStatus;
}

bool takeNetworkPauseRequest() {
    const bool wanted = networkGame.pauseWanted;
    networkGame.pauseWanted = false;
    return wanted;
}

bool takeNetworkEndRequest() {
    const bool wanted = networkGame.endWanted;
    networkGame.endWanted = false;
    return wanted;
}

bool advanceNetworkGame(double& seconds) {
    NetworkGame& n = networkGame;
    seconds = 0;
    if (n.step == NetworkStep::off) {
        // A command-line start that failed: its line shows a while, then the program ends.
        if (secondsNow() >= n.endAt) {
            n.endAt = 0;
            n.endWanted = true;
        }
        return false;
    }
    if (n.step == NetworkStep::starting) {
        n.step = NetworkStep::off;
        const bool begun = n.startHost ? hostNetworkGame(n.port)
                                       : joinNetworkGame(n.startJoinHost, n.port, n.startCode);
        if (!begun) {
            n.exitStatus = 1;
            n.endAt = secondsNow() + 3.0;
            return false;
        }
    }
    const double now = secondsNow();
    seconds = std::clamp(now - n.lastFrameAt, 0.0, 0.25);
    n.lastFrameAt = now;
    return n.step == NetworkStep::playing || runNetworkStart(now);
}

bool endBrokenNetworkGame() {
    const NetSession& s = netSession;
    if (s.desync.found == 1) {
        char line[200];
        std::snprintf(line, sizeof line,
                      "the two games went apart at tick %u (%016llx here, %016llx there)",
                      s.desync.tick, static_cast<unsigned long long>(s.desync.ours),
                      static_cast<unsigned long long>(s.desync.theirs));
        fail(line);
        return true;
    }
    if (s.peerGarbled == 1) {
        fail("the other side sent a sealed message this game cannot read");
        return true;
    }
    if (s.peerLeft == 1 ||
        platform::transportState(networkGame.transport) == platform::TransportState::closed) {
        leaveNetworkGame("the other player left");
        return true;
    }
    if (s.silentSeconds > lostAfter) {
        leaveNetworkGame("the connection was lost");
        return true;
    }
    return false;
}

const char* networkJoinLine() {
    return networkGame.joinLine;
}

platform::Transport* networkTransport() {
    return networkGame.transport;
}
