// SerialPosix.cpp: the serial link to the house, on POSIX terminals.
//
// Port number n ("COM n" in the window) is found by PortFor (Serial.cpp):
// the device that VELMO_COM<n> names, otherwise the n-th of the machine's
// serial ports, which libserialport finds here.

#include "serial/Serial.h"
#include "serial/Delivery.h"
#include "serial/InterruptTimer.h"
#include "serial/SerialPlatform.h"
#include "serial/SignalRelease.h"
#include "system/SystemError.h"
#include "system/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <dirent.h>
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

// The exclusive mode of a terminal that this port set, given up again
// unless kept: a failure after TIOCEXCL must not leave the device refusing
// everyone else. Given up, the descriptor is no longer the signals' to let
// go of (SignalRelease.h).
class ExclusiveHold
{
public:
    explicit ExclusiveHold(int fd) : m_fd(fd) {}
    ~ExclusiveHold()
    {
        if (m_fd >= 0)
        {
            ::ioctl(m_fd, TIOCNXCL);
            signalrelease::Forget(m_fd);
        }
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
// delivery::AfterDrain, and AdapterError). On a UART it is read from the
// chip. A terminal without modem lines (a pseudo-terminal) says ENOTTY or
// EINVAL: there is nothing to ask there, and nothing wrong (0).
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

// The error with which the adapter fails a request that reaches it, or 0 if
// it answers: the modem lines read (TIOCMGET) and set again to the same
// value (TIOCMSET). On ch341 and pl2303 the set is a control request to the
// adapter even when nothing changes, and the driver gives back its error;
// the lines stay as they were, so nothing changes on the wire. Any error
// counts, ENOTTY too: these drivers have both requests.
int AdapterError(int fd)
{
    int lines = 0;
    int rc;
    do
        rc = ::ioctl(fd, TIOCMGET, &lines);
    while (rc != 0 && errno == EINTR);
    if (rc != 0)
        return errno;
    do
        rc = ::ioctl(fd, TIOCMSET, &lines);
    while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : errno;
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

// What the port does after the drain on the terminal at `path` before the
// bytes count as sent: delivery::AfterDrainFor its bus and driver, as sysfs
// names them.
delivery::AfterDrain LineAfterDrain(const std::string& path)
{
    char real[PATH_MAX];
    if (::realpath(path.c_str(), real) == nullptr)
        return delivery::AfterDrain();
    const char* name = std::strrchr(real, '/');
    const std::string device = std::string("/sys/class/tty/") + (name ? name + 1 : real) + "/device";
    return delivery::AfterDrainFor(LinkName(device + "/subsystem"), LinkName(device + "/driver"));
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

// A failure of `step` with the system's error number `code`.
SerialError Failed(SerialStep step, int code)
{
    SerialError error;
    error.Set(step, FaultOf(step, code), SystemErrorText(code), code);
    return error;
}

SerialError Failed(SerialStep step, SerialFault fault, const std::string& text, int code = 0)
{
    SerialError error;
    error.Set(step, fault, text, code);
    return error;
}

// The line lost in `step`, whatever the system's error `code`.
SerialError Lost(SerialStep step, int code)
{
    return Failed(step, SerialFault::LineLost, SystemErrorText(code), code);
}

// Where udev keeps a link per adapter, named by its vendor, product and
// serial number, which stays the same wherever it is plugged.
const char kById[] = "/dev/serial/by-id";

// Gives each port the link in kById that leads to it, if one does.
void StableNames(std::vector<SerialPortInfo>& ports)
{
    DIR* folder = ::opendir(kById);
    if (folder == nullptr)
        return;
    const std::unique_ptr<DIR, int (*)(DIR*)> owned(folder, ::closedir);
    std::vector<std::string> links;
    while (const dirent* entry = ::readdir(folder))
        if (entry->d_name[0] != '.')
            links.push_back(std::string(kById) + "/" + entry->d_name);
    // The same link for the same adapter, whatever order the folder lists.
    std::sort(links.begin(), links.end());
    for (const std::string& link : links)
    {
        char real[PATH_MAX];
        if (::realpath(link.c_str(), real) == nullptr)
            continue;
        for (SerialPortInfo& port : ports)
            if (port.stableName.empty() && port.device == real)
                port.stableName = link;
    }
}

}  // namespace

struct CSerial::Impl
{
    // Each returns its failure, none when it succeeded.
    SerialError Open(int nPort, const std::string& path, int nBaud);
    bool Close();
    SerialError WriteCommByte(unsigned char ucByte);
    SerialError Send(const char* szBuffer, int nLength, int& nSent);
    SerialError Wait(int nMs);
    int ReadDataWaiting();
    int ReadData(void* pBuffer, int nLimit);

    SerialError WaitForDrain(int written, int& left);
    SerialError LineSettled(int written);
    SerialError LineUp();
    SerialError PollLine(short events, int ms, SerialStep step);
    // None if the device still answers; otherwise the lost line.
    SerialError DeviceAnswers(SerialStep step);

    bool m_bPortOpen = false;
    int m_hComm = -1;           // the open device, -1 when closed
    bool m_bExclusive = false;  // Open set the terminal's exclusive mode (TIOCEXCL)
    int m_nBaud = 0;            // speed set by Open, for the drain wait
    int m_nCharBits = 10;       // bits per character on the wire, start and stop bits included
    delivery::AfterDrain m_afterDrain;   // what the line needs after the drain (LineAfterDrain)
    bool m_bCloseAtOnce = false;  // the last send left nothing for the close to wait for (see Close)
};

#include "serial/SerialForwarders.h"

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
            {
                port.usbVendor = vendor;
                port.usbProduct = product;
            }
            if (const char* serial = sp_get_port_usb_serial(*p))
                port.usbSerial = serial;
            // The adapter's own name ("FT232R USB UART"), without the serial
            // number that libserialport's description adds to it.
            if (const char* product = sp_get_port_usb_product(*p))
                if (*product != '\0')
                    port.description = product;
            break;
        }
        case SP_TRANSPORT_BLUETOOTH: port.transport = SerialTransport::Bluetooth; break;
        }
        if (!port.device.empty())
            ports.push_back(port);
    }
    StableNames(ports);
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

