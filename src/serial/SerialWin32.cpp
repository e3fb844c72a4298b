// SerialWin32.cpp: the serial link to the house, on the Windows serial
// communications API.
//
// Port number n is the system's port "COMn", opened as "\\.\COMn". Every
// read and write is overlapped and waited for with a time-out; a write that the device has not taken when its
// wait ends is cancelled, and collected, before the next one starts, so the
// write record is never shared, and what the driver still queues is given
// up, so nothing goes out later. Each open has records of its own.

#include "serial/Serial.h"
#include "serial/Delivery.h"
#include "serial/SerialPlatform.h"
#include "system/UniqueHandle.h"
#include "system/Utf16.h"
#include "system/Win32Error.h"

#include <windows.h>

#include <devguid.h>
#include <setupapi.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{

// How long a cancelled operation may take to report that it has ended.
const DWORD kCancelWaitMs = 1000;
// A write that the driver ended, after its own 5 s, with nothing written.
const char kDriverTimedOut[] = "the device took nothing within the driver's time-out";
// How often the wait after the open looks at the port.
const ULONGLONG kWaitLookMs = 25;
// How long ReadData waits for a read that did not complete at once.
const DWORD kReadWaitMs = 2000;

SerialFault FaultOf(SerialStep step, DWORD code)
{
    switch (code)
    {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_NOT_READY:
    case ERROR_GEN_FAILURE:
    case ERROR_BAD_COMMAND:
    case ERROR_OPERATION_ABORTED:
        return step == SerialStep::Open ? SerialFault::NoDevice : SerialFault::LineLost;
    case ERROR_ACCESS_DENIED:
        // What Windows answers for a port that another program holds.
        return step == SerialStep::Open ? SerialFault::InUse : SerialFault::NoAccess;
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
        return SerialFault::InUse;
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
        return SerialFault::NotSerial;
    case ERROR_INVALID_HANDLE:
        // What the line settings of a handle that is no serial port give.
        return step == SerialStep::Configure ? SerialFault::NotSerial : SerialFault::Other;
    case ERROR_INVALID_PARAMETER:
        return step == SerialStep::Configure ? SerialFault::Unsupported : SerialFault::Other;
    default:
        return SerialFault::Other;
    }
}

// The system's text for an error code, on one line, with the code.
std::string ErrorText(DWORD code)
{
    const std::string text = Win32ErrorText(code);
    if (text.empty())
        return "error " + std::to_string(code);
    return text + " (error " + std::to_string(code) + ")";
}

HANDLE NewEvent()
{
    return ::CreateEventA(NULL, TRUE, FALSE, NULL);   // manual reset, not signalled
}

// The records of one open's reads and writes. The kernel writes into a
// record (and into the byte or buffer it names) until its operation has
// ended, so each open has records of its own, and records whose operation
// could not be ended are never freed or used again.
struct IoRecords
{
    IoRecords()
    {
        std::memset(&read, 0, sizeof read);
        std::memset(&write, 0, sizeof write);
        read.hEvent = NewEvent();
        write.hEvent = NewEvent();
    }
    ~IoRecords() { CloseEvents(); }
    IoRecords(const IoRecords&) = delete;
    IoRecords& operator=(const IoRecords&) = delete;

    // The events go with the records; the kernel keeps its own reference
    // to one while it still needs it.
    void CloseEvents()
    {
        if (read.hEvent != NULL)
            ::CloseHandle(read.hEvent);
        if (write.hEvent != NULL)
            ::CloseHandle(write.hEvent);
        read.hEvent = NULL;
        write.hEvent = NULL;
    }

    OVERLAPPED read;    // the record of the read in progress
    OVERLAPPED write;   // the record of the write in progress
    // A write or read that could not be ended still holds its record (and
    // the byte or buffer below); no other may start on the port until Close.
    bool writePending = false;
    bool readPending = false;
    unsigned char writeByte = 0;   // the byte of the write in progress
    char readBuffer[10000];        // reads land here, then go to the caller
};

// Ends the operation of `ov` that has not completed: cancels it and waits,
// bounded, for the cancellation. Returns the bytes it transferred before it
// ended; `ended` is false if it is still running after the wait.
DWORD CancelPending(HANDLE device, OVERLAPPED& ov, bool& ended)
{
    ::CancelIo(device);
    DWORD count = 0;
    ended = ::WaitForSingleObject(ov.hEvent, kCancelWaitMs) == WAIT_OBJECT_0;
    if (ended && !::GetOverlappedResult(device, &ov, &count, FALSE))
        count = 0;   // ERROR_OPERATION_ABORTED: nothing was transferred
    return count;
}

