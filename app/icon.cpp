/*
 * Reads the icon file and hands it to the window as RGBA rows from the top. The bitmap loader gets
 * unusableIcon as its rule for what to accept, and the copy loop relies on the sizes that rule
 * allows.
 */
#include "app/icon.h"

#include <cstdlib>

#include "image/bmp.h"

namespace {

constexpr int32_t maxIconSide = 256;

// Bottom-up rows of four bytes a pixel, and a block that holds them all.
const char* unusableIcon(const BitmapInfoHeader& header) {
    // A negative height, which marks a BMP stored from the top, is refused, as the copy assumes
    // rows from the bottom. The last test keeps the copy inside the block: 32 by 32 pixels need
    // 4096 bytes.
    const bool usable =
        header.biBitCount == 32 && header.biCompression == 0 && header.biWidth > 0 &&
        header.biWidth <= maxIconSide && header.biHeight > 0 && header.biHeight <= maxIconSide &&
        bitmapPixelBlockSize(header) >= int64_t{header.biWidth} * header.biHeight * 4;
    return usable ? nullptr : "not an uncompressed 32-bit image of at most 256 pixels a side";
}

} // namespace

bool readWindowIcon(const char* fileName, WindowIcon& icon) {
    icon = {0, 0, {}};
    uint8_t* infoBlock = nullptr;
    uint8_t* pixels = loadBitmapFile(fileName, &infoBlock, unusableIcon);
    if (pixels == nullptr) {
        return false;
    }
    BitmapInfoHeader header = readInfoHeader(infoBlock);
    std::free(infoBlock);
    icon.width = header.biWidth;
    icon.height = header.biHeight;
    icon.rgba.resize(static_cast<size_t>(icon.width) * icon.height * 4);
    for (int row = 0; row < icon.height; ++row) {
        // Turns the image over: at height 32, target row 0 reads source row 31.
        const uint8_t* source =
            pixels + static_cast<size_t>(icon.height - 1 - row) * icon.width * 4;
        uint8_t* target = &icon.rgba[static_cast<size_t>(row) * icon.width * 4];
        for (int x = 0; x < icon.width; ++x) {
            // Red and blue change places; green and alpha keep theirs.
            target[x * 4] = source[x * 4 + 2];
            target[x * 4 + 1] = source[x * 4 + 1];
            target[x * 4 + 2] = source[x * 4];
            target[x * 4 + 3] = source[x * 4 + 3];
        }
    }
    std::free(pixels);
    return true;
}

void loadWindowIcon(platform::Window* window, const char* fileName) {
    WindowIcon icon;
    if (readWindowIcon(fileName, icon)) {
        platform::setWindowIcon(window, icon.width, icon.height, icon.rgba.data());
    }
}