SerialError CSerial::Impl::Open(int nPort, const std::string& path, int nBaud)
{
    if (m_bPortOpen)
        return SerialError();

    if (path.empty())
    {
        if (nPort >= 1 && EmptyPortVariable(nPort))
            return Failed(SerialStep::Open, SerialFault::NoDevice,
                          serialplatform::PortVariable(nPort) + " is set but empty");
        return Failed(SerialStep::Open, SerialFault::NoDevice, "no such port");
    }

    int fd;
    do
        fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
    {
        return Failed(SerialStep::Open, errno);
    }
    UniqueFd device(fd);

    if (!::isatty(device.get()))
    {
        return Failed(SerialStep::Open, SerialFault::NotSerial, "not a serial device");
    }
    if (PseudoTerminalMaster(device.get()))
    {
        return Failed(SerialStep::Open, SerialFault::NotSerial, "a pseudo-terminal master, not a serial device");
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
            return Failed(SerialStep::Lock, SerialFault::InUse, "in use by another program", code);
        return Failed(SerialStep::Lock, code);
    }
    if (HeldExclusively(device.get()))
    {
        return Failed(SerialStep::Lock, SerialFault::InUse, "in use by another program", EBUSY);
    }
    // A signal that ends the process lets go of the mode from here on, as
    // Close does (LetGoOfPortsOnSignals).
    signalrelease::Hold(device.get());
    if (::ioctl(device.get(), TIOCEXCL) != 0)
    {
        const int code = errno;
        signalrelease::Forget(device.get());
        return Failed(SerialStep::Lock, code);
    }
    // Declared after the descriptor, so it is given up before the close.
    ExclusiveHold exclusive(device.get());

    termios tio;
    if (::tcgetattr(device.get(), &tio) != 0)
    {
        return Failed(SerialStep::Configure, errno);
    }

    speed_t speed;
    if (!SpeedFor(nBaud, speed))
    {
        return Failed(SerialStep::Configure, SerialFault::Unsupported, "unsupported speed");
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
        return Failed(SerialStep::Configure, SerialFault::Unsupported, "unsupported speed");
    }

    int rc;
    do
        rc = ::tcsetattr(device.get(), TCSANOW, &tio);
    while (rc != 0 && errno == EINTR);
    if (rc != 0)
    {
        return Failed(SerialStep::Configure, errno);
    }

    // tcsetattr succeeds if any part applied: make sure the parts we need did.
    termios applied;
    if (::tcgetattr(device.get(), &applied) != 0)
    {
        return Failed(SerialStep::Configure, errno);
    }
    if ((applied.c_cflag & CSIZE) != CS8 || ::cfgetospeed(&applied) != speed)
    {
        return Failed(SerialStep::Configure, SerialFault::Unsupported, "the device refused 8 data bits at this speed");
    }

    m_nBaud = nBaud;
    m_nCharBits = CharBits(applied);
    m_afterDrain = LineAfterDrain(path);
    m_bCloseAtOnce = false;
    exclusive.keep();
    m_bExclusive = true;
    m_hComm = device.release();
    m_bPortOpen = true;
    return SerialError();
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
//   a UART's hardware FIFO to go out. After a send the adapter confirmed
//   (see Send) the queue is empty and the chip has had its time, and after
//   a send that lost the line nothing more can leave, so the signal comes
//   delivery::kConfirmedCloseMs in: it also cuts short the sleep that
//   pl2303 adds to every close for its chip's buffer (the port's
//   drain_delay, 256 characters: 267 ms at 9600 baud), which neither
//   closing_wait nor a flush of the empty queue can shorten. The previous
//   handler and signal mask are restored and the timer deleted before
//   Close returns.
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
    {
        ::ioctl(m_hComm, TIOCNXCL);
        signalrelease::Forget(m_hComm);
    }
    {
        const auto first = std::chrono::milliseconds(m_bCloseAtOnce ? delivery::kConfirmedCloseMs : kCloseWaitMs);
        InterruptTimer bound(first, std::chrono::milliseconds(100));
        ::close(m_hComm);
    }
    m_hComm = -1;
    m_bCloseAtOnce = false;
    m_bExclusive = false;
    m_bPortOpen = false;
    return true;
}

