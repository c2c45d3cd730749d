// One side of a join in the network lab: meets the other through the MQTT broker by the code
// alone, and with "ice" goes on to connect over ICE and trade datagrams and reliable messages
// for a while, as a game would, driven frame by frame. Prints what happened, one line a step:
//   lightcycle-lab-peer meet|ice host|joiner CODE BROKER PORT [options]
// options: --stun ADDRESS, --turn USER:PASSWORD@ADDRESS, --relay-only, --map (the host asks its
// router for a forward first), --seconds N (of play),
// --bound N (seconds to connect), --frame-ms N. Exit status 0 when all went as it should.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>

#include "net/meeting.h"
#include "net/router_map.h"
#include "platform/transport_ice.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    bool ice = false;
    bool host = false;
    std::string code;
    net::MeetingPlace broker;
    platform::IceSettings iceSettings;
    double seconds = 3;
    double bound = 12;
    int frameMs = 16;
    bool map = false; // the host asks its router to forward its port first
};

Clock::time_point started;

long elapsedMs() {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count());
}

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

long interfaceBytes(const char* direction) {
    std::ifstream in(std::string("/sys/class/net/eth0/statistics/") + direction + "_bytes");
    long bytes = 0;
    in >> bytes;
    return bytes;
}

bool parse(int argc, char** argv, Options& options) {
    if (argc < 6) {
        return false;
    }
    options.ice = std::strcmp(argv[1], "ice") == 0;
    options.host = std::strcmp(argv[2], "host") == 0;
    options.code = argv[3];
    options.broker.host = argv[4];
    options.broker.port = std::atoi(argv[5]);
    options.iceSettings.controlling = !options.host;
    for (int i = 6; i < argc; ++i) {
        const std::string option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (option == "--relay-only") {
            options.iceSettings.relayOnly = true;
            continue;
        }
        if (option == "--map") {
            options.map = true;
            continue;
        }
        if (value == nullptr) {
            return false;
        }
        ++i;
        if (option == "--stun") {
            options.iceSettings.stunAddress = value;
        } else if (option == "--turn") {
            const std::string text = value;
            const size_t colon = text.find(':'), at = text.rfind('@');
            if (colon == std::string::npos || at == std::string::npos || at < colon) {
                return false;
            }
            options.iceSettings.turnUser = text.substr(0, colon);
            options.iceSettings.turnPassword = text.substr(colon + 1, at - colon - 1);
            options.iceSettings.turnAddress = text.substr(at + 1);
        } else if (option == "--seconds") {
            options.seconds = std::atof(value);
        } else if (option == "--bound") {
            options.bound = std::atof(value);
        } else if (option == "--frame-ms") {
            options.frameMs = std::atoi(value);
        } else {
            return false;
        }
    }
    return true;
}

void nextFrame(const Options& options) {
    std::this_thread::sleep_for(std::chrono::milliseconds(options.frameMs));
}

bool pastBound(const Options& options) {
    return elapsedMs() > options.bound * 1000;
}

// The meeting alone: the host leaves a note and waits for an answer; the joiner takes the
// note and answers it.
int meetOnly(const Options& options) {
    net::openMeeting(options.broker, options.code,
                     options.host ? net::MeetingSender::host : net::MeetingSender::joiner);
    if (options.host) {
        net::leaveMeetingNote("offer from the host");
    }
    bool answered = false;
    while (!pastBound(options)) {
        net::serviceMeeting();
        if (net::meetingState() == net::MeetingState::failed) {
            say("failed " + net::meetingFailure());
            return 1;
        }
        std::string blob;
        if (net::takeMeetingNote(blob)) {
            say((options.host ? "answer " : "offer ") + blob + " " + std::to_string(elapsedMs()));
            if (options.host) {
                net::closeMeeting();
                return 0;
            }
            net::leaveMeetingNote("answer from the joiner");
            answered = true;
        }
        if (answered && net::meetingState() == net::MeetingState::connected) {
            // Long enough for the answer to leave before the client goes.
            for (int i = 0; i < 20; ++i) {
                net::serviceMeeting();
                nextFrame(options);
            }
            say("answered");
            net::closeMeeting();
            return 0;
        }
        nextFrame(options);
    }
    say("failed nothing came in time, " + std::to_string(net::meetingRefusedNotes()) +
        " notes refused");
    net::closeMeeting();
    return 1;
}

// The host's forward through its router, on the port its ICE agent will gather on, asked while
// the frames run; the way does not wait for it beyond its bound.
platform::IceSettings mapThePort(const Options& options) {
    platform::IceSettings settings = options.iceSettings;
    if (!options.map) {
        return settings;
    }
    settings.localPort = static_cast<uint16_t>(42000 + getpid() % 1000);
    net::startRouterMap(settings.localPort, 600);
    while (net::routerMapState() == net::RouterMapState::asking) {
        nextFrame(options);
    }
    if (net::routerMapState() == net::RouterMapState::mapped) {
        const net::RouterMapping mapping = net::routerMapping();
        say("mapped " + mapping.publicAddress + ":" + std::to_string(mapping.publicPort) + " " +
            std::to_string(elapsedMs()));
    } else {
        say("not mapped " + net::routerMapFailure());
    }
    return settings;
}

