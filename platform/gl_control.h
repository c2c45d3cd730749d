// For tests that draw without the game's window: a context of their own on SDL's video driver.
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

} // namespace platform
