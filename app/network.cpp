#include "app/network.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/frame.h"
#include "app/net_handshake.h"
#include "app/record.h"
#include "app/session.h"
#include "app/version.h"
#include "game/camera.h"
#include "game/camera_volumes.h"
#include "game/computer.h"
#include "game/cycle.h"
#include "game/match.h"
#include "game/options.h"
#include "game/player_one.h"
#include "game/player_two.h"
#include "input/devices.h"
#include "platform/clock.h"
#include "platform/menu.h"
#include "platform/transport.h"
#include "platform/transport_enet.h"
#include "render/overlay.h"
#include "render/renderer.h"
#include "render/world_view.h"

namespace {

constexpr double interruptedAfter = 0.75; // seconds of silence
constexpr double lostAfter = 5.0;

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
    Direction shownDirection;
    int exitStatus;
    uint8_t fromCommandLine;
    bool startHost;
    char startJoinHost[64];
    const char* startCode;
    double endAt;     // a command-line start that failed ends here; 0 for none
    bool localReady;  // this machine's player is not pausing (ESC), as the window says
    bool pauseWanted; // the game left was being played: the window pauses the local one
    bool endWanted;   // a failed command-line start: the window ends the program
    double dropAt;    // host: a refused joiner's connection is let go here; 0 for none
};
NetworkGame networkGame{};
NetSession netSession; // a megabyte of saved states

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

// What this machine's player does this tick: any turn control of either seat, and ready while
// the game is not paused here (ESC).
TickInput localTickInput() {
    const InputState& in = inputState;
    TickInput t{};
    t.left = in.mouse.rgbButtons[0] != 0 || in.joystick.rgbButtons[0] != 0 || in.keys[keyComma] != 0
                 ? 1
                 : 0;
    t.right =
        in.mouse.rgbButtons[1] != 0 || in.joystick.rgbButtons[1] != 0 || in.keys[keyPeriod] != 0
            ? 1
            : 0;
    t.ready = networkGame.localReady ? 1 : 0;
    return t;
}

void beginPlay() {
    NetworkGame& n = networkGame;
    const int seat = n.role == Role::host ? 0 : 1;
    startSession(netSession, n.transport, seat, n.handshake.settings.inputDelay,
                 n.handshake.settings.pointsToWin);
    netSession.seal = &n.handshake.seal;
    netSession.computerDrives = computerOptions.drives[seat] == 1 ? 1 : 0;
    netSession.onConfirmed = nullptr;
    if (networkRecordingOn()) {
        recordNetworkStart(NetworkRecordingStart{networkProtocol, gameVersion(), seat,
                                                 n.handshake.settings.pointsToWin,
                                                 netSession.delay});
        netSession.onConfirmed = recordConfirmedTick;
    }
    n.step = NetworkStep::playing;
    n.shownDirection = -1;
    viewPlacement.wholeWindow = 1;
    std::printf("lightcycle: connected, playing as player %d to %d points\n", seat + 1,
                n.handshake.settings.pointsToWin);
    std::fflush(stdout);
}

// This machine's camera, from the state it shows: its own snap, aim and zoom.
void presentCamera(double dt) {
    const int seat = netSession.local;
    CameraState& camera = cameras[seat];
    if (directions[seat] != networkGame.shownDirection) {
        if (networkGame.shownDirection >= 0 && gameOptions.snapCamera[seat] == 1) {
            camera.yaw =
                seat == 0 ? snapYawPlayerOne(directions[seat]) : snapYawPlayerTwo(directions[seat]);
        }
        networkGame.shownDirection = directions[seat];
    }
    if (matchState.paused != 1) {
        const float step = static_cast<float>(dt);
        if (seat == 0) {
            zoomPlayerOne(camera, step);
            aimPlayerOne(camera, readMouseAim());
        } else {
            zoomPlayerTwo(camera, step);
            aimPlayerTwo(camera, step);
        }
    }
    buildCameraRotation(camera);
    placeCameraEye(camera, cycles[seat], directions[seat]);
}

// The one view in the whole window. An explosion and a score wait until the crash is confirmed
// by both machines' inputs: a crash a late turn undoes is not shown going off.
void drawNetworkView() {
    const int p = netSession.local + 1;
    const RulesSnapshot& confirmed = confirmedState(netSession);
    applyCameraVolumes(gameOptions.cameraDistance);
    beginFrameDrawing();
    drawWorldScene(p);
    for (int q = 1; q <= 2; ++q) {
        if (explosionShows(q) && confirmed.match.crashed[q - 1] == 1) {
            drawExplosion(q);
        }
    }
    endWorldView();
    drawPausePlaque(p);
    MatchState& m = matchState;
    const MatchState shown = m;
    m.score[0] = confirmed.match.score[0];
    m.score[1] = confirmed.match.score[1];
    m.won[0] = confirmed.match.won[0];
    m.won[1] = confirmed.match.won[1];
    drawWinnerPlaqueAndScore(p);
    m = shown;
}

