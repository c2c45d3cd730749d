#include "platform/gl.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include "platform/window_internal.h"

namespace platform {

namespace {
// Window creation; the format the window was given.
struct GlState {
    PixelFormatDescriptor format{};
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

void setPixelFormat(DeviceContext*, const PixelFormatDescriptor& format) {
    // The window's visual was chosen with these properties when it was made; record the
    // descriptor so the palette question can be answered from it.
    glState.format = format;
    glState.format.flags &= ~pfdNeedPalette;
}

PixelFormatDescriptor describePixelFormat(DeviceContext*) {
    return glState.format;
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

OffscreenGl::OffscreenGl(int width, int height) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_Window* window =
        SDL_CreateWindow("test", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window == nullptr) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return;
    }
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context == nullptr) {
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return;
    }
    window_ = window;
    context_ = context;
}

OffscreenGl::~OffscreenGl() {
    if (context_ == nullptr) {
        return;
    }
    SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window_), nullptr);
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace platform
