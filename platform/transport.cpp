#include "platform/transport.h"

#include "platform/transport_backend.h"

namespace platform {

bool sendDatagram(Transport* transport, const uint8_t* bytes, size_t size) {
    if (transport == nullptr || bytes == nullptr || size == 0 || size > maxDatagramSize) {
        return false;
    }
    return transport->backend->send(transport, bytes, size);
}

// A null buffer takes nothing: what is waiting stays for a call that can hold it.
size_t receiveDatagram(Transport* transport, uint8_t* buffer, size_t capacity) {
    if (transport == nullptr || buffer == nullptr) {
        return 0;
    }
    return transport->backend->receive(transport, buffer, capacity);
}

void closeTransport(Transport* transport) {
    if (transport != nullptr) {
        transport->backend->close(transport);
    }
}

} // namespace platform
