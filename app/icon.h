// The window's own icon, read from the game's folder like its other images.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/window.h"

constexpr const char* windowIconFile = "icon.bmp"; // written by the asset generator

struct WindowIcon {
    int width;
    int height;
    std::vector<uint8_t> rgba; // red, green, blue, alpha bytes, rows from the top
};

// Decodes a 32-bit uncompressed BMP (blue, green, red, alpha; at most 256 pixels a side);
// false with the icon left empty when the file is missing or anything else.
bool readWindowIcon(const char* fileName, WindowIcon& icon);
// Gives the window the icon in fileName; without a readable one it keeps the desktop's default.
void loadWindowIcon(platform::Window* window, const char* fileName);
