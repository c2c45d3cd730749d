/*
 * Keeps a UDP port forwarded by the home router for as long as it is wanted. startRouterMap
 * launches one worker thread that asks by NAT-PMP and then UPnP, publishes the outcome in
 * routerMap, renews at half the lease, and gives the forward back when told to stop. The getters
 * copy the state under the lock, so they can be polled while the worker waits on the network.
 * stopRouterMap wakes the worker and joins it.
 */
#include "net/router_map.h"

#include <arpa/inet.h>
#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
#include <miniupnpc/upnperrors.h>
#include <natpmp.h>
#include <sys/select.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace net {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* mappingName = "lightcycle";

struct RouterMap {
    // Guards stopping, state, mapping and failure. The UPnP fields further down are the worker's
    // and are used without it.
    std::mutex lock;
    std::condition_variable wake;
    std::thread worker;
    bool stopping = false;
    RouterMapState state = RouterMapState::idle;
    RouterMapping mapping;
    std::string failure;
    // The UPnP device found, kept for renewals and the removal (the thread's own).
    UPNPUrls urls{};
    IGDdatas data{};
    bool haveIgd = false;
    char lanAddress[64] = {};
};

RouterMap routerMap;

// One NAT-PMP request already sent, answered within the deadline or not at all. libnatpmp
// resends by itself as its timeouts fall due.
int awaitNatpmp(natpmp_t& natpmp, natpmpresp_t& response, Clock::time_point deadline) {
    for (;;) {
        const int result = readnatpmpresponseorretry(&natpmp, &response);
        if (result != NATPMP_TRYAGAIN) {
            return result;
        }
        // Tested after a read, so an answer that is already there counts even at the deadline.
        if (Clock::now() >= deadline) {
            return NATPMP_TRYAGAIN;
        }
        timeval timeout{};
        getnatpmprequesttimeout(&natpmp, &timeout);
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
        const long wait = timeout.tv_sec * 1'000'000L + timeout.tv_usec;
        // The wait is cut to what the deadline leaves: with a resend due in 250 ms and 100 ms
        // left, select gets 100000 microseconds. Its result is not needed, as readable or timed
        // out, the loop reads again.
        if (left < wait) {
            timeout.tv_sec = static_cast<time_t>(left / 1'000'000);
            timeout.tv_usec = static_cast<suseconds_t>(left % 1'000'000);
        }
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(natpmp.s, &readable);
        select(natpmp.s + 1, &readable, nullptr, nullptr, &timeout);
    }
}

// Asks by NAT-PMP; lifetime 0 gives the forward back. Fills mapping on success.
bool askNatpmp(uint16_t localPort, uint16_t publicPort, uint32_t leaseS, RouterMapping& mapping,
               std::string& why) {
    natpmp_t natpmp;
    if (initnatpmp(&natpmp, 0, 0) < 0) {
        why = "no default gateway for NAT-PMP";
        return false;
    }
    // One deadline for the whole exchange: the question for the address and the one for the
    // forward share natpmpBoundMs.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(natpmpBoundMs);
    natpmpresp_t response{};
    bool ok = false;
    // A lifetime of 0 is how NAT-PMP deletes a mapping; the public address is not needed for that.
    if (leaseS == 0) {
        ok = sendnewportmappingrequest(&natpmp, NATPMP_PROTOCOL_UDP, localPort, publicPort, 0) >=
                 0 &&
             awaitNatpmp(natpmp, response, deadline) >= 0;
    } else if (sendpublicaddressrequest(&natpmp) < 0 ||
               awaitNatpmp(natpmp, response, deadline) < 0 ||
               response.type != NATPMP_RESPTYPE_PUBLICADDRESS) {
        why = "the router did not answer NAT-PMP";
    } else {
        char address[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &response.pnu.publicaddress.addr, address, sizeof address);
        if (sendnewportmappingrequest(&natpmp, NATPMP_PROTOCOL_UDP, localPort, publicPort, leaseS) <
                0 ||
            awaitNatpmp(natpmp, response, deadline) < 0 ||
            response.type != NATPMP_RESPTYPE_UDPPORTMAPPING) {
            why = "the router refused a NAT-PMP forward";
        } else {
            mapping.way = RouterMapWay::natpmp;
            mapping.publicAddress = address;
            // The router may grant another port or a shorter lease than asked, so its answer is
            // kept and not the request.
            mapping.publicPort = response.pnu.newportmapping.mappedpublicport;
            mapping.leaseS = response.pnu.newportmapping.lifetime;
            ok = true;
        }
    }
    closenatpmp(&natpmp);
    return ok;
}

