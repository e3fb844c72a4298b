// SerialPosix.cpp: the serial link to the house, on POSIX terminals.
//
// Port number n ("COM n" in the window) is found by PortFor (Serial.cpp):
// the device that VELMO_COM<n> names, otherwise the n-th of the machine's
// serial ports, which libserialport finds here.

#include "Serial.h"
#include "InterruptTimer.h"
#include "SerialPlatform.h"
#include "SystemError.h"
#include "UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <libserialport.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace
{

using Clock = std::chrono::steady_clock;

// How often a write that found no room is tried again.
constexpr long kRetryMs = 10;

// How long the line of a USB adapter must stay up after the drain before
// what was sent counts (see LineSettleMs), and how often it is looked at
// meanwhile.
constexpr int kUsbSettleMs = 700;
constexpr int kSettleLookMs = 25;

// The exclusive mode of a terminal that this port set, given up again
// unless kept: a failure after TIOCEXCL must not leave the device refusing
// everyone else.
class ExclusiveHold
{
public:
    explicit ExclusiveHold(int fd) : m_fd(fd) {}
    ~ExclusiveHold()
    {
        if (m_fd >= 0)
            ::ioctl(m_fd, TIOCNXCL);
    }
    ExclusiveHold(const ExclusiveHold&) = delete;
    ExclusiveHold& operator=(const ExclusiveHold&) = delete;

    void keep() { m_fd = -1; }

private:
    int m_fd;
};

// True if the terminal is already held in exclusive mode (TIOCEXCL) by
// whoever has it open. A kernel that cannot say (before Linux 3.8) counts as
// not held.
bool HeldExclusively(int fd)
{
    int held = 0;
    return ::ioctl(fd, TIOCGEXCL, &held) == 0 && held != 0;
}

// True if `fd` is the master side of a pseudo-terminal: /dev/ptmx or what
// it made (TIOCGPTN answers only there), or a BSD-style master (major 2).
// Its other end is a program on this machine, never a serial line.
bool PseudoTerminalMaster(int fd)
{
    unsigned int number = 0;
    if (::ioctl(fd, TIOCGPTN, &number) == 0)
        return true;
    struct stat info;
    return ::fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) && major(info.st_rdev) == 2;
}

// True if the variable for port `nPort` is set but empty.
bool EmptyPortVariable(int nPort)
{
    const char* value = std::getenv(serialplatform::PortVariable(nPort).c_str());
    return value != nullptr && *value == '\0';
}

// The bytes the driver reports still queued for the wire; false if the
// driver cannot say (the line is gone).
bool Queued(int fd, int& queued)
{
    queued = 0;
    return ::ioctl(fd, TIOCOUTQ, &queued) == 0;
}

// True if the driver says its transmitter still holds bytes (a UART's FIFO
// or shift register, an adapter's chip); false if it is empty or the driver
// cannot say.
bool TransmitterHolds(int fd)
{
    int lsr = 0;
    return ::ioctl(fd, TIOCSERGETLSR, &lsr) == 0 && !(lsr & TIOCSER_TEMT);
}

// The error with which the device fails a request that needs it to be
// there, or 0 if it answers. A USB adapter's driver can empty its queue on a
// line that took nothing: when the cable is pulled, the adapter's transfers
// fail before the tty hangs up, and the drivers drop what each failed
// transfer carried. On ftdi_sio and cp210x the modem status is a USB control
// request to the adapter, so it fails then too; cdc_acm, ch341 and pl2303
// answer it from what they last heard, which says nothing (see
// LineSettleMs). On a UART it is read from the chip. A terminal without
// modem lines (a pseudo-terminal) says ENOTTY or EINVAL: there is nothing to
// ask there, and nothing wrong (0).
int DeviceError(int fd)
{
    int lines = 0;
    int rc;
    do
        rc = ::ioctl(fd, TIOCMGET, &lines);
    while (rc != 0 && errno == EINTR);
    if (rc == 0 || errno == ENOTTY || errno == EINVAL)
        return 0;
    return errno;
}

// The last part of a sysfs link's target ("usb-serial" of
// ".../bus/usb-serial"); empty if there is no such link.
std::string LinkName(const std::string& link)
{
    char target[PATH_MAX];
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0)
        return std::string();
    target[n] = '\0';
    const char* slash = std::strrchr(target, '/');
    return slash ? slash + 1 : target;
}

