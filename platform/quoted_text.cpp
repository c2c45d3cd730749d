/*
 * Renders arbitrary bytes as one printable line. shownArgument passes short plain text through and
 * hands the rest to quoteExcerpt, which walks it character by character: characterBytes says how
 * many bytes belong together, and a length of 0 sends a single byte to appendEscaped.
 */
#include "platform/quoted_text.h"

#include <cstdint>
#include <cstdio>

namespace platform {

namespace {

// Bytes of the well-formed UTF-8 character at the start of text, 0 when there is none there.
// Overlong forms, surrogates and code points past U+10FFFF are not well formed.
size_t characterBytes(std::string_view text) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(0);
    size_t length = 0;
    uint8_t low = 0x80;
    uint8_t high = 0xbf; // the range of the byte after the lead
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        // After e0 a lower second byte would be overlong; after ed a higher one would be a
        // surrogate: ed a0 80 (U+D800) gives 0.
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    } else {
        return 0;
    }
    // The size test comes first, so a character cut off by the text's end is never read past it.
    if (text.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xbf) {
            return 0;
        }
    }
    // U+0080 to U+009F are control characters too.
    return lead == 0xc2 && byte(1) <= 0x9f ? 0 : length;
}

void appendEscaped(std::string& out, uint8_t byte) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
    out += escaped;
}

} // namespace

std::string quoteExcerpt(std::string_view text, size_t maxBytes) {
    std::string out = "\"";
    size_t at = 0;
    while (at < text.size()) {
        const auto byte = static_cast<uint8_t>(text[at]);
        const size_t length = byte < 0x80 ? 1 : characterBytes(text.substr(at));
        // The limit counts bytes of text, not of output, which escapes can make longer. With
        // maxBytes 4, "abc" and a two-byte character stop at 3.
        if (at + (length == 0 ? 1 : length) > maxBytes) {
            break;
        }
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
        } else if (length == 0 || byte < 0x20 || byte == 0x7f) {
            appendEscaped(out, byte);
        } else {
            out.append(text.substr(at, length));
        }
        // Stepping one byte past a malformed one keeps what follows: c3 41 becomes \xc3 and then
        // A.
        at += length == 0 ? 1 : length;
    }
    out += '"';
    if (at < text.size()) {
        out += "... (" + std::to_string(text.size()) + " bytes)";
    }
    return out;
}

std::string shownArgument(std::string_view text) {
    // Bytes from 0x80 up fail whether char is signed or not.
    const auto plain = [](char c) { return c > ' ' && c < 0x7f && c != '"' && c != '\\'; };
    // Empty text goes to quoteExcerpt, so it shows as a pair of quotes.
    bool allPlain = !text.empty() && text.size() <= shownArgumentBytes;
    for (size_t i = 0; allPlain && i < text.size(); ++i) {
        allPlain = plain(text[i]);
    }
    return allPlain ? std::string(text) : quoteExcerpt(text, shownArgumentBytes);
}

} // namespace platform
