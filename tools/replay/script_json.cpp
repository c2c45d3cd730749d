#include "tools/replay/script_json.h"

#include "platform/quoted_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <unordered_set>
#include <vector>

[[noreturn]] void refuseLine(int line, const std::string& why) {
    throw ScriptError{line, why};
}

bool blankOrComment(std::string_view text) {
    size_t first = text.find_first_not_of(" \t\r");
    return first == std::string_view::npos || text[first] == '#';
}

// A whole number from low to high. An unsigned one is compared as such: read as signed, one of
// 2^63 and more would wrap to a negative number and pass.
bool wholeNumberIn(const nlohmann::json& value, long long low, long long high, long long& out) {
    if (value.is_number_unsigned()) {
        uint64_t v = value.get<uint64_t>();
        if (high < 0 || v > static_cast<uint64_t>(high) ||
            (low > 0 && v < static_cast<uint64_t>(low))) {
            return false;
        }
        out = static_cast<long long>(v);
        return true;
    }
    if (!value.is_number_integer()) {
        return false;
    }
    long long v = value.get<long long>();
    if (v < low || v > high) {
        return false;
    }
    out = v;
    return true;
}

int readInt(const nlohmann::json& value, int line, const char* what, int low, int high) {
    if (!value.is_number_integer()) {
        refuseLine(line, std::string(what) + " must be an integer");
    }
    long long v = 0;
    if (!wholeNumberIn(value, low, high, v)) {
        refuseLine(line, std::string(what) + " out of range, from " + std::to_string(low) + " to " +
                             std::to_string(high));
    }
    return static_cast<int>(v);
}

// The byte where the line nests deeper than maxScriptDepth, or npos. Brackets in strings do
// not count.
size_t tooDeepAt(std::string_view text) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxScriptDepth) {
                return i;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return std::string_view::npos;
}

namespace {

// The parser's reason without its position and the token it quotes (which may be the whole
// line): what follows the position, up to the first quote.
std::string parseReason(const char* what) {
    std::string_view text = what;
    size_t position = text.find(": ");
    if (text.find("parse error") < position && position != std::string_view::npos) {
        text.remove_prefix(position + 2);
    } else if (text.rfind("[json.exception.", 0) == 0 && text.find("] ") != text.npos) {
        text.remove_prefix(text.find("] ") + 2);
    }
    text = text.substr(0, std::min({text.find("; last read"), text.find('\''), size_t{200}}));
    if (text.size() >= 8 && text.substr(text.size() - 8) == " parsing") {
        text.remove_suffix(8);
    }
    return std::string(text);
}

} // namespace

nlohmann::json parseJson(const std::string& text, int number) {
    size_t deep = tooDeepAt(text);
    if (deep != std::string_view::npos) {
        refuseLine(number, "nested deeper than " + std::to_string(maxScriptDepth) +
                               " levels at byte " + std::to_string(deep));
    }
    // The keys of each object open around the parser, to tell one given twice.
    std::vector<std::unordered_set<std::string>> keys;
    auto watch = [&keys, number](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        using Event = nlohmann::json::parse_event_t;
        if (event == Event::object_start) {
            keys.emplace_back();
        } else if (event == Event::object_end) {
            keys.pop_back();
        } else if (event == Event::key && !keys.back().insert(parsed.get<std::string>()).second) {
            refuseLine(number, "the key " + quoteExcerpt(parsed.get<std::string>()) +
                                   " twice in one object");
        }
        return true;
    };
    try {
        return nlohmann::json::parse(text, watch);
    } catch (const nlohmann::json::parse_error& e) {
        // Where the parser stopped, with the bytes around it.
        size_t at = std::min(e.byte > 0 ? e.byte - 1 : 0, text.size());
        size_t from = at - std::min(at, maxQuotedBytes / 2);
        throw ScriptError{number,
                          "not JSON at byte " + std::to_string(at) + " (" + parseReason(e.what()) +
                              "), near " +
                              quoteExcerpt(std::string_view(text).substr(from, maxQuotedBytes)),
                          e.byte > text.size()};
    } catch (const nlohmann::json::exception& e) {
        refuseLine(number, "not JSON: " + parseReason(e.what()));
    }
}

std::string quoteExcerpt(std::string_view text) {
    return platform::quoteExcerpt(text, maxQuotedBytes);
}
