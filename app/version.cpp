#include "app/version.h"

// The build file defines the text for this one source, so that a new commit rebuilds only this.
const char* gameVersion() {
#ifdef LIGHTCYCLE_VERSION_TEXT
    return LIGHTCYCLE_VERSION_TEXT;
#else
    return "unknown";
#endif
}
