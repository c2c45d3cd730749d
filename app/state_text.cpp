/*
 * Appends one float to the state text, catching NaN and infinities before std::to_chars would
 * spell them its own way.
 */
#include "app/state_text.h"

#include <charconv>
#include <cmath>

void writeFloat(std::string& out, float v, NonFinite spelling) {
    if (std::isnan(v)) {
        out += spelling == NonFinite::quoted ? "\"nan\"" : "null";
        return;
    }
    if (std::isinf(v)) {
        if (spelling == NonFinite::quoted) {
            out += v > 0 ? "\"inf\"" : "\"-inf\"";
        } else {
            out += v > 0 ? "1e999" : "-1e999";
        }
        return;
    }
    // The shortest form needs at most 15 characters: sign, nine digits, point and an exponent like
    // e-38.
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    // to_chars writes no terminator, so result.ptr marks the end.
    out.append(buffer, result.ptr);
}
