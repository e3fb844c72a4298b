// ProgramPosix.cpp: the entry point's needs on POSIX systems. The arguments
// are bytes, taken as they are, and standard output and error already reach
// the terminal.

#include "Program.h"

#include <wx/init.h>

#ifdef __WXGTK__
#include <pango/pangocairo.h>
#endif

std::vector<std::string> ProgramArguments(int argc, char** argv)
{
    return std::vector<std::string>(argv, argv + argc);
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
#ifdef __WXGTK__
    // The first text the window measures waits for fontconfig to read its
    // configuration and caches. The font map starts that on a thread of its
    // own when it is made; made here, it runs while GTK opens the display
    // and builds the frame, instead of after.
    pango_cairo_font_map_get_default();
#endif
    return wxEntry(argc, argv);
}
