/*
 * Composes WAV files as strings from the inside out: integers make up chunk headers and the format
 * body, and pcmWav nests the format and data chunks in a RIFF chunk. Sizes are taken from finished
 * bodies, except in chunkSized, where the caller may declare a false one.
 */
#include "tests/support/riff_bytes.h"

#include <fstream>

std::string u16(uint16_t v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

std::string u32(uint32_t v) {
    return u16(static_cast<uint16_t>(v)) + u16(static_cast<uint16_t>(v >> 16));
}

std::string chunkSized(const std::string& id, uint32_t size, const std::string& body, bool pad) {
    std::string c = id + u32(size) + body;
    // Padding follows the real body length and is not counted in the size: chunk declares 3 for
    // three bytes but writes four.
    if (pad && body.size() % 2 == 1) {
        c += '\0';
    }
    return c;
}

std::string chunk(const std::string& id, const std::string& body) {
    return chunkSized(id, static_cast<uint32_t>(body.size()), body);
}

std::string riff(const std::string& form, const std::string& body) {
    return chunk("RIFF", form + body);
}

std::string formatBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    const auto align = static_cast<uint16_t>(channels * bits / 8);
    return u16(tag) + u16(channels) + u32(rate) + u32(rate * align) + u16(align) + u16(bits);
}

std::string pcmWav(const std::string& samples, uint32_t rate) {
    return riff("WAVE", chunk("fmt ", formatBody(1, 1, rate)) + chunk("data", samples));
}

void writeBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}
