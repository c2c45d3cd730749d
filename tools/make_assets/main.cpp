// lightcycle-assets DIR: writes the images and sounds the game reads and its icons, the same bytes
// every run.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "tools/make_assets/icon.h"
#include "tools/make_assets/images.h"
#include "tools/make_assets/sounds.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: lightcycle-assets DIR\n");
        return 2;
    }
    std::error_code error;
    std::filesystem::create_directories(argv[1], error);
    if (error) {
        std::fprintf(stderr, "lightcycle-assets: cannot create %s: %s\n", argv[1],
                     error.message().c_str());
        return 1;
    }
    if (writeImages(argv[1]) != 0 || writeSounds(argv[1]) != 0 || writeIcons(argv[1]) != 0) {
        std::fprintf(stderr, "lightcycle-assets: cannot write the assets into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
