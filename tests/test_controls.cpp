// The player's key bindings: the controls file as read (hostile files included), written and
// found, and the bindings turned into the game's own key codes where the keyboard is read.
#include "platform/controls.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "input/devices.h"
#include "platform/input_control.h"
#include "tests/support/program_start.h"
#include "tests/support/sdl_taps.h"
#include "tests/support/test_files.h"

namespace {

using platform::Action;
using platform::Controls;
using platform::ControlsReading;

// Controls::scancode is a plain array with one slot per action, so the value of the enumerator is
// the slot number.
int index(Action a) {
    return static_cast<int>(a);
}

// The bytes go out by count, not up to a terminator, and the stream closes on return, so the file
// is whole on disk before the code under test opens it.
void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Exactly 1000000 bytes: the header, then lines of 34 bytes.
void writeHugeFile(const std::filesystem::path& path, const std::string& header) {
    // The loop stops once one more line would reach the full size, which leaves between 1 and 34
    // bytes to fill. With a 19-byte header, 29411 lines bring the text to 999993 bytes.
    std::string text = header;
    while (text.size() + 34 < 1000000) {
        text += "# a comment to make the file long\n";
    }
    // The last line is cut to fit: from 999993 bytes, six # signs and a newline make exactly
    // 1000000. The load test quotes that size, so the two must change together.
    text += std::string(1000000 - text.size() - 1, '#') + "\n";
    writeFile(path, text);
}

// The text is taken by value because fmemopen wants a writable buffer, and this copy has to
// outlive the stream that reads from it. The length is passed on its own, so a NUL byte inside the
// text reaches the reader like any other byte.
ControlsReading readText(std::string bytes) {
    std::FILE* stream = fmemopen(bytes.data(), bytes.size(), "rb");
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning
    // a ControlsReading cannot do.
    EXPECT_NE(stream, nullptr);
    ControlsReading reading = platform::readControls(stream);
    std::fclose(stream);
    return reading;
}

// Sets or (with nullopt) unsets a variable for one test, and puts it back after.
class ScopedEnv {
  public:
    // The old value is copied into a string before the change, because the pointer from getenv may
    // not stay good after setenv. Only the pointer to the name is kept, so the name must outlive
    // the object; the tests pass literals.
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        set(value);
    }
    // Restoring goes through the same set(), so a variable that was unset before is unset again
    // and not left empty. Copying is deleted because each copy would restore the variable once
    // more, at a time of its own.
    ~ScopedEnv() { set(old_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    // An empty string and nullopt are different states: the first leaves the variable present with
    // no text, the second removes it. The path test relies on both.
    void set(const std::optional<std::string>& value) {
        if (value) {
            setenv(name_, value->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    const char* name_;
    std::optional<std::string> old_;
};

// The tests write to globals such as platform::controls and inputState, so the reset runs on both
// sides of each test. TearDown also runs when an ASSERT leaves a test early.
class ControlsTest : public ::testing::Test {
  protected:
    void SetUp() override { resetToProgramStart(); }
    void TearDown() override { resetToProgramStart(); }
};

// Each file holds one fault among lines that are good: the fault is named by its line, and
// every good line is read; what the bad lines would have set keeps the game's own key.
TEST_F(ControlsTest, ABadFileNamesItsFirstBadLineAndKeepsTheRest) {
    struct Case {
        const char* name;
        std::string text;
        // Lines are counted from 1, and this is the first bad one; badLines counts every line that
        // was not taken.
        int badLine; // 0: none
        int badLines;
        const char* problem; // a part of it
        Action action;       // what the good lines set
        SDL_Scancode expected;
    };
    const std::string huge(10000, 'x');
    std::string longFile = "[player2]\nzoom = Z\n";
    while (longFile.size() < 20000) {
        longFile += "# a comment to make the file long\n";
    }
    const int cutLine = 2 + (platform::maxControlsFileBytes - 19) / 34 + 1;
    // A bad section header also spoils the action lines under it: [player3] with its zoom gives
    // two bad lines, and reading resumes at [player2]. An action before any header counts as one.
    // Where an action's only line is bad, the expected key is the game's own, as with
    // SDL_SCANCODE_COMMA after the unknown key "Hyperspace".
    const Case cases[] = {
        {"every line good", "[player2]\nlook_up = W\n[player1]\nzoom = Z\n", 0, 0, "",
         Action::oneZoom, SDL_SCANCODE_Z},
        {"blanks, comments, CRLF, a BOM, no last newline",
         "\xEF\xBB\xBF# mine\r\n[ player2 ]\r\n; also mine\r\n\n\t zoom\t=  Z  ", 0, 0, "",
         Action::twoZoom, SDL_SCANCODE_Z},
        {"no key at all", "[player2]\nzoom = none\n", 0, 0, "", Action::twoZoom,
         SDL_SCANCODE_UNKNOWN},
        {"a key named =", "[player1]\nzoom = =\n", 0, 0, "", Action::oneZoom, SDL_SCANCODE_EQUALS},
        {"unknown action", "[player2]\njump = J\nzoom = Z\n", 2, 1, "unknown action \"jump\"",
         Action::twoZoom, SDL_SCANCODE_Z},
        {"an action of the other player", "[player1]\nlook_up = Z\nzoom = Z\n", 2, 1,
         "unknown action \"look_up\"", Action::oneZoom, SDL_SCANCODE_Z},
        {"unknown key", "[player2]\nturn_left = Hyperspace\nlook_up = W\n", 2, 1,
         "unknown key \"Hyperspace\"", Action::twoTurnLeft, SDL_SCANCODE_COMMA},
        {"a key of the game's own", "[player1]\nzoom = Escape\n[player2]\nzoom = F1\n", 2, 2,
         "\"Escape\" is one of the game's own keys", Action::oneZoom, SDL_SCANCODE_KP_PLUS},
        {"unknown section", "[player3]\nzoom = Z\n[player2]\nzoom = X\n", 1, 2,
         "unknown section \"player3\"", Action::twoZoom, SDL_SCANCODE_X},
        {"an action before any section", "zoom = Z\n[player2]\nzoom = X\n", 1, 1,
         "before [player1]", Action::twoZoom, SDL_SCANCODE_X},
        {"no equals sign", "[player2]\nzoom Z\nturn_left = J\n", 2, 1, "not action = key",
         Action::twoTurnLeft, SDL_SCANCODE_J},
        {"a section without its bracket", "[player2\nzoom = Z\n", 1, 2, "without its ]",
         Action::twoZoom, SDL_SCANCODE_SPACE},
        {"a huge line", "[player2]\n" + huge + "\nzoom = Z\n", 2, 1, "longer than 256 bytes",
         Action::twoZoom, SDL_SCANCODE_Z},
        {"a huge key", "[player2]\nzoom = " + std::string(200, 'Z') + "\nturn_left = J\n", 2, 1,
         "unknown key \"ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ...\"", Action::twoTurnLeft,
         SDL_SCANCODE_J},
        {"a NUL byte", std::string("[player2]\nzo") + '\0' + "om = Z\nturn_left = J\n", 2, 1,
         "binary bytes", Action::twoTurnLeft, SDL_SCANCODE_J},
        {"binary junk", "[player2]\n\x01\x7F\xFF\xFE\x1B[2J\nturn_left = J\n", 2, 1, "binary bytes",
         Action::twoTurnLeft, SDL_SCANCODE_J},
        {"bytes of no key quoted tamely", "[player2]\nzoom = \xC3\xA9t\xC3\xA9\n", 2, 1,
         "unknown key \"??t??\"", Action::twoZoom, SDL_SCANCODE_SPACE},
        {"a file past 16 KiB", longFile, cutLine, 1, "past 16 KiB", Action::twoZoom,
         SDL_SCANCODE_Z},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ControlsReading reading = readText(c.text);
        EXPECT_EQ(reading.badLine, c.badLine) << reading.problem;
        EXPECT_EQ(reading.badLines, c.badLines);
        EXPECT_NE(std::string(reading.problem).find(c.problem), std::string::npos)
            << reading.problem;
        EXPECT_EQ(reading.controls.scancode[index(c.action)], c.expected);
        // Nothing else moved off the game's keys.
        Controls expected = platform::defaultControls();
        // The expected bindings are the defaults with the one action changed, and the whole array
        // is compared. A row can therefore name only one action that moves; any other good line in
        // its text must bind the default key, as look_up = W does.
        expected.scancode[index(c.action)] = c.expected;
        for (int a = 0; a < platform::actionCount; ++a) {
            EXPECT_EQ(reading.controls.scancode[a], expected.scancode[a]) << "action " << a;
        }
    }
}

// The game reads the file at start-up: one line for a file it cannot read all of, none for a
// missing file, and never a wait on a named pipe or a read of a folder.
TEST_F(ControlsTest, LoadingSaysOneLineForAFileItCannotUse) {
    const std::filesystem::path config = freshTestFolder("controls_load");
    // The loader looks in this folder under XDG_CONFIG_HOME. It is made once here, so that each
    // row has only the last path entry to create.
    std::filesystem::create_directories(config / "lightcycle");
    const std::filesystem::path file = config / "lightcycle" / "controls.ini";
    ScopedEnv xdg("XDG_CONFIG_HOME", config.string());
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything; whatever
        // a row writes must be spelled out inside it.
        void (*make)(const std::filesystem::path& file);
        std::string line; // "" for silence
        SDL_Scancode zoom;
    };
    // A file far past what is read: the line says how much was not, without reading it all.
    const std::string bytes = "first 16384 of 1000000 bytes";
    // The line the bound falls in, after a header of two lines (19 bytes); one more after three.
    const int cutLine = 3 + (platform::maxControlsFileBytes - 19) / 34;
    const Case cases[] = {
        {"missing", [](const std::filesystem::path&) {}, "", SDL_SCANCODE_KP_PLUS},
        {"a folder", [](const std::filesystem::path& f) { std::filesystem::create_directory(f); },
         "is not a regular file", SDL_SCANCODE_KP_PLUS},
        {"a named pipe", [](const std::filesystem::path& f) { mkfifo(f.c_str(), 0600); },
         "is not a regular file", SDL_SCANCODE_KP_PLUS},
        {"three bad lines",
         [](const std::filesystem::path& f) {
             writeFile(f, "[player1]\nfly = F\nzoom = Z\nfly = F\n[nobody]\n");
         },
         "lightcycle: controls.ini line 2: unknown action \"fly\" (3 lines not read in all",
         SDL_SCANCODE_Z},
        {"good", [](const std::filesystem::path& f) { writeFile(f, "[player1]\nzoom = Z\n"); }, "",
         SDL_SCANCODE_Z},
        {"a link to nothing",
         [](const std::filesystem::path& f) {
             std::filesystem::create_symlink(f.parent_path() / "gone.ini", f);
         },
         "controls.ini is a symbolic link to a file that does not exist; the game's own keys are "
         "used",
         SDL_SCANCODE_KP_PLUS},
        {"a link to itself",
         [](const std::filesystem::path& f) { std::filesystem::create_symlink(f, f); },
         "controls.ini cannot be opened (Too many levels of symbolic links); the game's own keys "
         "are used",
         SDL_SCANCODE_KP_PLUS},
        {"a read that fails",
         [](const std::filesystem::path& f) {
             // On Linux this opens as a regular file, but a read at offset 0 asks for an unmapped
             // address and fails with an input/output error. That reaches the read failure itself,
             // past the checks on the file's type and on opening it.
             std::filesystem::create_symlink("/proc/self/mem", f);
         },
         "controls.ini cannot be read (Input/output error); the game's own keys are used",
         SDL_SCANCODE_KP_PLUS},
        {"two actions on one key",
         [](const std::filesystem::path& f) {
             // Both lines are good on their own, so both bindings stand and zoom is expected on Z;
             // the clash is only reported.
             writeFile(f, "[player1]\nzoom = Z\n[player2]\nturn_left = Z\n");
         },
         "lightcycle: controls.ini binds Z to both [player1] zoom and [player2] turn_left (1 clash "
         "in all",
         SDL_SCANCODE_Z},
        {"a huge file",
         [](const std::filesystem::path& f) { writeHugeFile(f, "[player1]\nzoom = Z\n"); },
         "lightcycle: controls.ini line " + std::to_string(cutLine) +
             ": the file goes on past 16 KiB; the rest is not read (only its " + bytes +
             " were read; the game's own keys stand for the rest)\n",
         SDL_SCANCODE_Z},
        {"a huge file with a bad line first",
         [](const std::filesystem::path& f) { writeHugeFile(f, "[player1]\nfly = F\nzoom = Z\n"); },
         "lightcycle: controls.ini line 2: unknown action \"fly\" (1 line not read before line " +
             std::to_string(cutLine + 1) + ", where the file goes on past its " + bytes +
             " and the rest is not read; the game's own keys stand for those)\n",
         SDL_SCANCODE_Z},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This clears whatever the row before left, be it a file, folder, pipe or link, and
        // removes a link without following it. It must come before make, since creating a link
        // fails where something already stands.
        std::filesystem::remove_all(file);
        c.make(file);
        // No row binds this action, so it must be back on Space after every load. A loader that
        // only wrote over what the file names would leave Q here.
        platform::controls.scancode[index(Action::twoZoom)] = SDL_SCANCODE_Q; // from before
        ::testing::internal::CaptureStderr();
        platform::loadControls();
        const std::string said = ::testing::internal::GetCapturedStderr();
        if (c.line.empty()) {
            EXPECT_EQ(said, "");
        } else {
            EXPECT_NE(said.find(c.line), std::string::npos) << said;
            // The first newline must also be the last character, which holds only for exactly one
            // finished line.
            EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
        }
        EXPECT_EQ(platform::controls.scancode[index(Action::oneZoom)], c.zoom);
        EXPECT_EQ(platform::controls.scancode[index(Action::twoZoom)], SDL_SCANCODE_SPACE);
    }
}

// An absolute XDG_CONFIG_HOME wins, with or without HOME. A relative, empty or unset one is passed
// over for .config under HOME, and when neither can be used the path is empty.
TEST_F(ControlsTest, TheFileIsFoundByXdgConfigHomeThenHome) {
    struct Case {
        std::optional<std::string> xdg, home;
        std::string path;
    };
    const Case cases[] = {
        {"/x/conf", "/home/p", "/x/conf/lightcycle/controls.ini"},
        {"relative/conf", "/home/p", "/home/p/.config/lightcycle/controls.ini"},
        {"", "/home/p", "/home/p/.config/lightcycle/controls.ini"},
        {std::nullopt, "/home/p", "/home/p/.config/lightcycle/controls.ini"},
        {"/x/conf", std::nullopt, "/x/conf/lightcycle/controls.ini"},
        {std::nullopt, std::nullopt, ""},
        {"relative", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xdg.value_or("(unset)") + " " + c.home.value_or("(unset)"));
        // Both objects end with each pass of the loop, so every row starts from the variables the
        // test program was given.
        ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(platform::controlsPath(), c.path);
    }
    // With no path to use, saving and loading differ: the save fails and gives a reason, while the
    // load says nothing and puts the defaults in place.
    ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnv home("HOME", std::nullopt);
    std::string why;
    EXPECT_FALSE(platform::saveControls(platform::defaultControls(), why));
    EXPECT_FALSE(why.empty());
    ::testing::internal::CaptureStderr();
    platform::loadControls();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(platform::sameControls(platform::controls, platform::defaultControls()));
}

// Every key the dialog accepts is written under a name that reads back as that key, in the
// folders the save makes, through a temporary file that does not stay.
TEST_F(ControlsTest, SavedControlsReadBackForEveryBindableKey) {
    const std::filesystem::path root = freshTestFolder("controls_save");
    // Neither "not" nor "yet" exists, so the save further down has to make the whole chain of
    // folders.
    ScopedEnv xdg("XDG_CONFIG_HOME", (root / "not" / "yet").string());
    int bindable = 0;
    for (int scancode = 0; scancode < platform::scancodeCount; ++scancode) {
        if (!platform::bindableScancode(scancode)) {
            continue;
        }
        ++bindable;
        Controls bound = platform::defaultControls();
        // The key tried is often another action's default. W, for example, lands on player 1's
        // left turn while player 2 still looks up with it, and the text must read back with no bad
        // line all the same: a clash does not make a line bad.
        bound.scancode[index(Action::oneTurnLeft)] = scancode;
        // An action with no key is carried through every round as well, so the written form of
        // "none" is tested beside each key name.
        bound.scancode[index(Action::twoLookRight)] = 0;
        const ControlsReading reading = readText(platform::controlsText(bound));
        EXPECT_EQ(reading.badLine, 0)
            << platform::scancodeFileName(scancode) << ": " << reading.problem;
        EXPECT_TRUE(platform::sameControls(reading.controls, bound))
            << platform::scancodeFileName(scancode);
    }
    // Guards the loop above: if bindableScancode refused nearly everything, the loop would pass
    // having checked almost nothing.
    EXPECT_GT(bindable, 100);
    Controls bound = platform::defaultControls();
    bound.scancode[index(Action::oneTurnLeft)] = SDL_SCANCODE_KP_PLUS;
    bound.scancode[index(Action::twoLookRight)] = 0;
    std::string saveWhy;
    ASSERT_TRUE(platform::saveControls(bound, saveWhy)) << saveWhy;
    std::FILE* savedFile = std::fopen(platform::controlsPath().c_str(), "rb");
    ASSERT_NE(savedFile, nullptr);
    EXPECT_TRUE(platform::sameControls(platform::readControls(savedFile).controls, bound));
    std::fclose(savedFile);
    // These keys belong to the game itself, so the dialog must refuse them just as the file reader
    // refuses Escape.
    for (SDL_Scancode own : {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_F1, SDL_SCANCODE_F11}) {
        EXPECT_FALSE(platform::bindableScancode(own)) << own;
    }
    int files = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(root / "not" / "yet" / "lightcycle")) {
        EXPECT_EQ(entry.path().filename(), "controls.ini");
        ++files;
    }
    EXPECT_EQ(files, 1);
    // A save that cannot be made says why, and leaves the old file whole.
    std::filesystem::permissions(root / "not" / "yet" / "lightcycle",
                                 std::filesystem::perms::owner_read |
                                     std::filesystem::perms::owner_exec);
    std::string why;
    const bool saved = platform::saveControls(platform::defaultControls(), why);
    // Write permission is given back before any assertion can leave the test, so that the folder
    // can be cleared afterwards.
    std::filesystem::permissions(root / "not" / "yet" / "lightcycle",
                                 std::filesystem::perms::owner_all);
    // Root may write whatever the permission bits say, so the failing save can be expected only
    // for other users.
    if (geteuid() != 0) {
        EXPECT_FALSE(saved);
        EXPECT_NE(why.find("cannot write"), std::string::npos) << why;
        std::FILE* file = std::fopen(platform::controlsPath().c_str(), "rb");
        ASSERT_NE(file, nullptr);
        // The first save left this action without a key, so a 0 here shows that the old file is
        // still the one in place.
        EXPECT_EQ(platform::readControls(file).controls.scancode[index(Action::twoLookRight)], 0);
        std::fclose(file);
    }
}

// The game's own keys give the very codes the keyboard read gives without any binding; a key
// bound elsewhere moves its action's code, and only that.
TEST_F(ControlsTest, BoundKeysSetTheirActionsCodes) {
    // Each action falls in one of two groups: it has a key code, and its default key must map to
    // that very code, or its code is negative and it has no default key.
    for (int a = 0; a < platform::actionCount; ++a) {
        const platform::ActionInfo& info = platform::actionInfo(platform::actionAt(a));
        if (info.gameKeyCode >= 0) {
            EXPECT_EQ(platform::keyCodeForScancode(info.defaultScancode), info.gameKeyCode)
                << info.fileName;
        } else {
            EXPECT_EQ(info.defaultScancode, 0) << "player 1 turns by the mouse alone";
        }
    }
    // The loop compares the table with the scancode mapping; these three lines tie both to the
    // named codes.
    EXPECT_EQ(platform::actionInfo(Action::oneZoom).gameKeyCode, keyNumPadPlus);
    EXPECT_EQ(platform::actionInfo(Action::twoTurnLeft).gameKeyCode, keyComma);
    EXPECT_EQ(platform::actionInfo(Action::twoZoom).gameKeyCode, keySpace);

    Controls bound = platform::defaultControls();
    bound.scancode[index(Action::oneZoom)] = SDL_SCANCODE_Z;
    bound.scancode[index(Action::oneTurnRight)] = SDL_SCANCODE_K;
    bound.scancode[index(Action::twoZoom)] = SDL_SCANCODE_W; // a clash with look up
    struct Case {
        const char* name;
        std::vector<SDL_Scancode> held;
        std::vector<int> codes; // the action codes that read as held
        // A bit mask for player 1's turns, which have no key code of their own: K, bound to the
        // right turn, gives 2.
        uint8_t turns;
    };
    const Case cases[] = {
        {"nothing", {}, {}, 0},
        {"the new zoom key", {SDL_SCANCODE_Z}, {keyNumPadPlus}, 0},
        {"the old zoom key no more", {SDL_SCANCODE_KP_PLUS, SDL_SCANCODE_SPACE}, {}, 0},
        {"a turn key of player 1", {SDL_SCANCODE_K}, {}, 2},
        {"one key, two actions", {SDL_SCANCODE_W}, {keyW, keySpace}, 0},
        {"a key of no action", {SDL_SCANCODE_Q}, {}, 0},
    };
    const int actionCodes[] = {keyW,     keyA,      keyS,     keyD,
                               keyComma, keyPeriod, keySpace, keyNumPadPlus};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t down[platform::scancodeCount] = {};
        uint8_t keys[256];
        // Every code starts as held, so a code that reads 0 later was cleared by applyControls. In
        // the row for the old zoom key, numpad plus and Space are both down, yet both codes must
        // end at 0 because neither key is bound any more.
        std::fill(std::begin(keys), std::end(keys), 0x80); // as the physical keys read
        for (SDL_Scancode s : c.held) {
            down[s] = 1;
        }
        // Starts with all bits set, so the rows that expect 0 show that the value is written anew
        // and not merely added to.
        uint8_t turns = 0xFF;
        platform::applyControls(bound, down, keys, turns);
        for (int code : actionCodes) {
            // The codes are those of the actions, not of the keys held: W held gives keyW for look
            // up and also keySpace, the code of player 2's zoom, because both are bound to W.
            const bool held = std::find(c.codes.begin(), c.codes.end(), code) != c.codes.end();
            EXPECT_EQ(keys[code], held ? 0x80 : 0) << "code " << code;
        }
        EXPECT_EQ(keys[0x2C], 0x80) << "a code of no action is left alone";
        EXPECT_EQ(turns, c.turns);
    }
    platform::Clash clashes[platform::actionCount];
    ASSERT_EQ(platform::findClashes(bound, clashes), 1);
    // The action with the lower index comes first in the pair, and the same order shows in the
    // line the loader prints.
    EXPECT_EQ(clashes[0].first, index(Action::twoLookUp));
    EXPECT_EQ(clashes[0].second, index(Action::twoZoom));
    // Player 1's two turns both have no key by default, so actions that share the value 0 do not
    // count as a clash.
    EXPECT_EQ(platform::findClashes(platform::defaultControls(), clashes), 0);
}

// Through the SDL keyboard and mouse as the live game reads them: a tap of a bound key, shorter
// than a frame, reads as its action's code or player 1's mouse button.
TEST_F(ControlsTest, TheSdlReadsGiveTheGamesCodesForBoundKeys) {
    // The SDL input is chosen before anything is initialised, and initInput comes before the two
    // devices.
    platform::useSdlInput();
    ASSERT_EQ(initInput(), 1);
    ASSERT_EQ(initKeyboard(), 1);
    ASSERT_EQ(initMouse(), 1);
    struct Case {
        const char* name;
        bool rebound;
        SDL_Scancode tapped;
        // Points into the global inputState, so the same pointer shows the result of each new
        // read. Player 1's left turn appears as a mouse button and the other actions as key codes.
        const uint8_t* byte; // what must read as held
    };
    const Case cases[] = {
        {"the game's own zoom", false, SDL_SCANCODE_KP_PLUS, &inputState.keys[keyNumPadPlus]},
        {"zoom on Z", true, SDL_SCANCODE_Z, &inputState.keys[keyNumPadPlus]},
        {"turn left on J", true, SDL_SCANCODE_J, &inputState.mouse.rgbButtons[0]},
        {"player 2's left on L", true, SDL_SCANCODE_L, &inputState.keys[keyComma]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set afresh in every row, so that a row with rebound false really runs on the defaults
        // whatever the order of the table.
        platform::controls = platform::defaultControls();
        if (c.rebound) {
            platform::controls.scancode[index(Action::oneZoom)] = SDL_SCANCODE_Z;
            platform::controls.scancode[index(Action::oneTurnLeft)] = SDL_SCANCODE_J;
            platform::controls.scancode[index(Action::twoTurnLeft)] = SDL_SCANCODE_L;
        }
        // One keyboard read and one mouse read make up a frame. This first frame must show nothing
        // held, so that the 0x80 in the next one can come only from the tap.
        ASSERT_EQ(readKeyboard(), 1);
        ASSERT_EQ(readMouse(), 1);
        EXPECT_EQ(*c.byte, 0);
        // The key is down and up again before the next read, so looking only at the keys' state at
        // that moment would miss it. The frame after the tap must show it held, and the one after
        // that must not.
        tapKey(c.tapped);
        ASSERT_EQ(readKeyboard(), 1);
        ASSERT_EQ(readMouse(), 1);
        EXPECT_EQ(*c.byte, 0x80) << "the tap is lost";
        ASSERT_EQ(readKeyboard(), 1);
        ASSERT_EQ(readMouse(), 1);
        EXPECT_EQ(*c.byte, 0) << "the tap is held past its frame";
    }
    // The devices are released before the input they were initialised after.
    releaseKeyboard();
    releaseMouse();
    releaseInput();
}

} // namespace
