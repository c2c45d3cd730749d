// What a packager and a user read without playing: --version and --help of the game and of the
// replay tool, their manual pages, and the AppStream metainfo software centres show.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/version.h"
#include "tests/support/shell.h"
#include "tests/support/test_files.h"
#include "tests/support/udp_socket.h"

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
    // A build between releases is named after the release it follows (the install adds it).
    const std::string version =
        std::string(gameVersion()).substr(0, std::string(gameVersion()).find('+'));
    std::smatch release;
    ASSERT_TRUE(std::regex_search(text, release, std::regex(R"re(<release version="([^"]+)")re")));
    EXPECT_EQ(release[1].str(), version) << "the newest release in the metainfo";
}

// The sources' version as cmake/version.cmake reads it, in a project of its own, from sources
// as a player or a packager may hold them. Every commit is made at 2026-01-05 00:00 UTC.
const char* const commitAtNewYear =
    "git init -q && git add -A && GIT_COMMITTER_DATE='@1767571200 +0000' git -c user.name=t "
    "-c user.email=t@t -c commit.gpgsign=false commit -qm one";
const char* const unreleased = "## Unreleased\n\n- more\n\n## 1.0 — 2025-12-21\n";

struct SourcesCase {
    const char* name;
    const char* changelog;   // CHANGELOG.md's text
    const char* setUp;       // run in the sources' folder; then `cd` to the folder to configure
    const char* environment; // before cmake
    const char* options;     // cmake's
    const char* version;     // a regular expression; "" for a refused configuration
    const char* epoch;       // SOURCE_DATE_EPOCH as the build takes it; "" for any
};
const SourcesCase sourcesCases[] = {
    {"a commit after the release", unreleased, commitAtNewYear, "", "",
     R"(1\.0\+git20260105\.[0-9a-f]{7})", "1767571200"},
    {"the release's tag", unreleased, "$COMMIT && git tag v1.0", "", "", R"(1\.0)", "1767571200"},
    {"another tag", unreleased, "$COMMIT && git tag v0.9", "", "", R"(1\.0\+git20260105\..{7})",
     ""},
    {"the builder's SOURCE_DATE_EPOCH", unreleased, commitAtNewYear, "SOURCE_DATE_EPOCH=1000", "",
     R"(1\.0\+git20260105\..{7})", "1000"},
    {"a git archive", unreleased,
     "$COMMIT && git archive HEAD | (mkdir ../tar && tar -x -C ../tar) && cd ../tar", "", "",
     R"(1\.0\+git20260105\.[0-9a-f]{7})", "1767571200"},
    {"a git archive of the tag", unreleased,
     "$COMMIT && git tag v1.0 && git archive v1.0 | (mkdir ../tar && tar -x -C ../tar) && cd "
     "../tar",
     "", "", R"(1\.0)", "1767571200"},
    {"a copy inside another checkout", unreleased,
     "mkdir ../outer && cp -r . ../outer/copy && cd ../outer && $COMMIT && cd copy", "", "",
     R"(1\.0\+unreleased)", ""},
    {"a copy of the release", "## 1.0 — 2025-12-21\n", "", "SOURCE_DATE_EPOCH=1767571200", "",
     R"(1\.0)", "1767571200"},
    {"a version named", unreleased, commitAtNewYear, "", "-DLIGHTCYCLE_VERSION=1.0+dfsg1",
     R"(1\.0\+dfsg1)", "1767571200"},
    {"a version the handshake cannot carry", unreleased, "", "", "'-DLIGHTCYCLE_VERSION=1.0 beta'",
     "", ""},
    {"a version too long for it", unreleased, "", "",
     "-DLIGHTCYCLE_VERSION=1.0+git20260105.0123456789abcdef", "", ""},
};

TEST(Version, TheSourcesSayWhichBuildTheyAre) {
    const std::string source = requireEnv("LIGHTCYCLE_SOURCE_DIR");
    const std::string cmake = shellQuoted(requireEnv("LIGHTCYCLE_CMAKE"));
    for (const SourcesCase& c : sourcesCases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path folder = freshTestFolder("version");
        const std::filesystem::path sources = folder / "sources";
        std::filesystem::create_directories(sources / "cmake");
        for (const char* file :
             {"cmake/version.cmake", "cmake/source_commit.txt", ".gitattributes"}) {
            std::filesystem::copy_file(source + "/" + file, sources / file);
        }
        std::ofstream(sources / "CMakeLists.txt")
            << "cmake_minimum_required(VERSION 3.25)\n"
               "project(lightcycle VERSION 1.0 LANGUAGES NONE)\n"
               "include(cmake/version.cmake)\n"
               "file(WRITE ${CMAKE_BINARY_DIR}/version.txt "
               "\"${LIGHTCYCLE_VERSION_TEXT} ${LIGHTCYCLE_SOURCE_DATE_EPOCH}\")\n";
        std::ofstream(sources / "CHANGELOG.md") << c.changelog;
        const std::string setUp =
            std::regex_replace(c.setUp, std::regex("\\$COMMIT"), commitAtNewYear);
        const std::string build = (folder / "build").string();
        const ShellRun configure = runShell(
            "cd " + shellQuoted(sources.string()) + " && " + (setUp.empty() ? "true" : setUp) +
            " && env -u SOURCE_DATE_EPOCH " + c.environment + " " + cmake + " -S . -B " +
            shellQuoted(build) + " " + c.options + " 2>&1");
        if (c.version[0] == '\0') {
            EXPECT_NE(configure.status, 0) << configure.output;
            EXPECT_NE(configure.output.find("at most 31 letters"), std::string::npos)
                << configure.output;
            continue;
        }
        ASSERT_EQ(configure.status, 0) << configure.output;
        const std::string text = readFile(build + "/version.txt");
        const std::string got = text.substr(0, text.find(' '));
        EXPECT_TRUE(std::regex_match(got, std::regex(c.version))) << got;
        if (c.epoch[0] != '\0') {
            EXPECT_EQ(text.substr(text.find(' ') + 1), c.epoch);
        }
        std::filesystem::remove_all(folder);
    }
}

// This build's own version: its checkout's commit, as a player's bug report would cite it.
TEST(Version, ThisBuildIsNamedByItsCommit) {
    const std::string source = shellQuoted(requireEnv("LIGHTCYCLE_SOURCE_DIR"));
    const ShellRun commit =
        runShell("cd " + source +
                 " && git rev-parse --show-prefix > /dev/null 2>&1 && "
                 "TZ=UTC git log -1 --date=format-local:%Y%m%d --format='%cd.%H' 2>/dev/null");
    if (commit.status != 0 || commit.output.empty()) {
        GTEST_SKIP() << "the sources are no git checkout";
    }
    const ShellRun tags = runShell("cd " + source + " && git tag --points-at HEAD");
    const std::string version = gameVersion();
    const std::string release = version.substr(0, version.find('+'));
    if (tags.output.find("v" + release + "\n") != std::string::npos) {
        EXPECT_EQ(version, release);
    } else {
        EXPECT_EQ(version, release + "+git" + commit.output.substr(0, 16));
    }
}

// The game's help fits a terminal of 80 columns, and a help or version that standard output did
// not take is an error with one line of its own, not a quiet success.
TEST(GameHelp, FitsEightyColumnsAndAFailedWriteIsAnError) {
    const Tool& game = tools[0];
    const ShellRun help = runShell(runWithoutWindows(game, "--help 2>/dev/null"));
    ASSERT_EQ(help.status, 0);
    std::istringstream lines(help.output);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 80u) << line;
    }
    for (const char* option : {"--help", "-h", "--version"}) {
        const ShellRun full =
            runShell(runWithoutWindows(game, std::string(option) + " 2>&1 >/dev/full"));
        EXPECT_EQ(full.status, 1) << option;
        EXPECT_TRUE(full.output.starts_with("lightcycle: cannot write the ")) << full.output;
        EXPECT_TRUE(full.output.ends_with(": No space left on device\n")) << full.output;
        EXPECT_EQ(full.output.find('\n'), full.output.size() - 1) << full.output;
    }
}

// A wrong argument is named in its error line, but a long one only by its start, and control
// bytes or broken UTF-8 in it only escaped, so that the line stays one short line of text.
TEST(BadArguments, AreQuotedShortWithControlBytesEscaped) {
    const std::string huge(100000, 'x');
    std::string utf8E;
    for (int i = 0; i < 40; ++i) {
        utf8E += "é";
    }
    struct Case {
        const Tool& tool;
        std::vector<std::string> arguments;
        std::string named; // what the first line of the error holds
    };
    const Case cases[] = {
        {tools[0],
         {"--" + huge},
         "unknown option \"--" + std::string(62, 'x') + "\"... (100002 bytes)"},
        {tools[0], {"--seed", "12\n\x1b[2J"}, "--seed \"12\\x0a\\x1b[2J\": not a whole number"},
        {tools[0], {"--computer", "\xff\xc3("}, "--computer \"\\xff\\xc3(\": the player"},
        {tools[0], {"--skill", "très"}, "--skill \"très\": the skill must"},
        {tools[0], {"--skill", "a\"b\\c"}, "--skill \"a\\\"b\\\\c\": the skill must"},
        {tools[0],
         {"--join", "\x9b"
                    "1;1H:0"},
         "--join \"\\x9b1;1H:0\": the port"},
        {tools[0], {"--record", "--\r"}, "--record needs a file, not \"--\\x0d\""},
        {tools[0], {"--seed", "5x"}, "--seed 5x: not a whole number"},
        // A control character of UTF-8's own (CSI), and a cut that falls inside a character.
        {tools[0],
         {"--skill", "\xc2\x9b"
                     "2J"},
         "--skill \"\\xc2\\x9b2J\": the skill"},
        {tools[0],
         {"--skill", "x" + utf8E},
         "--skill \"x" + utf8E.substr(0, 62) + "\"... (81 bytes)"},
        {tools[1],
         {"--" + huge},
         "lightcycle-replay: \"--" + std::string(62, 'x') + "\"... (100002 bytes): unknown option"},
        {tools[1], {"--size", "1\n2"}, "--size \"1\\x0a2\": expected WxH"},
        {tools[1], {"--seed", "\x1b]0;owned\x07"}, "--seed \"\\x1b]0;owned\\x07\": the seed"},
        {tools[1], {"--computer", "\xe2\x82"}, "--computer \"\\xe2\\x82\": the player"},
        {tools[1], {"--size", "5x5junk"}, "--size 5x5junk: expected WxH"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& argument : c.arguments) {
            line += " " + shellQuoted(argument);
        }
        SCOPED_TRACE(std::string(c.tool.name) + line.substr(0, 60));
        const ShellRun run =
            runShell(runWithoutWindows(c.tool, line.substr(1) + " 2>&1 >/dev/null"));
        EXPECT_EQ(run.status, 2);
        const std::string first = run.output.substr(0, run.output.find('\n'));
        EXPECT_NE(first.find(c.named), std::string::npos) << first;
        EXPECT_LE(first.size(), 200u);
        // Plain ASCII, but for the well-formed UTF-8 of an argument that held it.
        const bool keepsUtf8 = c.named.find_first_of("èé") != std::string::npos;
        for (const char text : run.output) {
            const auto byte = static_cast<uint8_t>(text);
            EXPECT_TRUE(byte == '\n' ||
                        (byte >= 0x20 && byte != 0x7f && (byte < 0x80 || keepsUtf8)))
                << static_cast<int>(byte);
        }
    }
}

// Without a display to open, the one line a player reads is the game's own, whatever of the
// session is missing: no library speaks first of the runtime folder Wayland's socket is in.
TEST(NoDisplay, TheGamesOwnLineIsTheOneToRead) {
    const std::string said = "lightcycle needs a graphical display to run (";
    const std::pair<std::string, std::string> cases[] = {
        {"", "neither DISPLAY nor WAYLAND_DISPLAY is set)\n"},
        {"DISPLAY=:4711", "no display found)\n"},
        {"DISPLAY=:4711 WAYLAND_DISPLAY=wayland-0", "no display found)\n"},
        {"DISPLAY=:4711 XDG_RUNTIME_DIR=relative", "no display found)\n"},
        {"WAYLAND_DISPLAY=wayland-0",
         "WAYLAND_DISPLAY is set, but not XDG_RUNTIME_DIR, the folder of its socket)\n"},
    };
    for (const auto& [environment, why] : cases) {
        const ShellRun run =
            runShell("env -u XDG_RUNTIME_DIR -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " +
                     environment + " SDL_AUDIODRIVER=dummy " +
                     shellQuoted(requireEnv("LIGHTCYCLE_GAME")) + " 2>&1 >/dev/null");
        EXPECT_EQ(run.status, 1) << environment;
        EXPECT_EQ(run.output, said + why) << environment;
    }
}

// A network game asked for on the command line that cannot begin says so before any window
// opens: a code that is none or an address without a port number is a usage error (status 2),
// a name with no address or a port another program holds is status 1. Here no window could open
// at all, so a line about the display would mean the game had tried.
TEST(NetworkStart, ACommandLineThatCannotBeginEndsBeforeAnyWindow) {
    UdpSocket busy;
    struct Case {
        std::string arguments;
        int status;
        std::string said;
    };
    const Case cases[] = {
        {"--join 127.0.0.1:27182 --code K7QM-2XPD", 2, "not a join code"},
        {"--join 127.0.0.1:27182 --code 'K7QM 2XPD 9TJH W!'", 2, "not a join code"},
        {"--join 127.0.0.1:port --code K7QM-2XPD-9TJH-W", 2, "the port must be 1 to 65535"},
        {"--join no-such-machine.invalid --code K7QM-2XPD-9TJH-W", 1,
         "no IPv4 address has that name"},
        {"--host " + std::to_string(busy.port()), 1, "cannot host on UDP port"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ShellRun run =
            runShell("timeout 20 env " + runWithoutWindows(tools[0], c.arguments + " 2>&1"));
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("display"), std::string::npos) << run.output;
    }
}

} // namespace
