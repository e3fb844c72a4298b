// CommandUpload.cpp: one upload from the command line, without a window.

#include "program/CommandUpload.h"

#include "program/ProgramTexts.h"
#include "program/Session.h"
#include "settings/SettingsPath.h"
#include "system/DisplayPath.h"
#include "program/Upload.h"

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
                          std::string& report)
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

    const int number = command.port != 0 ? command.port : session.Current().port;
    const Prvek* records[kActuatorCount];
    for (int k = 0; k < kActuatorCount; ++k)
        records[k] = &session.Current().records[k];
    NoMessages messages;
    const UploadResult result =
        Upload(number, records, port, messages, CommandOpenWait(command.openWait, session.Current().openWait));
    if (result.outcome != UploadOutcome::Sent)
    {
        // The upload's own line, then what the box would say to do.
        report += "velmo: " + messages.line + "\n";
        if (result.outcome == UploadOutcome::PortFailed || result.outcome == UploadOutcome::SendFailed)
            report += "velmo: " + FailureRemedy(result.failure) + "\n";
        return kExitNotSent;
    }

    if (!command.defaults)
        if (const settingsfile::Failure failure = session.StoreUpload(number, ClockTime()))
            report += "velmo: " + failure.reason + "\n";
    return kExitSent;
}
