// The game's icon, drawn from the same shapes as packaging/lightcycle.svg: a red trail turning on
// the dark grid, its cycle glowing at the head, a blue trail beside it. The shapes are given in
// the drawing's 128-unit square and covered by distance, so every size is drawn sharp.
#include "tools/make_assets/icon.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "app/icon.h"
#include "image/bmp.h"
#include "tools/make_assets/images.h"

namespace {

constexpr float drawingUnits = 128;

// Premultiplied by alpha, as compositing wants it.
struct Pixel {
    float r, g, b, a;
};

struct Layer {
    int size;
    std::vector<Pixel> pixels; // row 0 at the top
};

Layer makeLayer(int size) {
    return {size, std::vector<Pixel>(static_cast<size_t>(size) * size, {0, 0, 0, 0})};
}

struct Colour {
    float r, g, b;
};

constexpr Colour hex(uint32_t rgb) {
    return {static_cast<float>((rgb >> 16) & 0xFF) / 255,
            static_cast<float>((rgb >> 8) & 0xFF) / 255, static_cast<float>(rgb & 0xFF) / 255};
}

struct Point {
    float x, y;
};

float segmentDistance(Point p, Point a, Point b) {
    float dx = b.x - a.x, dy = b.y - a.y;
    float lengthSquared = dx * dx + dy * dy;
    float t = lengthSquared > 0
                  ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSquared, 0.0f, 1.0f)
                  : 0;
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Distance to the centre line of a path; round caps and joins come with it.
float pathDistance(const std::vector<Point>& path, Point p) {
    float best = 1e9f;
    for (size_t i = 1; i < path.size(); ++i) {
        best = std::min(best, segmentDistance(p, path[i - 1], path[i]));
    }
    return best;
}

// Signed: negative inside the rounded rectangle.
float roundedRectDistance(Point p, float left, float top, float width, float height, float radius) {
    float qx = std::fabs(p.x - (left + width / 2)) - (width / 2 - radius);
    float qy = std::fabs(p.y - (top + height / 2)) - (height / 2 - radius);
    float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

void paintOver(Pixel& under, Colour colour, float alpha) {
    float keep = 1 - alpha;
    under = {colour.r * alpha + under.r * keep, colour.g * alpha + under.g * keep,
             colour.b * alpha + under.b * keep, alpha + under.a * keep};
}

// Paints every pixel by how much of it lies inside the shape (signed distance in drawing
// units), in a colour that may change down the picture.
template <typename Distance, typename ColourAt>
void fillShape(Layer& layer, Distance distance, ColourAt colourAt, float opacity) {
    float unitsPerPixel = drawingUnits / static_cast<float>(layer.size);
    for (int y = 0; y < layer.size; ++y) {
        for (int x = 0; x < layer.size; ++x) {
            Point p{(static_cast<float>(x) + 0.5f) * unitsPerPixel,
                    (static_cast<float>(y) + 0.5f) * unitsPerPixel};
            float coverage = std::clamp(0.5f - distance(p) / unitsPerPixel, 0.0f, 1.0f);
            if (coverage > 0) {
                paintOver(layer.pixels[static_cast<size_t>(y) * layer.size + x], colourAt(p),
                          coverage * opacity);
            }
        }
    }
}

template <typename Distance>
void fillShape(Layer& layer, Distance distance, Colour colour, float opacity = 1) {
    fillShape(
        layer, distance, [colour](Point) { return colour; }, opacity);
}

void strokePath(Layer& layer, const std::vector<Point>& path, float width, Colour colour,
                float opacity = 1) {
    fillShape(
        layer, [&path, width](Point p) { return pathDistance(path, p) - width / 2; }, colour,
        opacity);
}

void compositeOver(Layer& under, const Layer& over) {
    for (size_t i = 0; i < under.pixels.size(); ++i) {
        const Pixel& o = over.pixels[i];
        Pixel& u = under.pixels[i];
        float keep = 1 - o.a;
        u = {o.r + u.r * keep, o.g + u.g * keep, o.b + u.b * keep, o.a + u.a * keep};
    }
}

// A Gaussian blur of `sigma` drawing units, one direction at a time; beyond the edge is clear.
Layer blurred(const Layer& layer, float sigma) {
    float sigmaPixels = sigma * static_cast<float>(layer.size) / drawingUnits;
    int radius = static_cast<int>(std::ceil(3 * sigmaPixels));
    std::vector<float> weights(static_cast<size_t>(2 * radius + 1));
    float total = 0;
    for (int i = -radius; i <= radius; ++i) {
        float w = std::exp(-static_cast<float>(i * i) / (2 * sigmaPixels * sigmaPixels));
        weights[static_cast<size_t>(i + radius)] = w;
        total += w;
    }
    for (float& w : weights) {
        w /= total;
    }
    Layer result = layer;
    for (int pass = 0; pass < 2; ++pass) {
        Layer source = result;
        for (int y = 0; y < layer.size; ++y) {
            for (int x = 0; x < layer.size; ++x) {
                Pixel sum{0, 0, 0, 0};
                for (int i = -radius; i <= radius; ++i) {
                    int sx = pass == 0 ? x + i : x;
                    int sy = pass == 0 ? y : y + i;
                    if (sx < 0 || sy < 0 || sx >= layer.size || sy >= layer.size) {
                        continue;
                    }
                    const Pixel& s = source.pixels[static_cast<size_t>(sy) * layer.size + sx];
                    float w = weights[static_cast<size_t>(i + radius)];
                    sum = {sum.r + s.r * w, sum.g + s.g * w, sum.b + s.b * w, sum.a + s.a * w};
                }
                result.pixels[static_cast<size_t>(y) * layer.size + x] = sum;
            }
        }
    }
    return result;
}

// A glowing group: its own blur beneath it, then the group itself.
void compositeGlowing(Layer& under, const Layer& group) {
    compositeOver(under, blurred(group, 3.5f));
    compositeOver(under, group);
}

Layer drawIcon(int size) {
    Layer icon = makeLayer(size);
    // The floor: a rounded tile darkening towards the top.
    Colour top = hex(0x050a1a), bottom = hex(0x0b1e3a);
    fillShape(
        icon, [](Point p) { return roundedRectDistance(p, 4, 4, 120, 120, 20); },
        [top, bottom](Point p) {
            float t = std::clamp((p.y - 4) / 120, 0.0f, 1.0f);
            return Colour{top.r + (bottom.r - top.r) * t, top.g + (bottom.g - top.g) * t,
                          top.b + (bottom.b - top.b) * t};
        },
        1);
    // The grid, three lines each way, seen through at 70 %.
    fillShape(
        icon,
        [](Point p) {
            float best = 1e9f;
            for (float at : {34.0f, 64.0f, 94.0f}) {
                best = std::min({best, segmentDistance(p, {4, at}, {124, at}),
                                 segmentDistance(p, {at, 4}, {at, 124})});
            }
            return best - 0.75f;
        },
        hex(0x1f6fb2), 0.7f);

    // The trails: player 1's red one with its white-hot core, player 2's blue one.
    Layer trails = makeLayer(size);
    const std::vector<Point> red{{18, 110}, {18, 64}, {70, 64}, {70, 30}};
    strokePath(trails, red, 7, hex(0xff3b2f));
    strokePath(trails, red, 2.5f, hex(0xffd2c4));
    strokePath(trails, {{112, 22}, {112, 48}, {92, 48}, {92, 100}}, 5, hex(0x2f8bff), 0.85f);
    compositeGlowing(icon, trails);

    // The cycle at the head of the red trail, its canopy lit.
    Layer cycle = makeLayer(size);
    fillShape(
        cycle, [](Point p) { return roundedRectDistance(p, 61, 14, 18, 22, 6); }, hex(0xff3b2f));
    fillShape(
        cycle, [](Point p) { return roundedRectDistance(p, 66, 18, 8, 8, 2); }, hex(0xffe9e2));
    compositeGlowing(icon, cycle);
    return icon;
}

uint8_t toByte(float v) {
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
}

// Straight (not premultiplied) red, green, blue, alpha bytes, rows from the top.
std::vector<uint8_t> straightBytes(const Layer& layer) {
    std::vector<uint8_t> bytes;
    bytes.reserve(layer.pixels.size() * 4);
    for (const Pixel& p : layer.pixels) {
        float a = p.a > 0 ? p.a : 1;
        bytes.insert(bytes.end(), {toByte(p.r / a), toByte(p.g / a), toByte(p.b / a), toByte(p.a)});
    }
    return bytes;
}

// The window icon, through the game's own BMP writer: 32 bits, blue, green, red, alpha,
// bottom-up.
bool writeWindowIcon(const std::string& path, const Layer& layer) {
    std::vector<uint8_t> rgba = straightBytes(layer);
    const BitmapInfoHeader header = assetInfoHeader(layer.size, layer.size, 32);
    uint8_t infoBlock[40];
    storeInfoHeader(header, infoBlock);
    std::vector<uint8_t> pixelBlock(header.biSizeImage);
    for (int row = 0; row < layer.size; ++row) {
        const uint8_t* source = &rgba[static_cast<size_t>(layer.size - 1 - row) * layer.size * 4];
        uint8_t* target = &pixelBlock[static_cast<size_t>(row) * layer.size * 4];
        for (int x = 0; x < layer.size; ++x) {
            target[x * 4] = source[x * 4 + 2];
            target[x * 4 + 1] = source[x * 4 + 1];
            target[x * 4 + 2] = source[x * 4];
            target[x * 4 + 3] = source[x * 4 + 3];
        }
    }
    return saveBitmapFile(path.c_str(), infoBlock, pixelBlock.data()) == 0;
}

bool writePng(const std::string& path, const Layer& layer) {
    std::vector<uint8_t> rgba = straightBytes(layer);
    return stbi_write_png(path.c_str(), layer.size, layer.size, 4, rgba.data(), layer.size * 4) !=
           0;
}

} // namespace

int writeIcons(const char* directory) {
    if (directory == nullptr) {
        return -1;
    }
    std::string folder = directory;
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    if (!writeWindowIcon(folder + windowIconFile, drawIcon(windowIconSide))) {
        return -1;
    }
    for (int side : themeIconSides) {
        if (!writePng(folder + "lightcycle-" + std::to_string(side) + ".png", drawIcon(side))) {
            return -1;
        }
    }
    return 0;
}
