// Upload.cpp: the upload of all seven actuators to the house.

#include "program/Upload.h"

#include "program/ProgramTexts.h"
#include "serial/SerialTexts.h"

#include <cstdio>
#include <cstdlib>

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

namespace
{

using namespace programtexts;

// Runs `work` on the port, the caller told that the port works meanwhile.
template <typename Work>
auto OnPort(UploadMessages& messages, PortWork what, Work work)
{
    // The two Busy calls bracket the work alone. The result is held in a variable so that the port
    // is reported idle before the caller acts on it, for instance by showing a box.
    messages.Busy(what, true);
    const auto result = work();
    messages.Busy(what, false);
    return result;
}

// The result of a failed upload, its line handed to the caller's log.
UploadResult Failed(UploadMessages& messages, UploadOutcome outcome, const char* message, const std::string& log,
                    const SerialFailure& failure = SerialFailure())
{
    // This only logs and fills the result. Showing the box is left to each caller, because the
    // text under the message differs between the failures.
    messages.Log(log);
    UploadResult result;
    result.outcome = outcome;
    result.message = message;
    result.failure = failure;
    return result;
}

}  // namespace

std::string LoginName()
{
#ifndef _WIN32
    // The account database is asked first, for the effective user, and the environment only when
    // it has no name. The last resort is the literal "$USER", which a shell expands if the command
    // is pasted into it. On Windows that literal is the only answer.
    if (const passwd* entry = ::getpwuid(::geteuid()))
        if (entry->pw_name != nullptr && entry->pw_name[0] != '\0')
            return entry->pw_name;
    if (const char* user = std::getenv("USER"))
        if (user[0] != '\0')
            return user;
#endif
    return "$USER";
}

std::string FailureReason(const SerialFailure& failure, const std::string& user)
{
    // The readable reason and remedy come first, then a blank line and the labelled technical
    // description, the same text that goes to the log.
    return FailureRemedy(failure, user) + "\n\n" + kDetailLabel + DescribeFailure(failure);
}

std::string FailureRemedy(const SerialFailure& failure, const std::string& user)
{
    std::string remedy = Remedy(failure.fault);
    const size_t at = remedy.find("%u");
    if (at != std::string::npos)
        remedy.replace(at, 2, user);
    // With either part empty, plain concatenation gives the other one alone, without a stray
    // space.
    if (remedy.empty() || failure.reason.empty())
        return failure.reason + remedy;
    return failure.reason + " " + remedy;
}

std::optional<std::string> BuildMessage(const Prvek* const records[protocol::kBlocks], UploadMessages& messages)
{
    char data[protocol::kBufferLength];
    // On failure this shows its own box and returns nothing; Upload then shows kNoMessage as well,
    // so the user sees two messages in this order.
    if (!protocol::RenderMessage(records, data))
    {
        messages.Show(kMissingRecord, std::string());
        return std::nullopt;
    }
    return std::string(data);
}

UploadResult Upload(int port, const Prvek* const records[protocol::kBlocks], CSerial& serial,
                    UploadMessages& messages, int openWait)
{
    // Only the pointer to the records is captured. They are read when the builder runs, after the
    // open and the wait, so they must stay valid for the whole call.
    return Upload(port, [records, &messages] { return BuildMessage(records, messages); }, serial, messages,
                  openWait);
}

std::string OpenWaitNote(const SerialPortInfo& port, int openWait)
{
    const int ms = OpenWaitMs(port, openWait);
    if (ms <= 0)
        return std::string();
    // Seconds with a decimal comma and no trailing zeros: "2", "1,5", "0,25".
    std::string seconds = std::to_string(ms / 1000);
    if (ms % 1000 != 0)
    {
        char fraction[8];
        // Three digits keep the leading zeros of the fraction: 1050 ms gives "050", trimmed to
        // "05" and shown as "1,05". The remainder is not zero here, so the trimming always leaves
        // a digit.
        std::snprintf(fraction, sizeof fraction, "%03d", ms % 1000);
        std::string digits = fraction;
        digits.erase(digits.find_last_not_of('0') + 1);
        seconds += "," + digits;
    }
    // A wait outside 0 to kMaxOpenWaitMs is described like the device's own wait, not as one the
    // settings chose.
    if (openWait == kOpenWaitByDevice || openWait < 0 || openWait > kMaxOpenWaitMs)
        return BoardRestartWait(seconds);
    return ChosenWait(seconds);
}

UploadResult Upload(int port, const std::function<std::optional<std::string>()>& build, CSerial& serial,
                    UploadMessages& messages, int openWait)
{
    // An empty HouseDevice means that no device is remembered, so the port is looked up by its
    // number.
    return Upload(FindHousePort(port, HouseDevice()), build, serial, messages, openWait);
}

