#include "tests/e2e/e2e_support.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "image/bmp.h"

namespace fs = std::filesystem;

namespace e2e {

xsession::Server server;

namespace {

constexpr int menuBarHeight = 19;

void cleanUp() {
    xsession::disconnect();
    xsession::stopServer(server);
    std::error_code ignored;
    fs::remove_all(scratchFolder(), ignored);
}

} // namespace

std::string scratchFolder() {
    static const std::string folder = [] {
        fs::path p = fs::temp_directory_path() / ("lightcycle-e2e-" + std::to_string(getpid()));
        fs::create_directories(p);
        return p.string();
    }();
    return folder;
}

bool startServerOnce() {
    static const bool started = [] {
        // The folder's name outlives the clean-up registered below, which still needs it.
        scratchFolder();
        if (!xsession::startServer(server) || !xsession::connect(server)) {
            return false;
        }
        std::atexit(cleanUp);
        return true;
    }();
    return started;
}

std::string generatedAssets() {
    static const std::string folder = [] {
        std::string p = scratchFolder() + "/assets";
        std::string command = requireEnv("LIGHTCYCLE_ASSETS_TOOL") + " '" + p + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return p;
    }();
    return folder;
}

std::string keepScreenshot(const xsession::Image& image, const std::string& name) {
    const char* folder = std::getenv("LIGHTCYCLE_ARTEFACTS");
    if (folder == nullptr || image.width == 0) {
        return "";
    }
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    // 24-bit bottom-up rows padded to four bytes, through the game's own writer.
    BitmapInfoHeader header{};
    header.biSize = 40;
    header.biWidth = image.width;
    header.biHeight = image.height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    int64_t rowBytes = ((static_cast<int64_t>(image.width) * 24 + 31) / 32) * 4;
    std::vector<uint8_t> pixels(static_cast<size_t>(rowBytes * image.height));
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* in = image.at(x, y);
            uint8_t* out = &pixels[static_cast<size_t>((image.height - 1 - y) * rowBytes + x * 3)];
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    }
    uint8_t info[40];
    storeInfoHeader(header, info);
    std::string path = std::string(folder) + "/" + name + ".bmp";
    return saveBitmapFile(path.c_str(), info, pixels.data()) == 0 ? path : "";
}

Half viewHalf(const xsession::Image& image, int player) {
    int half = (image.height - menuBarHeight) / 2;
    return Half{menuBarHeight + player * half, half};
}

Census census(const xsession::Image& image, int top, int height) {
    Census c;
    double sum = 0;
    for (int y = top; y < top + height && y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* p = image.at(x, y);
            int r = p[0], g = p[1], b = p[2];
            c.red += r > 150 && g < 90 && b < 90;
            c.blue += b > 150 && r < 90 && g < 90;
            c.cyan += g > 110 && b > 110 && r < 120;
            sum += (r + g + b) / 3.0;
            ++c.pixels;
        }
    }
    c.brightness = c.pixels > 0 ? sum / static_cast<double>(c.pixels) : 0;
    return c;
}

xsession::Image grabOnceShown(unsigned long window) {
    // The first frame may be slow to come on a loaded machine.
    const double deadline = xsession::secondsNow() + 20;
    while (!xsession::windowShowsAnything(window) && xsession::secondsNow() < deadline) {
        xsession::sleepSeconds(0.05);
    }
    xsession::sleepSeconds(0.5);
    return xsession::grab(window);
}

long bandDifference(const xsession::Image& a, int topA, const xsession::Image& b, int topB,
                    int height) {
    long differing = 0;
    int width = std::min(a.width, b.width);
    for (int y = 0; y < height; ++y) {
        if (topA + y >= a.height || topB + y >= b.height) {
            break;
        }
        for (int x = 0; x < width; ++x) {
            differing += std::abs(a.at(x, topA + y)[1] - b.at(x, topB + y)[1]) > 60;
        }
    }
    return differing;
}

void pressQuitKey(unsigned long window, const std::string& name) {
    xsession::runTool(server, {"xdotool", "key", "--window", std::to_string(window), name});
    xsession::runTool(server, {"xdotool", "keyup", name});
}

// Pixels of the player's colour in the box of its score, which sits at the top of its view, in
// the middle: the arena's cyan walls may rise into the box, the digits alone are red or blue.
// Columns from 'from' up to 'to' of the box only, when given.
long scoreInk(const xsession::Image& image, const Half& half, int player, int from, int to) {
    long ink = 0;
    for (int y = half.top; y < half.top + half.height / 8 && y < image.height; ++y) {
        for (int x = image.width / 2 + from; x < image.width / 2 + to; ++x) {
            const uint8_t* p = image.at(x, y);
            const int own = player == 0 ? p[0] : p[2];
            ink += own > 150 && p[1] < 90 && (player == 0 ? p[2] : p[0]) < 90;
        }
    }
    return ink;
}

// Where the two digits of a score sit, read from a picture of 00: the columns with ink, and the
// middle of the widest gap between them.
ScoreColumns scoreColumns(const xsession::Image& image, const Half& half, int player, int reach) {
    ScoreColumns columns{reach, reach, -reach};
    int gapStart = 0, widestGap = 0;
    bool inGap = false;
    for (int c = -reach; c < reach; ++c) {
        const bool ink = scoreInk(image, half, player, c, c + 1) > 0;
        if (ink) {
            if (inGap && c - gapStart > widestGap) {
                widestGap = c - gapStart;
                columns.split = (gapStart + c) / 2;
            }
            columns.first = std::min(columns.first, c);
            columns.last = c;
            inGap = false;
        } else if (!inGap && columns.last >= columns.first) {
            inGap = true;
            gapStart = c;
        }
    }
    return columns;
}

// Whether the two digits of a score differ: 00 at the start, a point makes 01. A wall's glow that
// rises in front of the digits as the cycle nears it hides the same rows of both, so the two are
// weighed against each other.
bool scoreDigitsDiffer(const xsession::Image& image, const Half& half, int player,
                       const ScoreColumns& at, long tolerance) {
    const long left = scoreInk(image, half, player, at.first, at.split);
    const long right = scoreInk(image, half, player, at.split, at.last + 1);
    // A 1 has well under half a 0's ink; the glow shifts the two by a few pixels at most.
    return std::abs(left - right) > tolerance;
}

const std::map<std::string, std::string> headless = {
    {"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}, {"LP_NUM_THREADS", "1"}};

uint16_t freeUdpPort() {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t size = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
    close(s);
    return ntohs(a.sin_port);
}

bool waitForOutput(const xsession::Process& p, const std::string& text, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (xsession::readFile(p.outputPath).find(text) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

} // namespace e2e
