// InterruptTimer.h: breaks a blocking system call of this thread after a
// while (POSIX only).
//
// Some waits of the kernel cannot be bounded by the caller: close() of a
// terminal waits for its queued output to drain for up to the port's
// closing_wait (30 s unless root changes it). A signal ends such a wait. While
// an InterruptTimer lives, a POSIX timer aimed at the creating thread alone
// (SIGEV_THREAD_ID) raises a dedicated real-time signal after `first`, then
// again every `every` until the object is gone. The signal's handler does
// nothing and is installed without SA_RESTART, so the interrupted call
// returns (EINTR) instead of being restarted. The signal is this class's own:
// its handler is installed once, by the first timer, and stays for the rest of
// the process, so that any number of timers may live at once (in any thread)
// and the end of one never exposes another's signal to the default action.
//
// It is safe inside a GUI program because nothing else of it outlives the
// object: the destructor deletes the timer first (no expiry after that), then
// blocks the signal, takes any instance still pending, and puts back the
// thread's previous signal mask. Keep the object's life to the
// one call it guards: every other interruptible call of the thread in that
// time may fail with EINTR as well.

#ifndef VELMO_INTERRUPTTIMER_H
#define VELMO_INTERRUPTTIMER_H

#include <chrono>

#include <csignal>
#include <ctime>

class InterruptTimer
{
public:
    InterruptTimer(std::chrono::milliseconds first, std::chrono::milliseconds every);
    ~InterruptTimer();
    InterruptTimer(const InterruptTimer&) = delete;
    InterruptTimer& operator=(const InterruptTimer&) = delete;

    // False if the timer could not be set up; the guarded call then runs
    // unbounded, as it would without the object.
    bool armed() const { return m_armed; }

    // The signal the timer raises.
    static int Signal();

private:
    bool m_handlerSet = false;
    bool m_maskSet = false;
    bool m_armed = false;
    sigset_t m_previousMask;
    timer_t m_timer{};
};

#endif
