// The controls dialog's hold on the keyboard: while it waits for a key, the key pressed is its
// alone, and so is everything pressed until that key is released.
#include "platform/controls_dialog.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/controls.h"
#include "tests/support/program_start.h"
#include "tests/support/test_files.h"

namespace {

using platform::Action;

// Feeds scripted key events to the controls dialog and checks, event by event, whether it claims
// each one, then which key player 1's zoom ends up bound to. Each script is a list of Key values,
// every one holding an event together with the answer expected for it. The bindings are global
// state, so the fixture resets them around a test and the test resets them again before each
// script.
struct Key {
    bool pressed;
    SDL_Scancode scancode;
    bool repeat;
    bool taken; // the dialog's alone: the menu bar, the pause and the quit never hear it
};
constexpr Key down(SDL_Scancode s, bool taken) {
    return {true, s, false, taken};
}
constexpr Key up(SDL_Scancode s, bool taken) {
    return {false, s, false, taken};
}
// Auto-repeat of a held key arrives as another press, so pressed stays true and only the repeat
// flag tells it from a fresh one.
constexpr Key repeated(SDL_Scancode s, bool taken) {
    return {true, s, true, taken};
}

class ControlsDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resetToProgramStart();
        // Each change is kept in the player's file: a folder of this test's own.
        setenv("XDG_CONFIG_HOME", freshTestFolder("controls_dialog").c_str(), 1);
    }
    void TearDown() override {
        platform::closeControlsDialog();
        resetToProgramStart();
    }
};

TEST_F(ControlsDialogTest, TheKeyAskedForAndWhatComesWithItAreTheDialogsAlone) {
    struct Case {
        const char* name;
        bool asking; // player 1's zoom key was clicked
        std::vector<Key> keys;
        // Cases that must change nothing expect the default binding, SDL_SCANCODE_KP_PLUS.
        SDL_Scancode zoom; // bound after
    };
    // Order within a script matters. In the first, Left Alt answers the question, yet F is still
    // taken because Alt is down; after Alt's release the same F passes through.
    const Case cases[] = {
        {"Alt+F binds Left Alt and opens no menu",
         true,
         {down(SDL_SCANCODE_LALT, true), down(SDL_SCANCODE_F, true), up(SDL_SCANCODE_F, true),
          up(SDL_SCANCODE_LALT, true), down(SDL_SCANCODE_F, false), up(SDL_SCANCODE_F, false)},
         SDL_SCANCODE_LALT},
        {"the answer held down repeats to the dialog",
         true,
         {down(SDL_SCANCODE_J, true), repeated(SDL_SCANCODE_J, true), up(SDL_SCANCODE_J, true),
          down(SDL_SCANCODE_K, false)},
         SDL_SCANCODE_J},
        {"a repeat is no answer",
         true,
         {repeated(SDL_SCANCODE_J, true), down(SDL_SCANCODE_K, true), up(SDL_SCANCODE_K, true)},
         SDL_SCANCODE_K},
        {"ESC leaves the key as it was",
         true,
         {down(SDL_SCANCODE_ESCAPE, true), up(SDL_SCANCODE_ESCAPE, true),
          down(SDL_SCANCODE_ESCAPE, false)},
         SDL_SCANCODE_KP_PLUS},
        {"a refused key asks again",
         true,
         {down(SDL_SCANCODE_F1, true), up(SDL_SCANCODE_F1, false), down(SDL_SCANCODE_J, true),
          up(SDL_SCANCODE_J, true)},
         SDL_SCANCODE_J},
        {"a release that went elsewhere frees the keyboard at the next press",
         true,
         {down(SDL_SCANCODE_J, true), down(SDL_SCANCODE_J, false), up(SDL_SCANCODE_J, false)},
         SDL_SCANCODE_J},
        {"not asking, the dialog takes nothing",
         false,
         {down(SDL_SCANCODE_LALT, false), down(SDL_SCANCODE_F, false), up(SDL_SCANCODE_F, false),
          up(SDL_SCANCODE_LALT, false)},
         SDL_SCANCODE_KP_PLUS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, J bound by one case would still be there when the ESC case expects the
        // default.
        platform::controls = platform::defaultControls();
        platform::openControlsDialog();
        if (c.asking) {
            platform::askControlsDialogKey(static_cast<int>(Action::oneZoom));
        }
        // The index goes into the failure message because one script can hold the same key several
        // times with different answers.
        for (size_t k = 0; k < c.keys.size(); ++k) {
            const Key& key = c.keys[k];
            EXPECT_EQ(platform::controlsDialogTakesKey(key.pressed, key.scancode, key.repeat),
                      key.taken)
                << "key event " << k;
        }
        EXPECT_EQ(platform::controls.scancode[static_cast<int>(Action::oneZoom)], c.zoom);
        // TearDown closes once more after the last case, so closing must tolerate a dialog that is
        // already closed.
        platform::closeControlsDialog();
    }
}

} // namespace