// How long, in ms, the line of the terminal at `path` must show no hang-up
// after the drain before the bytes count as sent. When a USB cable is
// pulled, the adapter's transfers fail (EPROTO) until its hub reports the
// port change, which a USB 2 hub does only at its next status poll (every
// 256 ms) and a hub may take longer; the drivers drop each failed
// transfer's bytes, so the queue empties and tcdrain returns as if the line
// had taken them. Only the disconnect that follows tells, by hanging the
// tty up, so the bytes count only once the line has stayed up long enough
// for a disconnect up to 500 ms after the last byte left to be seen, with
// 200 ms more for the hub's report to reach the terminal.
// ftdi_sio and cp210x ask the adapter itself whether its transmitter is
// empty and what its modem lines are, so a pulled cable fails the drain or
// the check after it at once: no wait there. On-board UARTs and
// pseudo-terminals do not wait either.
int LineSettleMs(const std::string& path)
{
    char real[PATH_MAX];
    if (::realpath(path.c_str(), real) == nullptr)
        return 0;
    const char* name = std::strrchr(real, '/');
    const std::string device = std::string("/sys/class/tty/") + (name ? name + 1 : real) + "/device";
    const std::string bus = LinkName(device + "/subsystem");
    if (bus != "usb" && bus != "usb-serial")
        return 0;
    const std::string driver = LinkName(device + "/driver");
    return driver == "ftdi_sio" || driver == "cp210x" ? 0 : kUsbSettleMs;
}

