// Upload.cpp: the upload of all seven actuators to the house.

#include "Upload.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

// Sends the actuator settings to the house over a serial port and turns failures into Czech
// explanations for the user. The Upload overload that takes records wraps BuildMessage in a
// callback and hands it to the overload that does the work: open the port, wait for a restarting
// board, build the message, check its final line feed, send, close. Failed logs a failure to
// stderr; Upload then shows it through UploadMessages and returns it in the UploadResult.
// SerialFailure carries the cause from the port to FailureReason, which finds the advice in
// kReasons and adds the technical detail.
const char kCommunicationError[] = "Chyba komunikace s domkem !";

namespace
{

// A missing record gives the user two messages in a row: this one from BuildMessage, then
// kNoMessage from Upload when it receives the null pointer.
const char kMissingRecord[] = "Chyba: DataProtocol(): polozka = NULL !";
const char kNoMessage[] = "Chyba generovani datoveho ptotokolu: DataProtocol() vraci NULL !";
const char kNoNewline[] = "Chyba generovani datoveho ptotokolu: Chybi NEWLINE na konci !";

// What each kind of failure means for the user and what mends it, in UTF-8.
// "%u" stands for the user's login name.
const struct
{
    // The key that FailureRemedy searches by; a fault without an entry here would give an empty
    // advice.
    SerialFault fault;
    const char* text;
} kReasons[] = {
    {SerialFault::None, "Domek nepřevzal celou zprávu."},
#ifdef _WIN32
    {SerialFault::NoDevice,
     "Port nebyl nalezen: zařízení neexistuje. Zkontrolujte, že je kabel (převodník USB) připojen a že je "
     "zvolen správný port (Správce zařízení, Porty (COM a LPT))."},
    {SerialFault::NoAccess,
     "Přístup k portu byl odepřen: port používá jiný program, nebo k němu nemáte oprávnění. Zavřete ostatní "
     "programy a zkuste to znovu."},
#else
    {SerialFault::NoDevice,
     "Port nebyl nalezen: zařízení neexistuje. Zkontrolujte, že je kabel (převodník USB) připojen a že je "
     "zvolen správný port; jiné zařízení lze portu přiřadit proměnnou prostředí VELMO_COMn."},
    {SerialFault::NoAccess,
     "Nemáte oprávnění používat tento port. Přidejte se do skupiny dialout příkazem "
     "sudo usermod -aG dialout %u a pak se odhlaste a znovu přihlaste."},
#endif
    {SerialFault::InUse, "Port používá jiný program. Zavřete ho a zkuste to znovu."},
    {SerialFault::NotSerial, "Zařízení není sériový port. Zvolte jiný port."},
    {SerialFault::Unsupported, "Port nepodporuje rychlost 9600 Bd s 8 datovými bity."},
    {SerialFault::TimedOut,
     "Domek nepřijímá data: linka je zastavena řízením toku (XOFF). Zkontrolujte, že je domek zapnutý a "
     "připravený, a zkuste to znovu."},
    {SerialFault::LineLost,
     "Spojení s domkem se přerušilo: kabel byl odpojen nebo zařízení přestalo pracovat. Připojte kabel a "
     "zkuste to znovu."},
    {SerialFault::Other, "Chyba systému při práci s portem."},
};

// The label of the technical line under the reason.
const char kDetailLabel[] = "Podrobnosti: ";

// Logs and fills the result but shows nothing: the caller still has to pass the message to
// UploadMessages. Failures outside the port keep the default SerialFailure.
UploadResult Failed(UploadOutcome outcome, const char* message, const std::string& log,
                    const SerialFailure& failure = SerialFailure())
{
    std::fprintf(stderr, "velmo: %s\n", log.c_str());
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
    // The account of the effective user id comes first, because USER is just an environment
    // variable and may be unset or stale.
    if (const passwd* entry = ::getpwuid(::geteuid()))
        if (entry->pw_name != nullptr && entry->pw_name[0] != '\0')
            return entry->pw_name;
    if (const char* user = std::getenv("USER"))
        if (user[0] != '\0')
            return user;
#endif
    // As a last resort the shell variable itself: pasted into a terminal, the usermod command
    // still expands it to the login name.
    return "$USER";
}

std::string FailureReason(const SerialFailure& failure)
{
    return FailureReason(failure, LoginName());
}

std::string FailureReason(const SerialFailure& failure, const std::string& user)
{
    return FailureRemedy(failure, user) + "\n\n" + kDetailLabel + DescribeFailure(failure);
}

std::string FailureRemedy(const SerialFailure& failure)
{
    return FailureRemedy(failure, LoginName());
}

std::string FailureRemedy(const SerialFailure& failure, const std::string& user)
{
    std::string text;
    for (const auto& reason : kReasons)
        if (reason.fault == failure.fault)
            text = reason.text;
    // One search and one replacement, so a "%u" inside the user name itself is not expanded again.
    // Texts without the mark pass unchanged.
    const size_t at = text.find("%u");
    if (at != std::string::npos)
        text.replace(at, 2, user);
    return text;
}

char* BuildMessage(const Prvek* const records[protocol::kBlocks], UploadMessages& messages)
{
    // The caller owns the returned buffer and must free it with delete[]; on failure it is freed
    // here and null is returned.
    char* data = new char[protocol::kBufferLength];
    if (!protocol::RenderMessage(records, data))
    {
        messages.Show(kMissingRecord, std::string());
        delete[] data;
        return nullptr;
    }
    return data;
}

UploadResult Upload(int port, const Prvek* const records[protocol::kBlocks], UploadPort& serial,
                    UploadMessages& messages, int openWait)
{
    // The callback holds the records pointer and a reference to messages; both stay valid because
    // the other overload calls it before returning.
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
        // Three padded digits keep the place value: 1050 ms gives "050", trimmed to "05", so
        // "1,05" and not "1,5". The remainder is not zero here, so a digit is left after trimming.
        char fraction[8];
        std::snprintf(fraction, sizeof fraction, "%03d", ms % 1000);
        std::string digits = fraction;
        digits.erase(digits.find_last_not_of('0') + 1);
        seconds += "," + digits;
    }
    // A setting outside 0 to kMaxOpenWaitMs is described like kOpenWaitByDevice, as the board's
    // own wait and not as the user's choice.
    if (openWait == kOpenWaitByDevice || openWait < 0 || openWait > kMaxOpenWaitMs)
        return "Arduino: čeká " + seconds + " s na restart desky";
    return "čeká " + seconds + " s po otevření portu (open_wait v nastavení)";
}

