// A network game between two machines, as the window runs it: hosting or joining, the
// handshake, then the rollback session with this machine's player in the whole window. While
// it connects the local game stays on screen, paused, and the menu bar says where things are.
#pragma once
#include <cstdint>

constexpr uint16_t defaultNetworkPort = 27182; // UDP; said in --help and README

enum class NetworkStep : uint8_t {
    off,        // the local game
    starting,   // asked for on the command line: hosts or joins at the first frame
    waiting,    // host: for a player to join
    connecting, // joiner: for the host to answer
    checking,   // the handshake: builds compared, the code proved
    playing,    // the session runs
};

// Starting a game: false, with one line on standard error and in the menu bar, when it cannot
// begin. The host prints the line a person passes on, with this machine's addresses.
bool hostNetworkGame(uint16_t port);
// The command line's network game, begun at the first frame once the window is up. If it cannot
// begin, its line stays in the window for a few seconds, then the program ends with status 1.
void startNetworkGameAtFirstFrame(bool host, const char* joinHost, uint16_t port, const char* code);
bool joinNetworkGame(const char* host, uint16_t port, const char* code);
// Back to the local game, paused, scores kept on screen; why is said once, if not null.
void leaveNetworkGame(const char* why);

NetworkStep networkStep();
bool networkGameRuns(); // any step but off: the menu's rule commands wait
// One pass of the loop while a network game is on, in place of runFrame; localReady: this
// machine's player is not pausing (ESC).
void runNetworkFrame(bool localReady);
// What the window is to do after a pass, each asked once: pause the local game (a network game
// that was being played ended), or end the program (a command-line start could not begin).
bool takeNetworkPauseRequest();
bool takeNetworkEndRequest();
// The exit status a command-line start ends with once its game could not begin or ended; -1
// while it runs or after a start from the menu.
int networkExitStatus();
