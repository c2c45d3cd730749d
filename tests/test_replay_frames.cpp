// Whole frames of the real game, shot by lightcycle-replay, against the reference pictures in
// tests/frames/: the start, play, every camera mode, darkness, zoom, full trails, explosions,
// sinking walls, a new round and the winner. A change in how a frame is drawn must leave every
// pixel as it was.
//
// LIGHTCYCLE_RECORD_FRAMES=1 writes the references anew from the current build; do that only
// for a change that means to alter the picture, and say why in its commit.
#include <gtest/gtest.h>

#include <stb_image.h>
#include <stb_image_write.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/replay_run.h"
#include "tests/support/test_files.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Repeats one script line count times. In the scripts * binds before +, so 18 * a + b is eighteen
// lines of a and then b. An overloaded operator needs an operand of class type, which is why the
// literals are wrapped in std::string.
std::vector<std::string> operator*(int count, const std::string& line) {
    return std::vector<std::string>(static_cast<size_t>(count), line);
}

// Appends b after a. Order matters, because a line's place in the script is the number of the pass
// it drives.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Makes a one-line script, so that a single line can be joined to others with the + above.
std::vector<std::string> line(const std::string& text) {
    return {text};
}

struct Shot {
    // Counted from 1, so pass 40 is element 39 of the trace.
    int pass;
    const char* name;                // tests/frames/<name>.png
    // A plain function pointer, so the lambdas given here must not capture anything.
    bool (*shows)(const json& pass); // the trace agrees that the frame shows what it names
};

struct Scene {
    const char* name;
    std::vector<std::string> script;
    std::vector<Shot> shots;
};

// The pass must hold a players entry, since operator[] on a const json adds no missing key.
const json& player(const json& pass, int i) {
    return pass["players"][i];
}

// Start, a ride with a turn each and the camera aimed, then each camera mode of both players,
// darkness and a zoom.
Scene aRound() {
    // A pass without input. The script runs: start 1, esc 2, aiming 3 to 20, the turn 21, rides 22
    // to 40. The shot at 40 is thus the last pass before the camera commands; a line added or
    // removed earlier shifts the later shot numbers.
    const std::string ride = R"({"dt": 0.02})";
    return {"round",
            line(R"({"dt": 0.01})") + line(R"({"dt": 0.02, "message": "esc"})") +
                18 * std::string(R"({"dt": 0.02, "mouse": {"dx": 15, "dy": -4}})") +
                line(R"({"dt": 0.02, "mouse": {"buttons": [1]}, "keys": [51]})") + 19 * ride +
                line(R"({"dt": 0.02, "message": {"command": 40030}})") +
                line(R"({"dt": 0.02, "message": {"command": 40035}})") + 3 * ride +
                line(R"({"dt": 0.02, "message": {"command": 40032}})") +
                line(R"({"dt": 0.02, "message": {"command": 40033}})") + 3 * ride +
                line(R"({"dt": 0.02, "message": {"command": 40031}})") +
                line(R"({"dt": 0.02, "message": {"command": 40034}})") +
                line(R"({"dt": 0.02, "message": {"command": 40059}})") + 3 * ride +
                10 * std::string(R"({"dt": 0.02, "keys": [78, 57]})"),
            {{1, "start", [](const json& p) { return p["match"]["paused"] == 1; }},
             {40, "play",
              [](const json& p) {
                  // The single turn, in pass 21, brings openIndex to 1.
                  return player(p, 0)["openIndex"] == 1 && p["match"]["paused"] == 0;
              }},
             {45, "first_person_and_sky",
              [](const json& p) {
                  // The commands go in at passes 41 and 42, and three rides lead to the shot at
                  // 45.
                  return p["options"]["cameraDistance"] == json({0, 500});
              }},
             {50, "sky_and_first_person",
              [](const json& p) {
                  // Passes 46 and 47 switch both cameras again; the shot is at 50, after three
                  // more rides.
                  return p["options"]["cameraDistance"] == json({-500, 0});
              }},
             {56, "darkness", [](const json& p) { return p["options"]["darkness"] == 1; }},
             {66, "darkness_zoomed",
              [](const json& p) { return player(p, 0)["fieldOfView"].get<float>() < 50.0f; }}}};
}

// Both players lay 998 turns of tight staircase, turn once more to ride past each other into the
// other's staircase, explode, their walls sink, and a new round starts with a turn.
Scene fullTrails() {
    std::vector<std::string> script = line(R"({"dt": 0.005, "message": "esc"})");
    // Four lines a round with two turns for both players: 499 rounds give 998 turns and 1996
    // lines, which are passes 2 to 1997.
    for (int k = 0; k < 499; ++k) {
        script.push_back(R"({"dt": 0.005, "mouse": {"buttons": [0]}, "keys": [51]})");
        script.push_back(R"({"dt": 0.005})");
        script.push_back(R"({"dt": 0.005, "mouse": {"buttons": [1]}, "keys": [52]})");
        script.push_back(R"({"dt": 0.005})");
    }
    // Three quiet passes end at 2000, the full trail shot. Pass 2001 is the last turn, 2002 to
    // 2251 run at ten times the step, 2252 turns in the new round, and five more passes end the
    // script at 2257.
    script = script + 3 * std::string(R"({"dt": 0.005})") +
             line(R"({"dt": 0.005, "mouse": {"buttons": [1]}, "keys": [52]})") +
             250 * std::string(R"({"dt": 0.05})") +
             line(R"({"dt": 0.05, "mouse": {"buttons": [0]}, "keys": [52]})") +
             5 * std::string(R"({"dt": 0.05})");
    // No crash yet, so the shot still comes before the explosion.
    auto full = [](const json& p) {
        return player(p, 0)["openIndex"] == 998 && player(p, 1)["openIndex"] == 998 &&
               p["match"]["crashed"] == json({0, 0});
    };
    auto exploding = [](const json& p) {
        return p["match"]["crashed"] == json({1, 1}) &&
               p["match"]["explosionHalfWidth"][0].get<float>() < 150.0f;
    };
    // An openIndex of 999 means the old trail with its last turn is still there, as a new round
    // counts from the beginning again. The height range catches the walls partly sunk.
    auto sinking = [](const json& p) {
        const float h = p["match"]["wallHeight"][0].get<float>();
        return player(p, 0)["openIndex"] == 999 && h < 13.0f && h > -10.0f;
    };
    return {"full",
            script,
            {{2000, "full_trails", full},
             {2136, "full_trails_exploding", exploding},
             {2190, "full_trails_sinking", sinking},
             {2253, "new_round", [](const json& p) { return player(p, 0)["openIndex"] == 1; }}}};
}

