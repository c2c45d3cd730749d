// The game started with one of its files missing, cut short, full of noise or replaced by a
// named pipe still starts, plays 300 frames and shuts down cleanly: a bad image leaves its
// surface untextured, a bad sound leaves its voice silent. Under the sanitizer build this also
// proves no over-read or leak on any of these paths.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/shell.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

const char* const assetNames[] = {
    "grid.bmp",     "characters.bmp", "zero.bmp",  "one.bmp",    "two.bmp",   "three.bmp",
    "four.bmp",     "five.bmp",       "six.bmp",   "seven.bmp",  "eight.bmp", "nine.bmp",
    "paused.bmp",   "winner.bmp",     "crash.bmp", "crash2.bmp", "turn2.WAV", "boom2.WAV",
    "bounce11.WAV", "cyc4.WAV",       "inv1.WAV"};

// The sound bank field each sound file fills.
std::string voiceOfFile(const std::string& file) {
    const std::pair<const char*, const char*> voices[] = {{"turn2.WAV", "turn"},
                                                          {"boom2.WAV", "crash"},
                                                          {"bounce11.WAV", "bounce"},
                                                          {"cyc4.WAV", "engine"},
                                                          {"inv1.WAV", "win"}};
    for (const auto& [name, voice] : voices) {
        if (file == name) {
            return voice;
        }
    }
    return "";
}

enum class Damage { missing, truncated, garbage, pipe };
const char* damageName(Damage d) {
    const char* const names[] = {"missing", "truncated", "garbage", "pipe"};
    return names[static_cast<int>(d)];
}

// A game that hangs on a file is stopped after this long and counts as failed.
constexpr unsigned hangSeconds = 300;

struct Case {
    std::string asset;
    Damage damage;
    fs::path folder;
    pid_t pid = -1;
    int status = -1;
};

