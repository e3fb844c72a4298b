// Serial.h: the serial link to the house.
//
// One interface, one implementation per platform: SerialPosix.cpp on POSIX
// terminals, SerialWin32.cpp on the Windows communications API. Serial.cpp
// holds what both share.
//
// The port is held exclusively while open. Every write is bounded: one byte
// that the device does not take within 1000 ms ends the write. What failed,
// and why, is kept for the caller to report.

#ifndef VELMO_SERIAL_H
#define VELMO_SERIAL_H

#include "house/Ports.h"
#include "system/Failure.h"

#include <memory>
#include <string>
#include <vector>

// The step of the port's work that failed.
enum class SerialStep
{
    None,
    Open,        // finding and opening the device
    Lock,        // taking the port for this program alone
    Configure,   // reading and applying the line settings
    Wait,        // waiting after the open for the board to restart
    Write,       // handing the bytes to the device
    Drain,       // waiting for the device to put them on the wire
};

// What the failure means for the user, whatever the platform said.
enum class SerialFault
{
    None,
    NoDevice,      // there is no such device
    NoAccess,      // this user may not use the device
    InUse,         // another program holds the port
    NotSerial,     // the device is not a serial port
    Missing,       // the device the house was last reached on is not there
    Unsupported,   // the device refused the speed or 8 data bits
    TimedOut,      // the line took nothing within the time allowed
    LineLost,      // the line failed under way: hung up, unplugged, I/O error
    Other,         // any other failure of the system
};

// What failed, as the port's platform part reports it. `system` is the
// system's text, or what the check found.
using SerialError = Failure<SerialStep, SerialFault>;

// Why the last Open, WaitAfterOpen or SendData failed, and on which port:
// the number asked for and the device it stood for (empty if there was
// none). Its reason is the port's Czech sentence for the fault
// (serialtexts::FaultReason); what to do about it is the caller's.
struct SerialFailure : SerialError
{
    int port = 0;
    std::string device;
};

// One line in English for a log: "COM 1 (/dev/ttyUSB0): open: Permission denied".
std::string DescribeFailure(const SerialFailure& failure);

// Where a serial port of the machine sits.
enum class SerialTransport
{
    OnBoard,     // a UART of the machine itself, with hardware behind it
    Usb,         // a USB adapter
    Bluetooth,
    Other,
};

// One serial port of the machine.
struct SerialPortInfo
{
    std::string device;         // "/dev/ttyUSB0"
    std::string description;    // what the system calls it: "FT232R USB UART"; without a device, why
                                // there is none, if the reason is known (UTF-8)
    SerialTransport transport = SerialTransport::Other;
    int usbVendor = 0;          // the USB vendor's number (0x2341), 0 when not USB or not known
    int usbProduct = 0;         // the USB product's number, 0 when not USB or not known
    std::string usbSerial = std::string();   // the adapter's USB serial number; empty when it has none
    std::string stableName = std::string();  // a name that stays with the adapter wherever it is plugged
                                // ("/dev/serial/by-id/..."); empty when there is none
};

// The wait for a board that restarts when its port opens, in ms.
constexpr int kBoardRestartWaitMs = 2000;

// True for a board of Arduino's own USB vendors (0x2341, 0x2A03): opening
// its port raises DTR, which restarts the board, and its bootloader takes
// nothing meanwhile.
bool RestartsOnOpen(const SerialPortInfo& port);

// How long to wait after opening `port` before the first byte, in ms:
// `chosen` when it is 0 to kMaxOpenWaitMs (the settings file or the command
// line asked for it), otherwise kBoardRestartWaitMs for a board that
// restarts when its port opens, and 0 for any other.
int OpenWaitMs(const SerialPortInfo& port, int chosen);

// Puts ports in the order in which COM 1, COM 2, ... stand for them: on-board
// UARTs, then USB adapters (ttyUSB*, then ttyACM*, then other names), then
// Bluetooth, then the rest; within each by device name, numbers in the names
// compared as numbers (ttyS2 before ttyS10).
std::vector<SerialPortInfo> OrderSerialPorts(std::vector<SerialPortInfo> ports);

// The machine's serial ports now, in that order; empty if there are none or
// the system cannot list them.
std::vector<SerialPortInfo> ListSerialPorts();

// The port that stands for number `nPort` ("COM n"); an empty device if there
// is none. On POSIX that is the device the environment variable VELMO_COM<n>
// names when it is set, otherwise the n-th of ListSerialPorts; a variable
// that is set but empty names no device (the description says so), so that
// the port is never taken for the machine's own. On Windows, which numbers
// its ports itself, it is the system's "COMn" when the device map holds it.
SerialPortInfo PortFor(int nPort);

// What the settings file remembers of `port`: its stable name when it has
// one (else its device), what the system calls it and its USB identity.
HouseDevice RememberedDevice(const SerialPortInfo& port);

// The place in `ports` of the device remembered as `device`, or -1 when it
// is not among them. `real` is the device its path stands for now (links
// resolved), empty when there is nothing at the path. A USB adapter is
// the one at the path only while its identity is the one remembered; when
// its path leads elsewhere, an adapter with the same vendor, product and
// serial number is it wherever it is, and one without a serial number only
// when it is the one adapter of its kind. Anything else is the one at the
// path.
int FindDevice(const std::vector<SerialPortInfo>& ports, const HouseDevice& device, const std::string& real);

