#include "platform/clock_backend.h"
#include "platform/clock_control.h"

#include <vector>

namespace platform {

namespace {
// Program start: zero, and it counts what is added even before the clock is switched to it.
int64_t scriptedCount = 0;
int64_t scriptedCountsPerSecond = 1000000;
std::vector<int64_t> readSteps; // the steps of the coming readings, from nextReadStep on
size_t nextReadStep = 0;

// Wrapping addition: a hand-made script can ask for any count without undefined overflow.
void addCounts(int64_t counts) {
    scriptedCount =
        static_cast<int64_t>(static_cast<uint64_t>(scriptedCount) + static_cast<uint64_t>(counts));
}

int64_t scriptedCounter() {
    if (nextReadStep < readSteps.size()) {
        addCounts(readSteps[nextReadStep++]);
    }
    return scriptedCount;
}

int64_t scriptedFrequency() {
    return scriptedCountsPerSecond;
}
} // namespace

const ClockBackend scriptedClockBackend{"scripted", scriptedCounter, scriptedFrequency};

void useScriptedClock() {
    selectClockBackend(scriptedClockBackend.name);
}

void advanceScriptedClock(int64_t counts) {
    addCounts(counts);
}

void setScriptedFrequency(int64_t countsPerSecond) {
    scriptedCountsPerSecond = countsPerSecond;
}

void queueScriptedReadSteps(const int64_t* steps, size_t count) {
    while (nextReadStep < readSteps.size()) {
        addCounts(readSteps[nextReadStep++]);
    }
    readSteps.assign(steps, steps + count);
    nextReadStep = 0;
}

} // namespace platform
