// The meeting point against a stock broker (mosquitto in the lab): two machines behind home
// routers meet by the code alone; another code meets nobody; an offer taken off at the end is
// gone for a joiner who comes later; a broker that is not there fails in bounded time.
#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/lab.h"

namespace {

struct PeerRun {
    int status;
    std::string output;
};

std::string peerPath() {
    const char* path = std::getenv("LIGHTCYCLE_LAB_PEER");
    return path != nullptr ? path : "lightcycle-lab-peer";
}

class MeetingInTheLab : public LabTest {
  protected:
    LabProcess start(LabSide side, RouterKind kind, const std::string& code, int port = 1883,
                     const char* bound = "6") {
        return startInNamespace(labMachineNamespace(lab(), side, kind),
                                {peerPath(), "meet", side == LabSide::host ? "host" : "joiner",
                                 code, labRelayAddress, std::to_string(port), "--bound", bound},
                                lab().folder + "/meet.err");
    }

    static PeerRun finish(LabProcess& process) {
        PeerRun run{0, ""};
        std::string line;
        while (readProcessLine(process, line, 15'000)) {
            run.output += line + "\n";
        }
        run.status = waitProcess(process, 5'000);
        return run;
    }
};

TEST_F(MeetingInTheLab, TwoMachinesBehindRoutersMeetByTheCodeAlone) {
    LabProcess host = start(LabSide::host, RouterKind::carrierGrade, "MEETCODE00001");
    LabProcess joiner = start(LabSide::joiner, RouterKind::symmetric, "MEETCODE00001");
    const PeerRun joined = finish(joiner);
    const PeerRun hosted = finish(host);
    EXPECT_EQ(joined.status, 0) << joined.output;
    EXPECT_EQ(hosted.status, 0) << hosted.output;
    EXPECT_EQ(joined.output.rfind("offer offer from the host ", 0), 0u) << joined.output;
    EXPECT_EQ(hosted.output.rfind("answer answer from the joiner ", 0), 0u) << hosted.output;
}

TEST_F(MeetingInTheLab, AnotherCodeMeetsNobody) {
    LabProcess host = start(LabSide::host, RouterKind::linuxDefault, "MEETCODE00002", 1883, "4");
    LabProcess joiner =
        start(LabSide::joiner, RouterKind::linuxDefault, "MEETCODE00003", 1883, "4");
    const PeerRun joined = finish(joiner);
    const PeerRun hosted = finish(host);
    EXPECT_NE(joined.status, 0);
    EXPECT_NE(hosted.status, 0);
    EXPECT_EQ(joined.output.rfind("failed nothing came in time", 0), 0u) << joined.output;
    EXPECT_EQ(hosted.output.rfind("failed nothing came in time", 0), 0u) << hosted.output;
}

// The host's offer is kept at the broker for joiners who come late, and taken off when the
// meeting ends: a joiner who comes after that finds nothing.
TEST_F(MeetingInTheLab, AnOfferWaitsForALateJoinerAndGoesWithItsHost) {
    LabProcess host = start(LabSide::host, RouterKind::linuxDefault, "MEETCODE00004");
    std::this_thread::sleep_for(std::chrono::seconds(2)); // the offer is left; nobody is there
    LabProcess late = start(LabSide::joiner, RouterKind::upnp, "MEETCODE00004");
    const PeerRun joined = finish(late);
    const PeerRun hosted = finish(host); // it ends, taking its offer off, once answered
    ASSERT_EQ(joined.status, 0) << joined.output;
    ASSERT_EQ(hosted.status, 0) << hosted.output;
    LabProcess after = start(LabSide::joiner, RouterKind::linuxDefault, "MEETCODE00004", 1883, "3");
    const PeerRun afterwards = finish(after);
    EXPECT_NE(afterwards.status, 0) << afterwards.output;
}

TEST_F(MeetingInTheLab, ABrokerThatIsNotThereFailsInBoundedTime) {
    const auto started = std::chrono::steady_clock::now();
    LabProcess joiner =
        start(LabSide::joiner, RouterKind::linuxDefault, "MEETCODE00005", 1884, "20");
    const PeerRun joined = finish(joiner);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_NE(joined.status, 0);
    EXPECT_EQ(joined.output.rfind("failed the meeting point 5.5.5.1:1884 did not answer", 0), 0u)
        << joined.output;
    EXPECT_LT(seconds, 8.0);
}

} // namespace
