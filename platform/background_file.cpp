#include "platform/background_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "platform/background_file_control.h"

namespace platform {

namespace {

// What the game's thread and the writer share. It lives as long as either holds it: a writer
// stuck in a write that never returns is let go at closing, and keeps its channel to the end.
struct Channel {
    int fd = -1;
    std::mutex mutex;
    std::condition_variable wake;  // the writer: bytes to write, or closing
    std::condition_variable ended; // the game: the writer is done
    std::string backlog;           // handed over, not yet taken by the writer
    std::size_t inFlight = 0;      // taken by the writer, not yet written
    bool closing = false;
    bool finished = false; // the writer has closed the file and ends
    int error = 0;         // the errno of the write or close that failed
};

// Program start; one file at a time, from openBackgroundFile to closeBackgroundFile.
struct BackgroundFile {
    std::shared_ptr<Channel> channel;
    std::thread writer;
    bool givenUp = false; // a failure was reported: nothing more is handed over
    char failure[200] = "";
};
BackgroundFile backgroundFile;

std::atomic<bool> writesStalled{false};

void fail(const char* why) {
    std::snprintf(backgroundFile.failure, sizeof backgroundFile.failure, "%s", why);
}

// 0, or the errno of the write that failed.
int writeFully(int fd, const std::string& bytes) {
    while (writesStalled.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return n < 0 ? errno : EIO;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// The writer's thread: whatever waits is written at once, in one write, until closing.
void writeUntilClosed(std::shared_ptr<Channel> channel) {
    Channel& c = *channel;
    std::string chunk;
    int error = 0;
    for (;;) {
        {
            std::unique_lock lock(c.mutex);
            c.wake.wait(lock, [&c] { return !c.backlog.empty() || c.closing; });
            if (c.backlog.empty()) {
                break;
            }
            chunk.swap(c.backlog); // the backlog keeps the emptied chunk's room
            c.inFlight = chunk.size();
        }
        error = writeFully(c.fd, chunk);
        chunk.clear();
        std::lock_guard lock(c.mutex);
        c.inFlight = 0;
        if (error != 0) {
            c.backlog.clear();
            break;
        }
    }
    if (::close(c.fd) != 0 && error == 0) {
        error = errno;
    }
    std::lock_guard lock(c.mutex);
    c.error = c.error != 0 ? c.error : error;
    c.finished = true;
    c.ended.notify_all();
}

// A descriptor on path, emptied, or -1 with the failure said. Nothing here waits: a path that
// is not a regular file is refused before it is opened where it can be, and the open does not
// wait for a pipe's reader in the moment between the check and the open.
int openRegularForWriting(const char* path) {
    struct stat info {};
    if (::stat(path, &info) == 0 && !S_ISREG(info.st_mode)) {
        fail("not a regular file");
        return -1;
    }
    int fd = ::open(path, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        fail(std::strerror(errno));
        return -1;
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        fail("not a regular file");
        return -1;
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (::ftruncate(fd, 0) != 0 || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        fail(std::strerror(errno));
        ::close(fd);
        return -1;
    }
    return fd;
}

// An exit from anywhere (a library that lost its display) waits for the writer as a close does:
// a thread still running as the program's records are destroyed would end it in an abort.
void closeAtExit() {
    closeBackgroundFile();
}

} // namespace

bool openBackgroundFile(const char* path) {
    closeBackgroundFile();
    static const bool closedAtExit = std::atexit(closeAtExit) == 0;
    (void)closedAtExit;
    backgroundFile.givenUp = false;
    // A file-size limit then fails the write with EFBIG, which is said, instead of ending the
    // program.
    std::signal(SIGXFSZ, SIG_IGN);
    int fd = openRegularForWriting(path);
    if (fd < 0) {
        return false;
    }
    auto channel = std::make_shared<Channel>();
    channel->fd = fd;
    try {
        backgroundFile.writer = std::thread(writeUntilClosed, channel);
    } catch (const std::system_error& e) {
        ::close(fd);
        fail(e.what());
        return false;
    }
    backgroundFile.channel = std::move(channel);
    return true;
}

bool writeBackgroundFile(std::string_view bytes) {
    Channel* c = backgroundFile.channel.get();
    if (c == nullptr || backgroundFile.givenUp) {
        return false;
    }
    {
        std::lock_guard lock(c->mutex);
        if (c->error != 0) {
            fail(std::strerror(c->error));
            backgroundFile.givenUp = true;
        } else if (c->backlog.size() + c->inFlight + bytes.size() > backgroundFileBacklogLimit) {
            fail("the disk does not keep up");
            backgroundFile.givenUp = true;
            c->backlog.clear();
            c->backlog.shrink_to_fit();
            c->closing = true; // the writer ends after the write it is in
        } else {
            c->backlog.append(bytes);
        }
    }
    c->wake.notify_one();
    return !backgroundFile.givenUp;
}

bool closeBackgroundFile() {
    std::shared_ptr<Channel> channel = std::move(backgroundFile.channel);
    if (channel == nullptr) {
        return true;
    }
    Channel& c = *channel;
    bool finished = false;
    {
        // A file already given up has nothing left worth waiting for.
        std::unique_lock lock(c.mutex);
        c.closing = true;
        c.wake.notify_one();
        const auto patience =
            std::chrono::seconds(backgroundFile.givenUp ? 0 : backgroundFileCloseSeconds);
        finished = c.ended.wait_for(lock, patience, [&c] { return c.finished; });
    }
    if (!finished) {
        backgroundFile.writer.detach();
        if (!backgroundFile.givenUp) {
            fail("the disk did not take the last lines in time");
        }
        return false;
    }
    backgroundFile.writer.join();
    if (c.error != 0 && !backgroundFile.givenUp) {
        fail(std::strerror(c.error));
        return false;
    }
    return !backgroundFile.givenUp;
}

const char* backgroundFileFailure() {
    return backgroundFile.failure;
}

void stallBackgroundFile(bool stalled) {
    writesStalled.store(stalled);
}

} // namespace platform
