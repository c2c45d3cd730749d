// Whole rounds of the real game through lightcycle-replay: cycles driving, turning and crashing
// frame by frame, and the sounds each moment of a match starts and stops.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/replay_run.h"

using nlohmann::json;

namespace {

std::vector<std::string> lines(int count, const std::string& line) {
    return std::vector<std::string>(static_cast<size_t>(count), line);
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

float num(const json& j) {
    return j.get<float>();
}

json op(const char* verb, const char* field, int player, int looping = -1) {
    json o = {verb, field, player < 0 ? json(nullptr) : json(player)};
    if (looping >= 0) {
        o.push_back(looping);
    }
    return o;
}

// Player 1 holds the right button for the whole match: it turns toward +x in the first frame
// of every round and lays a wall across player 2's path, which player 2 runs into.
ReplayRun threePointMatch() {
    static ReplayRun run = runReplay({R"({"message": {"command": 40043}})",
                                      R"({"message": "esc", "mouse": {"buttons": [1]}})",
                                      R"({"dt": 0.1, "repeat": 420, "mouse": {"buttons": [1]}})"});
    return run;
}

} // namespace

TEST(ReplayPlay, CyclesDriveTurnAndCrashFrameByFrame) {
    ReplayRun run =
        runReplay(lines(1, R"({"dt": 0.02})") +
                      lines(1, R"({"dt": 0.02, "message": "esc", "mouse": {"buttons": [1]}})") +
                      lines(340, R"({"dt": 0.02})"),
                  {"--trail"});
    ASSERT_EQ(run.status, 0) << run.errors;
    ASSERT_EQ(run.passes.size(), 342u);

    // The turn: the first segment is closed where the cycle stood, the new one opens there.
    const json& turn = run.passes[1]["players"][0];
    EXPECT_EQ(turn["direction"], 1);
    EXPECT_EQ(turn["heading"], 90);
    EXPECT_EQ(turn["openIndex"], 1);
    EXPECT_EQ(turn["segments"][0], json({-20, 1000, -20, 1000}));
    EXPECT_EQ(num(turn["yaw"]), 4.72984219f) << "the camera snaps to the new direction";

    int crashPass = 0;
    for (size_t i = 2; i < run.passes.size(); ++i) {
        const json& now = run.passes[i];
        const json& before = run.passes[i - 1];
        if (now["match"]["crashed"][1] == 1) {
            crashPass = static_cast<int>(i) + 1;
            break;
        }
        SCOPED_TRACE("pass " + std::to_string(i + 1));
        // 300 units per second at 20 ms a frame, player 1 along +x and player 2 along +z.
        EXPECT_NEAR(num(now["players"][0]["x"]) - num(before["players"][0]["x"]), 6.0f, 1e-3f);
        EXPECT_EQ(now["players"][0]["z"], 1000);
        EXPECT_NEAR(num(now["players"][1]["z"]) - num(before["players"][1]["z"]), 6.0f, 1e-3f);
        EXPECT_EQ(now["players"][1]["x"], 20);
        EXPECT_EQ(now["match"]["crashed"], json({0, 0}));
    }
    ASSERT_GT(crashPass, 0) << "player 2 runs into player 1's wall";
    const json& crash = run.passes[static_cast<size_t>(crashPass - 1)];
    const json& justBefore = run.passes[static_cast<size_t>(crashPass - 2)];
    // The crash comes when the head, 40 units ahead, first passes the wall at z = 1000.
    EXPECT_GT(num(crash["players"][1]["z"]) + 40.0f, 1000.0f);
    EXPECT_LE(num(justBefore["players"][1]["z"]) + 40.0f, 1000.0f);
    EXPECT_EQ(crash["match"]["score"], json({0, 0})) << "scored in the next frame";
    const json& scored = run.passes[static_cast<size_t>(crashPass)];
    EXPECT_EQ(scored["match"]["score"], json({1, 0}));
    EXPECT_EQ(scored["match"]["scoringArmed"], 0);
    // From then on neither cycle moves.
    const json& later = run.passes[static_cast<size_t>(crashPass + 10)];
    EXPECT_EQ(later["players"][0]["x"], crash["players"][0]["x"]);
    EXPECT_EQ(later["players"][1]["z"], crash["players"][1]["z"]);
    EXPECT_EQ(later["match"]["score"], json({1, 0})) << "one point per round";
}

TEST(ReplayPlay, SilentWhilePausedAtStartAndEnginesStartOnTheFirstEscape) {
    ReplayRun run = threePointMatch();
    ASSERT_EQ(run.status, 0) << run.errors;
    // The first frame's reset starts both engines and the pause stops them again at once.
    EXPECT_EQ(run.passes[0]["sound"],
              json({op("play", "engine", 0, 1), op("play", "engine", 1, 1), op("stop", "engine", 0),
                    op("stop", "engine", 1), op("stop", "bounce", 0), op("stop", "bounce", 1)}));
    EXPECT_EQ(run.passes[1]["sound"], json({op("play", "engine", 0, 1), op("play", "engine", 1, 1),
                                            op("play", "turn", 0, 0)}));
}

TEST(ReplayPlay, EachMomentOfAMatchSoundsItsCue) {
    ReplayRun run = threePointMatch();
    ASSERT_EQ(run.status, 0) << run.errors;
    int scoredCrashes = 0;
    int wins = 0;
    int bounces = 0;
    bool newGame = false;
    for (size_t i = 2; i < run.passes.size(); ++i) {
        const json& p = run.passes[i];
        const json& before = run.passes[i - 1];
        SCOPED_TRACE("pass " + std::to_string(i + 1));
        for (const json& o : p["sound"]) {
            if (o == op("play", "bounce", 0, 0) || o == op("play", "bounce", 1, 0)) {
                // The bounce repeats only while the crashed player's timer lies between 2 and 3.
                float timer = num(p["match"]["crashTimer"][o[2].get<int>()]);
                EXPECT_GT(timer, 2.0f);
                EXPECT_LT(timer, 3.0f);
                bounces++;
            }
            if (o == op("play", "win", -1, 0)) {
                wins++;
                EXPECT_EQ(p["match"]["won"], json({1, 0}));
            }
        }
        if (p["match"]["score"] != before["match"]["score"] &&
            p["match"]["score"] != json({0, 0})) {
            // A scored crash stops both engines, then plays the crashed player's boom; when
            // both crashed in one frame, both booms sound.
            scoredCrashes++;
            json expected = json::array();
            for (int q = 0; q < 2; ++q) {
                if (before["match"]["crashed"][q] == 1) {
                    expected.push_back(op("stop", "engine", 0));
                    expected.push_back(op("stop", "engine", 1));
                    expected.push_back(op("play", "crash", q, 0));
                }
            }
            json s = p["sound"];
            if (s.size() > expected.size()) {
                s.erase(s.begin() + static_cast<long>(expected.size()), s.end());
            }
            EXPECT_EQ(s, expected);
        }
        if (before["match"]["won"] == json({1, 0}) && p["match"]["score"] == json({0, 0})) {
            newGame = true;
        }
    }
    EXPECT_GE(scoredCrashes, 3);
    EXPECT_EQ(wins, 1) << "the win sounds once per match";
    EXPECT_GE(bounces, 6) << "the bounce repeats during its second, for each crash";
    EXPECT_TRUE(newGame) << "five seconds after the win a new game starts";
}

TEST(ReplayPlay, PauseStopsEnginesAndResumeRestartsBoth) {
    ReplayRun run = runReplay(lines(1, R"({"message": "esc"})") + lines(20, "{}") +
                              lines(1, R"({"message": "esc"})") + lines(5, "{}") +
                              lines(1, R"({"message": "esc"})") + lines(2, "{}"));
    ASSERT_EQ(run.status, 0) << run.errors;
    const json stops = json({op("stop", "engine", 0), op("stop", "engine", 1),
                             op("stop", "bounce", 0), op("stop", "bounce", 1)});
    for (int i = 21; i < 27; ++i) {
        EXPECT_EQ(run.passes[static_cast<size_t>(i)]["sound"], stops) << "paused pass " << i + 1;
    }
    EXPECT_EQ(run.passes[27]["sound"],
              json({op("play", "engine", 0, 1), op("play", "engine", 1, 1)}));
    EXPECT_EQ(run.passes[28]["sound"], json::array()) << "engines still sounding are left alone";
}

TEST(ReplayPlay, SkyCamLowersThatPlayersVoicesFromTheNextFrame) {
    ReplayRun run = runReplay({"{}", R"({"message": {"command": 40032}})", "{}"});
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.passes[0]["volumes"],
              json::parse(R"({"engine":[70,70],"crash":[80,80],"bounce":[100,100],
                              "turn":[80,80],"win":100})"));
    EXPECT_EQ(run.passes[1]["volumes"],
              json::parse(R"({"engine":[50,70],"crash":[60,80],"bounce":[70,100],
                              "turn":[60,80],"win":100})"));
}
