// The game's sixteen images, drawn here in floating point and written through the game's own
// BMP writer: 24-bit, uncompressed, bottom-up, rows without padding.
#include "tools/make_assets/images.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "image/bmp.h"

BitmapInfoHeader assetInfoHeader(int width, int height, uint16_t bitCount) {
    BitmapInfoHeader header{};
    header.biSize = 40;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = bitCount;
    header.biCompression = 0;
    header.biSizeImage = static_cast<uint32_t>(width * height * (bitCount / 8));
    header.biXPelsPerMeter = 2835;
    header.biYPelsPerMeter = 2835;
    return header;
}

namespace {

constexpr float pi = 3.14159265358979f;

struct Colour {
    float r, g, b;
};

Colour operator*(Colour c, float k) {
    return {c.r * k, c.g * k, c.b * k};
}
Colour operator+(Colour a, Colour b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}

// Row 0 is the top of the picture while drawing; the writer turns it bottom-up.
struct Canvas {
    int width;
    int height;
    std::vector<Colour> pixels;
};

Canvas makeCanvas(int width, int height) {
    return {width, height, std::vector<Colour>(static_cast<size_t>(width) * height, {0, 0, 0})};
}

Colour& at(Canvas& canvas, int x, int y) {
    return canvas.pixels[static_cast<size_t>(y) * canvas.width + x];
}

// A small generator of our own, so that every run draws the same sparks and traces.
struct Random {
    uint32_t state;
};

float nextUnit(Random& random) {
    random.state ^= random.state << 13;
    random.state ^= random.state >> 17;
    random.state ^= random.state << 5;
    return static_cast<float>(random.state >> 8) / static_cast<float>(1u << 24);
}

float between(Random& random, float low, float high) {
    return low + (high - low) * nextUnit(random);
}

float clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

float smoothStep(float edge0, float edge1, float x) {
    float t = clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3 - 2 * t);
}

float segmentDistance(float px, float py, float ax, float ay, float bx, float by) {
    float dx = bx - ax, dy = by - ay;
    float lengthSquared = dx * dx + dy * dy;
    float t = lengthSquared > 0 ? clamp01(((px - ax) * dx + (py - ay) * dy) / lengthSquared) : 0;
    float ex = px - (ax + t * dx), ey = py - (ay + t * dy);
    return std::sqrt(ex * ex + ey * ey);
}

// ---- Strokes: polylines drawn with round ends, the shapes of the plaque letters and circuits.

struct Point {
    float x, y;
};
using Stroke = std::vector<Point>;

// Strokes with their bounding boxes, so that a distance query skips the far ones.
struct StrokeSet {
    std::vector<Stroke> strokes;
    std::vector<std::array<float, 4>> boxes; // left, top, right, bottom
};

// Long strokes go in in short pieces, each with its own box; with round ends the pieces
// cover exactly what the whole stroke covers.
void addStroke(StrokeSet& set, const Stroke& stroke) {
    constexpr size_t pieceSegments = 4;
    for (size_t first = 0; first == 0 || first + 1 < stroke.size(); first += pieceSegments) {
        size_t last = std::min(first + pieceSegments, stroke.size() - 1);
        Stroke piece(stroke.begin() + static_cast<std::ptrdiff_t>(first),
                     stroke.begin() + static_cast<std::ptrdiff_t>(last) + 1);
        std::array<float, 4> box{1e9f, 1e9f, -1e9f, -1e9f};
        for (const Point& p : piece) {
            box = {std::min(box[0], p.x), std::min(box[1], p.y), std::max(box[2], p.x),
                   std::max(box[3], p.y)};
        }
        set.strokes.push_back(piece);
        set.boxes.push_back(box);
    }
}

