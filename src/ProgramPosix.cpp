// ProgramPosix.cpp: the entry point's needs on POSIX systems. The arguments
// are in the user's encoding, and standard output and error already reach
// the terminal.

#include "Program.h"

#include <wx/init.h>

wxArrayString ProgramArguments(int argc, char** argv)
{
    wxArrayString arguments;
    for (int i = 0; i < argc; ++i)
        arguments.Add(wxString(argv[i]));
    return arguments;
}

void UseParentConsole()
{
}

void WriteText(std::FILE* stream, const std::string& text)
{
    std::fputs(text.c_str(), stream);
    std::fflush(stream);
}

int RunWindow(int argc, char** argv)
{
    return wxEntry(argc, argv);
}
