// Scripts as files from anywhere: lightcycle-replay refuses what it cannot use with one short
// line naming the script line and status 2, before the game starts, and never crashes on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/replay_run.h"
#include "tests/support/test_files.h"

namespace {

// What a refused script must give: status 2, no pass played, and the reason on one short line.
void expectRefused(const ReplayRun& run, const std::string& says, const std::string& what) {
    EXPECT_EQ(run.status, 2) << what << ": " << run.errors.substr(0, 300);
    EXPECT_TRUE(run.passes.empty()) << what;
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << what;
    EXPECT_LT(run.errors.size(), 300u) << what << ": " << run.errors.substr(0, 300);
    EXPECT_NE(run.errors.find(says), std::string::npos)
        << what << ": " << run.errors.substr(0, 300);
}

std::string nested(int depth) {
    return std::string(static_cast<size_t>(depth), '[') +
           std::string(static_cast<size_t>(depth), ']');
}

} // namespace

// Numbers from 2^63 to 2^64 - 1 are refused as too large, not read as their wrapped negatives.
TEST(UntrustedScript, AWholeNumberPastItsRangeIsRefusedByName) {
    struct Case {
        const char* line;
        const char* field;
    };
    const Case cases[] = {
        {R"({"mouse": {"dx": 18446744073709551615}})", "mouse dx"},
        {R"({"mouse": {"dy": 18446744073709551613}})", "mouse dy"},
        {R"({"joystick": {"x": 18446744073709551615}})", "joystick x"},
        {R"({"joystick": {"y": 18446744073709551000}})", "joystick y"},
    };
    for (const Case& c : cases) {
        ReplayRun run = runReplay({"{}", c.line}, {"--joystick"});
        expectRefused(run, std::string("script line 2: ") + c.field + " out of range", c.line);
    }
}

// A key, string or number of any length is quoted as a short excerpt, with its byte offset
// where the line is not JSON; a line longer than any script needs is refused unread.
TEST(UntrustedScript, AnErrorQuotesAShortExcerptOfALongToken) {
    const std::string big(500000, 'k');
    struct Case {
        const char* what;
        std::string line;
        std::string says;
    };
    const Case cases[] = {
        {"a long key", R"({"dt": 0.01, ")" + big + R"(": 1})", "script line 1: unknown key \"kkkk"},
        {"a long string left open", R"({"message": ")" + big,
         "script line 1: not JSON at byte 500013 (syntax error while parsing value - invalid "
         "string: missing closing quote), near \"kkkkkkkkkkkkkkkkkkkk\""},
        {"a long number", R"({"dt": 1)" + std::string(400000, '0') + "}",
         "script line 1: not JSON: number overflow"},
        {"a longer line than any script needs", R"({")" + std::string(3 << 20, 'k') + R"(": 1})",
         "script line 1: longer than 1048576 bytes"},
    };
    for (const Case& c : cases) {
        expectRefused(runReplay({c.line}), c.says, c.what);
    }
}

// Nesting is bounded before the line is parsed: taking apart or comparing a line nested a
// million deep would run out of stack.
TEST(UntrustedScript, DeepNestingIsRefusedWithoutACrash) {
    const std::string first = R"({"frequency": 1000})";
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::string says;
    };
    const Case cases[] = {
        {"a script line", {"{\"message\": " + nested(400000) + "}"}, "script line 1: nested"},
        {"a recording's end line",
         {first, R"({"counts": 10})", R"({"end": {"passes": 1, "match": )" + nested(100000) + "}}"},
         "script line 3: nested deeper than 32 levels at byte 61"},
    };
    for (const Case& c : cases) {
        ReplayRun run = runReplay(c.lines);
        EXPECT_EQ(run.status, 2) << c.what;
        EXPECT_LT(run.errors.size(), 300u) << c.what << ": " << run.errors.substr(0, 300);
        EXPECT_NE(run.errors.find(c.says), std::string::npos) << c.what << ": " << run.errors;
    }
}

// A file from which not one pass can be played (what --record leaves when the game is killed
// before its first pass) is refused, from a file or from standard input alike.
TEST(UntrustedScript, NothingToReplayIsRefused) {
    const std::filesystem::path folder = freshTestFolder("untrusted");
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"", "  ", "\t"},
        {"# only a comment"},
        {R"({"frequency": 1000000000})"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::filesystem::path file = folder / ("empty" + std::to_string(i) + ".jsonl");
        std::ofstream(file) << [&] {
            std::string text;
            for (const std::string& line : cases[i]) {
                text += line + "\n";
            }
            return text;
        }();
        for (bool input : {false, true}) {
            ReplayRun run = input ? runReplayInput(file.string()) : runReplayFile(file.string());
            std::string what = file.filename().string() + (input ? " on standard input" : "");
            expectRefused(run, "nothing to replay", what);
            EXPECT_EQ(run.exitCode, -1) << what << ": the game never started";
        }
    }
    std::filesystem::remove_all(folder);
}

// The note that a recording holds the computer's presses is true or absent, and only a recording
// holds it: a script's computer always runs.
TEST(UntrustedScript, TheComputerPressesNoteIsTrueAndInARecordingOnly) {
    struct Case {
        std::vector<std::string> lines;
        const char* says;
    };
    const Case cases[] = {
        {{R"({"frequency": 1000, "computerPresses": false})", R"({"counts": 10})"},
         "script line 1: computerPresses is true or left out"},
        {{R"({"frequency": 1000, "computerPresses": 1})", R"({"counts": 10})"},
         "script line 1: computerPresses is true or left out"},
        {{R"({"computerPresses": true})"}, "script line 1: computerPresses belongs in a recording"},
    };
    for (const Case& c : cases) {
        expectRefused(runReplay(c.lines, {"--computer", "2"}), c.says, c.lines[0]);
    }
}
