// The icon the generator draws, as the window gets it from icon.bmp and as the desktop theme gets
// it from the PNGs: the same picture at each size, the right way up, in the right colours, with
// clear corners; and the game's reading of icon.bmp refuses anything but such an icon.
#include "app/icon.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image/bmp.h"
#include "tests/support/test_files.h"
#include "tools/make_assets/icon.h"

namespace fs = std::filesystem;

namespace {

class Icon : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = freshTestFolder("icon");
        ASSERT_EQ(writeIcons(folder.c_str()), 0);
    }
    void TearDown() override { fs::remove_all(folder); }
    std::string path(const std::string& name) const { return (folder / name).string(); }

    fs::path folder;
};

// A pixel at a point of the drawing's 128-unit square.
struct Sample {
    const uint8_t* rgba;
};
Sample sampleAt(const WindowIcon& icon, float x, float y) {
    int px = static_cast<int>(x * static_cast<float>(icon.width) / 128);
    int py = static_cast<int>(y * static_cast<float>(icon.height) / 128);
    return {&icon.rgba[(static_cast<size_t>(py) * icon.width + px) * 4]};
}

// What every size must show, by places in the drawing.
void expectTheDrawing(const WindowIcon& icon, const std::string& which) {
    SCOPED_TRACE(which);
    ASSERT_EQ(icon.rgba.size(), static_cast<size_t>(icon.width) * icon.height * 4);
    // Outside the rounded tile the icon is clear; inside it is opaque.
    EXPECT_EQ(sampleAt(icon, 1, 1).rgba[3], 0);
    EXPECT_EQ(sampleAt(icon, 126, 126).rgba[3], 0);
    EXPECT_EQ(sampleAt(icon, 40, 110).rgba[3], 255);
    // The dark floor between the grid lines.
    const uint8_t* floor = sampleAt(icon, 48, 110).rgba;
    EXPECT_LT(floor[0] + floor[1] + floor[2], 160);
    // The red trail rises on the left from the bottom (white-hot at its core), the blue one on
    // the right from the top; the cycle's body is red.
    const uint8_t* trail = sampleAt(icon, 18, 100).rgba;
    EXPECT_GT(trail[0], 200);
    EXPECT_GE(trail[0], trail[2]);
    const uint8_t* body = sampleAt(icon, 63, 32).rgba;
    EXPECT_GT(body[0], 200);
    EXPECT_GT(body[0], body[2] + 60);
    const uint8_t* blue = sampleAt(icon, 112, 30).rgba;
    EXPECT_GT(blue[2], 200);
    EXPECT_GT(blue[2], blue[0] + 60);
    // The cycle's lit canopy, almost white.
    const uint8_t* canopy = sampleAt(icon, 70, 22).rgba;
    EXPECT_GT(canopy[0] + canopy[1] + canopy[2], 600);
}

TEST_F(Icon, EverySizeShowsTheSameDrawing) {
    WindowIcon window;
    ASSERT_TRUE(readWindowIcon(path(windowIconFile).c_str(), window));
    EXPECT_EQ(window.width, windowIconSide);
    EXPECT_EQ(window.height, windowIconSide);
    expectTheDrawing(window, windowIconFile);

    for (int side : themeIconSides) {
        std::string name = "lightcycle-" + std::to_string(side) + ".png";
        int width = 0, height = 0, channels = 0;
        uint8_t* rgba = stbi_load(path(name).c_str(), &width, &height, &channels, 4);
        ASSERT_NE(rgba, nullptr) << name;
        EXPECT_EQ(width, side);
        EXPECT_EQ(height, side);
        EXPECT_EQ(channels, 4) << "the corners need alpha";
        WindowIcon theme{width, height, std::vector<uint8_t>(rgba, rgba + width * height * 4)};
        stbi_image_free(rgba);
        expectTheDrawing(theme, name);
    }
}

TEST_F(Icon, OnlyA32BitUncompressedIconOfModestSizeIsRead) {
    struct Case {
        const char* name;
        int32_t width, height;
        uint16_t bitCount;
        uint32_t compression;
        uint32_t sizeImage; // 0: as the rows call for
    };
    const Case cases[] = {
        {"24-bit", 16, 16, 24, 0, 0},
        {"run-length coded", 16, 16, 32, 1, 0},
        {"top-down", 16, -16, 32, 0, 0},
        {"wider than 256", 257, 16, 32, 0, 0},
        {"block shorter than its rows", 16, 16, 32, 0, 16 * 16 * 4 - 4},
    };
    for (const Case& c : cases) {
        // Written uncompressed, which is all the writer does; the compression is set after.
        BitmapInfoHeader header{40, c.width, c.height, 1, c.bitCount, 0, c.sizeImage, 0, 0, 0, 0};
        std::vector<uint8_t> info(40 + 1024);
        storeInfoHeader(header, info.data());
        std::vector<uint8_t> pixels(static_cast<size_t>(bitmapPixelBlockSize(header)), 0xFF);
        std::string file = path(std::string(c.name) + ".bmp");
        ASSERT_EQ(saveBitmapFile(file.c_str(), info.data(), pixels.data()), 0) << c.name;
        if (c.compression != 0) {
            std::fstream patch(file, std::ios::in | std::ios::out | std::ios::binary);
            patch.seekp(14 + 16);
            patch.put(static_cast<char>(c.compression));
        }
        WindowIcon icon{1, 1, {1, 2, 3, 4}};
        EXPECT_FALSE(readWindowIcon(file.c_str(), icon)) << c.name;
        EXPECT_EQ(icon.width, 0) << c.name;
        EXPECT_TRUE(icon.rgba.empty()) << c.name;
    }
    WindowIcon icon;
    EXPECT_FALSE(readWindowIcon(path("missing.bmp").c_str(), icon));
}

} // namespace
