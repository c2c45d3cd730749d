/*
 * Wraps one loopback datagram socket: the constructor binds it, sendTo addresses a local port, and
 * receive waits with poll before reading. If creating, binding or naming the socket fails, port()
 * stays 0, which is how a caller can tell.
 */
#include "udp_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

sockaddr_in loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

} // namespace

UdpSocket::UdpSocket() {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        return;
    }
    const int bytes = 1 << 20;
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
    // Port 0 lets the system choose a free one; getsockname then overwrites address with the port
    // chosen.
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port_ = ntohs(address.sin_port);
    }
}

UdpSocket::~UdpSocket() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool UdpSocket::sendTo(uint16_t port, const uint8_t* bytes, size_t size) {
    const sockaddr_in to = loopback(port);
    return sendto(fd_, bytes, size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
           static_cast<ssize_t>(size);
}

bool UdpSocket::receive(std::vector<uint8_t>& bytes, uint16_t& from, int timeoutMs) {
    pollfd ready{fd_, POLLIN, 0};
    // A timeout of 0 only checks and a negative one waits without limit. When nothing arrives,
    // bytes and from are left as they were.
    if (poll(&ready, 1, timeoutMs) <= 0) {
        return false;
    }
    // Larger than any UDP payload, so no datagram is cut short; the vector is then shrunk to the
    // size received. An empty datagram still returns true, with bytes empty.
    bytes.resize(65536);
    sockaddr_in sender{};
    socklen_t length = sizeof sender;
    const ssize_t size =
        recvfrom(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&sender), &length);
    if (size < 0) {
        return false;
    }
    bytes.resize(static_cast<size_t>(size));
    from = ntohs(sender.sin_port);
    return true;
}
