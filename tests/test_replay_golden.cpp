// Recorded replays of whole stretches of play: each script in tests/replays is run through
// lightcycle-replay and its whole trace must match the recorded one, field by field. A change of
// shape in the game changes none of them; `make golden` records them again after a change of
// behaviour that is meant.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/replay_run.h"
#include "tests/support/test_files.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Every recorded replay; a script in the folder missing here fails GoldenReplays.AllListed.
const std::vector<std::string> goldenNames = {
    "pause_resume",  "turns_and_aim",        "crash_timeline", "won_match",
    "menu_commands", "darkness_and_cameras", "full_trail",     "computer_both",
};

fs::path replayFolder() {
    return fs::path(requireEnv("LIGHTCYCLE_SOURCE_DIR")) / "tests" / "replays";
}

std::vector<std::string> readLines(const fs::path& file) {
    std::ifstream in(file);
    EXPECT_TRUE(in) << "cannot read " << file;
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

// The tool's options stand on a "# options:" line of the script.
std::vector<std::string> scriptOptions(const std::vector<std::string>& script) {
    const std::string marker = "# options:";
    std::vector<std::string> options;
    for (const std::string& line : script) {
        if (line.rfind(marker, 0) == 0) {
            std::istringstream words(line.substr(marker.size()));
            std::string word;
            while (words >> word) {
                options.push_back(word);
            }
        }
    }
    return options;
}

std::string valueAt(const json& j, const json::json_pointer& path) {
    return j.contains(path) ? j[path].dump() : "(missing)";
}

// The first field where the two traces part, as "pass N, /json/path: expected A, got B"; empty
// when they agree.
std::string firstDifference(const std::vector<json>& expected, const ReplayRun& run) {
    const size_t common = std::min(expected.size(), run.passes.size());
    for (size_t i = 0; i < common; ++i) {
        const json& want = expected[i];
        const json& got = run.passes[i];
        if (want == got) {
            continue;
        }
        const json patch = json::diff(want, got);
        json::json_pointer path(patch.at(0).at("path").get<std::string>());
        if (!path.empty() && path.back() == "-") {
            path = path.parent_pointer(); // an element added at the end: show the whole list
        }
        return "pass " + std::to_string(i + 1) + ", " + path.to_string() + ": expected " +
               valueAt(want, path) + ", got " + valueAt(got, path);
    }
    if (expected.size() != run.passes.size()) {
        return "the recorded replay has " + std::to_string(expected.size()) + " passes, this run " +
               std::to_string(run.passes.size());
    }
    return "";
}

class GoldenReplay : public testing::TestWithParam<std::string> {};

} // namespace

TEST_P(GoldenReplay, TraceMatchesTheRecordedOne) {
    const fs::path script = replayFolder() / (GetParam() + ".jsonl");
    const fs::path trace = replayFolder() / (GetParam() + ".trace.jsonl");
    const std::vector<std::string> lines = readLines(script);
    ASSERT_FALSE(lines.empty()) << script;

    std::vector<json> expected;
    int expectedExit = -1;
    for (const std::string& line : readLines(trace)) {
        json j = json::parse(line);
        if (j.contains("exit")) {
            expectedExit = j["exit"].get<int>();
        } else {
            expected.push_back(j);
        }
    }
    ASSERT_FALSE(expected.empty()) << trace;

    const ReplayRun run = runReplay(lines, scriptOptions(lines));
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(firstDifference(expected, run), "") << GetParam() << " differs from " << trace;
    EXPECT_EQ(run.exitCode, expectedExit);
}

INSTANTIATE_TEST_SUITE_P(Recorded, GoldenReplay, testing::ValuesIn(goldenNames),
                         [](const testing::TestParamInfo<std::string>& info) {
                             return info.param;
                         });

TEST(GoldenReplays, AllListed) {
    std::set<std::string> scripts;
    for (const auto& entry : fs::directory_iterator(replayFolder())) {
        const std::string name = entry.path().filename().string();
        const std::string suffix = ".jsonl";
        if (name.size() > suffix.size() && name.ends_with(suffix) &&
            !name.ends_with(".trace.jsonl")) {
            scripts.insert(name.substr(0, name.size() - suffix.size()));
        }
    }
    EXPECT_EQ(scripts, std::set<std::string>(goldenNames.begin(), goldenNames.end()));
}
