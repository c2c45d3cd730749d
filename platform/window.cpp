#include <SDL.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/menu.h"
#include "platform/window_control.h"
#include "platform/window_internal.h"

namespace platform {

struct Window {
    SDL_Window* sdl;
    WindowProcedure procedure;
    Menu* menu;
    bool destroyed;
    char title[512]; // wide enough for a frame-rate title at any rate
};

namespace {

constexpr int queueCapacity = 256;

// Program start; one window for the whole run.
struct WindowSystem {
    Window window{};
    bool created = false;
    Message queue[queueCapacity]{};
    int queueHead = 0;
    int queueCount = 0;
    PassHook passHook = nullptr;
    ArrivalHook arrivalHook = nullptr;
    Message menuCommands[queueCapacity]{}; // chosen while the menu bar was drawn
    int menuCommandCount = 0;
    int widthOverride = 0;
    int heightOverride = 0;
    bool openFullscreen = false;
    int windowedWidth = 0; // the window's size and place before it went fullscreen
    int windowedHeight = 0;
    int windowedX = 0;
    int windowedY = 0;
    int lastClientWidth = -1;
    int lastClientHeight = -1;
    char error[256]{};
    volatile sig_atomic_t hangUpPending = 0; // set by the handler, taken by the next pass
    bool hangUpCaught = false;
    struct sigaction hangUpBefore {};
};
WindowSystem windowSystem;

void onHangUp(int) {
    windowSystem.hangUpPending = 1;
}

// SDL turns SIGINT and SIGTERM into a quit; the terminal that started the game closing (SIGHUP)
// would kill it without its shutdown, so it leaves the same way. A game started to ignore
// hang-ups (nohup) keeps ignoring them.
void catchHangUp() {
    struct sigaction current {};
    if (windowSystem.hangUpCaught || sigaction(SIGHUP, nullptr, &current) != 0 ||
        current.sa_handler != SIG_DFL) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = onHangUp;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    windowSystem.hangUpCaught = sigaction(SIGHUP, &action, &windowSystem.hangUpBefore) == 0;
}

// Whether a Wayland compositor could be reached at all: its socket is in the session's runtime
// folder, unless WAYLAND_DISPLAY gives it by its full path. A session that lost the variable (su,
// a service manager) still has its folder at /run/user/UID, which is taken as the login would
// have set it; the sound servers find their sockets there too.
bool waylandReachable() {
    const char* runtime = SDL_getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        return true;
    }
    char folder[64];
    std::snprintf(folder, sizeof folder, "/run/user/%u", static_cast<unsigned>(getuid()));
    struct stat info {};
    if (stat(folder, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
        (info.st_mode & 0777) == 0700 && setenv("XDG_RUNTIME_DIR", folder, 1) == 0) {
        return true;
    }
    const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
    return wayland != nullptr && wayland[0] == '/';
}

void releaseHangUp() {
    if (windowSystem.hangUpCaught) {
        sigaction(SIGHUP, &windowSystem.hangUpBefore, nullptr);
        windowSystem.hangUpCaught = false;
    }
    windowSystem.hangUpPending = 0;
}

void pushMessage(const Message& message) {
    if (windowSystem.queueCount == queueCapacity) {
        return; // a full queue drops the newest, as a desktop queue refuses posts when full
    }
    int tail = (windowSystem.queueHead + windowSystem.queueCount) % queueCapacity;
    windowSystem.queue[tail] = message;
    windowSystem.queueCount++;
}

// A message from the player or the desktop enters the queue.
void arrive(const Message& message) {
    if (windowSystem.arrivalHook != nullptr) {
        windowSystem.arrivalHook(message);
    }
    pushMessage(message);
}

intptr_t sendMessage(Window* window, MessageId id, uintptr_t wParam, intptr_t lParam) {
    return window->procedure(window, id, wParam, lParam);
}

void sendSizeIfChanged(Window* window, bool always) {
    int width = 0;
    int height = 0;
    getClientSize(window, width, height);
    if (!always && width == windowSystem.lastClientWidth &&
        height == windowSystem.lastClientHeight) {
        return;
    }
    windowSystem.lastClientWidth = width;
    windowSystem.lastClientHeight = height;
    sendMessage(window, MessageId::size, 0, packSize(width, height));
}

// F11 and Alt+Enter, as on any desktop game; a held key switches once.
bool isFullscreenKey(const SDL_KeyboardEvent& key) {
    if (key.repeat != 0) {
        return false;
    }
    SDL_Keycode sym = key.keysym.sym;
    bool enter = sym == SDLK_RETURN || sym == SDLK_KP_ENTER;
    return sym == SDLK_F11 || (enter && (key.keysym.mod & KMOD_ALT) != 0);
}

// Turns pending SDL events into the window's messages. Mouse motion only feeds the menu bar and
// the input snapshot: queueing every move would lag the game by a growing backlog.
void translateEvents(Window* window) {
    // Menu commands chosen during the last frame's drawing come first, as they came first.
    for (int i = 0; i < windowSystem.menuCommandCount; ++i) {
        arrive(windowSystem.menuCommands[i]);
    }
    windowSystem.menuCommandCount = 0;
    if (windowSystem.hangUpPending != 0) {
        windowSystem.hangUpPending = 0;
        arrive({window, MessageId::close, 0, 0});
    }
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (feedMenuBarEvent(event)) {
            continue;
        }
        switch (event.type) {
        case SDL_KEYDOWN:
            if (isFullscreenKey(event.key)) {
                setFullscreen(window, !windowFullscreen(window));
            } else if (event.key.keysym.sym == SDLK_ESCAPE) {
                arrive({window, MessageId::keyDown, virtualKeyEscape, 0});
            } else if (event.key.keysym.sym == SDLK_F1) {
                arrive({window, MessageId::keyDown, virtualKeyF1, 0});
            }
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                arrive({window, MessageId::close, 0, 0});
            } else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                int width = 0;
                int height = 0;
                getClientSize(window, width, height);
                windowSystem.lastClientWidth = width;
                windowSystem.lastClientHeight = height;
                arrive({window, MessageId::size, 0, packSize(width, height)});
                followWindowWithClip();
            } else if (event.window.event == SDL_WINDOWEVENT_MOVED) {
                followWindowWithClip();
            }
            break;
        case SDL_QUIT:
            // SIGINT, SIGTERM or the session ending: leave as if the window were closed.
            arrive({window, MessageId::close, 0, 0});
            break;
        default:
            break;
        }
    }
}

} // namespace

