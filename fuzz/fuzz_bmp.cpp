// Any file under a BMP's name: the reader and the texture loader either take it or refuse it
// cleanly, never reading past what they allocated nor keeping what they refused.
#include <GL/gl.h>

#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_input_file.h"
#include "image/bmp.h"
#include "image/texture.h"
#include "image/texture_control.h"
#include "platform/gl.h"
#include "platform/gl_control.h"
#include "tests/support/guarded_block.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // One context for the whole run: textures are made and deleted in it for every input.
    static platform::OffscreenGl* context = new platform::OffscreenGl(64, 64);
    if (!context->ok()) {
        std::abort();
    }
    // GLU is not instrumented: its reads past an upload copy show only against a guard page.
    setTextureUploadMemory({allocateGuardedBlock, releaseGuardedBlock});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!writeFuzzInput(data, size)) {
        return 0;
    }
    const char* path = fuzzInputPath().c_str();
    uint8_t* infoBlock = nullptr;
    uint8_t* pixels = loadBitmapFile(path, &infoBlock);
    if (pixels != nullptr) {
        // A block the reader hands over holds at least the header it is decoded from.
        BitmapInfoHeader header = readInfoHeader(infoBlock);
        int64_t pixelBytes = bitmapPixelBlockSize(header);
        if (pixelBytes >= 0) {
            // Touch the last byte the size promises: ASan tells if the block is shorter.
            volatile uint8_t last = pixelBytes > 0 ? pixels[pixelBytes - 1] : 0;
            (void)last;
        }
        std::free(infoBlock);
        std::free(pixels);
    }
    // Each upload path of the texture loader, chosen by the input so all of them get reached.
    uint8_t choice = size > 0 ? data[size / 2] : 0;
    uint8_t withAlpha = choice & 1;
    GLenum minFilter = (choice & 2) != 0 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
    GLuint name = loadTexture(path, withAlpha, minFilter, GL_LINEAR, GL_REPEAT);
    if (name != 0) {
        glDeleteTextures(1, &name);
    }
    return 0;
}
