// Upload.h: the upload of all seven actuators to the house, without a window.
//
// The sequence is open, wait for a board that restarts as its port opens,
// render, check, write, close. The port is closed
// before the box when it cannot be opened, and only after the box on every
// later path, so a box about a failed write shows while the port is held.

#ifndef VELMO_UPLOAD_H
#define VELMO_UPLOAD_H

#include "house/Protocol.h"
#include "serial/Serial.h"

#include <functional>
#include <optional>
#include <string>

class Prvek;

// The serial port as the upload uses it.
class UploadPort
{
public:
    virtual ~UploadPort() = default;
    virtual bool Open(int port, int baud) = 0;
    // The port that Open opened, as the system lists it.
    virtual SerialPortInfo OpenedPort() const = 0;
    // Waits `ms` on the open port, watching the line; false if it failed.
    virtual bool WaitAfterOpen(int ms) = 0;
    virtual int SendData(const char* data, int length) = 0;
    virtual bool Close() = 0;
    virtual SerialFailure LastFailure() const = 0;
};

// The real port behind an UploadPort.
class SerialUploadPort : public UploadPort
{
public:
    explicit SerialUploadPort(CSerial& serial) : m_serial(serial) {}
    bool Open(int port, int baud) override { return m_serial.Open(port, baud); }
    SerialPortInfo OpenedPort() const override { return m_serial.OpenedPort(); }
    bool WaitAfterOpen(int ms) override { return m_serial.WaitAfterOpen(ms); }
    int SendData(const char* data, int length) override { return m_serial.SendData(data, length); }
    bool Close() override { return m_serial.Close(); }
    SerialFailure LastFailure() const override { return m_serial.LastFailure(); }

private:
    CSerial& m_serial;
};

// Where the upload's message boxes go. Show returns once the user has
// closed the box.
class UploadMessages
{
public:
    virtual ~UploadMessages() = default;
    // `text` is the box's message; `reason`, when not empty, says why and
    // what to do about it.
    virtual void Show(const std::string& text, const std::string& reason) = 0;
    // The failure's line for the log (UploadResult::log), handed over just
    // before its box, so that a caller that writes it on standard error has
    // it there while the box is up. The upload itself writes nothing.
    virtual void Log(const std::string& line) { (void)line; }
};

enum class UploadOutcome
{
    Sent,
    PortFailed,    // the port could not be opened
    NoMessage,     // a settings record is missing
    NoNewline,     // the message is empty or does not end with a line feed
    WaitFailed,    // the line failed while the upload waited for the board after the open
    SendFailed,    // the port took fewer bytes than the message has
};

struct UploadResult
{
    UploadOutcome outcome = UploadOutcome::Sent;
    std::string message;      // the box's text; empty on success
    std::string log;          // the line for the log, in English: the caller writes "velmo: LOG" on standard
                              // error; empty on success
    SerialFailure failure;    // why the port failed (PortFailed, WaitFailed, SendFailed)
};

constexpr int kUploadBaud = 9600;

extern const char kCommunicationError[];   // "Chyba komunikace s domkem !"

// The upload message of the seven records; none after the box of a missing
// record.
std::optional<std::string> BuildMessage(const Prvek* const records[protocol::kBlocks], UploadMessages& messages);

// No wait after the open was asked for: the device decides (OpenWaitMs).
constexpr int kOpenWaitByDevice = -1;

// Uploads the records over port `port` (1 for COM 1). After the open it
// waits OpenWaitMs(the opened port, `openWait`) ms: `openWait` is what the
// settings file or the command line asked for, 0 to kMaxOpenWaitMs, or
// kOpenWaitByDevice.
UploadResult Upload(int port, const Prvek* const records[protocol::kBlocks], UploadPort& serial,
                    UploadMessages& messages, int openWait = kOpenWaitByDevice);

// The same with the message from `build`, which returns it (or none after
// its own box) as BuildMessage does.
UploadResult Upload(int port, const std::function<std::optional<std::string>()>& build, UploadPort& serial,
                    UploadMessages& messages, int openWait = kOpenWaitByDevice);

// What the COM list's tooltip adds about the wait after opening `port`
// (UTF-8, without brackets): empty when there is none, else how long and
// why, as "Arduino: čeká 2 s na restart desky". `openWait` as for Upload.
std::string OpenWaitNote(const SerialPortInfo& port, int openWait);

// What a serial failure means and how to mend it, in Czech (UTF-8), for the
// box: the reason, a blank line, then "Podrobnosti: " and the failure's
// English line. A remedy that needs the user's login name names `user`; the
// first form names the user this process runs as.
std::string FailureReason(const SerialFailure& failure);
std::string FailureReason(const SerialFailure& failure, const std::string& user);

// The reason alone, without the details: what the command line writes
// after the failure's line.
std::string FailureRemedy(const SerialFailure& failure);
std::string FailureRemedy(const SerialFailure& failure, const std::string& user);

// The login name of the user this process runs as ("$USER" where it cannot
// be told).
std::string LoginName();

#endif
