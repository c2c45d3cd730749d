#include "app/command_line.h"
#include "app/record.h"
#include "app/window.h"

int main(int argc, char** argv) {
    const int early = readCommandLine(argc, argv);
    if (early >= 0) {
        return early;
    }
    // --record FILE: the game is written down as a script that lightcycle-replay plays again.
    if (commandLine.recordPath != nullptr) {
        startRecording(commandLine.recordPath);
    }
    if (commandLine.fullscreen) {
        platform::openWindowsFullscreen(true);
    }
    int exitCode = winMain();
    finishRecording();
    platform::closeWindowSystem();
    return exitCode;
}
