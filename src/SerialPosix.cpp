// SerialPosix.cpp: the serial link to the house, on POSIX terminals.
//
// Port number n ("COM n" in the window) is the device named by the
// environment variable VELMO_COM<n> when that is set, otherwise /dev/ttyS<n-1>.

#include "Serial.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace
{

using Clock = std::chrono::steady_clock;

// A descriptor that closes itself unless released.
class UniqueFd
{
public:
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return m_fd; }
    int release()
    {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

bool SpeedFor(int baud, speed_t& speed)
{
    static const struct { int baud; speed_t speed; } speeds[] = {
        {50, B50},       {75, B75},         {110, B110},       {134, B134},
        {150, B150},     {200, B200},       {300, B300},       {600, B600},
        {1200, B1200},   {1800, B1800},     {2400, B2400},     {4800, B4800},
        {9600, B9600},   {19200, B19200},   {38400, B38400},   {57600, B57600},
        {115200, B115200}, {230400, B230400},
    };
    for (const auto& s : speeds)
        if (s.baud == baud)
        {
            speed = s.speed;
            return true;
        }
    return false;
}

int CharBits(const termios& tio)
{
    int bits = 1 + 8 + 1;   // start, eight data bits, one stop bit
    if (tio.c_cflag & PARENB)
        ++bits;
    if (tio.c_cflag & CSTOPB)
        ++bits;
    return bits;
}

SerialFault FaultOf(SerialStep step, int code)
{
    switch (code)
    {
    case ENOENT:
    case ENXIO:
    case ENODEV:
        return step == SerialStep::Open ? SerialFault::NoDevice : SerialFault::LineLost;
    case EACCES:
    case EPERM:
        return SerialFault::NoAccess;
    case EBUSY:
    case EWOULDBLOCK:
        return SerialFault::InUse;
    case ENOTTY:
        return SerialFault::NotSerial;
    case EIO:
    case EPIPE:
        return SerialFault::LineLost;
    default:
        return SerialFault::Other;
    }
}

}  // namespace

CSerial::CSerial() : m_bPortOpen(false), m_hComm(-1), m_nBaud(0), m_nCharBits(10)
{
}

CSerial::~CSerial()
{
    Close();
}

std::string CSerial::DevicePath(int nPort)
{
    if (nPort < 1)
        return std::string();
    const std::string variable = "VELMO_COM" + std::to_string(nPort);
    if (const char* path = std::getenv(variable.c_str()))
        if (*path != '\0')
            return path;
    return "/dev/ttyS" + std::to_string(nPort - 1);
}

void CSerial::Fail(SerialStep step, int code)
{
    Fail(step, FaultOf(step, code), std::strerror(code));
    m_failure.code = code;
}

void CSerial::Fail(SerialStep step, SerialFault fault, const std::string& detail)
{
    m_failure.step = step;
    m_failure.fault = fault;
    m_failure.code = 0;
    m_failure.detail = detail;
}

bool CSerial::Open(int nPort, int nBaud)
{
    if (m_bPortOpen)
        return true;

    const std::string path = DevicePath(nPort);
    m_failure = SerialFailure();
    m_failure.port = nPort;
    m_failure.device = path;
    if (path.empty())
    {
        Fail(SerialStep::Open, SerialFault::NoDevice, "no such port");
        return false;
    }

    int fd;
    do
        fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
    {
        Fail(SerialStep::Open, errno);
        return false;
    }
    UniqueFd device(fd);

    if (!::isatty(device.get()))
    {
        Fail(SerialStep::Open, SerialFault::NotSerial, "not a serial device");
        return false;
    }

    // Exclusive while open: the advisory lock keeps out other programs that
    // lock (root included), TIOCEXCL keeps out those that do not.
    if (::flock(device.get(), LOCK_EX | LOCK_NB) != 0)
    {
        if (errno == EWOULDBLOCK)
            Fail(SerialStep::Lock, SerialFault::InUse, "in use by another program");
        else
            Fail(SerialStep::Lock, errno);
        return false;
    }
    if (::ioctl(device.get(), TIOCEXCL) != 0)
    {
        Fail(SerialStep::Lock, errno);
        return false;
    }

    termios tio;
    if (::tcgetattr(device.get(), &tio) != 0)
    {
        Fail(SerialStep::Configure, errno);
        return false;
    }

    speed_t speed;
    if (!SpeedFor(nBaud, speed))
    {
        Fail(SerialStep::Configure, SerialFault::Unsupported, "unsupported speed");
        return false;
    }

    // Raw bytes both ways. Parity, stop bits, hardware and XON/XOFF flow
    // control, CLOCAL and HUPCL stay as the device has them.
    tio.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IUCLC | IMAXBEL);
    tio.c_oflag &= ~OPOST;
    tio.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL | ECHOPRT | ECHOKE | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~CSIZE;
    tio.c_cflag |= CS8 | CREAD;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0)
    {
        Fail(SerialStep::Configure, SerialFault::Unsupported, "unsupported speed");
        return false;
    }

    int rc;
    do
        rc = ::tcsetattr(device.get(), TCSANOW, &tio);
    while (rc != 0 && errno == EINTR);
    if (rc != 0)
    {
        Fail(SerialStep::Configure, errno);
        return false;
    }

    // tcsetattr succeeds if any part applied: make sure the parts we need did.
    termios applied;
    if (::tcgetattr(device.get(), &applied) != 0 || (applied.c_cflag & CSIZE) != CS8 ||
        ::cfgetospeed(&applied) != speed)
    {
        Fail(SerialStep::Configure, SerialFault::Unsupported, "the device refused 8 data bits at this speed");
        return false;
    }

    m_nBaud = nBaud;
    m_nCharBits = CharBits(applied);
    m_hComm = device.release();
    m_bPortOpen = true;
    return true;
}

