// Main.cpp: the program's entry point, the command line. It is read before
// any toolkit: --help, --version, a bad command line and --upload need no
// window and no display, and are done here; everything else starts the
// window (RunWindow).

#include "program/CommandLine.h"
#include "program/CommandUpload.h"
#include "program/Program.h"
#include "program/Session.h"
#include "program/Upload.h"
#include "serial/Serial.h"
#include "settings/SettingsPath.h"

#include <clocale>
#include <string>

namespace
{

int UploadWithoutWindow(const CommandLine& command)
{
    const std::string path = command.settingsPath.empty() ? DefaultSettingsPath() : command.settingsPath;
    CSerial serial;
    std::string report;
    std::string sent;
    const int status = UploadFromCommandLine(command, path, serial, report, sent);
    WriteText(stdout, sent);
    WriteText(stderr, report);
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    // The user's locale for what the system says; the arguments are read as
    // bytes, whatever it is.
    std::setlocale(LC_ALL, "");
    const CommandLine command = ParseCommandLine(ProgramArguments(argc, argv));
    switch (command.action)
    {
    case CommandLine::Window:
    {
        SessionStart start;
        start.path = command.settingsPath;
        start.defaults = command.defaults;
        return RunWindow(argc, argv, start);
    }
    case CommandLine::Help:
        UseParentConsole();
        WriteText(stdout, command.message);
        return 0;
    case CommandLine::Version:
        UseParentConsole();
        WriteText(stdout, "velmo " VELMO_VERSION "\n");
        return 0;
    case CommandLine::BadUsage:
        UseParentConsole();
        WriteText(stderr, "velmo: " + command.message + "\nvelmo --help lists the options.\n");
        return kExitBadUsage;
    case CommandLine::Upload:
        UseParentConsole();
        // Ended by a signal, the upload leaves the port free for the next.
        LetGoOfPortsOnSignals();
        return UploadWithoutWindow(command);
    }
    return kExitBadUsage;
}
