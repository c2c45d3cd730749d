// lightcycle-relay: a UDP relay that gives loopback the delay, jitter, loss, duplicates and
// reordering of a real path, since this kernel has no network emulation. Datagrams from clients
// go to the target; the target's answers go to the client that spoke last (enough for one
// joiner). Each direction draws its fates from a stream of its own, seeded, with the same draws
// for every datagram as the scripted link, so a seed and an order of datagrams give the same
// losses and copies. It stops by itself after --seconds, so a test can never leave it running.
#include "platform/random.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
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

namespace {

constexpr size_t largestDatagram = 4096;    // ENet's largest MTU; anything longer is dropped
constexpr size_t queueLimit = 512;          // per direction, on the way
constexpr int readsPerWake = 256;           // per socket, so neither side starves the other
constexpr int socketBufferBytes = 1 << 20;  // a burst waits in the kernel, not lost there
constexpr double maxMs = 60'000;            // a minute: far beyond any path worth playing
constexpr double maxSeconds = 24 * 60 * 60; // a day
constexpr int64_t nanosPerMs = 1'000'000;

volatile sig_atomic_t stopAsked = 0; // SIGTERM or SIGINT: stop early, and still report

void askToStop(int) {
    stopAsked = 1;
}

const char* const usage =
    "usage: lightcycle-relay --listen PORT --to HOST:PORT [--delay MS] [--jitter MS]\n"
    "                        [--loss P] [--duplicate P] [--reorder P] [--reorder-hold MS]\n"
    "                        [--seed N] [--seconds N]\n"
    "Forwards UDP datagrams from clients at PORT (0: any free port) to HOST:PORT and the\n"
    "answers back to the client that spoke last, each way with the delay, uniform jitter up to\n"
    "MS more, loss, duplicate and reorder (held back the hold, 30 ms unless told) probabilities\n"
    "given, drawn from the seed (1 unless told). Prints the port it listens on, then stops\n"
    "after the seconds given (120 unless told; at most a day), or at SIGTERM or SIGINT, and\n"
    "prints what it did.\n";

struct Options {
    uint16_t listenPort = 0;
    bool listenGiven = false;
    std::string toHost;
    uint16_t toPort = 0;
    double delayMs = 0, jitterMs = 0, reorderHoldMs = 30;
    double loss = 0, duplicate = 0, reorder = 0;
    uint64_t seed = 1;
    double seconds = 120;
};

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

template <typename Integer> bool parseInteger(std::string_view text, Integer& out) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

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
            const size_t colon = value.rfind(':');
            ok = colon != std::string_view::npos && colon > 0 &&
                 parseInteger(value.substr(colon + 1), o.toPort) && o.toPort != 0;
            o.toHost = std::string(value.substr(0, colon == std::string_view::npos ? 0 : colon));
            toGiven = true;
        } else if (name == "--delay") {
            ok = parseNumber(value, 0, maxMs, o.delayMs);
        } else if (name == "--jitter") {
            ok = parseNumber(value, 0, maxMs, o.jitterMs);
        } else if (name == "--reorder-hold") {
            ok = parseNumber(value, 0, maxMs, o.reorderHoldMs);
        } else if (name == "--loss") {
            ok = parseNumber(value, 0, 1, o.loss);
        } else if (name == "--duplicate") {
            ok = parseNumber(value, 0, 1, o.duplicate);
        } else if (name == "--reorder") {
            ok = parseNumber(value, 0, 1, o.reorder);
        } else if (name == "--seed") {
            ok = parseInteger(value, o.seed);
        } else if (name == "--seconds") {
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

int64_t nowNanos() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

double randomUnit(uint64_t& state) { // 0 to just under 1
    return static_cast<double>(platform::nextRandom(state) >> 11) * (1.0 / 9007199254740992.0);
}

int64_t randomUpTo(uint64_t& state, int64_t most) { // 0 to most, both included
    return static_cast<int64_t>(platform::nextRandom(state) % (static_cast<uint64_t>(most) + 1));
}

struct Datagram {
    int64_t due;    // monotonic ns
    uint64_t order; // datagrams due at the same nanosecond leave in the order they came
    size_t size;
    std::array<uint8_t, largestDatagram> bytes;
};

struct Counts {
    uint64_t received, lost, duplicated, overflowed, oversized, sent, unsent;
};

// One direction: what it meets on the way, and what is on the way now, in slots made at start.
struct Way {
    const char* name;
    int64_t delay, jitter, hold; // ns
    double loss, duplicate, reorder;
    uint64_t random;
    std::vector<Datagram> slots;
    std::vector<uint32_t> freeSlots;
    std::vector<uint32_t> queue; // a heap, the earliest due on top
    uint64_t nextOrder = 0;
    Counts counts{};
};

auto leavesLater(const Way& way) {
    return [&slots = way.slots](uint32_t left, uint32_t right) {
        const Datagram& l = slots[left];
        const Datagram& r = slots[right];
        return l.due != r.due ? l.due > r.due : l.order > r.order;
    };
}

void prepare(Way& way, const char* name, const Options& o, uint64_t random) {
    way.name = name;
    way.delay = std::llround(o.delayMs * nanosPerMs);
    way.jitter = std::llround(o.jitterMs * nanosPerMs);
    way.hold = std::llround(o.reorderHoldMs * nanosPerMs);
    way.loss = o.loss;
    way.duplicate = o.duplicate;
    way.reorder = o.reorder;
    way.random = random;
    way.slots.resize(queueLimit);
    for (size_t slot = queueLimit; slot-- > 0;) {
        way.freeSlots.push_back(static_cast<uint32_t>(slot));
    }
    way.queue.reserve(queueLimit);
}

void putOnTheWay(Way& way, int64_t due, const uint8_t* bytes, size_t size) {
    if (way.freeSlots.empty()) {
        way.counts.overflowed++;
        return;
    }
    const uint32_t slot = way.freeSlots.back();
    way.freeSlots.pop_back();
    Datagram& datagram = way.slots[slot];
    datagram.due = due;
    datagram.order = way.nextOrder++;
    datagram.size = size;
    std::memcpy(datagram.bytes.data(), bytes, size);
    way.queue.push_back(slot);
    std::push_heap(way.queue.begin(), way.queue.end(), leavesLater(way));
}

// Every datagram takes the same draws whatever befalls it, so that one probability changed
// leaves the fate of every other datagram as it was.
void arrive(Way& way, int64_t now, const uint8_t* bytes, size_t size) {
    way.counts.received++;
    const bool lost = randomUnit(way.random) < way.loss;
    const int64_t jitter = randomUpTo(way.random, way.jitter);
    const bool heldBack = randomUnit(way.random) < way.reorder;
    const bool doubled = randomUnit(way.random) < way.duplicate;
    const int64_t copyJitter = randomUpTo(way.random, way.jitter);
    if (size > largestDatagram) {
        way.counts.oversized++;
        return;
    }
    if (lost) {
        way.counts.lost++;
        return;
    }
    putOnTheWay(way, now + way.delay + jitter + (heldBack ? way.hold : 0), bytes, size);
    if (doubled) {
        way.counts.duplicated++;
        putOnTheWay(way, now + way.delay + copyJitter, bytes, size);
    }
}

// Sends whatever is due; one the system will not take now is dropped, as a router would.
void sendDue(Way& way, int64_t now, int socket, const sockaddr_in* to) {
    while (!way.queue.empty() && way.slots[way.queue.front()].due <= now) {
        std::pop_heap(way.queue.begin(), way.queue.end(), leavesLater(way));
        const uint32_t slot = way.queue.back();
        way.queue.pop_back();
        way.freeSlots.push_back(slot);
        const Datagram& datagram = way.slots[slot];
        const bool sent =
            to != nullptr && sendto(socket, datagram.bytes.data(), datagram.size, MSG_DONTWAIT,
                                    reinterpret_cast<const sockaddr*>(to), sizeof *to) >= 0;
        (sent ? way.counts.sent : way.counts.unsent)++;
    }
}

int64_t nextDue(const Way& way) {
    return way.queue.empty() ? INT64_MAX : way.slots[way.queue.front()].due;
}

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
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &socketBufferBytes, sizeof socketBufferBytes);
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &socketBufferBytes, sizeof socketBufferBytes);
    }
    return fd;
}

