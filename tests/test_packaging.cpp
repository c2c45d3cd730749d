// What a packager and a user read without playing: --version and --help of the game and of the
// replay tool, their manual pages, and the AppStream metainfo software centres show.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "platform/version.h"
#include "tests/support/shell.h"
#include "tests/support/test_files.h"

namespace {

struct Tool {
    const char* name;
    const char* pathVariable; // set by ctest
};
const Tool tools[] = {{"lightcycle", "LIGHTCYCLE_GAME"},
                      {"lightcycle-replay", "LIGHTCYCLE_REPLAY"}};

std::string manualPage(const Tool& tool) {
    return requireEnv("LIGHTCYCLE_SOURCE_DIR") + "/packaging/" + tool.name + ".6";
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The page's OPTIONS section as a reader sees its words: dashes plain, fonts gone.
std::string optionsSection(const std::string& page) {
    const size_t start = page.find("\n.SH OPTIONS\n");
    if (start == std::string::npos) {
        return "";
    }
    const size_t end = page.find("\n.SH ", start + 1);
    std::string section = page.substr(start, end == std::string::npos ? end : end - start);
    section = std::regex_replace(section, std::regex(R"(\\-)"), "-");
    return std::regex_replace(section, std::regex(R"(\\f[BIRP])"), "");
}

// No video driver at all: a program that tried to open a window would fail instead of printing.
std::string runWithoutWindows(const Tool& tool, const std::string& arguments) {
    return "SDL_VIDEODRIVER=none DISPLAY= " + shellQuoted(requireEnv(tool.pathVariable)) + " " +
           arguments;
}

TEST(Version, EachToolSaysItsVersionAndLicenceAndStops) {
    for (const Tool& tool : tools) {
        const ShellRun version = runShell(runWithoutWindows(tool, "--version 2>/dev/null"));
        EXPECT_EQ(version.status, 0) << tool.name << ": " << version.output;
        const std::string firstLine = version.output.substr(0, version.output.find('\n'));
        EXPECT_EQ(firstLine, std::string(tool.name) + " " + gameVersion());
        EXPECT_NE(version.output.find("Copyright (c) 2026 the lightcycle authors"),
                  std::string::npos)
            << version.output;
        EXPECT_NE(version.output.find("MIT licence"), std::string::npos) << version.output;

        const ShellRun help = runShell(runWithoutWindows(tool, "--help 2>/dev/null"));
        EXPECT_EQ(help.status, 0) << tool.name;
        EXPECT_NE(help.output.find("--version"), std::string::npos) << help.output;
    }
}

// A page that man shows without a complaint, that whatis can index, and that documents every
// option the program's --help lists: an option added without its page fails here.
TEST(ManualPages, RenderCleanlyAndDocumentEveryOptionOfHelp) {
    for (const Tool& tool : tools) {
        const std::string page = manualPage(tool);
        const ShellRun groff = runShell("groff -ww -man -z " + shellQuoted(page) + " 2>&1");
        EXPECT_EQ(groff.status, 0) << page;
        EXPECT_EQ(groff.output, "") << page;
        const ShellRun lexgrog = runShell("lexgrog " + shellQuoted(page) + " 2>&1");
        EXPECT_EQ(lexgrog.status, 0) << lexgrog.output;
        EXPECT_NE(lexgrog.output.find(std::string("\"") + tool.name + " - "), std::string::npos)
            << lexgrog.output;

        const std::string options = optionsSection(readFile(page));
        ASSERT_FALSE(options.empty()) << page << " has no OPTIONS section";
        const ShellRun help = runShell(runWithoutWindows(tool, "--help 2>/dev/null"));
        ASSERT_EQ(help.status, 0) << tool.name;
        const std::regex optionName(R"(--[a-z][a-z0-9-]*)");
        std::set<std::string> listed;
        for (std::sregex_iterator it(help.output.begin(), help.output.end(), optionName), end;
             it != end; ++it) {
            listed.insert(it->str());
        }
        EXPECT_GE(listed.size(), 7u) << help.output;
        for (const std::string& option : listed) {
            const std::regex named(option + "([^a-z0-9-]|$)");
            EXPECT_TRUE(std::regex_search(options, named))
                << tool.name << " --help lists " << option << ", its page's OPTIONS do not";
        }
    }
}

// The metainfo passes AppStream's strictest check (its id's capitals are the one remark), its
// launchable is the desktop entry of the same id, its screenshots are the ones in docs/, and its
// newest release is this version.
TEST(Metainfo, ValidatesAndAgreesWithTheDesktopEntryDocsAndVersion) {
    const std::string source = requireEnv("LIGHTCYCLE_SOURCE_DIR");
    const std::string id = "io.github.lightcycle.Lightcycle";
    const std::string file = source + "/packaging/" + id + ".metainfo.xml";
    const ShellRun validate =
        runShell("appstreamcli validate --no-net --pedantic " + shellQuoted(file) + " 2>&1");
    EXPECT_EQ(validate.status, 0) << validate.output;
    EXPECT_FALSE(std::regex_search(validate.output, std::regex("(^|\n) *[EWI]: ")))
        << validate.output;

    const std::string text = readFile(file);
    EXPECT_NE(text.find("<id>" + id + "</id>"), std::string::npos);
    EXPECT_NE(text.find("<launchable type=\"desktop-id\">" + id + ".desktop</launchable>"),
              std::string::npos);
    const std::regex screenshot(
        R"(<image>https://github\.com/lightcycle/lightcycle/raw/main/docs/([a-z]+\.png)</image>)");
    int screenshots = 0;
    for (std::sregex_iterator it(text.begin(), text.end(), screenshot), end; it != end; ++it) {
        ++screenshots;
        EXPECT_TRUE(std::ifstream(source + "/docs/" + (*it)[1].str()).good()) << (*it)[1];
    }
    EXPECT_GE(screenshots, 1);
    const std::string version =
        std::string(gameVersion()).substr(0, std::string(gameVersion()).find(' '));
    std::smatch release;
    ASSERT_TRUE(std::regex_search(text, release, std::regex(R"re(<release version="([^"]+)")re")));
    EXPECT_EQ(release[1].str(), version) << "the newest release in the metainfo";
}

} // namespace
