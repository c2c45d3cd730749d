/*
 * Spawns the relay program with its standard output and error on two pipes. start reads the port
 * from the first output line, and wait collects the error text while polling for the exit. A pid_
 * above zero means a child that still has to be reaped; whichever method reaps it sets pid_ to -1,
 * so wait, stop, kill and the destructor can follow one another in any order.
 */
#include "relay_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace {

constexpr int startBoundMs = 10'000; // to print its port, even on a loaded machine

std::string relayPath() {
    const char* path = std::getenv("LIGHTCYCLE_RELAY");
    // posix_spawn does not search PATH, so the bare name is looked for in the current directory.
    return path != nullptr ? path : "lightcycle-relay";
}

// Reads what is there without waiting.
std::string drain(int fd) {
    std::string text;
    char chunk[4096];
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        // A timeout of 0 makes poll answer at once, so read is called only when it will not block.
        if (poll(&ready, 1, 0) <= 0) {
            return text;
        }
        const ssize_t size = read(fd, chunk, sizeof chunk);
        if (size <= 0) {
            return text;
        }
        text.append(chunk, static_cast<size_t>(size));
    }
}

} // namespace

RelayProcess::RelayProcess(uint16_t targetPort, const std::vector<std::string>& options) {
    std::vector<std::string> arguments = {"--listen", "0", "--to",
                                          "127.0.0.1:" + std::to_string(targetPort)};
    arguments.insert(arguments.end(), options.begin(), options.end());
    start(arguments);
}

RelayProcess::RelayProcess(const std::vector<std::string>& arguments) {
    start(arguments);
}

void RelayProcess::start(const std::vector<std::string>& arguments) {
    int out[2], err[2];
    // Close-on-exec removes these descriptors in the child, which keeps only the copies made by
    // adddup2 as its standard output and error.
    if (pipe2(out, O_CLOEXEC) != 0) {
        return;
    }
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    const std::string path = relayPath();
    std::vector<std::string> words = {path};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // With the write ends closed here, reading gives end of file once the relay exits, so a relay
    // that dies early does not cost the full start-up bound.
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    err_ = err[0];
    if (pid_ < 0) {
        return;
    }
    // The first line is the port it listens on.
    std::string line;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(startBoundMs);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{out_, POLLIN, 0};
        if (poll(&ready, 1, 100) > 0) {
            char c;
            if (read(out_, &c, 1) != 1) {
                break;
            }
            line += c;
        }
    }
    // "4567" and a newline give 4567. An empty line, other text or a number from 65536 up leaves
    // port_ at 0, the sign that the start failed.
    const long port = std::strtol(line.c_str(), nullptr, 10);
    port_ = port > 0 && port < 65536 ? static_cast<uint16_t>(port) : 0;
}

// Gives -1 when no child is left, when a signal ended it, or when time ran out and it was killed.
int RelayProcess::wait(double seconds, std::string* errors) {
    int result = -1;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
    std::string text;
    while (pid_ > 0) {
        if (err_ >= 0) {
            text += drain(err_); // so that a full pipe never holds it up
        }
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            kill();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (err_ >= 0) {
        // Picks up what the relay wrote between the last drain and its end; the pipe keeps it
        // after the exit.
        text += drain(err_);
    }
    if (errors != nullptr) {
        *errors = text;
    }
    return result;
}

// SIGTERM lets the relay end by itself and return its own status; after 10 seconds wait kills it.
int RelayProcess::stop(std::string* errors) {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
    }
    return wait(10, errors);
}

void RelayProcess::kill() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        // Reaping right after the signal leaves no zombie, and clearing pid_ keeps a later call
        // from signalling a process that was given the same number.
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

RelayProcess::~RelayProcess() {
    kill();
    for (int fd : {out_, err_}) {
        if (fd >= 0) {
            close(fd);
        }
    }
}
