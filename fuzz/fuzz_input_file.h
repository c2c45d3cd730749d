// The loaders read files by name, so each fuzz input is written to one scratch file first.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// A path unique to this process, in the temporary folder; removed at exit.
const std::string& fuzzInputPath();
// Replaces the scratch file's contents with the input; false if it cannot be written.
bool writeFuzzInput(const uint8_t* data, size_t size);
