/*
 * Runs the program's one network game as a state machine held in networkGame, with the rollback
 * session in netSession. A start opens a door on the host or connects on the joiner;
 * advanceNetworkGame, called once a pass, then drives the handshakes until beginPlay hands the
 * proven transport and its seal to the session. During play the caller runs the session's frame,
 * and endBrokenNetworkGame afterwards turns what it found into an ending. A game under way ends in
 * leaveNetworkGame, which closes the connections and sets the step to off, where alone a new one
 * can start.
 */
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
// From a joiner's connect to its proof of the code: a silent or slow stranger gives its place up.
constexpr double attemptDeadline = 4.0;
// A wrong code waits for its paced answer this much longer at most.
constexpr double refusalWaitsAtMost = 4.0;

// One joiner at the host's door, from its connect to its proof or its refusal.
struct HostAttempt {
    platform::Transport* transport; // null: the place is free
    Handshake handshake;
    // By secondsNow(). Both deadlines in runHostDoor count from here, and admit uses it to find
    // the oldest refused attempt.
    double startedAt;
};

// Program start: off. One network game at most, for the whole run.
struct NetworkGame {
    // off is the enum's zero, so the zeroed object starts out as the local game.
    NetworkStep step;
    Role role;
    // Null on a host until letIn moves the chosen attempt's transport here, and null again after
    // leaveNetworkGame.
    platform::Transport* transport;
    uint16_t port;
    // During play netSession.seal points into this handshake, so it must neither be overwritten
    // nor have its seal forgotten before the session ends.
    Handshake handshake; // the joiner's, or on the host the attempt that got in
    platform::EnetDoor* door;
    HostAttempt attempts[platform::maxJoinAttempts];
    // One pace for the whole door: the attempts' handshakes all point at it, so guesses over
    // several connections share it.
    WrongCodePace pace;
    BuildIdentity own;
    // What readJoinCode makes of code; the handshakes compare against this form, while people are
    // shown the other.
    char normalCode[joinCodeSymbols + 1];
    GameSettings settings; // the host's
    char code[joinCodeTextSize];
    char joinLine[128]; // what the host passes on
    double lastFrameAt;
    double startedAt;
    // 0 until a command-line game cannot begin or breaks off through fail, then 1.
    int exitStatus;
    uint8_t fromCommandLine;
    char joinedAt[96]; // joiner: the host's address and port as asked for, for the lines
    double endAt;      // a command-line start that failed ends here; 0 for none
    bool pauseWanted;  // the game left was being played: the window pauses the local one
    bool endWanted;    // a failed command-line start: the window ends the program
};
NetworkGame networkGame{};

// A clock that reports no frequency gives 0.0 rather than a division by zero.
double secondsNow() {
    const int64_t frequency = platform::queryPerformanceFrequency();
    return frequency > 0 ? static_cast<double>(platform::queryPerformanceCounter()) /
                               static_cast<double>(frequency)
                         : 0.0;
}

void say(const char* line) {
    std::fprintf(stderr, "lightcycle: %s\n", line);
    platform::setMenuBarNote(line);
}

// The first IPv4 address of this machine that is not the loopback's, for the line to pass on.
void firstAddress(char* out, size_t size) {
    // Written first, so that out holds a printable address even when the list cannot be had or
    // names nothing but the loopback.
    std::snprintf(out, size, "127.0.0.1");
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return;
    }
    for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        // An interface can be listed without an address, so the null test has to come before the
        // family is read.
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
    case Refusal::busy:
        return "the host is busy with other joiners: try again in a few seconds";
    case Refusal::otherProtocol:
    case Refusal::otherBuild:
    // Any other reason is worded as a difference of versions; runJoinerStart prints both versions
    // behind the text.
    default:
        return "the host runs another version";
    }
}

