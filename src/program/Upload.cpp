// Upload.cpp: the upload of all seven actuators to the house.

#include "program/Upload.h"

#include <cstdio>
#include <cstdlib>

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

const char kCommunicationError[] = "Chyba komunikace s domkem !";

namespace
{

const char kMissingRecord[] = "Chyba: DataProtocol(): polozka = NULL !";
const char kNoMessage[] = "Chyba generovani datoveho ptotokolu: DataProtocol() vraci NULL !";
const char kNoNewline[] = "Chyba generovani datoveho ptotokolu: Chybi NEWLINE na konci !";

// What each kind of failure means for the user and what mends it, in UTF-8.
// "%u" stands for the user's login name.
const char* RemedyText(SerialFault fault)
{
    switch (fault)
    {
    case SerialFault::None:
        return "Domek nepřevzal celou zprávu.";
    case SerialFault::NoDevice:
#ifdef _WIN32
        return "Port nebyl nalezen: zařízení neexistuje. Zkontrolujte, že je kabel (převodník USB) připojen a že je "
               "zvolen správný port (Správce zařízení, Porty (COM a LPT)).";
#else
        return "Port nebyl nalezen: zařízení neexistuje. Zkontrolujte, že je kabel (převodník USB) připojen a že je "
               "zvolen správný port; jiné zařízení lze portu přiřadit proměnnou prostředí VELMO_COMn.";
#endif
    case SerialFault::NoAccess:
#ifdef _WIN32
        return "Přístup k portu byl odepřen: port používá jiný program, nebo k němu nemáte oprávnění. Zavřete "
               "ostatní programy a zkuste to znovu.";
#else
        return "Nemáte oprávnění používat tento port. Přidejte se do skupiny dialout příkazem "
               "sudo usermod -aG dialout %u a pak se odhlaste a znovu přihlaste.";
#endif
    case SerialFault::InUse:
        return "Port používá jiný program. Zavřete ho a zkuste to znovu.";
    case SerialFault::NotSerial:
        return "Zařízení není sériový port. Zvolte jiný port.";
    case SerialFault::Unsupported:
        return "Port nepodporuje rychlost 9600 Bd s 8 datovými bity.";
    case SerialFault::TimedOut:
        return "Domek nepřijímá data: linka je zastavena řízením toku (XOFF). Zkontrolujte, že je domek zapnutý a "
               "připravený, a zkuste to znovu.";
    case SerialFault::LineLost:
        return "Spojení s domkem se přerušilo: kabel byl odpojen nebo zařízení přestalo pracovat. Připojte kabel a "
               "zkuste to znovu.";
    case SerialFault::Other:
        return "Chyba systému při práci s portem.";
    }
    return "";
}

// The label of the technical line under the reason.
const char kDetailLabel[] = "Podrobnosti: ";

// The result of a failed upload, its line handed to the caller's log.
UploadResult Failed(UploadMessages& messages, UploadOutcome outcome, const char* message, const std::string& log,
                    const SerialFailure& failure = SerialFailure())
{
    messages.Log(log);
    UploadResult result;
    result.outcome = outcome;
    result.message = message;
    result.log = log;
    result.failure = failure;
    return result;
}

}  // namespace

std::string LoginName()
{
#ifndef _WIN32
    if (const passwd* entry = ::getpwuid(::geteuid()))
        if (entry->pw_name != nullptr && entry->pw_name[0] != '\0')
            return entry->pw_name;
    if (const char* user = std::getenv("USER"))
        if (user[0] != '\0')
            return user;
#endif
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
    std::string text = RemedyText(failure.fault);
    const size_t at = text.find("%u");
    if (at != std::string::npos)
        text.replace(at, 2, user);
    return text;
}

std::optional<std::string> BuildMessage(const Prvek* const records[protocol::kBlocks], UploadMessages& messages)
{
    char data[protocol::kBufferLength];
    if (!protocol::RenderMessage(records, data))
    {
        messages.Show(kMissingRecord, std::string());
        return std::nullopt;
    }
    return std::string(data);
}

UploadResult Upload(int port, const Prvek* const records[protocol::kBlocks], UploadPort& serial,
                    UploadMessages& messages, int openWait)
{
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
        std::snprintf(fraction, sizeof fraction, "%03d", ms % 1000);
        std::string digits = fraction;
        digits.erase(digits.find_last_not_of('0') + 1);
        seconds += "," + digits;
    }
    if (openWait == kOpenWaitByDevice || openWait < 0 || openWait > kMaxOpenWaitMs)
        return "Arduino: čeká " + seconds + " s na restart desky";
    return "čeká " + seconds + " s po otevření portu (open_wait v nastavení)";
}

UploadResult Upload(int port, const std::function<std::optional<std::string>()>& build, UploadPort& serial,
                    UploadMessages& messages, int openWait)
{
    if (!serial.Open(port, kUploadBaud))
    {
        const SerialFailure failure = serial.LastFailure();
        serial.Close();
        const UploadResult result =
            Failed(messages, UploadOutcome::PortFailed, kCommunicationError, DescribeFailure(failure), failure);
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
            failure.step = SerialStep::Wait;
            failure.fault = SerialFault::LineLost;
            failure.port = port;
            failure.system = "the wait after the open failed";
        }
        const UploadResult result =
            Failed(messages, UploadOutcome::WaitFailed, kCommunicationError, DescribeFailure(failure), failure);
        messages.Show(result.message, FailureReason(failure));
        serial.Close();
        return result;
    }

    const std::optional<std::string> data = build();
    if (!data)
    {
        const UploadResult result =
            Failed(messages, UploadOutcome::NoMessage, kNoMessage,
                   "COM " + std::to_string(port) + ": no message: a settings record is missing");
        messages.Show(result.message, std::string());
        serial.Close();
        return result;
    }

    const int length = static_cast<int>(data->size());
    if (length == 0 || data->back() != '\n')
    {
        const UploadResult result = Failed(messages, UploadOutcome::NoNewline, kNoNewline,
                                           "COM " + std::to_string(port) + ": the message has no line feed at its end");
        messages.Show(result.message, std::string());
        serial.Close();
        return result;
    }

    const int sent = serial.SendData(data->data(), length);
    UploadResult result;
    if (sent != length)
    {
        SerialFailure failure = serial.LastFailure();
        if (!failure)
        {
            // A port that stopped short without saying why.
            failure.step = SerialStep::Write;
            failure.port = port;
            failure.system = std::to_string(sent) + " of " + std::to_string(length) + " bytes sent";
        }
        result = Failed(messages, UploadOutcome::SendFailed, kCommunicationError, DescribeFailure(failure), failure);
        messages.Show(result.message, FailureReason(failure));
    }
    serial.Close();
    return result;
}
