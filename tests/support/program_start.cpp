/*
 * Puts the game's global records back by assignment, from the AtStart values or from freshly
 * initialised objects, and leaves the drivers, menu hint and instruction keys to functions of
 * their own.
 */
#include "tests/support/program_start.h"

#include "app/instructions.h"
#include "app/menu.h"
#include "game/camera.h"
#include "game/computer.h"
#include "game/cycle.h"
#include "game/match.h"
#include "game/options.h"
#include "game/steering.h"
#include "input/devices.h"
#include "platform/controls.h"

void resetToProgramStart() {
    matchState = matchStateAtStart;
    frameClock = frameClockAtStart;
    gameOptions = gameOptionsAtStart;
    computerOptions = computerOptionsAtStart;
    for (int i = 0; i < 2; ++i) {
        cycles[i] = CycleState{};
        directions[i] = 0;
        trails[i] = Trail{};
        cameras[i] = cameraAtStart;
        turnLatches[i] = turnLatchesAtStart;
    }
    resetComputerDrivers();
    resetMenuBarHint();
    inputState = InputState{};
    platform::controls = platform::defaultControls();
    // Comes after the default controls are in place, not those of an earlier test.
    updateInstructionKeys();
}
