#include "platform/transport_ice.h"

#include "platform/transport_backend.h"

#include <nice/agent.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <thread>
#include <vector>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// The first byte of every datagram between two ICE endpoints.
enum Frame : uint8_t {
    datagramFrame = 1, // then the message
    reliableFrame = 2, // then its number (4 bytes) and the message
    ackFrame = 3,      // every reliable message up to this number (4 bytes) has arrived
    pingFrame = 4,     // then the sender's clock (8 bytes), to come back in a pong
    pongFrame = 5,
    byeFrame = 6, // the peer closed
};
constexpr size_t numberSize = 4;
constexpr size_t maxFrameSize = 1 + numberSize + maxDatagramSize;

// Bounds, as the ENet backend's: messages waiting to be read, reliable ones unacknowledged,
// GLib dispatches per service, and the other side's text.
constexpr size_t receiveQueueLimit = 256;
constexpr size_t maxReliableOnTheWay = 64;
constexpr int iterationsPerService = 512;
constexpr size_t maxCandidateText = 4096;

constexpr auto pingInterval = std::chrono::milliseconds(250);
constexpr auto silenceLimit = std::chrono::seconds(5);
constexpr auto closeBound = std::chrono::milliseconds(500); // TURN's deallocation, at most

struct Arrival {
    uint16_t size;
    uint8_t bytes[maxDatagramSize];
};

struct Unacked {
    uint32_t number;
    std::vector<uint8_t> frame;
};

struct IceEnd {
    Transport transport;
    GMainContext* context;
    NiceAgent* agent;
    guint stream;
    bool gathered;
    bool remoteSet;
    std::string localText;
    TransportState state;
    std::vector<Arrival> ring; // receiveQueueLimit of them
    size_t first, count;
    bool servicedSinceEmpty;
    uint32_t nextNumber;   // of this side's next reliable message
    uint32_t nextExpected; // of the peer's
    bool ackDue;
    std::deque<Unacked> unacked;
    Clock::time_point lastResend, lastPing, lastHeard;
    int roundTripMs;
    IcePath path;
    std::string pairKinds;
    bool closeDone;
};

IceEnd& endOf(Transport* transport) {
    return *static_cast<IceEnd*>(transport->state);
}

