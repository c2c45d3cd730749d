// The replay tool draws its frames only for a --shot; without one it runs the frames' drawing-free
// path on a window that has no GL context. Everything it prints must be the same either way: for
// every golden replay and every kept recording, the trace (title, cursor, sounds, volumes, menu
// marks and all) byte for byte, the messages and the status, and the golden traces as recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/replay_run.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

fs::path sourceFolder() {
    return fs::path(requireEnv("LIGHTCYCLE_SOURCE_DIR")) / "tests";
}

std::string readWhole(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    EXPECT_TRUE(in) << "cannot read " << file;
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The tool's options stand on a "# options:" line of a golden script.
std::vector<std::string> scriptOptions(const fs::path& script) {
    const std::string marker = "# options:";
    std::vector<std::string> options;
    std::istringstream lines(readWhole(script));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(marker, 0) == 0) {
            std::istringstream words(line.substr(marker.size()));
            for (std::string word; words >> word;) {
                options.push_back(word);
            }
        }
    }
    return options;
}

struct Replayed {
    std::string name;
    fs::path script;
    fs::path trace; // the golden trace; empty for a kept recording
};

std::vector<Replayed> everyReplay() {
    std::vector<Replayed> all;
    std::error_code error;
    for (const char* folder : {"replays", "recordings"}) {
        for (const auto& entry : fs::directory_iterator(sourceFolder() / folder, error)) {
            const std::string name = entry.path().filename().string();
            if (!name.ends_with(".jsonl") || name.ends_with(".trace.jsonl")) {
                continue;
            }
            Replayed r{std::string(folder) + "_" + entry.path().stem().string(), entry.path(), {}};
            if (std::string(folder) == "replays") {
                r.trace =
                    entry.path().parent_path() / (entry.path().stem().string() + ".trace.jsonl");
            }
            all.push_back(r);
        }
    }
    std::sort(all.begin(), all.end(),
              [](const Replayed& a, const Replayed& b) { return a.name < b.name; });
    return all;
}

class BothPaths : public testing::TestWithParam<Replayed> {};

} // namespace

TEST_P(BothPaths, DrawnAndUndrawnReplaysPrintTheSame) {
    const Replayed& r = GetParam();
    const std::vector<std::string> options = scriptOptions(r.script);
    const ReplayRun undrawn = runReplayFile(r.script.string(), options);
    ASSERT_EQ(undrawn.status, 0) << undrawn.errors;
    ASSERT_GT(undrawn.passes.size(), 1u);
    if (!r.trace.empty()) {
        EXPECT_TRUE(undrawn.output == readWhole(r.trace))
            << r.script << ": the trace is not byte for byte " << r.trace;
    }
    // A shot of the first pass makes the tool draw every frame, as it always did.
    const fs::path shot = freshTestFolder("drawing") / "first.bmp";
    std::vector<std::string> drawing = options;
    drawing.push_back("--shot");
    drawing.push_back("1:'" + shot.string() + "'");
    const ReplayRun drawn = runReplayFile(r.script.string(), drawing);
    EXPECT_TRUE(fs::is_regular_file(shot)) << drawn.errors;
    EXPECT_EQ(drawn.status, undrawn.status);
    EXPECT_EQ(drawn.errors, undrawn.errors);
    EXPECT_TRUE(drawn.output == undrawn.output) << r.script << ": the drawn trace differs";
    ASSERT_EQ(drawn.passes.size(), undrawn.passes.size());
    for (size_t i = 0; i < drawn.passes.size(); ++i) {
        ASSERT_EQ(drawn.passes[i], undrawn.passes[i]) << "pass " << i + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Kept, BothPaths, testing::ValuesIn(everyReplay()),
                         [](const testing::TestParamInfo<Replayed>& info) {
                             return info.param.name;
                         });
