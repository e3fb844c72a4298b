// The timer that bounds Close's wait in the kernel, on a real blocking call.

#include "InterruptTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>

#include <csignal>
#include <pthread.h>
#include <unistd.h>

namespace
{

using Clock = std::chrono::steady_clock;

std::atomic<int> g_caught{0};

void Count(int)
{
    ++g_caught;
}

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

// A handler of the test's own on the timer's signal, put back at the end.
class OwnHandler
{
public:
    OwnHandler()
    {
        struct sigaction action = {};
        action.sa_handler = Count;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(InterruptTimer::Signal(), &action, &m_saved);
        g_caught = 0;
    }
    ~OwnHandler() { sigaction(InterruptTimer::Signal(), &m_saved, nullptr); }

private:
    struct sigaction m_saved;
};

}  // namespace

// A read that would wait for ever returns EINTR soon after the first expiry;
// afterwards the signal's handler, the thread's mask and the process's timers
// are as they were, and the earlier handler never saw the signal.
TEST(SerialCloseTimer, InterruptsABlockingCallAndLeavesNothingBehind)
{
    OwnHandler own;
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
    struct sigaction now;
    sigaction(InterruptTimer::Signal(), nullptr, &now);
    EXPECT_EQ(now.sa_handler, Count) << "the earlier handler is back";
    EXPECT_EQ(g_caught, 0) << "and it never saw the timer's signal";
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
    OwnHandler own;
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
    EXPECT_EQ(g_caught, 0);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}