void noteWhilePlaying() {
    const NetSession& s = netSession;
    const int rtt = platform::transportRoundTripMs(networkGame.transport);
    const bool theyAreReady = s.inputs[1 - s.local][s.remoteKnown % sessionInputs].ready == 1;
    char note[160];
    if (s.silentSeconds > interruptedAfter) {
        std::snprintf(note, sizeof note, "connection interrupted");
    } else if (s.remoteKnown <= s.delay) {
        std::snprintf(note, sizeof note, "synchronising");
    } else if (!networkGame.localReady) {
        std::snprintf(note, sizeof note, "%d ms \xc2\xb7 press ESC when ready", rtt);
    } else if (!theyAreReady) {
        std::snprintf(note, sizeof note, "%d ms \xc2\xb7 waiting for the other player", rtt);
    } else {
        std::snprintf(note, sizeof note, "%d ms%s", rtt,
                      s.stats.waitedFrames > 0 && s.tick == s.remoteKnown + predictionWindow
                          ? " \xc2\xb7 waiting"
                          : "");
    }
    platform::setMenuBarNote(note);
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

} // namespace

bool hostNetworkGame(uint16_t port) {
    NetworkGame& n = networkGame;
    if (n.step != NetworkStep::off || !startSecurity()) {
        return false;
    }
    if (n.fromCommandLine == 0) {
        endRecordingForNetworkGame();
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
    if (n.fromCommandLine == 0) {
        endRecordingForNetworkGame();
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
        recordNetworkEnd(confirmedTick(netSession), confirmed.match.score, digestRules(confirmed));
        uint8_t plain = static_cast<uint8_t>(ControlKind::leaving);
        uint8_t sealed[1 + sealOverhead];
        platform::sendReliable(n.transport, sealed,
                               sealDatagram(n.handshake.seal, &plain, 1, sealed));
        endSession(netSession);
    }
    platform::closeTransport(n.transport);
    n.transport = nullptr;
    forgetSeal(n.handshake.seal);
    viewPlacement.wholeWindow = 0;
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

void runNetworkFrame(bool localReady) {
    NetworkGame& n = networkGame;
    n.localReady = localReady;
    if (n.step == NetworkStep::off) {
        // A command-line start that failed: its line shows a while, then the program ends.
        if (secondsNow() >= n.endAt) {
            n.endAt = 0;
            n.endWanted = true;
        }
        runFrame();
        return;
    }
    if (n.step == NetworkStep::starting) {
        n.step = NetworkStep::off;
        const bool begun = n.startHost ? hostNetworkGame(n.port)
                                       : joinNetworkGame(n.startJoinHost, n.port, n.startCode);
        if (!begun) {
            n.exitStatus = 1;
            n.endAt = secondsNow() + 3.0;
            runFrame();
            return;
        }
    }
    const double now = secondsNow();
    const double dt = std::clamp(now - n.lastFrameAt, 0.0, 0.25);
    n.lastFrameAt = now;

    if (n.step != NetworkStep::playing) {
        const platform::TransportState state = platform::transportState(n.transport);
        // What arrived before a close is read first: the host's refusal says more than silence.
        runHandshake(n.handshake, n.transport, now);
        if (n.role == Role::joiner && state == platform::TransportState::closed &&
            n.handshake.step != HandshakeStep::failed && n.handshake.step != HandshakeStep::done) {
            fail("the host did not answer");
            runFrame();
            return;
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
                runFrame();
                return;
            }
        }
        if (n.handshake.step == HandshakeStep::failed) {
            char line[200];
            std::snprintf(line, sizeof line, "%.60s (the host: lightcycle %.31s, this one: %.31s)",
                          refusalText(n.handshake.why), n.handshake.peer.version,
                          n.handshake.own.version);
            fail(line);
            runFrame();
            return;
        }
        if (n.handshake.step == HandshakeStep::done) {
            beginPlay();
        } else {
            n.step = n.handshake.step == HandshakeStep::proving ? NetworkStep::checking
                     : n.role == Role::host                     ? NetworkStep::waiting
                                                                : NetworkStep::connecting;
            platform::setMenuBarNote(n.step == NetworkStep::checking ? "checking the code"
                                     : n.role == Role::host          ? n.joinLine
                                                                     : "connecting");
            runFrame();
            return;
        }
    }

    readKeyboard();
    readMouse();
    readJoystick();
    runSessionFrame(netSession, dt, localTickInput());
    if (netSession.desync.found == 1) {
        char line[200];
        std::snprintf(
            line, sizeof line, "the two games went apart at tick %u (%016llx here, %016llx there)",
            netSession.desync.tick, static_cast<unsigned long long>(netSession.desync.ours),
            static_cast<unsigned long long>(netSession.desync.theirs));
        fail(line);
        return;
    }
    if (netSession.peerGarbled == 1) {
        fail("the other side sent a sealed message this game cannot read");
        return;
    }
    if (netSession.peerLeft == 1 ||
        platform::transportState(n.transport) == platform::TransportState::closed) {
        leaveNetworkGame("the other player left");
        return;
    }
    if (netSession.silentSeconds > lostAfter) {
        leaveNetworkGame("the connection was lost");
        return;
    }
    presentCamera(dt);
    drawNetworkView();
    noteWhilePlaying();
}
