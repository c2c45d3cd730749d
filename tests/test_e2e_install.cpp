// `cmake --install` into a scratch prefix gives a game that starts from its desktop entry: the
// entry's Exec is the installed binary, its Path the folder of the installed images and sounds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>

#include "tests/e2e/e2e_support.h"
#include "tests/support/shell.h"

namespace fs = std::filesystem;

namespace {

// Runs the build's install step, checks the resulting tree on disk, then launches the program with
// the values read back from its desktop file. The parsed map links the two halves: the binary and
// working folder of the launch come from it, after being compared with the prefix. ASSERT stops
// the test where later steps would have nothing to work on; EXPECT lets the remaining checks run
// and report too.
std::map<std::string, std::string> readDesktopEntry(const fs::path& file) {
    std::map<std::string, std::string> keys;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        auto equals = line.find('=');
        // An empty line has no '=' and drops out here, as do comments and group headers.
        if (equals != std::string::npos && line[0] != '#' && line[0] != '[') {
            // The split is at the first '=', so a value may hold more of them. Groups are not kept
            // apart: a key repeated in a later group replaces the earlier value.
            keys[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return keys;
}

const char* const assetNames[] = {
    "grid.bmp",     "characters.bmp", "zero.bmp",  "one.bmp",    "two.bmp",   "three.bmp",
    "four.bmp",     "five.bmp",       "six.bmp",   "seven.bmp",  "eight.bmp", "nine.bmp",
    "paused.bmp",   "winner.bmp",     "crash.bmp", "crash2.bmp", "turn2.WAV", "boom2.WAV",
    "bounce11.WAV", "cyc4.WAV",       "inv1.WAV",  "icon.bmp"};

TEST(Install, InstalledGameStartsFromItsDesktopEntryAndQuitsOnF1) {
    // The space makes any unquoted use of the path, in the shell or in Exec, break apart and fail.
    fs::path prefix = fs::path(e2e::scratchFolder()) / "prefix with space";
    std::string command = shellQuoted(requireEnv("LIGHTCYCLE_CMAKE")) + " --install " +
                          shellQuoted(requireEnv("LIGHTCYCLE_BUILD_DIR")) + " --prefix " +
                          shellQuoted(prefix.string()) + " > " +
                          shellQuoted(e2e::scratchFolder() + "/install.log") + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0)
        << xsession::readFile(e2e::scratchFolder() + "/install.log");

    fs::path desktop = prefix / "share/applications/io.github.lightcycle.Lightcycle.desktop";
    ASSERT_TRUE(fs::exists(desktop));
    for (const char* icon : {"scalable/apps/io.github.lightcycle.Lightcycle.svg",
                             "48x48/apps/io.github.lightcycle.Lightcycle.png",
                             "256x256/apps/io.github.lightcycle.Lightcycle.png"}) {
        EXPECT_TRUE(fs::exists(prefix / "share/icons/hicolor" / icon)) << icon;
    }
    // Where the validator is not installed the check is skipped, not failed.
    if (std::system("command -v desktop-file-validate > /dev/null") == 0) {
        EXPECT_EQ(std::system(("desktop-file-validate '" + desktop.string() + "'").c_str()), 0);
    }
    // The software centre's view of the installed tree: metainfo, desktop entry and icon agree.
    if (std::system("command -v appstreamcli > /dev/null") == 0) {
        EXPECT_EQ(std::system(("appstreamcli validate-tree --no-net --pedantic " +
                               shellQuoted(prefix.string()) + " > /dev/null")
                                  .c_str()),
                  0);
    }
    auto entry = readDesktopEntry(desktop);
    // A key missing from the file reads as an empty string, which fails the comparison.
    EXPECT_EQ(entry["Icon"], "io.github.lightcycle.Lightcycle");
    std::smatch quoted;
    std::string exec = entry["Exec"];
    // The whole value must match, so an argument such as %f after the closing quote fails. The
    // match points into exec, which must therefore outlive it.
    ASSERT_TRUE(std::regex_match(exec, quoted, std::regex("\"(.*)\""))) << exec;
    fs::path binary = quoted[1].str();
    fs::path folder = entry["Path"];
    EXPECT_EQ(binary, prefix / "bin/lightcycle");
    EXPECT_EQ(folder, prefix / "share/lightcycle");
    for (const char* name : assetNames) {
        // file_size throws for a missing file, so an absent asset fails the test as well.
        EXPECT_GT(fs::file_size(folder / name), 44u) << name;
    }

    ASSERT_TRUE(e2e::startServerOnce());
    xsession::Process game;
    xsession::watchNewWindows();
    // The dummy audio driver spares the test a sound device.
    ASSERT_TRUE(xsession::startProcess(
        game, {binary.string()}, folder.string(),
        {{"DISPLAY", e2e::server.name}, {"SDL_VIDEODRIVER", ""}, {"SDL_AUDIODRIVER", "dummy"}},
        e2e::scratchFolder() + "/game.log"));
    std::string title;
    unsigned long window = xsession::waitForNewWindow("EventLoop", 20, title);
    ASSERT_NE(window, 0UL) << xsession::readFile(game.outputPath);
    // Started in its asset folder, it finds its images: the grid floor shows under the plaques.
    xsession::Image shot = e2e::grabOnceShown(window);
    e2e::Half lower = e2e::viewHalf(shot, 1);
    EXPECT_GT(e2e::census(shot, lower.top, lower.height).cyan, 2000);
    e2e::pressQuitKey(window, "F1");
    EXPECT_EQ(xsession::waitForExit(game, 15), 0) << xsession::readFile(game.outputPath);
    // Earlier EXPECT failures count here too; the picture was taken before the game quit, so it
    // can still be kept.
    if (HasFailure()) {
        e2e::keepScreenshot(shot, "Install");
    }
}

} // namespace