// A failure of `step` with the system's error code `code`.
SerialError Failed(SerialStep step, int code)
{
    SerialError error;
    error.Set(step, FaultOf(step, static_cast<DWORD>(code)), ErrorText(static_cast<DWORD>(code)), code);
    return error;
}

SerialError Failed(SerialStep step, SerialFault fault, const std::string& text)
{
    SerialError error;
    error.Set(step, fault, text);
    return error;
}

// The line lost in `step`: the port no longer answers, with code `code`.
SerialError Lost(SerialStep step, int code)
{
    SerialError error = Failed(step, code);
    error.fault = SerialFault::LineLost;
    return error;
}

}  // namespace

struct CSerial::Impl
{
    // Each returns its failure, none when it succeeded.
    SerialError Open(int nPort, const std::string& name, int nBaud);
    bool Close();
    SerialError WriteCommByte(unsigned char ucByte);
    SerialError Send(const char* szBuffer, int nLength, int& nSent);
    SerialError Wait(int nMs);
    int ReadDataWaiting();
    int ReadData(void* pBuffer, int nLimit);

    SerialError WaitForDrain();
    // Gives up what the driver still queues for the wire; the number of
    // bytes given up, or INT_MAX if the driver cannot say.
    int DropQueued();
    // The driver's queues; the lost line if it cannot say.
    SerialError QueueStatus(COMSTAT& status);

    bool m_bPortOpen = false;
    HANDLE m_hComm = NULL;              // the open device, null when closed
    std::unique_ptr<IoRecords> m_io;    // the reads' and writes' records of this open
    int m_nBaud = 0;                    // speed set by Open, for the drain wait
    // Bytes the last failed write gave up from the driver's queue, which
    // were counted as taken but never reached the wire.
    int m_nDropped = 0;
};

#include "serial/SerialForwarders.h"

// A handle's hold on a port ends with the process, however it ends: a
// signal leaves nothing behind here.
void LetGoOfPortsOnSignals()
{
}

// Windows numbers its ports itself: port n is always "COMn", present or not.
const bool serialplatform::kPortsByPosition = false;

std::string serialplatform::PortName(int nPort)
{
    return "COM" + std::to_string(nPort);
}

namespace
{

// What the system's device list says of the port named `name` ("COM3"):
// its friendly name ("USB Serial Port (COM3)") and, for a USB adapter, its
// vendor and product from its hardware id ("USB\VID_0403&PID_6001..." or
// "FTDIBUS\VID_0403+PID_6001..."). False where the list does not hold it.
bool ListedPort(const std::string& name, SerialPortInfo& port)
{
    HDEVINFO devices = ::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE)
        return false;
    const std::unique_ptr<void, BOOL(WINAPI*)(HDEVINFO)> owned(devices, ::SetupDiDestroyDeviceInfoList);
    SP_DEVINFO_DATA device;
    device.cbSize = sizeof device;
    for (DWORD index = 0; ::SetupDiEnumDeviceInfo(devices, index, &device); ++index)
    {
        HKEY key = ::SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE)
            continue;
        wchar_t portName[64] = L"";
        DWORD size = sizeof portName - sizeof(wchar_t);
        DWORD type = 0;
        const LONG read = ::RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(portName), &size);
        ::RegCloseKey(key);
        if (read != ERROR_SUCCESS || type != REG_SZ || Utf8(portName) != name)
            continue;
        wchar_t text[512] = L"";
        if (::SetupDiGetDeviceRegistryPropertyW(devices, &device, SPDRP_FRIENDLYNAME, nullptr,
                                                reinterpret_cast<BYTE*>(text), sizeof text - sizeof(wchar_t), nullptr))
            port.description = Utf8(text);
        wchar_t ids[512] = L"";
        if (::SetupDiGetDeviceRegistryPropertyW(devices, &device, SPDRP_HARDWAREID, nullptr,
                                                reinterpret_cast<BYTE*>(ids), sizeof ids - 2 * sizeof(wchar_t), nullptr))
        {
            const std::string id = Utf8(ids);
            const std::size_t vid = id.find("VID_");
            const std::size_t pid = id.find("PID_");
            if (vid != std::string::npos && pid != std::string::npos)
            {
                port.transport = SerialTransport::Usb;
                port.usbVendor = static_cast<int>(std::strtol(id.substr(vid + 4, 4).c_str(), nullptr, 16));
                port.usbProduct = static_cast<int>(std::strtol(id.substr(pid + 4, 4).c_str(), nullptr, 16));
            }
        }
        return true;
    }
    return false;
}

}  // namespace

