#include "image/bmp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/data_files.h"
#include "platform/little_endian.h"

namespace {

constexpr int fileHeaderBytes = 14;
constexpr int infoHeaderBytes = 40;

using platform::readU16;
using platform::readU32;
using platform::writeU16;
using platform::writeU32;

// Bytes from the current position to the end of the file; -1 when the stream cannot tell.
int64_t bytesLeftInFile(std::FILE* file) {
    long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) {
        return -1;
    }
    long end = std::ftell(file);
    if (end < 0 || std::fseek(file, here, SEEK_SET) != 0) {
        return -1;
    }
    return static_cast<int64_t>(end) - here;
}

// A zero-byte block still needs a real allocation, so that null always means failure.
uint8_t* allocateBlock(int64_t bytes) {
    return static_cast<uint8_t*>(std::malloc(bytes > 0 ? static_cast<size_t>(bytes) : 1));
}

} // namespace

BitmapInfoHeader readInfoHeader(const uint8_t* infoBlock) {
    BitmapInfoHeader h;
    h.biSize = readU32(infoBlock + 0);
    h.biWidth = static_cast<int32_t>(readU32(infoBlock + 4));
    h.biHeight = static_cast<int32_t>(readU32(infoBlock + 8));
    h.biPlanes = readU16(infoBlock + 12);
    h.biBitCount = readU16(infoBlock + 14);
    h.biCompression = readU32(infoBlock + 16);
    h.biSizeImage = readU32(infoBlock + 20);
    h.biXPelsPerMeter = static_cast<int32_t>(readU32(infoBlock + 24));
    h.biYPelsPerMeter = static_cast<int32_t>(readU32(infoBlock + 28));
    h.biClrUsed = readU32(infoBlock + 32);
    h.biClrImportant = readU32(infoBlock + 36);
    return h;
}

void storeInfoHeader(const BitmapInfoHeader& h, uint8_t* infoBlock) {
    writeU32(infoBlock + 0, h.biSize);
    writeU32(infoBlock + 4, static_cast<uint32_t>(h.biWidth));
    writeU32(infoBlock + 8, static_cast<uint32_t>(h.biHeight));
    writeU16(infoBlock + 12, h.biPlanes);
    writeU16(infoBlock + 14, h.biBitCount);
    writeU32(infoBlock + 16, h.biCompression);
    writeU32(infoBlock + 20, h.biSizeImage);
    writeU32(infoBlock + 24, static_cast<uint32_t>(h.biXPelsPerMeter));
    writeU32(infoBlock + 28, static_cast<uint32_t>(h.biYPelsPerMeter));
    writeU32(infoBlock + 32, h.biClrUsed);
    writeU32(infoBlock + 36, h.biClrImportant);
}

int64_t bitmapPixelBlockSize(const BitmapInfoHeader& h) {
    int64_t bytes;
    if (h.biSizeImage != 0) {
        bytes = h.biSizeImage;
    } else {
        // Rows padded to four bytes; the sides are bounded first so that 64 bits cannot
        // overflow, and a top-down file (negative height) has its bottom-up twin's size.
        int64_t width = h.biWidth;
        int64_t height = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
        if (width < 0 || width > maxBitmapSide || height > maxBitmapSide) {
            return -1;
        }
        int64_t rowBytes = (width * h.biBitCount + 31) / 32 * 4;
        bytes = height * rowBytes;
    }
    return bytes <= maxPixelBlockBytes ? bytes : -1;
}

int64_t bitmapInfoBlockSize(const BitmapInfoHeader& h) {
    // Palette entries are four bytes; a palette of 2^bitCount entries only makes sense for
    // small bit counts, and anything past the limit is refused rather than shifted out of range.
    auto fullPalette = [&]() -> int64_t {
        int64_t entries = h.biClrUsed;
        if (entries == 0) {
            entries = h.biBitCount < 32 ? (int64_t{1} << h.biBitCount) : int64_t{1} << 32;
        }
        return infoHeaderBytes + 4 * entries;
    };
    int64_t bytes;
    switch (h.biCompression) {
    case 0: // BI_RGB
        bytes = h.biBitCount <= 8 ? fullPalette() : infoHeaderBytes + 4 * int64_t{h.biClrUsed};
        break;
    case 1: // BI_RLE8
    case 2: // BI_RLE4
        bytes = fullPalette();
        break;
    case 3: // BI_BITFIELDS: three colour masks before the palette
        bytes = infoHeaderBytes + 12 + 4 * int64_t{h.biClrUsed};
        break;
    default:
        bytes = infoHeaderBytes;
        break;
    }
    return bytes <= maxInfoBlockBytes ? bytes : -1;
}