// Distance to the nearest stroke's centre line; `limit` when none is nearer than that.
float strokesDistance(const StrokeSet& set, float x, float y, float limit) {
    float best = limit;
    for (size_t s = 0; s < set.strokes.size(); ++s) {
        const std::array<float, 4>& box = set.boxes[s];
        float outX = std::max({box[0] - x, 0.0f, x - box[2]});
        float outY = std::max({box[1] - y, 0.0f, y - box[3]});
        if (outX >= best || outY >= best) {
            continue;
        }
        const Stroke& stroke = set.strokes[s];
        if (stroke.size() == 1) {
            best = std::min(best, std::hypot(x - stroke[0].x, y - stroke[0].y));
        }
        for (size_t i = 1; i < stroke.size(); ++i) {
            best = std::min(best, segmentDistance(x, y, stroke[i - 1].x, stroke[i - 1].y,
                                                  stroke[i].x, stroke[i].y));
        }
    }
    return best;
}

// Points along an ellipse arc, angles in degrees with y pointing down (90 is the bottom).
void appendArc(Stroke& stroke, float cx, float cy, float rx, float ry, float fromDegrees,
               float toDegrees) {
    constexpr int steps = 24;
    for (int i = 0; i <= steps; ++i) {
        float a = (fromDegrees + (toDegrees - fromDegrees) * i / steps) * pi / 180.0f;
        stroke.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
    }
}

// ---- Writing.

bool writeCanvas(const std::string& directory, const char* fileName, const Canvas& canvas) {
    // Rows carry no padding, as the texture loader requires.
    if ((canvas.width * 3) % 4 != 0) {
        return false;
    }
    const BitmapInfoHeader header = assetInfoHeader(canvas.width, canvas.height, 24);
    uint8_t infoBlock[40];
    storeInfoHeader(header, infoBlock);

    std::vector<uint8_t> pixelBlock(header.biSizeImage);
    auto toByte = [](float v) { return static_cast<uint8_t>(std::lround(clamp01(v) * 255.0f)); };
    for (int row = 0; row < canvas.height; ++row) {
        const Colour* source =
            &canvas.pixels[static_cast<size_t>(canvas.height - 1 - row) * canvas.width];
        uint8_t* target = &pixelBlock[static_cast<size_t>(row) * canvas.width * 3];
        for (int x = 0; x < canvas.width; ++x) {
            target[x * 3] = toByte(source[x].b);
            target[x * 3 + 1] = toByte(source[x].g);
            target[x * 3 + 2] = toByte(source[x].r);
        }
    }
    std::string path = directory;
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    path += fileName;
    return saveBitmapFile(path.c_str(), infoBlock, pixelBlock.data()) == 0;
}

// ---- The floor: one glowing grid cell, repeated 200 times along each side of the arena.

Canvas drawGridCell() {
    constexpr int size = 64;
    Canvas canvas = makeCanvas(size, size);
    const Colour base{0.008f, 0.016f, 0.045f};
    const Colour line{0.35f, 0.85f, 1.0f};
    const Colour glow{0.05f, 0.3f, 0.85f};
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // The line lies on the cell's border, so each neighbouring cell draws half of it
            // and the repeated floor shows one even line between cells.
            float px = x + 0.5f, py = y + 0.5f;
            float dx = std::min(px, size - px);
            float dy = std::min(py, size - py);
            float d = std::min(dx, dy);
            float core = 1.0f - smoothStep(0.9f, 1.9f, d);
            float halo = 0.45f * std::exp(-d / 3.0f) + 0.12f * std::exp(-d / 12.0f);
            // Where lines cross, a brighter node.
            float corner = std::hypot(dx, dy);
            float node = 0.6f * std::exp(-corner * corner / 18.0f);
            at(canvas, x, y) = base + glow * halo + line * (core + node);
        }
    }
    return canvas;
}

// ---- The arena wall: a band of light rails and circuit traces, seamless from end to end.

