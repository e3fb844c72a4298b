// InterruptTimer.cpp: breaks a blocking system call of this thread after a
// while (POSIX only).

#include "serial/InterruptTimer.h"

#include <cerrno>

#include <pthread.h>
#include <unistd.h>

namespace
{

// Interrupting is all the signal is for.
void Ignore(int)
{
}

timespec ToTimespec(std::chrono::milliseconds ms)
{
    timespec ts;
    ts.tv_sec = static_cast<time_t>(ms.count() / 1000);
    ts.tv_nsec = static_cast<long>(ms.count() % 1000) * 1000000L;
    return ts;
}

}  // namespace

int InterruptTimer::Signal()
{
    // Far from SIGRTMIN, which libraries that use a real-time signal take first.
    return SIGRTMAX - 2;
}

namespace
{

// Puts the handler in place the first time a timer is made, for the rest of
// the process: the signal is this class's own, so nothing else's handler is
// ever replaced or needs putting back, and a timer that ends never leaves
// another one's signal to the default action (which ends the process).
bool InstallHandlerOnce()
{
    static const bool installed = [] {
        struct sigaction action = {};
        action.sa_handler = Ignore;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;   // no SA_RESTART: the interrupted call returns
        return ::sigaction(InterruptTimer::Signal(), &action, nullptr) == 0;
    }();
    return installed;
}

}  // namespace

InterruptTimer::InterruptTimer(std::chrono::milliseconds first, std::chrono::milliseconds every)
{
    const int signal = Signal();
    if (!InstallHandlerOnce())
        return;
    m_handlerSet = true;

    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal);
    if (::pthread_sigmask(SIG_UNBLOCK, &unblock, &m_previousMask) != 0)
        return;
    m_maskSet = true;

    sigevent event = {};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = signal;
    event._sigev_un._tid = ::gettid();
    if (::timer_create(CLOCK_MONOTONIC, &event, &m_timer) != 0)
        return;

    itimerspec when = {};
    when.it_value = ToTimespec(first);
    when.it_interval = ToTimespec(every);
    if (::timer_settime(m_timer, 0, &when, nullptr) != 0)
    {
        ::timer_delete(m_timer);
        return;
    }
    m_armed = true;
}

InterruptTimer::~InterruptTimer()
{
    const int signal = Signal();
    if (m_armed)
        ::timer_delete(m_timer);   // disarms it: nothing is raised after this

    if (!m_handlerSet)
        return;

    // An instance raised before the delete is taken here, so that none is
    // left pending when the thread's previous mask (maybe blocking it) is back.
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigset_t during;
    const bool blocked = ::pthread_sigmask(SIG_BLOCK, &only, &during) == 0;
    if (blocked)
    {
        const timespec now = {0, 0};
        int taken;
        do
            taken = ::sigtimedwait(&only, nullptr, &now);
        while (taken == signal || (taken < 0 && errno == EINTR));
    }
    if (m_maskSet)
        ::pthread_sigmask(SIG_SETMASK, &m_previousMask, nullptr);
    else if (blocked)
        ::pthread_sigmask(SIG_SETMASK, &during, nullptr);
}
