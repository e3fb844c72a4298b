// The timer that bounds Close's wait in the kernel, on a real blocking call.

#include "serial/InterruptTimer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>

#include <csignal>
#include <pthread.h>
#include <unistd.h>

namespace
{

using Clock = std::chrono::steady_clock;

// POSIX timers of this process, from the kernel's own list.
int TimerCount()
{
    std::ifstream timers("/proc/self/timers");
    int count = 0;
    std::string line;
    while (std::getline(timers, line))
        if (line.rfind("ID:", 0) == 0)
            ++count;
    return count;
}

sigset_t ThreadMask()
{
    sigset_t mask;
    sigemptyset(&mask);
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    return mask;
}

// The timer's handler is in place: one that only interrupts (no SA_RESTART),
// neither the default action (which ends the process) nor ignoring (which
// would interrupt nothing).
void ExpectTimersHandler()
{
    struct sigaction now;
    ASSERT_EQ(sigaction(InterruptTimer::Signal(), nullptr, &now), 0);
    EXPECT_NE(now.sa_handler, SIG_DFL);
    EXPECT_NE(now.sa_handler, SIG_IGN);
    EXPECT_EQ(now.sa_flags & SA_RESTART, 0);
}

}  // namespace

// A read that would wait for ever returns EINTR soon after the first expiry;
// afterwards the signal's handler, the thread's mask and the process's timers
// are as they were; the handler stays, so a late signal ends nothing.
TEST(SerialCloseTimer, InterruptsABlockingCallAndLeavesNothingBehind)
{
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const int timersBefore = TimerCount();
    const sigset_t maskBefore = ThreadMask();

    const auto start = Clock::now();
    ssize_t n;
    int error;
    {
        InterruptTimer bound(std::chrono::milliseconds(300), std::chrono::milliseconds(100));
        ASSERT_TRUE(bound.armed());
        EXPECT_EQ(TimerCount(), timersBefore + 1);
        char byte;
        n = ::read(pipeFds[0], &byte, 1);
        error = errno;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_EQ(n, -1);
    EXPECT_EQ(error, EINTR);
    EXPECT_GE(seconds, 0.29);
    EXPECT_LT(seconds, 1.5);

    EXPECT_EQ(TimerCount(), timersBefore) << "no timer is left armed";
    ExpectTimersHandler();
    ASSERT_EQ(::raise(InterruptTimer::Signal()), 0) << "a stray signal after the timer is harmless";
    const sigset_t maskAfter = ThreadMask();
    for (int s = 1; s < NSIG; ++s)
        EXPECT_EQ(sigismember(&maskAfter, s), sigismember(&maskBefore, s)) << "signal " << s;
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

// A thread that blocks the signal still gets interrupted while the timer
// lives, and has the signal blocked again afterwards.
TEST(SerialCloseTimer, WorksWhereTheSignalWasBlocked)
{
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, InterruptTimer::Signal());
    sigset_t saved;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &only, &saved), 0);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    ssize_t n;
    int error;
    {
        InterruptTimer bound(std::chrono::milliseconds(100), std::chrono::milliseconds(100));
        char byte;
        n = ::read(pipeFds[0], &byte, 1);
        error = errno;
    }
    EXPECT_EQ(n, -1);
    EXPECT_EQ(error, EINTR);
    const sigset_t mask = ThreadMask();
    EXPECT_TRUE(sigismember(&mask, InterruptTimer::Signal()));
    sigset_t pending;
    sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, InterruptTimer::Signal())) << "nothing left pending";
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

// Two timers alive at once, the first one ended first: the second one's
// signal still only interrupts (it must not meet the default action, which
// would end the process), and when both are gone nothing is left behind.
TEST(SerialCloseTimer, TwoTimersAliveAtOnce)
{
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const int timersBefore = TimerCount();
    const sigset_t maskBefore = ThreadMask();
    ssize_t n;
    int error;
    {
        auto first = std::make_unique<InterruptTimer>(std::chrono::seconds(60), std::chrono::seconds(60));
        InterruptTimer second(std::chrono::milliseconds(200), std::chrono::milliseconds(100));
        ASSERT_TRUE(first->armed());
        ASSERT_TRUE(second.armed());
        EXPECT_EQ(TimerCount(), timersBefore + 2);
        first.reset();
        EXPECT_EQ(TimerCount(), timersBefore + 1);
        ExpectTimersHandler();
        char byte;
        n = ::read(pipeFds[0], &byte, 1);
        error = errno;
    }
    EXPECT_EQ(n, -1);
    EXPECT_EQ(error, EINTR);
    EXPECT_EQ(TimerCount(), timersBefore);
    ExpectTimersHandler();
    const sigset_t maskAfter = ThreadMask();
    for (int s = 1; s < NSIG; ++s)
        EXPECT_EQ(sigismember(&maskAfter, s), sigismember(&maskBefore, s)) << "signal " << s;
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}
