#include "app/command_line.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "game/computer.h"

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
    "Without options two people play, as always; the Players menu switches the computer too.\n";

int refuse(const std::string& why) {
    std::fprintf(stderr, "lightcycle: %s (try --help)\n", why.c_str());
    return 2;
}

} // namespace

int readCommandLine(int argc, const char* const* argv) {
    bool drives[2] = {false, false};
    ComputerSkill skill = computerOptions.chosenSkill;
    uint64_t seed = computerOptions.seed;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            std::fputs(helpText, stdout);
            return 0;
        } else if (arg == "--computer") {
            if (!hasValue) {
                return refuse("--computer needs 1, 2 or both");
            }
            const std::string who = argv[++i];
            if (who == "1" || who == "both") {
                drives[0] = true;
            }
            if (who == "2" || who == "both") {
                drives[1] = true;
            }
            if (who != "1" && who != "2" && who != "both") {
                return refuse("--computer " + who + ": the player must be 1, 2 or both");
            }
        } else if (arg == "--skill") {
            if (!hasValue) {
                return refuse("--skill needs easy, normal or hard");
            }
            if (!parseComputerSkill(argv[++i], skill)) {
                return refuse(std::string("--skill ") + argv[i] +
                              ": the skill must be easy, normal or hard");
            }
        } else if (arg == "--fullscreen") {
            // The window's own option, which main hands on.
        } else if (arg == "--record") {
            // Recording is started by the program itself; here it is only let through.
            if (!hasValue) {
                return refuse("--record needs a file");
            }
            ++i;
        } else if (arg == "--seed") {
            if (!hasValue) {
                return refuse("--seed needs a whole number");
            }
            const char* value = argv[++i];
            const char* end = value + std::strlen(value);
            auto [last, error] = std::from_chars(value, end, seed);
            if (value == end || error != std::errc() || last != end) {
                return refuse(std::string("--seed ") + value + ": not a whole number from 0");
            }
        } else {
            return refuse("unknown option " + arg);
        }
    }
    computerOptions.seed = seed;
    computerOptions.chosenSkill = skill;
    for (int p = 0; p < 2; ++p) {
        computerOptions.skill[p] = skill;
        setComputerDrives(p, drives[p]);
    }
    return -1;
}
