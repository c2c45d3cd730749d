// For tests: a context of their own on SDL's video driver for drawing without the game's window,
// and contexts that fail for tests of the game's start-up.
#pragma once

namespace platform {

// A hidden window with a current compatibility context, for tests: width x height pixels.
class OffscreenGl {
  public:
    OffscreenGl(int width = 640, int height = 480);
    ~OffscreenGl();
    OffscreenGl(const OffscreenGl&) = delete;
    OffscreenGl& operator=(const OffscreenGl&) = delete;
    bool ok() const { return context_ != nullptr; }

  private:
    void* window_ = nullptr;
    void* context_ = nullptr;
};

// How the game's later contexts fail, as a broken driver's would.
enum class ContextFault {
    none,
    notCreated,      // createContext gives null
    notMadeCurrent,  // makeCurrent refuses
    lostOnceCurrent, // makeCurrent says yes but leaves no context current
};
void injectContextFault(ContextFault fault);

// Contexts that draw nothing, for the replay tool when no picture is asked for: the window is
// made without OpenGL, a context is a stand-in that is made and made current at once, and a swap
// runs the menu bar's frame undrawn and shows nothing. Called before the window is made; no GL
// driver is ever loaded.
void useContextsWithoutDrawing();

} // namespace platform
