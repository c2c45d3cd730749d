// lightcycle-relay: a UDP relay that gives loopback the delay, jitter, loss, duplicates and
// reordering of a real path, since this kernel has no network emulation. Datagrams from clients
// go to the target; the target's answers go to the client that spoke last (enough for one
// joiner). Each direction draws its fates from a stream of its own, seeded, on the scripted
// link's way (platform/link_way), so a seed and an order of datagrams give the same losses and
// copies as there. It stops by itself after --seconds, so a test can never leave it running.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "platform/link_way.h"
#include "platform/random.h"

namespace {

constexpr size_t largestDatagram = 4096;    // ENet's largest MTU; anything longer is dropped
constexpr size_t queueLimit = 512;          // per direction, on the way
constexpr int readsPerWake = 256;           // per socket, so neither side starves the other
constexpr int socketBufferBytes = 1 << 20;  // a burst waits in the kernel, not lost there
constexpr double maxMs = 60'000;            // a minute: far beyond any path worth playing
constexpr double maxSeconds = 24 * 60 * 60; // a day
constexpr int64_t nanosPerMs = 1'000'000;

volatile sig_atomic_t stopAsked = 0; // SIGTERM or SIGINT: stop early, and still report

// The handler sets only a flag, as little else may be done inside a signal handler; the loop in
// main reads it after each round of sending.
void askToStop(int) {
    stopAsked = 1;
}

const char* const usage =
    "usage: lightcycle-relay --listen PORT --to HOST:PORT [--delay MS] [--jitter MS]\n"
    "                        [--loss P] [--duplicate P] [--reorder P] [--reorder-hold MS]\n"
    "                        [--seed N] [--seconds N] [--outage FROM:UNTIL]...\n"
    "Forwards UDP datagrams from clients at PORT (0: any free port) to HOST:PORT and the\n"
    "answers back to the client that spoke last, each way with the delay, uniform jitter up to\n"
    "MS more, loss, duplicate and reorder (held back the hold, 30 ms unless told) probabilities\n"
    "given, drawn from the seed (1 unless told); both ways lose everything that arrives from\n"
    "FROM to UNTIL seconds after the start. Prints the port it listens on, then stops\n"
    "after the seconds given (120 unless told; at most a day), or at SIGTERM or SIGINT, and\n"
    "prints what it did.\n";

// Defaults for everything but --listen and --to. A listenGiven of its own is needed because port 0
// is a valid request for any free port, so listenPort cannot tell whether it was set.
struct Options {
    uint16_t listenPort = 0;
    bool listenGiven = false;
    std::string toHost;
    uint16_t toPort = 0;
    platform::LinkConditions way{.queueLimit = queueLimit}; // both ways alike
    uint64_t seed = 1;
    double seconds = 120;
};

// The copy gives strtod the terminating zero a string_view lacks. The whole text must be used up,
// so "5ms" fails, and the range test is written negated so that NaN, which fails every comparison,
// is refused too. On failure out keeps its value.
bool parseNumber(std::string_view text, double least, double most, double& out) {
    const std::string copy(text);
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(copy.c_str(), &end);
    if (copy.empty() || end != copy.c_str() + copy.size() || errno != 0 ||
        !(value >= least && value <= most)) {
        return false;
    }
    out = value;
    return true;
}

// The type of out sets the range: 70000 is refused for a 16-bit port. A text such as "80x" returns
// false but has already written 80 to out, so a caller must not use out after a failure.
template <typename Integer> bool parseInteger(std::string_view text, Integer& out) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

// Options come in pairs of name and value, hence the step of two; a name without a value ends in
// the usage text. Given twice, an option keeps its last value, except --outage, which adds a
// window each time.
bool parseOptions(int argc, char** argv, Options& o) {
    bool toGiven = false;
    for (int i = 1; i < argc; i += 2) {
        const std::string_view name = argv[i];
        if (i + 1 >= argc) {
            return false;
        }
        const std::string_view value = argv[i + 1];
        bool ok = true;
        if (name == "--listen") {
            ok = parseInteger(value, o.listenPort);
            o.listenGiven = true;
        } else if (name == "--to") {
            // The last colon splits host from port: in "localhost:7777" it is at 9, leaving the
            // host before it and 7777 after. A colon at 0 would mean an empty host and is refused.
            const size_t colon = value.rfind(':');
            ok = colon != std::string_view::npos && colon > 0 &&
                 parseInteger(value.substr(colon + 1), o.toPort) && o.toPort != 0;
            o.toHost = std::string(value.substr(0, colon == std::string_view::npos ? 0 : colon));
            toGiven = true;
        } else if (name == "--delay") {
            ok = parseNumber(value, 0, maxMs, o.way.delayMs);
        } else if (name == "--jitter") {
            ok = parseNumber(value, 0, maxMs, o.way.jitterMs);
        } else if (name == "--reorder-hold") {
            ok = parseNumber(value, 0, maxMs, o.way.reorderHoldMs);
        } else if (name == "--loss") {
            ok = parseNumber(value, 0, 1, o.way.loss);
        } else if (name == "--duplicate") {
            ok = parseNumber(value, 0, 1, o.way.duplicate);
        } else if (name == "--reorder") {
            ok = parseNumber(value, 0, 1, o.way.reorder);
        } else if (name == "--seed") {
            ok = parseInteger(value, o.seed);
        } else if (name == "--outage") {
            // FROM:UNTIL, seconds after the start: a burst of loss both ways.
            const size_t colon = value.find(':');
            platform::OutageWindow w{};
            ok = colon != std::string_view::npos &&
                 parseNumber(value.substr(0, colon), 0, maxSeconds, w.from) &&
                 parseNumber(value.substr(colon + 1), 0, maxSeconds, w.until) && w.until > w.from;
            if (ok) {
                o.way.outages.push_back(w);
            }
        } else if (name == "--seconds") {
            // parseNumber accepts its lower bound, so zero has to be ruled out separately.
            ok = parseNumber(value, 0, maxSeconds, o.seconds) && o.seconds > 0;
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "lightcycle-relay: bad %s\n", argv[i]);
            return false;
        }
    }
    return o.listenGiven && toGiven;
}

