#include "app/window.h"

#include <cstdio>

#include "app/frame.h"
#include "app/icon.h"
#include "app/instructions.h"
#include "app/menu.h"
#include "app/network.h"
#include "game/match.h"
#include "game/simulation_clock.h"
#include "input/devices.h"
#include "platform/clock.h"
#include "platform/cursor.h"
#include "platform/data_files.h"
#include "render/cycle_model.h"
#include "render/renderer.h"
#include "sound/sound_bank.h"
#include "sound/voices.h"

namespace {

// Double-buffered RGBA, 32 colour bits, 16 depth bits, main plane.
constexpr platform::PixelFormatDescriptor pixelFormat{
    .size = 40,
    .version = 1,
    .flags = platform::pfdDrawToWindow | platform::pfdSupportOpenGl | platform::pfdDoubleBuffer,
    .pixelType = 0,
    .colorBits = 32,
    .redBits = 0,
    .redShift = 0,
    .greenBits = 0,
    .greenShift = 0,
    .blueBits = 0,
    .blueShift = 0,
    .alphaBits = 0,
    .alphaShift = 0,
    .accumBits = 0,
    .accumRedBits = 0,
    .accumGreenBits = 0,
    .accumBlueBits = 0,
    .accumAlphaBits = 0,
    .depthBits = 16,
    .stencilBits = 0,
    .auxBuffers = 0,
    .layerType = 0,
    .reserved = 0,
    .layerMask = 0,
    .visibleMask = 0,
    .damageMask = 0};

constexpr int windowWidth = 640;
constexpr int windowHeight = 480;
// The title's frame rate is measured over blocks of this many frames.
constexpr int framesPerRateBlock = 16;

// While playing the pointer stays this many pixels inside the window's edges: off the frame, and
// at the top off the caption and the menu bar too.
constexpr int clipInsetSide = 10, clipInsetTop = 50, clipInsetBottom = 10;

// Window creation; why no frame can be drawn, empty while drawing works.
char drawingFailure[320] = "";

// The context is given up at once: a loop without one would spin with no frame and no word.
void abandonDrawing(const char* why) {
    const char* detail = platform::lastGlError();
    if (detail[0] != '\0') {
        std::snprintf(drawingFailure, sizeof drawingFailure, "%s (%s)", why, detail);
    } else {
        std::snprintf(drawingFailure, sizeof drawingFailure, "%s", why);
    }
    platform::makeCurrent(appContext.deviceContext, nullptr);
    platform::deleteContext(appContext.renderContext);
    appContext.renderContext = nullptr;
}

void quitFromKey(platform::Window* window) {
    appContext.cursorReleased = 1;
    platform::showCursor(true);
    platform::clipCursor(nullptr);
    platform::postMessage(window, platform::MessageId::destroy, 0, 0);
}

} // namespace

void setupPixelFormat(platform::DeviceContext* deviceContext) {
    platform::setPixelFormat(deviceContext, pixelFormat);
}

// Every surface we can be given is true colour, so no palette is ever needed.
platform::Palette* createPalette(platform::DeviceContext*) {
    return nullptr;
}

int initGame() {
    initSound();
    initInput();
    initKeyboard();
    initMouse();
    initJoystick(-stickRange, stickRange, -stickRange, stickRange);
    initSoundBank();
    if (platform::contextsDraw()) {
        buildCycleModels();
    }
    return 1;
}

int shutdownGame() {
    stopAllSounds();
    releaseAllSounds();
    shutdownSound();
    releaseKeyboard();
    releaseMouse();
    releaseJoystick();
    releaseInput();
    return 1;
}

void togglePause(platform::Window* window) {
    if (appContext.cursorReleased == 1) {
        appContext.cursorReleased = 0;
        platform::showCursor(false);
        matchState.paused = 0;
        // Keep the pointer off the frame, the caption and the menu bar while playing.
        platform::Rect r = platform::getWindowRect(window);
        r.left += clipInsetSide;
        r.top += clipInsetTop;
        r.right -= clipInsetSide;
        r.bottom -= clipInsetBottom;
        platform::clipCursor(&r);
        platform::showCursor(false);
    } else {
        appContext.cursorReleased = 1;
        platform::showCursor(true);
        matchState.paused = 1;
        platform::clipCursor(nullptr);
        platform::showCursor(true);
    }
}