Canvas drawWallBand() {
    // Laid out on a 512 x 64 plan and drawn at twice that, so that the wall stays crisp when
    // a cycle rides right along it.
    constexpr int width = 512, height = 64, scale = 2;
    Canvas canvas = makeCanvas(width * scale, height * scale);
    Random random{0x5eed1234u};

    // Circuit traces run between the rails on a few lanes, jog diagonally into a neighbouring
    // lane and end in round pads. A trace is kept only where its lanes are still free, so no
    // two traces cross, and none crosses the band's ends.
    const std::array<float, 4> lanes{18.0f, 25.0f, 32.0f, 39.0f};
    struct Span {
        float from, to;
    };
    std::array<std::vector<Span>, 4> taken;
    auto isFree = [&](size_t lane, float from, float to) {
        for (const Span& span : taken[lane]) {
            if (from < span.to + 9.0f && to > span.from - 9.0f) {
                return false;
            }
        }
        return true;
    };
    StrokeSet traces, pads; // a pad is a stroke of one point
    for (int attempt = 0; attempt < 400; ++attempt) {
        size_t lane = static_cast<size_t>(nextUnit(random) * lanes.size()) % lanes.size();
        float start = between(random, 6, width - 60);
        float run = between(random, 24, 90);
        size_t other = lane == 0 ? 1 : (lane + 1 == lanes.size() ? lane - 1 : lane + 1);
        if (lane > 0 && lane + 1 < lanes.size() && nextUnit(random) < 0.5f) {
            other = lane - 1;
        }
        bool jogs = nextUnit(random) < 0.55f;
        float jog = std::fabs(lanes[other] - lanes[lane]);
        float tail = between(random, 10, 40);
        float end = start + run + (jogs ? jog + tail : 0.0f);
        if (end > width - 6 || !isFree(lane, start, start + run + (jogs ? jog : 0.0f)) ||
            (jogs && !isFree(other, start + run, end))) {
            continue;
        }
        Stroke trace{{start, lanes[lane]}, {start + run, lanes[lane]}};
        taken[lane].push_back({start, start + run + (jogs ? jog : 0.0f)});
        if (jogs) {
            trace.push_back({start + run + jog, lanes[other]});
            trace.push_back({end, lanes[other]});
            taken[other].push_back({start + run, end});
        }
        addStroke(pads, {trace.front()});
        addStroke(pads, {trace.back()});
        addStroke(traces, trace);
    }

    const Colour background{0.012f, 0.02f, 0.05f};
    const Colour rail{0.55f, 0.95f, 1.0f};
    const Colour railGlow{0.05f, 0.45f, 0.9f};
    const Colour trace{0.1f, 0.55f, 0.85f};
    // A line of half width `half` around its centre, its edge softened over one pixel.
    constexpr float edge = 0.5f / scale;
    auto line = [](float distance, float half) {
        return 1.0f - smoothStep(half - edge, half + edge, distance);
    };
    for (int y = 0; y < height * scale; ++y) {
        for (int x = 0; x < width * scale; ++x) {
            float px = (x + 0.5f) / scale, py = (y + 0.5f) / scale;
            // Seams: each shape is drawn again one band to either side, so the last pixel
            // column meets the first.
            float traceDistance = 1e9f, padDistance = 1e9f;
            for (float shift : {-static_cast<float>(width), 0.0f, static_cast<float>(width)}) {
                traceDistance =
                    std::min(traceDistance, strokesDistance(traces, px - shift, py, 24.0f));
                padDistance = std::min(padDistance, strokesDistance(pads, px - shift, py, 24.0f));
            }
            float topRail = std::fabs(py - 5.0f);
            float bottomRail = std::fabs(py - 50.0f);
            float thinRail = std::fabs(py - 55.5f);
            float railCore =
                line(topRail, 1.7f) + line(bottomRail, 1.7f) + 0.5f * line(thinRail, 0.6f);
            float railHalo = 0.5f * std::exp(-topRail / 3.5f) + 0.5f * std::exp(-bottomRail / 3.5f);
            float traceCore = line(traceDistance, 1.0f);
            float padCore = line(padDistance, 2.0f) - 0.7f * line(padDistance, 0.7f);
            float traceHalo = 0.25f * std::exp(-traceDistance / 2.5f);
            // Panel joints every 128 plan pixels: four panels to each repeat of the band.
            float joint = std::fabs(std::fmod(px + 64.0f, 128.0f) - 64.0f);
            float jointLine = 0.25f * line(joint, 0.8f) * (py > 8.0f && py < 47.0f ? 1.0f : 0.0f);
            // The wall darkens toward the floor and brightens toward its top rim.
            float shade = 0.7f + 0.3f * (1.0f - py / height);
            at(canvas, x, y) = background * shade + railGlow * railHalo + rail * railCore +
                               trace * (traceCore + std::max(padCore, 0.0f) + traceHalo) +
                               railGlow * jointLine;
        }
    }
    return canvas;
}

