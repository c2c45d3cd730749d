// The outside strategies of tools/opponents.py through tools/computer_strength.py: they drive
// their side through the closed loop with the player's own inputs, on either side.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "tests/support/replay_run.h"
#include "tests/support/shell.h"
#include "tests/support/test_files.h"

namespace {

TEST(ReplayOpponents, TheWallAvoiderTurnsAtTheFarWallOnBothSides) {
    const std::string tool = requireEnv("LIGHTCYCLE_SOURCE_DIR") + "/tools/computer_strength.py";
    const std::string command = "python3 '" + tool + "' --replay '" +
                                requireEnv("LIGHTCYCLE_REPLAY") + "' --assets '" + assetFolder() +
                                "' --opponent wall:easy --rounds 2 --limit 12 --jobs 2 2>&1";
    const ShellRun ran = runShell(command);
    const std::string& out = ran.output;
    ASSERT_EQ(ran.status, 0) << out;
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