// The search is slow, so a router once found is kept in routerMap for renewals and the removal,
// until work frees it.
bool findIgd(std::string& why) {
    if (routerMap.haveIgd) {
        return true;
    }
    // The gateway kinds alone, each searched for upnpDiscoveryMs (every type miniupnpc would
    // search by default costs as long again).
    static const char* const gateways[] = {"urn:schemas-upnp-org:device:InternetGatewayDevice:1",
                                           "urn:schemas-upnp-org:device:InternetGatewayDevice:2",
                                           nullptr};
    int error = 0;
    UPNPDev* devices = upnpDiscoverDevices(gateways, upnpDiscoveryMs, nullptr, nullptr,
                                           UPNP_LOCAL_PORT_ANY, 0, 2, &error, 0);
    if (devices == nullptr) {
        why = "no UPnP router answered";
        return false;
    }
    const int found = UPNP_GetValidIGD(devices, &routerMap.urls, &routerMap.data,
                                       routerMap.lanAddress, sizeof routerMap.lanAddress);
    freeUPNPDevlist(devices);
    if (found != 1) {
        // Any result but 0 has filled urls, which must be freed here because haveIgd stays false
        // and work would not do it.
        if (found != 0) {
            FreeUPNPUrls(&routerMap.urls);
        }
        why = found == 2 ? "the UPnP router is not connected" : "no UPnP router answered";
        return false;
    }
    routerMap.haveIgd = true;
    return true;
}

bool askUpnp(uint16_t localPort, uint16_t publicPort, uint32_t leaseS, RouterMapping& mapping,
             std::string& why) {
    if (!findIgd(why)) {
        return false;
    }
    const std::string inside = std::to_string(localPort), outside = std::to_string(publicPort);
    if (leaseS == 0) {
        return UPNP_DeletePortMapping(routerMap.urls.controlURL, routerMap.data.first.servicetype,
                                      outside.c_str(), "UDP", nullptr) == UPNPCOMMAND_SUCCESS;
    }
    char address[40] = {};
    // Asked before the forward is made, so a router that cannot tell its address is not left with
    // a forward nobody uses.
    if (UPNP_GetExternalIPAddress(routerMap.urls.controlURL, routerMap.data.first.servicetype,
                                  address) != UPNPCOMMAND_SUCCESS) {
        why = "the UPnP router did not say its address";
        return false;
    }
    const std::string lease = std::to_string(leaseS);
    const int result = UPNP_AddPortMapping(
        routerMap.urls.controlURL, routerMap.data.first.servicetype, outside.c_str(),
        inside.c_str(), routerMap.lanAddress, mappingName, "UDP", nullptr, lease.c_str());
    if (result != UPNPCOMMAND_SUCCESS) {
        why = std::string("the UPnP router refused the forward: ") + strupnperror(result);
        return false;
    }
    // Written on success only, so a failed renewal leaves the caller's mapping as it was.
    mapping.way = RouterMapWay::upnp;
    mapping.publicAddress = address;
    mapping.publicPort = publicPort;
    mapping.leaseS = leaseS;
    return true;
}

// The ways are bits, so one value can allow both.
bool allows(RouterMapWay ways, RouterMapWay way) {
    return (static_cast<uint8_t>(ways) & static_cast<uint8_t>(way)) != 0;
}

// Asks by the ways allowed, in order; a renewal asks the way that worked before.
bool ask(uint16_t localPort, uint32_t leaseS, RouterMapWay ways, RouterMapping& mapping,
         std::string& why) {
    // The first request wants the local port outside as well. A renewal or removal names the port
    // granted before: if 27182 was given as 40000, it asks for 40000.
    const uint16_t publicPort = mapping.publicPort != 0 ? mapping.publicPort : localPort;
    std::string natpmpWhy, upnpWhy;
    if (allows(ways, RouterMapWay::natpmp) &&
        askNatpmp(localPort, publicPort, leaseS, mapping, natpmpWhy)) {
        return true;
    }
    if (allows(ways, RouterMapWay::upnp) &&
        askUpnp(localPort, publicPort, leaseS, mapping, upnpWhy)) {
        return true;
    }
    why = natpmpWhy.empty() ? upnpWhy : upnpWhy.empty() ? natpmpWhy : natpmpWhy + "; " + upnpWhy;
    return false;
}

