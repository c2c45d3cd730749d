// lightcycle_test_desktop: the least window manager that lets a window go fullscreen the way
// desktops offer it (the _NET_WM_STATE_FULLSCREEN request), for the end-to-end tests on a bare
// X server. It maps and places windows as they ask, gives the newest the keyboard, draws no
// frames, and on a fullscreen request covers the screen, then puts the window back where and as
// large as it was. It runs until killed.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <map>

namespace {

struct Saved {
    int x, y;
    unsigned int width, height;
};

// Program start; the windows that are fullscreen now, with the geometry they came from.
struct Desktop {
    Display* display = nullptr;
    Window root = 0;
    Atom state = 0, fullscreen = 0;
    std::map<Window, Saved> fullscreenWindows;
};
Desktop desktop;

int ignoreErrors(Display*, XErrorEvent*) {
    return 0; // windows come and go under us
}

void setFullscreen(Window window, bool on) {
    Display* d = desktop.display;
    bool isOn = desktop.fullscreenWindows.count(window) != 0;
    if (on == isOn) {
        return;
    }
    if (on) {
        XWindowAttributes a{};
        Window child = 0;
        int x = 0, y = 0;
        XGetWindowAttributes(d, window, &a);
        XTranslateCoordinates(d, window, desktop.root, 0, 0, &x, &y, &child);
        desktop.fullscreenWindows[window] = {x, y, static_cast<unsigned int>(a.width),
                                             static_cast<unsigned int>(a.height)};
        Screen* screen = DefaultScreenOfDisplay(d);
        XMoveResizeWindow(d, window, 0, 0, static_cast<unsigned int>(WidthOfScreen(screen)),
                          static_cast<unsigned int>(HeightOfScreen(screen)));
        XChangeProperty(d, window, desktop.state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&desktop.fullscreen), 1);
    } else {
        Saved s = desktop.fullscreenWindows[window];
        desktop.fullscreenWindows.erase(window);
        XMoveResizeWindow(d, window, s.x, s.y, s.width, s.height);
        XChangeProperty(d, window, desktop.state, XA_ATOM, 32, PropModeReplace, nullptr, 0);
    }
}

// A window may ask to start fullscreen by the state it carries when it is first mapped.
bool asksForFullscreen(Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool asks = false;
    if (XGetWindowProperty(desktop.display, window, desktop.state, 0, 64, False, XA_ATOM, &type,
                           &format, &count, &after, &data) == Success &&
        data != nullptr) {
        const Atom* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            asks = asks || atoms[i] == desktop.fullscreen;
        }
    }
    if (data != nullptr) {
        XFree(data);
    }
    return asks;
}

} // namespace

int main() {
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) {
        std::fprintf(stderr, "lightcycle_test_desktop: no display\n");
        return 1;
    }
    desktop.display = d;
    desktop.root = DefaultRootWindow(d);
    desktop.state = XInternAtom(d, "_NET_WM_STATE", False);
    desktop.fullscreen = XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False);
    XSetErrorHandler(ignoreErrors);
    XSelectInput(d, desktop.root, SubstructureRedirectMask | SubstructureNotifyMask);

    // What clients look for to know a window manager of this kind runs.
    Window check = XCreateSimpleWindow(d, desktop.root, -1, -1, 1, 1, 0, 0, 0);
    Atom supportingCheck = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    for (Window w : {desktop.root, check}) {
        XChangeProperty(d, w, supportingCheck, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&check), 1);
    }
    const char name[] = "lightcycle_test_desktop";
    XChangeProperty(d, check, XInternAtom(d, "_NET_WM_NAME", False),
                    XInternAtom(d, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(name), sizeof name - 1);
    Atom supported[] = {desktop.state, desktop.fullscreen};
    XChangeProperty(d, desktop.root, XInternAtom(d, "_NET_SUPPORTED", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(supported), 2);
    XSync(d, False);
    std::printf("ready\n");
    std::fflush(stdout);

    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
        switch (e.type) {
        case MapRequest: {
            Window w = e.xmaprequest.window;
            XMapWindow(d, w);
            if (asksForFullscreen(w)) {
                setFullscreen(w, true);
            }
            break;
        }
        case MapNotify:
            // The newest window gets the keyboard, as a desktop gives it.
            if (!e.xmap.override_redirect && e.xmap.window != check) {
                XSetInputFocus(d, e.xmap.window, RevertToPointerRoot, CurrentTime);
            }
            break;
        case ConfigureRequest: {
            const XConfigureRequestEvent& r = e.xconfigurerequest;
            XWindowChanges changes{r.x, r.y, r.width, r.height, r.border_width, r.above, r.detail};
            XConfigureWindow(d, r.window, static_cast<unsigned int>(r.value_mask), &changes);
            break;
        }
        case ClientMessage:
            // data: action (0 remove, 1 add, 2 toggle), then up to two states.
            if (e.xclient.message_type == desktop.state && e.xclient.format == 32) {
                long action = e.xclient.data.l[0];
                Window w = e.xclient.window;
                for (int i = 1; i <= 2; ++i) {
                    if (static_cast<Atom>(e.xclient.data.l[i]) == desktop.fullscreen) {
                        bool on =
                            action == 1 || (action == 2 && desktop.fullscreenWindows.count(w) == 0);
                        setFullscreen(w, on);
                    }
                }
            }
            break;
        case DestroyNotify:
            desktop.fullscreenWindows.erase(e.xdestroywindow.window);
            break;
        default:
            break;
        }
        XFlush(d);
    }
}
