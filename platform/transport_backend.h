// What a transport backend provides, and the endpoint record it works on; nothing outside
// platform/ includes this.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/transport.h"

namespace platform {

struct TransportBackend;

// An endpoint is opened by its backend's own call (an address to reach, or the scripted link),
// so there is no backend to select: the endpoint carries the one that opened it.
struct Transport {
    const TransportBackend* backend;
    void* state; // the backend's own endpoint record
};

// transport.cpp has checked the arguments before any of these is called.
struct TransportBackend {
    const char* name;
    bool (*send)(Transport* transport, const uint8_t* bytes, size_t size); // 1..maxDatagramSize
    bool (*sendReliable)(Transport* transport, const uint8_t* bytes, size_t size); // the same
    size_t (*receive)(Transport* transport, uint8_t* buffer, size_t capacity); // buffer not null
    TransportState (*state)(Transport* transport);
    int (*roundTripMs)(Transport* transport); // -1 when unknown
    void (*close)(Transport* transport);      // frees the endpoint, never null
};

extern const TransportBackend scriptedTransportBackend; // a link inside one process
extern const TransportBackend enetTransportBackend;     // UDP between two machines

} // namespace platform
