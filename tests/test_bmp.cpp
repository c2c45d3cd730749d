/*
 * Exercises a bitmap loader and writer against real files in a scratch folder. Hand-built byte
 * images go to disk and through the loader, and blocks saved by the writer are checked both as raw
 * bytes and by loading them again. The two sides share one layout: a 14-byte file header, an info
 * block that runs up to the pixel offset, then the pixels. Failure cases expect a null or -1
 * result, with no stale pointer and no damaged file.
 */
#include "image/bmp.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Stores the low byte first, the order BMP uses on disk, whatever the host's order: 1078 (0x436)
// becomes 36 04 00 00. There is no bounds check, so the vector must already hold at + 4 bytes.
void putU32(Bytes& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

// The defaults describe an uncompressed image whose pixel size must be worked out from its rows,
// because sizeImage is 0. Fields not set here stay zero through the value initialisation.
BitmapInfoHeader header(int32_t width, int32_t height, uint16_t bitCount, uint32_t compression = 0,
                        uint32_t sizeImage = 0, uint32_t clrUsed = 0) {
    BitmapInfoHeader h{};
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = bitCount;
    h.biCompression = compression;
    h.biSizeImage = sizeImage;
    h.biClrUsed = clrUsed;
    return h;
}

// A whole file by hand: file header, info header, `extraInfo` more info-block bytes, then
// `pixelBytes` bytes of pixels; bfOffBits is set to where the pixels start unless given.
Bytes fileBytes(const BitmapInfoHeader& h, size_t extraInfo, size_t pixelBytes,
                int64_t offBits = -1) {
    Bytes bytes(14 + 40 + extraInfo + pixelBytes);
    bytes[0] = 'B';
    bytes[1] = 'M';
    putU32(bytes, 2, static_cast<uint32_t>(bytes.size()));
    // The signed 64-bit parameter lets -1 mean "not given" while 0 and 0xffffffff remain usable as
    // deliberately bad offsets. With 1044 extra bytes the default is 54 + 1044 = 1098.
    putU32(bytes, 10, static_cast<uint32_t>(offBits >= 0 ? offBits : 54 + extraInfo));
    storeInfoHeader(h, bytes.data() + 14);
    // The step of 7 is odd, so 256 neighbouring bytes all differ and a block read from a slightly
    // wrong offset cannot compare equal.
    for (size_t i = 54; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    return bytes;
}

class BmpFiles : public ::testing::Test {
  protected:
    void SetUp() override { folder = freshTestFolder("bmp"); }
    void TearDown() override { fs::remove_all(folder); }

    std::string path(const std::string& name) const { return (folder / name).string(); }

    // Opening the stream truncates, so a test can reuse one name for case after case. The stream
    // is closed on return, before the caller loads the file.
    std::string write(const std::string& name, const Bytes& bytes) const {
        std::ofstream out(path(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return path(name);
    }

    // A file that can't be opened gives an empty vector, so callers check the size before
    // indexing.
    Bytes read(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    // Loads a file; on success copies both blocks out and frees them, as a caller must.
    bool load(const std::string& file, Bytes* info, Bytes* pixels, size_t infoBytes,
              size_t pixelBytes) {
        // Starts as a non-null marker that is never dereferenced. A failed load passes the check
        // below only if the loader itself writes null here.
        uint8_t* infoBlock = reinterpret_cast<uint8_t*>(1);
        uint8_t* pixelBlock = loadBitmapFile(file.c_str(), &infoBlock);
        if (pixelBlock == nullptr) {
            EXPECT_EQ(infoBlock, nullptr) << "a failed read leaves no info block to use";
            return false;
        }
        if (info != nullptr) {
            // The loader reports no sizes, so the caller must pass lengths that fit the blocks; a
            // length of 0 copies nothing.
            info->assign(infoBlock, infoBlock + infoBytes);
        }
        if (pixels != nullptr) {
            pixels->assign(pixelBlock, pixelBlock + pixelBytes);
        }
        std::free(infoBlock);
        std::free(pixelBlock);
        return true;
    }

    fs::path folder;
};

TEST_F(BmpFiles, WrittenFilesReadBackUnchangedWithTheirOffsets) {
    struct Case {
        const char* name;
        BitmapInfoHeader h;
        size_t infoBytes, pixelBytes;
    };
    // The last two numbers are the info block and pixel sizes. A 3-pixel row at 24 bits is 9
    // bytes, padded to 12, so two rows take 24. An 8-bit palette takes 256 * 4 = 1024 bytes, or 64
    // when 16 colours are declared, and the bitfields case adds three 4-byte masks to the 40.
    const Case cases[] = {
        {"rgb24", header(3, 2, 24), 40, 24},
        {"palette8", header(4, 3, 8), 40 + 1024, 12},
        {"palette8_used16", header(4, 3, 8, 0, 0, 16), 40 + 64, 12},
        {"palette4", header(5, 2, 4), 40 + 64, 8},
        {"rle8_given_size", header(4, 3, 8, 1, 30), 40 + 1024, 30},
        {"bitfields32", header(2, 2, 32, 3), 52, 16},
        {"unknown_compression", header(2, 2, 24, 9), 40, 16},
        {"top_down", header(3, -2, 24), 40, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes info(c.infoBytes), pixels(c.pixelBytes);
        for (size_t i = 0; i < info.size(); ++i) {
            info[i] = static_cast<uint8_t>(i * 13);
        }
        for (size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] = static_cast<uint8_t>(i * 31 + 1);
        }
        // Must follow the fill, since it overwrites the start of the pattern with the real header;
        // the palette or mask bytes behind it keep the pattern.
        storeInfoHeader(c.h, info.data());
        std::string file = path(std::string(c.name) + ".bmp");
        ASSERT_EQ(saveBitmapFile(file.c_str(), info.data(), pixels.data()), 0);

        Bytes raw = read(std::string(c.name) + ".bmp");
        ASSERT_EQ(raw.size(), 14 + c.infoBytes + c.pixelBytes);
        EXPECT_EQ(raw[0], 'B');
        EXPECT_EQ(raw[1], 'M');
        // Starts zeroed, and only the size and offset are filled in, so the comparison also
        // requires bytes 6 to 9 to be zero.
        Bytes expectedHeader(14);
        putU32(expectedHeader, 2, static_cast<uint32_t>(raw.size()));
        putU32(expectedHeader, 10, static_cast<uint32_t>(14 + c.infoBytes));
        EXPECT_EQ(Bytes(raw.begin() + 2, raw.begin() + 14),
                  Bytes(expectedHeader.begin() + 2, expectedHeader.end()))
            << "bfSize, reserved fields and bfOffBits";

        Bytes infoBack, pixelsBack;
        ASSERT_TRUE(load(file, &infoBack, &pixelsBack, c.infoBytes, c.pixelBytes));
        EXPECT_EQ(infoBack, info);
        EXPECT_EQ(pixelsBack, pixels);
    }
}

TEST_F(BmpFiles, WriterOffsetsOfTheCommonLayouts) {
    struct Case {
        BitmapInfoHeader h;
        uint32_t offBits;
    };
    // The offsets are 14 + 40 = 54, then 54 + 1024 = 1078 with a full palette, and 54 + 12 = 66
    // with three colour masks.
    const Case cases[] = {
        {header(64, 64, 24), 54}, {header(64, 64, 8), 1078}, {header(64, 64, 16, 3), 66}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offBits);
        Bytes info(c.offBits - 14), pixels(static_cast<size_t>(bitmapPixelBlockSize(c.h)));
        storeInfoHeader(c.h, info.data());
        ASSERT_EQ(saveBitmapFile(path("offsets.bmp").c_str(), info.data(), pixels.data()), 0);
        Bytes raw = read("offsets.bmp");
        // Stops the test before the offset bytes are indexed if the file came out too short.
        ASSERT_GE(raw.size(), 14u);
        EXPECT_EQ(raw[10] | raw[11] << 8 | raw[12] << 16 | raw[13] << 24, c.offBits);
    }
}

TEST_F(BmpFiles, PaletteGapStaysInTheInfoBlockAndPixelsStartAtTheOffset) {
    // 8-bit image, a full palette and 20 spare bytes before the pixels.
    BitmapInfoHeader h = header(4, 2, 8);
    // The pixels start at 54 + 1044 = 1098, so the info block is expected to be 1084 bytes long,
    // beyond the 1064 that header and palette need.
    Bytes bytes = fileBytes(h, 1024 + 20, 8);
    std::string file = write("gap.bmp", bytes);
    Bytes info, pixels;
    ASSERT_TRUE(load(file, &info, &pixels, 40 + 1024 + 20, 8));
    EXPECT_EQ(info, Bytes(bytes.begin() + 14, bytes.begin() + 14 + 40 + 1024 + 20));
    EXPECT_EQ(pixels, Bytes(bytes.end() - 8, bytes.end()));
}

TEST_F(BmpFiles, PixelBlockSizeFollowsTheHeaderAndTheFileMustHoldIt) {
    struct Case {
        const char* name;
        BitmapInfoHeader h;
        int64_t pixelBytes;
    };
    // A non-zero sizeImage wins over the row calculation in both directions: 24 bytes of rows
    // become 100 or 10. A 33-pixel row at 1 bit needs two 4-byte units, so three rows take 24
    // bytes.
    const Case cases[] = {
        {"64x64", header(64, 64, 24), 12288},
        {"3x2", header(3, 2, 24), 24},
        {"3x2 top-down", header(3, -2, 24), 24},
        {"1-bit rows pad to four bytes", header(33, 3, 1), 24},
        {"given size larger than the rows", header(3, 2, 24, 0, 100), 100},
        {"given size smaller than the rows", header(3, 2, 24, 0, 10), 10},
        {"zero width", header(0, 5, 24), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bitmapPixelBlockSize(c.h), c.pixelBytes);
        Bytes bytes = fileBytes(c.h, 0, static_cast<size_t>(c.pixelBytes));
        Bytes pixels;
        // Success is judged by a non-null pixel pointer, so the zero-width case needs the loader
        // to return a block even for 0 bytes.
        EXPECT_TRUE(load(write("exact.bmp", bytes), nullptr, &pixels, 0, 0));
        // Bytes after the pixel block are ignored.
        bytes.push_back(0xee);
        EXPECT_TRUE(load(write("longer.bmp", bytes), nullptr, nullptr, 0, 0));
        if (c.pixelBytes > 0) {
            // Removes the extra byte and one pixel byte, leaving the file exactly one short. With
            // no pixels this would cut into the info header instead, hence the condition.
            bytes.resize(bytes.size() - 2);
            EXPECT_FALSE(load(write("short.bmp", bytes), nullptr, nullptr, 0, 0));
        }
    }
}

TEST_F(BmpFiles, TruncatedOrForeignFilesGiveNothing) {
    // Rows are 12 bytes, so four rows take 48 and the file is 102 bytes long; the cut inside the
    // pixels keeps 101.
    Bytes whole = fileBytes(header(4, 4, 24), 0, 48);
    struct Case {
        const char* name;
        Bytes bytes;
    };
    Bytes notBm = whole;
    notBm[0] = 'M';
    notBm[1] = 'B';
    const Case cases[] = {
        {"empty", {}},
        {"inside the file header", Bytes(whole.begin(), whole.begin() + 10)},
        {"file header only", Bytes(whole.begin(), whole.begin() + 14)},
        {"inside the info header", Bytes(whole.begin(), whole.begin() + 30)},
        {"inside the pixels", Bytes(whole.begin(), whole.begin() + 54 + 47)},
        {"not BM", notBm},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(load(write("cut.bmp", c.bytes), nullptr, nullptr, 0, 0));
    }
    EXPECT_FALSE(load(path("missing.bmp"), nullptr, nullptr, 0, 0));
    EXPECT_EQ(loadBitmapFile(path("whatever.bmp").c_str(), nullptr), nullptr);
}

TEST_F(BmpFiles, MalformedHeadersFailCleanly) {
    struct Case {
        const char* name;
        BitmapInfoHeader h;
        int64_t offBits;
        size_t pixelBytes;
    };
    // An offBits of -1 keeps the normal offset, so those cases fail on their dimensions or sizes
    // alone. With 16 pixel bytes the file ends at 70, which makes 54 + 17 = 71 the first offset
    // past the end. INT32_MIN has no positive counterpart in 32 bits, so it can't simply be
    // negated like other top-down heights.
    const Case cases[] = {
        {"offset inside the file header", header(2, 2, 24), 0, 16},
        {"offset just short of the info header", header(2, 2, 24), 53, 16},
        {"offset far past the end", header(2, 2, 24), 0xffffffffLL, 16},
        {"offset just past the end", header(2, 2, 24), 54 + 17, 16},
        {"negative width", header(-4, 2, 24), -1, 64},
        {"huge width", header(0x7fffffff, 1, 24), -1, 64},
        {"lowest height", header(4, INT32_MIN, 24), -1, 64},
        {"huge height", header(4, 0x7fffffff, 24), -1, 64},
        {"width times bit count overflows", header(0x40000000, 2, 0xffff), -1, 64},
        {"largest given size", header(2, 2, 24, 0, 0xffffffffu), -1, 64},
        {"given size beyond the file", header(2, 2, 24, 0, 1u << 24), -1, 64},
        {"rows beyond the file", header(4096, 4096, 24), -1, 64},
        {"rows past the largest pixel block", header(8192, 4096, 24), -1, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = fileBytes(c.h, 0, c.pixelBytes, c.offBits);
        EXPECT_FALSE(load(write("bad.bmp", bytes), nullptr, nullptr, 0, 0));
    }
}

TEST_F(BmpFiles, WriterRefusesWhatItCannotWriteAndLeavesExistingFilesAlone) {
    // Enough for a plain 2 by 2 image at 24 bits and no more. The palette cases describe far
    // larger info blocks, so the writer has to refuse from the header before it reads past these
    // buffers.
    Bytes info(40), pixels(16);
    struct Case {
        const char* name;
        BitmapInfoHeader h;
    };
    const Case cases[] = {
        {"negative width", header(-2, 2, 24)},
        {"lowest height", header(2, INT32_MIN, 24)},
        {"largest given size", header(2, 2, 24, 0, 0xffffffffu)},
        {"palette of 2^16 entries", header(2, 2, 16, 1)},
        {"palette of 2^65535 entries", header(2, 2, 0xffff, 2)},
        {"largest colour count", header(2, 2, 24, 0, 0, 0xffffffffu)},
    };
    // Three recognisable bytes stand in the target, so a writer that opened and truncated the file
    // before checking the header would be caught.
    std::string file = write("kept.bmp", {1, 2, 3});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storeInfoHeader(c.h, info.data());
        EXPECT_EQ(saveBitmapFile(file.c_str(), info.data(), pixels.data()), -1);
        EXPECT_EQ(read("kept.bmp"), Bytes({1, 2, 3}));
    }
    // Restores a valid header after the refused ones, so the missing folder is the only reason
    // left for -1.
    storeInfoHeader(header(2, 2, 24), info.data());
    EXPECT_EQ(saveBitmapFile(path("no/such/folder.bmp").c_str(), info.data(), pixels.data()), -1);
}

} // namespace
