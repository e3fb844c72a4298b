// pty.cpp: a pseudo-terminal that stands in for the house on the serial line.

#include "pty.h"

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

// Plays the far end of a serial line on a pseudo-terminal and stages a hang-up or a foreign lock
// on it. Bytes pass through the master in Read and Write, while the other side opens the device
// path. A watcher thread asks InPoll until the writer blocks, then closes the master; a forked
// child can hold a flock on a path. The watcher changes the master descriptor without a lock, so
// the Pty must outlive the HangUpOnWait.
Pty::Pty() : m_master(-1), m_device(-1)
{
    char name[PATH_MAX];
    if (::openpty(&m_master, &m_device, name, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_device, F_SETFD, FD_CLOEXEC);
    m_path = name;
}

Pty::~Pty()
{
    CloseMaster();
    if (m_device >= 0)
        ::close(m_device);
}

void Pty::CloseMaster()
{
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
}

// The timeout starts afresh with each chunk, so a slow but steady sender can keep this going past
// `timeoutMs`. The result may be longer than `count`: with 10 asked for and 30 waiting, one read
// can take all 30.
std::string Pty::Read(size_t count, int timeoutMs)
{
    std::string got;
    while (got.size() < count)
    {
        pollfd pfd = {m_master, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 || !(pfd.revents & POLLIN))
            break;
        char buffer[512];
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        got.append(buffer, static_cast<size_t>(n));
    }
    return got;
}

std::string Pty::Drain(int settleMs)
{
    return Read(SIZE_MAX, settleMs);
}

void Pty::Write(const std::string& bytes)
{
    size_t done = 0;
    // A write may take only part: if 60 of 100 bytes go out, the next round offers the remaining
    // 40.
    while (done < bytes.size())
    {
        const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::runtime_error("write to the pseudo-terminal failed");
        done += static_cast<size_t>(n);
    }
}

// /proc names the system call a blocked thread is in ("running" while it
// runs).
bool InPoll(pid_t process, pid_t thread)
{
    std::ifstream file("/proc/" + std::to_string(process) + "/task/" + std::to_string(thread) + "/syscall");
    long number = -1;
    // "running" does not parse as a number, so a thread that is not blocked gives false here, as
    // does a thread that has ended.
    if (!(file >> number))
        return false;
#ifdef SYS_poll
    if (number == SYS_poll)
        return true;
#endif
    return number == SYS_ppoll;
}

// The calling thread's id is recorded, so the object must be made on the thread that will do the
// writing.
HangUpOnWait::HangUpOnWait(Pty& pty) : m_writer(::gettid()), m_waited(false)
{
    m_watcher = std::thread([this, &pty] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        bool waiting = false;
        while (!(waiting = InPoll(::getpid(), m_writer)) && std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
        // Stored before the hang-up, so that a writer woken by it already reads the right answer
        // from waited().
        m_waited = waiting;
        pty.CloseMaster();
    });
}

HangUpOnWait::~HangUpOnWait()
{
    m_watcher.join();
}

int OpenDescriptorCount()
{
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd"))
    {
        while (const dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.')
                ++count;
        ::closedir(dir);
        --count;   // the directory itself
    }
    return count;
}

LockHolder::LockHolder(const std::string& path) : m_child(-1), m_holds(false)
{
    m_child = ::fork();
    if (m_child < 0)
        return;
    if (m_child == 0)
    {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);   // never outlives the test
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    // Held once the lock can no longer be taken here; the child is given 5 s.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // A flock belongs to one open of the file, so a fresh open here conflicts with the child's. A
    // probe that does get the lock gives it up on close, leaving it free for the child.
    while (!m_holds && std::chrono::steady_clock::now() < end)
    {
        const int probe = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (probe < 0)
            break;
        m_holds = ::flock(probe, LOCK_EX | LOCK_NB) != 0;
        ::close(probe);
        if (!m_holds)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

LockHolder::~LockHolder()
{
    if (m_child > 0)
    {
        ::kill(m_child, SIGKILL);
        // Waiting for the killed child ensures its descriptor is closed, and the lock released,
        // before the destructor returns.
        while (::waitpid(m_child, nullptr, 0) < 0 && errno == EINTR)
        {
        }
    }
}
