// A network game between two machines, from its start to its end: hosting or joining, the
// handshake, the rollback session once both are in, and leaving it, with one line said of why
// a game could not begin or ended. How the window shows and plays it is the program's own.
#pragma once
#include <cstdint>

#include "net/secure.h"
#include "net/session.h"

constexpr uint16_t defaultNetworkPort = 27182; // UDP; said in --help and README
// Seconds of silence from the other machine before the bar says the connection is interrupted;
// after platform::peerLostAfterMs the game ends.
constexpr double connectionInterruptedAfter = 0.75;

enum class NetworkStep : uint8_t {
    off,        // the local game
    waiting,    // host: for a player to join
    connecting, // joiner: for the host to answer
    checking,   // the handshake: builds compared, the code proved
    playing,    // the session runs
};

// What a recording of the game hears of it; each hook may be null. The program sets them when
// it records.
struct NetworkRecordingStart {
    int protocol;
    const char* version;
    int seat; // 0: this machine played player 1
    int32_t pointsToWin;
    int inputDelay;
};
struct NetworkGameRecorder {
    void (*beforeMenuGame)(); // a game begun from the menu: a local recording ends first
    bool (*recording)();      // a network recording is on
    void (*starts)(const NetworkRecordingStart& start);
    ConfirmedTickHook confirmed;
    void (*ends)(int64_t tick, const int32_t (&score)[2], uint64_t digest);
};
// Program start: all null.
extern NetworkGameRecorder networkGameRecorder;

// The one session of the program's one network game: a megabyte of saved states.
extern NetSession netSession;

// Starting a game: false, with one line on standard error and in the menu bar, when it cannot
// begin. The host prints the line a person passes on, with this machine's addresses.
bool hostNetworkGame(uint16_t port);
// The command line's network game, begun before the window opens: false, with its one line, when
// it cannot begin (a busy port, a name with no address), and the program ends with status 1. If
// it breaks off later, its line stays in the window for a few seconds, then the program ends so.
bool startNetworkGameFromCommandLine(bool host, const char* joinHost, uint16_t port,
                                     const char* code);
bool joinNetworkGame(const char* host, uint16_t port, const char* code);
// Back to the local game, paused, scores kept on screen; why is said once, if not null.
void leaveNetworkGame(const char* why);

NetworkStep networkStep();
bool networkGameRuns(); // any step but off: the menu's rule commands wait

// One pass of the game before the session's frame: a command-line start begins, the handshake
// runs, and play begins once both are in. True when the session is to run this pass; seconds
// is then the play since the last pass.
bool advanceNetworkGame(double& seconds);
// After the session's frame: a desync, a broken peer, a peer that left or went silent ends the
// game, said in one line. True when it ended.
bool endBrokenNetworkGame();

// What the window is to do after a pass, each asked once: pause the local game (a network game
// that was being played ended), or end the program (a command-line start could not begin).
bool takeNetworkPauseRequest();
bool takeNetworkEndRequest();
// The exit status a command-line start ends with once its game could not begin or ended; -1
// while it runs or after a start from the menu.
int networkExitStatus();
// What this build says of itself in the handshake: the protocol, the rules' fingerprint and the
// version.
BuildIdentity networkBuildIdentity();
// The line a host passes on and its code, once it hosts; empty otherwise.
const char* networkJoinLine();
const char* networkJoinCode();
uint16_t networkPort(); // the host's UDP port, or the one a joiner reaches
platform::Transport* networkTransport();
