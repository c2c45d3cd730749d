// The installed game, typed in a terminal anywhere (here: started in /), finds its images and
// sounds beside its binary, in bin/ or games/ alike, or in the folder LIGHTCYCLE_DATA_DIR names;
// without them it says so in one line and plays on with a white floor, as it always did.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/support/shell.h"

namespace fs = std::filesystem;

namespace {

// One `cmake --install` for the program; the other layouts are copies of it.
fs::path installedPrefix() {
    static const fs::path prefix = [] {
        fs::path folder = fs::path(e2e::scratchFolder()) / "installed prefix";
        const std::string log = e2e::scratchFolder() + "/install.log";
        std::string command = shellQuoted(requireEnv("LIGHTCYCLE_CMAKE")) + " --install " +
                              shellQuoted(requireEnv("LIGHTCYCLE_BUILD_DIR")) + " --prefix " +
                              shellQuoted(folder.string()) + " > " + shellQuoted(log) + " 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << xsession::readFile(log);
        return folder;
    }();
    return prefix;
}

struct Played {
    int floorCyan = -1; // grid-coloured pixels in player 2's view
    std::string output; // what the game wrote on its terminal
    int status = -1;
};

// Starts the game from / (with its data folder variable, or none), looks once it draws, quits.
Played playFromRoot(const fs::path& binary, const std::string& dataFolder, const char* name) {
    Played played;
    const std::string outputPath = e2e::scratchFolder() + "/" + name + ".log";
    xsession::Process game;
    xsession::watchNewWindows();
    EXPECT_TRUE(xsession::startProcess(game, {binary.string()}, "/",
                                       {{"DISPLAY", e2e::server.name},
                                        {"SDL_VIDEODRIVER", ""},
                                        {"SDL_AUDIODRIVER", "dummy"},
                                        {"LIGHTCYCLE_DATA_DIR", dataFolder}},
                                       outputPath));
    std::string title;
    unsigned long window = xsession::waitForNewWindow("EventLoop", 20, title);
    if (window == 0) {
        ADD_FAILURE() << name << ": no window; " << xsession::readFile(outputPath);
        xsession::waitForExit(game, 5);
        return played;
    }
    xsession::Image shot = e2e::grabOnceShown(window);
    e2e::Half lower = e2e::viewHalf(shot, 1);
    played.floorCyan = static_cast<int>(e2e::census(shot, lower.top, lower.height).cyan);
    e2e::pressQuitKey(window, "F1");
    played.status = xsession::waitForExit(game, 15);
    played.output = xsession::readFile(outputPath);
    if (::testing::Test::HasFailure()) {
        e2e::keepScreenshot(shot, name);
    }
    return played;
}

// The lines of the game's output that tell of missing files.
std::vector<std::string> missingLines(const std::string& output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (line.find("cannot find") != std::string::npos) {
            lines.push_back(line);
        }
    }
    return lines;
}

struct Layout {
    const char* name;
    const char* binary; // where the binary is put, under the layout's own folder
    const char* data;   // where the installed data folder is put; "" for nowhere
    bool ownFolder;     // LIGHTCYCLE_DATA_DIR names the data instead
};

TEST(InstalledData, TheGameFindsItsFilesFromAnyWorkingDirectory) {
    ASSERT_TRUE(e2e::startServerOnce());
    const fs::path installed = installedPrefix();
    ASSERT_TRUE(fs::exists(installed / "bin/lightcycle"));
    const Layout layouts[] = {
        {"cmake_install", "", "", false}, // as installed: bin/ and share/lightcycle/
        {"debian_games", "usr/games/lightcycle", "usr/share/games/lightcycle", false},
        {"bindir_games", "games/lightcycle", "share/lightcycle", false},
        {"own_folder", "alone/lightcycle", "", true},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        fs::path root = fs::path(e2e::scratchFolder()) / layout.name;
        fs::path binary = installed / "bin/lightcycle";
        if (layout.binary[0] != '\0') {
            fs::create_directories((root / layout.binary).parent_path());
            fs::copy_file(binary, root / layout.binary);
            binary = root / layout.binary;
        }
        if (layout.data[0] != '\0') {
            fs::create_directories(root / layout.data);
            fs::copy(installed / "share/lightcycle", root / layout.data);
        }
        const std::string ownFolder =
            layout.ownFolder ? (installed / "share/lightcycle").string() : "";
        Played played = playFromRoot(binary, ownFolder, layout.name);
        EXPECT_GT(played.floorCyan, 2000) << played.output;
        EXPECT_EQ(missingLines(played.output).size(), 0u) << played.output;
        EXPECT_EQ(played.status, 0) << played.output;
    }
}

TEST(InstalledData, TheLicencesAreInstalledAsDocumentation) {
    const fs::path docs = installedPrefix() / "share/doc/lightcycle";
    EXPECT_NE(xsession::readFile((docs / "LICENSE").string()).find("MIT License"),
              std::string::npos);
    EXPECT_NE(xsession::readFile((docs / "THIRD_PARTY.md").string()).find("libsodium"),
              std::string::npos);
}

TEST(InstalledData, WithoutItsFilesTheGameSaysSoOnceAndPlaysOn) {
    ASSERT_TRUE(e2e::startServerOnce());
    const fs::path alone = fs::path(e2e::scratchFolder()) / "without data/bin/lightcycle";
    fs::create_directories(alone.parent_path());
    fs::copy_file(installedPrefix() / "bin/lightcycle", alone);
    Played played = playFromRoot(alone, "", "without_data");
    EXPECT_LT(played.floorCyan, 200) << "a floor drawn from files it should not have found";
    const std::vector<std::string> lines = missingLines(played.output);
    ASSERT_EQ(lines.size(), 1u) << played.output;
    // The floor is the first file loaded; the other 21 images and sounds follow.
    EXPECT_EQ(lines[0].rfind("lightcycle cannot find grid.bmp and 21 more of its files; "
                             "looked in / (the working directory), ",
                             0),
              0u)
        << lines[0];
    EXPECT_NE(lines[0].find("/without data/share/lightcycle, "), std::string::npos) << lines[0];
    EXPECT_EQ(played.status, 0) << played.output;
}

} // namespace
