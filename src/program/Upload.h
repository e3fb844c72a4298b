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

// The upload's work on the port, each of which holds its caller for as long
// as the port and the line need.
enum class PortWork
{
    Open,
    Wait,    // the wait after the open for a board that restarts
    Send,
    Close,
};

// The caller's side of an upload: where its message boxes go, where its
// line for the log goes, and what the caller shows while the port works.
class UploadMessages
{
public:
    virtual ~UploadMessages() = default;
    // Returns once the user has closed the box. `text` is the box's
    // message; `reason`, when not empty, says why and what to do about it.
    virtual void Show(const std::string& text, const std::string& reason) = 0;
    // A failed upload's line for the log, in English, handed over just
    // before its box, so that a caller that writes it on standard error
    // ("velmo: LINE") has it there while the box is up. The upload itself
    // writes nothing.
    virtual void Log(const std::string& line) { (void)line; }
    // Called as each work on the port starts (`busy` true) and again as it
    // ends (false); no box shows in between. A window shows that it is busy
    // meanwhile.
    virtual void Busy(PortWork work, bool busy)
    {
        (void)work;
        (void)busy;
    }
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
    SerialFailure failure;    // why the port failed (PortFailed, WaitFailed, SendFailed)
    int sent = 0;             // the characters the port took
};

constexpr int kUploadBaud = 9600;

// The upload message of the seven records; none after the box of a missing
// record.
std::optional<std::string> BuildMessage(const Prvek* const records[protocol::kBlocks], UploadMessages& messages);

// No wait after the open was asked for: the device decides (OpenWaitMs).
constexpr int kOpenWaitByDevice = -1;

// Uploads the records over port `port` (1 for COM 1). After the open it
// waits OpenWaitMs(the opened port, `openWait`) ms: `openWait` is what the
// settings file or the command line asked for, 0 to kMaxOpenWaitMs, or
// kOpenWaitByDevice.
UploadResult Upload(int port, const Prvek* const records[protocol::kBlocks], CSerial& serial,
                    UploadMessages& messages, int openWait = kOpenWaitByDevice);

// The same with the message from `build`, which returns it (or none after
// its own box) as BuildMessage does.
UploadResult Upload(int port, const std::function<std::optional<std::string>()>& build, CSerial& serial,
                    UploadMessages& messages, int openWait = kOpenWaitByDevice);

// The same for the port FindHousePort found for the house. A missing
// device is told as a failed open, and nothing is opened.
UploadResult Upload(const HousePort& house, const Prvek* const records[protocol::kBlocks], CSerial& serial,
                    UploadMessages& messages, int openWait = kOpenWaitByDevice);
UploadResult Upload(const HousePort& house, const std::function<std::optional<std::string>()>& build,
                    CSerial& serial, UploadMessages& messages, int openWait = kOpenWaitByDevice);

// What the COM list's tooltip adds about the wait after opening `port`
// (UTF-8, without brackets): empty when there is none, else how long and
// why, as "Arduino: čeká 2 s na restart desky". `openWait` as for Upload.
std::string OpenWaitNote(const SerialPortInfo& port, int openWait);

// The login name of the user this process runs as ("$USER" where it cannot
// be told).
std::string LoginName();

// What the box says under its message about a failure of the port (Czech,
// UTF-8): the port's reason and what to do about it (FailureRemedy), a
// blank line, then "Podrobnosti: " and the failure's English line.
std::string FailureReason(const SerialFailure& failure, const std::string& user = LoginName());

// The port's reason with what to do about it, without the details: what the
// command line writes after the failure's line. A remedy that needs the
// user's login name names `user`.
std::string FailureRemedy(const SerialFailure& failure, const std::string& user = LoginName());

#endif
