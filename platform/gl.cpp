#include "platform/gl.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include "platform/window_internal.h"

namespace platform {

namespace {
// Program start: no menu bar set up yet.
struct GlState {
    SDL_GLContext menuContext = nullptr; // the context the menu bar was set up in
};
GlState glState;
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
    SDL_GLContext context = SDL_GL_CreateContext(sdlWindow(windowOf(dc)));
    if (context != nullptr) {
        // The swap is the only frame limiter; where the driver refuses, frames run free.
        SDL_GL_SetSwapInterval(1);
    }
    return static_cast<RenderContext*>(context);
}

bool makeCurrent(DeviceContext* dc, RenderContext* context) {
    return SDL_GL_MakeCurrent(sdlWindow(windowOf(dc)), static_cast<SDL_GLContext>(context)) == 0;
}

void deleteContext(RenderContext* context) {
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
