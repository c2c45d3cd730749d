// The game's images and sounds are looked for in the working directory, then in the folder
// LIGHTCYCLE_DATA_DIR names, then in the installed data beside the executable; the names no
// folder holds are told in one line.
#include "platform/data_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image/bmp.h"
#include "platform/data_files_control.h"
#include "platform/riff.h"
#include "tests/support/riff_bytes.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

// The executable is taken to be in usr/games, as the Debian package puts it.
const char* const here = "here";
const char* const own = "own";
const char* const share = "usr/share/lightcycle";
const char* const shareGames = "usr/share/games/lightcycle";

class DataFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        root = fs::canonical(freshTestFolder("data_files"));
        for (const char* folder : {here, own, "usr/games", share, shareGames}) {
            fs::create_directories(root / folder);
        }
        previous = fs::current_path();
        fs::current_path(root / here);
        setenv(platform::dataFolderVariable, (root / own).c_str(), 1);
        platform::useExecutableFolder((root / "usr/games").c_str());
        takeReport(); // nothing missed or refused before this test counts
        takeRefused();
    }
    void TearDown() override {
        fs::current_path(previous);
        unsetenv(platform::dataFolderVariable);
        platform::useExecutableFolder(nullptr);
        takeReport();
        takeRefused();
        fs::remove_all(root);
    }
    // A file that says which folder it is in.
    void put(const char* folder, const std::string& name) {
        std::ofstream(root / folder / name) << folder;
    }
    // The folder the file opened says it is in; "(none)" when none opened.
    static std::string opened(const std::string& name) {
        std::FILE* stream = platform::openDataFile(name.c_str());
        if (stream == nullptr) {
            return "(none)";
        }
        char text[64] = "";
        const size_t got = std::fread(text, 1, sizeof text - 1, stream);
        std::fclose(stream);
        return std::string(text, got);
    }
    // What a report writes, from the one line or lines it has to tell.
    static std::string captured(void (*report)(std::FILE*)) {
        char* text = nullptr;
        size_t size = 0;
        std::FILE* stream = open_memstream(&text, &size);
        report(stream);
        std::fclose(stream);
        std::string said(text, size);
        std::free(text);
        return said;
    }
    static std::string takeReport() { return captured(platform::reportMissingDataFiles); }
    static std::string takeRefused() { return captured(platform::reportRefusedDataFiles); }
    fs::path root, previous;
};

TEST_F(DataFiles, EachNameComesFromTheFirstFolderThatHoldsItAsAFile) {
    struct Case {
        std::string name;
        std::vector<const char*> holders;
        std::string expected;
    };
    const Case cases[] = {
        {"all.bmp", {here, own, share, shareGames}, here},
        {"own.bmp", {own, share, shareGames}, own},
        {"share.WAV", {share, shareGames}, share},
        {"games.bmp", {shareGames}, shareGames},
        // A name with a slash is opened as given, and only so.
        {"sub/own.bmp", {own}, "(none)"},
    };
    fs::create_directories(root / own / "sub");
    for (const Case& c : cases) {
        for (const char* folder : c.holders) {
            put(folder, c.name);
        }
        EXPECT_EQ(opened(c.name), c.expected) << c.name;
    }
    EXPECT_EQ(opened((root / own / "own.bmp").string()), own);
    // What is there but no regular file is passed over, as a missing file is.
    fs::create_directory(root / here / "folder.bmp");
    put(share, "folder.bmp");
    EXPECT_EQ(opened("folder.bmp"), share);
    ASSERT_EQ(mkfifo((root / own / "pipe.WAV").c_str(), 0600), 0);
    put(shareGames, "pipe.WAV");
    EXPECT_EQ(opened("pipe.WAV"), shareGames);
    // Every bare name was found, and a name with a slash is never counted as missing.
    EXPECT_EQ(takeReport(), "");
}

// The loaders of images and sounds take their files through the search.
TEST_F(DataFiles, ImagesAndSoundsAreLoadedFromTheInstalledData) {
    writeSolidImage(root / shareGames / "solid.bmp", 4, {0, 255, 255});
    uint8_t* info = nullptr;
    uint8_t* pixels = loadBitmapFile("solid.bmp", &info);
    EXPECT_NE(pixels, nullptr);
    std::free(pixels);
    std::free(info);
    writeBytes(root / share / "tone.WAV", pcmWav("abcd"));
    platform::RiffFile* sound = platform::openRiff("tone.WAV");
    EXPECT_NE(sound, nullptr);
    platform::closeRiff(sound);
    EXPECT_EQ(takeReport(), "");
}

TEST_F(DataFiles, OneLineNamesTheFirstMissingFileAndEveryFolderLookedIn) {
    // Every sound is loaded once for each player: a name is counted once.
    for (const char* name : {"grid.bmp", "one.bmp", "turn2.WAV", "grid.bmp", "turn2.WAV"}) {
        EXPECT_EQ(opened(name), "(none)");
    }
    EXPECT_EQ(takeReport(), "lightcycle cannot find grid.bmp and 2 more of its files; looked in " +
                                (root / here).string() + " (the working directory), " +
                                (root / own).string() + " (LIGHTCYCLE_DATA_DIR), " +
                                (root / share).string() + ", " + (root / shareGames).string() +
                                "; playing on without them\n");
    EXPECT_EQ(takeReport(), ""); // once told, not told again
    opened("icon.bmp");
    const std::string line = takeReport();
    EXPECT_EQ(line.rfind("lightcycle cannot find icon.bmp; looked in ", 0), 0u) << line;
    EXPECT_TRUE(line.ends_with("; playing on without it\n")) << line;
}

