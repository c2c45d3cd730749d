// Text from outside (an argument, a key in a script) quoted for one line of an error message.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The first maxBytes bytes of text at most, cut before a character rather than inside it, in
// double quotes: a quote and a backslash escaped by a backslash, every control byte and every
// byte that is not part of well-formed UTF-8 as \xNN, so that the line stays one line and the
// terminal takes none of it as a command. A text cut short is followed by its length.
std::string quoteExcerpt(std::string_view text, size_t maxBytes);

// The most of a command-line argument an error line shows.
constexpr size_t shownArgumentBytes = 64;

// A command-line argument as an error line names it: as it is when it is short and plain
// (printable ASCII without a space, a quote or a backslash), quoted by quoteExcerpt otherwise.
std::string shownArgument(std::string_view text);

} // namespace platform