void work(uint16_t localPort, uint32_t leaseS, RouterMapWay ways) {
    RouterMapping mapping;
    mapping.localPort = localPort;
    std::string why;
    // Asked without the lock, as this can take seconds and the getters would stall behind it.
    bool mapped = ask(localPort, leaseS, ways, mapping, why);
    std::unique_lock<std::mutex> hold(routerMap.lock);
    routerMap.state = mapped ? RouterMapState::mapped : RouterMapState::failed;
    routerMap.mapping = mapping;
    routerMap.failure = why;
    while (mapped) {
        // Half the lease leaves time for another try: 3600 seconds renew after 1800. The floor of
        // 1 keeps a lease of 1 or 0 from looping without a pause.
        const auto renewAt = std::chrono::seconds(std::max<uint32_t>(1, mapping.leaseS / 2));
        // The lock is released during the wait. The predicate is tested before sleeping too, so a
        // stop that came while the worker was asking is not missed.
        if (routerMap.wake.wait_for(hold, renewAt, [] { return routerMap.stopping; })) {
            break;
        }
        hold.unlock();
        const bool renewed = ask(localPort, mapping.leaseS, mapping.way, mapping, why);
        hold.lock();
        if (renewed) {
            ++mapping.renewals;
            routerMap.mapping = mapping;
        } // else: tried again at the next half lease, the old lease still running
    }
    // A worker whose request failed waits here, so the failure can be read until the stop. After a
    // break from the loop the predicate already holds and this returns at once.
    routerMap.wake.wait(hold, [] { return routerMap.stopping; });
    hold.unlock();
    if (mapped) {
        ask(localPort, 0, mapping.way, mapping, why);
    }
    // Freed here whether or not a forward was made, since the search may have succeeded and the
    // request not.
    if (routerMap.haveIgd) {
        FreeUPNPUrls(&routerMap.urls);
        routerMap.haveIgd = false;
    }
}

} // namespace

void startRouterMap(uint16_t localPort, uint32_t leaseS, RouterMapWay ways) {
    // The old worker has to be joined first: assigning to a std::thread that is still joinable
    // ends the program.
    stopRouterMap();
    // A forward is given back however the program ends its run.
    static std::once_flag atExit;
    // Registered once, however often a map is started. Being registered after routerMap was
    // constructed, the handler runs before its destructor, which must not meet a joinable thread.
    std::call_once(atExit, [] { std::atexit(stopRouterMap); });
    std::lock_guard<std::mutex> hold(routerMap.lock);
    routerMap.stopping = false;
    routerMap.state = RouterMapState::asking;
    routerMap.mapping = RouterMapping{};
    routerMap.failure.clear();
    routerMap.worker = std::thread(work, localPort, leaseS, ways);
}

RouterMapState routerMapState() {
    std::lock_guard<std::mutex> hold(routerMap.lock);
    return routerMap.state;
}

RouterMapping routerMapping() {
    std::lock_guard<std::mutex> hold(routerMap.lock);
    return routerMap.mapping;
}

std::string routerMapFailure() {
    std::lock_guard<std::mutex> hold(routerMap.lock);
    return routerMap.failure;
}

// Blocks until the worker has finished its current request and given the forward back. Without a
// worker it only resets the state, so startRouterMap can call it every time.
void stopRouterMap() {
    {
        // The block ends before the join: the worker needs this lock to see stopping, and holding
        // it would leave both waiting for each other.
        std::lock_guard<std::mutex> hold(routerMap.lock);
        routerMap.stopping = true;
    }
    routerMap.wake.notify_all();
    if (routerMap.worker.joinable()) {
        routerMap.worker.join();
    }
    std::lock_guard<std::mutex> hold(routerMap.lock);
    routerMap.state = RouterMapState::idle;
}

} // namespace net
