// A network game's cost and behaviour, two sessions in one process over the scripted link, both
// players driven by the computer at Normal for 60 seconds of play, at each link condition:
// rollbacks a second and how deep they went, CPU per rollback (mean, 99th percentile, worst),
// frames where the game waited for the other side, and ticks left out to stay in step. Then the
// CPU of a network frame (the session's frame and both views drawn) against a local frame
// (runFrame) on the same offscreen context, all threads of the process. Goal: at most 1.1x.
#include <GL/gl.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "app/frame.h"
#include "game/computer.h"
#include "game/match.h"
#include "game/options.h"
#include "net/handshake.h"
#include "net/secure.h"
#include "net/session.h"
#include "platform/audio_control.h"
#include "platform/clock.h"
#include "platform/clock_control.h"
#include "platform/gl_control.h"
#include "platform/input_control.h"
#include "platform/transport.h"
#include "platform/transport_control.h"
#include "platform/transport_enet.h"
#include "render/cycle_model.h"
#include "render/renderer.h"
#include "render/world_view.h"
#include "sound/voices.h"

namespace {

// A frame is also the step handed to the sessions and the scripted links, so 3600 frames of 1/60 s
// make the 60 seconds that the rates are divided by.
constexpr double frameSeconds = 1.0 / 60;
constexpr int frames = 3600;

NetSession sessions[2]; // a megabyte each
SealState seals[2];     // as a real game has them, so that the bytes counted are the wire's

// Derives both seals directly, with no handshake: each side combines its own key pair with the
// other's public key, and both use the same code. main calls startSecurity first.
void makeSeals() {
    KeyPair host{}, joiner{};
    makeKeyPair(host);
    makeKeyPair(joiner);
    char code[joinCodeSymbols + 1];
    readJoinCode("K7QM-2XPD-9TJH-W", code);
    deriveSealKeys(Role::host, host, joiner.publicKey, code, seals[0]);
    deriveSealKeys(Role::joiner, joiner, host.publicKey, code, seals[1]);
}

// CPU time summed over the threads, not wall time, so it can advance faster than a clock on the
// wall while the driver's threads work. 2 s and 500000000 ns give 2.5.
double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Delay and jitter are milliseconds in one direction; loss is a fraction, so 0.02 is 2%.
struct Condition {
    const char* name;
    double delayMs, jitterMs, loss;
};

platform::LinkConditions linkFor(const Condition& c) {
    platform::LinkConditions l;
    l.delayMs = c.delayMs;
    l.jitterMs = c.jitterMs;
    l.loss = c.loss;
    return l;
}

// Both directions get the same conditions, and a fixed seed goes to the link. Session i takes end
// i and plays side i. No seal is set here; measureCondition attaches its own afterwards.
void startBoth(const Condition& c, uint64_t seed) {
    platform::Transport* ends[2] = {nullptr, nullptr};
    platform::openScriptedLink(linkFor(c), linkFor(c), seed, ends[0], ends[1]);
    computerOptions.skill[0] = ComputerSkill::normal;
    computerOptions.skill[1] = ComputerSkill::normal;
    resetComputerDrivers();
    for (int i = 0; i < 2; ++i) {
        startSession(sessions[i], ends[i], i, defaultInputDelay, 5);
        sessions[i].computerDrives = 1;
    }
}

// The transport pointer is read out of the session, so it is closed before the session itself is
// ended.
void endBoth() {
    for (NetSession& s : sessions) {
        platform::closeTransport(s.transport);
        endSession(s);
    }
}

// Takes a copy, so sorting leaves the caller's samples in order. The index is rounded down: of 20
// values the median is index 9 (0.5 * 19 = 9.5), of 100 the 99th percentile is index 98. Needs q
// from 0 to 1; no samples give 0.
double percentile(std::vector<double> v, double q) {
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))];
}