// The device map says what stands behind a present port (\Device\Serial0 for
// a UART, a driver's own name for an adapter); an absent one has no device.
// The system's device list, where it holds the port, gives its friendly name
// and its USB vendor and product.
SerialPortInfo serialplatform::NumberedPort(int nPort)
{
    SerialPortInfo port;
    if (nPort < 1)
        return port;
    const std::string name = PortName(nPort);
    char target[512];
    if (::QueryDosDeviceA(name.c_str(), target, sizeof target) == 0)
        return port;
    port.device = name;
    if (!ListedPort(name, port) || port.description.empty())
        port.description = target;
    return port;
}

// The ports the device map holds: Windows numbers them from 1 to 255.
std::vector<SerialPortInfo> serialplatform::SystemPorts()
{
    std::vector<SerialPortInfo> ports;
    for (int n = 1; n <= 255; ++n)
    {
        SerialPortInfo port = NumberedPort(n);
        if (!port.device.empty())
            ports.push_back(port);
    }
    return ports;
}

std::string serialplatform::RealDevice(const std::string& path)
{
    return path;
}

// Only the device namespace opens COM10 and above; it opens COM1 to COM9 too.
std::string serialplatform::OpenName(const std::string& device)
{
    return "\\\\.\\" + device;
}

SerialError CSerial::Impl::Open(int, const std::string& name, int nBaud)
{
    if (m_bPortOpen)
        return SerialError();

    UniqueHandle device(::CreateFileA(serialplatform::OpenName(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, NULL));
    if (device.get() == INVALID_HANDLE_VALUE)
    {
        return Failed(SerialStep::Open, static_cast<int>(::GetLastError()));
    }

    // Reads return at once with what has arrived; the driver itself ends a
    // write after 5 s, though each byte is waited for 1 s only.
    COMMTIMEOUTS timeouts;
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = 0;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = 5000;
    ::SetCommTimeouts(device.get(), &timeouts);

    std::unique_ptr<IoRecords> io(new IoRecords);
    if (io->read.hEvent == NULL || io->write.hEvent == NULL)
    {
        return Failed(SerialStep::Open, static_cast<int>(::GetLastError()));
    }

    // Speed and 8 data bits; parity, stop bits, flow control and the special
    // characters stay as the device has them. A device that cannot report
    // them gets no parity, one stop bit and no flow control.
    DCB dcb;
    std::memset(&dcb, 0, sizeof dcb);
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(device.get(), &dcb))
    {
        std::memset(&dcb, 0, sizeof dcb);
        dcb.DCBlength = sizeof dcb;
        dcb.fBinary = TRUE;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
        dcb.XonChar = 0x11;
        dcb.XoffChar = 0x13;
    }
    dcb.BaudRate = static_cast<DWORD>(nBaud);
    dcb.ByteSize = 8;
    if (!::SetCommState(device.get(), &dcb) || !::SetupComm(device.get(), 10000, 10000))
    {
        return Failed(SerialStep::Configure, static_cast<int>(::GetLastError()));
    }

    // SetCommState may succeed without applying everything: check the two
    // settings the house needs.
    DCB applied;
    std::memset(&applied, 0, sizeof applied);
    applied.DCBlength = sizeof applied;
    if (::GetCommState(device.get(), &applied) &&
        (applied.BaudRate != static_cast<DWORD>(nBaud) || applied.ByteSize != 8))
    {
        return Failed(SerialStep::Configure, SerialFault::Unsupported, "the device refused 8 data bits at this speed");
    }

    m_io = std::move(io);
    m_hComm = device.release();
    m_nBaud = nBaud;
    m_bPortOpen = true;
    return SerialError();
}

