#include "app/command_line.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

CommandLine commandLine{};

namespace {

constexpr const char* helpText =
    "usage: lightcycle [--computer 1|2|both] [--skill easy|normal|hard] [--seed N]\n"
    "                  [--record FILE] [--fullscreen] [--help]\n"
    "  --computer 1|2|both  the computer drives player 1, player 2 or both (a demo)\n"
    "  --skill SKILL        how well it drives: easy, normal (the default) or hard\n"
    "  --seed N             the computer's random choices, the same for the same N (1)\n"
    "  --record FILE        write the game down as a script for lightcycle-replay\n"
    "  --fullscreen         open the window over the whole screen\n"
    "  --help               this text\n"
    "Each option is given once at most. A value never begins with a dash, so that a forgotten\n"
    "one is not taken from the next option: for a file named so, write --record ./-NAME.\n"
    "Without options two people play, as always; the Players menu switches the computer too.\n";

int refuse(const std::string& why) {
    std::fprintf(stderr, "lightcycle: %s (try --help)\n", why.c_str());
    return 2;
}

// The options, in the order their seen flags are kept.
enum Option { computer, skill, seed, record, fullscreen, optionCount };
constexpr const char* optionNames[optionCount] = {"--computer", "--skill", "--seed", "--record",
                                                  "--fullscreen"};
// What an option's missing value should have been; null for an option without one.
constexpr const char* valueWanted[optionCount] = {"1, 2 or both", "easy, normal or hard",
                                                  "a whole number", "a file", nullptr};

int optionNamed(const std::string& arg) {
    for (int o = 0; o < optionCount; ++o) {
        if (arg == optionNames[o]) {
            return o;
        }
    }
    return -1;
}

} // namespace

int readCommandLine(int argc, const char* const* argv) {
    CommandLine read{
        {false, false}, computerOptions.chosenSkill, computerOptions.seed, nullptr, false};
    bool seen[optionCount] = {};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(helpText, stdout);
            return 0;
        }
        const int option = optionNamed(arg);
        if (option < 0) {
            return refuse("unknown option " + arg);
        }
        // A second one would either add up or quietly replace the first: neither is asked for.
        if (seen[option]) {
            return refuse(arg + " is given twice" +
                          (option == computer ? "; --computer both lets it drive both" : ""));
        }
        seen[option] = true;
        const char* value = nullptr;
        if (valueWanted[option] != nullptr) {
            if (i + 1 >= argc || argv[i + 1][0] == '-') {
                return refuse(arg + " needs " + valueWanted[option] +
                              (i + 1 < argc ? std::string(", not ") + argv[i + 1] : ""));
            }
            value = argv[++i];
        }
        switch (option) {
        case computer: {
            const std::string who = value;
            if (who != "1" && who != "2" && who != "both") {
                return refuse("--computer " + who + ": the player must be 1, 2 or both");
            }
            read.computerDrives[0] = who == "1" || who == "both";
            read.computerDrives[1] = who == "2" || who == "both";
            break;
        }
        case skill:
            if (!parseComputerSkill(value, read.skill)) {
                return refuse(std::string("--skill ") + value +
                              ": the skill must be easy, normal or hard");
            }
            break;
        case seed: {
            const char* end = value + std::strlen(value);
            auto [last, error] = std::from_chars(value, end, read.seed);
            if (value == end || error != std::errc() || last != end) {
                return refuse(std::string("--seed ") + value + ": not a whole number from 0");
            }
            break;
        }
        case record:
            read.recordPath = value;
            break;
        case fullscreen:
            read.fullscreen = true;
            break;
        }
    }
    commandLine = read;
    computerOptions.seed = read.seed;
    computerOptions.chosenSkill = read.skill;
    for (int p = 0; p < 2; ++p) {
        computerOptions.skill[p] = read.skill;
        setComputerDrives(p, read.computerDrives[p]);
    }
    return -1;
}
