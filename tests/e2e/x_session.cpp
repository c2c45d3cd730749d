/*
 * Runs an X server and other programs as child processes, then observes their windows through one
 * Xlib connection kept in watch. The usual order is startServer, connect, then the window
 * functions, which use watch.display unchecked and so need a connect that returned true. To catch
 * a program's first window, watchNewWindows has to run before startProcess, and waitForNewWindow
 * afterwards reads the events that piled up. Call disconnect before stopServer, because Xlib ends
 * the whole process when it finds its server gone. Each wait with a time limit polls against a
 * deadline taken from secondsNow.
 */
#include "tests/e2e/x_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace xsession {

namespace {

// Program start; the one watching connection, opened by connect().
struct Watch {
    Display* display = nullptr;
    int lastError = 0;
};
Watch watch;

// A window that vanishes while we look at it is an expected race, not a reason to abort.
int ignoreXError(Display*, XErrorEvent* event) {
    watch.lastError = event->error_code;
    return 0;
}

// The result points into strings, so that vector must outlive it and stay unchanged while it is in
// use. The closing null is the end mark the exec functions need.
std::vector<char*> cStrings(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) {
        out.push_back(s.data());
    }
    out.push_back(nullptr);
    return out;
}

// Leaving out the inherited entries that extra names, before adding extra's own, keeps a key from
// appearing twice. With DISPLAY=:0 inherited and DISPLAY mapped to ":5", only DISPLAY=:5 is passed
// on; mapped to an empty string, DISPLAY is absent.
std::vector<std::string> environmentWith(const std::map<std::string, std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        std::string key = entry.substr(0, entry.find('='));
        if (extra.count(key) == 0) {
            env.push_back(entry);
        }
    }
    for (const auto& [key, value] : extra) {
        if (!value.empty()) {
            env.push_back(key + "=" + value);
        }
    }
    return env;
}

// Searches only the direct children of parent, in the order XQueryTree lists them, which is bottom
// to top in the stack. A failed query counts as nothing found.
unsigned long findIn(Window parent, const std::string& prefix) {
    Window root = 0, parentOut = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(watch.display, parent, &root, &parentOut, &children, &count) == 0) {
        return 0;
    }
    unsigned long found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        XWindowAttributes attributes{};
        // rfind with position 0 can match only at the very start, which makes it a prefix test. A
        // window that vanished after the query fails the first condition and is passed over.
        if (XGetWindowAttributes(watch.display, children[i], &attributes) != 0 &&
            attributes.map_state == IsViewable && windowTitle(children[i]).rfind(prefix, 0) == 0) {
            found = children[i];
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

} // namespace

// The steady clock does not jump when the system time is set, so deadlines hold. Its zero point is
// arbitrary: only differences between two calls mean anything.
double secondsNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void sleepSeconds(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// The display number comes back through a pipe whose write end is named to Xvfb by -displayfd.
// server is filled in only on success, so a false return leaves it as it was.
bool startServer(Server& server, int width, int height) {
    int ready[2];
    if (pipe(ready) != 0) {
        return false;
    }
    // pipe() does not mark its ends close-on-exec, so ready[1] is still open under the same number
    // after execvp, as the argument promises.
    std::vector<std::string> argv = {
        "Xvfb",      "-displayfd", std::to_string(ready[1]),
        "-screen",   "0",          std::to_string(width) + "x" + std::to_string(height) + "x24",
        "-nolisten", "tcp",        "-noreset"};
    pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
        std::vector<char*> args = cStrings(argv);
        execvp(args[0], args.data());
        // Reached only when execvp failed. _exit skips the exit handlers and the unwritten stdio
        // buffers that fork copied from the test program.
        _exit(127);
    }
    // The parent has to drop its copy of the write end, or the read below would never see end of
    // file when the server dies early.
    close(ready[1]);
    if (pid < 0) {
        close(ready[0]);
        return false;
    }
    // Xvfb writes its display number once it accepts connections.
    std::string number;
    double deadline = secondsNow() + 20;
    while (secondsNow() < deadline) {
        pollfd p{ready[0], POLLIN, 0};
        // The 100 ms limit brings the loop back to its deadline check even when the server stays
        // silent.
        if (poll(&p, 1, 100) > 0) {
            char c = 0;
            // The bytes "9", "9" and a newline give number "99" and so the name ":99". A read of 0
            // bytes means the write end closed first, as happens when Xvfb could not be run.
            if (read(ready[0], &c, 1) != 1 || c == '\n') {
                break;
            }
            number += c;
        }
    }
    close(ready[0]);
    if (number.empty()) {
        // No digit arrived, so the child is ended and reaped here; the caller never learns its pid
        // and could not do it.
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return false;
    }
    server.pid = pid;
    server.display = std::atoi(number.c_str());
    server.name = ":" + number;
    return true;
}

