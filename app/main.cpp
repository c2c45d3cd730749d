#include <cstring>

#include "app/command_line.h"
#include "app/record.h"
#include "app/window.h"

int main(int argc, char** argv) {
    const int early = readCommandLine(argc, argv);
    if (early >= 0) {
        return early;
    }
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
