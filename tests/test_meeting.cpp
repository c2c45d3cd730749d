// The meeting point against a stock broker (mosquitto in the lab): two machines behind home
// routers meet by the code alone; another code meets nobody; an offer taken off at the end is
// gone for a joiner who comes later; a broker that is not there fails in bounded time.
#include <fcntl.h>
#include <mosquitto.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "support/lab.h"

namespace {

// What one peer process left behind: its exit result, 0 for a meeting that worked, and its output
// lines, each closed with a newline.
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
    // The two sides of a test run at the same time, each in the network namespace of its own lab
    // machine. Apart from the broker's address and port, the code is all that their command lines
    // share about the meeting.
    LabProcess start(LabSide side, RouterKind kind, const std::string& code, int port = 1883,
                     const char* bound = "6") {
        return startInNamespace(labMachineNamespace(lab(), side, kind),
                                {peerPath(), "meet", side == LabSide::host ? "host" : "joiner",
                                 code, labRelayAddress, std::to_string(port), "--bound", bound},
                                lab().folder + "/meet.err");
    }

    // Reads the output to its end before waiting, since a process blocked on a full pipe could not
    // exit.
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
    // The first word is the peer's label and the rest is the note it received: the joiner prints
    // the host's offer, the host the joiner's answer. Asking rfind for position 0 makes this a
    // prefix test.
    EXPECT_EQ(joined.output.rfind("offer offer from the host ", 0), 0u) << joined.output;
    EXPECT_EQ(hosted.output.rfind("answer answer from the joiner ", 0), 0u) << hosted.output;
}

// The codes differ in their last digit only. Neither side can succeed, so both run into the bound,
// set to 4 instead of 6 to keep the wait short.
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
    // finish(host) has to come first, because the offer goes away as the host ends. The code is
    // the same as before, so the withdrawn offer is what keeps this joiner from meeting.
    LabProcess after = start(LabSide::joiner, RouterKind::linuxDefault, "MEETCODE00004", 1883, "3");
    const PeerRun afterwards = finish(after);
    EXPECT_NE(afterwards.status, 0) << afterwards.output;
}

// The joiner is pointed at port 1884 instead of the usual 1883. Its own bound of 20 is well above
// the 8 seconds allowed here, so it has to give up because the connection fails, not because its
// bound ran out.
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

// What a broker sees: a client in the WAN subscribed to everything while two sides meet.
struct Seen {
    // Guards messages, which the spy thread fills and the test's own thread reads at the end.
    std::mutex lock;
    std::vector<std::pair<std::string, std::string>> messages; // topic, payload
};

// Runs on the spy thread from inside mosquitto_loop; data is the Seen given to mosquitto_new. The
// library frees the message after the callback, so topic and payload are copied, the payload by
// its length because it may hold zero bytes.
void onSeen(mosquitto*, void* data, const mosquitto_message* message) {
    auto& seen = *static_cast<Seen*>(data);
    std::lock_guard<std::mutex> hold(seen.lock);
    seen.messages.emplace_back(message->topic,
                               std::string(static_cast<const char*>(message->payload),
                                           static_cast<size_t>(message->payloadlen)));
}

TEST_F(MeetingInTheLab, TheBrokerSeesNeitherTheCodeNorTheCandidates) {
    Seen seen;
    std::atomic<int> spying = 0; // 1 subscribed, -1 could not
    std::atomic<bool> done = false;
    std::thread spy([&] {
        const int space = open(("/run/netns/" + labWanNamespace(lab())).c_str(), O_RDONLY);
        // setns moves only the calling thread, so the client gets a thread of its own and the rest
        // of the test stays in its namespace.
        if (space < 0 || setns(space, CLONE_NEWNET) != 0) {
            spying = -1;
            return;
        }
        close(space);
        mosquitto_lib_init();
        mosquitto* client = mosquitto_new(nullptr, true, &seen);
        mosquitto_message_callback_set(client, onSeen);
        if (mosquitto_connect(client, labRelayAddress, labMqttPort, 30) == MOSQ_ERR_SUCCESS &&
            mosquitto_subscribe(client, nullptr, "#", 1) == MOSQ_ERR_SUCCESS) {
            // Subscribing only sends the request. Twenty rounds of up to 10 ms let the broker take
            // it before the main thread goes on to start the peers.
            for (int i = 0; i < 20; ++i) {
                mosquitto_loop(client, 10, 1);
            }
            spying = 1;
            while (!done) {
                mosquitto_loop(client, 10, 1);
            }
        } else {
            spying = -1;
        }
        mosquitto_destroy(client);
    });
    while (spying == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string code = "SPYCODE000001";
    LabProcess host = start(LabSide::host, RouterKind::linuxDefault, code);
    LabProcess joiner = start(LabSide::joiner, RouterKind::linuxDefault, code);
    const PeerRun joined = finish(joiner);
    const PeerRun hosted = finish(host);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    done = true;
    // The join comes before the assertions: one that fails returns from the test, and destroying a
    // thread that can still be joined ends the program.
    spy.join();
    ASSERT_EQ(spying, 1) << "no client could listen at the broker";
    ASSERT_EQ(joined.status, 0) << joined.output;
    ASSERT_EQ(hosted.status, 0) << hosted.output;
    std::lock_guard<std::mutex> hold(seen.lock);
    // Without this the loop below would pass on an empty list.
    ASSERT_GE(seen.messages.size(), 2u) << "the offer and the answer";
    for (const auto& [topic, payload] : seen.messages) {
        EXPECT_EQ(topic.find("SPYCODE"), std::string::npos) << topic;
        EXPECT_EQ(topic.find("spycode"), std::string::npos) << topic;
        for (const std::string& secret :
             {code, std::string("offer from the host"), std::string("answer from the joiner")}) {
            EXPECT_EQ(payload.find(secret), std::string::npos) << topic;
        }
    }
}

} // namespace