// Whatever the variable holds, the line stays one line and no path grows past its bound.
TEST_F(DataFiles, TheVariableNamesAFolderOnlyWhenItIsOne) {
    put(own, "own.bmp");
    put(share, "share.bmp");
    struct Case {
        std::string value;
        bool set;
        const char* ownFile;  // what own.bmp opens
        const char* lineHint; // what the missing line says of the variable
    };
    const Case cases[] = {
        {"", false, "(none)", "; LIGHTCYCLE_DATA_DIR may name another folder"},
        {"", true, "(none)", "; LIGHTCYCLE_DATA_DIR may name another folder"},
        {std::string(5000, 'a'), true, "(none)",
         "; LIGHTCYCLE_DATA_DIR is too long to be a folder"},
        // Within the bound of a path, but leaving no room for a name inside it.
        {std::string(4090, 'a'), true, "(none)",
         "; LIGHTCYCLE_DATA_DIR is too long to be a folder"},
        {(root / own).string(), true, own, " (LIGHTCYCLE_DATA_DIR), "},
        {(root / own).string() + "\n\x1b[2J", true, "(none)", "own?\?[2J (LIGHTCYCLE_DATA_DIR)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.substr(0, 40));
        if (c.set) {
            setenv(platform::dataFolderVariable, c.value.c_str(), 1);
        } else {
            unsetenv(platform::dataFolderVariable);
        }
        EXPECT_EQ(opened("own.bmp"), c.ownFile);
        EXPECT_EQ(opened("share.bmp"), share);
        opened("missing.bmp");
        const std::string line = takeReport();
        EXPECT_NE(line.find(c.lineHint), std::string::npos) << line;
        EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
        EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
    }
}

// The installed data hangs off the folder above the executable's, whatever it is called.
TEST_F(DataFiles, TheInstalledDataIsBesideTheExecutablesFolder) {
    const fs::path program = fs::canonical("/proc/self/exe").parent_path().parent_path();
    const std::pair<std::string, std::string> cases[] = {
        {"/usr/games", ", /usr/share/lightcycle, /usr/share/games/lightcycle;"},
        {"/opt/lightcycle/bin//", ", /opt/lightcycle/share/lightcycle, "},
        {"/games", ", /share/lightcycle, /share/games/lightcycle;"},
        {"/", ", /share/lightcycle, /share/games/lightcycle;"},
        {"", ", " + (program / "share/lightcycle").string() + ", " +
                 (program / "share/games/lightcycle").string() + ";"}, // the real one
    };
    for (const auto& [folder, installed] : cases) {
        platform::useExecutableFolder(folder.c_str());
        opened("missing.bmp");
        const std::string line = takeReport();
        EXPECT_NE(line.find(installed), std::string::npos) << folder << ": " << line;
    }
    // A folder with no parent to go by gives no installed data.
    platform::useExecutableFolder("games");
    opened("missing.bmp");
    EXPECT_EQ(takeReport().find("share"), std::string::npos);
}

// What is there under a name but is no file is refused for what it is, not told as missing, and
// the search goes on to the next folder; a copy a loader refuses is told with the loader's why.
TEST_F(DataFiles, WhatIsThereButCannotBeUsedIsToldForWhatItIs) {
    const std::string inHere = " in " + (root / here).string() + " (the working directory): ";
    const std::string inOwn = (root / own).string() + " (LIGHTCYCLE_DATA_DIR)";
    struct Case {
        const char* name;
        const char* copyIn; // the next folder holding a file of that name; null for none
        const char* found;
    };
    const Case cases[] = {
        {"folder.bmp", own, "a folder, not a file"},
        {"pipe.WAV", own, "a named pipe, not a file"},
        {"device.bmp", own, "a device, not a file"},
        {"lonely.bmp", nullptr, "a folder, not a file"},
        {"lonely.WAV", nullptr, "a named pipe, not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path there = root / here / c.name;
        if (std::string(c.found).starts_with("a folder")) {
            fs::create_directory(there);
        } else if (std::string(c.found).starts_with("a named pipe")) {
            ASSERT_EQ(mkfifo(there.c_str(), 0600), 0);
        } else {
            fs::create_symlink("/dev/null", there);
        }
        if (c.copyIn != nullptr) {
            put(c.copyIn, c.name);
        }
        EXPECT_EQ(opened(c.name), c.copyIn != nullptr ? c.copyIn : "(none)");
        EXPECT_EQ(takeRefused(),
                  "lightcycle refused " + std::string(c.name) + inHere + c.found +
                      (c.copyIn != nullptr ? "; took the one in " + inOwn + " instead\n"
                                           : "; playing on without it\n"));
        EXPECT_EQ(takeReport(), "") << "it is there, so it is not told as missing";
    }

    // A loader's own refusals, in two folders; each name told once however often it is loaded,
    // and a name with a slash never told.
    put(own, "two.bmp");
    put(share, "two.bmp");
    for (int load = 0; load < 2; ++load) {
        for (const char* name : {"two.bmp", "sub/two.bmp"}) {
            platform::DataFileSearch search{name};
            while (std::FILE* stream = platform::openNextDataFile(search)) {
                std::fclose(stream);
                if (search.refusedCount == 1 || std::strchr(name, '/') != nullptr) {
                    break;
                }
                platform::refuseDataFile(search, "cut short");
            }
            platform::endDataFileSearch(search, std::strchr(name, '/') == nullptr);
        }
    }
    EXPECT_EQ(takeRefused(), "lightcycle refused two.bmp in " + inOwn +
                                 ": cut short; took the one in " + (root / share).string() +
                                 " instead\n");
    EXPECT_EQ(takeRefused(), "") << "once told, not told again";
}

} // namespace
