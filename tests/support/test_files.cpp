/*
 * Gives tests an empty folder of their own, single-colour BMP files and checked environment
 * variables. Problems in the image writer and the variable lookup are reported as test failures.
 */
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "image/bmp.h"

namespace fs = std::filesystem;

fs::path freshTestFolder(const std::string& what) {
    // Outside a test (a suite's set-up) the folder is the suite's.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string test = info != nullptr ? info->name() : "suite";
    fs::path folder = fs::temp_directory_path() /
                      ("lightcycle_" + what + "_" + std::to_string(::getpid()) + "_" + test);
    // A second call with the same name in one test empties the folder again, so earlier files in
    // it are lost.
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

void writeSolidImage(const fs::path& file, int side, std::array<uint8_t, 3> rgb) {
    BitmapInfoHeader h{40, side, side, 1, 24, 0, 0, 0, 0, 0, 0};
    uint8_t info[40];
    storeInfoHeader(h, info);
    std::vector<uint8_t> pixels(static_cast<size_t>(side * side * 3));
    for (size_t i = 0; i < pixels.size(); i += 3) {
        // BMP stores blue first, so the red, green, blue argument is written in reverse.
        pixels[i] = rgb[2];
        pixels[i + 1] = rgb[1];
        pixels[i + 2] = rgb[0];
    }
    // ASSERT_EQ returns from this helper only; the calling test carries on after the failure.
    ASSERT_EQ(saveBitmapFile(file.string().c_str(), info, pixels.data()), 0);
}

std::string requireEnv(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        ADD_FAILURE() << name << " is not set (run the tests through ctest)";
        return "";
    }
    return value;
}
