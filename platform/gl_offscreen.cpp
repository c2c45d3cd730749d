/*
 * Makes a hidden window with an OpenGL context and takes both down again. The context is stored
 * only once every step has succeeded, and the destructor goes by it alone.
 */
#include <SDL.h>

#include "platform/gl_control.h"

namespace platform {

OffscreenGl::OffscreenGl(int width, int height) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return;
    }
    // SDL chooses the window's pixel format from these attributes, so they are set before the
    // window is made.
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
    // Balances the constructor's SDL_InitSubSystem; SDL counts these, so video stays up for its
    // other users.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace platform
