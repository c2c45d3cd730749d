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

// Returns the pixel block (free with std::free) and stores the info block (free with
// std::free) through infoBlockOut; null on any failure, with nothing left allocated.
uint8_t* loadBitmapFile(const char* fileName, uint8_t** infoBlockOut);
// 0 on success, -1 on failure. The blocks must be as long as the info header says.
int saveBitmapFile(const char* fileName, const uint8_t* infoBlock, const uint8_t* pixelBlock);
