// CommandUpload.cpp: one upload from the command line, without a window.

#include "program/CommandUpload.h"

#include "program/ProgramTexts.h"
#include "program/Session.h"
#include "settings/SettingsPath.h"
#include "system/DisplayPath.h"
#include "program/Upload.h"

#include <chrono>

namespace
{

// The upload's boxes have nobody to show them to: its line on standard
// error says what went wrong.
class NoMessages : public UploadMessages
{
public:
    void Show(const std::string&, const std::string&) override {}
    void Log(const std::string& text) override { line = text; }
    std::string line;   // the failed upload's line
};

}  // namespace

int CommandOpenWait(int commandWait, int fileWait)
{
    return commandWait >= 0 ? commandWait : fileWait;
}

int UploadFromCommandLine(const CommandLine& command, const std::string& path, CSerial& port,
                          std::string& report, std::string& sent)
{
    SettingsSession session(path);
    if (!command.defaults)
    {
        const std::string problems = session.Load();
        // A damaged file, kept beside or refused: nothing is sent until it
        // is mended or removed.
        if (!problems.empty())
        {
            report += programtexts::NothingSentAfter(problems);
            return kExitBadUsage;
        }
        if (!session.Found() && !command.settingsPath.empty())
        {
            report += programtexts::NoSuchSettingsFile(DisplayPath(path), session.Missing());
            return kExitBadUsage;
        }
    }

    // --port is a choice by hand; otherwise the house's device, wherever it
    // is now.
    const HousePort house = command.port != 0 ? FindHousePort(command.port, HouseDevice())
                                              : FindHousePort(session.Current().port, session.Current().device);
    const Prvek* records[kActuatorCount];
    for (int k = 0; k < kActuatorCount; ++k)
        records[k] = &session.Current().records[k];
    NoMessages messages;
    const auto start = std::chrono::steady_clock::now();
    const UploadResult result =
        Upload(house, records, port, messages, CommandOpenWait(command.openWait, session.Current().openWait));
    const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
    if (result.outcome != UploadOutcome::Sent)
    {
        // The upload's own line, then what the box would say to do.
        report += "velmo: " + messages.line + "\n";
        if (result.outcome == UploadOutcome::PortFailed || result.outcome == UploadOutcome::SendFailed)
            report += "velmo: " + FailureRemedy(result.failure) + "\n";
        return kExitNotSent;
    }

    if (!command.quiet)
    {
        const SerialPortInfo& opened = port.OpenedPort();
        sent += programtexts::UploadedLine(house.entry, DisplayPath(opened.device), opened.description,
                                           result.sent, taken.count());
    }
    if (!command.defaults)
        if (const settingsfile::Failure failure = session.StoreUpload(house.entry, ClockTime(), house.remember))
            report += "velmo: " + failure.reason + "\n";
    return kExitSent;
}
