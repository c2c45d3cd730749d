// Endless and hostile input to lightcycle-replay: each is refused with one line and its status,
// and ends once a bound is passed rather than when the input does, for inputs that never do.
// The endless ones are pipes fed by a thread here, not files on disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/replay_run.h"
#include "tests/support/test_files.h"

namespace {

// Writes to fd, chunk after chunk, until the other end is gone.
using Feeder = std::function<void(int fd)>;

bool writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote <= 0) {
            return false;
        }
        done += static_cast<size_t>(wrote);
    }
    return true;
}

Feeder endless(const std::string& first, const std::string& then) {
    return [first, then](int fd) {
        std::string chunk;
        while (chunk.size() < (size_t{1} << 16)) {
            chunk += then;
        }
        if (writeAll(fd, first)) {
            while (writeAll(fd, chunk)) {
            }
        }
    };
}

// One line that never ends, compressed as it goes.
void endlessCompressedLine(int fd) {
    z_stream z{};
    ASSERT_EQ(deflateInit2(&z, 1, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string plain(size_t{1} << 20, 'k');
    plain.replace(0, 2, "{\"");
    std::string packed(size_t{1} << 16, '\0');
    for (bool open = true; open;) {
        z.next_in = reinterpret_cast<Bytef*>(plain.data());
        z.avail_in = static_cast<uInt>(plain.size());
        while (open && z.avail_in > 0) {
            z.next_out = reinterpret_cast<Bytef*>(packed.data());
            z.avail_out = static_cast<uInt>(packed.size());
            deflate(&z, Z_NO_FLUSH);
            open = writeAll(fd, packed.substr(0, packed.size() - z.avail_out));
        }
        plain.replace(0, 2, "kk");
    }
    deflateEnd(&z);
}

struct ToolRun {
    int status = -1; // -1: killed at the deadline
    std::string errors;
};

struct Input {
    std::string file;     // a path given to the tool, or
    Feeder feedInput;     // standard input fed through a pipe, or
    Feeder feedNamedPipe; // a named pipe fed by a thread, given as the script
};

// The tool with arguments before the script; stdout where told; at most fileBytes written to
// any file (its copies included) when not 0.
ToolRun runTool(const std::vector<std::string>& arguments, const Input& input,
                const std::string& output = "/dev/null", rlim_t fileBytes = 0) {
    ::signal(SIGPIPE, SIG_IGN); // a feeder learns of the tool's end by EPIPE
    const std::filesystem::path folder = freshTestFolder("hostile");
    const std::filesystem::path errors = folder / "errors";
    const std::filesystem::path fifo = folder / "script.pipe";
    std::vector<std::string> words = {requireEnv("LIGHTCYCLE_REPLAY")};
    words.insert(words.end(), arguments.begin(), arguments.end());
    if (input.feedNamedPipe) {
        EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        words.push_back(fifo.string());
    } else {
        words.push_back(input.feedInput ? "-" : input.file);
    }
    const std::string assets = assetFolder();
    std::vector<char*> argv; // made before the fork: the child only execs
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    int in[2];
    EXPECT_EQ(::pipe(in), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(input.feedInput ? in[0] : ::open("/dev/null", O_RDONLY), 0);
        ::close(in[0]);
        ::close(in[1]);
        const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (fileBytes > 0) {
            ::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead
            const rlimit limit{fileBytes, fileBytes};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (::chdir(assets.c_str()) != 0) {
            ::_exit(127);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    std::thread feeder([&] {
        if (input.feedInput) {
            input.feedInput(in[1]);
        }
        ::close(in[1]); // the end of standard input
        if (input.feedNamedPipe) {
            const int fd = ::open(fifo.c_str(), O_WRONLY);
            if (fd >= 0) {
                input.feedNamedPipe(fd);
                ::close(fd);
            }
        }
    });
    ToolRun run;
    int raw = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (::waitpid(pid, &raw, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &raw, 0);
            raw = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (input.feedNamedPipe) {
        // A tool that never opened the pipe would leave the feeder waiting for a reader.
        ::close(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
    }
    feeder.join();
    run.status = raw >= 0 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream text(errors);
    run.errors.assign(std::istreambuf_iterator<char>(text), std::istreambuf_iterator<char>());
    std::filesystem::remove_all(folder);
    return run;
}

std::string gzipped(const std::string& text) {
    std::string packed(compressBound(static_cast<uLong>(text.size())) + 32, '\0');
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(packed.data());
    z.avail_out = static_cast<uInt>(packed.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    packed.resize(z.total_out);
    deflateEnd(&z);
    return packed;
}

std::string keptRecording() {
    std::ifstream in(requireEnv("LIGHTCYCLE_SOURCE_DIR") +
                     "/tests/recordings/crash_and_messages.jsonl");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string written(const std::filesystem::path& folder, const std::string& name,
                    const std::string& bytes) {
    const std::filesystem::path file = folder / name;
    std::ofstream(file, std::ios::binary) << bytes;
    return file.string();
}

Input file(const std::string& path) {
    Input input;
    input.file = path;
    return input;
}

Input standardInput(Feeder feeder) {
    Input input;
    input.feedInput = std::move(feeder);
    return input;
}

Input namedPipe(Feeder feeder) {
    Input input;
    input.feedNamedPipe = std::move(feeder);
    return input;
}

Feeder fromText(const std::string& text) {
    return [text](int fd) { writeAll(fd, text); };
}

} // namespace

TEST(HostileInput, EachIsRefusedWithOneLineAndEndsAtItsBound) {
    const std::string recording = keptRecording();
    ASSERT_GT(recording.size(), 60000u);
    const std::string cut = recording.substr(0, 60000); // ends inside script line 1469
    const std::filesystem::path files = freshTestFolder("hostile_files");
    struct Case {
        const char* what;
        Input input;
        int status;
        std::string says;
    };
    const std::string tooLong = "script line 1: longer than 1048576 bytes";
    const std::string blanks = "more than 1048576 bytes of blank and comment lines in a row";
    const Case cases[] = {
        {"/dev/zero", file("/dev/zero"), 2, tooLong},
        {"endless zeros on standard input", standardInput(endless("", std::string(4096, '\0'))), 2,
         tooLong},
        {"an endless compressed line", namedPipe(endlessCompressedLine), 2, tooLong},
        {"endless newlines", standardInput(endless("", "\n")), 2, "script line 1048577: " + blanks},
        {"endless comments after a pass", standardInput(endless("{}\n", "# more\n")), 2, blanks},
        {"newlines in a recording", namedPipe(endless("{\"frequency\":1000}\n", "\n")), 2, blanks},
        {"an endless recording on standard input",
         standardInput(endless("{\"frequency\":1000}\n", "{\"counts\":10}\n")), 2,
         "cannot read standard input: a recording there is copied to be read, and this one runs "
         "past 256 MiB: give its file instead"},
        {"standard input ending in a blank line without its newline",
         standardInput(fromText("{}\n   ")), 0, ""},
        {"nothing but a blank line without its newline", standardInput(fromText("  ")), 2,
         "standard input: nothing to replay"},
        {"a recording cut inside a line", file(written(files, "cut.jsonl", cut)), 2,
         "script line 1469: cut short in the middle of the line; the recording was played up to "
         "there"},
        {"a recording cut inside a line, on standard input", standardInput(fromText(cut)), 2,
         "script line 1469: cut short in the middle of the line"},
        {"junk after the compressed end",
         file(written(files, "junk.gz", gzipped("{}\n") + "junk\n")), 2,
         "junk.gz: it holds more than gzip data after its compressed end"},
        {"junk after the compressed end, on standard input",
         standardInput(fromText(gzipped("{}\n") + "\x1f")), 2,
         "cannot read standard input: it holds more than gzip data after its compressed end"},
        {"two compressed members, as gzip allows",
         file(written(files, "two.gz", gzipped("{}\n") + gzipped("{}\n"))), 0, ""},
        {"a key twice", file(written(files, "twice.jsonl", "{\"dt\": 0.01, \"dt\": 5}\n")), 2,
         "script line 1: the key \"dt\" twice in one object"},
        {"a key twice inside",
         file(written(files, "inside.jsonl", "{\"mouse\": {\"dx\": 1, \"dx\": 2}}\n")), 2,
         "script line 1: the key \"dx\" twice in one object"},
        {"a key twice in a recording's end state",
         file(written(files, "end.jsonl",
                      "{\"frequency\":1000}\n{\"counts\":10}\n"
                      "{\"end\":{\"passes\":1,\"match\":{\"paused\":1,\"paused\":0}}}\n")),
         2, "script line 3: the key \"paused\" twice in one object"},
    };
    for (const Case& c : cases) {
        const ToolRun run = runTool({}, c.input);
        EXPECT_EQ(run.status, c.status) << c.what << ": " << run.errors.substr(0, 300);
        EXPECT_NE(run.errors.find(c.says), std::string::npos)
            << c.what << ": " << run.errors.substr(0, 300);
        if (c.status == 2) {
            // One line of its own, maybe a second naming the pass where the replay stopped.
            const auto lines = std::count(run.errors.begin(), run.errors.end(), '\n');
            EXPECT_TRUE(lines == 1 || lines == 2) << c.what << ": " << run.errors.substr(0, 300);
            EXPECT_EQ(run.errors.rfind("lightcycle-replay: ", 0), 0u) << c.what;
        } else {
            EXPECT_EQ(run.errors, "") << c.what;
        }
    }
    std::filesystem::remove_all(files);
}

// A copy of standard input that finds no room (here a limit on the size of a file) is given up
// at once, not after reading the rest of an endless input.
TEST(HostileInput, ACopyWithoutRoomStopsTheReading) {
    const ToolRun run =
        runTool({}, standardInput(endless("{\"frequency\":1000}\n", "{\"counts\":10}\n")),
                "/dev/null", rlim_t{1} << 20);
    EXPECT_EQ(run.status, 2) << run.errors;
    EXPECT_EQ(run.errors,
              "lightcycle-replay: cannot read standard input: no room for its copy: File too "
              "large\n");
}

// A trace, a help text or a version that cannot be written is a failure with one line.
TEST(HostileOutput, AFullDiskFailsTheRun) {
    const std::filesystem::path files = freshTestFolder("hostile_files");
    const std::string script = written(files, "passes.jsonl", "{\"repeat\": 40}\n");
    struct Case {
        std::vector<std::string> arguments;
        std::string script;
    };
    const Case cases[] = {
        {{}, script},
        {{"--help"}, script},
        {{"--version"}, script},
    };
    for (const Case& c : cases) {
        const ToolRun run = runTool(c.arguments, file(c.script), "/dev/full");
        const std::string what = c.arguments.empty() ? c.script : c.arguments[0];
        EXPECT_EQ(run.status, 2) << what << ": " << run.errors;
        EXPECT_EQ(run.errors.rfind("lightcycle-replay: cannot write to standard output: ", 0), 0u)
            << what << ": " << run.errors;
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
    }
    std::filesystem::remove_all(files);
}