bool HungUp(const pollfd& pfd)
{
    return (pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
}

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

struct CSerial::Impl
{
    Impl(SerialFailure& failure, SerialPortInfo& port) : m_failure(failure), m_port(port) {}

    bool Open(int nPort, int nBaud);
    bool Close();
    bool WriteCommByte(unsigned char ucByte);
    int Send(const char* szBuffer, int nLength);
    bool Wait(int nMs);
    int ReadDataWaiting();
    int ReadData(void* pBuffer, int nLimit);

    bool WaitForDrain(int written, int& left);
    bool LineSettled();
    bool LineUp();
    bool PollLine(short events, int ms, SerialStep step);
    // True if the device still answers; otherwise records the lost line.
    bool DeviceAnswers(SerialStep step);
    void Lost(SerialStep step, int code);
    // Records a failure of `step` with the system's error number `code`.
    void Fail(SerialStep step, int code);
    void Fail(SerialStep step, SerialFault fault, const std::string& detail) { m_failure.Set(step, fault, detail); }

    SerialFailure& m_failure;   // the port's account of its last failure
    SerialPortInfo& m_port;     // the port that Open opened
    bool m_bPortOpen = false;
    int m_hComm = -1;           // the open device, -1 when closed
    bool m_bExclusive = false;  // Open set the terminal's exclusive mode (TIOCEXCL)
    int m_nBaud = 0;            // speed set by Open, for the drain wait
    int m_nCharBits = 10;       // bits per character on the wire, start and stop bits included
    int m_nSettleMs = 0;        // how long the line must stay up after the drain (LineSettleMs)
};

#include "SerialForwarders.h"

std::vector<SerialPortInfo> serialplatform::SystemPorts()
{
    std::vector<SerialPortInfo> ports;
    sp_port** list = nullptr;
    if (sp_list_ports(&list) != SP_OK)
        return ports;
    const std::unique_ptr<sp_port*, void (*)(sp_port**)> owned(list, sp_free_port_list);
    for (sp_port** p = list; *p != nullptr; ++p)
    {
        SerialPortInfo port;
        if (const char* name = sp_get_port_name(*p))
            port.device = name;
        if (const char* description = sp_get_port_description(*p))
            port.description = description;
        switch (sp_get_port_transport(*p))
        {
        case SP_TRANSPORT_NATIVE: port.transport = SerialTransport::OnBoard; break;
        case SP_TRANSPORT_USB:
        {
            port.transport = SerialTransport::Usb;
            int vendor = 0;
            int product = 0;
            if (sp_get_port_usb_vid_pid(*p, &vendor, &product) == SP_OK)
                port.usbVendor = vendor;
            break;
        }
        case SP_TRANSPORT_BLUETOOTH: port.transport = SerialTransport::Bluetooth; break;
        }
        if (!port.device.empty())
            ports.push_back(port);
    }
    return ports;
}

// Port n is the n-th of the machine's ports, or the device VELMO_COM<n> names.
const bool serialplatform::kPortsByPosition = true;

std::string serialplatform::PortName(int)
{
    return std::string();
}

SerialPortInfo serialplatform::NumberedPort(int)
{
    return SerialPortInfo();
}

std::string serialplatform::RealDevice(const std::string& path)
{
    char real[PATH_MAX];
    return ::realpath(path.c_str(), real) != nullptr ? std::string(real) : std::string();
}

std::string serialplatform::OpenName(const std::string& device)
{
    return device;
}

void CSerial::Impl::Fail(SerialStep step, int code)
{
    m_failure.Set(step, FaultOf(step, code), SystemErrorText(code), code);
}

bool CSerial::Impl::Open(int nPort, int nBaud)
{
    if (m_bPortOpen)
        return true;

    m_port = PortFor(nPort);
    const std::string path = m_port.device;
    m_failure = SerialFailure();
    m_failure.port = nPort;
    m_failure.device = path;
    if (path.empty())
    {
        if (nPort >= 1 && EmptyPortVariable(nPort))
            Fail(SerialStep::Open, SerialFault::NoDevice, serialplatform::PortVariable(nPort) + " is set but empty");
        else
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
    if (PseudoTerminalMaster(device.get()))
    {
        Fail(SerialStep::Open, SerialFault::NotSerial, "a pseudo-terminal master, not a serial device");
        return false;
    }

    // Exclusive while open: the advisory lock keeps out other programs that
    // lock (root included), TIOCEXCL keeps out those that do not. The kernel
    // lets root open a terminal in exclusive mode, so a mode already set is
    // another program's hold: it is refused here for root too, and left as
    // it is.
    if (::flock(device.get(), LOCK_EX | LOCK_NB) != 0)
    {
        const int code = errno;
        if (code == EWOULDBLOCK)
        {
            m_failure.Set(SerialStep::Lock, SerialFault::InUse, "in use by another program", code);
        }
        else
            Fail(SerialStep::Lock, code);
        return false;
    }
    if (HeldExclusively(device.get()))
    {
        m_failure.Set(SerialStep::Lock, SerialFault::InUse, "in use by another program", EBUSY);
        return false;
    }
    if (::ioctl(device.get(), TIOCEXCL) != 0)
    {
        Fail(SerialStep::Lock, errno);
        return false;
    }
    // Declared after the descriptor, so it is given up before the close.
    ExclusiveHold exclusive(device.get());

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
    if (::tcgetattr(device.get(), &applied) != 0)
    {
        Fail(SerialStep::Configure, errno);
        return false;
    }
    if ((applied.c_cflag & CSIZE) != CS8 || ::cfgetospeed(&applied) != speed)
    {
        Fail(SerialStep::Configure, SerialFault::Unsupported, "the device refused 8 data bits at this speed");
        return false;
    }

    m_nBaud = nBaud;
    m_nCharBits = CharBits(applied);
    m_nSettleMs = LineSettleMs(path);
    exclusive.keep();
    m_bExclusive = true;
    m_hComm = device.release();
    m_bPortOpen = true;
    return true;
}

// close() of a terminal waits in the kernel until the driver's queue has
// drained, up to the port's closing_wait: 30 s by default, and only root may
// change it (TIOCSSERIAL). A stalled line would hold the window that long. A
// signal ends the wait, after which the kernel discards what is still queued
// and completes the close, so the device is free for the next Open. So:
// - if bytes are still queued, TCOFLUSH first discards them where the driver
//   can (the 8250 does, USB-serial keeps its buffer), so that in most cases
//   close() has nothing to wait for. Not when the queue is empty: on a
//   pseudo-terminal the flush would throw away what the other end has not
//   read yet;
// - close() then runs under an InterruptTimer, which interrupts it 500 ms in
//   (and every 100 ms after, should the kernel wait again) with a signal of
//   its own, aimed at this thread only, whose handler is installed without
//   SA_RESTART just for the call. Up to 500 ms is left for the last bytes in
//   a UART's hardware FIFO to go out. The previous handler and signal mask
//   are restored and the timer deleted before Close returns.
// This needs no privilege, so it works the same for root and for a user in
// the dialout group.
bool CSerial::Impl::Close()
{
    if (!m_bPortOpen || m_hComm < 0)
        return true;

    int queued;
    if (!Queued(m_hComm, queued) || queued > 0)
        ::tcflush(m_hComm, TCOFLUSH);
    // Give up the exclusive mode that Open set, for whoever still has the
    // device open (never another program's: Open refuses a terminal already
    // held); the close releases the lock. The descriptor is gone whatever
    // close says.
    if (m_bExclusive)
        ::ioctl(m_hComm, TIOCNXCL);
    {
        InterruptTimer bound(std::chrono::milliseconds(kCloseWaitMs), std::chrono::milliseconds(100));
        ::close(m_hComm);
    }
    m_hComm = -1;
    m_bExclusive = false;
    m_bPortOpen = false;
    return true;
}

bool CSerial::Impl::WriteCommByte(unsigned char ucByte)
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
        // wait until it does, within what is left of this byte's time. The
        // terminal reports room only once its queue is nearly empty, so the
        // write is tried again every few milliseconds: a byte goes in as soon
        // as there is room, and SendData's count of what left stays fresh.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
        {
            Fail(SerialStep::Write, SerialFault::TimedOut, "the line took nothing for 1000 ms");
            return false;
        }
        if (!PollLine(POLLOUT, static_cast<int>(std::min<long>(left.count() + 1, kRetryMs)), SerialStep::Write))
            return false;
        // Ready, interrupted or a retry: write again.
    }
}

