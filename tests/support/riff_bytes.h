// RIFF and WAV files built byte by byte, for the tests of the readers and of what loads sounds.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

std::string u16(uint16_t v); // little-endian
std::string u32(uint32_t v); // little-endian

// A chunk with a declared size of our choosing, padded to an even length when pad is set.
std::string chunkSized(const std::string& id, uint32_t size, const std::string& body,
                       bool pad = true);
std::string chunk(const std::string& id, const std::string& body);  // its true size, padded
std::string riff(const std::string& form, const std::string& body); // a RIFF chunk of that form

// The body of a "fmt " chunk: PCM (tag 1), mono, 8-bit unless told otherwise.
std::string formatBody(uint16_t tag = 1, uint16_t channels = 1, uint32_t rate = 11025,
                       uint16_t bits = 8);
// A plain 8-bit mono PCM WAV file holding these samples.
std::string pcmWav(const std::string& samples, uint32_t rate = 11025);

void writeBytes(const std::filesystem::path& file, const std::string& bytes);