bool CSerial::Close()
{
    if (!m_bPortOpen || m_hComm < 0)
        return true;

    // Give up the exclusive mode for whoever still has the device open, then
    // close, which releases the lock; the descriptor is gone whatever it says.
    ::ioctl(m_hComm, TIOCNXCL);
    ::close(m_hComm);
    m_hComm = -1;
    m_bPortOpen = false;
    return true;
}

bool CSerial::WriteCommByte(unsigned char ucByte)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(kByteTimeoutMs);
    for (;;)
    {
        const ssize_t n = ::write(m_hComm, &ucByte, 1);
        if (n == 1)
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
        {
            Fail(SerialStep::Write, errno);   // EIO after a hang-up, and every other failure
            return false;
        }

        // The device takes nothing now (stopped by XOFF or CTS, or full):
        // wait until it does, within what is left of this byte's time.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
        {
            Fail(SerialStep::Write, SerialFault::TimedOut, "the line took nothing for 1000 ms");
            return false;
        }
        pollfd pfd = {m_hComm, POLLOUT, 0};
        const int ready = ::poll(&pfd, 1, static_cast<int>(left.count()) + 1);
        if (ready == 0)
        {
            Fail(SerialStep::Write, SerialFault::TimedOut, "the line took nothing for 1000 ms");
            return false;
        }
        if (ready < 0 && errno != EINTR)
        {
            Fail(SerialStep::Write, errno);
            return false;
        }
        // Ready, interrupted or in error: the next write tells which.
    }
}

int CSerial::SendData(const char* szBuffer, int nLength)
{
    if (!m_bPortOpen || m_hComm < 0)
        return 0;

    const SerialFailure opened = m_failure;
    m_failure = SerialFailure();
    m_failure.port = opened.port;
    m_failure.device = opened.device;

    int sent = 0;
    while (sent < nLength && WriteCommByte(static_cast<unsigned char>(szBuffer[sent])))
        ++sent;

    if (sent > 0 && !WaitForDrain())
    {
        // What is still queued never reached the wire; count it as not sent.
        int queued = 0;
        if (::ioctl(m_hComm, TIOCOUTQ, &queued) != 0 || queued > sent)
            queued = sent;
        ::tcflush(m_hComm, TCOFLUSH);
        sent -= queued;
        if (!m_failure)
            Fail(SerialStep::Drain, SerialFault::TimedOut, "the line did not send what was queued");
    }
    return sent;
}

// Waits until the driver's output queue is empty, at most the wire time of
// what is queued plus one byte timeout. False if bytes are still queued.
bool CSerial::WaitForDrain()
{
    int queued = 0;
    if (::ioctl(m_hComm, TIOCOUTQ, &queued) != 0 || queued <= 0)
        return true;

    const long wireMs = static_cast<long>(queued) * m_nCharBits * 1000L / (m_nBaud > 0 ? m_nBaud : 1);
    const auto deadline = Clock::now() + std::chrono::milliseconds(wireMs + kByteTimeoutMs);
    while (queued > 0)
    {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (::ioctl(m_hComm, TIOCOUTQ, &queued) != 0)
            return true;
    }
    return true;
}

int CSerial::ReadDataWaiting()
{
    if (!m_bPortOpen || m_hComm < 0)
        return 0;
    int waiting = 0;
    if (::ioctl(m_hComm, FIONREAD, &waiting) != 0)
        return 0;
    return waiting;
}

int CSerial::ReadData(void* pBuffer, int nLimit)
{
    if (!m_bPortOpen || m_hComm < 0)
        return 0;
    int count = ReadDataWaiting();
    if (count <= 0 || nLimit <= 0)
        return 0;
    if (nLimit < count)
        count = nLimit;

    ssize_t n;
    do
        n = ::read(m_hComm, pBuffer, static_cast<size_t>(count));
    while (n < 0 && errno == EINTR);
    return n > 0 ? static_cast<int>(n) : 0;
}