// ---- Score digits: bold seven-segment glyphs, white on black.

// Segments a to g: top, upper right, lower right, bottom, lower left, upper left, middle.
constexpr std::array<uint8_t, 10> digitSegments{0x3f, 0x06, 0x5b, 0x4f, 0x66,
                                                0x6d, 0x7d, 0x07, 0x7f, 0x6f};

// A segment is a bar with pointed ends: inside when |across| + max(0, |along| - reach) <= half.
bool insideSegment(int segment, float x, float y) {
    constexpr float left = 18.0f, right = 46.0f, top = 9.5f, bottom = 54.5f;
    constexpr float middle = (top + bottom) / 2, half = 4.2f, gap = 1.2f;
    float along, across, reach;
    auto horizontal = [&](float barY) {
        along = x - (left + right) / 2;
        across = y - barY;
        reach = (right - left) / 2 - gap;
    };
    auto vertical = [&](float barX, float y0, float y1) {
        along = y - (y0 + y1) / 2;
        across = x - barX;
        reach = (y1 - y0) / 2 - gap;
    };
    switch (segment) {
    case 0:
        horizontal(top);
        break;
    case 1:
        vertical(right, top, middle);
        break;
    case 2:
        vertical(right, middle, bottom);
        break;
    case 3:
        horizontal(bottom);
        break;
    case 4:
        vertical(left, middle, bottom);
        break;
    case 5:
        vertical(left, top, middle);
        break;
    default:
        horizontal(middle);
        break;
    }
    return std::fabs(across) + std::max(0.0f, std::fabs(along) - reach) <= half;
}

Canvas drawDigit(int digit) {
    constexpr int size = 64, samples = 6;
    Canvas canvas = makeCanvas(size, size);
    std::vector<float> cover(size * size, 0.0f);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            int hits = 0;
            for (int sy = 0; sy < samples; ++sy) {
                for (int sx = 0; sx < samples; ++sx) {
                    float px = x + (sx + 0.5f) / samples, py = y + (sy + 0.5f) / samples;
                    for (int s = 0; s < 7; ++s) {
                        if ((digitSegments[digit] >> s & 1) != 0 && insideSegment(s, px, py)) {
                            ++hits;
                            break;
                        }
                    }
                }
            }
            cover[y * size + x] = static_cast<float>(hits) / (samples * samples);
        }
    }
    // A faint halo keeps the small digits readable over a bright scene; it stays well inside
    // the quad, whose outer sixth overlaps the neighbouring digit.
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            float halo = 0;
            for (int ny = std::max(0, y - 3); ny <= std::min(size - 1, y + 3); ++ny) {
                for (int nx = std::max(0, x - 3); nx <= std::min(size - 1, x + 3); ++nx) {
                    float d2 = static_cast<float>((nx - x) * (nx - x) + (ny - y) * (ny - y));
                    halo += cover[ny * size + nx] * std::exp(-d2 / 4.0f);
                }
            }
            float v = std::max(cover[y * size + x], std::min(0.22f, 0.04f * halo));
            at(canvas, x, y) = Colour{1, 1, 1} * v;
        }
    }
    return canvas;
}

// ---- Plaques: a framed panel with one word in our own rounded stroke letters.

struct Letter {
    float width; // centre-line width, in cap heights
    std::vector<Stroke> strokes;
};

