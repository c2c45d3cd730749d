#include "tests/support/shell.h"

#include <sys/wait.h>

#include <cstdio>

// Built by appending: GCC 12 at -O3 takes "literal" + std::string&& (an insert at the front) for
// an overlapping copy and warns -Wrestrict.
std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    quoted += "'";
    return quoted;
}

ShellRun runShell(const std::string& command) {
    ShellRun result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        result.output.append(buffer, got);
    }
    const int wait = pclose(pipe);
    if (wait != -1 && WIFEXITED(wait)) {
        result.status = WEXITSTATUS(wait);
    }
    return result;
}
