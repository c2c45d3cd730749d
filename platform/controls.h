// The keys the players' actions are bound to. A player changes them in Game > Controls..., which
// keeps them in $XDG_CONFIG_HOME/lightcycle/controls.ini (~/.config/... without it); without
// that file every action is on the game's own key.
//
// The binding is applied where the live game reads the SDL keyboard (platform/input_sdl.cpp):
// a bound key sets the game's own key code of its action (a turn key of player 1, its mouse
// button), so that every snapshot the game, the recorder, the network and the computer driver
// see holds the game's codes. A recording therefore replays alike whatever controls.ini the
// replaying machine has, and the replay tool, which reads scripted input, never reads the file.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

// Every action a key can be bound to, player 1's first.
enum class Action : uint8_t {
    oneTurnLeft,
    oneTurnRight,
    oneZoom,
    twoTurnLeft,
    twoTurnRight,
    twoLookUp,
    twoLookDown,
    twoLookLeft,
    twoLookRight,
    twoZoom,
};
constexpr int actionCount = 10;
constexpr int scancodeCount = 512; // SDL's scancodes, 0 (unknown) standing for no key

struct ActionInfo {
    int player;              // 0 or 1
    const char* fileName;    // its name in controls.ini, in its player's section
    const char* label;       // in the dialog
    const char* alsoBy;      // the button that does it too, whatever the key; null for none
    int32_t defaultScancode; // the game's own key; 0 for none
    int32_t gameKeyCode;     // the key code a bound key sets; -1 for a mouse button
    int32_t gameMouseButton; // with gameKeyCode -1: the mouse button it presses (0 or 1)
};
const ActionInfo& actionInfo(Action action);
inline Action actionAt(int index) {
    return static_cast<Action>(index);
}

struct Controls {
    int32_t scancode[actionCount]; // by Action; 0 for no key
};
Controls defaultControls(); // the game's own keys
bool sameControls(const Controls& a, const Controls& b);

// Program start: the defaults; loadControls and the dialog set it.
extern Controls controls;

// Whether a key may be bound: a key with a name the file can keep, and none of the game's own
// keys (ESC pauses, F1 quits, F11 switches to fullscreen).
bool bindableScancode(int32_t scancode);
const char* scancodeFileName(int32_t scancode); // the stable name in the file; "none" for 0
// The key's name as the keyboard layout in force labels it (a French keyboard's A for the Q
// scancode), for the dialog; "(none)" for 0.
void scancodeShownName(int32_t scancode, char* out, std::size_t size);

// Sets the game's key codes of the bound actions from the keys held, by scancode: each such code
// reads as its action's key, whatever the physical key of that code does; codes of no action
// are left as they are. turnButtons gets bit 0/1 for player 1's left/right turn key held.
void applyControls(const Controls& bound, const uint8_t (&down)[scancodeCount],
                   uint8_t (&keys)[256], uint8_t& turnButtons);

// Two actions on one key, by their indexes, in the order of the actions.
struct Clash {
    int first, second;
};
// Fills `out` with the clashes (at most actionCount are kept); their number.
int findClashes(const Controls& bound, Clash (&out)[actionCount]);

// What reading a controls file found: the bindings (defaults where a line could not be read)
// and the first line it could not read.
struct ControlsReading {
    Controls controls;
    int badLine;       // 1-based; 0 when every line was read
    int badLines;      // how many lines could not be read, the line the cut falls in counted once
    char problem[128]; // about badLine, e.g. unknown key "Foo"
    int cutLine;       // the line past maxControlsFileBytes, where reading stopped; 0 for none
    int readError;     // errno of a read that failed (the rest is not read); 0 for none
};
constexpr int maxControlsLineBytes = 256;       // longer lines are read and discarded
constexpr int maxControlsFileBytes = 16 * 1024; // the rest of a longer file is not read

ControlsReading readControls(std::FILE* file);
// The file of this user's controls: from XDG_CONFIG_HOME when it is an absolute path, else
// HOME/.config; "" when neither gives one.
std::string controlsPath();
// At start-up of the live game: reads the player's file into `controls`. A missing file is
// silent; anything else it cannot read all of gives one line on stderr, and so do two actions
// on one key (both stay bound, as the dialog shows them).
void loadControls();
// Writes `bound` to controlsPath() through a temporary file renamed over it, making the folders
// as needed. False with the reason in `why` when it could not.
bool saveControls(const Controls& bound, std::string& why);
// The file's text for `bound`.
std::string controlsText(const Controls& bound);

} // namespace platform
