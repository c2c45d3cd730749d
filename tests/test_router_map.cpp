// The router mapping against miniupnpd in the lab: by NAT-PMP and by UPnP-IGD, a forward of the
// host's UDP port that a datagram from the WAN really takes, the router's public address,
// renewals of a short lease, and the forward gone once stopped; behind a router that offers
// neither, a failure with its reason in bounded time. None of it holds the caller.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "net/router_map.h"
#include "support/lab.h"

namespace {

using Clock = std::chrono::steady_clock;

// This thread, and the mapping's thread it starts, in the machine's namespace for the test.
class InNamespace {
  public:
    // setns moves only the calling thread, and a thread started afterwards inherits its namespace,
    // so the object must exist before startRouterMap is called.
    explicit InNamespace(const std::string& netns) {
        // Opened before the move: afterwards this path would no longer lead back to the namespace
        // the destructor has to return to.
        own_ = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        const int space = open(("/run/netns/" + netns).c_str(), O_RDONLY | O_CLOEXEC);
        entered_ = space >= 0 && setns(space, CLONE_NEWNET) == 0;
        if (space >= 0) {
            // Membership does not depend on the descriptor, so closing it leaves the thread
            // inside.
            close(space);
        }
    }
    ~InNamespace() {
        setns(own_, CLONE_NEWNET);
        close(own_);
    }
    // A copy would switch the thread back and close own_ a second time.
    InNamespace(const InNamespace&) = delete;
    InNamespace& operator=(const InNamespace&) = delete;
    bool entered() const { return entered_; }

  private:
    int own_;
    // False when the namespace could not be opened or joined; tests assert it before going on.
    bool entered_;
};

// A UDP socket on every local address, since sin_addr stays zero, or -1 on failure. It belongs to
// the namespace the thread is in when it is made, so InNamespace comes first. The caller closes
// it.
int boundSocket(int port) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<uint16_t>(port));
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
        return -1;
    }
    return fd;
}

// Sends one datagram from the WAN to the address and port, and says whether it reached the
// machine's socket.
bool reachesFromWan(const Lab& lab, int inside, const std::string& address, int port) {
    const int outside = udpSocketIn(labWanNamespace(lab));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &to.sin_addr);
    const char byte = 'w';
    sendto(outside, &byte, 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    close(outside);
    // The wait is bounded, so a datagram the router drops costs half a second and gives false.
    // recv runs only once something is there, and takes it out of the queue so that it cannot
    // count for a later call.
    pollfd ready{inside, POLLIN, 0};
    char got;
    return poll(&ready, 1, 500) > 0 && recv(inside, &got, 1, 0) == 1;
}

