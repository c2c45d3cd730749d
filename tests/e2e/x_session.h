// A private X server, the real game started on it, and what a player sees of it: the window's
// title, its pixels and its exit status. Shared by the end-to-end tests and the start-up and
// memory measurements.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace xsession {

struct Server {
    pid_t pid = -1;
    int display = -1;
    std::string name; // ":N"
};

// Starts Xvfb on a free display number (it picks one itself) with one screen of that size.
bool startServer(Server& server, int width = 1024, int height = 768);
void stopServer(Server& server);

struct Process {
    pid_t pid = -1;
    std::string outputPath; // standard output and error, merged
};

// Starts program in folder with the current environment plus extra (an empty value unsets).
bool startProcess(Process& process, const std::vector<std::string>& argv, const std::string& folder,
                  const std::map<std::string, std::string>& extra, const std::string& outputPath);
// Exit status, 128+N for signal N; -1 if it has not ended within seconds (it is then killed).
int waitForExit(Process& process, double seconds);
bool running(const Process& process);
// Peak and current resident memory from /proc, in KiB; 0 when the process is gone.
long residentKiB(pid_t pid, bool peak);
std::string readFile(const std::string& path);

// Runs xdotool (or any tool) against the server; its exit status.
int runTool(const Server& server, const std::vector<std::string>& argv);

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb; // rows top-down, 3 bytes a pixel
    const uint8_t* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// One connection to the server for watching windows.
bool connect(const Server& server);
void disconnect();
// From this call on, top-level windows created on the server are noted as they appear.
void watchNewWindows();
// The next window created since watchNewWindows whose title starts with prefix, and the first
// title it carried; 0 if none within seconds.
unsigned long waitForNewWindow(const std::string& prefix, double seconds, std::string& firstTitle);
// The first top-level window whose title starts with prefix; 0 if none appears within seconds.
unsigned long findWindow(const std::string& prefix, double seconds);
std::string windowTitle(unsigned long window);
bool windowGeometry(unsigned long window, int& x, int& y, int& width, int& height);
// The first values of a 32-bit CARDINAL property of the window (fewer if it is shorter or absent).
std::vector<unsigned long> windowCardinals(unsigned long window, const std::string& property,
                                           long count);
// The window's pixels as shown on the screen (the root window's contents where it lies).
Image grab(unsigned long window);
// True once the window shows any pixel that is not black: a frame has been swapped onto it.
bool windowShowsAnything(unsigned long window);
bool savePpm(const Image& image, const std::string& path);
// Asks the window to close, as a window manager's close button does (WM_DELETE_WINDOW).
bool requestClose(unsigned long window);

double secondsNow(); // monotonic
void sleepSeconds(double seconds);

} // namespace xsession