void putNumber(uint8_t* at, uint64_t value, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) {
        at[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

uint64_t getNumber(const uint8_t* at, size_t bytes) {
    uint64_t value = 0;
    for (size_t i = 0; i < bytes; ++i) {
        value |= static_cast<uint64_t>(at[i]) << (8 * i);
    }
    return value;
}

int64_t clockMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
        .count();
}

bool sendFrame(IceEnd& end, const uint8_t* frame, size_t size) {
    return nice_agent_send(end.agent, end.stream, 1, static_cast<guint>(size),
                           reinterpret_cast<const gchar*>(frame)) == static_cast<gint>(size);
}

void sendShort(IceEnd& end, Frame kind, uint64_t value, size_t bytes) {
    uint8_t frame[1 + 8];
    frame[0] = kind;
    putNumber(frame + 1, value, bytes);
    sendFrame(end, frame, 1 + bytes);
}

bool queueArrival(IceEnd& end, const uint8_t* bytes, size_t size) {
    if (end.count == receiveQueueLimit || size == 0) {
        return false;
    }
    Arrival& slot = end.ring[(end.first + end.count) % receiveQueueLimit];
    slot.size = static_cast<uint16_t>(size);
    std::memcpy(slot.bytes, bytes, size);
    ++end.count;
    return true;
}

// Called inside the context's iteration, on the frame's thread. Nothing arriving is trusted:
// a frame of another shape or size is dropped.
void onReceive(NiceAgent*, guint, guint, guint size, gchar* text, gpointer data) {
    IceEnd& end = *static_cast<IceEnd*>(data);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    if (size < 1 || size > maxFrameSize || end.state == TransportState::closed) {
        return;
    }
    end.lastHeard = Clock::now();
    switch (bytes[0]) {
    case datagramFrame:
        queueArrival(end, bytes + 1, size - 1);
        break;
    case reliableFrame:
        if (size > 1 + numberSize && size <= 1 + numberSize + maxDatagramSize) {
            const uint32_t number = static_cast<uint32_t>(getNumber(bytes + 1, numberSize));
            // Only the next in order is taken; one ahead of it comes again with the others.
            if (number == end.nextExpected &&
                queueArrival(end, bytes + 1 + numberSize, size - 1 - numberSize)) {
                ++end.nextExpected;
            }
            end.ackDue = true;
        }
        break;
    case ackFrame:
        if (size == 1 + numberSize) {
            const uint32_t upTo = static_cast<uint32_t>(getNumber(bytes + 1, numberSize));
            while (!end.unacked.empty() &&
                   static_cast<int32_t>(upTo - end.unacked.front().number) >= 0) {
                end.unacked.pop_front();
            }
        }
        break;
    case pingFrame:
        if (size == 1 + 8) {
            sendShort(end, pongFrame, getNumber(bytes + 1, 8), 8);
        }
        break;
    case pongFrame:
        if (size == 1 + 8) {
            const int64_t sent = static_cast<int64_t>(getNumber(bytes + 1, 8));
            const int64_t elapsed = clockMicroseconds() - sent;
            if (elapsed >= 0 && elapsed < 60'000'000) {
                const int sample = static_cast<int>((elapsed + 500) / 1000);
                end.roundTripMs =
                    end.roundTripMs < 0 ? sample : (end.roundTripMs * 7 + sample + 4) / 8;
            }
        }
        break;
    case byeFrame:
        if (size == 1) {
            end.state = TransportState::closed;
        }
        break;
    default:
        break;
    }
}

void onGatheringDone(NiceAgent* agent, guint, gpointer data) {
    IceEnd& end = *static_cast<IceEnd*>(data);
    gchar* text = nice_agent_generate_local_sdp(agent);
    end.localText = text != nullptr ? text : "";
    g_free(text);
    end.gathered = true;
}

void onComponentState(NiceAgent*, guint, guint, guint state, gpointer data) {
    IceEnd& end = *static_cast<IceEnd*>(data);
    if (end.state == TransportState::closed) {
        return;
    }
    if ((state == NICE_COMPONENT_STATE_CONNECTED || state == NICE_COMPONENT_STATE_READY) &&
        end.state == TransportState::connecting) {
        end.state = TransportState::connected;
        end.lastHeard = Clock::now();
    } else if (state == NICE_COMPONENT_STATE_FAILED) {
        end.state = TransportState::closed;
    }
}

const char* candidateKind(const NiceCandidate* candidate) {
    switch (candidate->type) {
    case NICE_CANDIDATE_TYPE_HOST:
        return "host";
    case NICE_CANDIDATE_TYPE_SERVER_REFLEXIVE:
        return "srflx";
    case NICE_CANDIDATE_TYPE_PEER_REFLEXIVE:
        return "prflx";
    case NICE_CANDIDATE_TYPE_RELAYED:
        return "relay";
    }
    return "?";
}

// The pair changes after the first one connects (aggressive nomination): the latest is the way.
void onSelectedPair(NiceAgent*, guint, guint, NiceCandidate* local, NiceCandidate* remote,
                    gpointer data) {
    IceEnd& end = *static_cast<IceEnd*>(data);
    end.pairKinds = std::string(candidateKind(local)) + "/" + candidateKind(remote);
    if (local->type == NICE_CANDIDATE_TYPE_RELAYED || remote->type == NICE_CANDIDATE_TYPE_RELAYED) {
        end.path = IcePath::relayed;
    } else if (local->type == NICE_CANDIDATE_TYPE_HOST &&
               remote->type == NICE_CANDIDATE_TYPE_HOST) {
        end.path = IcePath::direct;
    } else {
        end.path = IcePath::punched;
    }
}

void onClosed(GObject*, GAsyncResult*, gpointer data) {
    *static_cast<bool*>(data) = true;
}

// Lets libnice run what is due (checks, retransmissions, TURN refreshes, arrivals), then does
// this side's own timed work: acknowledgements, pings, resends, the silence limit.
void serviceIce(IceEnd& end) {
    for (int i = 0; i < iterationsPerService && g_main_context_iteration(end.context, FALSE); ++i) {
    }
    if (end.state != TransportState::connected) {
        return;
    }
    const Clock::time_point now = Clock::now();
    if (now - end.lastHeard > silenceLimit) {
        end.state = TransportState::closed;
        return;
    }
    if (end.ackDue) {
        sendShort(end, ackFrame, end.nextExpected - 1, numberSize);
        end.ackDue = false;
    }
    if (now - end.lastPing >= pingInterval) {
        sendShort(end, pingFrame, static_cast<uint64_t>(clockMicroseconds()), 8);
        end.lastPing = now;
    }
    const auto resendAfter =
        std::chrono::milliseconds(end.roundTripMs < 0 ? 200 : 50 + end.roundTripMs * 3 / 2);
    if (!end.unacked.empty() && now - end.lastResend >= resendAfter) {
        for (const Unacked& message : end.unacked) {
            sendFrame(end, message.frame.data(), message.frame.size());
        }
        end.lastResend = now;
    }
}

bool sendIce(Transport* transport, const uint8_t* bytes, size_t size) {
    IceEnd& end = endOf(transport);
    if (end.state != TransportState::connected) {
        return false;
    }
    uint8_t frame[1 + maxDatagramSize];
    frame[0] = datagramFrame;
    std::memcpy(frame + 1, bytes, size);
    return sendFrame(end, frame, 1 + size);
}

bool sendReliableIce(Transport* transport, const uint8_t* bytes, size_t size) {
    IceEnd& end = endOf(transport);
    if (end.state != TransportState::connected || end.unacked.size() >= maxReliableOnTheWay) {
        return false;
    }
    Unacked message{end.nextNumber++, std::vector<uint8_t>(1 + numberSize + size)};
    message.frame[0] = reliableFrame;
    putNumber(message.frame.data() + 1, message.number, numberSize);
    std::memcpy(message.frame.data() + 1 + numberSize, bytes, size);
    sendFrame(end, message.frame.data(), message.frame.size());
    if (end.unacked.empty()) {
        end.lastResend = Clock::now();
    }
    end.unacked.push_back(std::move(message));
    return true;
}

size_t receiveIce(Transport* transport, uint8_t* buffer, size_t capacity) {
    IceEnd& end = endOf(transport);
    if (!end.servicedSinceEmpty) {
        serviceIce(end);
        end.servicedSinceEmpty = true;
    }
    while (end.count > 0) {
        const Arrival& arrival = end.ring[end.first];
        end.first = (end.first + 1) % receiveQueueLimit;
        --end.count;
        if (arrival.size <= capacity) {
            std::memcpy(buffer, arrival.bytes, arrival.size);
            return arrival.size;
        }
    }
    end.servicedSinceEmpty = false;
    return 0;
}

TransportState stateIce(Transport* transport) {
    return endOf(transport).state;
}

int roundTripIce(Transport* transport) {
    const IceEnd& end = endOf(transport);
    return end.state == TransportState::connected ? end.roundTripMs : -1;
}

void closeIce(Transport* transport) {
    IceEnd* end = &endOf(transport);
    if (end->state == TransportState::connected) {
        const uint8_t bye = byeFrame;
        sendFrame(*end, &bye, 1);
        sendFrame(*end, &bye, 1); // one may be lost; the silence limit covers both lost
    }
    // The relay's allocation is given back before the agent goes, within a bound: the close's
    // callback comes on the context that is the thread's default when it is asked.
    end->closeDone = false;
    g_main_context_push_thread_default(end->context);
    nice_agent_close_async(end->agent, onClosed, &end->closeDone);
    g_main_context_pop_thread_default(end->context);
    const Clock::time_point deadline = Clock::now() + closeBound;
    while (!end->closeDone && Clock::now() < deadline) {
        if (!g_main_context_iteration(end->context, FALSE)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    g_object_unref(end->agent);
    while (g_main_context_iteration(end->context, FALSE)) {
    }
    g_main_context_unref(end->context);
    delete end;
}

const TransportBackend iceTransportBackend{"ice",    sendIce,      sendReliableIce, receiveIce,
                                           stateIce, roundTripIce, closeIce};

void failWith(const char** error, const char* reason) {
    if (error != nullptr) {
        *error = reason;
    }
}

} // namespace

Transport* openIce(const IceSettings& settings, const char** error) {
    auto* end = new IceEnd{};
    end->transport = {&iceTransportBackend, end};
    end->state = TransportState::connecting;
    end->ring.resize(receiveQueueLimit);
    end->nextNumber = 1;
    end->nextExpected = 1;
    end->roundTripMs = -1;
    end->context = g_main_context_new();
    // Aggressive nomination (libnice's default): data flows at the first working pair.
    end->agent =
        nice_agent_new_full(end->context, NICE_COMPATIBILITY_RFC5245, NICE_AGENT_OPTION_NONE);
    if (end->agent == nullptr) {
        g_main_context_unref(end->context);
        delete end;
        failWith(error, "ICE could not start");
        return nullptr;
    }
    // libnice's own UPnP would ask the router for a forward behind our back (the router
    // mapping is ours to ask and to give back), and ICE over TCP is a way the game never takes.
    g_object_set(end->agent, "upnp", FALSE, "ice-tcp", FALSE, "controlling-mode",
                 settings.controlling ? TRUE : FALSE, "force-relay",
                 settings.relayOnly ? TRUE : FALSE, nullptr);
    // FAILED comes this long after the last pair's checks gave up (5 s by default), so that a
    // join with no way through says so within 10 s of starting.
    g_object_set(end->agent, "idle-timeout", static_cast<guint>(2000), nullptr);
    // A TURN server answers the Allocate with this side's server-reflexive address too; a STUN
    // server beside it only slows the gathering (its answer on the same socket is dropped, and
    // waited for 2 s).
    if (!settings.stunAddress.empty() && settings.turnAddress.empty()) {
        g_object_set(end->agent, "stun-server", settings.stunAddress.c_str(), "stun-server-port",
                     static_cast<guint>(settings.stunPort), nullptr);
    }
    end->stream = nice_agent_add_stream(end->agent, 1);
    nice_agent_set_stream_name(end->agent, end->stream, "application");
    if (settings.localPort != 0) {
        nice_agent_set_port_range(end->agent, end->stream, 1, settings.localPort,
                                  settings.localPort);
    }
    if (!settings.turnAddress.empty() &&
        !nice_agent_set_relay_info(end->agent, end->stream, 1, settings.turnAddress.c_str(),
                                   settings.turnPort, settings.turnUser.c_str(),
                                   settings.turnPassword.c_str(), NICE_RELAY_TYPE_TURN_UDP)) {
        closeIce(&end->transport);
        failWith(error, "the relay's address is not a numeric address");
        return nullptr;
    }
    g_signal_connect(end->agent, "candidate-gathering-done", G_CALLBACK(onGatheringDone), end);
    g_signal_connect(end->agent, "component-state-changed", G_CALLBACK(onComponentState), end);
    g_signal_connect(end->agent, "new-selected-pair-full", G_CALLBACK(onSelectedPair), end);
    // The receiver before the gathering, or the first checks' answers go nowhere.
    nice_agent_attach_recv(end->agent, end->stream, 1, end->context, onReceive, end);
    if (!nice_agent_gather_candidates(end->agent, end->stream)) {
        closeIce(&end->transport);
        failWith(error, "no address to gather candidates from");
        return nullptr;
    }
    return &end->transport;
}

std::string iceLocalCandidates(Transport* endpoint) {
    if (endpoint == nullptr || endpoint->backend != &iceTransportBackend) {
        return "";
    }
    IceEnd& end = endOf(endpoint);
    if (!end.gathered) {
        serviceIce(end);
    }
    return end.gathered ? end.localText : "";
}

bool setIceRemoteCandidates(Transport* endpoint, const std::string& text) {
    if (endpoint == nullptr || endpoint->backend != &iceTransportBackend || text.empty() ||
        text.size() > maxCandidateText || text.find('\0') != std::string::npos) {
        return false;
    }
    IceEnd& end = endOf(endpoint);
    if (end.remoteSet) {
        return false;
    }
    end.remoteSet = nice_agent_parse_remote_sdp(end.agent, text.c_str()) > 0;
    return end.remoteSet;
}

IcePath icePath(Transport* endpoint) {
    if (endpoint == nullptr || endpoint->backend != &iceTransportBackend ||
        endOf(endpoint).state != TransportState::connected) {
        return IcePath::none;
    }
    return endOf(endpoint).path;
}

const char* icePathName(IcePath path) {
    switch (path) {
    case IcePath::none:
        return "none";
    case IcePath::direct:
        return "direct";
    case IcePath::punched:
        return "punched";
    case IcePath::relayed:
        return "relayed";
    }
    return "?";
}

std::string icePairKinds(Transport* endpoint) {
    if (endpoint == nullptr || endpoint->backend != &iceTransportBackend) {
        return "";
    }
    return endOf(endpoint).pairKinds;
}

} // namespace platform