// The monotonic clock does not jump when the system time is set, so delays, outages and the stop
// time keep their length.
int64_t nowNanos() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

struct Counts {
    uint64_t received, lost, oversized, sent, unsent; // the way counts its copies and overflows
};

// One direction: what it meets on the way and what is on the way now, on the monotonic clock.
struct Way {
    // Only the pointer is kept, so the text must outlive the Way; main passes string literals.
    const char* name;
    platform::LinkWay way;
    Counts counts{};
};

void prepare(Way& way, const char* name, const Options& o, uint64_t random) {
    way.name = name;
    platform::prepareLinkWay(way.way, o.way, largestDatagram, random);
}

// Every datagram counts as received, then ends as oversized, as lost, or on the way through
// passOn; only there can it be copied or overflow the queue.
void arrive(Way& way, int64_t now, bool inOutage, const uint8_t* bytes, size_t size) {
    way.counts.received++;
    // Drawn before any check, so that a datagram that is too long or falls in an outage still
    // takes its fates, and the ones after it get the same fates as they would without it.
    const platform::DatagramFates fates = platform::drawFates(way.way);
    // With MSG_TRUNC the size is the datagram's full length and can exceed what the buffer holds,
    // so this return must come before anything reads the bytes.
    if (size > largestDatagram) {
        way.counts.oversized++;
        return;
    }
    if (fates.lost || inOutage) {
        way.counts.lost++;
        return;
    }
    platform::passOn(way.way, now, fates, bytes, size);
}