bool CSerial::Impl::Close()
{
    if (!m_bPortOpen || m_hComm == NULL)
        return true;

    // An operation that could not be ended before is cancelled once more and
    // waited for, bounded. If it still has not ended, the kernel may write
    // into its record after the device is closed: those records are left
    // to it, and the next Open makes new ones.
    bool ended = true;
    if (m_io->writePending || m_io->readPending)
    {
        ::CancelIo(m_hComm);
        HANDLE pending[2];
        DWORD count = 0;
        if (m_io->writePending)
            pending[count++] = m_io->write.hEvent;
        if (m_io->readPending)
            pending[count++] = m_io->read.hEvent;
        ended = ::WaitForMultipleObjects(count, pending, TRUE, kCancelWaitMs) == WAIT_OBJECT_0;
    }
    ::CloseHandle(m_hComm);
    if (ended)
        m_io.reset();
    else
    {
        m_io->CloseEvents();
        (void)m_io.release();
    }
    m_hComm = NULL;
    m_bPortOpen = false;
    return true;
}

SerialError CSerial::Impl::WriteCommByte(unsigned char ucByte)
{
    // A write that could not be ended still owns the write record.
    if (!m_bPortOpen)
    {
        return Failed(SerialStep::Write, ERROR_INVALID_HANDLE);
    }
    if (m_io->writePending)
    {
        return Failed(SerialStep::Write, SerialFault::TimedOut, "an earlier write could not be ended");
    }

    OVERLAPPED& ov = m_io->write;
    m_io->writeByte = ucByte;   // the driver reads it while the write is pending
    DWORD written = 0;
    if (::WriteFile(m_hComm, &m_io->writeByte, 1, &written, &ov))
    {
        if (written == 1)
            return SerialError();
        return Failed(SerialStep::Write, SerialFault::TimedOut, kDriverTimedOut);
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_IO_PENDING)
    {
        return Failed(SerialStep::Write, static_cast<int>(error));   // ERROR_NOT_READY once the line has gone away
    }

    const DWORD wait = ::WaitForSingleObject(ov.hEvent, kByteTimeoutMs);
    if (wait == WAIT_OBJECT_0)
    {
        if (!::GetOverlappedResult(m_hComm, &ov, &written, FALSE))
        {
            return Failed(SerialStep::Write, static_cast<int>(::GetLastError()));
        }
        if (written != 1)
        {
            return Failed(SerialStep::Write, SerialFault::TimedOut, kDriverTimedOut);
        }
        return SerialError();
    }

    // Not taken in time (stopped by XOFF or CTS): cancel the write and
    // collect it, so that it can neither go out later nor share the record
    // with the next one.
    bool ended = false;
    written = CancelPending(m_hComm, ov, ended);
    m_io->writePending = !ended;
    // Taken just as the wait ended: the driver may hold it, and the bytes
    // before it, in its queue, on their way out.
    if (ended && written == 1)
        return SerialError();
    // The write failed: what the driver still queues would go out later, or
    // never; give it up.
    m_nDropped = DropQueued();
    return Failed(SerialStep::Write, SerialFault::TimedOut, "the line took nothing for 1000 ms");
}

// What counts as sent is delivery::Sent of what the driver says: the driver
// says what left its queue only once the queue is empty, so a send that
// ends short counts what was taken less what a failed write gave up and what
// the driver still queues, which never reached the wire; once the line is
// lost nothing counts, the driver's queue no longer saying what the line
// took.
SerialError CSerial::Impl::Send(const char* szBuffer, int nLength, int& nSent)
{
    m_nDropped = 0;
    delivery::SendFacts facts;
    SerialError error;
    while (facts.written < nLength)
    {
        error = WriteCommByte(static_cast<unsigned char>(szBuffer[facts.written]));
        if (error)
            break;
        ++facts.written;
    }

    if (facts.written > 0 && !error)
        error = WaitForDrain();
    facts.drained = !error;
    if (facts.written > 0 && error)
    {
        const long long lost = static_cast<long long>(m_nDropped) + DropQueued();
        facts.outOfQueue = facts.written - static_cast<int>(std::min<long long>(facts.written, lost));
    }
    facts.lineLost = error.fault == SerialFault::LineLost;
    nSent = delivery::Sent(facts);
    return error;
}

