#include "platform/transport_enet.h"

#include "platform/transport_backend.h"

#include <arpa/inet.h>
#include <enet/enet.h>

#include <array>
#include <chrono>
#include <cstring>

namespace platform {

namespace {

constexpr enet_uint8 reliableChannel = 0;
constexpr enet_uint8 datagramChannel = 1;
constexpr size_t channelCount = 2;
// Said in every connect request and checked by the host, so that another ENet program (or an
// older game) is refused before it can say anything.
constexpr enet_uint32 connectTag = 0x6C637931; // "lcy1"
// Room beyond the one peer that plays, for refusals under way: each holds its slot until the
// refused side acknowledges (or the short timeout below), and a connect finding no free slot
// is ignored by ENet rather than refused.
constexpr size_t refusalSlots = 3;
constexpr enet_uint32 refusalTimeoutMs = 1000;
// Silence is the session's to judge (interrupted after 0.75 s); the connection is given up
// after peerLostAfterMs of it, and a connect that nobody answers after the same.
constexpr enet_uint32 timeoutMs = peerLostAfterMs;
constexpr auto silenceLimit = std::chrono::milliseconds(timeoutMs);
// ENet judges a connection by its reliable messages alone (the pings among them): one that
// stays unacknowledged from its first send for its timeout ends the connection, while resends
// back off by doubling. After a burst of loss the next resend may come seconds later, and ENet
// gave up on a connection whose datagrams were flowing again. So ENet's own limit lies far
// beyond ours (checkSilence counts every datagram as a sign of life), and its resends back off
// to four round trips at most, so that a reliable message gets through soon after a burst.
constexpr enet_uint32 enetTimeoutMs = 30000;
constexpr enet_uint32 enetBackoffLimit = 4;
// ENet pings an idle peer; every answer is a round-trip sample and a sign of life.
constexpr enet_uint32 pingIntervalMs = 200;

// Bounds. Arrived messages wait here until read; ENet holds at most maxWaitingBytes more per
// peer, a hundred of the largest messages, far more than come between two frames: a datagram
// that finds it full is dropped, a reliable message left unacknowledged to be sent again.
constexpr size_t receiveQueueLimit = 256;
constexpr size_t maxWaitingBytes = 128 * 1024;
constexpr size_t maxReliableOnTheWay = 64; // control messages are few; more means a stuck peer
// One message is one UDP datagram: a peer whose path cannot carry the largest whole (ENet would
// cut it into fragments that are lost together) is not taken.
constexpr size_t smallestMtu = maxDatagramSize + sizeof(ENetProtocolHeader) +
                               sizeof(ENetProtocolSendFragment) + sizeof(enet_uint32);
// What one service of ENet may cost: ENet reads up to 256 datagrams a call, so more calls are
// made while whole batches arrive, up to these; the rest waits in the socket for the next.
constexpr enet_uint32 datagramsPerEnetCall = 256;
constexpr enet_uint32 datagramsPerService = 1024;
constexpr int failuresPerService = 256;
constexpr int callsPerService = 2048;

struct EnetEnd {
    Transport transport;
    EnetDoor* door; // an attempt at a host's door: the door's host, serviced by the door
    ENetHost* host;
    ENetPeer* peer; // the one that plays: the joiner's from the start, the host's once connected
    bool hosting;
    TransportState state;
    std::array<ENetPacket*, receiveQueueLimit> arrived; // a ring
    size_t first, count;
    bool servicedSinceEmpty; // one service per round of reads, however fast the peer sends
    size_t reliableOnTheWay; // sent and not yet acknowledged (or given up with the peer)
    enet_uint32 lastAnswer;  // ENet's time of the peer's last acknowledgement, as last seen
    std::chrono::steady_clock::time_point lastHeard;
};

// A host's door: joiners connect side by side, each an attempt with an endpoint of its own.
constexpr size_t doorPeers = maxJoinAttempts + refusalSlots;

} // namespace

struct EnetDoor {
    ENetHost* host;
    // Open ones, null where free: more than the game's places, so that it can tell the ones
    // beyond them why they are not heard.
    std::array<EnetEnd*, doorPeers> attempts;
    std::array<EnetEnd*, doorPeers> fresh; // connected, not yet taken by acceptEnetAttempt
    size_t freshCount;
    // Closed attempts whose last reliable messages (a refusal) are still on the way: their
    // records live until ENet has let go of every packet that names them.
    std::array<EnetEnd*, doorPeers> closing;
};

namespace {

size_t openEndpoints = 0; // ENet is started with the first and stopped with the last

EnetEnd& endOf(Transport* transport) {
    return *static_cast<EnetEnd*>(transport->state);
}

void fail(const char** error, const char* reason) {
    if (error != nullptr) {
        *error = reason;
    }
}

bool startEnet(const char** error) {
    if (openEndpoints == 0 && enet_initialize() != 0) {
        fail(error, "ENet could not start");
        return false;
    }
    openEndpoints++;
    return true;
}

void stopEnet() {
    if (--openEndpoints == 0) {
        enet_deinitialize();
    }
}

// Every datagram carries a checksum, so a stray one is dropped before ENet reads its commands.
void prepareHost(ENetHost* host) {
    host->checksum = enet_crc32;
    host->maximumPacketSize = maxDatagramSize;
    host->maximumWaitingData = maxWaitingBytes;
}

// Only once connected: ENet refuses a connection whose throttle settings changed while it was
// being made.
void configurePeer(ENetPeer* peer) {
    // The throttle would drop datagrams as the round trip rises, and the datagrams are the
    // inputs: it never goes down (deceleration 0) and any better round trip restores it at once.
    // This sets it for this side's sends and tells the other side, which sets the same.
    enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                                 ENET_PEER_PACKET_THROTTLE_SCALE, 0);
    enet_peer_timeout(peer, enetBackoffLimit, enetTimeoutMs, enetTimeoutMs);
    enet_peer_ping_interval(peer, pingIntervalMs);
}

bool fitsTheGame(const ENetPeer* peer) {
    return peer->channelCount >= channelCount && peer->mtu >= smallestMtu;
}

void refuse(ENetPeer* peer) {
    enet_peer_timeout(peer, 0, refusalTimeoutMs, refusalTimeoutMs);
    enet_peer_disconnect(peer, 0); // resent until acknowledged, so a lost one still arrives
}

void becomeConnected(EnetEnd& end, ENetPeer* peer) {
    end.peer = peer;
    end.state = TransportState::connected;
    end.lastAnswer = peer->lastReceiveTime;
    end.lastHeard = std::chrono::steady_clock::now();
    configurePeer(peer);
}

void becomeClosed(EnetEnd& end) {
    end.peer = nullptr;
    end.state = TransportState::closed;
}

bool wellFormed(const ENetEvent& event) {
    const ENetPacket& packet = *event.packet;
    const bool kindFits = event.channelID == reliableChannel
                              ? (packet.flags & ENET_PACKET_FLAG_RELIABLE) != 0
                              : event.channelID == datagramChannel &&
                                    (packet.flags & ENET_PACKET_FLAG_UNSEQUENCED) != 0;
    return kindFits && packet.dataLength > 0 && packet.dataLength <= maxDatagramSize;
}

void take(EnetEnd& end, const ENetEvent& event) {
    switch (event.type) {
    case ENET_EVENT_TYPE_CONNECT:
        if (!end.hosting) {
            if (event.peer != end.peer) {
                break;
            }
            if (fitsTheGame(event.peer)) {
                becomeConnected(end, event.peer);
            } else {
                enet_peer_disconnect_now(event.peer, 0);
                becomeClosed(end);
            }
        } else if (end.state == TransportState::connecting && event.data == connectTag &&
                   fitsTheGame(event.peer)) {
            becomeConnected(end, event.peer);
        } else {
            refuse(event.peer);
        }
        break;
    case ENET_EVENT_TYPE_DISCONNECT:
        if (event.peer == end.peer) {
            becomeClosed(end); // ENet resets the peer after this event
        }
        break;
    case ENET_EVENT_TYPE_RECEIVE:
        if (event.peer == end.peer && end.count < receiveQueueLimit && wellFormed(event)) {
            end.arrived[(end.first + end.count) % receiveQueueLimit] = event.packet;
            end.count++;
            end.lastHeard = std::chrono::steady_clock::now();
        } else {
            enet_packet_destroy(event.packet);
        }
        break;
    case ENET_EVENT_TYPE_NONE:
        break;
    }
}

// ENet's own timeout is far off (enetTimeoutMs), and it looks at it only when a resend falls
// due. Any acknowledgement (of a ping at least every pingIntervalMs) or message is a sign of
// life; after silenceLimit without one the connection ends here, on a clock that never jumps.
// A joiner's request gets as long.
void checkSilence(EnetEnd& end) {
    const auto now = std::chrono::steady_clock::now();
    if (end.state == TransportState::connecting && !end.hosting) {
        if (now - end.lastHeard >= silenceLimit) {
            enet_peer_disconnect_now(end.peer, 0);
            becomeClosed(end);
        }
        return;
    }
    if (end.state != TransportState::connected) {
        return;
    }
    if (end.peer->lastReceiveTime != end.lastAnswer) {
        end.lastAnswer = end.peer->lastReceiveTime;
        end.lastHeard = now;
    } else if (now - end.lastHeard >= silenceLimit) {
        enet_peer_disconnect_now(end.peer, 0);
        becomeClosed(end);
    }
}

void serviceDoor(EnetDoor& door);

// Sends what is due, reads what has come, and takes ENet's events, without ever waiting.
void service(EnetEnd& end) {
    if (end.door != nullptr) {
        serviceDoor(*end.door);
        return;
    }
    enet_uint32 read = 0;
    int failures = 0;
    for (int call = 0; call < callsPerService && end.count < receiveQueueLimit; call++) {
        const enet_uint32 before = end.host->totalReceivedPackets;
        ENetEvent event;
        const int result = enet_host_service(end.host, &event, 0);
        const enet_uint32 took = end.host->totalReceivedPackets - before;
        read += took;
        if (result > 0) {
            take(end, event);
        } else if (result < 0) {
            failures++; // a datagram too long for ENet's buffer, or a send the system refused
        } else if (took < datagramsPerEnetCall) {
            break; // the socket is empty
        }
        if (read >= datagramsPerService || failures >= failuresPerService) {
            break;
        }
    }
    checkSilence(end);
}

ENetPacket* takeArrived(EnetEnd& end) {
    ENetPacket* packet = end.arrived[end.first];
    end.first = (end.first + 1) % receiveQueueLimit;
    end.count--;
    return packet;
}

void reliableDone(ENetPacket* packet) {
    static_cast<EnetEnd*>(packet->userData)->reliableOnTheWay--;
}

bool sendOn(EnetEnd& end, enet_uint8 channel, const uint8_t* bytes, size_t size) {
    if (end.state != TransportState::connected) {
        return false;
    }
    const bool reliable = channel == reliableChannel;
    if (reliable && end.reliableOnTheWay >= maxReliableOnTheWay) {
        return false;
    }
    ENetPacket* packet = enet_packet_create(
        bytes, size, reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED);
    if (packet == nullptr) {
        return false;
    }
    if (reliable) {
        packet->userData = &end;
        packet->freeCallback = reliableDone; // acknowledged, or dropped with the peer
        end.reliableOnTheWay++;
    }
    if (enet_peer_send(end.peer, channel, packet) != 0) {
        enet_packet_destroy(packet);
        return false;
    }
    enet_host_flush(end.host); // out now rather than at the next service
    return true;
}

bool sendEnet(Transport* transport, const uint8_t* bytes, size_t size) {
    return sendOn(endOf(transport), datagramChannel, bytes, size);
}

bool sendReliableEnet(Transport* transport, const uint8_t* bytes, size_t size) {
    return sendOn(endOf(transport), reliableChannel, bytes, size);
}

size_t receiveEnet(Transport* transport, uint8_t* buffer, size_t capacity) {
    EnetEnd& end = endOf(transport);
    // ENet is serviced once in each round of reads that ends with 0.
    if (end.count == 0) {
        if (end.servicedSinceEmpty) {
            end.servicedSinceEmpty = false;
            return 0;
        }
        service(end);
        end.servicedSinceEmpty = true;
    }
    while (end.count > 0) {
        ENetPacket* packet = takeArrived(end);
        const size_t size = packet->dataLength;
        const bool fits = size <= capacity; // a cut message would be read as a whole one
        if (fits) {
            std::memcpy(buffer, packet->data, size);
        }
        enet_packet_destroy(packet);
        if (fits) {
            return size;
        }
    }
    end.servicedSinceEmpty = false;
    return 0;
}

TransportState stateEnet(Transport* transport) {
    EnetEnd& end = endOf(transport);
    service(end);
    return end.state;
}

int roundTripEnet(Transport* transport) {
    const EnetEnd& end = endOf(transport);
    // Until the first acknowledgement ENet's figure is its opening guess of 500 ms.
    if (end.state != TransportState::connected || end.peer->lastReceiveTime == 0) {
        return -1;
    }
    return static_cast<int>(end.peer->roundTripTime);
}

void closeAttempt(EnetEnd* end);

void closeEnet(Transport* transport) {
    EnetEnd* end = &endOf(transport);
    if (end->door != nullptr) {
        closeAttempt(end);
        return;
    }
    while (end->count > 0) {
        enet_packet_destroy(takeArrived(*end));
    }
    // Told at once, without waiting for an answer; a peer that misses it times out.
    for (size_t i = 0; i < end->host->peerCount; i++) {
        ENetPeer& peer = end->host->peers[i];
        if (peer.state != ENET_PEER_STATE_DISCONNECTED) {
            enet_peer_disconnect_now(&peer, 0);
        }
    }
    enet_host_destroy(end->host); // runs reliableDone for what was still on the way
    delete end;
    stopEnet();
}

Transport* open(ENetHost* host, ENetPeer* peer, bool hosting) {
    auto* end = new EnetEnd{};
    end->transport = {&enetTransportBackend, end};
    end->host = host;
    end->peer = peer;
    end->hosting = hosting;
    end->state = TransportState::connecting;
    end->lastHeard = std::chrono::steady_clock::now();
    return &end->transport;
}

EnetEnd* attemptOf(EnetDoor& door, const ENetPeer* peer) {
    for (EnetEnd* a : door.attempts) {
        if (a != nullptr && a->peer == peer) {
            return a;
        }
    }
    return nullptr;
}

void takeAtDoor(EnetDoor& door, const ENetEvent& event) {
    switch (event.type) {
    case ENET_EVENT_TYPE_CONNECT: {
        size_t place = doorPeers;
        for (size_t k = 0; k < doorPeers; ++k) {
            if (door.attempts[k] == nullptr) {
                place = k;
                break;
            }
        }
        if (event.data != connectTag || !fitsTheGame(event.peer) || place == doorPeers) {
            refuse(event.peer);
            break;
        }
        EnetEnd& end = endOf(open(door.host, event.peer, true));
        end.door = &door;
        becomeConnected(end, event.peer);
        door.attempts[place] = &end;
        door.fresh[door.freshCount++] = &end;
        break;
    }
    case ENET_EVENT_TYPE_DISCONNECT:
        if (EnetEnd* a = attemptOf(door, event.peer); a != nullptr) {
            becomeClosed(*a);
        }
        break;
    case ENET_EVENT_TYPE_RECEIVE: {
        EnetEnd* a = attemptOf(door, event.peer);
        if (a != nullptr && a->count < receiveQueueLimit && wellFormed(event)) {
            a->arrived[(a->first + a->count) % receiveQueueLimit] = event.packet;
            a->count++;
            a->lastHeard = std::chrono::steady_clock::now();
        } else {
            enet_packet_destroy(event.packet);
        }
        break;
    }
    case ENET_EVENT_TYPE_NONE:
        break;
    }
}

// The same bounded round as service, for every attempt at once.
void serviceDoor(EnetDoor& door) {
    enet_uint32 read = 0;
    int failures = 0;
    for (int call = 0; call < callsPerService; call++) {
        const enet_uint32 before = door.host->totalReceivedPackets;
        ENetEvent event;
        const int result = enet_host_service(door.host, &event, 0);
        const enet_uint32 took = door.host->totalReceivedPackets - before;
        read += took;
        if (result > 0) {
            takeAtDoor(door, event);
        } else if (result < 0) {
            failures++;
        } else if (took < datagramsPerEnetCall) {
            break;
        }
        if (read >= datagramsPerService || failures >= failuresPerService) {
            break;
        }
    }
    for (EnetEnd* a : door.attempts) {
        if (a != nullptr) {
            checkSilence(*a);
        }
    }
    for (EnetEnd*& c : door.closing) {
        if (c != nullptr && c->reliableOnTheWay == 0) {
            delete c;
            c = nullptr;
        }
    }
}

void forget(EnetDoor& door, const EnetEnd* end) {
    for (EnetEnd*& a : door.attempts) {
        if (a == end) {
            a = nullptr;
        }
    }
    size_t kept = 0;
    for (size_t k = 0; k < door.freshCount; ++k) {
        if (door.fresh[k] != end) {
            door.fresh[kept++] = door.fresh[k];
        }
    }
    door.freshCount = kept;
}

// The place is free at once; what was sent last (a refusal) still goes, and the record waits
// among the closing ones until ENet has let go of it.
void closeAttempt(EnetEnd* end) {
    EnetDoor& door = *end->door;
    while (end->count > 0) {
        enet_packet_destroy(takeArrived(*end));
    }
    forget(door, end);
    ENetPeer* peer = end->peer;
    end->peer = nullptr;
    end->state = TransportState::closed;
    if (peer != nullptr && end->reliableOnTheWay > 0) {
        for (EnetEnd*& c : door.closing) {
            if (c == nullptr) {
                enet_peer_timeout(peer, 0, refusalTimeoutMs, refusalTimeoutMs);
                enet_peer_disconnect_later(peer, 0);
                c = end;
                return;
            }
        }
    }
    if (peer != nullptr) {
        enet_peer_disconnect_now(peer, 0); // lets go of its packets now, while end is alive
    }
    delete end;
}

} // namespace