SerialError CSerial::Impl::WriteCommByte(unsigned char ucByte)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(kByteTimeoutMs);
    for (;;)
    {
        const ssize_t n = ::write(m_hComm, &ucByte, 1);
        if (n == 1)
            return SerialError();
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return Failed(SerialStep::Write, errno);   // EIO after a hang-up, and every other failure

        // The device takes nothing now (stopped by XOFF or CTS, or full):
        // wait until it does, within what is left of this byte's time. The
        // terminal reports room only once its queue is nearly empty, so the
        // write is tried again every few milliseconds: a byte goes in as soon
        // as there is room, and SendData's count of what left stays fresh.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return Failed(SerialStep::Write, SerialFault::TimedOut, "the line took nothing for 1000 ms");
        if (SerialError error =
                PollLine(POLLOUT, static_cast<int>(std::min<long>(left.count() + 1, kRetryMs)), SerialStep::Write))
            return error;
        // Ready, interrupted or a retry: write again.
    }
}

// What counts as sent is delivery::Sent of what the driver says. After each
// byte the driver is asked what it still holds: written minus queued is a
// lower bound of what has left its queue, and it never goes down. What was
// written after the last answer, or is queued when the wait ends, is not
// counted. Out of the queue is not yet on the wire: a UART's FIFO or an
// adapter's chip may still hold the bytes, so all of them count only once the
// driver says its transmitter is empty (tcdrain), the line stays up for the
// time its device needs (LineSettled) and the device still answers (where
// the driver can ask the adapter, the adapter itself confirms). Once
// the line is lost (a hang-up, a failing TIOCOUTQ, a device that no longer
// answers) nothing counts.
SerialError CSerial::Impl::Send(const char* szBuffer, int nLength, int& nSent)
{
    nSent = 0;
    m_bCloseAtOnce = false;
    delivery::SendFacts facts;
    SerialError error;
    while (facts.written < nLength)
    {
        error = WriteCommByte(static_cast<unsigned char>(szBuffer[facts.written]));
        if (error)
            break;
        ++facts.written;
        int queued;
        if (!Queued(m_hComm, queued))
            return Lost(SerialStep::Write, errno);
        facts.outOfQueue = std::max(facts.outOfQueue, facts.written - queued);
    }
    if (facts.written == 0)
        return error;

    if (!error)
    {
        error = WaitForDrain(facts.written, facts.outOfQueue);
        if (!error)
            error = LineSettled(facts.written);
        if (!error)
            error = DeviceAnswers(SerialStep::Drain);
        facts.drained = !error;
    }
    if (facts.drained)
    {
        m_bCloseAtOnce = m_afterDrain.confirm;
        nSent = delivery::Sent(facts);
        return error;
    }

    // The rest never reached the wire: take it back where the driver can.
    int queued;
    if (Queued(m_hComm, queued))
        facts.outOfQueue = std::max(facts.outOfQueue, facts.written - queued);
    facts.transmitterHolds = TransmitterHolds(m_hComm);
    ::tcflush(m_hComm, TCOFLUSH);
    if (!error)
        error = Failed(SerialStep::Drain, SerialFault::TimedOut, "the line did not send what was queued");
    facts.lineLost = error.fault == SerialFault::LineLost;
    if (delivery::NeedsAnswer(facts))
        if (SerialError lost = DeviceAnswers(error.step))
        {
            error = lost;
            facts.lineLost = true;
        }
    // Nothing more can leave on a lost line.
    m_bCloseAtOnce = facts.lineLost;
    nSent = delivery::Sent(facts);
    return error;
}

