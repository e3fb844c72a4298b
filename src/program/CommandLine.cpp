// CommandLine.cpp: the panel's command line.

#include "program/CommandLine.h"

#include "serial/Serial.h"
#include "system/DisplayPath.h"

#include <wx/cmdline.h>
#include <wx/msgout.h>

#include <map>
#include <string>
#include <vector>

namespace
{

constexpr int kPorts = kComPortCount;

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
    {wxCMD_LINE_OPTION, nullptr, "wait-after-open",
     "with --upload: wait MS milliseconds (0 to 5000) after opening the port, for a board that restarts "
     "then (default: open_wait of the settings file, else 2000 for an Arduino, 0 for any other)",
     wxCMD_LINE_VAL_NUMBER, 0},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
};

// The parser works on text, an argument is bytes: each byte goes in as the
// character of the same number (U+0000 to U+00FF) and comes out again as
// that byte, so nothing is decoded on the way and no locale is asked. The
// option names are ASCII, which this leaves as they are.
std::wstring FromBytes(const std::string& bytes)
{
    std::wstring text;
    for (const char byte : bytes)
        text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(byte)));
    return text;
}

std::string ToBytes(const wxString& text)
{
    std::string bytes;
    for (const wxUniChar c : text)
    {
        const wxUint32 code = c.GetValue();
        bytes.push_back(code < 0x100 ? static_cast<char>(code) : '?');
    }
    return bytes;
}

// The parser's text, with the arguments it quotes, as a message shows it:
// its own line breaks and tabs kept, each piece between them as DisplayPath
// shows a name.
std::string Shown(const wxString& text)
{
    const std::string bytes = ToBytes(text);
    std::string shown;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t end = bytes.find_first_of("\n\t", start);
        shown += DisplayPath(bytes.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return shown;
        shown += bytes[end];
        start = end + 1;
    }
}

// What the parser says about a bad command line, kept instead of printed.
class KeptOutput : public wxMessageOutput
{
public:
    void Output(const wxString& text) override { kept += text; }
    wxString kept;
};

CommandLine Bad(const std::string& why)
{
    CommandLine command;
    command.action = CommandLine::BadUsage;
    command.message = why;
    while (!command.message.empty() && (command.message.back() == '\n' || command.message.back() == ' '))
        command.message.pop_back();
    return command;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments)
{
    std::vector<std::wstring> texts;
    for (const std::string& argument : arguments)
        texts.push_back(FromBytes(argument));
    std::vector<wchar_t*> argv;
    for (std::wstring& text : texts)
        argv.push_back(&text[0]);
    argv.push_back(nullptr);

    wxCmdLineParser parser(kOptions);
    parser.SetSwitchChars("-");
    parser.SetLogo("Velmo: the control panel of the model house.");
    parser.SetCmdLine(static_cast<int>(texts.size()), argv.data());

    KeptOutput output;
    wxMessageOutput* const previous = wxMessageOutput::Set(&output);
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
        command.message = Shown(usage);
        return command;
    }
    if (parsed != 0)
        return Bad(Shown(output.kept));

    // The parser keeps the last of an option given twice: which one was
    // meant is not known, so neither is taken.
    std::map<wxString, int> given;
    for (const wxCmdLineArg& argument : parser.GetArguments())
        if (argument.GetKind() != wxCMD_LINE_PARAM && ++given[argument.GetLongName()] == 2)
            return Bad("--" + ToBytes(argument.GetLongName()) + " is given more than once");

    if (parser.Found("version"))
    {
        command.action = CommandLine::Version;
        return command;
    }
    wxString path;
    if (parser.Found("settings", &path))
    {
        if (path.empty())
            return Bad("--settings needs a file name");
        command.settingsPath = ToBytes(path);
    }
    command.defaults = parser.Found("defaults");
    long port = 0;
    if (parser.Found("port", &port))
    {
        if (!parser.Found("upload"))
            return Bad("--port is an option of --upload");
        if (port < 1 || port > kPorts)
            return Bad("--port takes a number from 1 to " + std::to_string(kPorts) + ", not " + std::to_string(port));
        command.port = static_cast<int>(port);
    }
    long wait = 0;
    if (parser.Found("wait-after-open", &wait))
    {
        if (!parser.Found("upload"))
            return Bad("--wait-after-open is an option of --upload");
        if (wait < 0 || wait > kMaxOpenWaitMs)
            return Bad("--wait-after-open takes milliseconds from 0 to " + std::to_string(kMaxOpenWaitMs) + ", not " +
                       std::to_string(wait));
        command.openWait = static_cast<int>(wait);
    }
    if (parser.Found("upload"))
        command.action = CommandLine::Upload;
    return command;
}

CommandLine ParseCommandLine(const wxArrayString& arguments)
{
    std::vector<std::string> bytes;
    for (const wxString& argument : arguments)
        bytes.push_back(argument.utf8_string());
    return ParseCommandLine(bytes);
}
