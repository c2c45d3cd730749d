/*
 * Turns the argument array into settings in one pass from left to right. Each argument is looked
 * up in a table of names, its value is taken from the next argument where the option wants one,
 * and the results collect in a local copy. Rules that span several options are checked after the
 * loop, when the order they were typed in no longer matters. Only a line that passes everything
 * reaches commandLine and computerOptions, so a refused one changes neither.
 */
#include "app/command_line.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "app/network.h"
#include "net/secure.h"
#include "platform/quoted_text.h"
#include "platform/version.h"

CommandLine commandLine{};

namespace {

constexpr const char* helpText =
    "usage: lightcycle [--computer 1|2|both] [--skill easy|normal|hard] [--seed N]\n"
    "                  [--record FILE] [--fullscreen] [--help] [--version]\n"
    "                  [--host [PORT] | --join HOST[:PORT] --code CODE]\n"
    "  --computer 1|2|both  the computer drives player 1, player 2 or both (a demo)\n"
    "  --skill SKILL        how well it drives: easy, normal (the default) or hard\n"
    "  --seed N             the computer's random choices, the same for the same N\n"
    "                       (1 when not given)\n"
    "  --record FILE        write the game down as a script for lightcycle-replay\n"
    "  --fullscreen         open the window over the whole screen\n"
    "  --host [PORT]        host a network game as player 1 on UDP PORT (27182); it\n"
    "                       prints the line the other player types to join\n"
    "  --join HOST[:PORT]   join as player 2 the network game hosted at HOST (an IPv4\n"
    "                       address or a name)\n"
    "  --code CODE          the join code the host shows\n"
    "  --help               this text\n"
    "  --version            the version and the licence\n"
    "Each option is given once at most. A value never begins with a dash, so that a\n"
    "forgotten one is not taken from the next option: for a file named so, write\n"
    "--record ./-NAME. Without options two people play, as always; the Players menu\n"
    "switches the computer too. In a network game --computer drives this machine's\n"
    "player only: 1 with --host, 2 with --join.\n";

// An argument as the error names it: a long or unprintable one is cut short and escaped.
std::string shown(std::string_view argument) {
    return platform::shownArgument(argument);
}

// The help or the version is on its way to standard output: a write that failed (a full disk)
// is an error, not a text shown.
int endOfOutput(const char* what) {
    // Text may still sit in the stdio buffer, so a full disk can show up only at the flush; ferror
    // catches a write that failed earlier.
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) {
        return 0;
    }
    std::fprintf(stderr, "lightcycle: cannot write the %s: %s\n", what, std::strerror(errno));
    return 1;
}

int refuse(const std::string& why) {
    std::fprintf(stderr, "lightcycle: %s (try --help)\n", why.c_str());
    return 2;
}

// The options, in the order their seen flags are kept.
enum Option { computer, skill, seed, record, fullscreen, host, join, code, optionCount };
// Indexed by Option, like valueWanted below: a new option needs its entry at the same position in
// both tables.
constexpr const char* optionNames[optionCount] = {"--computer",   "--skill", "--seed", "--record",
                                                  "--fullscreen", "--host",  "--join", "--code"};
// What an option's missing value should have been; null for an option without one. --host's
// port may be left out.
constexpr const char* valueWanted[optionCount] = {
    "1, 2 or both", "easy, normal or hard", "a whole number",      "a file", nullptr,
    nullptr,        "the host's address",   "the host's join code"};

// A port from 1 to 65535, the whole text; 0 for anything else.
uint16_t readPort(const char* text) {
    const char* end = text + std::strlen(text);
    unsigned value = 0;
    // from_chars skips no blanks, and last != end rejects trailing text: "27182x" stops at the x
    // and is refused, while "70000" is read whole and fails the range test.
    auto [last, error] = std::from_chars(text, end, value);
    if (text == end || error != std::errc() || last != end || value < 1 || value > 65535) {
        // 0 can stand for failure because it is not an accepted port itself.
        return 0;
    }
    return static_cast<uint16_t>(value);
}

