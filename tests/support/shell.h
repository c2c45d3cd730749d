// Running shell commands from the tests: quoting, and what a command printed.
#pragma once
#include <string>

// The text as one shell word, whatever it holds (a folder with blanks or quotes).
std::string shellQuoted(const std::string& text);

struct ShellRun {
    int status = -1; // the exit status; -1 when the command did not exit by itself
    std::string output;
};

// Runs a shell command and keeps what it wrote on standard output (and standard error when the
// command sends it there).
ShellRun runShell(const std::string& command);