// Centre lines in a box one cap height tall, y pointing down.
Letter letterShape(char c) {
    switch (c) {
    case 'A':
        return {0.66f, {{{0, 1}, {0.33f, 0}, {0.66f, 1}}, {{0.1f, 0.68f}, {0.56f, 0.68f}}}};
    case 'D': {
        Stroke bowl{{0.02f, 0}};
        appendArc(bowl, 0.2f, 0.5f, 0.42f, 0.5f, -90, 90);
        bowl.push_back({0.02f, 1});
        return {0.62f, {{{0, 0}, {0, 1}}, bowl}};
    }
    case 'E':
        return {0.56f, {{{0.56f, 0}, {0, 0}, {0, 1}, {0.56f, 1}}, {{0, 0.5f}, {0.46f, 0.5f}}}};
    case 'I':
        return {0.0f, {{{0, 0}, {0, 1}}}};
    case 'N':
        return {0.62f, {{{0, 1}, {0, 0}, {0.62f, 1}, {0.62f, 0}}}};
    case 'P':
    case 'R': {
        Stroke bowl{{0, 1}, {0, 0}, {0.34f, 0}};
        appendArc(bowl, 0.34f, 0.27f, 0.27f, 0.27f, -90, 90);
        bowl.push_back({0, 0.54f});
        if (c == 'P') {
            return {0.61f, {bowl}};
        }
        return {0.62f, {bowl, {{0.3f, 0.54f}, {0.62f, 1}}}};
    }
    case 'S': {
        Stroke s;
        appendArc(s, 0.3f, 0.25f, 0.3f, 0.25f, -25, -270);
        appendArc(s, 0.3f, 0.75f, 0.3f, 0.25f, -90, 155);
        return {0.6f, {s}};
    }
    case 'U': {
        Stroke u{{0, 0}};
        appendArc(u, 0.31f, 0.69f, 0.31f, 0.31f, 180, 0);
        u.push_back({0.62f, 0});
        return {0.62f, {u}};
    }
    case 'W':
        return {0.92f, {{{0, 0}, {0.22f, 1}, {0.46f, 0.3f}, {0.7f, 1}, {0.92f, 0}}}};
    default:
        return {0.5f, {}};
    }
}