// The line is watched for a hang-up for the whole wait, one poll for what
// is left of it (a signal only shortens a look); at the end the device must
// still answer (see DeviceError).
SerialError CSerial::Impl::Wait(int nMs)
{
    const auto end = Clock::now() + std::chrono::milliseconds(nMs);
    for (;;)
    {
        // Rounded up, so that the wait never ends early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0)
            break;
        if (SerialError error = PollLine(0, static_cast<int>(left), SerialStep::Wait))
            return error;
    }
    if (SerialError error = PollLine(0, 0, SerialStep::Wait))
        return error;
    return DeviceAnswers(SerialStep::Wait);
}

// See DeviceError, and AdapterError where the driver asks the adapter so
// (delivery::AfterDrain); a device that does not answer is a lost line.
SerialError CSerial::Impl::DeviceAnswers(SerialStep step)
{
    const int code = m_afterDrain.confirm ? AdapterError(m_hComm) : DeviceError(m_hComm);
    return code == 0 ? SerialError() : Lost(step, code);
}

// Waits until the driver's queue is empty and its transmitter has sent the
// last bit, at most delivery::DrainBudgetMs of what is queued, raising
// `left` as bytes go. Ends at once when the line hangs up or the driver can
// no longer say what it holds. None if everything went out.
SerialError CSerial::Impl::WaitForDrain(int written, int& left)
{
    int queued = written - left;
    const long long budgetMs = delivery::DrainBudgetMs(queued, m_nCharBits, m_nBaud, kByteTimeoutMs);
    const auto deadline = Clock::now() + std::chrono::milliseconds(budgetMs);
    while (left < written)
    {
        if (Clock::now() >= deadline)
            return Failed(SerialStep::Drain, SerialFault::TimedOut, "the line did not send what was queued");
        // No events asked: the poll is the pause between looks, and it
        // returns at once if the line hangs up.
        if (SerialError error = PollLine(0, 5, SerialStep::Drain))
            return error;
        if (!Queued(m_hComm, queued))
            return Lost(SerialStep::Drain, errno);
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
            return Failed(SerialStep::Drain, SerialFault::TimedOut, "the device did not send what it took");
        return Failed(SerialStep::Drain, code);
    }
    // A device that went away may have looked empty as it went.
    if (SerialError error = LineUp())
        return error;
    left = written;
    return SerialError();
}

// Watches the drained line for as long as its device needs (see
// LineAfterDrain): its settle time, or where the port then asks the adapter
// (DeviceAnswers), the time the adapter's chip may still take to put out
// what it holds of the `written` bytes (delivery::HoldMs). None if the line
// stayed up and the driver still says what it holds at the end; the lost
// line if it hung up.
SerialError CSerial::Impl::LineSettled(int written)
{
    const long long ms = m_afterDrain.confirm
                             ? delivery::HoldMs(written, m_afterDrain.chipBufferBytes, m_nCharBits, m_nBaud)
                             : m_afterDrain.settleMs;
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0)
            break;
        if (SerialError error =
                PollLine(0, static_cast<int>(std::min<long long>(left, delivery::kSettleLookMs)), SerialStep::Drain))
            return error;
    }
    return LineUp();
}

// None if the line has not hung up and the driver still says what it
// holds; otherwise the lost line, as the drain's.
SerialError CSerial::Impl::LineUp()
{
    if (SerialError error = PollLine(0, 0, SerialStep::Drain))
        return error;
    int queued;
    if (!Queued(m_hComm, queued))
        return Lost(SerialStep::Drain, errno);
    return SerialError();
}

// Waits up to `ms` for `events` on the line (none: only for a hang-up).
// The failure of `step` if the poll fails or the line hung up; an
// interrupted poll counts as a look.
SerialError CSerial::Impl::PollLine(short events, int ms, SerialStep step)
{
    pollfd pfd = {m_hComm, events, 0};
    const int ready = ::poll(&pfd, 1, ms);
    if (ready < 0 && errno != EINTR)
        return Failed(step, errno);
    if (ready > 0 && HungUp(pfd))
        return Failed(step, SerialFault::LineLost, "the line hung up");
    return SerialError();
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
