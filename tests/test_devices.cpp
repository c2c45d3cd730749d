/*
 * Checks how keyboard, mouse and joystick input ends up in inputState, the snapshot the tests
 * compare after each read. Two backends feed it: a scripted one, whose values the tests write
 * directly, and SDL's, driven by virtual joysticks and synthetic taps. The input system is opened
 * first, then the devices, and each read call stands for one frame. The snapshot, the device
 * pointers, the chosen backend and SDL's list of joysticks are global and outlive a test, so the
 * fixtures release and reset them around each one.
 */
#include "input/devices.h"
#include "platform/input_control.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/sdl_taps.h"

namespace {

// The devices go before the input system they were opened from. It may be called with nothing
// open, as the fixtures do, because each release can be repeated.
void releaseAll() {
    releaseKeyboard();
    releaseMouse();
    releaseJoystick();
    releaseInput();
}

// Looks at raw bytes instead of named fields, so a leftover in any part of a snapshot is found.
bool allZero(const void* bytes, std::size_t size) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (std::size_t i = 0; i < size; i++) {
        if (p[i] != 0) {
            return false;
        }
    }
    return true;
}

// The input system has to come first, since the keyboard and mouse cannot be opened without it. A
// failed ASSERT leaves only this helper; the calling test carries on with the failure recorded.
void openAll() {
    ASSERT_EQ(initInput(), 1);
    ASSERT_EQ(initKeyboard(), 1);
    ASSERT_EQ(initMouse(), 1);
}

class Devices : public ::testing::Test {
  protected:
    void SetUp() override {
        // Releasing comes before clearing: zeroing inputDevices first would lose the pointers to
        // devices that are still open.
        releaseAll();
        inputState = {};
        inputDevices = {};
        // The default is the scripted backend with no joystick attached; the argument says whether
        // there is one. Fixtures that need SDL switch over after this has run.
        platform::useScriptedInput(false);
        platform::scriptedInput() = {};
    }
    void TearDown() override {
        releaseAll();
        // Puts the SDL backend back, so that a test outside this fixture does not inherit scripted
        // input.
        platform::useSdlInput();
    }
};

TEST_F(Devices, WithoutAJoystickTheSnapshotStaysNeutralOnBothBackends) {
    for (bool scripted : {true, false}) {
        SCOPED_TRACE(scripted ? "scripted" : "SDL");
        // Devices opened on the first backend are released before the switch, so that none of them
        // is used or released under the other.
        releaseAll();
        inputState = {};
        inputDevices = {};
        if (scripted) {
            platform::useScriptedInput(false);
        } else {
            platform::useSdlInput();
        }
        openAll();
        // The SDL half needs a machine with no real joystick, since one would make initJoystick
        // succeed. The scripted half has already run by then.
        if (!scripted && SDL_NumJoysticks() > 0) {
            GTEST_SKIP() << "a joystick is attached to this machine";
        }
        // The arguments are the lowest and highest value for x, then for y. Failing to find a
        // joystick is a normal result here, and the reads below must go on giving a centred stick.
        EXPECT_EQ(initJoystick(-256, 256, -256, 256), 0);
        EXPECT_EQ(inputState.joystickPresent, 0);
        EXPECT_EQ(inputDevices.joystickDevice, nullptr);
        for (int frame = 0; frame < 3; frame++) {
            EXPECT_EQ(readJoystick(), 0);
            EXPECT_TRUE(allZero(&inputState.joystick, sizeof inputState.joystick));
            // Player 2 still has the keyboard; without a window SDL reports nothing held.
            EXPECT_EQ(readKeyboard(), 1);
            EXPECT_EQ(readMouse(), 1);
        }
    }
}