Canvas drawPlaque(const char* word) {
    // Drawn in the plaque's on-screen proportions (160 x 60) and sampled onto 512 x 256
    // pixels, so that the letters keep their shape when the quad stretches the image.
    constexpr int width = 512, height = 256, samples = 4;
    constexpr float unitsWide = 160.0f, unitsHigh = 60.0f;
    constexpr float capHeight = 20.0f, halfStroke = 2.2f, letterGap = 5.6f;

    std::vector<Stroke> placed;
    float penX = 0;
    for (const char* c = word; *c != '\0'; ++c) {
        Letter letter = letterShape(*c);
        for (Stroke stroke : letter.strokes) {
            for (Point& p : stroke) {
                p = {penX + p.x * capHeight, p.y * capHeight};
            }
            placed.push_back(stroke);
        }
        penX += letter.width * capHeight + letterGap + 2 * halfStroke;
    }
    float textWidth = penX - letterGap - 2 * halfStroke;
    float originX = (unitsWide - textWidth) / 2, originY = (unitsHigh - capHeight) / 2;
    StrokeSet text;
    for (Stroke& stroke : placed) {
        for (Point& p : stroke) {
            p = {p.x + originX, p.y + originY};
        }
        addStroke(text, stroke);
    }

    // Distance to a rounded rectangle's outline, inset from the plaque's edges.
    auto frameDistance = [&](float x, float y, float inset, float radius) {
        float hx = unitsWide / 2 - inset - radius, hy = unitsHigh / 2 - inset - radius;
        float qx = std::fabs(x - unitsWide / 2) - hx, qy = std::fabs(y - unitsHigh / 2) - hy;
        float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
        float inside = std::min(std::max(qx, qy), 0.0f);
        return outside + inside - radius; // negative inside the rectangle
    };

    Canvas canvas = makeCanvas(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float ux = (x + 0.5f) * unitsWide / width, uy = (y + 0.5f) * unitsHigh / height;
            float centreDistance = strokesDistance(text, ux, uy, 16.0f);
            // Only pixels on a letter's edge need the letters sampled finely; half a pixel's
            // diagonal is under 0.2 units.
            bool letterEdge = std::fabs(centreDistance - halfStroke) < 0.25f;
            float letters = letterEdge || centreDistance > halfStroke ? 0.0f : 1.0f;
            // Likewise the frame: sampled finely only across its edges.
            auto frameAt = [&](float fx, float fy) {
                float outer = frameDistance(fx, fy, 4.0f, 6.0f);
                float inner = frameDistance(fx, fy, 7.2f, 3.5f);
                return std::array<float, 2>{(std::fabs(outer) <= 0.9f ? 1.0f : 0.0f) +
                                                (std::fabs(inner) <= 0.3f ? 0.55f : 0.0f),
                                            outer < 0 ? 1.0f : 0.0f};
            };
            float outer = frameDistance(ux, uy, 4.0f, 6.0f);
            float inner = frameDistance(ux, uy, 7.2f, 3.5f);
            bool frameEdge = std::fabs(std::fabs(outer) - 0.9f) < 0.25f ||
                             std::fabs(std::fabs(inner) - 0.3f) < 0.25f || std::fabs(outer) < 0.25f;
            std::array<float, 2> frameAndFill = frameAt(ux, uy);
            float frame = 0, fill = 0, letterSamples = 0;
            for (int sy = 0; (letterEdge || frameEdge) && sy < samples; ++sy) {
                for (int sx = 0; sx < samples; ++sx) {
                    float sampleX = (x + (sx + 0.5f) / samples) * unitsWide / width;
                    float sampleY = (y + (sy + 0.5f) / samples) * unitsHigh / height;
                    if (letterEdge) {
                        letterSamples +=
                            strokesDistance(text, sampleX, sampleY, 16.0f) <= halfStroke ? 1.0f
                                                                                         : 0.0f;
                    }
                    if (frameEdge) {
                        std::array<float, 2> sample = frameAt(sampleX, sampleY);
                        frame += sample[0];
                        fill += sample[1];
                    }
                }
            }
            constexpr float n = samples * samples;
            if (letterEdge) {
                letters = letterSamples / n;
            }
            if (frameEdge) {
                frame /= n;
                fill /= n;
            } else {
                frame = frameAndFill[0];
                fill = frameAndFill[1];
            }
            float letterDistance = std::max(centreDistance - halfStroke, 0.0f);
            float frameGlowDistance = std::fabs(outer);
            float glow = 0.3f * std::exp(-letterDistance / 1.6f) +
                         0.25f * std::exp(-frameGlowDistance / 1.4f);
            // A faint glassy panel behind the word, lighter toward the top.
            float panel = fill * (0.07f + 0.06f * (1.0f - uy / unitsHigh));
            float v = std::max({letters, std::min(frame, 1.0f), panel + glow * (1.0f - letters)});
            at(canvas, x, y) = Colour{1, 1, 1} * std::min(v, 1.0f);
        }
    }
    return canvas;
}

// ---- Explosions: a burst of rays and sparks around a hot core, on black, drawn additively.

struct Ramp {
    std::array<Colour, 6> stops; // at heat 0, 0.25, 0.5, 0.75, 1.0 and 1.3
};

Colour heatColour(const Ramp& ramp, float heat) {
    constexpr std::array<float, 6> at{0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.3f};
    if (heat <= 0) {
        return ramp.stops[0];
    }
    for (size_t i = 1; i < at.size(); ++i) {
        if (heat <= at[i]) {
            float t = (heat - at[i - 1]) / (at[i] - at[i - 1]);
            return ramp.stops[i - 1] * (1 - t) + ramp.stops[i] * t;
        }
    }
    return ramp.stops.back();
}

