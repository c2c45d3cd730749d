// Any bytes as a controls.ini: the reader keeps within its bounds, and every binding it gives is
// a key the dialog could have chosen, or none; a file it read without a fault reads back alike
// once written again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/controls.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

namespace {

platform::ControlsReading readBytes(const void* data, size_t size) {
    // fmemopen refuses an empty buffer: an empty file is read from /dev/null.
    std::FILE* file =
        size > 0 ? fmemopen(const_cast<void*>(data), size, "rb") : std::fopen("/dev/null", "rb");
    if (file == nullptr) {
        std::abort();
    }
    platform::ControlsReading reading = platform::readControls(file);
    std::fclose(file);
    return reading;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const platform::ControlsReading reading = readBytes(data, size);
    for (int32_t scancode : reading.controls.scancode) {
        if (scancode != 0 && !platform::bindableScancode(scancode)) {
            std::abort();
        }
    }
    if ((reading.badLine == 0) != (reading.badLines == 0) || reading.badLines < 0 ||
        reading.problem[sizeof reading.problem - 1] != '\0') {
        std::abort();
    }
    std::string text = platform::controlsText(reading.controls);
    const platform::ControlsReading again = readBytes(text.data(), text.size());
    if (again.badLine != 0 || !platform::sameControls(again.controls, reading.controls)) {
        std::abort();
    }
    return 0;
}
