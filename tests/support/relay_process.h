// Runs lightcycle-relay for a test: started with its options on a free port of its choosing,
// stopped by the test or by itself. The relay ends on its own after --seconds, so a test that
// dies cannot leave it running for long.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

class RelayProcess {
  public:
    // Starts the relay listening on a free port, forwarding to 127.0.0.1:targetPort, with the
    // options given (--delay 50 ...); port() is 0 if it did not start.
    RelayProcess(uint16_t targetPort, const std::vector<std::string>& options);
    // A relay started with exactly these arguments, for its command line's own tests.
    explicit RelayProcess(const std::vector<std::string>& arguments);
    ~RelayProcess();
    RelayProcess(const RelayProcess&) = delete;
    RelayProcess& operator=(const RelayProcess&) = delete;

    uint16_t port() const { return port_; }
    // Waits up to seconds for it to end by itself; its exit status, or -1 if it had not ended
    // (it is then killed). What it wrote on standard error goes to errors.
    int wait(double seconds, std::string* errors = nullptr);
    // Asks it to stop (SIGTERM) and waits for it as wait does.
    int stop(std::string* errors = nullptr);
    void kill(); // ends it now

  private:
    void start(const std::vector<std::string>& arguments);
    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    uint16_t port_ = 0;
};
