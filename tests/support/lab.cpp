/*
 * Runs a simulated network for tests as namespaces set up by a shell script, and starts programs
 * and sockets inside them. The script runs as a keeper process whose first output line decides
 * whether the lab is ready, skipped or failed; the pipes to it stay open until stopLab closes its
 * input and waits for it. Namespace names and addresses are computed from the lab's id, the side
 * and the router kind, so nothing is read back from the script. Tests share one lab through
 * testLab, started on first use and stopped at exit.
 */
#include "lab.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

extern char** environ;

namespace {

constexpr int labStartBoundMs = 60'000; // 23 namespaces and three services, on a loaded machine

using Clock = std::chrono::steady_clock;

// Clamped at zero because poll takes a negative timeout as "wait without end".
int remainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

std::string labScript() {
    const char* source = std::getenv("LIGHTCYCLE_SOURCE_DIR");
    return std::string(source != nullptr ? source : ".") + "/tests/support/lab.sh";
}

char sideLetter(LabSide side) {
    return side == LabSide::host ? 'h' : 'j';
}
int sideNumber(LabSide side) {
    return side == LabSide::host ? 1 : 2;
}
// The enumerator's value becomes part of the addresses below, so reordering RouterKind changes
// them.
int kindIndex(RouterKind kind) {
    return static_cast<int>(kind);
}

} // namespace

// These words become part of the namespace names.
const char* routerKindName(RouterKind kind) {
    switch (kind) {
    case RouterKind::linuxDefault:
        return "default";
    case RouterKind::symmetric:
        return "symmetric";
    case RouterKind::upnp:
        return "upnp";
    case RouterKind::carrierGrade:
        return "cgn";
    case RouterKind::relayOnly:
        return "relayonly";
    }
    return "?";
}

void startLab(Lab& lab) {
    std::random_device seed;
    // Pid 1234567 and a seed of 4042 give "34567x42"; the random part tells apart programs whose
    // pids end alike.
    lab.id = std::to_string(getpid() % 100000) + "x" + std::to_string(seed() % 1000);
    char folder[] = "/tmp/lightcycle-lab-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        lab.line = "failed: no folder for the lab";
        return;
    }
    lab.folder = folder;
    // If the spawn fails, nobody holds the write end of the output pipe, so the read below meets
    // end of file at once and reports a failure instead of waiting out the bound.
    LabProcess keeper =
        startInNamespace("", {"bash", labScript(), lab.id, lab.folder}, lab.folder + "/lab.log");
    lab.keeper = keeper.pid;
    lab.keeperInput = keeper.input;
    std::string line;
    if (!readProcessLine(keeper, line, labStartBoundMs)) {
        line = "failed: the lab did not start (see " + lab.folder + "/lab.log)";
    }
    lab.keeperOutput = keeper.output; // kept open: a write into a closed pipe would end it
    lab.ready = line == "ready";
    lab.skipped = line.rfind("skip: ", 0) == 0;
    lab.line = line;
    // Stopping leaves line and skipped as they are, so tests can still report why there is no lab.
    if (!lab.ready) {
        stopLab(lab);
    }
    // After a failure the folder stays, since the message may point to its log.
    if (lab.skipped) {
        std::remove((lab.folder + "/lab.log").c_str());
        rmdir(lab.folder.c_str());
    }
}

