// A port forward asked of the home router, so that a joiner outside can reach the host: NAT-PMP
// first (one datagram to the gateway, answered in milliseconds), then UPnP-IGD (a multicast
// search and HTTP requests, a second or more). Each asks for the UDP port with a lease, which is
// renewed at half its time while the mapping is wanted and given back at the end, and learns
// the router's public address. Every request to the router may wait (libminiupnpc's calls block,
// NAT-PMP answers are awaited), so all of it runs in a thread of its own: the game's frame only
// reads what it found. One mapping per process.
#pragma once
#include <cstdint>
#include <string>

namespace net {

enum class RouterMapWay : uint8_t { none = 0, natpmp = 1, upnp = 2, both = 3 };

enum class RouterMapState {
    idle,   // nothing asked
    asking, // looking for the router and asking it
    mapped, // the forward holds: routerMapping says where
    failed, // no router answered or allowed it: routerMapFailure says why
};

struct RouterMapping {
    RouterMapWay way = RouterMapWay::none;
    std::string publicAddress; // the router's WAN address, dotted
    uint16_t publicPort = 0;
    uint16_t localPort = 0;
    uint32_t leaseS = 0; // as the router granted it
    uint32_t renewals = 0;
};

// How long each way may take to find the router and be answered, at most.
constexpr int natpmpBoundMs = 1'500;
constexpr int upnpDiscoveryMs = 600; // for each of the two kinds of gateway

// Starts asking for a forward of this machine's UDP port (the same port outside where the
// router allows) for leaseS seconds, renewed until stopRouterMap. Only the ways given are tried.
void startRouterMap(uint16_t localPort, uint32_t leaseS, RouterMapWay ways = RouterMapWay::both);
RouterMapState routerMapState();
RouterMapping routerMapping();
std::string routerMapFailure();
// Gives the forward back to the router and ends the thread. Waits for it: at most the bound of
// the request under way and the removal's (a few seconds where the router has gone silent).
void stopRouterMap();

} // namespace net