// Only bytes that provably left for the device count as sent. After each
// byte the driver is asked what it still holds: written minus queued is a
// lower bound of what has left its queue, and it never goes down. What was
// written after the last answer, or is queued when the wait ends, is not
// counted. Out of the queue is not yet on the wire: a UART's FIFO or an
// adapter's chip may still hold the bytes, so all of them count only once the
// driver says its transmitter is empty (tcdrain) and the device still
// answers, and none of those out of the queue count if the line fails while
// the transmitter says it still holds some. On a USB adapter whose driver
// cannot ask the adapter, the line must then also stay up for a while
// (LineSettled). Once the line is lost (a hang-up, a failing TIOCOUTQ, a
// device that no longer answers) nothing counts: a USB adapter's driver
// drops what it held as the cable goes, and its queue then says nothing
// about what the line took.
int CSerial::Impl::Send(const char* szBuffer, int nLength)
{
    int written = 0;
    int left = 0;
    while (written < nLength && WriteCommByte(static_cast<unsigned char>(szBuffer[written])))
    {
        ++written;
        int queued;
        if (!Queued(m_hComm, queued))
        {
            Lost(SerialStep::Write, errno);
            return 0;
        }
        left = std::max(left, written - queued);
    }
    if (written == 0)
        return 0;

    if (!m_failure && WaitForDrain(written, left) && LineSettled() && DeviceAnswers(SerialStep::Drain))
        return written;

    // The rest never reached the wire: take it back where the driver can.
    int queued;
    if (Queued(m_hComm, queued))
        left = std::max(left, written - queued);
    if (TransmitterHolds(m_hComm))
        left = 0;
    ::tcflush(m_hComm, TCOFLUSH);
    if (!m_failure)
        Fail(SerialStep::Drain, SerialFault::TimedOut, "the line did not send what was queued");
    if (m_failure.fault == SerialFault::LineLost ||
        (left > 0 && !DeviceAnswers(m_failure.step)))
        return 0;
    return left;
}

// The line is watched for a hang-up for the whole wait, one poll for what
// is left of it (a signal only shortens a look); at the end the device must
// still answer (see DeviceError).
bool CSerial::Impl::Wait(int nMs)
{
    const auto end = Clock::now() + std::chrono::milliseconds(nMs);
    for (;;)
    {
        // Rounded up, so that the wait never ends early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0)
            break;
        if (!PollLine(0, static_cast<int>(left), SerialStep::Wait))
            return false;
    }
    return PollLine(0, 0, SerialStep::Wait) && DeviceAnswers(SerialStep::Wait);
}

