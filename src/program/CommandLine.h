// CommandLine.h: the panel's command line, read before the toolkit starts.

#ifndef VELMO_COMMANDLINE_H
#define VELMO_COMMANDLINE_H

#include <string>
#include <vector>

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
    std::string settingsPath;   // --settings FILE, its bytes as given; empty for the user's own file
    bool defaults = false;      // --defaults
    int port = 0;               // --port N (1 to 9); 0 for the remembered COM entry
    int openWait = -1;          // --wait-after-open MS (0 to 5000); -1 for the settings file's
    bool quiet = false;         // --quiet: nothing on standard output after a good upload
    std::string message;        // UTF-8
};

// Reads the arguments as the system hands them over (ProgramArguments): on
// POSIX the bytes, whatever the locale; on Windows UTF-8. `arguments[0]` is
// the program's name. Each option may be given once; a long option is
// written in full, its value after "=" or ":" or as the next argument; the
// options end at the first argument that is none (which is refused) or at
// "--"; the first fault found is the one told.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

#endif
