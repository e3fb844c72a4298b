// CommandLine.cpp: the panel's command line.

#include "CommandLine.h"

#include <wx/cmdline.h>
#include <wx/msgout.h>

#include <string>
#include <vector>

namespace
{

// Turns the argument list into one CommandLine value and prints nothing itself. The arguments are
// copied into a C-style argv, wxCmdLineParser checks them against the option table, and its
// complaints are caught in a KeptOutput. Help, a parse error and the version each return early, in
// that order; only then are the option values checked, and a refused value comes back through Bad
// as BadUsage with its message.
constexpr int kPorts = 9;

// The help text of "port" spells out the range that kPorts enforces, so the two change together.
// The wxCMD_LINE_NONE entry ends the table.
const wxCmdLineEntryDesc kOptions[] = {
    {wxCMD_LINE_SWITCH, "h", "help", "show this help and exit", wxCMD_LINE_VAL_NONE, wxCMD_LINE_OPTION_HELP},
    {wxCMD_LINE_SWITCH, nullptr, "version", "show the version and exit", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_OPTION, nullptr, "settings",
     "keep the settings in FILE instead of the user's own file (made at the first save)", wxCMD_LINE_VAL_STRING,
     0},
    {wxCMD_LINE_SWITCH, nullptr, "defaults", "start from the default settings; the file stays as it is until the next save",
     wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, nullptr, "upload",
     "upload the remembered settings without a window and exit: 0 sent, 1 not sent, 2 bad usage or an unreadable "
     "settings file",
     wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_OPTION, nullptr, "port", "with --upload: the port COM N, 1 to 9 (default: the remembered COM entry)",
     wxCMD_LINE_VAL_NUMBER, 0},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
};

// What the parser says about a bad command line, kept instead of printed.
class KeptOutput : public wxMessageOutput
{
public:
    // Appends, so that several messages from one parse are all kept.
    void Output(const wxString& text) override { kept += text; }
    wxString kept;
};

// Starts from a fresh CommandLine, so options read before the error are dropped. Trim takes off
// the trailing line break of parser messages.
CommandLine Bad(const wxString& why)
{
    CommandLine command;
    command.action = CommandLine::BadUsage;
    wxString text = why;
    text.Trim();
    command.message = text.utf8_string();
    return command;
}

}  // namespace

CommandLine ParseCommandLine(const wxArrayString& arguments)
{
    std::vector<std::wstring> texts;
    for (const wxString& argument : arguments)
        texts.push_back(argument.ToStdWstring());
    // These pointers lead into the strings of `texts`, so they are taken only once it is full:
    // growing it could move the characters.
    std::vector<wchar_t*> argv;
    for (std::wstring& text : texts)
        argv.push_back(&text[0]);
    argv.push_back(nullptr);

    wxCmdLineParser parser(kOptions);
    // With "-" alone, an argument starting with "/" is not taken for an option on Windows.
    parser.SetSwitchChars("-");
    parser.SetLogo("Velmo: the control panel of the model house.");
    parser.SetCmdLine(static_cast<int>(texts.size()), argv.data());

    KeptOutput output;
    // The message target is global and `output` is a local, so the previous one is put back before
    // any return.
    wxMessageOutput* const previous = wxMessageOutput::Set(&output);
    // The false keeps the parser from showing the usage itself. The result is -1 for help, 0 for
    // success and positive for an error.
    const int parsed = parser.Parse(false);
    wxMessageOutput::Set(previous);

    CommandLine command;
    if (parsed == -1)
    {
        command.action = CommandLine::Help;
        // The parser names a value by its type; the texts call them FILE
        // (--settings, the only text option) and N (--port, the only number).
        wxString usage = parser.GetUsageString();
        usage.Replace("<str>", "FILE");
        usage.Replace("<num>", "N");
        command.message = usage.utf8_string();
        return command;
    }
    if (parsed != 0)
        return Bad(output.kept);

    if (parser.Found("version"))
    {
        command.action = CommandLine::Version;
        return command;
    }
    wxString path;
    if (parser.Found("settings", &path))
    {
        // An empty path would otherwise mean the user's own file.
        if (path.empty())
            return Bad("--settings needs a file name");
        command.settingsPath = path.utf8_string();
    }
    command.defaults = parser.Found("defaults");
    long port = 0;
    if (parser.Found("port", &port))
    {
        if (!parser.Found("upload"))
            return Bad("--port is an option of --upload");
        // Refusing 0 keeps it free to mean the remembered entry. The check runs on the long,
        // before the narrowing to int.
        if (port < 1 || port > kPorts)
            return Bad(wxString::Format("--port takes a number from 1 to %d, not %ld", kPorts, port));
        command.port = static_cast<int>(port);
    }
    if (parser.Found("upload"))
        command.action = CommandLine::Upload;
    return command;
}
