/*
 * Guards the backends: each call checks its arguments here, then goes through the function table
 * the endpoint carries.
 */
#include "platform/transport.h"

#include "platform/transport_backend.h"

namespace platform {

namespace {

// An empty message is refused because receiveDatagram's 0 already means none is waiting; 1200
// bytes pass, 1201 do not.
bool sendable(const Transport* transport, const uint8_t* bytes, size_t size) {
    return transport != nullptr && bytes != nullptr && size > 0 && size <= maxDatagramSize;
}

} // namespace

bool sendDatagram(Transport* transport, const uint8_t* bytes, size_t size) {
    return sendable(transport, bytes, size) && transport->backend->send(transport, bytes, size);
}

bool sendReliable(Transport* transport, const uint8_t* bytes, size_t size) {
    return sendable(transport, bytes, size) &&
           transport->backend->sendReliable(transport, bytes, size);
}

// A null buffer takes nothing: what is waiting stays for a call that can hold it.
size_t receiveDatagram(Transport* transport, uint8_t* buffer, size_t capacity) {
    // A capacity of 0 still goes through, and the ENet backend then drops the messages it has
    // queued as too large.
    if (transport == nullptr || buffer == nullptr) {
        return 0;
    }
    return transport->backend->receive(transport, buffer, capacity);
}

TransportState transportState(Transport* transport) {
    // Not a plain read: the ENet backend services its host here, so polling can itself complete or
    // end a connection.
    return transport != nullptr ? transport->backend->state(transport) : TransportState::closed;
}

int transportRoundTripMs(Transport* transport) {
    return transport != nullptr ? transport->backend->roundTripMs(transport) : -1;
}

void closeTransport(Transport* transport) {
    if (transport != nullptr) {
        // The backend frees the endpoint, so the caller's pointer is dead afterwards and must not
        // be closed twice.
        transport->backend->close(transport);
    }
}

} // namespace platform