const TransportBackend enetTransportBackend{"enet",    sendEnet,      sendReliableEnet, receiveEnet,
                                            stateEnet, roundTripEnet, closeEnet};

Transport* listenEnet(uint16_t port, const char** error) {
    if (!startEnet(error)) {
        return nullptr;
    }
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = port;
    ENetHost* host = enet_host_create(&address, 1 + refusalSlots, channelCount, 0, 0);
    if (host == nullptr) {
        stopEnet();
        fail(error, "the port is in use or cannot be listened on");
        return nullptr;
    }
    prepareHost(host);
    return open(host, nullptr, true);
}

Transport* connectEnet(const char* host, uint16_t port, const char** error) {
    in_addr parsed{};
    if (host == nullptr || inet_pton(AF_INET, host, &parsed) != 1 || port == 0) {
        fail(error, "not a dotted IPv4 address and a port");
        return nullptr;
    }
    ENetAddress address{};
    address.host = parsed.s_addr; // both in network order
    address.port = port;
    // ENet treats these as "whoever answers", not as a host to join.
    if (address.host == ENET_HOST_ANY || address.host == ENET_HOST_BROADCAST) {
        fail(error, "not an address a host can have");
        return nullptr;
    }
    if (!startEnet(error)) {
        return nullptr;
    }
    ENetHost* client = enet_host_create(nullptr, 1, channelCount, 0, 0);
    if (client == nullptr) {
        stopEnet();
        fail(error, "no UDP socket could be had");
        return nullptr;
    }
    prepareHost(client);
    ENetPeer* peer = enet_host_connect(client, &address, channelCount, connectTag);
    if (peer == nullptr) {
        enet_host_destroy(client);
        stopEnet();
        fail(error, "no UDP socket could be had");
        return nullptr;
    }
    enet_host_flush(client); // the request goes now
    return open(client, peer, false);
}

