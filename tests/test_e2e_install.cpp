// `cmake --install` into a scratch prefix gives a game that starts from its desktop entry: the
// entry's Exec is the installed binary, its Path the folder of the installed images and sounds;
// and the README's uninstall takes away what the install made, and nothing else.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "platform/version.h"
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

// `cmake --install` of this build into the prefix; "" when it went well, else its output.
std::string installInto(const fs::path& prefix) {
    const std::string log = e2e::scratchFolder() + "/install.log";
    std::string command = shellQuoted(requireEnv("LIGHTCYCLE_CMAKE")) + " --install " +
                          shellQuoted(requireEnv("LIGHTCYCLE_BUILD_DIR")) + " --prefix " +
                          shellQuoted(prefix.string()) + " > " + shellQuoted(log) + " 2>&1";
    return std::system(command.c_str()) == 0 ? "" : "failed: " + xsession::readFile(log);
}

TEST(Install, InstalledGameStartsFromItsDesktopEntryAndQuitsOnF1) {
    fs::path prefix = fs::path(e2e::scratchFolder()) / "prefix with space";
    ASSERT_EQ(installInto(prefix), "");

    fs::path desktop = prefix / "share/applications/io.github.lightcycle.Lightcycle.desktop";
    ASSERT_TRUE(fs::exists(desktop));
    for (const char* icon : {"scalable/apps/io.github.lightcycle.Lightcycle.svg",
                             "48x48/apps/io.github.lightcycle.Lightcycle.png",
                             "256x256/apps/io.github.lightcycle.Lightcycle.png"}) {
        EXPECT_TRUE(fs::exists(prefix / "share/icons/hicolor" / icon)) << icon;
    }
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
    // The metainfo a software centre shows names this very build as the newest release.
    std::smatch release;
    const std::string metainfo = xsession::readFile(
        (prefix / "share/metainfo/io.github.lightcycle.Lightcycle.metainfo.xml").string());
    ASSERT_TRUE(
        std::regex_search(metainfo, release, std::regex(R"re(<release version="([^"]+)")re")));
    EXPECT_EQ(release[1].str(), gameVersion());
    auto entry = readDesktopEntry(desktop);
    EXPECT_EQ(entry["Icon"], "io.github.lightcycle.Lightcycle");
    std::smatch quoted;
    std::string exec = entry["Exec"];
    ASSERT_TRUE(std::regex_match(exec, quoted, std::regex("\"(.*)\""))) << exec;
    fs::path binary = quoted[1].str();
    fs::path folder = entry["Path"];
    EXPECT_EQ(binary, prefix / "bin/lightcycle");
    EXPECT_EQ(folder, prefix / "share/lightcycle");
    for (const char* name : assetNames) {
        EXPECT_GT(fs::file_size(folder / name), 44u) << name;
    }

    ASSERT_TRUE(e2e::startServerOnce());
    xsession::Process game;
    xsession::watchNewWindows();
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
    if (HasFailure()) {
        e2e::keepScreenshot(shot, "Install");
    }
}

// Every folder and file under the folder, as paths relative to it.
std::set<std::string> treeOf(const fs::path& folder) {
    std::set<std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        tree.insert(fs::relative(entry.path(), folder).string());
    }
    return tree;
}

// The README's uninstall, word for word but for its su -c, after two installs into a prefix
// that held some of the folders already (as Debian's /usr/local holds bin/ and share/man/):
// the files and the folders the installs made go, and only those: the folders that were there
// stay, and so does one the install made where the player has since put a file of their own.
TEST(Install, TheReadmesUninstallRemovesWhatTheInstallMadeAndOnlyThat) {
    const std::string readme =
        xsession::readFile(requireEnv("LIGHTCYCLE_SOURCE_DIR") + "/README.md");
    std::smatch block;
    ASSERT_TRUE(std::regex_search(readme, block,
                                  std::regex("To uninstall[^`]*```sh\n"
                                             "su -c '([^']*)'\n```")))
        << "the README's uninstall lines, run as root";
    const std::string uninstall = block[1].str();

    const fs::path scratch = fs::path(e2e::scratchFolder()) / "uninstall";
    const fs::path prefix = scratch / "usr local";
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "share/man");
    const std::set<std::string> before = treeOf(prefix);
    ASSERT_EQ(installInto(prefix), "");
    ASSERT_EQ(installInto(prefix), "") << "an install again over the first";
    EXPECT_GT(treeOf(prefix).size(), before.size() + 30);
    std::ofstream(prefix / "share/icons/hicolor/own.txt") << "the player's\n";

    // Run where the README runs it: beside the build folder, named build.
    fs::create_directory_symlink(requireEnv("LIGHTCYCLE_BUILD_DIR"), scratch / "build");
    const ShellRun removed =
        runShell("cd " + shellQuoted(scratch.string()) + " && " + uninstall + " 2>&1");
    EXPECT_EQ(removed.status, 0) << removed.output;
    EXPECT_EQ(removed.output, "");
    std::set<std::string> left = before;
    left.insert({"share/icons", "share/icons/hicolor", "share/icons/hicolor/own.txt"});
    EXPECT_EQ(treeOf(prefix), left);
}

} // namespace