// Where an upload for the COM entry `entry` goes, and the device the house
// is then on.
struct HousePort
{
    int entry = 0;              // the COM entry that stands for the device now, else `entry` as asked
    SerialPortInfo port;        // the port to open; no device when missing
    bool byNumber = false;      // the entry's number decided, not a remembered device
    bool missing = false;       // the remembered device is not there: nothing may be sent
    SerialFailure failure;      // when missing, why: the adapter, and what the entry stands for now
    HouseDevice remember;       // what the settings file keeps of the house's device after a good
                                // upload; when missing, the device remembered
};

// The port for COM entry `entry` and the device remembered with it. With
// none remembered, or when VELMO_COM<entry> is set (a choice by hand), the
// entry's number decides as PortFor says. Otherwise the remembered device
// decides wherever it is now (FindDevice among the machine's ports, or at
// its path when it is there but not one of them, as a link to a
// pseudo-terminal); it is missing, and nothing may be sent, when it is
// neither. Never the device that the number stands for instead.
HousePort FindHousePort(int entry, const HouseDevice& remembered);

// Makes SIGINT, SIGTERM and SIGHUP let go of an open port before they end
// the process: on POSIX the exclusive mode that Open set is given up and
// output still queued discarded, as Close does, so that the next program
// can open the port; the process still ends by that signal. A signal that
// is ignored or already handled is left as it is. Call it once, early in
// main, in a program that opens ports. Nothing on Windows, which leaves no
// mode behind.
void LetGoOfPortsOnSignals();

class CSerial
{
public:
    CSerial();
    ~CSerial();

    CSerial(const CSerial&) = delete;
    CSerial& operator=(const CSerial&) = delete;

    // Opens port `nPort` at `nBaud` with 8 data bits; parity, stop bits and
    // flow control stay as the device has them. True if the port is open on
    // return; an open object stays as it is, whatever is asked.
    bool Open(int nPort, int nBaud);
    // The same for the device of `port` (as FindHousePort gives it), which
    // the failures call port `nPort`; without a device, as Open(nPort, ...)
    // does.
    bool Open(int nPort, const SerialPortInfo& port, int nBaud);
    // Always true; closing a closed object does nothing. Returns within a
    // second whatever the line does: output still queued then is given up.
    bool Close();

    // Hands one byte to the device, waiting at most 1000 ms for it to be
    // taken. False if it was not taken or the line failed.
    bool WriteCommByte(unsigned char ucByte);
    // Writes `nLength` bytes in order, stopping at the first that fails, and
    // waits (bounded) for the driver to put them on the wire. Returns the
    // number of bytes that provably left for the device, never more; what is
    // still queued when the line fails or the wait ends does not count. 0 on
    // a closed object.
    int SendData(const char* szBuffer, int nLength);
    // Waits `nMs` (at most kMaxOpenWaitMs) on the open port before anything
    // is written, for a board that restarts as the port opens, watching the
    // line meanwhile: false at once, with the lost line in LastFailure, if
    // it hangs up or the device goes. The bounds of SendData count from its
    // own start, so from the end of this wait. False on a closed object.
    bool WaitAfterOpen(int nMs);
    // Received bytes waiting to be read; 0 on a closed object.
    int ReadDataWaiting();
    // Reads at most `nLimit` of the bytes already received, never waiting.
    int ReadData(void* pBuffer, int nLimit);

    bool IsOpened() const;

    // The port that the last Open opened (or tried to): its device, what the
    // system calls it and its USB vendor where known.
    const SerialPortInfo& OpenedPort() const { return m_port; }

    // Why the last Open, WaitAfterOpen or SendData failed; cleared when any
    // of them starts.
    const SerialFailure& LastFailure() const { return m_failure; }

    // The port that stands for number `nPort`, with what the system calls
    // it, for the window: PortFor(nPort). Open opens its device; on Windows
    // it opens "COMn" even where the device map does not hold it, so that
    // the system says why it cannot be opened.
    static SerialPortInfo PortInfo(int nPort);

    static constexpr int kByteTimeoutMs = 1000;
    // How long Close lets the driver drain before it gives up the output.
    static constexpr int kCloseWaitMs = 500;

private:
    // The platform's state of the port and its work on it, defined in the
    // platform's own file.
    struct Impl;

    // The platform's work on the port, handed to its Impl (SerialForwarders.h):
    // each returns its failure, none when it succeeded.
    SerialError OpenDevice(int nPort, int nBaud);
    SerialError WriteByte(unsigned char ucByte);
    SerialError Send(const char* szBuffer, int nLength, int& nSent);
    SerialError Wait(int nMs);
    // Keeps `error` as the last failure, on the port that the last Open
    // asked for.
    void Record(const SerialError& error);

    int m_nPort = 0;         // the port number the last Open asked for
    std::string m_device;    // the device it stood for, as the failures name it; empty if there was none
    SerialFailure m_failure; // the last failure, the one account of it
    SerialPortInfo m_port;
    std::unique_ptr<Impl> m_impl;
};

#endif
