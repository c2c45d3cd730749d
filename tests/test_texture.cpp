/*
 * Loads BMP files as OpenGL textures and reads the results back from a real off-screen context.
 * The fixture owns that context and a folder of its own; its helpers turn a header and a list of
 * colours into a file, which loadTexture then takes. The tests cover texels, filters, mipmap
 * levels, the memory used for the upload and refused files, and end with the images that
 * writeImages generates. Many of them finish by asking glGetError, which works because SetUp
 * empties the error queue first.
 */
#include "image/texture.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "image/bmp.h"
#include "image/texture_control.h"
#include "platform/gl.h"
#include "platform/gl_control.h"
// The images the generator draws are checked against the loader.
#include "tests/support/guarded_block.h"
#include "tests/support/test_files.h"
#include "tools/make_assets/images.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;
// Colours as a reader writes them; writeImage swaps them into the blue, green, red order of the
// file.
struct Rgb {
    uint8_t r, g, b;
};

class Textures : public ::testing::Test {
  protected:
    void SetUp() override {
        // The context is a member, so it exists before SetUp runs. A fatal failure here keeps the
        // test body from calling OpenGL without one.
        ASSERT_TRUE(gl.ok());
        folder = freshTestFolder("texture");
        // Errors stay queued until they are read, so old ones are drained here; the checks for
        // GL_NO_ERROR then speak of the test's own calls.
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    void TearDown() override {
        // The upload allocator is set through a free function and outlasts the fixture, so the
        // default pair is put back even when a test that replaced it has failed.
        setTextureUploadMemory({std::malloc, std::free});
        fs::remove_all(folder);
    }

    std::string path(const std::string& name) const { return (folder / name).string(); }

    // A file of the given header; the pixel block holds `pixels` (bottom row first) as
    // blue, green, red, padded with zeros to the size the header calls for.
    std::string writeImage(const std::string& name, const BitmapInfoHeader& h,
                           const std::vector<Rgb>& pixels) {
        // The largest palette has 256 entries of 4 bytes, 1024 in all, behind the 40-byte header.
        Bytes info(40 + 1024); // room for the largest palette behind the header
        storeInfoHeader(h, info.data());
        Bytes block(static_cast<size_t>(bitmapPixelBlockSize(h)) + 1); // never empty
        // Colours that do not fit the block are dropped, and a short list leaves the rest black.
        // They are laid end to end without row padding, so in an image of several rows each lands
        // on its own pixel only if the width is a multiple of 4, as in a 4x2 image with 12-byte
        // rows.
        for (size_t i = 0; i < pixels.size() && i * 3 + 2 < block.size(); ++i) {
            block[i * 3] = pixels[i].b;
            block[i * 3 + 1] = pixels[i].g;
            block[i * 3 + 2] = pixels[i].r;
        }
        // Not an ASSERT, since those need a function returning void; a failed save is reported and
        // the path is returned all the same.
        EXPECT_EQ(saveBitmapFile(path(name).c_str(), info.data(), block.data()), 0);
        return path(name);
    }

    std::string writeImage(const std::string& name, int width, int height,
                           const std::vector<Rgb>& pixels) {
        return writeImage(name, header(width, height), pixels);
    }

    static BitmapInfoHeader header(int32_t width, int32_t height) {
        // Fields not set below stay zero, among them biCompression and biSizeImage.
        BitmapInfoHeader h{};
        h.biSize = 40;
        h.biWidth = width;
        h.biHeight = height;
        h.biPlanes = 1;
        h.biBitCount = 24;
        return h;
    }

    // The name OpenGL hands out next; a load that made no texture object leaves it unused.
    static GLuint nextName() {
        GLuint name = 0;
        // The call itself uses up a name, so two calls with no load in between differ by exactly
        // one.
        glGenTextures(1, &name);
        return name;
    }

    platform::OffscreenGl gl{64, 64};
    fs::path folder;
};

// Black, white, red and (1, 1, 0) on the bottom row; blue, green, grey and orange above.
const std::vector<Rgb> sample{{0, 0, 0},   {255, 255, 255}, {255, 0, 0},  {1, 1, 0},
                              {0, 0, 255}, {0, 255, 0},     {90, 90, 90}, {250, 120, 10}};

TEST_F(Textures, ColoursAndBrightnessAlphaReachTheTexture) {
    std::string file = writeImage("sample.bmp", 4, 2, sample);
    struct Case {
        uint8_t withAlpha;
        GLenum minFilter;
    };
    const Case cases[] = {{1, GL_LINEAR},
                          {1, GL_NEAREST},
                          {1, GL_LINEAR_MIPMAP_LINEAR},
                          {0, GL_LINEAR},
                          {0, GL_NEAREST_MIPMAP_NEAREST}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "alpha " << int(c.withAlpha) << " min " << c.minFilter);
        // The texture is still bound on return, and the queries below depend on that: they ask
        // about the bound texture, not about a name.
        GLuint name = loadTexture(file.c_str(), c.withAlpha, c.minFilter, GL_NEAREST, GL_CLAMP);
        ASSERT_NE(name, 0u);
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(static_cast<GLuint>(bound), name);

        std::array<uint8_t, 8 * 4> texels{};
        // File and OpenGL both start at the bottom row, so texel i is sample[i] without flipping.
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        for (size_t i = 0; i < sample.size(); ++i) {
            SCOPED_TRACE(i);
            const Rgb& p = sample[i];
            EXPECT_EQ(texels[i * 4], p.r);
            EXPECT_EQ(texels[i * 4 + 1], p.g);
            EXPECT_EQ(texels[i * 4 + 2], p.b);
            // Whole-number division: red gives 255 / 3 = 85, (1, 1, 0) gives 2 / 3 = 0 and (250,
            // 120, 10) gives 380 / 3 = 126. Without alpha the texture reads back as opaque.
            int alpha = c.withAlpha != 0 ? (p.r + p.g + p.b) / 3 : 255;
            EXPECT_EQ(texels[i * 4 + 3], alpha);
        }
        std::array<GLint, 4> parameters{};
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &parameters[0]);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &parameters[1]);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &parameters[2]);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &parameters[3]);
        // GL_NEAREST for enlarging and GL_CLAMP differ from what OpenGL sets on a new texture, so
        // these values can only have come from the arguments.
        EXPECT_EQ(parameters, (std::array<GLint, 4>{static_cast<GLint>(c.minFilter), GL_NEAREST,
                                                    GL_CLAMP, GL_CLAMP}));
        GLint mode = 0;
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
        EXPECT_EQ(mode, GL_MODULATE);
        // The mipmap path builds the whole chain down to one texel.
        bool mipmapped = c.minFilter != GL_LINEAR && c.minFilter != GL_NEAREST;
        GLint lastLevelWidth = 0;
        // The levels of a 4x2 image are 4x2, 2x1 and 1x1, so level 2 is the last and one texel
        // wide. A level that was never defined reports width 0.
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 2, GL_TEXTURE_WIDTH, &lastLevelWidth);
        EXPECT_EQ(lastLevelWidth, mipmapped ? 1 : 0);
        // Deleting the bound texture sets the binding back to 0, so the next case cannot find this
        // one still bound.
        glDeleteTextures(1, &name);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Textures, OnePixelHighImagesBecomeOneDimensional) {
    std::string file =
        writeImage("row.bmp", 4, 1, {{10, 20, 30}, {40, 50, 60}, {255, 255, 255}, {0, 0, 0}});
    for (GLenum minFilter : {GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR}) {
        SCOPED_TRACE(minFilter);
        GLuint name = loadTexture(file.c_str(), 1, minFilter, GL_LINEAR, GL_REPEAT);
        ASSERT_NE(name, 0u);
        GLint bound = 0;
        // The 1D binding is separate from the 2D one, so this shows which kind of texture was
        // made.
        glGetIntegerv(GL_TEXTURE_BINDING_1D, &bound);
        EXPECT_EQ(static_cast<GLuint>(bound), name);
        std::array<uint8_t, 16> texels{};
        glGetTexImage(GL_TEXTURE_1D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        // The fourth byte of each texel is the brightness, for example (10 + 20 + 30) / 3 = 20.
        EXPECT_EQ(texels, (std::array<uint8_t, 16>{10, 20, 30, 20, 40, 50, 60, 50, 255, 255, 255,
                                                   255, 0, 0, 0, 0}));
        GLint lastLevelWidth = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_1D, 2, GL_TEXTURE_WIDTH, &lastLevelWidth);
        EXPECT_EQ(lastLevelWidth, minFilter == GL_LINEAR ? 0 : 1);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// GLU reads past the image it is given when it scales some sides that are not powers of two
// (8x3, 4x7, 128x96; not 12x3 or 8x8). Each upload copy here ends against an unreadable page,
// so a read past it stops the test on the spot, on the RGB and the RGBA path alike.
TEST_F(Textures, MipmapsOfAnySizeReadNothingPastTheUploadCopy) {
    // Both functions are replaced together, because a block must go back to the allocator it came
    // from.
    setTextureUploadMemory({allocateGuardedBlock, releaseGuardedBlock});
    struct Size {
        int width, height;
    };
    // The widths are multiples of 4, since the loader refuses images with padded rows. The last
    // size is one pixel high and takes the 1D path.
    const Size sizes[] = {{8, 3},    {8, 5}, {8, 6},  {16, 3}, {4, 7}, {64, 48},
                          {128, 96}, {4, 3}, {12, 3}, {8, 2},  {8, 8}, {12, 1}};
    for (Size size : sizes) {
        std::string file = writeImage("uneven.bmp", size.width, size.height, sample);
        for (uint8_t withAlpha : {0, 1}) {
            SCOPED_TRACE(testing::Message()
                         << size.width << "x" << size.height << " alpha " << int(withAlpha));
            // Exactly one guarded block per load proves that the upload copy went through the
            // replaced allocator; without that, the unreadable page would guard nothing.
            int before = guardedBlocksMade();
            GLuint name =
                loadTexture(file.c_str(), withAlpha, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT);
            EXPECT_NE(name, 0u);
            EXPECT_EQ(guardedBlocksMade(), before + 1) << "the upload copy came from elsewhere";
            glDeleteTextures(1, &name);
        }
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Textures, EachLoadMakesItsOwnTexture) {
    std::string file = writeImage("twice.bmp", 4, 2, sample);
    GLuint first = loadTexture(file.c_str(), 0, GL_LINEAR, GL_LINEAR, GL_REPEAT);
    // Loading the same file again must neither return the first name nor delete the first texture;
    // each name is a texture of its own.
    GLuint second = loadTexture(file.c_str(), 0, GL_LINEAR, GL_LINEAR, GL_REPEAT);
    EXPECT_NE(first, 0u);
    EXPECT_NE(second, 0u);
    EXPECT_NE(first, second);
    EXPECT_TRUE(glIsTexture(first));
    EXPECT_TRUE(glIsTexture(second));
}

TEST_F(Textures, UnusableFilesMakeNoTextureObject) {
    // Works on a copy of the header, so each case departs from the good one only by its own
    // change.
    auto with = [](BitmapInfoHeader h, auto change) {
        change(h);
        return h;
    };
    const BitmapInfoHeader good = header(4, 2);
    struct Case {
        const char* name;
        BitmapInfoHeader h;
    };
    // The good image is 4x2 at 3 bytes a pixel, 24 bytes. A width of 5 makes 15-byte rows that
    // need a padding byte, and a biSizeImage of 23 is one byte short.
    const Case cases[] = {
        {"8 bits per pixel", with(good, [](auto& h) { h.biBitCount = 8; })},
        {"32 bits per pixel", with(good, [](auto& h) { h.biBitCount = 32; })},
        {"run-length compressed", with(good,
                                       [](auto& h) {
                                           h.biCompression = 1;
                                           h.biClrUsed = 1;
                                       })},
        {"top-down rows", with(good, [](auto& h) { h.biHeight = -2; })},
        {"zero width", with(good, [](auto& h) { h.biWidth = 0; })},
        {"zero height", with(good, [](auto& h) { h.biHeight = 0; })},
        {"padded rows", with(good, [](auto& h) { h.biWidth = 5; })},
        {"pixel block short of the image", with(good, [](auto& h) { h.biSizeImage = 23; })},
        {"width beyond the pixel block", with(good,
                                              [](auto& h) {
                                                  // One row alone would take 0x40000000 * 3 bytes,
                                                  // more than a signed 32-bit number holds, while the
                                                  // header promises 24 bytes in all.
                                                  h.biWidth = 0x40000000;
                                                  h.biSizeImage = 24;
                                              })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = writeImage("bad.bmp", c.h, sample);
        // If this call gets name n, the next must get n + 1; a load that had taken a name before
        // failing would push it to n + 2.
        GLuint before = nextName();
        EXPECT_EQ(loadTexture(file.c_str(), 1, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT), 0u);
        EXPECT_EQ(nextName(), before + 1) << "no name was taken in between";
    }
    GLuint before = nextName();
    EXPECT_EQ(loadTexture(path("missing.bmp").c_str(), 1, GL_LINEAR, GL_LINEAR, GL_CLAMP), 0u);
    EXPECT_EQ(nextName(), before + 1);
    // The name was reserved by nextName but never bound, and OpenGL counts a name as a texture
    // only once it has been bound.
    EXPECT_FALSE(glIsTexture(before + 1));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

Bytes fileContents(const fs::path& file) {
    // A file that cannot be opened gives an empty result, so two missing files would compare
    // equal; the load that follows the comparison rules that out.
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

bool isPowerOfTwo(int32_t v) {
    // A power of two has a single bit set, which v - 1 clears: 8 & 7 is 0, but 12 & 11 is 8. Zero
    // would pass the mask too, hence the test for v > 0.
    return v > 0 && (v & (v - 1)) == 0;
}

TEST_F(Textures, GeneratedImagesLoadAsTheRendererAsksAndRepeatExactly) {
    struct Image {
        const char* file;
        uint8_t withAlpha;
        GLenum minFilter;
        bool blackBorder; // clamped and blended by brightness: the edge must add nothing
    };
    // One row for each file the generator writes; the count of 16 below has to change together
    // with this table.
    const Image images[] = {
        {"grid.bmp", 0, GL_LINEAR_MIPMAP_LINEAR, false},
        {"characters.bmp", 0, GL_LINEAR_MIPMAP_LINEAR, false},
        {"zero.bmp", 1, GL_LINEAR, true},
        {"one.bmp", 1, GL_LINEAR, true},
        {"two.bmp", 1, GL_LINEAR, true},
        {"three.bmp", 1, GL_LINEAR, true},
        {"four.bmp", 1, GL_LINEAR, true},
        {"five.bmp", 1, GL_LINEAR, true},
        {"six.bmp", 1, GL_LINEAR, true},
        {"seven.bmp", 1, GL_LINEAR, true},
        {"eight.bmp", 1, GL_LINEAR, true},
        {"nine.bmp", 1, GL_LINEAR, true},
        {"paused.bmp", 1, GL_LINEAR, false},
        {"winner.bmp", 1, GL_LINEAR, false},
        {"crash.bmp", 1, GL_LINEAR_MIPMAP_LINEAR, true},
        {"crash2.bmp", 1, GL_LINEAR_MIPMAP_LINEAR, true},
    };
    const fs::path first = folder / "first", second = folder / "second";
    fs::create_directories(first);
    fs::create_directories(second);
    ASSERT_EQ(writeImages(first.string().c_str()), 0);
    ASSERT_EQ(writeImages(second.string().c_str()), 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(first), fs::directory_iterator()), 16);
    // The parent folder is missing as well, and the generator reports failure instead of creating
    // the path.
    EXPECT_EQ(writeImages((folder / "no" / "such").string().c_str()), -1);

    for (const Image& image : images) {
        SCOPED_TRACE(image.file);
        const std::string file = (first / image.file).string();
        EXPECT_EQ(fileContents(first / image.file), fileContents(second / image.file));

        uint8_t* info = nullptr;
        uint8_t* pixels = loadBitmapFile(file.c_str(), &info);
        ASSERT_NE(pixels, nullptr);
        // A copy of the header, so it can still be used after info is freed below.
        BitmapInfoHeader h = readInfoHeader(info);
        EXPECT_EQ(h.biBitCount, 24);
        EXPECT_EQ(h.biCompression, 0u);
        // A single row would become a 1D texture, and the 2D width query at the end would not see
        // it.
        EXPECT_GT(h.biHeight, 1);
        // Rows must need no padding, or loadTexture refuses the file; the pixel arithmetic below
        // relies on it too.
        EXPECT_EQ(h.biWidth * 3 % 4, 0);
        // Without mipmaps there is no GLU step to scale the image, so its sides must be powers of
        // two already.
        if (image.minFilter == GL_LINEAR) {
            EXPECT_TRUE(isPowerOfTwo(h.biWidth) && isPowerOfTwo(h.biHeight));
        }
        if (image.blackBorder) {
            int lit = 0;
            for (int y = 0; y < h.biHeight; ++y) {
                for (int x = 0; x < h.biWidth; ++x) {
                    bool edge = x == 0 || y == 0 || x == h.biWidth - 1 || y == h.biHeight - 1;
                    const uint8_t* p = pixels + (static_cast<size_t>(y) * h.biWidth + x) * 3;
                    // Counts edge pixels with a channel above zero, so that a bad border gives one
                    // failure for the image and not one for each pixel.
                    lit += edge && (p[0] | p[1] | p[2]) != 0 ? 1 : 0;
                }
            }
            EXPECT_EQ(lit, 0);
        }
        // Header and pixels are two separate blocks, and the caller of loadBitmapFile frees both.
        std::free(info);
        std::free(pixels);

        GLuint name =
            loadTexture(file.c_str(), image.withAlpha, image.minFilter, GL_LINEAR, GL_CLAMP);
        EXPECT_NE(name, 0u);
        GLint width = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        // Equal widths mean that the image reached level 0 unscaled, on the mipmap path as well.
        EXPECT_EQ(width, h.biWidth);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
