// The high-resolution counter the frame loop and the simulation measure time with.
#pragma once
#include <cstdint>

namespace platform {

int64_t queryPerformanceCounter();   // counts since an arbitrary origin
int64_t queryPerformanceFrequency(); // counts per second

} // namespace platform
