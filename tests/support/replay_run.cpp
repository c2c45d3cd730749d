/*
 * Turns each replay request into a shell command, waits for it to end and parses the trace it
 * printed. Scripts given as lines are first written to a numbered file; every way in then meets in
 * runTool, which runs the tool inside the asset folder with its output and errors sent to numbered
 * files. The scratch folder and the assets are made on first use and shared by later runs in the
 * process.
 */
#include "tests/support/replay_run.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

fs::path scratchFolder() {
    static fs::path folder = [] {
        fs::path p = fs::temp_directory_path() / ("lightcycle-test-" + std::to_string(::getpid()));
        fs::create_directories(p);
        return p;
    }();
    return folder;
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

const std::string& assetFolder() {
    // Made once even when it fails: the failure lands on the test that asked first, and later
    // calls get the same path without another try.
    static std::string folder = [] {
        fs::path p = scratchFolder() / "assets";
        std::string command = requireEnv("LIGHTCYCLE_ASSETS_TOOL") + " '" + p.string() + "'";
        if (std::system(command.c_str()) != 0) {
            ADD_FAILURE() << "asset generation failed: " << command;
        }
        return p.string();
    }();
    return folder;
}

ReplayRun runReplay(const std::vector<std::string>& scriptLines,
                    const std::vector<std::string>& options) {
    static int scripts = 0;
    fs::path script = scratchFolder() / ("script" + std::to_string(++scripts) + ".jsonl");
    {
        // The stream closes with this block, so the whole script is on file before the tool reads
        // it.
        std::ofstream s(script);
        for (const std::string& line : scriptLines) {
            s << line << '\n';
        }
    }
    return runReplayFile(script.string(), options);
}

namespace {

// The tool run on SCRIPT, an argument already quoted for the shell and what may follow it.
ReplayRun runTool(const std::string& script, const std::vector<std::string>& options) {
    static int runs = 0;
    fs::path base = scratchFolder() / ("run" + std::to_string(++runs));
    fs::path out = base.string() + ".out";
    fs::path err = base.string() + ".err";
    std::string command = "cd '" + assetFolder() + "' && '" + requireEnv("LIGHTCYCLE_REPLAY") + "'";
    for (const std::string& option : options) {
        // Goes in unquoted, so the shell splits an option such as "--shot 1:a.bmp" into two
        // arguments.
        command += " " + option;
    }
    command += " " + script + " > '" + out.string() + "' 2> '" + err.string() + "'";
    int raw = std::system(command.c_str());
    ReplayRun run;
    // This is the shell's status, so a tool that cannot be found gives 127; -1 means the shell
    // itself did not exit normally.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.errors = slurp(err);
    run.output = slurp(out);
    std::istringstream in(run.output);
    std::string line;
    while (std::getline(in, line)) {
        // With exceptions off, a bad line comes back discarded: it fails the test, and the lines
        // after it are still read.
        nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_discarded()) {
            ADD_FAILURE() << "trace line is not JSON: " << line;
            continue;
        }
        if (j.contains("exit")) {
            run.exitCode = j["exit"].get<int>();
        } else {
            run.passes.push_back(j);
        }
    }
    return run;
}

} // namespace

ReplayRun runReplayFile(const std::string& scriptPath, const std::vector<std::string>& options) {
    return runTool("'" + scriptPath + "'", options);
}

ReplayRun runReplayInput(const std::string& inputPath, const std::vector<std::string>& options) {
    return runTool("- < '" + inputPath + "'", options);
}