void measureCondition(const Condition& c) {
    startBoth(c, 7);
    sessions[0].seal = &seals[0];
    sessions[1].seal = &seals[1];
    std::vector<double> rollbackSeconds;
    std::vector<double> corrections;
    const TickInput idle{0, 0, 1};
    for (int f = 0; f < frames; ++f) {
        // The links move once per frame, before either side runs, so both sides see the same link
        // time.
        platform::advanceScriptedLinks(frameSeconds);
        for (NetSession& s : sessions) {
            // The stats keep just the latest rollback's time and correction, so a changed count is
            // the sign that there is a new one to record. A session's frame adds at most one
            // sample.
            const int64_t before = s.stats.rollbacks;
            // Both sessions play in one process, so each has to put its own records back before it
            // runs, or it would go on from the other side's.
            resumeSession(s);
            runSessionFrame(s, frameSeconds, idle);
            if (s.stats.rollbacks != before) {
                rollbackSeconds.push_back(s.stats.lastRollbackSeconds);
                corrections.push_back(s.stats.lastCorrectionUnits);
            }
        }
    }
    const SessionStats& a = sessions[0].stats;
    const SessionStats& b = sessions[1].stats;
    const double seconds = frames * frameSeconds;
    double mean = 0;
    for (double r : rollbackSeconds) {
        mean += r;
    }
    mean = rollbackSeconds.empty() ? 0 : mean / static_cast<double>(rollbackSeconds.size());
    const double worst = rollbackSeconds.empty()
                             ? 0
                             : *std::max_element(rollbackSeconds.begin(), rollbackSeconds.end());
    long depth[5] = {}; // 1-2, 3-4, 5-8, 9-16, deeper
    for (const SessionStats* s : {&a, &b}) {
        // Depth 0 is left out. Both sides add to the same buckets: depth 8 falls in the third, 9
        // in the fourth, 17 in the last.
        for (int d = 1; d <= predictionWindow + 1; ++d) {
            const int bucket = d <= 2 ? 0 : d <= 4 ? 1 : d <= 8 ? 2 : d <= 16 ? 3 : 4;
            depth[bucket] += static_cast<long>(s->rollbackDepths[d]);
        }
    }
    // Rollbacks a second are the mean of the two sides: 300 and 420 over 60 s print as 6.0.
    // Depths, waits and skips are sums of both, and ticks is the side that got least far. a and b
    // refer into the sessions, so the row is printed before endBoth.
    std::printf(
        "| %-22s | %6.1f | %5ld %5ld %5ld %5ld %4ld | %6.1f | %6.1f | %6.1f | %5ld | %5ld | "
        "%6ld | %5.1f %5.1f | %5.2f %5.2f |\n",
        c.name, static_cast<double>(a.rollbacks + b.rollbacks) / 2 / seconds, depth[0], depth[1],
        depth[2], depth[3], depth[4], mean * 1e6, percentile(rollbackSeconds, 0.99) * 1e6,
        worst * 1e6, static_cast<long>(a.waitedFrames + b.waitedFrames),
        static_cast<long>(a.skippedTicks + b.skippedTicks),
        static_cast<long>(std::min(sessions[0].tick, sessions[1].tick)),
        percentile(corrections, 0.5), percentile(corrections, 0.99),
        static_cast<double>(a.bytesSent) / seconds / 1024,
        static_cast<double>(b.bytesSent) / seconds / 1024);
    endBoth();
}

// Microseconds of process CPU per frame: the local game's frame, or side 0's network frame
// with both views drawn the same way (side 1 runs beside it, not counted).
double cpuPerFrame(bool network) {
    double spent = 0;
    const TickInput idle{0, 0, 1};
    if (network) {
        startBoth({"100 ms", 50, 10, 0}, 3);
    } else {
        // No skill is chosen on this path; startBoth set Normal for the conditions measured
        // earlier.
        resetComputerDrivers();
        computerOptions.drives[0] = computerOptions.drives[1] = 1;
        setComputerDrives(0, true);
        setComputerDrives(1, true);
        matchState = matchStateAtStart;
        // After the assignment above, which would otherwise overwrite it.
        matchState.paused = 0;
    }
    for (int f = 0; f < frames; ++f) {
        // The scripted clock counts microseconds; the cast drops the fraction, so a frame is
        // 16666.
        platform::advanceScriptedClock(static_cast<int64_t>(frameSeconds * 1e6));
        platform::advanceScriptedLinks(frameSeconds);
        // Two sessions share this process: side 0's records back before its timed frame.
        if (network) {
            resumeSession(sessions[0]);
        }
        const double start = processSeconds();
        if (network) {
            runSessionFrame(sessions[0], frameSeconds, idle);
            beginFrameDrawing();
            drawBothViews();
        } else {
            runFrame();
        }
        // Inside the timed stretch, so that drawing still queued in the driver is finished and
        // charged to this frame, not to a later one.
        glFinish();
        spent += processSeconds() - start;
        // Side 1 has to keep playing for side 0 to have a partner, but it runs after the reading
        // is taken.
        if (network) {
            resumeSession(sessions[1]);
            runSessionFrame(sessions[1], frameSeconds, idle);
        }
    }
    if (network) {
        endBoth();
    } else {
        // The local game's drivers are switched off again before the network measurement, which
        // has startBoth set up its own.
        setComputerDrives(0, false);
        setComputerDrives(1, false);
    }
    // For example, 7.2 s over 3600 frames is 2000 microseconds.
    return spent / frames * 1e6;
}