// Only the whole name matches. A shortened name, or a value joined on as in "--seed=5", gives -1
// and is reported as an unknown option.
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
    // Skill and seed start from what computerOptions holds, so a line without those options writes
    // the same values back at the end.
    CommandLine read{{false, false},
                     computerOptions.chosenSkill,
                     computerOptions.seed,
                     nullptr,
                     false,
                     false,
                     "",
                     defaultNetworkPort,
                     nullptr};
    bool seen[optionCount] = {};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Answered as soon as it is met: an error earlier in the line is still reported first, but
        // nothing after it is read.
        if (arg == "--help" || arg == "-h") {
            std::fputs(helpText, stdout);
            return endOfOutput("help");
        }
        if (arg == "--version") {
            printVersion("lightcycle");
            return endOfOutput("version");
        }
        const int option = optionNamed(arg);
        if (option < 0) {
            return refuse("unknown option " + shown(arg));
        }
        // A second one would either add up or quietly replace the first: neither is asked for.
        if (seen[option]) {
            return refuse(arg + " is given twice" +
                          (option == computer ? "; --computer both lets it drive both" : ""));
        }
        seen[option] = true;
        const char* value = nullptr;
        if (valueWanted[option] != nullptr) {
            // The bound is tested before argv[i + 1] is read. "--seed --fullscreen" ends here with
            // "--seed needs a whole number, not --fullscreen".
            if (i + 1 >= argc || argv[i + 1][0] == '-') {
                return refuse(arg + " needs " + valueWanted[option] +
                              (i + 1 < argc ? ", not " + shown(argv[i + 1]) : ""));
            }
            // Steps over the value, so that the loop does not take it for an option.
            value = argv[++i];
        }
        switch (option) {
        case computer: {
            const std::string who = value;
            if (who != "1" && who != "2" && who != "both") {
                return refuse("--computer " + shown(who) + ": the player must be 1, 2 or both");
            }
            read.computerDrives[0] = who == "1" || who == "both";
            read.computerDrives[1] = who == "2" || who == "both";
            break;
        }
        case skill:
            if (!parseComputerSkill(value, read.skill)) {
                return refuse("--skill " + shown(value) +
                              ": the skill must be easy, normal or hard");
            }
            break;
        case seed: {
            const char* end = value + std::strlen(value);
            // Reads straight into the 64-bit seed: a number too large for it is refused as out of
            // range, not wrapped round.
            auto [last, error] = std::from_chars(value, end, read.seed);
            if (value == end || error != std::errc() || last != end) {
                return refuse("--seed " + shown(value) + ": not a whole number from 0");
            }
            break;
        }
        case record:
            // Only the pointer is kept, so the argv strings must outlive commandLine; the same
            // holds for code.
            read.recordPath = value;
            break;
        case fullscreen:
            read.fullscreen = true;
            break;
        case host:
            read.host = true;
            // The port is optional, so the next argument is taken only when it does not start with
            // a dash: "--host --fullscreen" keeps the default port.
            if (i + 1 < argc && argv[i + 1][0] != '-') {
                read.port = readPort(argv[++i]);
                if (read.port == 0) {
                    return refuse("--host " + shown(argv[i]) + ": the port must be 1 to 65535");
                }
            }
            break;
        case join: {
            const std::string where = value;
            // The last colon separates name and port: "box:5000" gives "box" and 5000. Without a
            // colon the whole text is the name and the port keeps its default.
            const size_t colon = where.rfind(':');
            const std::string name = colon == std::string::npos ? where : where.substr(0, colon);
            if (colon != std::string::npos) {
                read.port = readPort(where.c_str() + colon + 1);
                if (read.port == 0) {
                    return refuse("--join " + shown(where) + ": the port must be 1 to 65535");
                }
            }
            // The array's size includes the terminator, so 63 characters is the longest name
            // accepted, and the copy below never cuts one short.
            if (name.empty() || name.size() >= sizeof read.joinHost) {
                return refuse("--join " + shown(where) + ": no host address");
            }
            std::snprintf(read.joinHost, sizeof read.joinHost, "%s", name.c_str());
            break;
        }
        case code:
            read.code = value;
            break;
        }
    }
    // An accepted --join leaves a name here, since an empty one was refused in the loop, so the
    // text itself serves as the flag.
    const bool joining = read.joinHost[0] != '\0';
    if (read.host && joining) {
        return refuse("--host and --join: a machine hosts or joins, not both");
    }
    // True when just one of the two was given, whichever it is.
    if (joining != (read.code != nullptr)) {
        return refuse(joining ? "--join needs --code, the code the host shows"
                              : "--code goes with --join");
    }
    // This machine's player is the one the computer may drive in a network game.
    if ((read.host || joining) && (read.computerDrives[0] && read.computerDrives[1])) {
        return refuse("in a network game the computer drives this machine's player only");
    }
    // Both players at once were refused just before, so here one wrong player is left, and the
    // message can name the right value.
    if ((read.host && read.computerDrives[1]) || (joining && read.computerDrives[0])) {
        return refuse(read.host ? "the host plays player 1: --computer 1"
                                : "the one who joins plays player 2: --computer 2");
    }
    // Last, so that a line that is wrong in more ways names the way it was meant first.
    char normal[joinCodeSymbols + 1];
    // What is written to normal is dropped: the call only checks the code, and read.code keeps it
    // as typed.
    if (read.code != nullptr && !readJoinCode(read.code, normal)) {
        return refuse("--code " + shown(read.code) +
                      ": not a join code, 13 letters and digits as the host shows them");
    }
    // No error return follows, so the settings change together or not at all.
    commandLine = read;
    computerOptions.seed = read.seed;
    computerOptions.chosenSkill = read.skill;
    // The one skill goes to both players, driven or not, just as the menu's choice does.
    for (int p = 0; p < 2; ++p) {
        computerOptions.skill[p] = read.skill;
        setComputerDrives(p, read.computerDrives[p]);
    }
    return -1;
}
