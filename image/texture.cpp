#include "image/texture.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdlib>
#include <cstring>

#include "image/bmp.h"
#include "image/texture_control.h"

namespace {

// Where upload copies come from; tests put them against an unreadable page.
TextureUploadMemory uploadMemory{std::malloc, std::free};

// The layout the upload relies on: 24-bit, uncompressed, bottom-up rows without padding,
// and a pixel block holding every one of the width x height pixels. Null when it is met,
// otherwise what is not.
const char* unmetTextureRequirement(const BitmapInfoHeader& header) {
    if (header.biBitCount != 24 || header.biCompression != 0) {
        return "not an uncompressed 24-bit image";
    }
    if (header.biWidth <= 0 || header.biHeight <= 0 ||
        (static_cast<int64_t>(header.biWidth) * 3) % 4 != 0) {
        return "an image of a size the game cannot draw (rows of whole 4-byte words)";
    }
    uint64_t pixelBytes =
        static_cast<uint64_t>(header.biWidth) * static_cast<uint64_t>(header.biHeight) * 3;
    int64_t blockBytes = bitmapPixelBlockSize(header);
    if (blockBytes < 0 || pixelBytes > static_cast<uint64_t>(blockBytes)) {
        return "a BMP image with fewer pixels than its size";
    }
    return nullptr;
}

} // namespace

uint32_t loadTexture(const char* fileName, uint8_t withAlpha, uint32_t minFilter,
                     uint32_t magFilter, uint32_t wrap) {
    uint8_t* infoBlock = nullptr;
    uint8_t* pixels = loadBitmapFile(fileName, &infoBlock, unmetTextureRequirement);
    if (pixels == nullptr) {
        return 0;
    }
    BitmapInfoHeader header = readInfoHeader(infoBlock);
    const int width = header.biWidth;
    const int height = header.biHeight;
    const size_t pixelCount = static_cast<size_t>(width) * static_cast<size_t>(height);
    const int components = withAlpha != 0 ? 4 : 3;

    // GLU's scaling of a side that is not a power of two reads up to a pixel past the end of
    // the image it is given, so the copy handed over carries a row of slack behind it. The
    // copy comes before the name, so that running out of memory leaves no texture object.
    const size_t imageBytes = pixelCount * static_cast<size_t>(components);
    const size_t slackBytes = static_cast<size_t>(width) * static_cast<size_t>(components);
    uint8_t* upload = static_cast<uint8_t*>(uploadMemory.allocate(imageBytes + slackBytes));
    if (upload == nullptr) {
        std::free(infoBlock);
        std::free(pixels);
        return 0;
    }
    // The file stores blue, green, red; OpenGL takes red, green, blue. With alpha, brightness
    // becomes coverage: black is fully transparent, white fully opaque.
    for (size_t i = 0; i < pixelCount; ++i) {
        uint8_t r = pixels[i * 3 + 2];
        uint8_t g = pixels[i * 3 + 1];
        uint8_t b = pixels[i * 3];
        uint8_t* texel = upload + i * static_cast<size_t>(components);
        texel[0] = r;
        texel[1] = g;
        texel[2] = b;
        if (components == 4) {
            texel[3] = static_cast<uint8_t>((r + g + b) / 3);
        }
    }
    std::memset(upload + imageBytes, 0, slackBytes);
    std::free(infoBlock);
    std::free(pixels);

    const GLenum target = height == 1 ? GL_TEXTURE_1D : GL_TEXTURE_2D;
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(target, name);

    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(magFilter));
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
    glTexParameteri(target, GL_TEXTURE_WRAP_S, static_cast<GLint>(wrap));
    glTexParameteri(target, GL_TEXTURE_WRAP_T, static_cast<GLint>(wrap));
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

    const GLenum format = components == 4 ? GL_RGBA : GL_RGB;
    const bool singleLevel = minFilter == GL_NEAREST || minFilter == GL_LINEAR;
    if (singleLevel && target == GL_TEXTURE_1D) {
        // A one-pixel-high image gets its one row as a one-dimensional image.
        glTexImage1D(GL_TEXTURE_1D, 0, components, width, 0, format, GL_UNSIGNED_BYTE, upload);
    } else if (singleLevel) {
        glTexImage2D(GL_TEXTURE_2D, 0, components, width, height, 0, format, GL_UNSIGNED_BYTE,
                     upload);
    } else if (target == GL_TEXTURE_1D) {
        gluBuild1DMipmaps(GL_TEXTURE_1D, components, width, format, GL_UNSIGNED_BYTE, upload);
    } else {
        gluBuild2DMipmaps(GL_TEXTURE_2D, components, width, height, format, GL_UNSIGNED_BYTE,
                          upload);
    }

    uploadMemory.release(upload);
    return name;
}

void setTextureUploadMemory(TextureUploadMemory memory) {
    uploadMemory = memory;
}
