// Files and settings the tests share: a clean folder per test, solid test images, and the paths
// ctest hands over in the environment.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

// A fresh, empty folder for the running test: <temp>/lightcycle_<what>_<pid>_<test name>
// ("suite" in place of the name outside a test).
std::filesystem::path freshTestFolder(const std::string& what);

// A side x side image of one colour (red, green, blue), written by the game's own BMP writer.
void writeSolidImage(const std::filesystem::path& file, int side, std::array<uint8_t, 3> rgb);

// The variable's value; a test failure (and "") when ctest did not set it.
std::string requireEnv(const char* name);
