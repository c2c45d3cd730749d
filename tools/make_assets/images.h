// The sixteen images the game reads, drawn by us.
#pragma once
#include <cstdint>

#include "image/bmp.h"

int writeImages(const char* directory); // 0 on success, -1 on failure
// The info header of an uncompressed, bottom-up image whose rows need no padding, as every
// image the generator writes.
BitmapInfoHeader assetInfoHeader(int width, int height, uint16_t bitCount);
