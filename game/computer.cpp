#include "game/computer.h"

#include <algorithm>
#include <cmath>

#include "game/computer_policies.h"
#include "game/computer_turn.h"
#include "game/cycle.h"
#include "game/match.h"
#include "input/devices.h"
#include "platform/random.h"

// Program start; written by the command line and the menu.
ComputerOptions computerOptions = computerOptionsAtStart;

namespace {

using platform::nextRandom;

uint64_t streamFor(uint64_t seed, int player, int32_t match) {
    uint64_t s = seed ^ (0xA0761D6478BD642Full * static_cast<uint64_t>(player + 1)) ^
                 (0xE7037ED1A0B428DBull * static_cast<uint64_t>(match));
    nextRandom(s);
    return s;
}

// What one driver remembers between frames.
struct ComputerDriver {
    double clock;         // game seconds this driver has seen pass
    double lastTurnAt;    // clock at its last press
    double pendingAt;     // clock at which the pending turn is pressed
    ComputerTurn pending; // decided, waiting for the reaction delay
    uint8_t holding;      // a button was pressed last frame: released before the next press
    uint8_t counting;     // the frame before ran the game, so its step counts
    uint8_t roundLive;    // 0 until a round without a crash is seen
    int32_t plannedIndex; // the open segment the pending turn was decided on
    int32_t matchNumber;  // games begun while driving, for the seed
    uint64_t random;      // seeded random stream
    float ride;           // Hard's look down each move this round; 0 until it draws one
    double roundBegan;    // clock as this round began
    float lastStep;       // the step of the frame before
    uint16_t unevenFor;   // frames to go before the frames count as even again
};

// Program start; each is wiped when it is switched on.
ComputerDriver computerDrivers[2];

// Program start: the drivers decide. Set by replayComputerPresses.
bool pressesReplayed = false;

void releaseTurnInputs(int player) {
    if (player == 0) {
        inputState.mouse.rgbButtons[0] = 0;
        inputState.mouse.rgbButtons[1] = 0;
    } else {
        inputState.keys[keyComma] = 0;
        inputState.keys[keyPeriod] = 0;
        inputState.joystick.rgbButtons[0] = 0;
        inputState.joystick.rgbButtons[1] = 0;
    }
}

void pressTurn(int player, ComputerTurn turn) {
    const int left = turn == ComputerTurn::left ? 1 : 0;
    if (player == 0) {
        inputState.mouse.rgbButtons[left ? 0 : 1] = 0x80;
    } else {
        inputState.keys[left ? keyComma : keyPeriod] = 0x80;
    }
}

ComputerDriver freshDriver(int player) {
    ComputerDriver d{};
    d.lastTurnAt = -1e9;
    d.pending = ComputerTurn::straight;
    d.plannedIndex = -1;
    d.random = streamFor(computerOptions.seed, player, 0);
    return d;
}

// The frames' steps are floats, so five steps of 0.0099999998 s fall 2 ns short of 0.05 s: a
// press counts as due once the clock is this close to its time, far less than any frame.
constexpr double clockTolerance = 1e-5;

bool reached(double clock, double at) {
    return clock + clockTolerance >= at;
}

// The time from now to the frame in which a press due at pressAt is made, if the frames go on
// as the last one went: the decision plans for where the cycle is then, not a frame short of it.
double leadToFrame(double clock, double pressAt) {
    const double step = frameClock.stepPlayerOne;
    const double wait = pressAt - clock;
    if (!(step > 0.0) || wait <= clockTolerance) {
        return std::max(wait, 0.0);
    }
    return std::ceil((wait - clockTolerance) / step) * step;
}

// Frames whose steps differ by more than this are uneven; after such a frame, this many frames
// must pass before they count as even again.
constexpr float unevenStep = 1e-6f;
constexpr uint16_t unevenFrames = 120;

// One frame of player p's driver: its turn inputs become the driver's.
void drivePlayer(int p) {
    ComputerDriver& driver = computerDrivers[p];
    releaseTurnInputs(p);
    // The step measured in the frame before is the game time that has passed since.
    if (driver.counting == 1) {
        driver.clock += frameClock.stepPlayerOne;
        // Frames that differ can bring a press a frame early: for the next two seconds or so a
        // turn is looked at a frame early as well.
        const float step = frameClock.stepPlayerOne;
        if (driver.lastStep > 0.0f && std::abs(step - driver.lastStep) > unevenStep) {
            driver.unevenFor = unevenFrames;
        } else if (driver.unevenFor > 0) {
            driver.unevenFor--;
        }
        driver.lastStep = step;
    }
    driver.counting = matchState.paused == 0 ? 1 : 0;
    if (matchState.paused != 0) {
        driver.holding = 0;
        return;
    }
    if (matchState.crashed[0] == 1 || matchState.crashed[1] == 1) {
        driver.pending = ComputerTurn::straight;
        driver.holding = 0;
        driver.roundLive = 0;
        return;
    }
    if (driver.roundLive == 0) {
        driver.roundLive = 1;
        driver.lastTurnAt = -1e9;
        driver.pending = ComputerTurn::straight;
        // A new game: its own random stream, the same each time the match is replayed.
        if (matchState.score[0] == 0 && matchState.score[1] == 0) {
            driver.matchNumber++;
            driver.random = streamFor(computerOptions.seed, p, driver.matchNumber);
        }
        driver.roundBegan = driver.clock;
        if (computerOptions.skill[p] == ComputerSkill::hard) {
            driver.ride = drawHardRide(driver.random);
        }
    }
    // A held button must come up before it can turn again.
    if (driver.holding == 1) {
        driver.holding = 0;
        return;
    }
    const ComputerSkill skill = computerOptions.skill[p];
    const ComputerSkillTraits traits = computerSkillTraits(skill);
    if (driver.pending != ComputerTurn::straight) {
        if (trails[p].openIndex != driver.plannedIndex) {
            driver.pending = ComputerTurn::straight; // the round was reset under it
        } else if (reached(driver.clock, driver.pendingAt) &&
                   reached(driver.clock - driver.lastTurnAt, traits.minTurnGap)) {
            pressTurn(p, driver.pending);
            driver.holding = 1;
            driver.lastTurnAt = driver.clock;
            driver.pending = ComputerTurn::straight;
            return;
        } else {
            return;
        }
    }
    const double pressAt =
        std::max(driver.clock + traits.reactionDelay, driver.lastTurnAt + traits.minTurnGap);
    const ComputerTurn turn = chooseComputerTurn(
        p, skill, static_cast<float>(leadToFrame(driver.clock, pressAt)), driver.random);
    if (turn != ComputerTurn::straight) {
        driver.pending = turn;
        driver.pendingAt = pressAt;
        driver.plannedIndex = trails[p].openIndex;
    }
}

} // namespace

