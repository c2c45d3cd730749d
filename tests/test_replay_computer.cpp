// The computer driver through the replay tool: the same game from the same seed, the trace's
// computer field only where the computer took part, bad options refused, and the closed loop
// in which another program answers each pass.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/network.h"
#include "game/computer.h"
#include "tests/support/replay_run.h"
#include "tests/support/test_files.h"

namespace {

std::vector<std::string> playing(int passes, const char* dt = "0.01") {
    std::vector<std::string> lines = {R"({"message": "esc"})"};
    lines.push_back(R"({"repeat": )" + std::to_string(passes) + R"(, "dt": )" + dt + "}");
    return lines;
}

TEST(ReplayComputer, TheSameScriptAndSeedGiveTheSameGame) {
    const std::vector<std::string> options = {"--computer", "1:hard", "--computer",
                                              "2:easy",     "--seed", "5"};
    // 16 game seconds: long enough for the planner, which runs straight as far as it safely
    // can, to reach the far wall and turn.
    ReplayRun a = runReplay(playing(800, "0.02"), options);
    ReplayRun b = runReplay(playing(800, "0.02"), options);
    ASSERT_EQ(a.status, 0) << a.errors;
    ASSERT_EQ(a.passes.size(), 801u);
    EXPECT_EQ(a.passes, b.passes);
    int turnsOne = 0, turnsTwo = 0;
    for (const nlohmann::json& pass : a.passes) {
        EXPECT_EQ(pass["players"][0]["computer"], "hard");
        EXPECT_EQ(pass["players"][1]["computer"], "easy");
        turnsOne = std::max(turnsOne, pass["players"][0]["openIndex"].get<int>());
        turnsTwo = std::max(turnsTwo, pass["players"][1]["openIndex"].get<int>());
    }
    EXPECT_GT(turnsOne, 0);
    EXPECT_GT(turnsTwo, 0);
    // Another seed, another game.
    ReplayRun c = runReplay(playing(800, "0.02"),
                            {"--computer", "1:hard", "--computer", "2:easy", "--seed", "6"});
    EXPECT_NE(a.passes, c.passes);
}

// Two Hards start as mirror images of each other; their own streams break the ties, so that a
// demo shows a game of its own, not one game played twice back to back.
TEST(ReplayComputer, HardAgainstHardIsNoMirrorImage) {
    ReplayRun run = runReplay(playing(1500, "0.02"),
                              {"--computer", "1:hard", "--computer", "2:hard", "--seed", "1"});
    ASSERT_EQ(run.status, 0) << run.errors;
    bool mirrored = true;
    for (const nlohmann::json& pass : run.passes) {
        const nlohmann::json& one = pass["players"][0];
        const nlohmann::json& two = pass["players"][1];
        if (std::abs(one["x"].get<double>() + two["x"].get<double>()) > 1.0 ||
            std::abs(one["z"].get<double>() + two["z"].get<double>()) > 1.0) {
            mirrored = false;
        }
    }
    EXPECT_FALSE(mirrored);
}

// At a fixed step nothing but the seed tells one demo game from the next: each Hard's draw
// for the round must move where it turns. 70 game seconds, by which the games part.
TEST(ReplayComputer, HardAgainstHardPlaysAnotherGameFromAnotherSeed) {
    std::vector<std::vector<nlohmann::json>> riders;
    for (const char* seed : {"1", "2"}) {
        ReplayRun run = runReplay(playing(3500, "0.02"),
                                  {"--computer", "1:hard", "--computer", "2:hard", "--seed", seed});
        ASSERT_EQ(run.status, 0) << run.errors;
        std::vector<nlohmann::json>& players = riders.emplace_back();
        for (const nlohmann::json& pass : run.passes) {
            players.push_back(pass.value("players", nlohmann::json()));
        }
    }
    EXPECT_NE(riders[0], riders[1]);
}

TEST(ReplayComputer, TheFieldAppearsOnlyOnceTheComputerTakesPart) {
    ReplayRun plain = runReplay(playing(3));
    ASSERT_EQ(plain.status, 0) << plain.errors;
    for (const nlohmann::json& pass : plain.passes) {
        if (pass.contains("players")) {
            EXPECT_FALSE(pass["players"][0].contains("computer"));
            EXPECT_EQ(pass["menuChecked"],
                      nlohmann::json::parse("[40031, 40034, 40036, 40039, 40044, 40060]"));
        }
    }
    // Switched on from the menu in pass 3: from that pass on every line says who drives.
    ReplayRun switched = runReplay(
        {R"({"message": "esc"})", "{}", R"({"message": {"command": 41002}})", "{}", "{}"});
    ASSERT_EQ(switched.status, 0) << switched.errors;
    ASSERT_GE(switched.passes.size(), 5u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(switched.passes[i]["players"][1].contains("computer")) << i;
    }
    for (int i = 2; i < 5; ++i) {
        EXPECT_EQ(switched.passes[i]["players"][0]["computer"], false) << i;
        EXPECT_EQ(switched.passes[i]["players"][1]["computer"], "normal") << i;
        EXPECT_EQ(
            switched.passes[i]["menuChecked"],
            nlohmann::json::parse("[40031, 40034, 40036, 40039, 40044, 40060, 41002, 41012]"));
    }
}

TEST(ReplayComputer, BadOptionsAreOneLineErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {"--computer", "3"},      {"--computer", "1:expert"}, {"--computer", "both"},
        {"--computer", "2:"},     {"--seed", "-1"},           {"--seed", "ten"},
        {"--computer", "1:Hard"},
    };
    for (const auto& options : cases) {
        ReplayRun run = runReplay(playing(1), options);
        EXPECT_EQ(run.status, 2) << options[0] << " " << options[1];
        EXPECT_TRUE(run.passes.empty());
        ASSERT_FALSE(run.errors.empty());
        EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << run.errors;
    }
}