// Sends whatever is due; one the system will not take now is dropped, as a router would.
void sendDue(Way& way, int64_t now, int socket, const sockaddr_in* to) {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    while (platform::takeDue(way.way, now, bytes, size)) {
        // A null address means no client has spoken yet: the datagram has left the queue all the
        // same and counts as unsent. A failed sendto is not tried again either.
        const bool sent =
            to != nullptr && sendto(socket, bytes, size, MSG_DONTWAIT,
                                    reinterpret_cast<const sockaddr*>(to), sizeof *to) >= 0;
        (sent ? way.counts.sent : way.counts.unsent)++;
    }
}

// Asking for AF_INET alone makes each result a sockaddr_in, which is what allows the plain copy.
// The first address found is used, and the port is filled in here because getaddrinfo is given no
// service.
bool resolve(const std::string& host, uint16_t port, sockaddr_in& out) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return false;
    }
    std::memcpy(&out, found->ai_addr, sizeof out);
    out.sin_port = htons(port);
    freeaddrinfo(found);
    return true;
}

int udpSocket() {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd >= 0) {
        // The sizes are requests the kernel may cap, and the relay works with less, so the results
        // are not checked.
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &socketBufferBytes, sizeof socketBufferBytes);
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &socketBufferBytes, sizeof socketBufferBytes);
    }
    return fd;
}

// Compares the two fields that matter rather than the whole structure, whose padding bytes could
// differ for the same peer.
bool sameAddress(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

// Goes to stderr, as stdout carries the port alone. The last number is what was still queued at
// the stop and was never sent.
void report(const Way& way) {
    const Counts& c = way.counts;
    std::fprintf(stderr,
                 "lightcycle-relay: %s: %llu received, %llu lost, %llu duplicated, %llu "
                 "overflowed, %llu oversized, %llu sent, %llu unsent, %zu on the way\n",
                 way.name, static_cast<unsigned long long>(c.received),
                 static_cast<unsigned long long>(c.lost),
                 static_cast<unsigned long long>(way.way.duplicated),
                 static_cast<unsigned long long>(way.way.overflowed),
                 static_cast<unsigned long long>(c.oversized),
                 static_cast<unsigned long long>(c.sent), static_cast<unsigned long long>(c.unsent),
                 way.way.queue.size());
}

} // namespace

