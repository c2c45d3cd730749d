// Any file under a WAV's name: the loader either makes a voice of it or refuses it cleanly,
// and a refused load leaves every slot free.
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_input_file.h"
#include "sound/voices.h"
#include "sound/wav.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    initSound();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!writeFuzzInput(data, size)) {
        return 0;
    }
    int handle = loadSound(fuzzInputPath().c_str());
    // Only a load that succeeded holds a slot, and it is the one it returned.
    for (const SoundSlot& slot : soundSlots) {
        bool taken = slot.inUse != 0 || slot.buffer != nullptr;
        if (taken != (slot.index == handle)) {
            std::abort();
        }
    }
    if (handle >= 0) {
        // A loaded voice plays and stops like any other; a fresh table for the next input.
        playSound(handle, 0);
        getSoundStatus(handle);
        stopSound(handle);
        initSound();
    }
    return 0;
}
