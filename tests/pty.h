// pty.h: a pseudo-terminal that stands in for the house on the serial line.

#ifndef VELMO_TESTS_PTY_H
#define VELMO_TESTS_PTY_H

#include <atomic>
#include <string>
#include <thread>

#include <sys/types.h>

// The master side is the house's end; the device path is what the panel opens.
// A second descriptor on the device stays open for the pseudo-terminal's life,
// so what the panel writes stays readable after it closes the port.
class Pty
{
public:
    Pty();
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    int master() const { return m_master; }
    int device() const { return m_device; }
    const std::string& path() const { return m_path; }

    // Reads from the master until `count` bytes arrived or `timeoutMs` passed
    // with nothing new.
    std::string Read(size_t count, int timeoutMs = 2000);
    // Everything the master has to read right now, waiting `settleMs` for more.
    std::string Drain(int settleMs = 100);
    void Write(const std::string& bytes);
    // Hangs up the line: the house goes away.
    void CloseMaster();

private:
    int m_master;
    int m_device;
    std::string m_path;
};

// Hangs up `pty`'s line as soon as the thread that made the object is
// blocked in poll(), as the serial port is while it waits for a stopped line
// to take a byte: the hang-up comes inside that wait, however late or early
// the writer gets there. Without such a wait within 5 s the line is hung up
// then, and waited() says so.
class HangUpOnWait
{
public:
    explicit HangUpOnWait(Pty& pty);
    ~HangUpOnWait();   // joins the watcher
    HangUpOnWait(const HangUpOnWait&) = delete;
    HangUpOnWait& operator=(const HangUpOnWait&) = delete;

    // Once the line is hung up: whether the writer was waiting in poll() then.
    bool waited() const { return m_waited; }

private:
    pid_t m_writer;
    std::atomic<bool> m_waited;
    std::thread m_watcher;
};

// Another program holding `path` with an exclusive flock: a child process
// that takes the lock, and is gone with the object. The constructor returns
// once the lock is held.
class LockHolder
{
public:
    explicit LockHolder(const std::string& path);
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    bool holds() const { return m_holds; }

private:
    int m_child;
    bool m_holds;
};

// True if thread `thread` of process `process` (this one's, or a child's)
// is blocked in poll() or ppoll() now.
bool InPoll(pid_t process, pid_t thread);

// Descriptors open in this process now.
int OpenDescriptorCount();

#endif
