// One window with a queue of the messages the game handles; the frame loop takes at most one
// message per pass. Messages the system "sends" (create, size, destroy) reach the window
// procedure at once, on the caller's thread, as they would from the desktop.
#pragma once
#include <cstdint>

namespace platform {

struct Window; // opaque: the one main window

enum class MessageId : uint32_t { none, create, destroy, size, keyDown, command, close, quit };

struct Message {
    Window* window;
    MessageId id;
    uintptr_t wParam; // keyDown: virtual key; command: identifier; quit: exit code
    intptr_t lParam;  // size: width in the low 16 bits, height in the next 16
};

// A size message's lParam: the client size, each side kept to 16 bits.
constexpr intptr_t packSize(int width, int height) {
    return static_cast<intptr_t>((width & 0xFFFF) | ((height & 0xFFFF) << 16));
}
constexpr int sizeWidth(intptr_t lParam) {
    return static_cast<int>(lParam & 0xFFFF);
}
constexpr int sizeHeight(intptr_t lParam) {
    return static_cast<int>((lParam >> 16) & 0xFFFF);
}

constexpr uintptr_t virtualKeyEscape = 27;
constexpr uintptr_t virtualKeyF1 = 112;

using WindowProcedure = intptr_t (*)(Window* window, MessageId message, uintptr_t wParam,
                                     intptr_t lParam);

struct Menu;

// Creates the window (hidden) at (x, y) on the screen with its menu bar, sending create, then
// size. Null when no window can be made (no display); the reason is left in lastWindowError().
Window* createWindow(const char* title, int x, int y, int width, int height,
                     WindowProcedure procedure, Menu* menu);
const char* lastWindowError();
// Makes every later showWindow go fullscreen at once (the game's --fullscreen).
void openWindowsFullscreen(bool fullscreen);
// Desktop fullscreen on the window's display, or back to the window at its old size and place;
// F11 and Alt+Enter switch it. A size message follows the change.
void setFullscreen(Window* window, bool fullscreen);
bool windowFullscreen(Window* window);
void showWindow(Window* window); // shows it; sends size again with the current client size

bool peekMessage(Message& message); // takes at most one queued message; never waits
void dispatchMessage(const Message& message);
void postMessage(Window* window, MessageId id, uintptr_t wParam, intptr_t lParam);
void postQuitMessage(int exitCode);
// Default handling: close destroys the window (sending destroy); everything else returns 0.
intptr_t defWindowProc(Window* window, MessageId id, uintptr_t wParam, intptr_t lParam);

void setWindowTitle(Window* window, const char* title);
// The icon the desktop shows for the window: width x height pixels of red, green, blue, alpha
// bytes, rows from the top (copied).
void setWindowIcon(Window* window, int width, int height, const uint8_t* rgba);
const char* windowTitle(Window* window);

struct Rect {
    int left, top, right, bottom;
};
Rect getWindowRect(Window* window); // the whole window, in screen pixels

// Client area: the drawable below the menu bar, in pixels.
void getClientSize(Window* window, int& width, int& height);
void getDrawableSize(Window* window, int& width, int& height); // menu bar included

// Closes the window and the video system at the end of the program.
void closeWindowSystem();

Menu* windowMenu(Window* window);

} // namespace platform