uint16_t enetPort(const Transport* endpoint) {
    if (endpoint == nullptr || endpoint->backend != &enetTransportBackend) {
        return 0;
    }
    const auto* end = static_cast<const EnetEnd*>(endpoint->state);
    ENetAddress address{};
    return enet_socket_get_address(end->host->socket, &address) == 0 ? address.port : 0;
}

EnetDoor* openEnetDoor(uint16_t port, const char** error) {
    if (!startEnet(error)) {
        return nullptr;
    }
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = port;
    ENetHost* host = enet_host_create(&address, doorPeers, channelCount, 0, 0);
    if (host == nullptr) {
        stopEnet();
        fail(error, "the port is in use or cannot be listened on");
        return nullptr;
    }
    prepareHost(host);
    auto* door = new EnetDoor{};
    door->host = host;
    return door;
}

Transport* acceptEnetAttempt(EnetDoor* door) {
    if (door == nullptr) {
        return nullptr;
    }
    if (door->freshCount == 0) {
        serviceDoor(*door);
    }
    if (door->freshCount == 0) {
        return nullptr;
    }
    EnetEnd* end = door->fresh[0];
    for (size_t k = 1; k < door->freshCount; ++k) {
        door->fresh[k - 1] = door->fresh[k];
    }
    door->freshCount--;
    return &end->transport;
}

uint16_t enetDoorPort(const EnetDoor* door) {
    ENetAddress address{};
    return door != nullptr && enet_socket_get_address(door->host->socket, &address) == 0
               ? address.port
               : 0;
}

void closeEnetDoor(EnetDoor* door) {
    if (door == nullptr) {
        return;
    }
    for (EnetEnd* a : door->attempts) {
        if (a != nullptr) {
            closeAttempt(a);
        }
    }
    for (size_t i = 0; i < door->host->peerCount; i++) {
        ENetPeer& peer = door->host->peers[i];
        if (peer.state != ENET_PEER_STATE_DISCONNECTED) {
            enet_peer_disconnect_now(&peer, 0);
        }
    }
    enet_host_destroy(door->host); // runs reliableDone for what was still on the way
    for (EnetEnd* c : door->closing) {
        delete c;
    }
    delete door;
    stopEnet();
}

} // namespace platform
