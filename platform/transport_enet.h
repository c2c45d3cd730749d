// Endpoints over UDP between two machines, on ENet: the host listens for one joiner, the joiner
// connects to the host. IPv4 only (ENet 1.3 has no IPv6). Both calls return at once: the
// endpoint is connecting until the other side is there (a joiner whose host never answers is
// closed after about five seconds, as is a connection after five seconds of silence). Datagrams
// travel unsequenced and unreliable, reliable messages in order on a channel of their own;
// ENet's throttle is set never to drop a datagram as the round trip rises.
#pragma once
#include <cstdint>

#include "platform/transport.h"

namespace platform {

// Listens on every IPv4 address of this machine at port (0: one the system picks, enetPort
// tells which). The first joiner to connect is the peer; every later one is refused at once (it
// connects and is closed again about a round trip later, having received nothing), and so is
// everyone once the peer has gone. Null, with a reason in *error when error is not null, if
// the port cannot be had.
Transport* listenEnet(uint16_t port, const char** error);
// Connects to a host given as a dotted IPv4 address (no name: a lookup could wait on the
// network) and a port. Null, with a reason in *error, when the address is not one or no socket
// can be had; an address where nobody listens gives an endpoint that closes after the timeout.
Transport* connectEnet(const char* host, uint16_t port, const char** error);
// The local UDP port of an ENet endpoint; 0 for any other.
uint16_t enetPort(const Transport* endpoint);

// A host's door: listens at port as listenEnet does, but hears several joiners side by side
// (a few more than maxJoinAttempts, so that the game can tell the ones beyond its places why),
// each an endpoint of its own once it has connected with the game's tag; a connect beyond them
// is refused at once. The game decides which attempt becomes its peer and
// closes the others; a closed attempt's place is free at once, and what it sent last (a
// refusal) still goes. Null, with a reason, if the port cannot be had.
struct EnetDoor;
EnetDoor* openEnetDoor(uint16_t port, const char** error);
// The next attempt that connected, connected, or null when none is waiting. Never blocks.
Transport* acceptEnetAttempt(EnetDoor* door);
uint16_t enetDoorPort(const EnetDoor* door);
// Closes every attempt still open, and the port.
void closeEnetDoor(EnetDoor* door);

} // namespace platform