std::vector<uint8_t> readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeAll(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void damage(const fs::path& file, Damage how, unsigned seed) {
    if (how == Damage::missing) {
        fs::remove(file);
        return;
    }
    if (how == Damage::pipe) {
        // Nothing ever writes to it: a loader that waits for a writer waits for ever.
        fs::remove(file);
        EXPECT_EQ(mkfifo(file.c_str(), 0600), 0) << file;
        return;
    }
    std::vector<uint8_t> bytes = readAll(file);
    if (how == Damage::truncated) {
        // Cut inside the pixels or samples, well past the headers.
        bytes.resize(bytes.size() / 2);
    } else {
        // The file's own magic survives, so the loader gets past its first check into noise.
        std::mt19937 random(seed);
        size_t keep = file.extension() == ".bmp" ? 2 : 12;
        for (size_t i = keep; i < bytes.size(); ++i) {
            bytes[i] = static_cast<uint8_t>(random());
        }
    }
    writeAll(file, bytes);
}

class BrokenAssets : public ::testing::Test {
  protected:
    void SetUp() override {
        scratch = freshTestFolder("broken");
        assets = scratch / "assets";
        std::string make = requireEnv("LIGHTCYCLE_ASSETS_TOOL") + " '" + assets.string() + "'";
        ASSERT_EQ(std::system(make.c_str()), 0) << make;
        script = scratch / "play.jsonl";
        // Start play at once, so that turns, crashes and their sounds come round in 300 frames.
        std::ofstream s(script);
        s << "{\"message\": \"esc\"}\n"
          << "{\"repeat\": 100, \"dt\": 0.02}\n"
          << "{\"mouse\": {\"buttons\": [0]}}\n"
          << "{\"repeat\": 198, \"dt\": 0.03}\n";
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(scratch, ignored);
    }

    void start(Case& c) {
        std::string replay = requireEnv("LIGHTCYCLE_REPLAY");
        std::string out = (c.folder / "trace.jsonl").string();
        std::string err = (c.folder / "errors.txt").string();
        std::string scriptPath = script.string();
        c.pid = fork();
        if (c.pid == 0) {
            if (chdir(c.folder.c_str()) != 0 || !freopen(out.c_str(), "w", stdout) ||
                !freopen(err.c_str(), "w", stderr)) {
                _exit(126);
            }
            alarm(hangSeconds); // kept across exec: a hang ends in SIGALRM, not a stuck test
            // A shot makes the tool draw, so the images are loaded as textures, as in the game.
            execl(replay.c_str(), replay.c_str(), "--shot", "1:shot.bmp", scriptPath.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
    }

    fs::path scratch, assets, script;
};

TEST_F(BrokenAssets, EachFileMissingCutShortOrNoisyStillPlaysAndExitsCleanly) {
    std::vector<Case> cases;
    unsigned seed = 1;
    for (const char* name : assetNames) {
        for (Damage d : {Damage::missing, Damage::truncated, Damage::garbage}) {
            Case c{name, d, scratch / (std::string(name) + "-" + damageName(d))};
            fs::copy(assets, c.folder);
            damage(c.folder / name, d, seed++);
            cases.push_back(c);
        }
    }
    // Every image goes through one opener and every sound through another: one pipe each.
    for (const char* name : {"grid.bmp", "cyc4.WAV"}) {
        Case c{name, Damage::pipe, scratch / (std::string(name) + "-pipe")};
        fs::copy(assets, c.folder);
        damage(c.folder / name, Damage::pipe, 0);
        cases.push_back(c);
    }
    // Several games at once: each is its own process with its own folder.
    size_t parallel = std::max(2u, std::thread::hardware_concurrency());
    size_t next = 0, running = 0;
    while (next < cases.size() || running > 0) {
        while (running < parallel && next < cases.size()) {
            start(cases[next++]);
            ++running;
        }
        int status = 0;
        pid_t done = wait(&status);
        for (Case& c : cases) {
            if (c.pid == done) {
                c.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                c.pid = -1;
                --running;
            }
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asset + " " + damageName(c.damage));
        // The calls on a voice that never loaded cannot be put down to any bank field.
        const bool neverOpened = c.damage == Damage::missing || c.damage == Damage::pipe;
        const std::string unloaded = neverOpened ? voiceOfFile(c.asset) : "";
        int misnamed = 0;
        std::ifstream trace(c.folder / "trace.jsonl");
        std::string line, last;
        int rendered = 0;
        while (std::getline(trace, line)) {
            nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
            rendered += j.is_object() && j.value("rendered", false);
            if (j.is_object() && j.contains("sound") && !unloaded.empty()) {
                for (const auto& operation : j["sound"]) {
                    misnamed += operation.at(1) == unloaded;
                }
            }
            last = line;
        }
        EXPECT_EQ(misnamed, 0) << "operations named after the voice that never loaded";
        std::ifstream errors(c.folder / "errors.txt");
        std::string errorText((std::istreambuf_iterator<char>(errors)),
                              std::istreambuf_iterator<char>());
        EXPECT_EQ(c.status, 0) << (c.status == 128 + SIGALRM ? "hung on its files" : errorText);
        // Each file that is there but broken is named for what it is, not as missing.
        const std::string said = c.damage == Damage::missing
                                     ? "lightcycle cannot find " + c.asset
                                     : "lightcycle refused " + c.asset + " in ";
        EXPECT_NE(errorText.find(said), std::string::npos) << errorText;
        EXPECT_EQ(rendered, 300);
        EXPECT_EQ(last, "{\"exit\": 0}");
    }
}

// A broken copy in the folder the game starts in is refused in one line that says why; the next
// folder's copy is taken instead, or the game plays on without that file. The games run one by
// one: each is a few passes long.
TEST_F(BrokenAssets, ABrokenCopyIsNamedWithWhyThenTheNextFoldersIsTaken) {
    const auto bytesOf = [&](const char* name) {
        const std::vector<uint8_t> bytes = readAll(assets / name);
        return std::string(bytes.begin(), bytes.end());
    };
    std::string badHeader = bytesOf("grid.bmp");
    badHeader[10] = 10; // the pixels would start inside the file's own header
    badHeader[11] = badHeader[12] = badHeader[13] = 0;
    const std::string grid = bytesOf("grid.bmp");
    const std::string engine = bytesOf("cyc4.WAV");
    enum class Kind { bytes, folder, pipe };
    struct Broken {
        const char* name;
        Kind kind;
        std::string bytes;
        const char* why;
    };
    const Broken cases[] = {
        {"grid.bmp", Kind::bytes, "not a bmp", "not a BMP image"},
        {"grid.bmp", Kind::bytes, "", "empty"},
        {"grid.bmp", Kind::bytes, grid.substr(0, grid.size() / 2), "cut short"},
        {"grid.bmp", Kind::bytes, grid.substr(0, 20), "cut short"},
        {"grid.bmp", Kind::bytes, badHeader, "a BMP image with a broken header"},
        {"grid.bmp", Kind::bytes, bytesOf("icon.bmp"), "not an uncompressed 24-bit image"},
        {"grid.bmp", Kind::bytes, bytesOf("boom2.WAV"), "not a BMP image"},
        {"icon.bmp", Kind::bytes, grid,
         "not an uncompressed 32-bit image of at most 256 pixels a side"},
        {"boom2.WAV", Kind::bytes, grid, "not a WAV sound"},
        {"boom2.WAV", Kind::bytes, "", "empty"},
        {"cyc4.WAV", Kind::bytes, engine.substr(0, engine.size() / 2),
         "a WAV sound without its samples, or cut short"},
        {"turn2.WAV", Kind::folder, "", "a folder, not a file"},
        {"inv1.WAV", Kind::pipe, "", "a named pipe, not a file"},
    };
    const fs::path shortScript = scratch / "short.jsonl";
    std::ofstream(shortScript) << "{\"repeat\": 3, \"dt\": 0.02}\n";
    int number = 0;
    for (const Broken& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.why);
        // Alone in the start folder with the whole set in the player's own folder, then in a
        // start folder that holds the rest of the set and nothing after it.
        for (const bool fallback : {true, false}) {
            const fs::path folder = scratch / ("case" + std::to_string(number++));
            if (fallback) {
                fs::create_directories(folder);
            } else {
                fs::copy(assets, folder);
                fs::remove(folder / c.name);
            }
            const fs::path file = folder / c.name;
            if (c.kind == Kind::folder) {
                fs::create_directory(file);
            } else if (c.kind == Kind::pipe) {
                ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
            } else {
                writeAll(file, std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
            }
            const std::string own = fallback ? "LIGHTCYCLE_DATA_DIR=" + shellQuoted(assets) : "";
            // A shot makes the tool draw, so the images are loaded as textures, as in the game.
            const ShellRun run =
                runShell("cd " + shellQuoted(folder) + " && " + own + " timeout 60 " +
                         shellQuoted(requireEnv("LIGHTCYCLE_REPLAY")) +
                         " --shot 1:" + shellQuoted((scratch / "shot.bmp").string()) + " " +
                         shellQuoted(shortScript) + " 2>&1 >/dev/null");
            EXPECT_EQ(run.status, 0) << run.output;
            const std::string then =
                fallback ? "took the one in " + assets.string() + " (LIGHTCYCLE_DATA_DIR) instead"
                         : "playing on without it";
            EXPECT_EQ(run.output, "lightcycle refused " + std::string(c.name) + " in " +
                                      folder.string() + " (the working directory): " + c.why +
                                      "; " + then + "\n");
        }
    }
}

} // namespace
