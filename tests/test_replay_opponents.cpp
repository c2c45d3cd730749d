// The outside strategies of tools/opponents.py through tools/computer_strength.py: they drive
// their side through the closed loop with the player's own inputs, on either side.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "tests/support/replay_run.h"
#include "tests/support/test_files.h"

namespace {

std::string runCommand(const std::string& command, int& status) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        status = -1;
        return out;
    }
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.append(buffer, n);
    }
    status = pclose(pipe);
    return out;
}

TEST(ReplayOpponents, TheWallAvoiderTurnsAtTheFarWallOnBothSides) {
    const std::string tool = requireEnv("LIGHTCYCLE_SOURCE_DIR") + "/tools/computer_strength.py";
    const std::string command = "python3 '" + tool + "' --replay '" +
                                requireEnv("LIGHTCYCLE_REPLAY") + "' --assets '" + assetFolder() +
                                "' --opponent wall:easy --rounds 2 --limit 12 --jobs 2 2>&1";
    int status = 0;
    const std::string out = runCommand(command, status);
    ASSERT_EQ(status, 0) << out;
    const std::regex line(R"(wall vs easy: 2 rounds, wall wins (\d) \([\d.]+%\), easy wins (\d) )"
                          R"(\([\d.]+%\), draws (\d), average round ([\d.]+) s; )"
                          R"(easy's win rate of decided rounds .*\n)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(out, m, line)) << out;
    EXPECT_EQ(std::stoi(m[1]) + std::stoi(m[2]) + std::stoi(m[3]), 2) << out;
    // Both set off 2930 units from the far wall: a side that never turned would crash there
    // before 10 s. The first round plays player 1 (mouse), the second player 2 (keys).
    EXPECT_EQ(m[2], "0") << out;
    EXPECT_GT(std::stod(m[4]), 10.0) << out;
}

} // namespace
