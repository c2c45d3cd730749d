#include "platform/gl.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <cstdio>

#include "platform/gl_control.h"
#include "platform/window_internal.h"

namespace platform {

namespace {
// Program start: no menu bar set up yet, no failure.
struct GlState {
    SDL_GLContext menuContext = nullptr; // the context the menu bar was set up in
    char error[256]{};
    ContextFault fault = ContextFault::none;
    bool drawing = true; // false: contexts are stand-ins and nothing is drawn
};
GlState glState;

// What a context is when nothing is drawn: only its address is used, never as SDL's.
char standInContext;
RenderContext* const standIn = reinterpret_cast<RenderContext*>(&standInContext);

// SDL's message is kept at once: later calls may overwrite it.
void noteResult(bool succeeded) {
    std::snprintf(glState.error, sizeof glState.error, "%s", succeeded ? "" : SDL_GetError());
}
} // namespace

DeviceContext* getDC(Window* window) {
    return reinterpret_cast<DeviceContext*>(window);
}

static Window* windowOf(DeviceContext* dc) {
    return reinterpret_cast<Window*>(dc);
}

void setPixelFormat(DeviceContext*, const PixelFormatDescriptor&) {
    // The window's visual was chosen with these properties when it was made.
}

RenderContext* createContext(DeviceContext* dc) {
    if (glState.fault == ContextFault::notCreated) {
        SDL_SetError("no context, as the test asked");
        noteResult(false);
        return nullptr;
    }
    if (!glState.drawing) {
        noteResult(true);
        return standIn;
    }
    SDL_GLContext context = SDL_GL_CreateContext(sdlWindow(windowOf(dc)));
    noteResult(context != nullptr);
    if (context != nullptr) {
        // The swap is the only frame limiter; where the driver refuses, frames run free.
        SDL_GL_SetSwapInterval(1);
    }
    return static_cast<RenderContext*>(context);
}

bool makeCurrent(DeviceContext* dc, RenderContext* context) {
    SDL_Window* window = sdlWindow(windowOf(dc));
    if (context != nullptr && glState.fault == ContextFault::notMadeCurrent) {
        SDL_SetError("not made current, as the test asked");
        noteResult(false);
        return false;
    }
    if (context != nullptr && glState.fault == ContextFault::lostOnceCurrent) {
        SDL_GL_MakeCurrent(window, nullptr);
        noteResult(true);
        return true;
    }
    if (!glState.drawing) {
        noteResult(true);
        return true;
    }
    bool made = SDL_GL_MakeCurrent(window, static_cast<SDL_GLContext>(context)) == 0;
    noteResult(made);
    return made;
}

const char* lastGlError() {
    return glState.error;
}

void injectContextFault(ContextFault fault) {
    glState.fault = fault;
}

void useContextsWithoutDrawing() {
    glState.drawing = false;
}

bool contextsDraw() {
    return glState.drawing;
}

bool windowsUseGl() {
    return glState.drawing;
}

void deleteContext(RenderContext* context) {
    if (context == standIn) {
        shutdownMenuBar();
        return;
    }
    if (context == nullptr) {
        return;
    }
    if (glState.menuContext == static_cast<SDL_GLContext>(context)) {
        shutdownMenuBar();
        glState.menuContext = nullptr;
    }
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context));
}

void swapBuffers(DeviceContext* dc) {
    Window* window = windowOf(dc);
    if (!glState.drawing) {
        // Nothing is drawn; the bar's frame still runs where the drawn one reads the clock.
        drawMenuBar(window, nullptr);
        return;
    }
    SDL_GLContext context = SDL_GL_GetCurrentContext();
    if (context != nullptr) {
        glState.menuContext = context;
        drawMenuBar(window, context);
        // An offscreen surface's swap does not flush: without this the driver queues every
        // frame drawn and memory climbs. On a real window the swap flushes anyway.
        glFlush();
    }
    SDL_GL_SwapWindow(sdlWindow(window));
}

} // namespace platform
