// The lab's routers behave as the kinds they stand for: how each maps a machine's port to the
// world, and that nothing new comes in from the WAN. The network tests rely on both.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "support/lab.h"

namespace {

bool bindTo(int socket, const std::string& address, int port) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &at.sin_addr);
    return bind(socket, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
}

bool sendTo(int socket, const std::string& address, int port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &to.sin_addr);
    const char byte = 'x';
    return sendto(socket, &byte, 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) == 1;
}

bool arrives(int socket, int timeoutMs) {
    pollfd ready{socket, POLLIN, 0};
    if (poll(&ready, 1, timeoutMs) <= 0) {
        return false;
    }
    char byte;
    return recv(socket, &byte, 1, 0) == 1;
}

std::string addressOf(const std::string& mapped) {
    return mapped.substr(0, mapped.find(':'));
}

int portOf(const std::string& mapped) {
    return std::stoi(mapped.substr(mapped.find(':') + 1));
}

class LabRouters : public LabTest {};

// From the machine behind each kind of router, one port asks the STUN server at two addresses
// where it is seen from.
TEST_F(LabRouters, EachKindMapsAsItsNameSays) {
    for (const LabSide side : {LabSide::host, LabSide::joiner}) {
        for (const RouterKind kind : routerKinds) {
            SCOPED_TRACE(std::string(side == LabSide::host ? "host " : "joiner ") +
                         routerKindName(kind));
            const int socket = udpSocketIn(labMachineNamespace(lab(), side, kind));
            ASSERT_GE(socket, 0);
            const int port = 40000 + static_cast<int>(kind);
            ASSERT_TRUE(bindTo(socket, "0.0.0.0", port));
            const std::string viaStun = stunMappedAddress(socket, labStunAddress, 3478, 1000);
            const std::string viaRelay = stunMappedAddress(socket, labRelayAddress, 3478, 1000);
            close(socket);
            const std::string publicAddress = labPublicAddress(side, kind);
            const std::string kept = publicAddress + ":" + std::to_string(port);
            switch (kind) {
            case RouterKind::linuxDefault:
            case RouterKind::upnp:
            case RouterKind::carrierGrade:
                // One mapping for every destination, the port kept.
                EXPECT_EQ(viaStun, kept);
                EXPECT_EQ(viaRelay, kept);
                break;
            case RouterKind::symmetric:
                ASSERT_FALSE(viaStun.empty());
                ASSERT_FALSE(viaRelay.empty());
                EXPECT_EQ(addressOf(viaStun), publicAddress);
                EXPECT_EQ(addressOf(viaRelay), publicAddress);
                EXPECT_NE(portOf(viaStun), portOf(viaRelay));
                break;
            case RouterKind::relayOnly:
                EXPECT_EQ(viaStun, "") << "UDP to anything but the relay must be dropped";
                EXPECT_EQ(viaRelay, kept);
                break;
            }
        }
    }
}

// A machine that sent to one WAN address and port hears the answer from there, and nothing
// from another port or address, nor anything unasked at another port of its router.
TEST_F(LabRouters, NothingNewComesInFromTheWan) {
    for (const RouterKind kind : routerKinds) {
        SCOPED_TRACE(routerKindName(kind));
        const int inside = udpSocketIn(labMachineNamespace(lab(), LabSide::host, kind));
        const int asked = udpSocketIn(labWanNamespace(lab()));
        const int stranger = udpSocketIn(labWanNamespace(lab()));
        ASSERT_GE(inside, 0);
        ASSERT_GE(asked, 0);
        ASSERT_GE(stranger, 0);
        ASSERT_TRUE(bindTo(inside, "0.0.0.0", 41000));
        ASSERT_TRUE(bindTo(asked, labRelayAddress, 3400));
        ASSERT_TRUE(bindTo(stranger, labRelayAddress, 3401));
        // The relay-only router lets UDP out to the relay's own port alone, which coturn holds:
        // there only the unasked case below applies.
        if (kind != RouterKind::relayOnly) {
            ASSERT_TRUE(sendTo(inside, labRelayAddress, 3400));
            sockaddr_in from{};
            socklen_t fromSize = sizeof from;
            char byte;
            pollfd ready{asked, POLLIN, 0};
            ASSERT_GT(poll(&ready, 1, 1000), 0) << "the machine's datagram did not go out";
            ASSERT_EQ(recvfrom(asked, &byte, 1, 0, reinterpret_cast<sockaddr*>(&from), &fromSize),
                      1);
            char seen[INET_ADDRSTRLEN];
            inet_ntop(AF_INET, &from.sin_addr, seen, sizeof seen);
            const int mappedPort = ntohs(from.sin_port);
            EXPECT_EQ(std::string(seen), labPublicAddress(LabSide::host, kind));
            // Another port of the same address, at the mapping: refused.
            ASSERT_TRUE(sendTo(stranger, seen, mappedPort));
            EXPECT_FALSE(arrives(inside, 300)) << "filtering by port";
            // The one asked: heard.
            ASSERT_EQ(sendto(asked, &byte, 1, 0, reinterpret_cast<sockaddr*>(&from), sizeof from),
                      1);
            EXPECT_TRUE(arrives(inside, 1000));
        }
        close(asked);
        // Unasked, at the port the machine listens on.
        ASSERT_TRUE(sendTo(stranger, labPublicAddress(LabSide::host, kind), 41001));
        EXPECT_FALSE(arrives(inside, 300));
        close(inside);
        close(stranger);
    }
}

bool namespacesLeft(const std::string& id) {
    FILE* list = popen("ip netns list", "r");
    char line[256];
    bool found = false;
    while (list != nullptr && fgets(line, sizeof line, list) != nullptr) {
        found = found || std::string(line).rfind("lc" + id + "-", 0) == 0;
    }
    if (list != nullptr) {
        pclose(list);
    }
    return found;
}

// A test that dies with its lab up (no stop, no destructors) leaves nothing behind: the keeper
// sees its input close and tears it all down.
TEST_F(LabRouters, ALabWhoseTestDiesIsTornDown) {
    int ids[2];
    ASSERT_EQ(pipe(ids), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Lab lab;
        startLab(lab);
        const std::string id = lab.ready ? lab.id : "";
        (void)!write(ids[1], id.data(), id.size());
        _exit(0);
    }
    close(ids[1]);
    char text[64] = {};
    const ssize_t size = read(ids[0], text, sizeof text - 1);
    close(ids[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_GT(size, 0) << "the second lab did not start";
    const std::string id(text, static_cast<size_t>(size));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (namespacesLeft(id) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_FALSE(namespacesLeft(id)) << "lc" << id << "-* left behind";
}

} // namespace
