// A small internet for the network tests, out of network namespaces (tests/support/lab.sh says
// what is in it): a WAN with a STUN and TURN server and an MQTT broker, and behind it a host's
// and a joiner's machine behind a home router of each kind. Started by the test and torn down
// when it stops the lab, or when the test dies (the keeper script sees its input close).
#pragma once
#include <gtest/gtest.h>
#include <sys/types.h>

#include <array>
#include <string>
#include <vector>

enum class RouterKind { linuxDefault, symmetric, upnp, carrierGrade, relayOnly };
constexpr std::array<RouterKind, 5> routerKinds = {RouterKind::linuxDefault, RouterKind::symmetric,
                                                   RouterKind::upnp, RouterKind::carrierGrade,
                                                   RouterKind::relayOnly};
// The kind's name in the lab's namespaces and in the tests' tables.
const char* routerKindName(RouterKind kind);

enum class LabSide { host, joiner };

// The WAN's services, reachable from every machine of the lab.
constexpr const char* labRelayAddress = "5.5.5.1"; // TURN on 3478 (lab:labpass), MQTT on 1883
constexpr const char* labStunAddress = "5.5.5.2";  // STUN on 3478 (the same coturn)
constexpr int labStunPort = 3478;
constexpr int labMqttPort = 1883;
constexpr const char* labTurnUser = "lab";
constexpr const char* labTurnPassword = "labpass";

struct Lab {
    bool ready = false;
    bool skipped = false; // namespaces not allowed, or a program of the lab missing
    std::string line;     // why it skipped or failed, in one line
    std::string id;       // names are "lc" + id + "-..."
    std::string folder;   // configurations and logs; gone at teardown unless
                          // LIGHTCYCLE_KEEP_LAB is set or the lab failed to start
    pid_t keeper = -1;
    int keeperInput = -1; // closing it tears the lab down
    int keeperOutput = -1;
};

// Builds the lab (a few seconds); lab.ready, or lab.line says why not.
void startLab(Lab& lab);
// Tears it down: the services and every namespace of it. Safe to call twice.
void stopLab(Lab& lab);

std::string labWanNamespace(const Lab& lab);
std::string labRouterNamespace(const Lab& lab, LabSide side, RouterKind kind);
std::string labMachineNamespace(const Lab& lab, LabSide side, RouterKind kind);
// The address the world sees for that machine (its router's WAN address; for the carrier-grade
// kind the ISP router's), and the machine's own LAN address.
std::string labPublicAddress(LabSide side, RouterKind kind);
std::string labMachineAddress(LabSide side, RouterKind kind);

// A UDP socket (bound to any port) made inside the namespace; -1 when it cannot be.
int udpSocketIn(const std::string& netns);

// Sends a STUN Binding request from the socket and gives the address it was seen from
// ("a.b.c.d:port"), or "" when no answer came within timeoutMs.
std::string stunMappedAddress(int socket, const std::string& server, int port, int timeoutMs);

// A program run inside a namespace with pipes on its standard input and output; its standard
// error goes to errorFile.
struct LabProcess {
    pid_t pid = -1;
    int input = -1;
    int output = -1;
    std::string pending; // read but not yet a whole line
};
LabProcess startInNamespace(const std::string& netns, const std::vector<std::string>& arguments,
                            const std::string& errorFile);
// The next line it writes (without its newline); false at its end or after timeoutMs.
bool readProcessLine(LabProcess& process, std::string& line, int timeoutMs);
bool writeProcessLine(LabProcess& process, const std::string& line);
// Waits up to timeoutMs for it to end; its exit status, or -1 (it is then killed).
int waitProcess(LabProcess& process, int timeoutMs);

// The one lab of a test program, started by the first test that asks and torn down as the
// program ends.
const Lab& testLab();

// A test on the lab: skipped, with the one line that says why, where namespaces are not
// allowed; failed where the lab does not start.
class LabTest : public testing::Test {
  protected:
    void SetUp() override;
    const Lab& lab() const { return testLab(); }
};
