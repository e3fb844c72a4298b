// Main.cpp: the program's entry point. The command line is read before the
// toolkit starts: --help, --version, a bad command line and --upload need no
// window and no display; everything else starts the window.

#include "program/CommandLine.h"
#include "program/CommandUpload.h"
#include "program/Program.h"
#include "serial/Serial.h"
#include "program/Session.h"
#include "settings/SettingsPath.h"
#include "program/Upload.h"

#include <wx/app.h>
#include <wx/init.h>

#include <clocale>
#include <string>

namespace
{

// The toolkit without a window, for the standard folders (on Windows).
class ConsoleApp : public wxAppConsole
{
};

int UploadWithoutWindow(const CommandLine& command, int argc, char** argv)
{
    wxApp::SetInstance(new ConsoleApp());
    wxInitializer toolkit(argc, argv);
    if (!toolkit.IsOk())
    {
        WriteText(stderr, "velmo: the toolkit did not start\n");
        return kExitNotSent;
    }
    const std::string path = command.settingsPath.empty() ? DefaultSettingsPath() : command.settingsPath;
    CSerial serial;
    std::string report;
    const int status = UploadFromCommandLine(command, path, serial, report);
    WriteText(stderr, report);
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    // The user's locale for what the toolkit and the system say; the
    // arguments are read as bytes, whatever it is.
    std::setlocale(LC_ALL, "");
    const CommandLine command = ParseCommandLine(ProgramArguments(argc, argv));
    switch (command.action)
    {
    case CommandLine::Window:
        WindowStart().path = command.settingsPath;
        WindowStart().defaults = command.defaults;
        return RunWindow(argc, argv);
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
        return UploadWithoutWindow(command, argc, argv);
    }
    return kExitBadUsage;
}
