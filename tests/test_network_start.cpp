// Starting a network game from the menu: a start that cannot begin says why and leaves the
// program as it was (no exit status of its own); one game at a time; leaving ends it.
#include "app/network.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/menu.h"

TEST(NetworkStart, FromTheMenuAFailureEndsNothingAndOneGameRunsAtATime) {
    EXPECT_FALSE(joinNetworkGame("127.0.0.1", 4000, "not a code"));
    EXPECT_FALSE(networkGameRuns());
    EXPECT_EQ(networkExitStatus(), 0) << "only a start from the command line ends the program";
    EXPECT_NE(std::string(platform::menuBarNote()).find("not a join code"), std::string::npos);

    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(hostNetworkGame(0));
    const std::string line = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(line.rfind("lightcycle --join ", 0), 0u) << line;
    EXPECT_NE(line.find(" --code "), std::string::npos) << line;
    EXPECT_EQ(networkStep(), NetworkStep::waiting);
    EXPECT_FALSE(hostNetworkGame(0)) << "a second game while one runs";
    EXPECT_FALSE(joinNetworkGame("127.0.0.1", 4000, "K7QM-2XPD-9TJH-W"));

    leaveNetworkGame(nullptr);
    EXPECT_FALSE(networkGameRuns());
    EXPECT_EQ(networkExitStatus(), 0);
}