// The wait looks at the port every few milliseconds: a device that has gone
// (an unplugged adapter) fails ClearCommError, which is the lost line.
SerialError CSerial::Impl::Wait(int nMs)
{
    const ULONGLONG end = ::GetTickCount64() + static_cast<ULONGLONG>(nMs);
    for (;;)
    {
        DWORD errors = 0;
        COMSTAT status;
        std::memset(&status, 0, sizeof status);
        if (!::ClearCommError(m_hComm, &errors, &status))
            return Lost(SerialStep::Wait, static_cast<int>(::GetLastError()));
        const ULONGLONG now = ::GetTickCount64();
        if (now >= end)
            return SerialError();
        ::Sleep(static_cast<DWORD>(std::min<ULONGLONG>(end - now, kWaitLookMs)));
    }
}

// Waits until the driver's output queue is empty, at most
// delivery::DrainBudgetMs of what is queued. A time-out if bytes are still
// queued then; the lost line if the driver can no longer say (the device is
// gone).
SerialError CSerial::Impl::WaitForDrain()
{
    COMSTAT status;
    std::memset(&status, 0, sizeof status);
    if (SerialError error = QueueStatus(status))
        return error;
    if (status.cbOutQue == 0)
        return SerialError();

    const int queued = static_cast<int>(std::min<DWORD>(status.cbOutQue, INT_MAX));
    const ULONGLONG deadline =
        ::GetTickCount64() + static_cast<ULONGLONG>(delivery::DrainBudgetMs(queued, 12, m_nBaud, kByteTimeoutMs));
    while (status.cbOutQue > 0)
    {
        if (::GetTickCount64() >= deadline)
            return Failed(SerialStep::Drain, SerialFault::TimedOut, "the line did not send what was queued");
        ::Sleep(5);
        if (SerialError error = QueueStatus(status))
            return error;
    }
    return SerialError();
}

int CSerial::Impl::DropQueued()
{
    DWORD errors = 0;
    COMSTAT status;
    std::memset(&status, 0, sizeof status);
    const bool known = ::ClearCommError(m_hComm, &errors, &status) != 0;
    ::PurgeComm(m_hComm, PURGE_TXCLEAR);
    return known ? static_cast<int>(std::min<DWORD>(status.cbOutQue, INT_MAX)) : INT_MAX;
}

SerialError CSerial::Impl::QueueStatus(COMSTAT& status)
{
    DWORD errors = 0;
    if (::ClearCommError(m_hComm, &errors, &status))
        return SerialError();
    return Lost(SerialStep::Drain, static_cast<int>(::GetLastError()));
}

int CSerial::Impl::ReadDataWaiting()
{
    if (!m_bPortOpen || m_hComm == NULL)
        return 0;
    DWORD errors = 0;
    COMSTAT status;
    std::memset(&status, 0, sizeof status);
    if (!::ClearCommError(m_hComm, &errors, &status))
        return 0;
    return static_cast<int>(status.cbInQue);
}

int CSerial::Impl::ReadData(void* pBuffer, int nLimit)
{
    if (!m_bPortOpen || m_hComm == NULL || nLimit <= 0 || m_io->readPending)
        return 0;
    int count = ReadDataWaiting();
    if (count <= 0)
        return 0;
    if (nLimit < count)
        count = nLimit;
    if (count > static_cast<int>(sizeof m_io->readBuffer))
        count = static_cast<int>(sizeof m_io->readBuffer);

    // The read goes into the object's own buffer: a read that cannot be
    // ended never writes into the caller's after this returns.
    OVERLAPPED& ov = m_io->read;
    DWORD read = 0;
    if (!::ReadFile(m_hComm, m_io->readBuffer, static_cast<DWORD>(count), &read, &ov))
    {
        if (::GetLastError() != ERROR_IO_PENDING)
            return 0;
        if (::WaitForSingleObject(ov.hEvent, kReadWaitMs) == WAIT_OBJECT_0)
        {
            if (!::GetOverlappedResult(m_hComm, &ov, &read, FALSE))
                read = 0;
        }
        else
        {
            bool ended = false;
            read = CancelPending(m_hComm, ov, ended);
            m_io->readPending = !ended;
            if (!ended)
                return 0;
        }
    }
    if (read > static_cast<DWORD>(count))
        read = static_cast<DWORD>(count);
    std::memcpy(pBuffer, m_io->readBuffer, read);
    return static_cast<int>(read);
}
