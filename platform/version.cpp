#include "platform/version.h"

#include <cstdio>

// The build file defines the text for this one source, so that a new commit rebuilds only this.
const char* gameVersion() {
#ifdef LIGHTCYCLE_VERSION_TEXT
    return LIGHTCYCLE_VERSION_TEXT;
#else
    return "unknown";
#endif
}

void printVersion(const char* program) {
    std::printf("%s %s\n"
                "Copyright (c) 2026 the lightcycle authors\n"
                "Free software under the MIT licence: no warranty of any kind.\n",
                program, gameVersion());
}
