#include <cstring>

#include "app/record.h"
#include "app/window.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        // --record FILE: the game is written down as a script that lightcycle-replay plays again.
        if (std::strcmp(argv[i], "--record") == 0 && i + 1 < argc) {
            startRecording(argv[i + 1]);
        }
        if (std::strcmp(argv[i], "--fullscreen") == 0) {
            platform::openWindowsFullscreen(true);
        }
    }
    int exitCode = winMain();
    finishRecording();
    platform::closeWindowSystem();
    return exitCode;
}