// Looks every 5 ms until the state leaves asking or the bound passes. On a timeout it returns
// asking, which fails the caller's comparison with mapped or failed.
net::RouterMapState settle(int boundMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(boundMs);
    while (net::routerMapState() == net::RouterMapState::asking && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return net::routerMapState();
}

class RouterMapInTheLab : public LabTest {};

TEST_F(RouterMapInTheLab, EachWayForwardsThePortUntilStopped) {
    struct Case {
        net::RouterMapWay way;
        const char* name;
        int port;
    };
    // Each way has a port of its own, so a forward left by the first pass cannot pass for the
    // second's.
    for (const Case& c : {Case{net::RouterMapWay::natpmp, "NAT-PMP", 42001},
                          Case{net::RouterMapWay::upnp, "UPnP-IGD", 42002}}) {
        SCOPED_TRACE(c.name);
        // Scoped to the pass: the thread goes back to its own namespace at the end of each one,
        // also when an ASSERT returns early.
        InNamespace machine(labMachineNamespace(lab(), LabSide::host, RouterKind::upnp));
        ASSERT_TRUE(machine.entered());
        const int inside = boundSocket(c.port);
        ASSERT_GE(inside, 0);
        const std::string outside = labPublicAddress(LabSide::host, RouterKind::upnp);
        // Without this check, a router that lets the port through anyway would make the later
        // success meaningless.
        EXPECT_FALSE(reachesFromWan(lab(), inside, outside, c.port)) << "forwarded before asked";

        const Clock::time_point asked = Clock::now();
        net::startRouterMap(static_cast<uint16_t>(c.port), 3600, c.way);
        EXPECT_LT(Clock::now() - asked, std::chrono::milliseconds(100)) << "the caller waited";
        ASSERT_EQ(settle(5'000), net::RouterMapState::mapped) << net::routerMapFailure();
        const double mappedMs =
            std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
        const net::RouterMapping mapping = net::routerMapping();
        EXPECT_EQ(mapping.way, c.way);
        EXPECT_EQ(mapping.publicAddress, outside);
        EXPECT_EQ(mapping.publicPort, c.port);
        EXPECT_EQ(mapping.localPort, c.port);
        // Only above zero, as the router may grant another lease than the 3600 s asked for.
        EXPECT_GT(mapping.leaseS, 0u);
        EXPECT_TRUE(reachesFromWan(lab(), inside, mapping.publicAddress, mapping.publicPort));
        std::printf("%s: mapped %s:%u in %.0f ms, lease %u s\n", c.name,
                    mapping.publicAddress.c_str(), mapping.publicPort, mappedMs, mapping.leaseS);

        net::stopRouterMap();
        EXPECT_EQ(net::routerMapState(), net::RouterMapState::idle);
        // The socket is still open here, so silence means the forward is gone, not that nobody
        // listens. Nothing waits after stopRouterMap, so the removal must be done when it returns.
        EXPECT_FALSE(reachesFromWan(lab(), inside, outside, c.port)) << "left open at the end";
        close(inside);
    }
}

TEST_F(RouterMapInTheLab, AShortLeaseIsRenewedAndHolds) {
    InNamespace machine(labMachineNamespace(lab(), LabSide::host, RouterKind::upnp));
    ASSERT_TRUE(machine.entered());
    const int inside = boundSocket(42003);
    ASSERT_GE(inside, 0);
    net::startRouterMap(42003, 4, net::RouterMapWay::upnp);
    ASSERT_EQ(settle(5'000), net::RouterMapState::mapped) << net::routerMapFailure();
    std::this_thread::sleep_for(std::chrono::milliseconds(5'500)); // past the first lease
    const net::RouterMapping mapping = net::routerMapping();
    // Two renewals within about 5.5 s of a 4 s lease: renewing at half the lease, for example,
    // would give them at 2 s and 4 s.
    EXPECT_GE(mapping.renewals, 2u);
    // The first lease ran out about 1.5 s ago, so a datagram getting through shows that the
    // renewals took effect at the router.
    EXPECT_TRUE(reachesFromWan(lab(), inside, mapping.publicAddress, mapping.publicPort));
    net::stopRouterMap();
    close(inside);
}

TEST_F(RouterMapInTheLab, ARouterWithNeitherWayFailsWithItsReasonInBoundedTime) {
    InNamespace machine(labMachineNamespace(lab(), LabSide::host, RouterKind::linuxDefault));
    ASSERT_TRUE(machine.entered());
    const Clock::time_point asked = Clock::now();
    // No way is named here, unlike in the other tests; the failure text must then mention both.
    net::startRouterMap(42004, 3600);
    // The bound is well above the 4 s checked below, so a failure that comes late is still seen as
    // failed and reported with its time.
    EXPECT_EQ(settle(10'000), net::RouterMapState::failed);
    const double seconds = std::chrono::duration<double>(Clock::now() - asked).count();
    EXPECT_LT(seconds, 4.0);
    EXPECT_NE(net::routerMapFailure().find("NAT-PMP"), std::string::npos)
        << net::routerMapFailure();
    EXPECT_NE(net::routerMapFailure().find("UPnP"), std::string::npos) << net::routerMapFailure();
    std::printf("no way: \"%s\" after %.1f s\n", net::routerMapFailure().c_str(), seconds);
    net::stopRouterMap();
}

} // namespace