// May be called again: the handles are reset to -1, so the exit handler does nothing after
// startLab has already stopped a lab that was not ready.
void stopLab(Lab& lab) {
    // Closed before the wait, so that the keeper sees end of file and has up to 30 s to finish
    // before it is killed.
    if (lab.keeperInput >= 0) {
        close(lab.keeperInput);
        lab.keeperInput = -1;
    }
    if (lab.keeper > 0) {
        LabProcess keeper{lab.keeper, -1, lab.keeperOutput, {}};
        waitProcess(keeper, 30'000);
        lab.keeper = -1;
        lab.keeperOutput = -1;
    }
    lab.ready = false;
}

std::string labWanNamespace(const Lab& lab) {
    return "lc" + lab.id + "-wan";
}

// With id 34567x42, the host's upnp router is "lc34567x42-rh-upnp" and the machine behind it
// "lc34567x42-h-upnp".
std::string labRouterNamespace(const Lab& lab, LabSide side, RouterKind kind) {
    return "lc" + lab.id + "-r" + sideLetter(side) + "-" + routerKindName(kind);
}

std::string labMachineNamespace(const Lab& lab, LabSide side, RouterKind kind) {
    return "lc" + lab.id + "-" + sideLetter(side) + "-" + routerKindName(kind);
}

std::string labPublicAddress(LabSide side, RouterKind kind) {
    return "5.5.5." + std::to_string(10 * sideNumber(side) + kindIndex(kind));
}

std::string labMachineAddress(LabSide side, RouterKind kind) {
    return "10." + std::to_string(sideNumber(side)) + "." + std::to_string(kindIndex(kind)) + ".2";
}

// Returns -1 if the namespace cannot be opened or entered, or the socket cannot be made; the
// caller closes the socket.
int udpSocketIn(const std::string& netns) {
    int result = -1;
    // setns moves only the calling thread, and a socket stays in the namespace it was made in.
    std::thread maker([&] {
        const int space = open(("/run/netns/" + netns).c_str(), O_RDONLY | O_CLOEXEC);
        if (space < 0) {
            return;
        }
        if (setns(space, CLONE_NEWNET) == 0) {
            result = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        }
        close(space);
    });
    maker.join();
    return result;
}

// Sends one STUN binding request and does not repeat it, so a lost datagram ends as "" at the
// timeout. The caller's own socket is used because the mapping belongs to its local port.
std::string stunMappedAddress(int socket, const std::string& server, int port, int timeoutMs) {
    uint8_t request[20] = {0x00, 0x01, 0x00, 0x00, 0x21, 0x12, 0xa4, 0x42};
    std::random_device seed;
    // A random transaction id keeps a late answer to an earlier request on this socket from being
    // accepted.
    for (int i = 8; i < 20; ++i) {
        request[i] = static_cast<uint8_t>(seed());
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, server.c_str(), &to.sin_addr) != 1) {
        return "";
    }
    if (sendto(socket, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) !=
        sizeof request) {
        return "";
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    uint8_t answer[1500];
    for (;;) {
        pollfd ready{socket, POLLIN, 0};
        if (poll(&ready, 1, remainingMs(deadline)) <= 0) {
            return "";
        }
        const ssize_t size = recv(socket, answer, sizeof answer, 0);
        // A failed recv gives -1 and lands here too; the fixed deadline keeps stray datagrams from
        // prolonging the wait.
        if (size < 20 || answer[0] != 0x01 || answer[1] != 0x01 ||
            std::memcmp(answer + 4, request + 4, 16) != 0) {
            continue; // not the answer to this request
        }
        // The attributes, for XOR-MAPPED-ADDRESS (IPv4).
        for (ssize_t at = 20; at + 4 <= size;) {
            const int type = answer[at] << 8 | answer[at + 1];
            const int length = answer[at + 2] << 8 | answer[at + 3];
            // The length comes from the packet, so it is checked before the value is read.
            if (at + 4 + length > size) {
                break;
            }
            if (type == 0x0020 && length == 8 && answer[at + 5] == 0x01) {
                // The port is sent XORed with the first half of the cookie: 0x8502 ^ 0x2112 is
                // 0xa410, port 42000. The address is XORed with all four cookie bytes.
                const int mappedPort = (answer[at + 6] << 8 | answer[at + 7]) ^ 0x2112;
                char text[INET_ADDRSTRLEN];
                uint8_t address[4];
                for (int i = 0; i < 4; ++i) {
                    address[i] = answer[at + 8 + i] ^ request[4 + i];
                }
                inet_ntop(AF_INET, address, text, sizeof text);
                return std::string(text) + ":" + std::to_string(mappedPort);
            }
            // Values are padded to four bytes: a length of 5 advances by 4 + 8.
            at += 4 + ((length + 3) & ~3);
        }
        return "";
    }
}

// An empty netns runs the command where the caller is. If the spawn fails, pid is -1 but the pipes
// are open, and waitProcess still closes them.
LabProcess startInNamespace(const std::string& netns, const std::vector<std::string>& arguments,
                            const std::string& errorFile) {
    LabProcess process;
    int input[2], output[2];
    // Close-on-exec keeps other children from inheriting these ends, which would hold back end of
    // file; the copies made by dup2 in the child do not carry the flag.
    if (pipe2(input, O_CLOEXEC) != 0) {
        return process;
    }
    if (pipe2(output, O_CLOEXEC) != 0) {
        close(input[0]);
        close(input[1]);
        return process;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    std::vector<std::string> words;
    if (!netns.empty()) {
        words = {"ip", "netns", "exec", netns};
    }
    words.insert(words.end(), arguments.begin(), arguments.end());
    // Points into words, which must not change until the spawn is done.
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    if (posix_spawnp(&process.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        process.pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // The child's ends must be closed here, or reading its output would not end when it exits.
    close(input[0]);
    close(output[1]);
    process.input = input[1];
    process.output = output[0];
    return process;
}

// One read may bring several lines or part of one; the rest waits in pending for the next call. On
// timeout or end of file it returns false and leaves line untouched.
bool readProcessLine(LabProcess& process, std::string& line, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const size_t end = process.pending.find('\n');
        if (end != std::string::npos) {
            line = process.pending.substr(0, end);
            process.pending.erase(0, end + 1);
            return true;
        }
        pollfd ready{process.output, POLLIN, 0};
        // poll skips a negative descriptor and would sleep through the whole timeout, hence the
        // check first.
        if (process.output < 0 || poll(&ready, 1, remainingMs(deadline)) <= 0) {
            return false;
        }
        char chunk[4096];
        const ssize_t size = read(process.output, chunk, sizeof chunk);
        if (size <= 0) {
            return false;
        }
        process.pending.append(chunk, static_cast<size_t>(size));
    }
}

bool writeProcessLine(LabProcess& process, const std::string& line) {
    const std::string text = line + "\n";
    // A peer that died closes its input; the write must fail, not end the test.
    signal(SIGPIPE, SIG_IGN);
    // A pipe may take only part of the text, so the rest is written in further rounds.
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t size = write(process.input, text.data() + done, text.size() - done);
        if (size <= 0) {
            return false;
        }
        done += static_cast<size_t>(size);
    }
    return true;
}

// Gives the exit status, or -1 for a process that died by a signal, was killed at the timeout or
// never started. The pipes are closed only after the wait, so a process that ends on end of file
// needs its input closed beforehand, as stopLab does.
int waitProcess(LabProcess& process, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int result = -1;
    while (process.pid > 0) {
        int status = 0;
        if (waitpid(process.pid, &status, WNOHANG) == process.pid) {
            result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            process.pid = -1;
            break;
        }
        if (Clock::now() >= deadline) {
            kill(process.pid, SIGKILL);
            waitpid(process.pid, &status, 0);
            process.pid = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (int* fd : {&process.input, &process.output}) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    }
    return result;
}

const Lab& testLab() {
    static Lab lab;
    static bool started = false;
    if (!started) {
        // Set before the start, so a failed lab is not tried again for each test.
        started = true;
        startLab(lab);
        // Registered after lab was constructed, so it runs before lab is destroyed.
        std::atexit([] { stopLab(lab); });
    }
    return lab;
}

// A skipped lab skips the test, while one that failed to start fails it.
void LabTest::SetUp() {
    const Lab& lab = testLab();
    if (lab.skipped) {
        static bool told = false; // one line for the program, not one a test
        const bool first = !told;
        told = true;
        GTEST_SKIP() << (first ? lab.line : "");
    }
    ASSERT_TRUE(lab.ready) << lab.line;
}