// Exits with 2 for bad options or an unknown host, 1 when a socket or poll fails, and 0 after a
// normal stop, whether by time or by signal.
int main(int argc, char** argv) {
    Options o;
    if (!parseOptions(argc, argv, o)) {
        std::fputs(usage, stderr);
        return 2;
    }
    sockaddr_in target{};
    if (!resolve(o.toHost, o.toPort, target)) {
        std::fprintf(stderr, "lightcycle-relay: no IPv4 address for %s\n", o.toHost.c_str());
        return 2;
    }
    const int front = udpSocket(); // where clients speak
    const int back = udpSocket();  // where the target is spoken to, from a port of its own
    sockaddr_in listenAt{};
    listenAt.sin_family = AF_INET;
    listenAt.sin_addr.s_addr = htonl(INADDR_ANY);
    listenAt.sin_port = htons(o.listenPort);
    socklen_t length = sizeof listenAt;
    // getsockname overwrites listenAt with the address really bound, so that the port printed
    // below is the kernel's choice when 0 was asked for.
    if (front < 0 || back < 0 ||
        bind(front, reinterpret_cast<const sockaddr*>(&listenAt), sizeof listenAt) != 0 ||
        getsockname(front, reinterpret_cast<sockaddr*>(&listenAt), &length) != 0) {
        std::fprintf(stderr, "lightcycle-relay: cannot listen on port %u: %s\n",
                     static_cast<unsigned>(o.listenPort), std::strerror(errno));
        return 1;
    }
    // Installed before the port is printed, so a test that has read the port can already send
    // SIGTERM and still get the report.
    struct sigaction stop {};
    stop.sa_handler = askToStop; // no SA_RESTART: poll returns at once
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);
    std::printf("%u\n", static_cast<unsigned>(ntohs(listenAt.sin_port)));
    // Into a pipe stdout is fully buffered; without the flush a test waiting for the port would
    // not see it until the relay stopped.
    std::fflush(stdout);

    uint64_t streams = o.seed;
    Way toTarget, toClient;
    // The order of these two calls decides which direction gets which seed, so swapping them would
    // change the losses a given seed produces.
    prepare(toTarget, "to the target", o, platform::nextRandom(streams));
    prepare(toClient, "to the client", o, platform::nextRandom(streams));
    sockaddr_in client{};
    bool haveClient = false;

    const int64_t startedAt = nowNanos();
    const int64_t stopAt = startedAt + std::llround(o.seconds * 1e9);
    // Windows include their start but not their end: 5:10 loses a datagram read at 5.0 seconds and
    // lets one at 10.0 through. What was queued before the window is still sent during it.
    auto inOutage = [&](int64_t at) {
        const double t = static_cast<double>(at - startedAt) / 1e9;
        for (const platform::OutageWindow& w : o.way.outages) {
            if (t >= w.from && t < w.until) {
                return true;
            }
        }
        return false;
    };
    std::vector<uint8_t> buffer(largestDatagram + 1); // one byte more tells a longer one
    for (;;) {
        // Each round sends what is due, checks for the stop, sleeps until the next event and then
        // reads. Sending comes before the check, so whatever is due at the stop time still goes
        // out.
        int64_t now = nowNanos();
        sendDue(toTarget, now, back, &target);
        sendDue(toClient, now, front, haveClient ? &client : nullptr);
        if (now >= stopAt || stopAsked) {
            break;
        }
        const int64_t wake =
            std::min({platform::nextDue(toTarget.way), platform::nextDue(toClient.way), stopAt});
        // Rounded up to whole milliseconds: 1.2 ms left gives 2. Rounding down would give poll a
        // wait of 0 for the last fraction and spin until the datagram is due. A time already past
        // gives 0.
        const int64_t waitMs = std::max<int64_t>(0, (wake - now + nanosPerMs - 1) / nanosPerMs);
        pollfd fds[2] = {{front, POLLIN, 0}, {back, POLLIN, 0}};
        // The cap of a second also bounds how long a signal that lands between the check above and
        // poll can go unnoticed. After EINTR no revents are set, so both read loops are skipped
        // and the next round sees the flag.
        if (poll(fds, 2, static_cast<int>(std::min<int64_t>(waitMs, 1000))) < 0 && errno != EINTR) {
            std::perror("lightcycle-relay: poll");
            return 1;
        }
        for (int i = 0; i < readsPerWake && (fds[0].revents & POLLIN); i++) {
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            const ssize_t size =
                recvfrom(front, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC,
                         reinterpret_cast<sockaddr*>(&from), &fromLength);
            // Usually the socket is drained; the loop ends without waiting because of
            // MSG_DONTWAIT.
            if (size < 0) {
                break;
            }
            // Taken over even if the datagram itself is then lost. Answers already queued go to
            // the new client too, since sendDue gets the address only when they leave.
            client = from;
            haveClient = true;
            // Read anew for each datagram, so one late in a long batch is not given the time at
            // which the batch began.
            const int64_t at = nowNanos();
            arrive(toTarget, at, inOutage(at), buffer.data(), static_cast<size_t>(size));
        }
        for (int i = 0; i < readsPerWake && (fds[1].revents & POLLIN); i++) {
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            const ssize_t size =
                recvfrom(back, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC,
                         reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (size < 0) {
                break;
            }
            // Datagrams from other addresses are not counted and draw no fates, so they cannot
            // shift the losses of the real answers.
            if (sameAddress(from, target)) { // nobody else speaks for the target
                const int64_t at = nowNanos();
                arrive(toClient, at, inOutage(at), buffer.data(), static_cast<size_t>(size));
            }
        }
    }
    report(toTarget);
    report(toClient);
    close(front);
    close(back);
    return 0;
}