TEST_F(Devices, ScriptedJoystickIsClampedIntoTheRangeAndReportsHeldButtons) {
    platform::useScriptedInput(true);
    openAll();
    ASSERT_EQ(initJoystick(-256, 256, -256, 256), 1);
    EXPECT_EQ(inputState.joystickPresent, 1);

    struct Case {
        int32_t x, y, expectedX, expectedY;
    };
    // Scripted values are clamped, not scaled: 100 stays 100 while 1000 becomes 256. The INT32
    // extremes check that the clamping itself does not overflow.
    const Case cases[] = {
        {0, 0, 0, 0},
        {-256, 256, -256, 256},
        {100, -37, 100, -37},
        {1000, -1000, 256, -256},
        {INT32_MIN, INT32_MAX, -256, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        platform::scriptedInput().joystickX = c.x;
        platform::scriptedInput().joystickY = c.y;
        ASSERT_EQ(readJoystick(), 1); // a joystick that needs no polling is still read
        EXPECT_EQ(inputState.joystick.lX, c.expectedX);
        EXPECT_EQ(inputState.joystick.lY, c.expectedY);
    }

    platform::scriptedInput().joystickButtons[0] = 1;
    // Any nonzero scripted value counts as held and is stored as 0x80, so 200 does not reach the
    // snapshot as it is.
    platform::scriptedInput().joystickButtons[3] = 200;
    ASSERT_EQ(readJoystick(), 1);
    EXPECT_EQ(inputState.joystick.rgbButtons[0], 0x80);
    EXPECT_EQ(inputState.joystick.rgbButtons[1], 0);
    EXPECT_EQ(inputState.joystick.rgbButtons[3], 0x80);
}

TEST_F(Devices, UnpluggedScriptedJoystickLeavesPlayerTwoCentredWithTheKeyboardWorking) {
    platform::useScriptedInput(true);
    openAll();
    ASSERT_EQ(initJoystick(-256, 256, -256, 256), 1);
    // The stick and button stay set in the script after the unplugging below. The zeros expected
    // there can therefore only come from the read clearing the snapshot.
    platform::scriptedInput().joystickX = 200;
    platform::scriptedInput().joystickButtons[1] = 1;
    platform::scriptedInput().keys[keyComma] = 1;
    ASSERT_EQ(readJoystick(), 1);
    ASSERT_EQ(inputState.joystick.lX, 200);

    platform::useScriptedInput(false); // the cable comes out
    for (int frame = 0; frame < 2; frame++) {
        EXPECT_EQ(readJoystick(), 0);
        EXPECT_TRUE(allZero(&inputState.joystick, sizeof inputState.joystick));
        EXPECT_EQ(readKeyboard(), 1);
        EXPECT_EQ(inputState.keys[keyComma], 0x80);
    }
    // The flag stays 1 after the unplugging, so it does not tell whether the joystick is still
    // connected; the result of readJoystick does.
    EXPECT_EQ(inputState.joystickPresent, 1);
}

// SDL's virtual joysticks stand in for real ones: the same open, poll and read path.
class SdlJoystick : public Devices {
  protected:
    // The base SetUp selects the scripted backend, so the switch to SDL has to follow it. SDL must
    // also be running before joysticks can be counted or attached, which is why openAll comes
    // before both.
    void SetUp() override {
        Devices::SetUp();
        platform::useSdlInput();
        openAll();
        if (SDL_NumJoysticks() > 0) {
            GTEST_SKIP() << "a joystick is attached to this machine";
        }
        for (int i = 0; i < 2; i++) {
            // Each virtual pad has 2 axes, 4 buttons and 1 hat. The handles opened here belong to
            // the test, which uses them to move the pads; the game opens its own.
            int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 4, 1);
            ASSERT_GE(index, 0) << SDL_GetError();
            SDL_Joystick* handle = SDL_JoystickOpen(index);
            ASSERT_NE(handle, nullptr) << SDL_GetError();
            handles.push_back(handle);
        }
    }
    // Handles are closed before the pads are detached, and both before the base TearDown shuts the
    // input system. This also runs after a skipped or failed SetUp, when there may be fewer than
    // two handles.
    void TearDown() override {
        releaseJoystick();
        for (SDL_Joystick* handle : handles) {
            SDL_JoystickClose(handle);
        }
        // Detaching a pad moves the others down, so the next one is at index 0 again.
        while (SDL_NumJoysticks() > 0 && SDL_JoystickIsVirtual(0)) {
            SDL_JoystickDetachVirtual(0);
        }
        Devices::TearDown();
    }
    std::vector<SDL_Joystick*> handles;
};

