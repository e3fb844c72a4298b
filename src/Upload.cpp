// Upload.cpp: the upload of all seven actuators to the house.

#include "Upload.h"

#include <cstdio>
#include <cstring>
#include <memory>

const char kCommunicationError[] = "Chyba komunikace s domkem !";

namespace
{

const char kMissingRecord[] = "Chyba: DataProtocol(): polozka = NULL !";
const char kNoMessage[] = "Chyba generovani datoveho ptotokolu: DataProtocol() vraci NULL !";
const char kNoNewline[] = "Chyba generovani datoveho ptotokolu: Chybi NEWLINE na konci !";

// What each kind of failure means for the user and what mends it; plain
// ASCII like every message of the panel.
const struct
{
    SerialFault fault;
    const char* text;
} kReasons[] = {
    {SerialFault::None, "Domek neprevzal celou zpravu."},
#ifdef _WIN32
    {SerialFault::NoDevice,
     "Port nebyl nalezen: zarizeni neexistuje. Zkontrolujte, ze je kabel (prevodnik USB) pripojen a ze je "
     "zvolen spravny port (Spravce zarizeni, Porty COM a LPT)."},
    {SerialFault::NoAccess,
     "Pristup k portu byl odepren: port pouziva jiny program, nebo k nemu nemate opravneni. Zavrete ostatni "
     "programy a zkuste to znovu."},
#else
    {SerialFault::NoDevice,
     "Port nebyl nalezen: zarizeni neexistuje. Zkontrolujte, ze je kabel (prevodnik USB) pripojen a ze je "
     "zvolen spravny port; jine zarizeni lze portu priradit promennou prostredi VELMO_COMn."},
    {SerialFault::NoAccess,
     "Nemate opravneni pouzivat tento port. Pridejte se do skupiny dialout prikazem "
     "sudo usermod -aG dialout $USER a pak se odhlaste a znovu prihlaste."},
#endif
    {SerialFault::InUse, "Port pouziva jiny program. Zavrete ho a zkuste to znovu."},
    {SerialFault::NotSerial, "Zarizeni neni seriovy port. Zvolte jiny port."},
    {SerialFault::Unsupported, "Port nepodporuje rychlost 9600 Bd s 8 datovymi bity."},
    {SerialFault::TimedOut,
     "Domek neprijima data: linka je zastavena rizenim toku (XOFF). Zkontrolujte, ze je domek zapnuty a "
     "pripraveny, a zkuste to znovu."},
    {SerialFault::LineLost,
     "Spojeni s domkem se preruslo: kabel byl odpojen nebo zarizeni prestalo pracovat. Pripojte kabel a zkuste "
     "to znovu."},
    {SerialFault::Other, "Chyba systemu pri praci s portem."},
};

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

std::string FailureReason(const SerialFailure& failure)
{
    std::string text;
    for (const auto& reason : kReasons)
        if (reason.fault == failure.fault)
            text = reason.text;
    return text + "\n\n" + DescribeFailure(failure);
}

char* BuildMessage(const Prvek* const records[protocol::kBlocks], UploadMessages& messages)
{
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
                    UploadMessages& messages)
{
    return Upload(port, [records, &messages] { return BuildMessage(records, messages); }, serial, messages);
}

UploadResult Upload(int port, const std::function<char*()>& build, UploadPort& serial, UploadMessages& messages)
{
    if (!serial.Open(port, kUploadBaud))
    {
        const SerialFailure failure = serial.LastFailure();
        serial.Close();
        const UploadResult result =
            Failed(UploadOutcome::PortFailed, kCommunicationError, DescribeFailure(failure), failure);
        messages.Show(result.message, FailureReason(failure));
        return result;
    }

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
            failure.port = port;
            failure.detail = std::to_string(sent) + " of " + std::to_string(length) + " bytes sent";
        }
        result = Failed(UploadOutcome::SendFailed, kCommunicationError, DescribeFailure(failure), failure);
        messages.Show(result.message, FailureReason(failure));
    }
    serial.Close();
    return result;
}