bool sameAddress(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

void report(const Way& way) {
    const Counts& c = way.counts;
    std::fprintf(
        stderr,
        "lightcycle-relay: %s: %llu received, %llu lost, %llu duplicated, %llu "
        "overflowed, %llu oversized, %llu sent, %llu unsent, %zu on the way\n",
        way.name, static_cast<unsigned long long>(c.received),
        static_cast<unsigned long long>(c.lost), static_cast<unsigned long long>(c.duplicated),
        static_cast<unsigned long long>(c.overflowed), static_cast<unsigned long long>(c.oversized),
        static_cast<unsigned long long>(c.sent), static_cast<unsigned long long>(c.unsent),
        way.queue.size());
}

} // namespace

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
    if (front < 0 || back < 0 ||
        bind(front, reinterpret_cast<const sockaddr*>(&listenAt), sizeof listenAt) != 0 ||
        getsockname(front, reinterpret_cast<sockaddr*>(&listenAt), &length) != 0) {
        std::fprintf(stderr, "lightcycle-relay: cannot listen on port %u: %s\n",
                     static_cast<unsigned>(o.listenPort), std::strerror(errno));
        return 1;
    }
    struct sigaction stop {};
    stop.sa_handler = askToStop; // no SA_RESTART: poll returns at once
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);
    std::printf("%u\n", static_cast<unsigned>(ntohs(listenAt.sin_port)));
    std::fflush(stdout);

    uint64_t streams = o.seed;
    Way toTarget, toClient;
    prepare(toTarget, "to the target", o, platform::nextRandom(streams));
    prepare(toClient, "to the client", o, platform::nextRandom(streams));
    sockaddr_in client{};
    bool haveClient = false;

    const int64_t stopAt = nowNanos() + std::llround(o.seconds * 1e9);
    std::vector<uint8_t> buffer(largestDatagram + 1); // one byte more tells a longer one
    for (;;) {
        int64_t now = nowNanos();
        sendDue(toTarget, now, back, &target);
        sendDue(toClient, now, front, haveClient ? &client : nullptr);
        if (now >= stopAt || stopAsked) {
            break;
        }
        const int64_t wake = std::min({nextDue(toTarget), nextDue(toClient), stopAt});
        const int64_t waitMs = std::max<int64_t>(0, (wake - now + nanosPerMs - 1) / nanosPerMs);
        pollfd fds[2] = {{front, POLLIN, 0}, {back, POLLIN, 0}};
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
            if (size < 0) {
                break;
            }
            client = from;
            haveClient = true;
            arrive(toTarget, nowNanos(), buffer.data(), static_cast<size_t>(size));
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
            if (sameAddress(from, target)) { // nobody else speaks for the target
                arrive(toClient, nowNanos(), buffer.data(), static_cast<size_t>(size));
            }
        }
    }
    report(toTarget);
    report(toClient);
    close(front);
    close(back);
    return 0;
}
