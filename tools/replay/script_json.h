// One line of a lightcycle-replay script or recording taken as JSON: the limits every line is
// held to, the error that names a line that cannot be used, and the readings of numbers that
// scripts and both kinds of recording share.
#pragma once
#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

// A script line that cannot be used: where, and why.
struct ScriptError {
    int line;
    std::string why;
    bool unfinished = false; // the line is not JSON because it ends inside a value
};

// No line of a script or recording is longer: the longest a recording writes (a pass's thousand
// counter readings, its messages, the end state) is a few kilobytes.
constexpr size_t maxScriptLineBytes = size_t{1} << 20;
// Nor nested deeper: a script needs 4 levels; a deeper line is refused before it is parsed,
// as taking it apart and comparing it recurse once per level.
constexpr int maxScriptDepth = 32;
// An error quotes no more of a bad key, string or number than this.
constexpr size_t maxQuotedBytes = 40;

[[noreturn]] void refuseLine(int line, const std::string& why);

// Whether a line is blank or a comment, and so stands for nothing.
bool blankOrComment(std::string_view text);

// A whole number from low to high into out; false for anything else.
bool wholeNumberIn(const nlohmann::json& value, long long low, long long high, long long& out);
// An integer from low to high, or the line is refused naming what it is.
int readInt(const nlohmann::json& value, int line, const char* what, int low, int high);

// The byte where the line nests deeper than maxScriptDepth, or npos.
size_t tooDeepAt(std::string_view text);
// The line as JSON, or refused: too deep, where and why it is not JSON, or an object that gives
// one key twice (which JSON leaves open, and a recording of ours never does).
nlohmann::json parseJson(const std::string& text, int number);

// At most maxQuotedBytes of text, quoted, unprintable bytes escaped, with the length when cut.
std::string quoteExcerpt(std::string_view text);