// See DeviceError; a device that does not answer is a lost line.
bool CSerial::Impl::DeviceAnswers(SerialStep step)
{
    const int code = DeviceError(m_hComm);
    if (code == 0)
        return true;
    Lost(step, code);
    return false;
}

// Records the line as lost in `step`, whatever the system's error `code`.
void CSerial::Impl::Lost(SerialStep step, int code)
{
    m_failure.Set(step, SerialFault::LineLost, SystemErrorText(code), code);
}

// Waits until the driver's queue is empty and its transmitter has sent the
// last bit, at most the wire time of what is queued plus one byte's timeout,
// raising `left` as bytes go. Ends at once when the line hangs up or the
// driver can no longer say what it holds. True if everything went out.
bool CSerial::Impl::WaitForDrain(int written, int& left)
{
    int queued = written - left;
    const long wireMs = static_cast<long>(queued) * m_nCharBits * 1000L / (m_nBaud > 0 ? m_nBaud : 1);
    const auto deadline = Clock::now() + std::chrono::milliseconds(wireMs + kByteTimeoutMs);
    while (left < written)
    {
        if (Clock::now() >= deadline)
            return false;
        // No events asked: the poll is the pause between looks, and it
        // returns at once if the line hangs up.
        if (!PollLine(0, 5, SerialStep::Drain))
            return false;
        if (!Queued(m_hComm, queued))
        {
            Lost(SerialStep::Drain, errno);
            return false;
        }
        left = std::max(left, written - queued);
    }

    // The queue is empty; tcdrain also waits for the UART's FIFO or the
    // adapter's chip. The kernel bounds that wait by nothing but a signal.
    const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    int rc;
    int code;
    {
        InterruptTimer bound(std::max(rest, std::chrono::milliseconds(50)), std::chrono::milliseconds(100));
        rc = ::tcdrain(m_hComm);
        code = errno;
    }
    if (rc != 0)
    {
        if (code == EINTR)
            Fail(SerialStep::Drain, SerialFault::TimedOut, "the device did not send what it took");
        else
            Fail(SerialStep::Drain, code);
        return false;
    }
    // A device that went away may have looked empty as it went.
    if (!LineUp())
        return false;
    left = written;
    return true;
}

// Watches the drained line for the settle time of its device (see
// LineSettleMs): true if it stayed up, and the driver still says what it
// holds at the end; false, with the lost line recorded, if it hung up.
bool CSerial::Impl::LineSettled()
{
    const auto end = Clock::now() + std::chrono::milliseconds(m_nSettleMs);
    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0)
            break;
        if (!PollLine(0, static_cast<int>(std::min<long long>(left, kSettleLookMs)), SerialStep::Drain))
            return false;
    }
    return LineUp();
}

// True if the line has not hung up and the driver still says what it
// holds; otherwise the lost line is recorded as the drain's.
bool CSerial::Impl::LineUp()
{
    int queued;
    if (!PollLine(0, 0, SerialStep::Drain))
        return false;
    if (!Queued(m_hComm, queued))
    {
        Lost(SerialStep::Drain, errno);
        return false;
    }
    return true;
}

// Waits up to `ms` for `events` on the line (none: only for a hang-up).
// False, with the failure of `step` recorded, if the poll fails or the line
// hung up; an interrupted poll counts as a look.
bool CSerial::Impl::PollLine(short events, int ms, SerialStep step)
{
    pollfd pfd = {m_hComm, events, 0};
    const int ready = ::poll(&pfd, 1, ms);
    if (ready < 0 && errno != EINTR)
    {
        Fail(step, errno);
        return false;
    }
    if (ready > 0 && HungUp(pfd))
    {
        Fail(step, SerialFault::LineLost, "the line hung up");
        return false;
    }
    return true;
}

int CSerial::Impl::ReadDataWaiting()
{
    if (!m_bPortOpen || m_hComm < 0)
        return 0;
    int waiting = 0;
    if (::ioctl(m_hComm, FIONREAD, &waiting) != 0)
        return 0;
    return waiting;
}

int CSerial::Impl::ReadData(void* pBuffer, int nLimit)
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
