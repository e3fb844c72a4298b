// SignalRelease.cpp: the ports that a signal ending the process lets go of.

#include "serial/SignalRelease.h"
#include "serial/Serial.h"

#include <atomic>
#include <csignal>

#include <sys/ioctl.h>
#include <termios.h>

namespace
{

// The descriptors held, -1 for a free place. Lock-free atomics, so that the
// signal handler may read them at any moment.
std::atomic<int> g_held[4] = {{-1}, {-1}, {-1}, {-1}};
static_assert(ATOMIC_INT_LOCK_FREE == 2, "the signal handler needs lock-free descriptors");

// Lets go of every held port as Close does, then ends the process by the
// same signal. Only async-signal-safe calls: ioctl, tcflush and raise.
void LetGo(int signal)
{
    for (std::atomic<int>& held : g_held)
    {
        const int fd = held.exchange(-1);
        if (fd < 0)
            continue;
        // Output still queued is given up, as Close gives it up; an empty
        // queue is left alone (on a pseudo-terminal the flush would take
        // back what the other end has not read yet).
        int queued = 0;
        if (::ioctl(fd, TIOCOUTQ, &queued) != 0 || queued > 0)
            ::tcflush(fd, TCOFLUSH);
        ::ioctl(fd, TIOCNXCL);
    }
    // SA_RESETHAND put the default action back on entry; the signal raised
    // again is held until this handler returns, and then ends the process as
    // it would have without the handler, with the status a shell expects.
    ::raise(signal);
}

}  // namespace

bool signalrelease::Hold(int fd)
{
    for (std::atomic<int>& held : g_held)
    {
        int none = -1;
        if (held.compare_exchange_strong(none, fd))
            return true;
    }
    return false;
}

void signalrelease::Forget(int fd)
{
    for (std::atomic<int>& held : g_held)
    {
        int expected = fd;
        held.compare_exchange_strong(expected, -1);
    }
}

void LetGoOfPortsOnSignals()
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
    {
        // Only where the signal would end the process as it is: one that is
        // ignored (nohup's SIGHUP, a background job's SIGINT) stays ignored,
        // and another handler stays in place.
        struct sigaction now;
        if (::sigaction(signal, nullptr, &now) != 0 || (now.sa_flags & SA_SIGINFO) != 0 || now.sa_handler != SIG_DFL)
            continue;
        struct sigaction action = {};
        action.sa_handler = LetGo;
        // The other two wait while the ports are let go of; the handler's
        // own signal, raised again, ends the process once it returns.
        sigemptyset(&action.sa_mask);
        sigaddset(&action.sa_mask, SIGINT);
        sigaddset(&action.sa_mask, SIGTERM);
        sigaddset(&action.sa_mask, SIGHUP);
        action.sa_flags = SA_RESETHAND | SA_RESTART;
        ::sigaction(signal, &action, nullptr);
    }
}
