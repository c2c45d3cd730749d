// For tests: where the texture loader keeps the copy of an image it hands to OpenGL and GLU, so
// that a test can place it against an unreadable page and catch any read past its end.
#pragma once
#include <cstddef>

struct TextureUploadMemory {
    void* (*allocate)(size_t bytes); // null when out of memory
    void (*release)(void* block);
};

// Every later load takes its upload copy from here; std::malloc and std::free until changed.
void setTextureUploadMemory(TextureUploadMemory memory);