SDL_Window* sdlWindow(Window* window) {
    return window != nullptr ? window->sdl : nullptr;
}

SDL_Window* mainSdlWindow() {
    return windowSystem.created ? windowSystem.window.sdl : nullptr;
}

void openWindowsFullscreen(bool fullscreen) {
    windowSystem.openFullscreen = fullscreen;
}

bool windowFullscreen(Window* window) {
    return (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
           SDL_WINDOW_FULLSCREEN_DESKTOP;
}

void setFullscreen(Window* window, bool fullscreen) {
    if (fullscreen == windowFullscreen(window)) {
        return;
    }
    if (fullscreen) {
        SDL_GetWindowSize(window->sdl, &windowSystem.windowedWidth, &windowSystem.windowedHeight);
        SDL_GetWindowPosition(window->sdl, &windowSystem.windowedX, &windowSystem.windowedY);
        SDL_SetWindowFullscreen(window->sdl, SDL_WINDOW_FULLSCREEN_DESKTOP);
        return;
    }
    SDL_SetWindowFullscreen(window->sdl, 0);
    // Back at the size and place it had, which not every desktop restores by itself.
    if (windowSystem.windowedWidth > 0 && windowSystem.windowedHeight > 0) {
        SDL_SetWindowSize(window->sdl, windowSystem.windowedWidth, windowSystem.windowedHeight);
        SDL_SetWindowPosition(window->sdl, windowSystem.windowedX, windowSystem.windowedY);
    }
}

void overrideWindowSize(int width, int height) {
    windowSystem.widthOverride = width;
    windowSystem.heightOverride = height;
}

Window* createWindow(const char* title, int x, int y, int width, int height,
                     WindowProcedure procedure, Menu* menu) {
    if (windowSystem.created) {
        std::snprintf(windowSystem.error, sizeof windowSystem.error, "the window already exists");
        return nullptr;
    }
    // Nowhere to show a window: say so before the video drivers print their own complaints.
    if (SDL_getenv("SDL_VIDEODRIVER") == nullptr && SDL_getenv("DISPLAY") == nullptr &&
        SDL_getenv("WAYLAND_DISPLAY") == nullptr) {
        std::snprintf(windowSystem.error, sizeof windowSystem.error,
                      "neither DISPLAY nor WAYLAND_DISPLAY is set");
        return nullptr;
    }
    // Wayland's library, asked whether there is a compositor, answers a missing runtime folder
    // with a line of its own before the game can say anything: where it cannot be reached, only
    // X is tried.
    const bool onlyX = SDL_getenv("SDL_VIDEODRIVER") == nullptr && !waylandReachable();
    if (onlyX && SDL_getenv("DISPLAY") == nullptr) {
        std::snprintf(windowSystem.error, sizeof windowSystem.error,
                      "WAYLAND_DISPLAY is set, but not XDG_RUNTIME_DIR, the folder of its socket");
        return nullptr;
    }
    if (onlyX) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    }
    const bool videoStarted = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (onlyX) {
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    }
    if (!videoStarted) {
        std::snprintf(windowSystem.error, sizeof windowSystem.error, "%s",
                      onlyX ? "no display found" : SDL_GetError());
        return nullptr;
    }
    // Without a display SDL falls back on a driver that shows nothing; a player would be left
    // with an invisible game. Those drivers serve only when asked for by name (tests, replay).
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (driver != nullptr &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
        (asked == nullptr || std::strcmp(asked, driver) != 0)) {
        std::snprintf(windowSystem.error, sizeof windowSystem.error, "no display found");
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    if (windowSystem.widthOverride > 0 && windowSystem.heightOverride > 0) {
        width = windowSystem.widthOverride;
        height = windowSystem.heightOverride;
    }
    // The surface the game asks for: double-buffered RGBA with a depth buffer, fixed function.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    // Without drawing the window needs no GL surface, and no driver is loaded for it.
    const Uint32 surface = windowsUseGl() ? SDL_WINDOW_OPENGL : 0;
    SDL_Window* sdl = SDL_CreateWindow(title, x, y, width, height,
                                       surface | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN |
                                           SDL_WINDOW_ALLOW_HIGHDPI);
    windowSystem.windowedWidth = width; // where leaving a fullscreen start lands
    windowSystem.windowedHeight = height;
    windowSystem.windowedX = x;
    windowSystem.windowedY = y;
    if (sdl == nullptr) {
        std::snprintf(windowSystem.error, sizeof windowSystem.error, "%s", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    catchHangUp();
    Window* window = &windowSystem.window;
    window->sdl = sdl;
    window->procedure = procedure;
    window->menu = menu;
    window->destroyed = false;
    std::snprintf(window->title, sizeof window->title, "%s", title);
    windowSystem.created = true;
    sendMessage(window, MessageId::create, 0, 0);
    sendSizeIfChanged(window, true);
    return window;
}

const char* lastWindowError() {
    return windowSystem.error;
}

void showWindow(Window* window) {
    SDL_ShowWindow(window->sdl);
    if (windowSystem.openFullscreen) {
        SDL_SetWindowFullscreen(window->sdl, SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
    sendSizeIfChanged(window, true);
}

bool peekMessage(Message& message) {
    if (windowSystem.passHook != nullptr) {
        windowSystem.passHook();
    }
    if (windowSystem.created) {
        translateEvents(&windowSystem.window);
    }
    if (windowSystem.queueCount == 0) {
        return false;
    }
    message = windowSystem.queue[windowSystem.queueHead];
    windowSystem.queueHead = (windowSystem.queueHead + 1) % queueCapacity;
    windowSystem.queueCount--;
    return true;
}

void dispatchMessage(const Message& message) {
    if (message.id == MessageId::quit || message.window == nullptr) {
        return;
    }
    sendMessage(message.window, message.id, message.wParam, message.lParam);
}

void postMessage(Window* window, MessageId id, uintptr_t wParam, intptr_t lParam) {
    pushMessage({window, id, wParam, lParam});
}

void postQuitMessage(int exitCode) {
    pushMessage({nullptr, MessageId::quit, static_cast<uintptr_t>(exitCode), 0});
}

intptr_t defWindowProc(Window* window, MessageId id, uintptr_t, intptr_t) {
    if (id == MessageId::close && window != nullptr && !window->destroyed) {
        window->destroyed = true;
        SDL_HideWindow(window->sdl);
        sendMessage(window, MessageId::destroy, 0, 0);
    }
    return 0;
}

void setWindowTitle(Window* window, const char* title) {
    std::snprintf(window->title, sizeof window->title, "%s", title);
    SDL_SetWindowTitle(window->sdl, window->title);
}

void setWindowIcon(Window* window, int width, int height, const uint8_t* rgba) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint8_t*>(rgba), width, height, 32, width * 4, SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) {
        return;
    }
    SDL_SetWindowIcon(window->sdl, surface);
    SDL_FreeSurface(surface);
}

const char* windowTitle(Window* window) {
    return window->title;
}

Rect getWindowRect(Window* window) {
    return windowRect(window->sdl);
}

Rect windowRect(SDL_Window* window) {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &width, &height);
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) {
        top = left = bottom = right = 0;
    }
    return {x - left, y - top, x + width + right, y + height + bottom};
}

void getClientSize(Window* window, int& width, int& height) {
    int drawableWidth = 0;
    int drawableHeight = 0;
    SDL_GL_GetDrawableSize(window->sdl, &drawableWidth, &drawableHeight);
    int pointsWidth = 0;
    int pointsHeight = 0;
    SDL_GetWindowSize(window->sdl, &pointsWidth, &pointsHeight);
    // The menu bar is laid out in window points; the client area is in drawable pixels.
    int bar = menuBarHeight();
    if (pointsHeight > 0) {
        bar = bar * drawableHeight / pointsHeight;
    }
    width = drawableWidth;
    height = std::max(0, drawableHeight - bar);
}

void getDrawableSize(Window* window, int& width, int& height) {
    SDL_GL_GetDrawableSize(window->sdl, &width, &height);
}

void setPassHook(PassHook hook) {
    windowSystem.passHook = hook;
}

void setArrivalHook(ArrivalHook hook) {
    windowSystem.arrivalHook = hook;
}

void postMenuCommand(Window* window, uint32_t identifier) {
    if (windowSystem.menuCommandCount < queueCapacity) {
        windowSystem.menuCommands[windowSystem.menuCommandCount++] = {window, MessageId::command,
                                                                      identifier, 0};
    }
}

Menu* windowMenu(Window* window) {
    return window->menu;
}

void closeWindowSystem() {
    if (!windowSystem.created) {
        return;
    }
    releaseHangUp();
    SDL_DestroyWindow(windowSystem.window.sdl);
    windowSystem.window.sdl = nullptr;
    windowSystem.created = false;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace platform