// Called once the handshake is done, with transport and handshake already in networkGame. Both
// sides take delay and points from the handshake's settings, since the joiner started its own with
// empty ones.
void beginPlay() {
    NetworkGame& n = networkGame;
    // The host sits in seat 0 and plays as player 1, the joiner in seat 1 as player 2.
    const int seat = n.role == Role::host ? 0 : 1;
    startSession(netSession, n.transport, seat, n.handshake.settings.inputDelay,
                 n.handshake.settings.pointsToWin);
    netSession.seal = &n.handshake.seal;
    netSession.computerDrives = computerOptions.drives[seat] == 1 ? 1 : 0;
    // Cleared first, so that a game without a recording reports its confirmed ticks to no one.
    netSession.onConfirmed = nullptr;
    const NetworkGameRecorder& r = networkGameRecorder;
    if (r.recording != nullptr && r.recording()) {
        if (r.starts != nullptr) {
            // The recording hears of the start before the hook below is set, so no confirmed tick
            // can reach it ahead of its header data.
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
    // The first failure alone sets the status and the end, three seconds on. It must be set before
    // leaving: from then on the step is off, and endAt is what keeps networkGameRuns true.
    if (networkGame.fromCommandLine == 1 && networkGame.exitStatus == 0) {
        networkGame.exitStatus = 1;
        networkGame.endAt = secondsNow() + 3.0;
    }
    // Null, because the reason was said above and would otherwise appear twice.
    leaveNetworkGame(nullptr);
}

// The seal is wiped before the place is zeroed, and the zeroed transport is what marks the place
// as free again.
void closeAttempt(HostAttempt& a) {
    platform::closeTransport(a.transport);
    forgetSeal(a.handshake.seal);
    a = HostAttempt{};
}

// For a joiner that never got a place: the throwaway handshake carries this build's identity and
// no code, just enough to send the refusal.
void refuseAndClose(platform::Transport* t, Refusal why) {
    Handshake h{};
    h.own = networkGame.own;
    refuseAttempt(h, t, why);
    platform::closeTransport(t);
}

// A joiner that came to the host's door: a place of its own, or told why not. A refused guess
// still waiting for its paced answer gives its place up first.
void admit(platform::Transport* t, double now) {
    NetworkGame& n = networkGame;
    HostAttempt* place = nullptr;
    HostAttempt* oldestRefused = nullptr;
    for (HostAttempt& a : n.attempts) {
        // The first free place is kept, but the loop goes on, as the oldest refused attempt is
        // looked for in the same pass.
        if (a.transport == nullptr) {
            place = place != nullptr ? place : &a;
        } else if (a.handshake.step == HandshakeStep::failed &&
                   (oldestRefused == nullptr || a.startedAt < oldestRefused->startedAt)) {
            oldestRefused = &a;
        }
    }
    // Only a failed attempt is pushed out, and only when no place is free. Attempts still under
    // way keep theirs, and if all places hold such ones the newcomer is told the host is busy.
    if (place == nullptr && oldestRefused != nullptr) {
        closeAttempt(*oldestRefused);
        place = oldestRefused;
    }
    if (place == nullptr) {
        refuseAndClose(t, Refusal::busy);
        return;
    }
    place->transport = t;
    place->startedAt = now;
    startHandshake(place->handshake, Role::host, n.normalCode, n.own, n.settings);
    // Set after startHandshake, which is handed the whole handshake and could reset the pointer.
    place->handshake.pace = &n.pace;
}

void admitNewcomers(double now) {
    // Bounded, so that a crowd of connects cannot hold up a frame; those left over are taken in
    // the next pass.
    for (size_t k = 0; k < 2 * platform::maxJoinAttempts; ++k) {
        platform::Transport* t = platform::acceptEnetAttempt(networkGame.door);
        if (t == nullptr) {
            return;
        }
        admit(t, now);
    }
}

// Once the game has its players, whoever else comes is told so.
void turnAwayLateJoiners() {
    for (size_t k = 0; k < 2 * platform::maxJoinAttempts; ++k) {
        platform::Transport* t = platform::acceptEnetAttempt(networkGame.door);
        if (t == nullptr) {
            return;
        }
        refuseAndClose(t, Refusal::gameFull);
    }
}

// The attempt that proved the code plays; the others are told the game has its players.
void letIn(HostAttempt& chosen) {
    NetworkGame& n = networkGame;
    // The transport changes hands here. The place is emptied without closing it, so the loop below
    // passes over the chosen attempt and networkGame is the one owner.
    n.transport = chosen.transport;
    n.handshake = chosen.handshake;
    // The handshake was copied with its seal, so the copy left in the place is wiped.
    forgetSeal(chosen.handshake.seal);
    chosen = HostAttempt{};
    for (HostAttempt& a : n.attempts) {
        if (a.transport != nullptr) {
            refuseAttempt(a.handshake, a.transport, Refusal::gameFull);
            closeAttempt(a);
        }
    }
    beginPlay();
}

// Every attempt at the door side by side, until one proves the code; true then.
bool runHostDoor(double now) {
    NetworkGame& n = networkGame;
    admitNewcomers(now);
    bool checking = false;
    for (HostAttempt& a : n.attempts) {
        if (a.transport == nullptr) {
            continue;
        }
        // Run before the deadline is looked at: a proof that arrives in the same pass as the
        // deadline still gets its joiner in.
        runHandshake(a.handshake, a.transport, now);
        const Handshake& h = a.handshake;
        if (h.step == HandshakeStep::done) {
            // letIn has emptied all the places, so the loop must not go on after it.
            letIn(a);
            return true;
        }
        const double age = now - a.startedAt;
        // An unfinished attempt from second 10 is dropped once past 14. A refused one may stay
        // until 18, so that its paced answer can still go out, unless dropPeer asks for an earlier
        // end.
        const bool over =
            platform::transportState(a.transport) == platform::TransportState::closed ||
            (h.step == HandshakeStep::failed
                 ? h.dropPeer == 1 || age > attemptDeadline + refusalWaitsAtMost
                 : age > attemptDeadline);
        if (over) {
            closeAttempt(a);
            continue;
        }
        // Attempts closed in this pass never get here, so the note in the menu bar speaks only of
        // joiners still at the door.
        checking = checking || h.step == HandshakeStep::proving;
    }
    n.step = checking ? NetworkStep::checking : NetworkStep::waiting;
    platform::setMenuBarNote(checking ? "checking the code" : n.joinLine);
    return false;
}

// The joiner's handshake until it is in; false while it goes on or when it failed.
bool runJoinerStart(double now) {
    NetworkGame& n = networkGame;
    // Sampled before the handshake runs, so a close that comes during it is judged in the next
    // pass, after one more reading.
    const platform::TransportState state = platform::transportState(n.transport);
    // What arrived before a close is read first: the host's refusal says more than silence.
    runHandshake(n.handshake, n.transport, now);
    // A handshake that failed or finished in this very pass outranks the close: the first has a
    // better reason to give, and the second goes on to play, where endBrokenNetworkGame notices
    // the close.
    if (state == platform::TransportState::closed && n.handshake.step != HandshakeStep::failed &&
        n.handshake.step != HandshakeStep::done) {
        char line[240];
        std::snprintf(line, sizeof line,
                      "the host did not answer at %.95s: check the address, that the host waits, "
                      "and across the internet that its router forwards UDP port %u to it",
                      n.joinedAt, n.port);
        fail(line);
        return false;
    }
    if (n.handshake.step == HandshakeStep::failed) {
        char line[200];
        // The precisions bound the line: 70 for the reason, twice 31 for the versions and 36 of
        // fixed text make 168 characters at most, within the 200.
        std::snprintf(line, sizeof line, "%.70s (the host: lightcycle %.31s, this one: %.31s)",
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
                                                        : NetworkStep::connecting;
    platform::setMenuBarNote(n.step == NetworkStep::checking ? "checking the code" : "connecting");
    return false;
}

} // namespace

bool hostNetworkGame(uint16_t port) {
    NetworkGame& n = networkGame;
    // The step is tested first, so a second start during a game leaves everything as it is and
    // does not reach startSecurity.
    if (n.step != NetworkStep::off || !startSecurity()) {
        return false;
    }
    if (n.fromCommandLine == 0 && networkGameRecorder.beforeMenuGame != nullptr) {
        // Called before the door is opened, so a local recording ends even if the port then turns
        // out to be taken.
        networkGameRecorder.beforeMenuGame();
    }
    const char* error = nullptr;
    n.door = platform::openEnetDoor(port, &error);
    if (n.door == nullptr) {
        char line[200];
        std::snprintf(line, sizeof line, "cannot host on UDP port %u: %s", port, error);
        say(line);
        return false;
    }
    n.role = Role::host;
    // Read back from the door, as this is the port that goes into the join line.
    n.port = platform::enetDoorPort(n.door);
    makeJoinCode(n.code);
    readJoinCode(n.code, n.normalCode);
    // Identity, settings and a fresh pace must be in place before the first pass, because admit
    // copies or points to them for each joiner.
    n.own = networkBuildIdentity();
    n.settings = GameSettings{gameOptions.pointsToWin, defaultInputDelay};
    n.pace = WrongCodePace{};
    n.handshake = Handshake{};
    char address[64];
    firstAddress(address, sizeof address);
    // At its longest this is 18 + 63 + 1 + 5 + 8 + 16 = 111 characters, so joinLine's 128 hold it
    // with its end.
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
    // Checked before the name is looked up, so a mistyped code costs no wait on the network.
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
    // This call blocks until the lookup is answered. The hints ask for AF_INET alone, which is
    // what allows the cast to sockaddr_in below.
    if (getaddrinfo(host, nullptr, &hints, &found) == 0 && found != nullptr) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
        inet_ntop(AF_INET, &in->sin_addr, address, sizeof address);
    }
    if (found != nullptr) {
        freeaddrinfo(found);
    }
    // The address stays empty when the lookup fails. error then already has its text, since
    // connectEnet, which would fill it, is not called.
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
    std::snprintf(n.joinedAt, sizeof n.joinedAt, "%.63s:%u", host, port);
    // The settings are empty on this side; beginPlay uses what the handshake holds once it is
    // done.
    startHandshake(n.handshake, Role::joiner, normal, networkBuildIdentity(), GameSettings{});
    n.step = NetworkStep::connecting;
    n.startedAt = secondsNow();
    n.lastFrameAt = n.startedAt;
    return true;
}

// Does nothing when the step is off, so calling it twice is harmless. During play the order
// matters: the result is read and the leaving message sealed and sent while session, seal and
// transport still exist, and only then are they taken down.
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
        // One byte of plain text, grown by sealOverhead when sealed. The peer learns at once that
        // we left instead of waiting out the silence.
        uint8_t plain = static_cast<uint8_t>(ControlKind::leaving);
        uint8_t sealed[1 + sealOverhead];
        platform::sendReliable(n.transport, sealed,
                               sealDatagram(n.handshake.seal, &plain, 1, sealed));
        endSession(netSession);
    }
    platform::closeTransport(n.transport);
    n.transport = nullptr;
    forgetSeal(n.handshake.seal);
    for (HostAttempt& a : n.attempts) {
        if (a.transport != nullptr) {
            closeAttempt(a);
        }
    }
    platform::closeEnetDoor(n.door);
    n.door = nullptr;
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

bool startNetworkGameFromCommandLine(bool host, const char* joinHost, uint16_t port,
                                     const char* code) {
    NetworkGame& n = networkGame;
    // Set before the start itself, because the start skips beforeMenuGame by it and a later fail
    // decides by it whether the program ends with status 1.
    n.fromCommandLine = 1;
    const bool begun = host ? hostNetworkGame(port) : joinNetworkGame(joinHost, port, code);
    if (!begun) {
        n.exitStatus = 1;
    }
    return begun;
}

int networkExitStatus() {
    return networkGame.exitStatus;
}

bool takeNetworkPauseRequest() {
    // Read and cleared together, so one ended game pauses the local one once.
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
    const double now = secondsNow();
    // Clamped so that a stall does not turn into a burst of ticks: 0.02 seconds pass as they are,
    // 3 seconds count as 0.25, and a clock that went back counts as 0.
    seconds = std::clamp(now - n.lastFrameAt, 0.0, 0.25);
    // Also kept up while the handshake runs, so the first pass of play covers one pass and not the
    // whole wait at the door.
    n.lastFrameAt = now;
    if (n.step == NetworkStep::playing) {
        if (n.role == Role::host) {
            turnAwayLateJoiners();
        }
        return true;
    }
    return n.role == Role::host ? runHostDoor(now) : runJoinerStart(now);
}

// Needs a game in play: the step is not checked here, and a waiting host has no transport yet. A
// desync or an unreadable message goes through fail and so gives a command-line start status 1; a
// peer that left or fell silent goes straight to leaveNetworkGame and does not.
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

BuildIdentity networkBuildIdentity() {
    BuildIdentity id{};
    id.protocol = networkProtocol;
    id.fingerprint = rulesFingerprint();
    // A version longer than the field is cut to fit and still ends in a null.
    std::snprintf(id.version, sizeof id.version, "%s", gameVersion());
    return id;
}

const char* networkJoinLine() {
    // Points into networkGame, so the text changes under the caller when another game is hosted.
    return networkGame.joinLine;
}

const char* networkJoinCode() {
    return networkGame.code;
}

uint16_t networkPort() {
    return networkGame.port;
}

platform::Transport* networkTransport() {
    return networkGame.transport;
}