// A match to three points in which player 2 keeps running into player 1's wall.
Scene aMatch() {
    // The command is pass 1 and esc pass 2, so the 300 repeated lines are passes 3 to 302. They
    // hold no keys, only a mouse button.
    return {"match",
            line(R"({"message": {"command": 40043}})") +
                line(R"({"message": "esc", "mouse": {"buttons": [1]}})") +
                300 * std::string(R"({"dt": 0.1, "mouse": {"buttons": [1]}})"),
            {{182, "explosion",
              [](const json& p) {
                  return p["match"]["crashed"] == json({0, 1});
              }},
             {300, "winner", [](const json& p) {
                  // The winner's sign blinks, so the shot has to fall on a pass where winnerBlink
                  // is 1.
                  return p["match"]["won"] == json({1, 0}) && p["match"]["winnerBlink"] == 1;
              }}}};
}

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

// Asks for three channels whatever the file holds, so BMP shots and PNG references compare byte
// for byte. A file that cannot be opened gives a picture of width 0, which the test checks for.
Picture load(const fs::path& file) {
    Picture picture;
    int channels = 0;
    unsigned char* data = stbi_load(file.c_str(), &picture.width, &picture.height, &channels, 3);
    if (data != nullptr) {
        picture.rgb.assign(data, data + picture.width * picture.height * 3);
        stbi_image_free(data);
    }
    return picture;
}

bool save(const fs::path& file, const Picture& picture) {
    // Rows are packed without padding, so the stride is width times 3.
    return stbi_write_png(file.c_str(), picture.width, picture.height, 3, picture.rgb.data(),
                          picture.width * 3) != 0;
}

// The parameter is the function that builds the scene, so the scene is made when it is called.
class ReplayFrames : public ::testing::TestWithParam<Scene (*)()> {};

TEST_P(ReplayFrames, EveryPixelMatchesTheReference) {
    const Scene scene = GetParam()();
    const fs::path folder = freshTestFolder(std::string("frames_") + scene.name);
    const fs::path references = fs::path(requireEnv("LIGHTCYCLE_SOURCE_DIR")) / "tests" / "frames";
    const char* record = std::getenv("LIGHTCYCLE_RECORD_FRAMES");
    const bool recording = record != nullptr && std::string(record) == "1";

    std::vector<std::string> options;
    for (const Shot& shot : scene.shots) {
        // One string holds the flag and its value, such as --shot 40:'folder/play.bmp'. The same
        // path is put together again below to load the shot.
        options.push_back("--shot " + std::to_string(shot.pass) + ":'" +
                          (folder / (std::string(shot.name) + ".bmp")).string() + "'");
    }
    ReplayRun run = runReplay(scene.script, options);
    ASSERT_EQ(run.status, 0) << run.errors;
    // Scripts here need one pass a line, so a "repeat" line would fail this check. It also keeps
    // the index shot.pass - 1 within the trace.
    ASSERT_EQ(run.passes.size(), scene.script.size());

    for (const Shot& shot : scene.shots) {
        SCOPED_TRACE(shot.name);
        EXPECT_TRUE(shot.shows(run.passes[static_cast<size_t>(shot.pass - 1)]))
            << "pass " << shot.pass << " no longer shows what the frame is named after";
        const Picture frame = load(folder / (std::string(shot.name) + ".bmp"));
        ASSERT_GT(frame.width, 0) << "no shot written";
        const fs::path reference = references / (std::string(shot.name) + ".png");
        if (recording) {
            fs::create_directories(references);
            EXPECT_TRUE(save(reference, frame));
            // A recording run compares no pixels.
            continue;
        }
        const Picture expected = load(reference);
        // A missing reference has width 0 and stops here. Equal sizes must be settled before the
        // loop indexes both pictures with one i.
        ASSERT_EQ(frame.width, expected.width) << reference;
        ASSERT_EQ(frame.height, expected.height) << reference;
        long differing = 0;
        for (size_t i = 0; i < frame.rgb.size(); i += 3) {
            if (frame.rgb[i] != expected.rgb[i] || frame.rgb[i + 1] != expected.rgb[i + 1] ||
                frame.rgb[i + 2] != expected.rgb[i + 2]) {
                // Counts pixels, not channels: one that is off in red and blue adds 1.
                ++differing;
            }
        }
        const fs::path kept = folder / (std::string(shot.name) + ".png");
        if (differing != 0) {
            save(kept, frame);
        }
        EXPECT_EQ(differing, 0) << "pixels differ from " << reference << "; this frame: " << kept;
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, ReplayFrames, ::testing::Values(aRound, fullTrails, aMatch),
                         [](const ::testing::TestParamInfo<Scene (*)()>& info) {
                             // Builds the scene once more just for its name, which must be unique
                             // and made of characters that gtest allows in test names.
                             return std::string(info.param().name);
                         });

} // namespace
