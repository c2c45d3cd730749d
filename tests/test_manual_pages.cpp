// What a packager and a user read without playing: --version and --help of the game and of the
// replay tool, and their manual pages.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "app/version.h"
#include "tests/support/test_files.h"

namespace {

struct Ran {
    int status = -1; // the exit status; -1 when the program did not exit by itself
    std::string output;
};

// Runs a shell command and keeps what it wrote on standard output (and standard error when the
// command sends it there).
Ran run(const std::string& command) {
    Ran result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        result.output.append(buffer, got);
    }
    const int wait = pclose(pipe);
    if (wait != -1 && WIFEXITED(wait)) {
        result.status = WEXITSTATUS(wait);
    }
    return result;
}

std::string quoted(const std::string& text) {
    std::string out = "'";
    out += text;
    out += "'";
    return out;
}

struct Tool {
    const char* name;
    const char* pathVariable; // set by ctest
};
const Tool tools[] = {{"lightcycle", "LIGHTCYCLE_GAME"},
                      {"lightcycle-replay", "LIGHTCYCLE_REPLAY"}};

// No video driver at all: a program that tried to open a window would fail instead of printing.
std::string runWithoutWindows(const Tool& tool, const std::string& arguments) {
    return "SDL_VIDEODRIVER=none DISPLAY= " + quoted(requireEnv(tool.pathVariable)) + " " +
           arguments;
}

TEST(Version, EachToolSaysItsVersionAndLicenceAndStops) {
    for (const Tool& tool : tools) {
        const Ran version = run(runWithoutWindows(tool, "--version 2>/dev/null"));
        EXPECT_EQ(version.status, 0) << tool.name << ": " << version.output;
        const std::string firstLine = version.output.substr(0, version.output.find('\n'));
        EXPECT_EQ(firstLine, std::string(tool.name) + " " + gameVersion());
        EXPECT_NE(version.output.find("Copyright (c) 2026 the lightcycle authors"),
                  std::string::npos)
            << version.output;
        EXPECT_NE(version.output.find("MIT licence"), std::string::npos) << version.output;

        const Ran help = run(runWithoutWindows(tool, "--help 2>/dev/null"));
        EXPECT_EQ(help.status, 0) << tool.name;
        EXPECT_NE(help.output.find("--version"), std::string::npos) << help.output;
    }
}

} // namespace