UploadResult Upload(int port, const std::function<char*()>& build, UploadPort& serial, UploadMessages& messages,
                    int openWait)
{
    if (!serial.Open(port, kUploadBaud))
    {
        // Copied before Close, so that the report describes the failed open whatever Close does to
        // the port's state.
        const SerialFailure failure = serial.LastFailure();
        serial.Close();
        const UploadResult result =
            Failed(UploadOutcome::PortFailed, kCommunicationError, DescribeFailure(failure), failure);
        messages.Show(result.message, FailureReason(failure));
        return result;
    }

    // A board that restarts as its port opens takes nothing until it is up
    // again.
    const int waitMs = OpenWaitMs(serial.OpenedPort(), openWait);
    if (waitMs > 0 && !serial.WaitAfterOpen(waitMs))
    {
        SerialFailure failure = serial.LastFailure();
        if (!failure)
        {
            // Without a cause from the port, the wait is reported as a lost line; the text for
            // None speaks of a message not fully taken, and nothing has been sent yet.
            failure.step = SerialStep::Wait;
            failure.fault = SerialFault::LineLost;
            failure.port = port;
            failure.detail = "the wait after the open failed";
        }
        const UploadResult result =
            Failed(UploadOutcome::WaitFailed, kCommunicationError, DescribeFailure(failure), failure);
        messages.Show(result.message, FailureReason(failure));
        serial.Close();
        return result;
    }

    // Built after the open and the wait, so a port failure is reported before a missing record.
    // The array form of unique_ptr matches the new[] in BuildMessage.
    std::unique_ptr<char[]> data(build());
    if (!data)
    {
        const UploadResult result =
            Failed(UploadOutcome::NoMessage, kNoMessage,
                   "COM " + std::to_string(port) + ": no message: a settings record is missing");
        messages.Show(result.message, std::string());
        serial.Close();
        return result;
    }

    const int length = static_cast<int>(std::strlen(data.get()));
    // The length test comes first, since an empty message would make the index -1.
    if (length == 0 || data[length - 1] != '\n')
    {
        const UploadResult result = Failed(UploadOutcome::NoNewline, kNoNewline,
                                           "COM " + std::to_string(port) + ": the message has no line feed at its end");
        messages.Show(result.message, std::string());
        serial.Close();
        return result;
    }

    const int sent = serial.SendData(data.get(), length);
    UploadResult result;
    if (sent != length)
    {
        SerialFailure failure = serial.LastFailure();
        if (!failure)
        {
            // A port that stopped short without saying why.
            failure.step = SerialStep::Write;
            // The fault is left as LastFailure gave it, unlike after a failed wait; the byte
            // counts become the detail line.
            failure.port = port;
            failure.detail = std::to_string(sent) + " of " + std::to_string(length) + " bytes sent";
        }
        result = Failed(UploadOutcome::SendFailed, kCommunicationError, DescribeFailure(failure), failure);
        messages.Show(result.message, FailureReason(failure));
    }
    serial.Close();
    return result;
}
