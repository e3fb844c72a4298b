// x_watch.cpp: when a program's window reaches the screen, from the X
// server's own events, for the start-up benchmark.
//
//   x_watch
//
// Prints "ready" once it watches the root window, then reads one process id
// on standard input. Every top-level window created from then on is watched
// for its mapping and for the first drawing into it (the DAMAGE extension).
// When the first window whose _NET_WM_PID is that process is mapped it
// prints "map MS WINDOW", at the first drawing into that window after it
// "draw MS", then ends; MS is CLOCK_MONOTONIC in ms, the clock of Python's
// time.monotonic(). Nothing is polled: it sleeps in select() on the
// server's connection between events.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <set>

#include <sys/select.h>
#include <unistd.h>

namespace
{

double NowMs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

// The window's _NET_WM_PID, or 0.
long PidOf(Display* display, Window window)
{
    static const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Atom type;
    int format;
    unsigned long count;
    unsigned long after;
    unsigned char* data = nullptr;
    long pid = 0;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr && format == 32 && count == 1)
        pid = *reinterpret_cast<long*>(data);
    if (data != nullptr)
        XFree(data);
    return pid;
}

// A window that went away before it was looked at is no failure.
int IgnoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

}  // namespace

int main()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
    {
        std::fprintf(stderr, "x_watch: no X display\n");
        return 2;
    }
    int damageEvent = 0;
    int damageError = 0;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError))
    {
        std::fprintf(stderr, "x_watch: the X server has no DAMAGE extension\n");
        return 2;
    }
    XSetErrorHandler(IgnoreErrors);
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);
    std::printf("ready\n");
    std::fflush(stdout);

    long pid = 0;
    if (std::scanf("%ld", &pid) != 1 || pid <= 0)
    {
        std::fprintf(stderr, "x_watch: no process id\n");
        return 2;
    }

    std::set<Window> watched;
    Window mapped = None;
    const int fd = ConnectionNumber(display);
    for (;;)
    {
        while (XPending(display) > 0)
        {
            XEvent event;
            XNextEvent(display, &event);
            const double at = NowMs();
            if (event.type == CreateNotify && event.xcreatewindow.parent == root)
            {
                const Window window = event.xcreatewindow.window;
                if (watched.insert(window).second)
                {
                    XSelectInput(display, window, StructureNotifyMask);
                    XDamageCreate(display, window, XDamageReportNonEmpty);
                }
            }
            else if (event.type == MapNotify && mapped == None && watched.count(event.xmap.window) != 0 &&
                     PidOf(display, event.xmap.window) == pid)
            {
                mapped = event.xmap.window;
                std::printf("map %.3f %lu\n", at, static_cast<unsigned long>(mapped));
                std::fflush(stdout);
            }
            else if (event.type == damageEvent + XDamageNotify)
            {
                const XDamageNotifyEvent& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
                if (mapped != None && damage.drawable == mapped)
                {
                    std::printf("draw %.3f\n", at);
                    std::fflush(stdout);
                    XCloseDisplay(display);
                    return 0;
                }
                // Drawing before the mapping, or into another window: seen,
                // and asked again.
                XDamageSubtract(display, damage.damage, None, None);
            }
        }
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        if (select(fd + 1, &readable, nullptr, nullptr, nullptr) < 0)
            return 1;
    }
}