void setComputerDrives(int player, bool on) {
    computerOptions.drives[player] = on ? 1 : 0;
    if (on) {
        computerDrivers[player] = freshDriver(player);
    }
}

ComputerTurn chooseComputerTurn(int player, ComputerSkill skill, float lead, uint64_t& random) {
    const ComputerDriver& driver = computerDrivers[player];
    const DriverRound round{.live = driver.roundLive == 1,
                            .seconds = driver.clock - driver.roundBegan,
                            .ride = driver.ride,
                            .uneven = driver.unevenFor > 0};
    return decideComputerTurn(player, skill, lead, round, random);
}

void driveComputerPlayers() {
    if (pressesReplayed) {
        return;
    }
    for (int p = 0; p < 2; ++p) {
        if (computerOptions.drives[p] == 1) {
            drivePlayer(p);
        }
    }
}

void replayComputerPresses(bool on) {
    pressesReplayed = on;
}

TickInput computerTickInput(int player) {
    const int p = player == 1 ? 1 : 0;
    drivePlayer(p);
    const bool left = p == 0 ? inputState.mouse.rgbButtons[0] != 0 : inputState.keys[keyComma] != 0;
    const bool right =
        p == 0 ? inputState.mouse.rgbButtons[1] != 0 : inputState.keys[keyPeriod] != 0;
    releaseTurnInputs(p);
    return TickInput{.left = left ? uint8_t{1} : uint8_t{0},
                     .right = right ? uint8_t{1} : uint8_t{0},
                     .ready = 1};
}

void resetComputerDrivers() {
    computerDrivers[0] = ComputerDriver{};
    computerDrivers[1] = ComputerDriver{};
}
