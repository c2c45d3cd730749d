// The OpenGL side of the window: pixel format, context and buffer swap.
#pragma once
#include "platform/window.h"

namespace platform {

struct RenderContext; // opaque OpenGL context
struct Palette;       // never made: every pixel format here is true colour

// The device context is the window itself: it owns its drawing surface for the whole run.
struct DeviceContext;
DeviceContext* getDC(Window* window);

struct PixelFormatDescriptor {
    uint16_t size, version;
    uint32_t flags;
    uint8_t pixelType, colorBits;
    uint8_t redBits, redShift, greenBits, greenShift, blueBits, blueShift, alphaBits, alphaShift;
    uint8_t accumBits, accumRedBits, accumGreenBits, accumBlueBits, accumAlphaBits;
    uint8_t depthBits, stencilBits, auxBuffers, layerType, reserved;
    uint32_t layerMask, visibleMask, damageMask;
};
constexpr uint32_t pfdDrawToWindow = 0x04, pfdSupportOpenGl = 0x20, pfdDoubleBuffer = 0x01;

// The window was made with a double-buffered true-colour visual and a depth buffer already.
void setPixelFormat(DeviceContext* dc, const PixelFormatDescriptor& format);
RenderContext* createContext(DeviceContext* dc);             // null on failure
bool makeCurrent(DeviceContext* dc, RenderContext* context); // null context: none current
const char* lastGlError(); // why the last createContext or makeCurrent failed; "" after success
void deleteContext(RenderContext* context);
void swapBuffers(DeviceContext* dc); // draws the menu bar over the frame, then swaps
// False when contexts are stand-ins that draw nothing (the replay tool without a picture): the
// game then runs its frames without their drawing.
bool contextsDraw();

} // namespace platform
