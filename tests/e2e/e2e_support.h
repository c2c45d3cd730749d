// What the end-to-end tests share: a private X server for the whole program, the generated
// assets, a game started on that server, and screenshots kept when a test fails.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "tests/e2e/x_session.h"
#include "tests/support/test_files.h"

namespace e2e {

// Program start; the server lives for the whole test program.
extern xsession::Server server;

bool startServerOnce();        // starts Xvfb and connects to it; false if it cannot
std::string scratchFolder();   // a fresh folder for this program, removed at exit
std::string generatedAssets(); // the generated assets, made once per program
// Keeps the window's pixels as a BMP in the artefact folder; the path, or "" if not kept.
std::string keepScreenshot(const xsession::Image& image, const std::string& name);

// Presses and releases a key that ends the game. The game may be gone before the release
// reaches its window, which is no failure; the release is then made at the server as well, so
// that no key stays held (and repeating) into the next game.
void pressQuitKey(unsigned long window, const std::string& name);

struct Half {
    int top, height; // rows of the window
};
// The client area below the menu bar cut into the two players' views, as the game lays it out.
Half viewHalf(const xsession::Image& image, int player);

struct Census {
    long red = 0, blue = 0, cyan = 0, pixels = 0;
    double brightness = 0; // mean of r+g+b over 3, 0..255
};
// Counts clearly red, clearly blue and grid-cyan pixels in rows [top, top+height).
Census census(const xsession::Image& image, int top, int height);
// The window, grabbed once its first frame has shown (20 s at most, for a loaded machine) and
// half a second more.
xsession::Image grabOnceShown(unsigned long window);
// Pixels whose green channel differs by more than 60 between two row bands of equal height.
long bandDifference(const xsession::Image& a, int topA, const xsession::Image& b, int topB,
                    int height);

// The environment of a game run without a display: SDL's offscreen video, no sound device.
extern const std::map<std::string, std::string> headless;
// A UDP port on the loopback that nobody holds now.
uint16_t freeUdpPort();
// The process's output holds text within seconds.
bool waitForOutput(const xsession::Process& p, const std::string& text, double seconds);

// Pixels of the player's colour (0 red, 1 blue) in the box of its score at the top middle of a
// view, columns from `from` to `to` of the box only.
long scoreInk(const xsession::Image& image, const Half& half, int player, int from = -30,
              int to = 30);
// Where the two digits of a score sit, read from a picture of 00.
struct ScoreColumns {
    int first = 0, split = 0, last = -1;
};
// reach: how far either side of the middle the digits may lie (twice as far in a whole-window
// view, whose digits are twice the size).
ScoreColumns scoreColumns(const xsession::Image& image, const Half& half, int player,
                          int reach = 30);
// Whether the two digits differ, as 01 does from 00.
// tolerance: the ink the two may differ by and still be alike (more for larger digits).
bool scoreDigitsDiffer(const xsession::Image& image, const Half& half, int player,
                       const ScoreColumns& at, long tolerance = 15);

} // namespace e2e
