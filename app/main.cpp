#include <cstring>

#include "app/record.h"
#include "app/window.h"

int main(int argc, char** argv) {
    // --record FILE: the game is written down as a script that lightcycle-replay plays again.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--record") == 0) {
            startRecording(argv[i + 1]);
        }
    }
    int exitCode = winMain();
    finishRecording();
    platform::closeWindowSystem();
    return exitCode;
}