namespace {

// The blocks of one copy of the file, read to its end of pixels; null with the reason in why on
// any failure, with nothing left allocated. The stream is closed either way.
uint8_t* readBitmap(std::FILE* file, uint8_t** infoBlockOut, const char*& why) {
    uint8_t* infoBlock = nullptr;
    uint8_t* pixelBlock = nullptr;
    const auto fail = [&](const char* reason) -> uint8_t* {
        why = reason;
        std::free(pixelBlock);
        std::free(infoBlock);
        std::fclose(file);
        return nullptr;
    };
    const int64_t fileBytes = bytesLeftInFile(file);
    if (fileBytes == 0) {
        return fail("empty");
    }
    uint8_t fileHeader[fileHeaderBytes];
    const size_t got = std::fread(fileHeader, 1, sizeof fileHeader, file);
    if (got < sizeof fileHeader && std::ferror(file)) {
        return fail("not readable");
    }
    if ((got >= 1 && fileHeader[0] != 'B') || (got >= 2 && fileHeader[1] != 'M')) {
        return fail("not a BMP image");
    }
    if (got < sizeof fileHeader) {
        return fail("cut short");
    }
    // The info block must hold the 40-byte info header the pixel size is taken from, and the
    // file itself must hold what the headers promise before anything that size is allocated.
    uint32_t offBits = readU32(fileHeader + 10);
    int64_t fileBytesLeft = bytesLeftInFile(file);
    if (fileBytesLeft < 0) {
        return fail("not readable");
    }
    if (offBits < fileHeaderBytes + infoHeaderBytes ||
        offBits - fileHeaderBytes > maxInfoBlockBytes) {
        return fail("a BMP image with a broken header");
    }
    if (offBits - fileHeaderBytes > fileBytesLeft) {
        return fail("cut short");
    }
    int64_t infoBytes = offBits - fileHeaderBytes;
    infoBlock = allocateBlock(infoBytes);
    if (infoBlock == nullptr) {
        return fail("too large for the memory left");
    }
    if (std::fread(infoBlock, static_cast<size_t>(infoBytes), 1, file) != 1) {
        return fail("not readable");
    }
    int64_t pixelBytes = bitmapPixelBlockSize(readInfoHeader(infoBlock));
    if (pixelBytes < 0) {
        return fail("a BMP image with a broken header");
    }
    if (pixelBytes > fileBytesLeft - infoBytes) {
        return fail("cut short");
    }
    pixelBlock = allocateBlock(pixelBytes);
    if (pixelBlock == nullptr) {
        return fail("too large for the memory left");
    }
    if (pixelBytes > 0 && std::fread(pixelBlock, static_cast<size_t>(pixelBytes), 1, file) != 1) {
        return fail("not readable");
    }
    std::fclose(file);
    *infoBlockOut = infoBlock;
    return pixelBlock;
}

} // namespace

uint8_t* loadBitmapFile(const char* fileName, uint8_t** infoBlockOut, BitmapCheck unusable) {
    if (infoBlockOut == nullptr) {
        return nullptr;
    }
    *infoBlockOut = nullptr;
    if (fileName == nullptr) {
        return nullptr;
    }
    platform::DataFileSearch search{fileName};
    while (std::FILE* file = platform::openNextDataFile(search)) {
        const char* why = nullptr;
        uint8_t* pixels = readBitmap(file, infoBlockOut, why);
        if (pixels != nullptr && unusable != nullptr) {
            why = unusable(readInfoHeader(*infoBlockOut));
            if (why != nullptr) {
                std::free(pixels);
                std::free(*infoBlockOut);
                *infoBlockOut = nullptr;
                pixels = nullptr;
            }
        }
        if (pixels != nullptr) {
            platform::endDataFileSearch(search, true);
            return pixels;
        }
        platform::refuseDataFile(search, why);
    }
    platform::endDataFileSearch(search, false);
    return nullptr;
}

int saveBitmapFile(const char* fileName, const uint8_t* infoBlock, const uint8_t* pixelBlock) {
    if (fileName == nullptr || infoBlock == nullptr || pixelBlock == nullptr) {
        return -1;
    }
    // Sizes first: a header the reader would refuse is not written, and an existing file of
    // that name is then left as it was.
    BitmapInfoHeader header = readInfoHeader(infoBlock);
    int64_t pixelBytes = bitmapPixelBlockSize(header);
    int64_t infoBytes = bitmapInfoBlockSize(header);
    if (pixelBytes < 0 || infoBytes < 0) {
        return -1;
    }
    uint8_t fileHeader[fileHeaderBytes];
    fileHeader[0] = 'B';
    fileHeader[1] = 'M';
    writeU32(fileHeader + 2, static_cast<uint32_t>(fileHeaderBytes + infoBytes + pixelBytes));
    writeU16(fileHeader + 6, 0);
    writeU16(fileHeader + 8, 0);
    writeU32(fileHeader + 10, static_cast<uint32_t>(fileHeaderBytes + infoBytes));

    std::FILE* file = std::fopen(fileName, "wb");
    if (file == nullptr) {
        return -1;
    }
    bool written =
        std::fwrite(fileHeader, sizeof fileHeader, 1, file) == 1 &&
        std::fwrite(infoBlock, static_cast<size_t>(infoBytes), 1, file) == 1 &&
        (pixelBytes == 0 || std::fwrite(pixelBlock, static_cast<size_t>(pixelBytes), 1, file) == 1);
    // A full disk may only show when the buffered bytes reach it.
    if (std::fclose(file) != 0 || !written) {
        return -1;
    }
    return 0;
}
