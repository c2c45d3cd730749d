// A plain UDP socket on 127.0.0.1 for tests that speak to the relay or to an ENet endpoint
// directly, the way a stranger on the network would.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class UdpSocket {
  public:
    UdpSocket(); // bound to a free port, non-blocking, with room for bursts
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    uint16_t port() const { return port_; }
    bool sendTo(uint16_t port, const uint8_t* bytes, size_t size);
    bool sendTo(uint16_t port, const std::vector<uint8_t>& bytes) {
        return sendTo(port, bytes.data(), bytes.size());
    }
    // The next datagram, waiting up to timeoutMs for one; false if none came. from is the port
    // it came from.
    bool receive(std::vector<uint8_t>& bytes, uint16_t& from, int timeoutMs);

  private:
    int fd_ = -1;
    uint16_t port_ = 0;
};
