// Endpoints over ICE (libnice): each side gathers its candidates (its own addresses, the one a
// STUN server sees, and an address on a TURN relay when one is set), the two swap them as text
// through a meeting point, and the checks from both sides at once find a way through the home
// routers: direct, a punched hole, or the relay. libnice runs on a GLib context of this
// endpoint's own, which receiveDatagram (and iceLocalCandidates) iterate without waiting, so
// nothing runs between frames. Datagrams go as they are; reliable messages are numbered,
// acknowledged and sent again here, and a ping every 250 ms measures the round trip and keeps
// the routers' mappings open. The endpoint closes after 5 s without a word from the peer.
#pragma once
#include <cstdint>
#include <string>

#include "platform/transport.h"

namespace platform {

struct IceSettings {
    bool controlling = false; // one side is, the other not (the joiner is, by our choice)
    // Numeric addresses only (a name lookup could wait); empty for none. With a TURN server the
    // STUN server is not asked: the relay says the server-reflexive address as well.
    std::string stunAddress;
    uint16_t stunPort = 3478;
    std::string turnAddress;
    uint16_t turnPort = 3478;
    std::string turnUser;
    std::string turnPassword;
    bool relayOnly = false; // offer the relay's address alone (tests, and the most private way)
    // The local UDP port to gather on (0: any): the port a forward asked of the router leads to,
    // so that the candidate the STUN server sees is the forwarded one.
    uint16_t localPort = 0;
};

// Starts gathering; null with a reason in *error when libnice cannot start. The endpoint is
// connecting until a pair of candidates works, closed when none does.
Transport* openIce(const IceSettings& settings, const char** error);
// This side's candidates and credentials as text (a few hundred bytes), once gathering is done;
// empty until then.
std::string iceLocalCandidates(Transport* endpoint);
// The other side's text; false when it is not one (it is untrusted: a bounded parse by
// libnice), or was given before.
bool setIceRemoteCandidates(Transport* endpoint, const std::string& text);

enum class IcePath { none, direct, punched, relayed };
// The way the selected pair goes: both candidates the machines' own addresses (direct), one a
// relay's (relayed), or else through the routers' mappings (punched). none before a pair works.
IcePath icePath(Transport* endpoint);
const char* icePathName(IcePath path);
// The selected pair's two candidate kinds, "host/srflx" and so on, for the tests' tables.
std::string icePairKinds(Transport* endpoint);

} // namespace platform
