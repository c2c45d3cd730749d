// The pause toggle on a real window: playing hides the pointer and keeps it inside the window,
// off the frame and, at the top, off the caption and the menu bar; pausing gives it back.
#include <gtest/gtest.h>

#include "app/window.h"
#include "game/match.h"
#include "platform/cursor.h"
#include "platform/window.h"

namespace {

intptr_t quietProcedure(platform::Window*, platform::MessageId, uintptr_t, intptr_t) {
    return 0;
}

TEST(PauseToggle, PlayKeepsThePointerInsideTheWindowAndPauseFreesIt) {
    platform::Window* window =
        platform::createWindow("EventLoop", 0, 0, 640, 480, quietProcedure, nullptr);
    ASSERT_NE(window, nullptr) << platform::lastWindowError();
    platform::showWindow(window);
    appContext.cursorReleased = 1;
    matchState.paused = 1;
    const int shownBefore = platform::cursorDisplayCount();

    togglePause(window);
    const platform::Rect frame = platform::getWindowRect(window);
    const platform::Rect clip = platform::cursorClipRect();
    EXPECT_EQ(matchState.paused, 0);
    EXPECT_TRUE(platform::cursorClipped());
    EXPECT_LT(platform::cursorDisplayCount(), 0);
    EXPECT_EQ(clip.left, frame.left + 10);
    EXPECT_EQ(clip.top, frame.top + 50);
    EXPECT_EQ(clip.right, frame.right - 10);
    EXPECT_EQ(clip.bottom, frame.bottom - 10);

    togglePause(window);
    EXPECT_EQ(matchState.paused, 1);
    EXPECT_FALSE(platform::cursorClipped());
    EXPECT_EQ(platform::cursorDisplayCount(), shownBefore);
    platform::closeWindowSystem();
}

} // namespace
