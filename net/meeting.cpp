/*
 * Runs one exchange of sealed notes between host and joiner through a broker, out of a single
 * global record. openMeeting fills it in and starts a name lookup on its own thread;
 * serviceMeeting, called again and again, starts the client once the address is there, waits for
 * the subscription and sends the note that leaveMeetingNote stored. Arriving notes go from
 * libmosquitto's thread into the inbox, and takeMeetingNote opens and checks them on the caller's
 * thread. The inbox lock covers what the two threads exchange; the rest belongs to the caller's
 * thread, apart from the role and topic the callbacks read.
 */
#include "net/meeting.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <netdb.h>
#include <sodium.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace net {

namespace {

constexpr size_t inboxBound = 32;   // notes waiting to be opened; more are dropped
constexpr size_t seenBound = 16;    // digests of notes taken, so that a repeat is not new
constexpr size_t maxPayload = 8192; // above any sealed note; larger is dropped unread
constexpr int keepAliveS = 30;

using Clock = std::chrono::steady_clock;

// Wall time, since the other machine compares it with its own clock. Waits in here use the steady
// Clock, which a change of the system time does not move.
int64_t unixMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The name lookup, shared with its thread, which may outlive the meeting that asked.
struct Lookup {
    std::mutex lock;
    bool done = false;
    std::string address; // numeric; empty when the name did not resolve
};

// What libmosquitto's thread hands over.
struct Inbox {
    std::mutex lock;
    std::deque<std::vector<uint8_t>> notes;
    bool connected = false;
    bool subscribed = false;
    uint32_t dropped = 0;
    std::string lastError;
};

struct Meeting {
    MeetingState state = MeetingState::closed;
    MeetingSender role = MeetingSender::host;
    MeetingKeys keys;
    MeetingPlace place;
    std::shared_ptr<Lookup> lookup;
    mosquitto* client = nullptr;
    Inbox inbox;
    Clock::time_point openedAt;
    std::string failure;
    // host: its current offer; joiner: the offer it took last
    std::array<uint8_t, meetingIdSize> offerId{};
    bool haveOffer = false;
    std::string ownBlob;
    // Stays set until the client accepts the publish, so a note left too early goes out on a later
    // serviceMeeting.
    bool ownPending = false;
    Clock::time_point ownLeftAt;
    std::deque<std::array<uint8_t, 32>> seen;
    uint32_t refused = 0;
};

Meeting meeting;

std::string offerTopic() {
    return meeting.keys.topic + "/offer";
}
std::string answerTopic() {
    return meeting.keys.topic + "/answer";
}

// Runs on libmosquitto's thread after each connect, a repeated one too: the client asks for a
// clean session, so the subscription has to be made anew.
void onConnect(mosquitto* client, void*, int rc, int, const mosquitto_property*) {
    std::lock_guard<std::mutex> hold(meeting.inbox.lock);
    if (rc != 0) {
        meeting.inbox.lastError = mosquitto_connack_string(rc);
        return;
    }
    meeting.inbox.connected = true;
    const std::string topic = meeting.role == MeetingSender::host ? answerTopic() : offerTopic();
    meeting.inbox.subscribed =
        mosquitto_subscribe_v5(client, nullptr, topic.c_str(), 1, 0, nullptr) == MOSQ_ERR_SUCCESS;
}

void onDisconnect(mosquitto*, void*, int rc, const mosquitto_property*) {
    std::lock_guard<std::mutex> hold(meeting.inbox.lock);
    meeting.inbox.connected = false;
    if (rc != 0) {
        meeting.inbox.lastError = mosquitto_strerror(rc);
    }
}

void onMessage(mosquitto*, void*, const mosquitto_message* message, const mosquitto_property*) {
    std::lock_guard<std::mutex> hold(meeting.inbox.lock);
    if (message->payloadlen == 0) {
        return; // an offer taken off the broker
    }
    // The length is a signed int, so a negative one is caught before the cast would make it a huge
    // size. With 32 notes already waiting a new one is dropped and counted, which bounds the queue
    // when takeMeetingNote is not called for a while.
    if (message->payloadlen < 0 || static_cast<size_t>(message->payloadlen) > maxPayload ||
        meeting.inbox.notes.size() >= inboxBound) {
        ++meeting.inbox.dropped;
        return;
    }
    const auto* bytes = static_cast<const uint8_t*>(message->payload);
    meeting.inbox.notes.emplace_back(bytes, bytes + message->payloadlen);
}

void startLookup(const std::string& host) {
    auto lookup = std::make_shared<Lookup>();
    meeting.lookup = lookup;
    // The detached thread owns copies of the host name and the shared pointer, so closeMeeting can
    // let go of the lookup without waiting for a slow resolver; the result then goes unread.
    std::thread([lookup, host] {
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        std::string address;
        if (getaddrinfo(host.c_str(), nullptr, &hints, &found) == 0 && found != nullptr) {
            char text[NI_MAXHOST];
            if (getnameinfo(found->ai_addr, found->ai_addrlen, text, sizeof text, nullptr, 0,
                            NI_NUMERICHOST) == 0) {
                address = text;
            }
            freeaddrinfo(found);
        }
        std::lock_guard<std::mutex> hold(lookup->lock);
        lookup->address = address;
        lookup->done = true;
    }).detach();
}

void fail(const std::string& why) {
    meeting.state = MeetingState::failed;
    meeting.failure = why;
}

void startClient(const std::string& address) {
    static std::once_flag library;
    std::call_once(library, [] { mosquitto_lib_init(); });
    meeting.client = mosquitto_new(nullptr, true, nullptr);
    if (meeting.client == nullptr) {
        fail("the meeting point's client could not start");
        return;
    }
    mosquitto_int_option(meeting.client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    mosquitto_connect_v5_callback_set(meeting.client, onConnect);
    mosquitto_disconnect_v5_callback_set(meeting.client, onDisconnect);
    mosquitto_message_v5_callback_set(meeting.client, onMessage);
    mosquitto_reconnect_delay_set(meeting.client, 1, 4, false);
    // A numeric address: the connect starts without waiting; the loop's thread finishes it.
    const int rc =
        mosquitto_connect_async(meeting.client, address.c_str(), meeting.place.port, keepAliveS);
    // A system error is not final: the loop is started all the same, and the connect bound in
    // serviceMeeting decides when to give up.
    if (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_ERRNO) {
        fail(std::string("the meeting point ") + meeting.place.host + ": " +
             mosquitto_strerror(rc));
        return;
    }
    if (mosquitto_loop_start(meeting.client) != MOSQ_ERR_SUCCESS) {
        fail("the meeting point's client could not start");
    }
}

bool publish(const std::string& topic, const std::vector<uint8_t>& payload, uint32_t lifetimeS,
             bool retain) {
    mosquitto_property* properties = nullptr;
    if (lifetimeS > 0) {
        mosquitto_property_add_int32(&properties, MQTT_PROP_MESSAGE_EXPIRY_INTERVAL, lifetimeS);
    }
    const int rc = mosquitto_publish_v5(meeting.client, nullptr, topic.c_str(),
                                        static_cast<int>(payload.size()), payload.data(), 1, retain,
                                        properties);
    mosquitto_property_free_all(&properties);
    return rc == MOSQ_ERR_SUCCESS;
}

void sendOwnNote() {
    MeetingNote note;
    note.offerId = meeting.offerId;
    // Stamped at each sending, so an offer left again gets a full new lifetime while its id and
    // blob stay the same.
    note.sentMs = unixMs();
    note.blob = meeting.ownBlob;
    const bool host = meeting.role == MeetingSender::host;
    note.lifetimeS = host ? meetingOfferLifetimeS : meetingAnswerLifetimeS;
    const std::vector<uint8_t> sealed = sealMeetingNote(meeting.keys, meeting.role, note);
    // The host's offer is retained, so the broker hands it to a joiner who subscribes later; an
    // answer is not.
    if (publish(host ? offerTopic() : answerTopic(), sealed, note.lifetimeS, host)) {
        meeting.ownPending = false;
        meeting.ownLeftAt = Clock::now();
    }
}

// A digest of what a note says, so that the same note again (a repeat by the broker, or the
// host's offer left anew) is not taken twice.
std::array<uint8_t, 32> noteDigest(const MeetingNote& note) {
    std::array<uint8_t, 32> digest;
    crypto_generichash_state state;
    // The send time is left out, since an offer left anew differs in that alone. The id has a
    // fixed size, so id and blob cannot run into each other.
    crypto_generichash_init(&state, nullptr, 0, digest.size());
    crypto_generichash_update(&state, note.offerId.data(), note.offerId.size());
    crypto_generichash_update(&state, reinterpret_cast<const uint8_t*>(note.blob.data()),
                              note.blob.size());
    crypto_generichash_final(&state, digest.data(), digest.size());
    return digest;
}

} // namespace

void openMeeting(const MeetingPlace& place, std::string_view normalCode, MeetingSender role) {
    closeMeeting();
    // libmosquitto's thread is stopped, and the host's offer taken off, however the program
    // ends its run.
    static std::once_flag atExit;
    std::call_once(atExit, [] { std::atexit(closeMeeting); });
    // Role and keys are written without the inbox lock although the callbacks read them. That
    // holds because closeMeeting has just stopped the old client's thread and the new client is
    // not started before serviceMeeting.
    meeting.role = role;
    meeting.place = place;
    meeting.keys = deriveMeetingKeys(normalCode);
    meeting.state = MeetingState::connecting;
    meeting.openedAt = Clock::now();
    if (role == MeetingSender::host) {
        // closeMeeting does not reset the id, so without a new one here an answer to an earlier
        // meeting's offer under the same code could still match before this side leaves its own.
        randombytes_buf(meeting.offerId.data(), meeting.offerId.size());
    }
    startLookup(place.host);
}

void serviceMeeting() {
    if (meeting.state == MeetingState::closed || meeting.state == MeetingState::failed) {
        return;
    }
    if (meeting.client == nullptr && meeting.lookup != nullptr) {
        std::string address;
        bool done;
        {
            std::lock_guard<std::mutex> hold(meeting.lookup->lock);
            done = meeting.lookup->done;
            address = meeting.lookup->address;
        }
        if (done && address.empty()) {
            fail("the meeting point " + meeting.place.host + " was not found");
            return;
        }
        if (done) {
            // If the lookup's thread has already let go of its share, this destroys the mutex, so
            // the guard above must have ended first. Clearing the pointer also makes this branch
            // run once per meeting.
            meeting.lookup.reset();
            startClient(address);
            if (meeting.state == MeetingState::failed) {
                return;
            }
        }
    }
    bool connected;
    std::string lastError;
    {
        std::lock_guard<std::mutex> hold(meeting.inbox.lock);
        connected = meeting.inbox.connected && meeting.inbox.subscribed;
        lastError = meeting.inbox.lastError;
    }
    if (meeting.state == MeetingState::connecting) {
        if (!connected) {
            // Counted from openMeeting, so the lookup uses up part of the bound: a name that takes
            // 3 of the 5 seconds leaves 2 for connecting and subscribing.
            if (Clock::now() - meeting.openedAt >
                std::chrono::milliseconds(meetingConnectBoundMs)) {
                fail("the meeting point " + meeting.place.host + ":" +
                     std::to_string(meeting.place.port) + " did not answer" +
                     (lastError.empty() ? "" : " (" + lastError + ")"));
            }
            return;
        }
        meeting.state = MeetingState::connected;
    }
    // The state does not fall back when the connection is lost; own notes wait here until
    // onConnect has subscribed again.
    if (!connected) {
        return; // libmosquitto's thread is connecting again
    }
    // The host leaves its offer again before it goes stale, for joiners still to come.
    if (meeting.role == MeetingSender::host && !meeting.ownBlob.empty() &&
        Clock::now() - meeting.ownLeftAt > std::chrono::seconds(meetingOfferLifetimeS / 2)) {
        // Due after 300 of the offer's 600 seconds. The id is unchanged, so answers already under
        // way still match.
        meeting.ownPending = true;
    }
    if (meeting.ownPending) {
        sendOwnNote();
    }
}

MeetingState meetingState() {
    return meeting.state;
}

const std::string& meetingFailure() {
    return meeting.failure;
}

bool leaveMeetingNote(const std::string& blob) {
    if (meeting.state == MeetingState::closed || blob.size() > maxMeetingBlob) {
        return false;
    }
    if (meeting.role == MeetingSender::host) {
        randombytes_buf(meeting.offerId.data(), meeting.offerId.size()); // answers to the last
                                                                         // offer are stale now
    } else if (!meeting.haveOffer) {
        return false;
    }
    meeting.ownBlob = blob;
    meeting.ownPending = true;
    // While still connecting the note waits in ownPending: true means that it was stored, not that
    // it was sent.
    if (meeting.state == MeetingState::connected) {
        sendOwnNote();
    }
    return true;
}

// Works through the inbox until a note passes the checks or none is left, so a refused note does
// not hold back a good one behind it.
bool takeMeetingNote(std::string& blob) {
    if (meeting.client == nullptr) {
        return false;
    }
    const MeetingSender from =
        meeting.role == MeetingSender::host ? MeetingSender::joiner : MeetingSender::host;
    for (;;) {
        std::vector<uint8_t> sealed;
        {
            std::lock_guard<std::mutex> hold(meeting.inbox.lock);
            meeting.refused += meeting.inbox.dropped;
            meeting.inbox.dropped = 0;
            if (meeting.inbox.notes.empty()) {
                return false;
            }
            sealed = std::move(meeting.inbox.notes.front());
            meeting.inbox.notes.pop_front();
        }
        MeetingNote note;
        if (openMeetingNote(meeting.keys, from, sealed.data(), sealed.size(), unixMs(), note) !=
            MeetingOpen::ok) {
            ++meeting.refused;
            continue;
        }
        if (meeting.role == MeetingSender::host && note.offerId != meeting.offerId) {
            ++meeting.refused; // an answer to an offer no longer open
            continue;
        }
        const std::array<uint8_t, 32> digest = noteDigest(note);
        bool seen = false;
        for (const auto& earlier : meeting.seen) {
            seen = seen || earlier == digest;
        }
        if (seen) {
            continue;
        }
        // The oldest digest goes first: after 16 newer notes a repeat counts as new again, if its
        // lifetime still lets it open.
        if (meeting.seen.size() >= seenBound) {
            meeting.seen.pop_front();
        }
        meeting.seen.push_back(digest);
        if (meeting.role == MeetingSender::joiner) {
            // Answers from now on name this offer. Repeats were skipped above, so an older offer
            // delivered again does not replace a newer one while its digest is remembered.
            meeting.offerId = note.offerId;
            meeting.haveOffer = true;
        }
        blob = std::move(note.blob);
        return true;
    }
}

uint32_t meetingRefusedNotes() {
    return meeting.refused;
}

void closeMeeting() {
    if (meeting.client != nullptr) {
        bool connected;
        {
            std::lock_guard<std::mutex> hold(meeting.inbox.lock);
            connected = meeting.inbox.connected;
        }
        // An empty retained message takes the offer off the broker.
        if (connected && meeting.role == MeetingSender::host && !meeting.ownBlob.empty()) {
            // Without a connection this is skipped, and the expiry sent with the offer ends it
            // instead.
            publish(offerTopic(), {}, 0, true);
        }
        mosquitto_disconnect(meeting.client);
        // The inbox lock must be free here: stopping waits for the library's thread, whose
        // onDisconnect may itself be waiting for that lock. The disconnect has to come first,
        // because false asks for no forced stop and the loop would otherwise not end.
        mosquitto_loop_stop(meeting.client, false);
        mosquitto_destroy(meeting.client);
        meeting.client = nullptr;
    }
    meeting.lookup.reset();
    {
        // Cleared after the thread is gone, so no callback can refill it.
        std::lock_guard<std::mutex> hold(meeting.inbox.lock);
        meeting.inbox.notes.clear();
        meeting.inbox.connected = false;
        meeting.inbox.subscribed = false;
        meeting.inbox.dropped = 0;
        meeting.inbox.lastError.clear();
    }
    meeting.state = MeetingState::closed;
    meeting.failure.clear();
    meeting.haveOffer = false;
    meeting.ownBlob.clear();
    meeting.ownPending = false;
    meeting.seen.clear();
    meeting.refused = 0;
}

} // namespace net
