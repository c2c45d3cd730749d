/*
 * Gives loaders that open files by name one scratch file per process: its path is settled at first
 * use, and a write replaces the contents.
 */
#include "fuzz/fuzz_input_file.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

void removeFuzzInput() {
    std::remove(fuzzInputPath().c_str());
}

} // namespace

const std::string& fuzzInputPath() {
    static const std::string path = [] {
        std::string p = (std::filesystem::temp_directory_path() /
                         ("lightcycle-fuzz-" + std::to_string(::getpid()) + ".bin"))
                            .string();
        std::atexit(removeFuzzInput);
        return p;
    }();
    return path;
}

bool writeFuzzInput(const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(fuzzInputPath().c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
    // Closed first, so a short write cannot leak the handle; buffered bytes may first fail here.
    return std::fclose(file) == 0 && ok;
}