// Blocks until the server has really ended. The reset puts pid back to -1, so a second call does
// nothing.
void stopServer(Server& server) {
    if (server.pid > 0) {
        kill(server.pid, SIGTERM);
        waitpid(server.pid, nullptr, 0);
    }
    server = Server{};
}

// True means only that the fork worked. A folder that cannot be entered or a program that cannot
// be run shows up later, as exit status 126 or 127 from waitForExit.
bool startProcess(Process& process, const std::vector<std::string>& argv, const std::string& folder,
                  const std::map<std::string, std::string>& extra, const std::string& outputPath) {
    std::vector<std::string> env = environmentWith(extra);
    std::vector<std::string> args = argv;
    pid_t pid = fork();
    if (pid == 0) {
        // Opened before chdir, so a relative outputPath counts from the caller's directory and not
        // from folder.
        int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        dup2(out, 1);
        // Both descriptors share one open file and thus one write position, so the two streams
        // follow each other instead of overwriting.
        dup2(out, 2);
        if (chdir(folder.c_str()) != 0) {
            _exit(126);
        }
        // As from a terminal, even when the tests run under nohup: a hang-up is not ignored.
        signal(SIGHUP, SIG_DFL);
        std::vector<char*> a = cStrings(args);
        std::vector<char*> e = cStrings(env);
        // execve does not search PATH, and chdir has already happened: a relative argv[0] is
        // resolved from folder.
        execve(a[0], a.data(), e.data());
        _exit(127);
    }
    process.pid = pid;
    process.outputPath = outputPath;
    return pid > 0;
}

// Asks every 10 ms without blocking, so that the deadline can be kept. Once it returns, pid is -1
// and a further call gives -1 at once.
int waitForExit(Process& process, double seconds) {
    if (process.pid <= 0) {
        return -1;
    }
    double deadline = secondsNow() + seconds;
    for (;;) {
        int status = 0;
        pid_t done = waitpid(process.pid, &status, WNOHANG);
        if (done == process.pid) {
            process.pid = -1;
            // An exit with 3 gives 3, while a death by SIGSEGV, signal 11, gives 128 + 11 = 139.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (secondsNow() > deadline) {
            kill(process.pid, SIGKILL);
            waitpid(process.pid, nullptr, 0);
            process.pid = -1;
            return -1;
        }
        sleepSeconds(0.01);
    }
}

bool running(const Process& process) {
    return process.pid > 0 && waitpid(process.pid, nullptr, WNOHANG) == 0;
}

long residentKiB(pid_t pid, bool peak) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::string key = peak ? "VmHWM:" : "VmRSS:";
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) {
            // For a line such as "VmRSS:     5120 kB", atol skips the blanks after the key and
            // stops at the unit, giving 5120.
            return std::atol(line.c_str() + key.size());
        }
    }
    return 0;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Unlike startProcess this searches PATH, leaves the tool's output on the caller's own streams,
