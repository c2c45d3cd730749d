// The meeting point: the host leaves its offer (its candidates) at a stock MQTT broker under a
// name derived from the join code, the joiner takes it and leaves its answer, all sealed
// (net/meeting_seal.h). One meeting per process, driven from the game loop: nothing here waits.
// The broker's name is looked up in a thread of its own, and libmosquitto's threaded loop does
// the connecting, reading and writing (its connect and name lookup would otherwise block a
// frame); what arrives waits under a lock, and is opened and checked on the game's thread.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "net/meeting_seal.h"

namespace net {

struct MeetingPlace {
    std::string host; // a name or an address
    int port = 1883;
};

enum class MeetingState {
    closed,
    connecting, // looking up the broker's name, then connecting to it
    connected,  // subscribed; notes go and come
    failed,     // the broker could not be reached in time: meetingFailure says why
};

// How long a side waits for the broker before the meeting fails.
constexpr int meetingConnectBoundMs = 5'000;
// How long a host's offer holds at the broker (it is left again before then while the meeting
// is open), and a joiner's answer.
constexpr uint32_t meetingOfferLifetimeS = 10 * 60;
constexpr uint32_t meetingAnswerLifetimeS = 60;

// Starts the meeting for this side; a meeting already open is closed first.
void openMeeting(const MeetingPlace& place, std::string_view normalCode, MeetingSender role);
// Once a frame: starts the connection when the name is known, sends what waits, times out.
void serviceMeeting();
MeetingState meetingState();
const std::string& meetingFailure();
// The host: leaves a new offer (kept at the broker for late joiners), replacing the last. The
// joiner: answers the last offer it took. False when the blob is too large, or the joiner has
// no offer yet. Sent once connected.
bool leaveMeetingNote(const std::string& blob);
// The other side's next note, opened and fresh, not taken before: for the host, an answer to
// its current offer; for the joiner, the host's offer (again when the host offers anew).
bool takeMeetingNote(std::string& blob);
// Notes refused since the meeting opened (oversize, not opening, stale, or answering an old
// offer), for the tests and the report of a failed join.
uint32_t meetingRefusedNotes();
// Ends the meeting: the host's offer is taken off the broker. Waits only for libmosquitto's
// thread to stop.
void closeMeeting();

} // namespace net