TEST_F(SdlJoystick, FirstJoystickAxesAreScaledIntoTheRange) {
    ASSERT_EQ(initJoystick(-256, 256, -256, 256), 1);
    EXPECT_EQ(inputState.joystickPresent, 1);

    struct Case {
        int16_t raw;
        int32_t expected;
    };
    // The raw range is lopsided, yet both ends must reach the full 256. Half way, 16384 gives 128,
    // and a raw -1 gives 0, so a stick a hair off centre reads as centred.
    const Case cases[] = {
        {-32768, -256}, {32767, 256}, {0, 0}, {-1, 0}, {16384, 128}, {-16384, -128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        SDL_JoystickSetVirtualAxis(handles[0], 0, c.raw);
        // Mirrors the value without leaving the 16-bit range: -32768 becomes 32767, where plain
        // negation would give 32768, which does not fit. The y axis should then read as the exact
        // opposite of x.
        SDL_JoystickSetVirtualAxis(handles[0], 1, static_cast<int16_t>(-1 - c.raw));
        // The second joystick moves too; only the first one is ever read.
        SDL_JoystickSetVirtualAxis(handles[1], 0, 12345);
        ASSERT_EQ(readJoystick(), 1);
        EXPECT_EQ(inputState.joystick.lX, c.expected);
        EXPECT_EQ(inputState.joystick.lY, -c.expected);
    }

    SDL_JoystickSetVirtualButton(handles[0], 0, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(handles[0], 3, SDL_PRESSED);
    ASSERT_EQ(readJoystick(), 1);
    EXPECT_EQ(inputState.joystick.rgbButtons[0], 0x80);
    EXPECT_EQ(inputState.joystick.rgbButtons[1], 0);
    EXPECT_EQ(inputState.joystick.rgbButtons[3], 0x80);
    EXPECT_EQ(inputState.joystick.rgdwPOV[0], 0xFFFFFFFFu); // hat at rest
}

TEST_F(SdlJoystick, UnpluggedJoystickReadsCentredWithNoButtons) {
    ASSERT_EQ(initJoystick(-256, 256, -256, 256), 1);
    // The pad is pulled out with the stick fully over and a button down, so a snapshot that merely
    // kept its last values would fail below.
    SDL_JoystickSetVirtualAxis(handles[0], 0, 32767);
    SDL_JoystickSetVirtualButton(handles[0], 0, SDL_PRESSED);
    ASSERT_EQ(readJoystick(), 1);
    ASSERT_EQ(inputState.joystick.lX, 256);

    // Both pads pulled out: none is left to take over.
    SDL_JoystickDetachVirtual(0);
    // The second pad has moved to index 0 after the first was detached. The test's handles are
    // still open and are closed in TearDown.
    SDL_JoystickDetachVirtual(0);
    for (int frame = 0; frame < 2; frame++) {
        EXPECT_EQ(readJoystick(), 0);
        EXPECT_TRUE(allZero(&inputState.joystick, sizeof inputState.joystick));
    }
    EXPECT_EQ(readKeyboard(), 1);
    EXPECT_EQ(readMouse(), 1);
}

// A press and its release both between two reads (a tap shorter than a frame) read as held
// once, on every device of the SDL backend; the read after it sees the button up again.
TEST_F(SdlJoystick, TapsBetweenTwoReadsAreHeldForOneRead) {
    ASSERT_EQ(initJoystick(-256, 256, -256, 256), 1);
    struct Case {
        const char* name;
        void (*tap)(SDL_Joystick* pad);
        // Points into the global snapshot, so the same pointer shows the new value after every
        // read.
        const uint8_t* byte;
    };
    const Case cases[] = {
        {"left button", [](SDL_Joystick*) { tapMouseButton(SDL_BUTTON_LEFT); },
         &inputState.mouse.rgbButtons[0]},
        {"right button", [](SDL_Joystick*) { tapMouseButton(SDL_BUTTON_RIGHT); },
         &inputState.mouse.rgbButtons[1]},
        {"comma", [](SDL_Joystick*) { tapKey(SDL_SCANCODE_COMMA); }, &inputState.keys[keyComma]},
        {"joystick button 2",
         [](SDL_Joystick* pad) {
             SDL_JoystickSetVirtualButton(pad, 1, SDL_PRESSED);
             // SDL has to take in the press before the release is set. Without an update between
             // them the second call would overwrite the first, and no press would ever be seen.
             SDL_JoystickUpdate();
             SDL_JoystickSetVirtualButton(pad, 1, SDL_RELEASED);
             SDL_JoystickUpdate();
         },
         &inputState.joystick.rgbButtons[1]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reading every device each time makes one call equal to one frame. The ASSERTs return
        // from the lambda only, not from the test.
        auto readAll = [] {
            ASSERT_EQ(readKeyboard(), 1);
            ASSERT_EQ(readMouse(), 1);
            ASSERT_EQ(readJoystick(), 1);
        };
        // Three frames are compared: 0 before the tap, 0x80 in the read right after it although
        // the button is already up, and 0 in the one that follows.
        readAll();
        EXPECT_EQ(*c.byte, 0);
        c.tap(handles[0]);
        readAll();
        EXPECT_EQ(*c.byte, 0x80) << "the tap is lost";
        readAll();
        EXPECT_EQ(*c.byte, 0) << "the tap is held past its frame";
    }
}

// Pads plugged in by the test itself, none at the start.
class SdlPads : public Devices {
  protected:
    void SetUp() override {
        Devices::SetUp();
        platform::useSdlInput();
        openAll();
        if (SDL_NumJoysticks() > 0) {
            GTEST_SKIP() << "a joystick is attached to this machine";
        }
    }
    // Pads still plugged in when a test stops early are removed here, so that the next test's
    // SetUp does not take them for a real joystick and skip.
    void TearDown() override {
        releaseJoystick();
        while (SDL_NumJoysticks() > 0 && SDL_JoystickIsVirtual(0)) {
            SDL_JoystickDetachVirtual(0);
        }
        Devices::TearDown();
    }
    // A pad whose buttons are the given ones of SDL's game controller layout, in SDL's order,
    // or (with none given) a joystick SDL knows no layout for, with four buttons.
    static SDL_Joystick* plugIn(std::vector<SDL_GameControllerButton> layout,
                                const char* name = nullptr) {
        SDL_VirtualJoystickDesc desc{};
        desc.name = name;
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = layout.empty() ? SDL_JOYSTICK_TYPE_UNKNOWN : SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = 2;
        // The count has to match the number of bits set in the button mask below.
        desc.nbuttons = layout.empty() ? 4 : static_cast<Uint16>(layout.size());
        desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_LEFTX) | (1u << SDL_CONTROLLER_AXIS_LEFTY);
        for (SDL_GameControllerButton b : layout) {
            // SDL numbers the raw buttons by the order of the bits, not of the list, so the layout
            // has to be given in SDL's order. A, B, Y and START set bits 0, 1, 3 and 6 and become
            // raw buttons 0 to 3.
            desc.button_mask |= 1u << b;
        }
        int index = SDL_JoystickAttachVirtualEx(&desc);
        // EXPECT is used because ASSERT cannot be used in a function that returns a value. After a
        // failure the calling test still gets whatever pointer SDL returned.
        EXPECT_GE(index, 0) << SDL_GetError();
        SDL_Joystick* pad = SDL_JoystickOpen(index); // the test's own handle, to move it
        EXPECT_NE(pad, nullptr) << SDL_GetError();
        return pad;
    }
    // Presses one raw button and reads; the game's buttons that read as held.
    static std::vector<int> heldFor(SDL_Joystick* pad, int rawButton) {
        SDL_JoystickSetVirtualButton(pad, rawButton, SDL_PRESSED);
        EXPECT_EQ(readJoystick(), 1);
        // The release does not touch the snapshot until the next read, so the loop below still
        // sees the press.
        SDL_JoystickSetVirtualButton(pad, rawButton, SDL_RELEASED);
        std::vector<int> held;
        // Going through 32 buttons and not just the expected one also finds a press that shows up
        // in a second place.
        for (int i = 0; i < 32; ++i) {
            if (inputState.joystick.rgbButtons[i] != 0) {
                held.push_back(i);
            }
        }
        // Without this read the button would still be held in the snapshot when the caller goes
        // on.
        readJoystick(); // the release
        return held;
    }
};

// A pad in SDL's database is read by its layout: south turns left (button 1, index 0), east
// turns right (2, index 1), north zooms (4, index 3), whatever their raw numbers; any other
// joystick keeps its raw numbers.
TEST_F(SdlPads, KnownPadsAreReadByLayoutOthersByRawNumber) {
    struct Case {
        const char* name;
        std::vector<SDL_GameControllerButton> layout;
        std::vector<std::vector<int>> heldByRaw; // per raw button
    };
    // In the first case the missing west button makes the two numberings differ: north is raw
    // button 2 but must read as index 3, and START is raw 3 but reads as its SDL number, 6. In the
    // second case raw and game numbers agree.
    const Case cases[] = {
        {"pad without west button",
         {SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_Y,
          SDL_CONTROLLER_BUTTON_START},
         {{0}, {1}, {3}, {SDL_CONTROLLER_BUTTON_START}}},
        {"joystick of no known layout", {}, {{0}, {1}, {2}, {3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SDL_Joystick* pad = plugIn(c.layout);
        ASSERT_EQ(initJoystick(-256, 256, -256, 256), 1);
        for (size_t raw = 0; raw < c.heldByRaw.size(); ++raw) {
            EXPECT_EQ(heldFor(pad, static_cast<int>(raw)), c.heldByRaw[raw]) << "raw " << raw;
        }
        // Checked for both kinds of joystick, since the axis has to work with or without a known
        // layout.
        SDL_JoystickSetVirtualAxis(pad, 0, 32767);
        ASSERT_EQ(readJoystick(), 1);
        EXPECT_EQ(inputState.joystick.lX, 256) << "the left stick steers the camera";
        // The game's handle, the test's handle and then the pad itself go, so that the next case's
        // pad is the only one and initJoystick cannot pick the old one.
        releaseJoystick();
        SDL_JoystickClose(pad);
        SDL_JoystickDetachVirtual(0);
    }
}

// Plugged in after the start, a pad is used at the next frame; pulled out, it leaves player 2
// centred with nothing held, on the keyboard; the next one plugged in takes its place.
TEST_F(SdlPads, PadsPluggedInAfterTheStartAreUsedAtOnce) {
    // The call fails for want of a pad but is still needed: the range given here is the one the
    // pads plugged in later are scaled to, as the -256 below shows.
    EXPECT_EQ(initJoystick(-256, 256, -256, 256), 0);
    EXPECT_EQ(readJoystick(), 0);

    const std::vector<SDL_GameControllerButton> layout{SDL_CONTROLLER_BUTTON_A,
                                                       SDL_CONTROLLER_BUTTON_B};
    // The second round checks that losing a pad does not end the search for new ones.
    for (int pluggings = 0; pluggings < 2; ++pluggings) {
        SCOPED_TRACE(pluggings == 0 ? "the first pad" : "the next pad");
        SDL_Joystick* pad = plugIn(layout);
        SDL_JoystickSetVirtualAxis(pad, 0, -32768);
        SDL_JoystickSetVirtualButton(pad, 1, SDL_PRESSED);
        // A single read has to find the pad, open it and return its stick and button; a pad that
        // was only opened in this frame and read in the next would fail.
        ASSERT_EQ(readJoystick(), 1);
        EXPECT_EQ(inputState.joystick.lX, -256);
        EXPECT_EQ(inputState.joystick.rgbButtons[1], 0x80);

        SDL_JoystickClose(pad);
        SDL_JoystickDetachVirtual(0); // pulled out with the stick over and the button down
        // The second frame checks that the neutral state lasts and that the old stick position
        // does not come back.
        for (int frame = 0; frame < 2; ++frame) {
            EXPECT_EQ(readJoystick(), 0);
            EXPECT_EQ(inputState.joystick.lX, 0);
            EXPECT_EQ(inputState.joystick.rgbButtons[1], 0);
        }
        EXPECT_EQ(readKeyboard(), 1);
        EXPECT_EQ(readMouse(), 1);
    }
}

// When the pad in use is pulled out, player 2 takes up the next connected pad at once, the one
// that came in first: whether it was there all along or plugged in just before the next frame.
// One line says which pad player 2 plays with now, or that the keys are left.
TEST_F(SdlPads, WhenThePadInUseGoesTheNextConnectedOneTakesOver) {
    struct Case {
        const char* name;
        int before;    // pads plugged in before the start, the first of them in use
        int swappedIn; // pads plugged in after it is pulled out, before the next frame
        int takenUp;   // which pad player 2 plays with then, counted from 1; 0: none
    };
    // The pad in use is pad 1, so pad 2 is expected whenever another is there. With three
    // connected, that tells the one that came in first from the latest one.
    const Case cases[] = {
        {"a second pad connected", 2, 0, 2},
        {"two more connected", 3, 0, 2},
        {"swapped between two frames", 1, 1, 2},
        {"none left", 1, 0, 0},
    };
    // Each pad leans its stick its own way, so that the read shows which one it is.
    const int16_t stickOf[] = {-32768, 32767, 16384};
    // What each stick position above scales to, in the same order. Both arrays are indexed by pad,
    // so a case can use at most three pads.
    const int32_t readOf[] = {-256, 256, 128};
    const std::vector<SDL_GameControllerButton> layout{SDL_CONTROLLER_BUTTON_A,
                                                       SDL_CONTROLLER_BUTTON_B};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SDL_Joystick*> pads;
        std::vector<std::string> names;
        auto plug = [&] {
            // Names count from 1 in the order of plugging in, like takenUp, so names[takenUp - 1]
            // is the pad the message has to mention.
            names.push_back("Pad " + std::to_string(pads.size() + 1));
            pads.push_back(plugIn(layout, names.back().c_str()));
            SDL_JoystickSetVirtualAxis(pads.back(), 0, stickOf[pads.size() - 1]);
        };
        for (int i = 0; i < c.before; ++i) {
            plug();
        }
        ASSERT_EQ(initJoystick(-256, 256, -256, 256), 1);
        ASSERT_EQ(readJoystick(), 1);
        ASSERT_EQ(inputState.joystick.lX, readOf[0]);

        ::testing::internal::CaptureStderr();
        // Capturing begins only after the first pad is in use, so the text compared below holds
        // just what the change of pads prints.
        SDL_JoystickClose(pads[0]);
        SDL_JoystickDetachVirtual(0);
        for (int i = 0; i < c.swappedIn; ++i) {
            plug();
        }
        for (int frame = 0; frame < 2; ++frame) {
            SCOPED_TRACE(frame == 0 ? "the frame after" : "the frame after that");
            // Already the first read after the unplugging must return the new pad's values, with
            // no neutral frame between. For pad 2 that is readOf[1], 256, where pad 1 gave -256.
            EXPECT_EQ(readJoystick(), c.takenUp != 0 ? 1 : 0);
            EXPECT_EQ(inputState.joystick.lX, c.takenUp != 0 ? readOf[c.takenUp - 1] : 0);
        }
        // Two frames have been read, but the text must hold exactly one line: the change is told
        // once, not in every frame that follows.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  c.takenUp != 0
                      ? "lightcycle: player 2 plays with the pad \"" + names[c.takenUp - 1] + "\"\n"
                      : std::string(
                            "lightcycle: player 2's pad is gone; player 2 plays with the keys\n"));

        releaseJoystick();
        // Starts at 1 because the handle of pad 0 was closed when it was pulled out.
        for (size_t i = 1; i < pads.size(); ++i) {
            SDL_JoystickClose(pads[i]);
        }
        while (SDL_NumJoysticks() > 0 && SDL_JoystickIsVirtual(0)) {
            SDL_JoystickDetachVirtual(0);
        }
    }
}

TEST_F(Devices, MouseCountsAreConsumedByEachRead) {
    platform::useScriptedInput(false);
    openAll();
    ASSERT_EQ(readMouse(), 1);
    EXPECT_EQ(inputState.mouse.lX, 0);
    EXPECT_EQ(inputState.mouse.lY, 0);

    // Two movements before the next frame arrive as one.
    platform::scriptedInput().mouseDx += 3;
    // Movements add up until they are read: 3 and 4 give 7 across, -2 and -5 give -7 down.
    platform::scriptedInput().mouseDy -= 2;
    platform::scriptedInput().mouseDx += 4;
    platform::scriptedInput().mouseDy -= 5;
    platform::scriptedInput().mouseButtons[1] = 1;
    ASSERT_EQ(readMouse(), 1);
    EXPECT_EQ(inputState.mouse.lX, 7);
    EXPECT_EQ(inputState.mouse.lY, -7);
    EXPECT_EQ(inputState.mouse.rgbButtons[0], 0);
    EXPECT_EQ(inputState.mouse.rgbButtons[1], 0x80);

    // Nothing has moved since the last read, so the counts are back to 0; keeping them would
    // repeat the same movement every frame. The button is a state, not a count, and stays.
    ASSERT_EQ(readMouse(), 1);
    EXPECT_EQ(inputState.mouse.lX, 0);
    EXPECT_EQ(inputState.mouse.lY, 0);
    EXPECT_EQ(inputState.mouse.rgbButtons[1], 0x80); // still held
}

TEST_F(Devices, ScancodesMapToTheGameKeyCodes) {
    struct Case {
        int scancode;
        uint8_t code;
    };
    // The right-hand and keypad twins differ from their partners by 0x80: left control is 0x1D and
    // right control 0x9D, Return is 0x1C and keypad Enter 0x9C. Keys without a code give 0, and so
    // do -1 and SDL_NUM_SCANCODES, which lie just outside the range of scancodes.
    const Case cases[] = {
        {SDL_SCANCODE_W, keyW},         {SDL_SCANCODE_A, keyA},
        {SDL_SCANCODE_S, keyS},         {SDL_SCANCODE_D, keyD},
        {SDL_SCANCODE_COMMA, keyComma}, {SDL_SCANCODE_PERIOD, keyPeriod},
        {SDL_SCANCODE_SPACE, keySpace}, {SDL_SCANCODE_KP_PLUS, keyNumPadPlus},
        {SDL_SCANCODE_ESCAPE, 0x01},    {SDL_SCANCODE_1, 0x02},
        {SDL_SCANCODE_0, 0x0B},         {SDL_SCANCODE_Q, 0x10},
        {SDL_SCANCODE_M, 0x32},         {SDL_SCANCODE_RETURN, 0x1C},
        {SDL_SCANCODE_LSHIFT, 0x2A},    {SDL_SCANCODE_RSHIFT, 0x36},
        {SDL_SCANCODE_LCTRL, 0x1D},     {SDL_SCANCODE_RCTRL, 0x9D},
        {SDL_SCANCODE_LALT, 0x38},      {SDL_SCANCODE_RALT, 0xB8},
        {SDL_SCANCODE_F1, 0x3B},        {SDL_SCANCODE_F10, 0x44},
        {SDL_SCANCODE_F11, 0x57},       {SDL_SCANCODE_F12, 0x58},
        {SDL_SCANCODE_KP_MINUS, 0x4A},  {SDL_SCANCODE_KP_0, 0x52},
        {SDL_SCANCODE_KP_ENTER, 0x9C},  {SDL_SCANCODE_UP, 0xC8},
        {SDL_SCANCODE_LEFT, 0xCB},      {SDL_SCANCODE_RIGHT, 0xCD},
        {SDL_SCANCODE_DOWN, 0xD0},      {SDL_SCANCODE_UNKNOWN, 0},
        {SDL_SCANCODE_F24, 0},          {-1, 0},
        {SDL_NUM_SCANCODES, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::keyCodeForScancode(c.scancode), c.code) << "scancode " << c.scancode;
    }
}

TEST_F(Devices, ScriptedKeysHeldReadWithBitSeven) {
    openAll();
    platform::scriptedInput().keys[keyNumPadPlus] = 1;
    platform::scriptedInput().keys[keySpace] = 0x7F; // any nonzero byte counts as held
    ASSERT_EQ(readKeyboard(), 1);
    // All 256 codes are compared, so a key that also set a neighbouring byte would be found.
    for (int code = 0; code < 256; code++) {
        bool held = code == keyNumPadPlus || code == keySpace;
        EXPECT_EQ(inputState.keys[code], held ? 0x80 : 0) << "key " << code;
    }
    platform::scriptedInput().keys[keyNumPadPlus] = 0;
    ASSERT_EQ(readKeyboard(), 1);
    EXPECT_EQ(inputState.keys[keyNumPadPlus], 0);
}

TEST_F(Devices, ReadsWithoutADeviceClearTheSnapshot) {
    platform::useScriptedInput(true);
    // The first pass relies on SetUp having left everything closed. In the second the devices are
    // opened and released, while the input system itself stays open.
    for (bool opened : {false, true}) {
        SCOPED_TRACE(opened ? "after release" : "before init");
        if (opened) {
            openAll();
            ASSERT_EQ(initJoystick(-256, 256, -256, 256), 1);
            releaseKeyboard();
            releaseMouse();
            releaseJoystick();
        }
        // Filling the snapshot with a nonzero byte makes sure that any zeros found afterwards were
        // written by the reads.
        std::memset(&inputState, 0xAB, sizeof inputState);
        // The fill has also overwritten this flag, so it gets back the value it would have: 0 when
        // no joystick was ever opened, 1 after one was.
        inputState.joystickPresent = opened ? 1 : 0;
        EXPECT_EQ(readKeyboard(), 0);
        EXPECT_TRUE(allZero(inputState.keys, sizeof inputState.keys));
        EXPECT_EQ(readMouse(), 0);
        EXPECT_TRUE(allZero(&inputState.mouse, sizeof inputState.mouse));
        EXPECT_EQ(readJoystick(), 0);
        // A joystick never opened leaves its snapshot alone; a released one is cleared.
        EXPECT_EQ(allZero(&inputState.joystick, sizeof inputState.joystick), opened);
    }
}

TEST_F(Devices, DevicesNeedTheInputSystemAndReleaseTwiceSafely) {
    platform::useScriptedInput(true);
    // No input system is open at this point, so each device must refuse to open, and the joystick
    // must not be marked as present.
    EXPECT_EQ(initKeyboard(), 0);
    EXPECT_EQ(initMouse(), 0);
    EXPECT_EQ(initJoystick(-256, 256, -256, 256), 0);
    EXPECT_EQ(inputState.joystickPresent, 0);

    openAll();
    ASSERT_EQ(initJoystick(-256, 256, -256, 256), 1);
    // The second pass releases what is already gone. It depends on the first having set every
    // pointer to null, which is checked in both.
    for (int pass = 0; pass < 2; pass++) {
        releaseKeyboard();
        releaseMouse();
        releaseJoystick();
        releaseInput();
        EXPECT_EQ(inputDevices.directInput, nullptr);
        EXPECT_EQ(inputDevices.keyboardDevice, nullptr);
        EXPECT_EQ(inputDevices.mouseDevice, nullptr);
        EXPECT_EQ(inputDevices.joystickDevice, nullptr);
    }
    // Everything can be opened again afterwards: nothing was left held.
    openAll();
    EXPECT_EQ(initJoystick(-256, 256, -256, 256), 1);
}

TEST_F(Devices, StateReadsOfTheWrongSizeOrUnacquiredWriteNothing) {
    openAll();
    // Large enough for the biggest size tried below, 300, so that even a read that wrongly went
    // ahead would stay inside it.
    uint8_t buffer[300];
    struct Case {
        platform::InputDevice* device;
        std::size_t size;
        platform::InputResult expected;
    };
    // The size has to match the device's state exactly: for the 256 keys both 255 and 300 are
    // refused, the larger one too, although the keys would fit. A null device gives the same
    // result.
    const Case cases[] = {
        {inputDevices.keyboardDevice, 255, platform::InputResult::invalidParam},
        {inputDevices.keyboardDevice, 300, platform::InputResult::invalidParam},
        {inputDevices.mouseDevice, 80, platform::InputResult::invalidParam},
        {nullptr, 16, platform::InputResult::invalidParam},
    };
    for (const Case& c : cases) {
        // The marker byte is set anew for every case, so a write by one cannot be hidden by the
        // next.
        std::memset(buffer, 0xCD, sizeof buffer);
        EXPECT_EQ(platform::getDeviceState(c.device, buffer, c.size), c.expected) << c.size;
        EXPECT_EQ(buffer[0], 0xCD);
    }
    // The mouse stays open but is no longer acquired, which has its own result, distinct from a
    // wrong size.
    platform::unacquireDevice(inputDevices.mouseDevice);
    std::memset(buffer, 0xCD, sizeof buffer);
    EXPECT_EQ(platform::getDeviceState(inputDevices.mouseDevice, buffer, 16),
              platform::InputResult::notAcquired);
    EXPECT_EQ(buffer[0], 0xCD);
    // The game's own read meets the same unacquired mouse and reports it with 0, the result it
    // also gives without a device.
    EXPECT_EQ(readMouse(), 0);
}

} // namespace