// The whole start of a network game over ENet on this machine's loopback: listen, connect,
// hellos, the code's proof and the settings, as the window runs them frame by frame.
void measureHandshake() {
    std::vector<double> times;
    for (int k = 0; k < 20; ++k) {
        const auto started = std::chrono::steady_clock::now();
        // Port 0 leaves the choice of a free port to the system; enetPort then tells the joiner
        // which one it was.
        platform::Transport* host = platform::listenEnet(0, nullptr);
        platform::Transport* joiner =
            host != nullptr ? platform::connectEnet("127.0.0.1", platform::enetPort(host), nullptr)
                            : nullptr;
        // Also true when listening failed, since the joiner is then never opened. Either failure
        // gives up the whole figure, earlier runs included.
        if (joiner == nullptr) {
            platform::closeTransport(host);
            std::printf("no loopback ENet: no handshake figure\n");
            return;
        }
        char code[joinCodeSymbols + 1];
        readJoinCode("K7QM-2XPD-9TJH-W", code);
        const BuildIdentity id{networkProtocol, 42, "bench"};
        // Static, so the lambda below can use them without a capture. They outlive each run, so
        // startHandshake must set them up afresh every time.
        static Handshake h, j;
        startHandshake(h, Role::host, code, id, GameSettings{5, 2});
        startHandshake(j, Role::joiner, code, id, GameSettings{});
        auto done = [] { return h.step == HandshakeStep::done && j.step == HandshakeStep::done; };
        // The limit ends a handshake that never completes: 5000 steps with a 200 microsecond sleep
        // are at least one second.
        for (int step = 0; step < 5000 && !done(); ++step) {
            // Real time, unlike the scripted clock of the other measurements, and one reading
            // serves both sides of the step.
            const double now =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            runHandshake(j, joiner, now);
            runHandshake(h, host, now);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // A run that hit the limit adds no time; it shows as a lower count of runs done.
        if (done()) {
            times.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        }
        platform::closeTransport(joiner);
        platform::closeTransport(host);
    }
    const double worst = times.empty() ? 0.0 : *std::max_element(times.begin(), times.end());
    std::printf("Handshake on loopback over ENet, from listening to both sides done, 20 runs: "
                "median %.1f ms, worst %.1f ms (%zu of 20 done)\n\n",
                percentile(times, 0.5) * 1e3, worst * 1e3, times.size());
}

} // namespace

// The scripted clock, input and deviceless audio are chosen before anything that uses them starts.
// The handshake and link table need no OpenGL, so they are printed even where no context can be
// made; the exit code is then 1.
int main() {
    platform::useScriptedClock();
    platform::useScriptedInput(false);
    platform::useAudioWithoutDevice();
    initSound();
    startSecurity();
    makeSeals();
    measureHandshake();

    std::printf("Two sessions, the computer (Normal) driving both, %d frames at 60 Hz; input delay "
                "%d ticks.\n\n",
                frames, defaultInputDelay);
    std::printf(
        "| condition (each way)   | rb/s   | depth 1-2  3-4  5-8 9-16  >16 | mean us | p99 us "
        "| worst us | waited | skipped | ticks | correction p50 p99 units | KiB/s sealed 1>2 2>1 "
        "|\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|\n");
    const Condition conditions[] = {
        {"none", 0, 0, 0},
        {"20 ms, jitter 5", 20, 5, 0},
        {"50 ms, jitter 10", 50, 10, 0},
        {"100 ms, jitter 20", 100, 20, 0},
        {"150 ms, jitter 30", 150, 30, 0},
        {"30 ms, 2% loss", 30, 5, 0.02},
        {"30 ms, 10% loss", 30, 5, 0.10},
    };
    for (const Condition& c : conditions) {
        measureCondition(c);
    }

    platform::OffscreenGl gl(640, 480);
    if (!gl.ok()) {
        std::printf("\nno OpenGL context: no frame CPU figures\n");
        return 1;
    }
    initRenderer();
    resizeViewport(640, 480);
    buildCycleModels();
    // Read after the scripted clock was chosen, so that it is that clock's frequency which
    // runFrame works with.
    frameClock.frequency = platform::queryPerformanceFrequency();
    const double local = cpuPerFrame(false);
    const double network = cpuPerFrame(true);
    // The ratio is network over local: 2000 and 2100 microseconds give 1.05x, within the goal. The
    // goal is printed, not enforced, so the exit code is 0 either way.
    std::printf("\nCPU per frame, all threads, 640 x 480 offscreen: local %.0f us, network %.0f us "
                "(100 ms each way): %.2fx (goal: at most 1.1x)\n",
                local, network, network / local);
    return 0;
}
