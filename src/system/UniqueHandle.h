// UniqueHandle.h: a Win32 handle that closes itself.

#ifndef VELMO_UNIQUE_HANDLE_H
#define VELMO_UNIQUE_HANDLE_H

#include <windows.h>

// A handle closed at the end of its scope unless released. Holds nothing
// when it is INVALID_HANDLE_VALUE (what CreateFile gives on failure) or null
// (what CreateEvent gives).
class UniqueHandle
{
public:
    explicit UniqueHandle(HANDLE handle = INVALID_HANDLE_VALUE) : m_handle(handle) {}
    ~UniqueHandle()
    {
        if (valid())
            ::CloseHandle(m_handle);
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    bool valid() const { return m_handle != NULL && m_handle != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return m_handle; }
    // Hands the handle over; this object then closes nothing.
    HANDLE release()
    {
        const HANDLE handle = m_handle;
        m_handle = INVALID_HANDLE_VALUE;
        return handle;
    }
    // Closes now; false (with GetLastError) when the close reports a failure.
    bool Close()
    {
        if (!valid())
            return true;
        return ::CloseHandle(release()) != 0;
    }

private:
    HANDLE m_handle;
};

#endif
