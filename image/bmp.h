// BMP files read into, and written from, an info block and a pixel block.
#pragma once
#include <cstdint>

// The 40-byte info header at the start of every info block (little-endian on disk).
struct BitmapInfoHeader {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
static_assert(sizeof(BitmapInfoHeader) == 40);

// What a file may make the reader allocate: images and their palettes are far smaller.
constexpr uint32_t maxInfoBlockBytes = 64u * 1024u;
constexpr uint32_t maxPixelBlockBytes = 64u * 1024u * 1024u;
// Largest width and |height| the row arithmetic accepts, in pixels.
constexpr int32_t maxBitmapSide = 65536;

// What keeps a caller from using a well-formed image ("not a 24-bit image"); null when usable.
using BitmapCheck = const char* (*)(const BitmapInfoHeader& header);

// Returns the pixel block (free with std::free) and stores the info block (free with
// std::free) through infoBlockOut; null on any failure, with nothing left allocated. A bare
// name is one of the game's files, looked for as platform::openDataFile says: a copy that is
// broken, or that the check refuses, is passed over for the next folder's, and noted as
// platform::reportRefusedDataFiles tells.
uint8_t* loadBitmapFile(const char* fileName, uint8_t** infoBlockOut,
                        BitmapCheck unusable = nullptr);
// 0 on success, -1 on failure. The blocks must be as long as the info header says.
int saveBitmapFile(const char* fileName, const uint8_t* infoBlock, const uint8_t* pixelBlock);

// The info header decoded from the first 40 bytes of an info block (little-endian).
BitmapInfoHeader readInfoHeader(const uint8_t* infoBlock);
// The info header encoded into the first 40 bytes of an info block (little-endian).
void storeInfoHeader(const BitmapInfoHeader& header, uint8_t* infoBlock);
// Bytes of pixel data the header calls for; -1 when beyond maxPixelBlockBytes or not computable.
int64_t bitmapPixelBlockSize(const BitmapInfoHeader& header);
// Bytes of info block the writer stores for this header; -1 when beyond maxInfoBlockBytes.
int64_t bitmapInfoBlockSize(const BitmapInfoHeader& header);