// and waits without a time limit. A tool that could not be run gives 127; a failed fork or a death
// by signal gives -1.
int runTool(const Server& server, const std::vector<std::string>& argv) {
    std::vector<std::string> env = environmentWith({{"DISPLAY", server.name}});
    std::vector<std::string> args = argv;
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> a = cStrings(args);
        std::vector<char*> e = cStrings(env);
        execvpe(a[0], a.data(), e.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool connect(const Server& server) {
    // Closing any earlier connection first keeps at most one open, so the function can be called
    // again for another server.
    disconnect();
    watch.display = XOpenDisplay(server.name.c_str());
    XSetErrorHandler(ignoreXError);
    return watch.display != nullptr;
}

void disconnect() {
    if (watch.display != nullptr) {
        XCloseDisplay(watch.display);
        // Clearing the pointer makes a repeated call harmless and keeps connect from closing the
        // same display twice.
        watch.display = nullptr;
    }
}

// The check sits at the end of the loop, so even with seconds at 0 the windows are looked at once.
unsigned long findWindow(const std::string& prefix, double seconds) {
    double deadline = secondsNow() + seconds;
    do {
        unsigned long found = findIn(DefaultRootWindow(watch.display), prefix);
        if (found != 0) {
            return found;
        }
        sleepSeconds(0.005);
    } while (secondsNow() < deadline);
    return 0;
}

void watchNewWindows() {
    XSelectInput(watch.display, DefaultRootWindow(watch.display), SubstructureNotifyMask);
    // XSync waits until the server has handled the selection, by which time the events sent before
    // that are in the queue and the loop below can drop them.
    XSync(watch.display, False);
    // What earlier games left in the queue is dropped: the server hands a new client the ids an
    // old one had, so an old window's events could pass for the new game's.
    while (XPending(watch.display) > 0) {
        XEvent stale;
        XNextEvent(watch.display, &stale);
    }
}

// Each pass first takes in the queued events, then checks all the windows noted so far for title
// and visibility. The events are used up and the list is local, so a later call does not see
// windows that this one took in.
unsigned long waitForNewWindow(const std::string& prefix, double seconds, std::string& firstTitle) {
    double deadline = secondsNow() + seconds;
    // Each window created since the watch began, with the first title it was seen to carry.
    std::vector<std::pair<unsigned long, std::string>> created;
    while (secondsNow() < deadline) {
        while (XPending(watch.display) > 0) {
            XEvent event;
            XNextEvent(watch.display, &event);
            if (event.type == CreateNotify &&
                event.xcreatewindow.parent == DefaultRootWindow(watch.display)) {
                // Title changes are watched from now on, so none goes unseen.
                XSelectInput(watch.display, event.xcreatewindow.window, PropertyChangeMask);
                created.emplace_back(event.xcreatewindow.window, "");
            }
        }
        // A program may make and drop a window before the one it shows: the shown one counts.
        for (auto& [window, title] : created) {
            // Once a title is recorded it is not read again. A window whose first title lacks the
            // prefix is therefore never returned, even if a later title has it.
            if (title.empty()) {
                title = windowTitle(window);
            }
            XWindowAttributes attributes{};
            if (!title.empty() && title.rfind(prefix, 0) == 0 &&
                XGetWindowAttributes(watch.display, window, &attributes) != 0 &&
                attributes.map_state == IsViewable) {
                firstTitle = title;
                return window;
            }
        }
        sleepSeconds(0.001);
    }
    return 0;
}

// Prefers the UTF-8 _NET_WM_NAME and falls back to the older WM_NAME through XFetchName. The
// result is empty when neither can be read, for instance because the window is gone.
std::string windowTitle(unsigned long window) {
    Atom netName = XInternAtom(watch.display, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(watch.display, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    // The length is counted in 32-bit units, so 1024 allows up to 4096 bytes of title.
    if (XGetWindowProperty(watch.display, window, netName, 0, 1024, False, utf8, &type, &format,
                           &items, &after, &data) == Success &&
        data != nullptr) {
        title.assign(reinterpret_cast<char*>(data), items);
        XFree(data);
        return title;
    }
    char* name = nullptr;
    if (XFetchName(watch.display, window, &name) != 0 && name != nullptr) {
        title = name;
        XFree(name);
    }
    return title;
}

// count goes to the server as a length in 32-bit units, which for this format is also the largest
// number of values returned. An absent property or a failed request gives an empty vector.
std::vector<unsigned long> windowCardinals(unsigned long window, const std::string& property,
                                           long count) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    if (XGetWindowProperty(watch.display, window,
                           XInternAtom(watch.display, property.c_str(), False), 0, count, False,
                           XA_CARDINAL, &type, &format, &items, &after, &data) == Success &&
        data != nullptr) {
        // Items of 8 or 16 bits are laid out differently in memory, so reading them as longs would
        // run past the data.
        if (format == 32) {
            // Xlib hands 32-bit items over as longs.
            const unsigned long* longs = reinterpret_cast<const unsigned long*>(data);
            values.assign(longs, longs + items);
        }
        XFree(data);
    }
    return values;
}

// On false the four outputs are left untouched.
bool windowGeometry(unsigned long window, int& x, int& y, int& width, int& height) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(watch.display, window, &attributes) == 0) {
        return false;
    }
    Window child = 0;
    // The position in the attributes is relative to the parent, which may be a window manager's
    // frame. Translating the window's own corner to the root gives its place on the screen either
    // way.
    XTranslateCoordinates(watch.display, window, DefaultRootWindow(watch.display), 0, 0, &x, &y,
                          &child);
    width = attributes.width;
    height = attributes.height;
    return true;
}

// Returns an image of width 0 when the window is gone, lies wholly off the screen or cannot be
// read. Because the pixels come from the root window, anything lying over the window is in the
// picture too.
Image grab(unsigned long window) {
    Image image;
    int x = 0, y = 0, width = 0, height = 0;
    if (!windowGeometry(window, x, y, width, height)) {
        return image;
    }
    Screen* screen = DefaultScreenOfDisplay(watch.display);
    // What the screen shows where the window lies, clipped to the screen.
    int right = std::min(x + width, WidthOfScreen(screen));
    int bottom = std::min(y + height, HeightOfScreen(screen));
    // right and bottom must be worked out before this clamp. A window 400 wide at x = -100 ends at
    // 300; clamping x to 0 first would put its end at 400.
    x = std::max(x, 0);
    y = std::max(y, 0);
    // On a screen 1024 wide, a window at x = 1100 has right = 1024, and the negative width would
    // turn into a huge unsigned one in the call below.
    if (right <= x || bottom <= y) {
        return image;
    }
    XImage* shot = XGetImage(watch.display, DefaultRootWindow(watch.display), x, y,
                             static_cast<unsigned>(right - x), static_cast<unsigned>(bottom - y),
                             AllPlanes, ZPixmap);
    if (shot == nullptr) {
        return image;
    }
    image.width = right - x;
    image.height = bottom - y;
    image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
    for (int row = 0; row < image.height; ++row) {
        for (int col = 0; col < image.width; ++col) {
            unsigned long pixel = XGetPixel(shot, col, row);
            uint8_t* out = &image.rgb[(static_cast<size_t>(row) * image.width + col) * 3];
            // The shifts fit masks with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7,
            // the usual layout at the depth of 24 that startServer asks for. Pixel 0x336699
            // becomes 0x33, 0x66, 0x99.
            out[0] = static_cast<uint8_t>((pixel & shot->red_mask) >> 16);
            out[1] = static_cast<uint8_t>((pixel & shot->green_mask) >> 8);
            out[2] = static_cast<uint8_t>(pixel & shot->blue_mask);
        }
    }
    XDestroyImage(shot);
    return image;
}

bool windowShowsAnything(unsigned long window) {
    XWindowAttributes attributes{};
    // XGetImage fails on a window that is not viewable, so the map state is checked first.
    if (XGetWindowAttributes(watch.display, window, &attributes) == 0 ||
        attributes.map_state != IsViewable) {
        return false;
    }
    // Reads the window itself and not the root, so the coordinates are the window's own and start
    // at 0, 0.
    XImage* shot = XGetImage(watch.display, window, 0, 0, static_cast<unsigned>(attributes.width),
                             static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (shot == nullptr) {
        return false;
    }
    bool any = false;
    const size_t bytes = static_cast<size_t>(shot->bytes_per_line) * shot->height;
    for (size_t i = 0; i < bytes && !any; ++i) {
        any = shot->data[i] != 0;
    }
    XDestroyImage(shot);
    return any;
}

bool savePpm(const Image& image, const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    std::fprintf(f, "P6\n%d %d\n255\n", image.width, image.height);
    bool ok = std::fwrite(image.rgb.data(), 1, image.rgb.size(), f) == image.rgb.size();
    // fclose comes first in the condition so that the file is closed even after a failed write.
    // Its result counts as well, since buffered bytes may reach the disk only then.
    return std::fclose(f) == 0 && ok;
}

// True means the message could be sent, not that the window closed or that its program agreed to
// close it.
bool requestClose(unsigned long window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(watch.display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] =
        static_cast<long>(XInternAtom(watch.display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    Status sent = XSendEvent(watch.display, window, False, NoEventMask, &event);
    // XSendEvent only queues the request on this side; without the flush it could sit there until
    // some later call.
    XFlush(watch.display);
    return sent != 0;
}

} // namespace xsession
