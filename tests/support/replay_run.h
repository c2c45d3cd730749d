// Runs lightcycle-replay on a script in a folder of freshly generated assets, for tests that
// watch the real game frame by frame.
#pragma once
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

struct ReplayRun {
    std::vector<nlohmann::json> passes; // one trace object per pass, in order
    int exitCode = -1;                  // from the final {"exit": N} line; -1 if missing
    int status = -1;                    // the tool's own exit status
    std::string errors;                 // what it wrote on standard error
    std::string output;                 // what it wrote on standard output, byte for byte
};

// The script is given as lines of JSON; options go before the script on the command line.
ReplayRun runReplay(const std::vector<std::string>& scriptLines,
                    const std::vector<std::string>& options = {});

// The tool run on a script file as it is, for scripts that are not plain lines.
ReplayRun runReplayFile(const std::string& scriptPath,
                        const std::vector<std::string>& options = {});

// The tool run with "-" in place of the script and the file on its standard input.
ReplayRun runReplayInput(const std::string& inputPath,
                         const std::vector<std::string>& options = {});

// A folder holding the generated assets, made once per test program.
const std::string& assetFolder();