UploadResult Upload(const HousePort& house, const Prvek* const records[protocol::kBlocks], CSerial& serial,
                    UploadMessages& messages, int openWait)
{
    return Upload(house, [records, &messages] { return BuildMessage(records, messages); }, serial, messages,
                  openWait);
}

UploadResult Upload(const HousePort& house, const std::function<std::optional<std::string>()>& build,
                    CSerial& serial, UploadMessages& messages, int openWait)
{
    // The other overloads end here. The order is fixed: open, wait, build, check, send, close.
    // Once an open was tried, every way out closes the port, and each failure is both logged and
    // shown.
    const int port = house.entry;
    // The lambda inside must return a value, because OnPort stores the result of its work in a
    // variable.
    const auto close = [&serial, &messages] {
        OnPort(messages, PortWork::Close, [&serial] { return serial.Close(); });
    };
    if (house.missing)
    {
        // Never whatever the number stands for instead: nothing is opened.
        const UploadResult result = Failed(messages, UploadOutcome::PortFailed, kCommunicationError,
                                           DescribeFailure(house.failure), house.failure);
        messages.Show(result.message, FailureReason(house.failure));
        return result;
    }
    const auto open = [&serial, &house, port] { return serial.Open(port, house.port, kUploadBaud); };
    if (!OnPort(messages, PortWork::Open, open))
    {
        // Copied before the close, so that what is reported is the failure of the open, whatever
        // the close does to the port object.
        const SerialFailure failure = serial.LastFailure();
        close();
        const UploadResult result =
            Failed(messages, UploadOutcome::PortFailed, kCommunicationError, DescribeFailure(failure), failure);
        messages.Show(result.message, FailureReason(failure));
        return result;
    }

    // A board that restarts as its port opens takes nothing until it is up
    // again.
    const int waitMs = OpenWaitMs(serial.OpenedPort(), openWait);
    // The wait is worked out from the port that was really opened. At 0 or less the second operand
    // is not evaluated, so no wait is announced either.
    if (waitMs > 0 && !OnPort(messages, PortWork::Wait, [&serial, waitMs] { return serial.WaitAfterOpen(waitMs); }))
    {
        SerialFailure failure = serial.LastFailure();
        // A wait can fail without a recorded cause. The fields are then filled in here as a lost
        // line, so that the log and the box still have a reason and a remedy.
        if (!failure)
        {
            failure.step = SerialStep::Wait;
            failure.fault = SerialFault::LineLost;
            failure.port = port;
            failure.system = "the wait after the open failed";
            failure.reason = serialtexts::FaultReason(failure.fault);
        }
        const UploadResult result =
            Failed(messages, UploadOutcome::WaitFailed, kCommunicationError, DescribeFailure(failure), failure);
        messages.Show(result.message, FailureReason(failure));
        close();
        return result;
    }

    // Built only now, so the message holds the records as they are after the wait, and no builder
    // runs for a port that failed to open.
    const std::optional<std::string> data = build();
    if (!data)
    {
        const UploadResult result =
            Failed(messages, UploadOutcome::NoMessage, kNoMessage,
                   "COM " + std::to_string(port) + ": no message: a settings record is missing");
        messages.Show(result.message, std::string());
        close();
        return result;
    }

    const int length = static_cast<int>(data->size());
    // The length is tested first because back() must not be called on an empty string. Nothing has
    // been sent yet when this refuses.
    if (length == 0 || data->back() != '\n')
    {
        const UploadResult result = Failed(messages, UploadOutcome::NoNewline, kNoNewline,
                                           "COM " + std::to_string(port) + ": the message has no line feed at its end");
        messages.Show(result.message, std::string());
        close();
        return result;
    }

    const int sent =
        OnPort(messages, PortWork::Send, [&serial, &data, length] { return serial.SendData(data->data(), length); });
    UploadResult result;
    result.sent = sent;
    // Anything but the full length is a failure, a partial send included: the house needs the
    // whole message.
    if (sent != length)
    {
        // The port's own failure is preferred. Without one the counts serve as the description,
        // for example "100 of 197 bytes sent", with kNotWhole as the reason.
        SerialFailure failure = serial.LastFailure();
        if (!failure)
        {
            // A port that stopped short without saying why.
            failure.step = SerialStep::Write;
            failure.port = port;
            failure.system = std::to_string(sent) + " of " + std::to_string(length) + " bytes sent";
            failure.reason = kNotWhole;
        }
        result = Failed(messages, UploadOutcome::SendFailed, kCommunicationError, DescribeFailure(failure), failure);
        messages.Show(result.message, FailureReason(failure));
    }
    // Success and a failed send both end here. The result is settled by now, and what the close
    // returns does not alter it.
    close();
    return result;
}
