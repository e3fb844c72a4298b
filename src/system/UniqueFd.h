// UniqueFd.h: a POSIX file descriptor that closes itself.

#ifndef VELMO_UNIQUE_FD_H
#define VELMO_UNIQUE_FD_H

#include <unistd.h>

// A descriptor closed at the end of its scope unless released.
class UniqueFd
{
public:
    explicit UniqueFd(int fd = -1) : m_fd(fd) {}
    ~UniqueFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return m_fd; }
    // Hands the descriptor over; this object then closes nothing.
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    // Closes the descriptor it has, if any, and takes `fd` instead.
    void Reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    // Closes now; false (with errno) when the close reports a failure.
    bool Close() { return ::close(release()) == 0; }

private:
    int m_fd;
};

#endif