// The tool on the other end of two pipes, as a bot would drive it.
struct ClosedLoop {
    pid_t pid = -1;
    int toTool = -1;
    int fromTool = -1;
    std::string pending; // read from the tool, not yet taken as lines

    void start(const std::vector<std::string>& options) {
        int in[2], out[2];
        ASSERT_EQ(pipe(in), 0);
        ASSERT_EQ(pipe(out), 0);
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            if (chdir(assetFolder().c_str()) != 0) {
                _exit(127);
            }
            std::string tool = requireEnv("LIGHTCYCLE_REPLAY");
            std::vector<char*> argv = {tool.data()};
            std::vector<std::string> copies = options;
            for (std::string& o : copies) {
                argv.push_back(o.data());
            }
            char dash[] = "-";
            argv.push_back(dash);
            argv.push_back(nullptr);
            execv(tool.c_str(), argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        toTool = in[1];
        fromTool = out[0];
    }
    void send(const std::string& line) {
        const std::string text = line + "\n";
        ASSERT_EQ(write(toTool, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    // One trace line, or empty if none comes within the time.
    std::string receive(int milliseconds = 20000) {
        for (;;) {
            const size_t end = pending.find('\n');
            if (end != std::string::npos) {
                std::string line = pending.substr(0, end + 1);
                pending.erase(0, end + 1);
                return line;
            }
            pollfd p{fromTool, POLLIN, 0};
            if (poll(&p, 1, milliseconds) != 1) {
                return "";
            }
            char buffer[1 << 16];
            const ssize_t got = read(fromTool, buffer, sizeof buffer);
            if (got <= 0) {
                return "";
            }
            pending.append(buffer, static_cast<size_t>(got));
        }
    }
    int finish() {
        close(toTool);
        for (std::string line = receive(); !line.empty(); line = receive()) {
            lastLine = line;
        }
        close(fromTool);
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string lastLine;
};

// Each pass is answered before the next line is read, so the other end can decide the next
// input from it; closing the input ends the script as its end would.
TEST(ReplayComputer, ClosedLoopAnswersEachPassBeforeReadingOn) {
    ClosedLoop loop;
    loop.start({"--computer", "2:hard"});
    loop.send(R"({"message": "esc"})");
    loop.send(R"({"repeat": 3})");
    for (int pass = 1; pass <= 4; ++pass) {
        nlohmann::json j = nlohmann::json::parse(loop.receive(), nullptr, false);
        ASSERT_FALSE(j.is_discarded()) << "pass " << pass;
        EXPECT_EQ(j["pass"], pass);
        EXPECT_EQ(j["players"][0]["direction"], 0);
    }
    // Nothing more until the next line comes.
    EXPECT_EQ(loop.receive(300), "");
    // A bot's answer: player 1 turns left because of what it read.
    loop.send(R"({"mouse": {"buttons": [0]}})");
    nlohmann::json five = nlohmann::json::parse(loop.receive(), nullptr, false);
    ASSERT_FALSE(five.is_discarded());
    EXPECT_EQ(five["pass"], 5);
    EXPECT_EQ(five["players"][0]["direction"], 3);
    EXPECT_EQ(five["players"][1]["computer"], "hard");
    EXPECT_EQ(loop.finish(), 0);
    EXPECT_EQ(loop.lastLine, "{\"exit\": 0}\n");
}

// The game's own command line, read before any window opens.
TEST(GameCommandLine, ChoosesTheDriversOrStopsWithAStatus) {
    struct Case {
        std::vector<const char*> args;
        int status; // -1: play
        uint8_t drivesOne, drivesTwo;
        ComputerSkill skill;
    };
    const Case cases[] = {
        {{}, -1, 0, 0, ComputerSkill::normal},
        {{"--computer", "2"}, -1, 0, 1, ComputerSkill::normal},
        {{"--computer", "1", "--skill", "easy"}, -1, 1, 0, ComputerSkill::easy},
        {{"--skill", "hard", "--computer", "both"}, -1, 1, 1, ComputerSkill::hard},
        {{"--help"}, 0, 0, 0, ComputerSkill::normal},
        {{"--computer", "3"}, 2, 0, 0, ComputerSkill::normal},
        {{"--skill", "expert"}, 2, 0, 0, ComputerSkill::normal},
        {{"--computer"}, 2, 0, 0, ComputerSkill::normal},
        {{"--bogus"}, 2, 0, 0, ComputerSkill::normal},
        {{"--fullscreen", "--computer", "both"}, -1, 1, 1, ComputerSkill::normal},
        {{"--record"}, 2, 0, 0, ComputerSkill::normal},
        {{"--record", "game.jsonl", "--computer", "2"}, -1, 0, 1, ComputerSkill::normal},
    };
    for (const Case& c : cases) {
        computerOptions = computerOptionsAtStart;
        std::vector<const char*> argv = {"lightcycle"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string shown;
        for (const char* a : c.args) {
            shown += std::string(a) + " ";
        }
        ::testing::internal::CaptureStderr();
        ::testing::internal::CaptureStdout();
        const int status = readCommandLine(static_cast<int>(argv.size()), argv.data());
        const std::string out = ::testing::internal::GetCapturedStdout();
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status) << shown;
        if (status == -1) {
            EXPECT_EQ(computerOptions.drives[0], c.drivesOne) << shown;
            EXPECT_EQ(computerOptions.drives[1], c.drivesTwo) << shown;
            EXPECT_EQ(computerOptions.skill[0], c.skill) << shown;
            EXPECT_EQ(computerOptions.skill[1], c.skill) << shown;
        } else if (status == 2) {
            EXPECT_EQ(computerOptions.drives[0] + computerOptions.drives[1], 0) << shown;
            ASSERT_FALSE(errors.empty()) << shown;
            EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;
        } else {
            EXPECT_NE(out.find("--computer 1|2|both"), std::string::npos) << out;
            EXPECT_NE(out.find("--skill easy|normal|hard"), std::string::npos) << out;
        }
    }
    computerOptions = computerOptionsAtStart;
}

// The game's command line read from the options after the program's name, from the start; its
// status, the options as one line and what it said on standard error.
int readGameArguments(const std::vector<const char*>& args, std::string& shown,
                      std::string& errors) {
    computerOptions = computerOptionsAtStart;
    commandLine = {};
    std::vector<const char*> argv = {"lightcycle"};
    argv.insert(argv.end(), args.begin(), args.end());
    for (const char* a : args) {
        shown += std::string(a) + " ";
    }
    ::testing::internal::CaptureStderr();
    const int status = readCommandLine(static_cast<int>(argv.size()), argv.data());
    errors = ::testing::internal::GetCapturedStderr();
    return status;
}

// One pass over the command line, into one record: an option given twice is refused rather than
// added up or replaced, and a value is never taken from the option that follows.
TEST(GameCommandLine, EachOptionOnceAndEveryValueItsOwn) {
    struct Case {
        std::vector<const char*> args;
        const char* said; // the refusal's line holds this; null: play
        const char* record;
        bool fullscreen;
    };
    const Case cases[] = {
        {{"--record", "a.jsonl", "--record", "b.jsonl"}, "--record is given twice", nullptr, false},
        {{"--record", "--fullscreen"}, "--record needs a file, not --fullscreen", nullptr, false},
        {{"--computer", "1", "--computer", "2"}, "--computer both", nullptr, false},
        {{"--skill", "easy", "--skill", "hard"}, "--skill is given twice", nullptr, false},
        {{"--fullscreen", "--seed", "3", "--fullscreen"},
         "--fullscreen is given twice",
         nullptr,
         false},
        {{"--record", "game.jsonl", "--fullscreen"}, nullptr, "game.jsonl", true},
        {{"--record", "./--fullscreen"}, nullptr, "./--fullscreen", false},
        {{"--computer", "both"}, nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        std::string shown, errors;
        const int status = readGameArguments(c.args, shown, errors);
        if (c.said != nullptr) {
            EXPECT_EQ(status, 2) << shown;
            EXPECT_NE(errors.find(c.said), std::string::npos) << shown << errors;
            EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;
            EXPECT_EQ(computerOptions.drives[0] + computerOptions.drives[1], 0) << shown;
        } else {
            EXPECT_EQ(status, -1) << shown << errors;
            EXPECT_EQ(errors, "") << shown;
        }
        EXPECT_EQ(commandLine.recordPath == nullptr ? std::string("(none)")
                                                    : commandLine.recordPath,
                  c.record == nullptr ? std::string("(none)") : c.record)
            << shown;
        EXPECT_EQ(commandLine.fullscreen, c.fullscreen) << shown;
    }
    computerOptions = computerOptionsAtStart;
    commandLine = {};
}

} // namespace

// A network game is hosted or joined, never both; a join needs the host's code; the computer
// may drive only this machine's player.
TEST(GameCommandLine, NetworkGamesHostOrJoinWithACode) {
    struct Case {
        std::vector<const char*> args;
        const char* said; // the refusal's line holds this; null: play
        bool host;
        const char* joinHost;
        uint16_t port;
    };
    const Case cases[] = {
        {{"--host"}, nullptr, true, "", defaultNetworkPort},
        {{"--host", "4000", "--fullscreen"}, nullptr, true, "", 4000},
        {{"--host", "--computer", "1"}, nullptr, true, "", defaultNetworkPort},
        {{"--join", "10.0.0.5:4000", "--code", "K7QM-2XPD-9TJH-W"},
         nullptr,
         false,
         "10.0.0.5",
         4000},
        {{"--join", "10.0.0.5", "--code", "k7qm 2xpd 9tjh w", "--computer", "2"},
         nullptr,
         false,
         "10.0.0.5",
         defaultNetworkPort},
        {{"--host", "0"}, "the port must be 1 to 65535", false, "", 0},
        {{"--host", "70000"}, "the port must be 1 to 65535", false, "", 0},
        {{"--join", "10.0.0.5:x", "--code", "c"}, "the port must be 1 to 65535", false, "", 0},
        {{"--join", ":4000", "--code", "c"}, "no host address", false, "", 0},
        {{"--join", "10.0.0.5"}, "--join needs --code", false, "", 0},
        {{"--code", "c"}, "--code goes with --join", false, "", 0},
        {{"--host", "--join", "1.2.3.4", "--code", "c"}, "hosts or joins", false, "", 0},
        {{"--host", "--computer", "2"}, "the host plays player 1", false, "", 0},
        {{"--join", "1.2.3.4", "--code", "c", "--computer", "1"}, "plays player 2", false, "", 0},
        {{"--join", "1.2.3.4", "--code", "K7QM-2XPD"}, "not a join code", false, "", 0},
        {{"--host", "--computer", "both"}, "this machine's player only", false, "", 0},
    };
    for (const Case& c : cases) {
        std::string shown, errors;
        const int status = readGameArguments(c.args, shown, errors);
        if (c.said != nullptr) {
            EXPECT_EQ(status, 2) << shown;
            EXPECT_NE(errors.find(c.said), std::string::npos) << shown << errors;
            continue;
        }
        EXPECT_EQ(status, -1) << shown << errors;
        EXPECT_EQ(commandLine.host, c.host) << shown;
        EXPECT_STREQ(commandLine.joinHost, c.joinHost) << shown;
        EXPECT_EQ(commandLine.port, c.port) << shown;
    }
    computerOptions = computerOptionsAtStart;
    commandLine = {};
}
