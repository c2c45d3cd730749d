// A network game's recording, written by the game's recorder from a scripted game of confirmed
// ticks, replays exactly; the same recording damaged is refused, with 3 where it is a valid
// recording of another game and 2 where a line cannot be used.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/record.h"
#include "game/cues.h"
#include "game/match.h"
#include "game/snapshot.h"
#include "net/handshake.h"
#include "net/rules_tick.h"
#include "net/session.h"
#include "tests/support/replay_run.h"
#include "tests/support/shell.h"
#include "tests/support/test_files.h"

namespace {

constexpr int scriptedTicks = 700;

// Both players turn now and then and crash in the end, so that scores, crashes and runs of
// equal inputs all show in the recording.
void scriptedInputs(int t, TickInput (&inputs)[2]) {
    inputs[0] = TickInput{static_cast<uint8_t>(t % 150 == 40), static_cast<uint8_t>(t % 150 == 90),
                          static_cast<uint8_t>(t > 10)};
    inputs[1] = TickInput{static_cast<uint8_t>(t % 200 == 70), 0, static_cast<uint8_t>(t > 5)};
}

// The recording the game's recorder makes of the scripted game, as lines.
std::vector<std::string> recordScriptedGame(const std::filesystem::path& file) {
    EXPECT_TRUE(startNetworkRecording(file.c_str()));
    recordNetworkStart(NetworkRecordingStart{networkProtocol, "test", 0, 3, 2});
    startNetworkRules(3);
    static RulesSnapshot state;
    for (int t = 1; t <= scriptedTicks; ++t) {
        ConfirmedTick c{};
        c.tick = t;
        scriptedInputs(t, c.inputs);
        cueLog.count = 0;
        runRulesTick(c.inputs);
        if (t % digestInterval == 0) {
            saveRules(state);
            c.hasDigest = 1;
            c.digest = digestRules(state);
        }
        recordConfirmedTick(c);
    }
    saveRules(state);
    recordNetworkEnd(scriptedTicks, matchState.score, digestRules(state));
    finishRecording();
    endNetworkRules();
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The first line at or after from that holds text.
size_t lineWith(const std::vector<std::string>& lines, const std::string& text, size_t from = 0) {
    for (size_t i = from; i < lines.size(); ++i) {
        if (lines[i].find(text) != std::string::npos) {
            return i;
        }
    }
    ADD_FAILURE() << "no line holds " << text;
    return 0;
}

void replaceIn(std::string& line, const std::string& from, const std::string& to) {
    const size_t at = line.find(from);
    ASSERT_NE(at, std::string::npos) << line;
    line.replace(at, from.size(), to);
}

// The first hexadecimal digit of the line's digest under key, changed.
void changeDigest(std::string& line, const std::string& key) {
    const size_t at = line.find("\"" + key + "\":\"");
    ASSERT_NE(at, std::string::npos) << line;
    char& digit = line[at + key.size() + 4];
    digit = digit == '0' ? '1' : '0';
}

struct Damage {
    const char* what;
    std::function<void(std::vector<std::string>&)> apply;
    int status;
};

} // namespace

TEST(NetworkRecording, ReplaysAsRecordedAndRefusesEveryDamage) {
    const auto folder = freshTestFolder("netrec");
    const std::vector<std::string> lines = recordScriptedGame(folder / "game.jsonl");
    ASSERT_GE(lines.size(), 15u);
    EXPECT_NE(lines.front().find("\"network\""), std::string::npos) << lines.front();
    EXPECT_NE(lines.back().find("\"end\""), std::string::npos) << lines.back();
    // Both turned, and the game went on past a crash.
    EXPECT_NE(lineWith(lines, "[5,4]"), 0u);
    EXPECT_NE(lineWith(lines, "[4,5]"), 0u);

    const Damage damages[] = {
        {"none", [](auto&) {}, 0},
        {"a changed input", [](auto& l) { replaceIn(l[lineWith(l, "[5,4]")], "[5,4]", "[6,4]"); },
         3},
        {"a changed check", [](auto& l) { changeDigest(l[lineWith(l, "\"check\"")], "check"); }, 3},
        {"a changed end digest", [](auto& l) { changeDigest(l.back(), "digest"); }, 3},
        {"a changed end tick", [](auto& l) { replaceIn(l.back(), "\"tick\":", "\"tick\":1"); }, 3},
        {"no end line", [](auto& l) { l.pop_back(); }, 3},
        {"a cut line", [](auto& l) { l[5].resize(l[5].size() / 2); }, 2},
        {"a line left out", [](auto& l) { l.erase(l.begin() + 3); }, 2},
        {"a line doubled", [](auto& l) { l.insert(l.begin() + 3, l[3]); }, 2},
        {"a check taken away",
         [](auto& l) {
             std::string& c = l[lineWith(l, "\"check\"")];
             c.erase(c.find(",\"check\""), 27);
         },
         2},
        {"a run across a check",
         [](auto& l) {
             const size_t checked = lineWith(l, "\"check\"");
             l[checked] = l[checked].substr(0, l[checked].find(",\"check\"")) + "}";
             replaceIn(l[checked], "\"inputs\"", "\"repeat\":2,\"inputs\"");
         },
         2},
        {"a repeat past the interval",
         [](auto& l) {
             replaceIn(l[lineWith(l, "\"repeat\":")], "\"repeat\":", "\"repeat\":9999");
         },
         2},
        {"an input out of range", [](auto& l) { replaceIn(l[2], "\"inputs\":[", "\"inputs\":[8"); },
         2},
        {"a tick past a day",
         [](auto& l) { replaceIn(l[1], "\"tick\":1", "\"tick\":99999999999"); }, 2},
        {"another protocol", [](auto& l) { replaceIn(l[0], "\"protocol\":", "\"protocol\":9"); },
         2},
        {"points out of range",
         [](auto& l) { replaceIn(l[0], "\"pointsToWin\":3", "\"pointsToWin\":-3"); }, 2},
        {"an unknown key", [](auto& l) { replaceIn(l[2], "{", "{\"x\":1,"); }, 2},
        {"nested too deep",
         [](auto& l) { l[2] = "{\"tick\":" + std::string(40, '[') + std::string(40, ']') + "}"; },
         2},
        {"a line after the end", [](auto& l) { l.push_back(l[1]); }, 2},
        {"no settings", [](auto& l) { l.erase(l.begin()); }, 2},
    };
    for (const Damage& d : damages) {
        std::vector<std::string> damaged = lines;
        d.apply(damaged);
        const ReplayRun run = runReplay(damaged);
        EXPECT_EQ(run.status, d.status) << d.what << ": " << run.errors;
        if (d.status != 0) {
            // One line saying why, nothing more.
            EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1)
                << d.what << ": " << run.errors;
        } else {
            EXPECT_EQ(run.errors, "");
        }
    }
}