int joinOverIce(const Options& options) {
    const char* error = nullptr;
    const platform::IceSettings settings = mapThePort(options);
    platform::Transport* endpoint = platform::openIce(settings, &error);
    if (endpoint == nullptr) {
        say(std::string("failed ") + error);
        return 1;
    }
    net::openMeeting(options.broker, options.code,
                     options.host ? net::MeetingSender::host : net::MeetingSender::joiner);
    bool left = false, haveRemote = false;
    long remoteAt = 0;
    uint8_t buffer[platform::maxDatagramSize];
    // What arrives, counted from the first: the other side may be connected and sending while
    // this one still waits for its component to say so.
    uint32_t received = 0, reliableInOrder = 0;
    bool reliableOutOfOrder = false;
    constexpr size_t messageSize = 48;
    auto takeArrivals = [&] {
        size_t size;
        while ((size = platform::receiveDatagram(endpoint, buffer, sizeof buffer)) > 0) {
            if (buffer[0] == 'd' && size == messageSize) {
                ++received;
            } else if (buffer[0] == 'r' && size == 2) {
                if (buffer[1] == reliableInOrder + 1) {
                    ++reliableInOrder;
                } else {
                    reliableOutOfOrder = true;
                }
            }
        }
    };
    // Meeting and checks, until a pair works.
    while (platform::transportState(endpoint) == platform::TransportState::connecting) {
        if (pastBound(options)) {
            say("failed no pair connected in " + std::to_string(elapsedMs()) + " ms" +
                (haveRemote ? "" : " (the other side's candidates never came)"));
            platform::closeTransport(endpoint);
            net::closeMeeting();
            return 1;
        }
        net::serviceMeeting();
        if (net::meetingState() == net::MeetingState::failed) {
            say("failed " + net::meetingFailure());
            platform::closeTransport(endpoint);
            return 1;
        }
        const std::string local = platform::iceLocalCandidates(endpoint);
        std::string remote;
        if (!haveRemote && net::takeMeetingNote(remote)) {
            haveRemote = platform::setIceRemoteCandidates(endpoint, remote);
            remoteAt = elapsedMs();
            say("remote " + std::to_string(remoteAt) + " " + std::to_string(remote.size()));
        }
        if (!left && !local.empty() && (options.host || haveRemote)) {
            left = net::leaveMeetingNote(local);
            if (left) {
                say("gathered " + std::to_string(elapsedMs()) + " " + std::to_string(local.size()));
            }
        }
        takeArrivals();
        nextFrame(options);
    }
    if (platform::transportState(endpoint) != platform::TransportState::connected) {
        say("failed every pair failed after " + std::to_string(elapsedMs()) + " ms");
        platform::closeTransport(endpoint);
        net::closeMeeting();
        return 1;
    }
    const long connectedAt = elapsedMs();
    net::closeMeeting();
    // Play: a datagram a frame of a game message's size, and twenty reliable messages that
    // must come in order.
    const long sentBefore = interfaceBytes("tx"), receivedBefore = interfaceBytes("rx");
    const Clock::time_point playStart = Clock::now();
    uint32_t sent = 0, reliableSent = 0;
    std::string pathSeen;
    while (Clock::now() - playStart < std::chrono::duration<double>(options.seconds) &&
           platform::transportState(endpoint) == platform::TransportState::connected) {
        uint8_t message[messageSize] = {'d'};
        std::memcpy(message + 1, &sent, sizeof sent);
        if (platform::sendDatagram(endpoint, message, sizeof message)) {
            ++sent;
        }
        if (reliableSent < 20) {
            const uint8_t reliable[2] = {'r', static_cast<uint8_t>(reliableSent + 1)};
            if (platform::sendReliable(endpoint, reliable, sizeof reliable)) {
                ++reliableSent;
            }
        }
        takeArrivals();
        pathSeen = platform::icePathName(platform::icePath(endpoint));
        nextFrame(options);
    }
    const double played = std::chrono::duration<double>(Clock::now() - playStart).count();
    const long sentBytes = interfaceBytes("tx") - sentBefore;
    const long receivedBytes = interfaceBytes("rx") - receivedBefore;
    const int roundTrip = platform::transportRoundTripMs(endpoint);
    char line[512];
    std::snprintf(line, sizeof line,
                  "connected %ld after-remote %ld path %s pair %s rtt %d datagrams %u/%u "
                  "reliable %u%s wire-out %.0f B/s wire-in %.0f B/s",
                  connectedAt, connectedAt - remoteAt, pathSeen.c_str(),
                  platform::icePairKinds(endpoint).c_str(), roundTrip, received, sent,
                  reliableInOrder, reliableOutOfOrder ? " out-of-order" : "", sentBytes / played,
                  receivedBytes / played);
    say(line);
    const bool stillConnected =
        platform::transportState(endpoint) == platform::TransportState::connected;
    // The other side may have connected a little later: it plays on until its own time is up.
    const Clock::time_point lingerEnd = Clock::now() + std::chrono::seconds(1);
    while (Clock::now() < lingerEnd) {
        while (platform::receiveDatagram(endpoint, buffer, sizeof buffer) > 0) {
        }
        nextFrame(options);
    }
    const Clock::time_point closing = Clock::now();
    platform::closeTransport(endpoint);
    net::stopRouterMap();
    say("closed in " +
        std::to_string(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - closing).count()) +
        " ms");
    return stillConnected && received > 0 && reliableInOrder == 20 && !reliableOutOfOrder ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: lightcycle-lab-peer meet|ice host|joiner CODE BROKER PORT "
                     "[--stun ADDRESS] [--turn USER:PASSWORD@ADDRESS] [--relay-only] [--map] "
                     "[--seconds N] [--bound N] [--frame-ms N]\n");
        return 2;
    }
    started = Clock::now();
    return options.ice ? joinOverIce(options) : meetOnly(options);
}