void updateFrameRateTitle() {
    int64_t now = platform::queryPerformanceCounter();
    // A network game's rules count ticks, not the platform's counts: the rate is the counter's.
    const int64_t frequency =
        simulationClock.ticking == 1 ? platform::queryPerformanceFrequency() : frameClock.frequency;
    double seconds =
        static_cast<double>(now - appContext.fpsLastCount) / static_cast<double>(frequency);
    double rate = static_cast<double>(appContext.fpsFrameCount) / seconds;
    // Room for any rate a double can hold, written out in full.
    char title[400];
    std::snprintf(title, sizeof title, "EventLoop - %.1f fps", rate);
    platform::setWindowTitle(appContext.window, title);
    appContext.fpsFrameCount = 0;
    appContext.fpsLastCount = platform::queryPerformanceCounter();
}

intptr_t windowProc(platform::Window* window, platform::MessageId message, uintptr_t wParam,
                    intptr_t lParam) {
    using platform::MessageId;
    switch (message) {
    case MessageId::create:
        appContext.deviceContext = platform::getDC(window);
        setupPixelFormat(appContext.deviceContext);
        appContext.renderContext = platform::createContext(appContext.deviceContext);
        if (appContext.renderContext == nullptr) {
            abandonDrawing("no OpenGL context could be created");
        } else if (!platform::makeCurrent(appContext.deviceContext, appContext.renderContext)) {
            abandonDrawing("the OpenGL context could not be made current");
        } else if (platform::contextsDraw() && !initRenderer()) {
            abandonDrawing("the renderer found no OpenGL context to set up");
        }
        appContext.palette = createPalette(appContext.deviceContext);
        frameClock.frequency = platform::queryPerformanceFrequency();
        appContext.fpsLastCount = platform::queryPerformanceCounter();
        return 0;
    case MessageId::destroy:
        platform::makeCurrent(appContext.deviceContext, nullptr);
        platform::deleteContext(appContext.renderContext);
        appContext.renderContext = nullptr;
        platform::postQuitMessage(0);
        return 0;
    case MessageId::size:
        resizeViewport(platform::sizeWidth(lParam), platform::sizeHeight(lParam));
        return 0;
    case MessageId::keyDown:
        // Key repeats toggle too: holding ESC pauses and resumes at the repeat rate.
        if (wParam == platform::virtualKeyEscape) {
            togglePause(window);
        } else if (wParam == platform::virtualKeyF1) {
            quitFromKey(window);
        }
        return 0;
    case MessageId::command:
        handleMenuCommand(wParam);
        return 0;
    default:
        return platform::defWindowProc(window, message, wParam, lParam);
    }
}

int winMain() {
    appContext.menu = platform::loadMenu(menuResource, menuResourceCount);
    checkComputerItems(); // the command line may have switched the computer on
    platform::Window* window = platform::createWindow("EventLoop", 0, 0, windowWidth, windowHeight,
                                                      windowProc, appContext.menu);
    if (window == nullptr) {
        // Without a window there is no game to show: say so instead of ending quietly.
        std::fprintf(stderr, "lightcycle needs a graphical display to run (%s)\n",
                     platform::lastWindowError());
        return 1;
    }
    if (drawingFailure[0] != '\0') {
        std::fprintf(stderr, "lightcycle cannot draw: %s\n", drawingFailure);
        return 1;
    }
    loadWindowIcon(window, windowIconFile);
    platform::showWindow(window);
    appContext.window = window;
    platform::showCursor(true);
    initGame();
    // Every image and sound is loaded by now: a line for each refused, one for all missing.
    platform::reportRefusedDataFiles(stderr);
    platform::reportMissingDataFiles(stderr);

    platform::Message message{};
    for (;;) {
        if (platform::peekMessage(message)) {
            platform::dispatchMessage(message);
            if (message.id == platform::MessageId::quit) {
                break;
            }
        }
        if (appContext.renderContext != nullptr) {
            if (networkGameRuns()) {
                runNetworkFrame(appContext.cursorReleased == 0);
                if (takeNetworkEndRequest()) {
                    platform::postMessage(window, platform::MessageId::destroy, 0, 0);
                }
            } else if (platform::contextsDraw()) {
                // Both views again once a network game has left the whole window to one.
                viewPlacement.wholeWindow = 0;
                runFrame();
            } else {
                // Nothing is shown (the replay tool without a picture): the same frame, undrawn.
                viewPlacement.wholeWindow = 0;
                runFrameWithoutDrawing();
            }
            // A network game that ended, from the menu or by a fault, leaves the local one paused.
            if (takeNetworkPauseRequest() && appContext.cursorReleased == 0) {
                togglePause(window);
            }
            updateMenuBarHint();
            updateInstructionKeys();
            platform::swapBuffers(appContext.deviceContext);
            appContext.fpsFrameCount++;
            if (appContext.fpsFrameCount == framesPerRateBlock) {
                updateFrameRateTitle();
            }
        }
    }
    // The other machine hears that this one leaves, instead of waiting for its silence.
    leaveNetworkGame(nullptr);
    shutdownGame();
    return static_cast<int>(message.wParam);
}
