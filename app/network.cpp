#include "app/network.h"

#include <cstdio>

#include "app/frame.h"
#include "game/camera.h"
#include "game/camera_volumes.h"
#include "game/cycle.h"
#include "game/match.h"
#include "game/options.h"
#include "game/player_one.h"
#include "game/player_two.h"
#include "input/devices.h"
#include "platform/menu.h"
#include "platform/transport.h"
#include "render/overlay.h"
#include "render/renderer.h"
#include "render/world_view.h"

namespace {

// How this machine shows the game: its player's pause and the direction its camera last
// snapped to.
struct NetworkView {
    bool localReady; // this machine's player is not pausing (ESC), as the window says
    Direction shownDirection;
};
NetworkView networkView{};

// What this machine's player does this tick: any turn control of either seat, and ready while
// the game is not paused here (ESC).
TickInput localTickInput() {
    const InputState& in = inputState;
    TickInput t{};
    t.left = in.mouse.rgbButtons[0] != 0 || in.joystick.rgbButtons[0] != 0 || in.keys[keyComma] != 0
                 ? 1
                 : 0;
    t.right =
        in.mouse.rgbButtons[1] != 0 || in.joystick.rgbButtons[1] != 0 || in.keys[keyPeriod] != 0
            ? 1
            : 0;
    t.ready = networkView.localReady ? 1 : 0;
    return t;
}

// This machine's camera, from the state it shows: its own snap, aim and zoom.
void presentCamera(double dt) {
    const int seat = netSession.local;
    CameraState& camera = cameras[seat];
    if (directions[seat] != networkView.shownDirection) {
        if (networkView.shownDirection >= 0 && gameOptions.snapCamera[seat] == 1) {
            camera.yaw =
                seat == 0 ? snapYawPlayerOne(directions[seat]) : snapYawPlayerTwo(directions[seat]);
        }
        networkView.shownDirection = directions[seat];
    }
    if (matchState.paused != 1) {
        const float step = static_cast<float>(dt);
        if (seat == 0) {
            zoomPlayerOne(camera, step);
            aimPlayerOne(camera, readMouseAim());
        } else {
            zoomPlayerTwo(camera, step);
            aimPlayerTwo(camera, step);
        }
    }
    buildCameraRotation(camera);
    placeCameraEye(camera, cycles[seat], directions[seat]);
}

// The one view in the whole window. An explosion and a score wait until the crash is confirmed
// by both machines' inputs: a crash a late turn undoes is not shown going off.
void drawNetworkView() {
    const int p = netSession.local + 1;
    const RulesSnapshot& confirmed = confirmedState(netSession);
    applyCameraVolumes(gameOptions.cameraDistance);
    beginFrameDrawing();
    drawWorldScene(p);
    for (int q = 1; q <= 2; ++q) {
        if (explosionShows(q) && confirmed.match.crashed[q - 1] == 1) {
            drawExplosion(q);
        }
    }
    endWorldView();
    drawPausePlaque(p);
    MatchState& m = matchState;
    const MatchState shown = m;
    m.score[0] = confirmed.match.score[0];
    m.score[1] = confirmed.match.score[1];
    m.won[0] = confirmed.match.won[0];
    m.won[1] = confirmed.match.won[1];
    drawWinnerPlaqueAndScore(p);
    drawOtherScore(p);
    m = shown;
}

void noteWhilePlaying() {
    const NetSession& s = netSession;
    // The game's own measure recovers at once after a stall; the transport's until the first.
    const int measured = roundTripMs(s.roundTrip);
    const int rtt = measured >= 0 ? measured : platform::transportRoundTripMs(networkTransport());
    const bool theyAreReady = latestRemoteInput(s).ready == 1;
    char note[160];
    if (s.silentSeconds > connectionInterruptedAfter) {
        std::snprintf(note, sizeof note, "connection interrupted");
    } else if (s.queue.remoteKnown <= s.delay) {
        std::snprintf(note, sizeof note, "synchronising");
    } else if (!networkView.localReady && s.computerDrives != 1) {
        std::snprintf(note, sizeof note, "%d ms \xc2\xb7 press ESC when ready", rtt);
    } else if (!theyAreReady) {
        std::snprintf(note, sizeof note, "%d ms \xc2\xb7 waiting for the other player", rtt);
    } else {
        // A computer-driven side is always ready: ESC does not pause it, and the bar says why.
        std::snprintf(note, sizeof note, "%d ms%s%s", rtt,
                      s.computerDrives == 1 ? " \xc2\xb7 the computer plays for you" : "",
                      s.stats.waitedFrames > 0 && s.tick == s.queue.remoteKnown + predictionWindow
                          ? " \xc2\xb7 waiting"
                          : "");
    }
    platform::setMenuBarNote(note);
}

} // namespace

void runNetworkFrame(bool localReady) {
    networkView.localReady = localReady;
    const bool wasPlaying = networkStep() == NetworkStep::playing;
    double dt = 0;
    if (!advanceNetworkGame(dt)) {
        viewPlacement.wholeWindow = 0;
        runFrame();
        return;
    }
    if (!wasPlaying) {
        networkView.shownDirection = -1;
        viewPlacement.wholeWindow = 1;
        platform::closeHostDialog();
    }
    readKeyboard();
    readMouse();
    readJoystick();
    runSessionFrame(netSession, dt, localTickInput());
    if (endBrokenNetworkGame()) {
        viewPlacement.wholeWindow = 0;
        return;
    }
    presentCamera(dt);
    drawNetworkView();
    noteWhilePlaying();
}

void showHostDialog() {
    if (networkStep() == NetworkStep::off || networkJoinLine()[0] == '\0') {
        return;
    }
    char reach[320];
    std::snprintf(reach, sizeof reach,
                  "This machine is reached directly: on this network at the address above; "
                  "across the internet only where its router forwards UDP port %u to it.",
                  networkPort());
    platform::openHostDialog(networkJoinCode(), networkJoinLine(), reach);
}