// The kind of a recording is read from its first line without reading its source twice: a
// network recording replays through a named pipe and a process substitution as through a file.
TEST(NetworkRecording, ReplaysThroughAPipe) {
    const auto folder = freshTestFolder("netrec_pipe");
    const std::filesystem::path file = folder / "game.jsonl";
    recordScriptedGame(file);
    const std::filesystem::path fifo = folder / "game.pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string tool = shellQuoted(requireEnv("LIGHTCYCLE_REPLAY"));
    const std::string run = "cd " + shellQuoted(assetFolder()) + " && ";
    const std::string ways[] = {
        run + tool + " " + shellQuoted(file.string()),
        run + "(cat " + shellQuoted(file.string()) + " > " + shellQuoted(fifo.string()) +
            " &) && " + tool + " " + shellQuoted(fifo.string()),
        "bash -c " + shellQuoted(run + tool + " <(cat " + shellQuoted(file.string()) + ")"),
    };
    const ShellRun plain = runShell(ways[0] + " 2>&1");
    ASSERT_EQ(plain.status, 0) << plain.output;
    for (const std::string& way : ways) {
        const ShellRun piped = runShell(way + " 2>&1");
        EXPECT_EQ(piped.status, 0) << way << ": " << piped.output.substr(0, 300);
        EXPECT_EQ(piped.output, plain.output) << way;
    }
    std::filesystem::remove_all(folder);
}

// What the settings line says of the machine that wrote it: the version is shown, so it must be
// text the game could have written; who wrote it and its input delay change no confirmed tick,
// so they are information only. A recording cut inside its last line says so.
TEST(NetworkRecording, SettingsThatCannotBeOursAreRefusedAndACutLineNamed) {
    const auto folder = freshTestFolder("netrec_settings");
    const std::vector<std::string> lines = recordScriptedGame(folder / "game.jsonl");
    struct Case {
        const char* what;
        std::function<void(std::vector<std::string>&)> apply;
        int status;
        std::string says;
    };
    const Case cases[] = {
        {"another player", [](auto& l) { replaceIn(l[0], "\"player\":1", "\"player\":2"); }, 0, ""},
        {"another input delay",
         [](auto& l) { replaceIn(l[0], "\"inputDelay\":2", "\"inputDelay\":7"); }, 0, ""},
        {"another version", [](auto& l) { replaceIn(l[0], "\"test\"", "\"0.9 (12345678)\""); }, 0,
         ""},
        {"a version with a control byte",
         [](auto& l) { replaceIn(l[0], "\"test\"", "\"te\\u001b[2Jst\""); }, 2,
         "script line 1: version must be printable text of at most 63 bytes"},
        {"a version longer than the game writes",
         [](auto& l) { replaceIn(l[0], "\"test\"", "\"" + std::string(64, 'v') + "\""); }, 2,
         "version must be printable text"},
        {"an input delay past the game's",
         [](auto& l) { replaceIn(l[0], "\"inputDelay\":2", "\"inputDelay\":9"); }, 2,
         "inputDelay out of range, from 0 to 8"},
        {"a setting given twice",
         [](auto& l) { replaceIn(l[0], "\"player\":1", "\"player\":1,\"player\":2"); }, 2,
         "script line 1: the key \"player\" twice in one object"},
        {"cut inside its last line", [](auto& l) { l.back().resize(l.back().size() / 2); }, 2,
         "cut short in the middle of the line; the recording was played up to there"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> damaged = lines;
        c.apply(damaged);
        const ReplayRun run = runReplay(damaged);
        EXPECT_EQ(run.status, c.status) << c.what << ": " << run.errors;
        if (c.status != 0) {
            EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1)
                << c.what << ": " << run.errors;
            EXPECT_NE(run.errors.find(c.says), std::string::npos) << c.what << ": " << run.errors;
        } else {
            EXPECT_EQ(run.errors, "") << c.what;
        }
    }
    std::filesystem::remove_all(folder);
}
