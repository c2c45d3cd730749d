// The platform window on the offscreen driver: size messages as the window changes, and the
// pointer's confinement, which keeps its margins to the window's edges as it moves and grows.
#include "platform/window.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "platform/cursor.h"
#include "platform/menu.h"
#include "platform/window_internal.h"

namespace {

// Program start; the sizes the window procedure was told, in order.
std::vector<std::pair<int, int>> sizesSent;

intptr_t recordSizes(platform::Window*, platform::MessageId id, uintptr_t, intptr_t lParam) {
    if (id == platform::MessageId::size) {
        sizesSent.emplace_back(static_cast<int>(lParam & 0xFFFF),
                               static_cast<int>((lParam >> 16) & 0xFFFF));
    }
    return 0;
}

void drainMessages() {
    platform::Message m{};
    while (platform::peekMessage(m)) {
        platform::dispatchMessage(m);
    }
}

class WindowTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        window = platform::createWindow("EventLoop", 0, 0, 640, 480, recordSizes, nullptr);
        ASSERT_NE(window, nullptr) << platform::lastWindowError();
        platform::showWindow(window);
    }
    static void TearDownTestSuite() { platform::closeWindowSystem(); }
    void SetUp() override {
        ASSERT_NE(window, nullptr);
        SDL_SetWindowPosition(platform::sdlWindow(window), 0, 0);
        SDL_SetWindowSize(platform::sdlWindow(window), 640, 480);
        drainMessages();
        sizesSent.clear();
    }
    void TearDown() override { platform::clipCursor(nullptr); }

    static platform::Window* window;
};
platform::Window* WindowTest::window = nullptr;

TEST_F(WindowTest, ConfinementKeepsItsMarginsAsTheWindowMovesAndGrows) {
    SDL_Window* sdl = platform::sdlWindow(window);
    // As the pause toggle sets it: 10 in from the sides and the bottom, 50 down from the top.
    platform::Rect play{10, 50, 630, 470};
    platform::clipCursor(&play);
    struct Step {
        int x, y, width, height;
    };
    const Step steps[] = {
        {0, 0, 1024, 768}, {100, 40, 1024, 768}, {100, 40, 640, 480}, {0, 0, 640, 480}};
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.x << "," << s.y << " " << s.width << "x" << s.height);
        SDL_SetWindowPosition(sdl, s.x, s.y);
        SDL_SetWindowSize(sdl, s.width, s.height);
        drainMessages();
        const SDL_Rect* confined = SDL_GetWindowMouseRect(sdl);
        ASSERT_NE(confined, nullptr);
        // In the window's own coordinates, so the margins are all that is left of the move.
        EXPECT_EQ(confined->x, 10);
        EXPECT_EQ(confined->y, 50);
        EXPECT_EQ(confined->w, s.width - 20);
        EXPECT_EQ(confined->h, s.height - 60);
    }
    platform::clipCursor(nullptr);
    EXPECT_EQ(SDL_GetWindowMouseRect(sdl), nullptr);
}

TEST_F(WindowTest, FullscreenAndBackSendsEachSizeAndRestoresTheWindow) {
    SDL_Window* sdl = platform::sdlWindow(window);
    SDL_Rect display{};
    ASSERT_EQ(SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(sdl), &display), 0);
    SDL_SetWindowSize(sdl, 700, 500); // a size of the player's own, to come back to
    drainMessages();
    sizesSent.clear();

    platform::setFullscreen(window, true);
    drainMessages();
    EXPECT_TRUE(platform::windowFullscreen(window));
    int width = 0, height = 0;
    SDL_GetWindowSize(sdl, &width, &height);
    EXPECT_EQ(width, display.w);
    EXPECT_EQ(height, display.h);

    platform::setFullscreen(window, false);
    drainMessages();
    EXPECT_FALSE(platform::windowFullscreen(window));
    SDL_GetWindowSize(sdl, &width, &height);
    EXPECT_EQ(width, 700);
    EXPECT_EQ(height, 500);
    // The game heard of both sizes, the client area being the window less the menu bar.
    ASSERT_GE(sizesSent.size(), 2u);
    EXPECT_EQ(sizesSent.front().first, display.w);
    EXPECT_EQ(sizesSent.back(), std::make_pair(700, 500 - platform::menuBarHeight()));
}

} // namespace
