// A BMP file turned into one OpenGL texture.
#pragma once
#include <cstdint>

// Texture name, left bound to its target; 0 (and no texture object) on failure.
uint32_t loadTexture(const char* fileName, uint8_t withAlpha, uint32_t minFilter,
                     uint32_t magFilter, uint32_t wrap);
