#include "app/command_line.h"
#include "app/network.h"
#include "app/record.h"
#include "app/window.h"
#include "platform/controls.h"

int main(int argc, char** argv) {
    const int early = readCommandLine(argc, argv);
    if (early >= 0) {
        return early;
    }
    // --record FILE: the game is written down as a script that lightcycle-replay plays again;
    // a network game by its confirmed ticks, as the window's passes hold only one side of it.
    const bool network = commandLine.host || commandLine.joinHost[0] != '\0';
    if (commandLine.recordPath != nullptr) {
        if (network) {
            startNetworkRecording(commandLine.recordPath);
        } else {
            startRecording(commandLine.recordPath);
        }
    }
    // The player's own keys, if they changed any. Only the game reads them: the replay tool
    // plays the key codes a recording holds, whatever this machine's file says.
    platform::loadControls();
    if (commandLine.fullscreen) {
        platform::openWindowsFullscreen(true);
    }
    // A busy port or a name with no address is said before any window opens.
    if (network && !startNetworkGameFromCommandLine(commandLine.host, commandLine.joinHost,
                                                    commandLine.port, commandLine.code)) {
        finishRecording();
        return networkExitStatus();
    }
    if (network && commandLine.host) {
        showHostDialog();
    }
    int exitCode = winMain();
    // A network game asked for on the command line that could not begin ends the program so.
    if (networkExitStatus() > 0) {
        exitCode = networkExitStatus();
    }
    finishRecording();
    platform::closeWindowSystem();
    return exitCode;
}