Canvas drawExplosion(const Ramp& ramp, uint32_t seed) {
    constexpr int size = 128;
    constexpr float centre = size / 2.0f;
    Random random{seed};

    struct Ray {
        float angle, length, width, strength;
    };
    std::vector<Ray> rays(34);
    for (Ray& ray : rays) {
        ray = {between(random, 0, 2 * pi), between(random, 26, 58), between(random, 1.2f, 2.8f),
               between(random, 0.35f, 0.8f)};
    }
    struct Spark {
        float x, y, radius, strength;
    };
    std::vector<Spark> sparks(46);
    for (Spark& spark : sparks) {
        float angle = between(random, 0, 2 * pi);
        float distance = 18 + 40 * std::sqrt(nextUnit(random));
        spark = {centre + distance * std::cos(angle), centre + distance * std::sin(angle),
                 between(random, 0.6f, 1.6f), between(random, 0.5f, 1.1f)};
    }
    // The fireball's rim wobbles with the angle.
    std::array<float, 5> phase{};
    for (float& p : phase) {
        p = between(random, 0, 2 * pi);
    }

    Canvas canvas = makeCanvas(size, size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            float dx = x + 0.5f - centre, dy = y + 0.5f - centre;
            float r = std::hypot(dx, dy);
            float angle = std::atan2(dy, dx);
            float wobble = 1.0f + 0.12f * std::sin(3 * angle + phase[0]) +
                           0.08f * std::sin(5 * angle + phase[1]) +
                           0.06f * std::sin(9 * angle + phase[2]);
            float ball = r / (26.0f * wobble);
            float heat = 1.35f * std::exp(-(r / 9.0f) * (r / 9.0f)) +
                         0.75f * std::exp(-ball * ball * ball) + 0.1f * std::exp(-r / 30.0f);
            for (const Ray& ray : rays) {
                float along = dx * std::cos(ray.angle) + dy * std::sin(ray.angle);
                float across = -dx * std::sin(ray.angle) + dy * std::cos(ray.angle);
                if (along <= 0 || along >= ray.length) {
                    continue;
                }
                float t = along / ray.length;
                float w = ray.width * (1.0f - 0.7f * t);
                heat +=
                    ray.strength * std::pow(1.0f - t, 1.4f) * std::exp(-across * across / (w * w));
            }
            for (const Spark& spark : sparks) {
                float sx = x + 0.5f - spark.x, sy = y + 0.5f - spark.y;
                heat +=
                    spark.strength * std::exp(-(sx * sx + sy * sy) / (spark.radius * spark.radius));
            }
            // Black well before the edges: the image is clamped, and black adds nothing.
            heat *= 1.0f - smoothStep(50.0f, 62.0f, r);
            at(canvas, x, y) = heatColour(ramp, heat);
        }
    }
    return canvas;
}

} // namespace

int writeImages(const char* directory) {
    if (directory == nullptr) {
        return -1;
    }
    const std::string folder = directory;
    static const char* const digitFiles[10] = {"zero.bmp",  "one.bmp",  "two.bmp", "three.bmp",
                                               "four.bmp",  "five.bmp", "six.bmp", "seven.bmp",
                                               "eight.bmp", "nine.bmp"};
    const Ramp warm{{Colour{0, 0, 0}, Colour{0.5f, 0.04f, 0.0f}, Colour{0.95f, 0.3f, 0.02f},
                     Colour{1.0f, 0.68f, 0.12f}, Colour{1.0f, 0.93f, 0.55f}, Colour{1, 1, 1}}};
    const Ramp cool{{Colour{0, 0, 0}, Colour{0.02f, 0.07f, 0.45f}, Colour{0.08f, 0.38f, 0.95f},
                     Colour{0.3f, 0.78f, 1.0f}, Colour{0.72f, 0.95f, 1.0f}, Colour{1, 1, 1}}};

    bool ok = writeCanvas(folder, "grid.bmp", drawGridCell()) &&
              writeCanvas(folder, "characters.bmp", drawWallBand());
    for (int digit = 0; ok && digit < 10; ++digit) {
        ok = writeCanvas(folder, digitFiles[digit], drawDigit(digit));
    }
    ok = ok && writeCanvas(folder, "paused.bmp", drawPlaque("PAUSED")) &&
         writeCanvas(folder, "winner.bmp", drawPlaque("WINNER")) &&
         writeCanvas(folder, "crash.bmp", drawExplosion(warm, 0x0c0ffee1u)) &&
         writeCanvas(folder, "crash2.bmp", drawExplosion(cool, 0x0b1ee5edu));
    return ok ? 0 : -1;
}
