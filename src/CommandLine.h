// CommandLine.h: the panel's command line, read before the toolkit starts.

#ifndef VELMO_COMMANDLINE_H
#define VELMO_COMMANDLINE_H

#include <wx/arrstr.h>

#include <string>

struct CommandLine
{
    enum Action
    {
        Window,     // the panel's window
        Upload,     // --upload: one upload without a window
        Help,       // --help: `message` is the usage text
        Version,    // --version
        BadUsage,   // `message` says what is wrong
    } action = Window;
    std::string settingsPath;   // --settings FILE, UTF-8; empty for the user's own file
    bool defaults = false;      // --defaults
    int port = 0;               // --port N (1 to 9); 0 for the remembered COM entry
    std::string message;        // UTF-8
};

// Reads the arguments; `arguments[0]` is the program's name.
CommandLine ParseCommandLine(const wxArrayString& arguments);

#endif
