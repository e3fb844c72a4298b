// ProgramPosix.cpp: the entry point's needs on POSIX systems. The arguments
// are bytes, taken as they are, and standard output and error already reach
// the terminal.

#include "program/Program.h"

#include <wx/init.h>

#ifdef __WXGTK__
#include <gdk/gdk.h>
#include <pango/pangocairo.h>

#include <cstdlib>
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
    // Without a display the toolkit would end the program with GTK's own
    // message and status 255. So the display is opened first, before GTK
    // starts (which is the toolkit's to do): it becomes GDK's default
    // display, which GTK then takes as its own.
    if (gdk_display_open(nullptr) == nullptr)
    {
        const char* x11 = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        const bool none = (x11 == nullptr || x11[0] == '\0') && (wayland == nullptr || wayland[0] == '\0');
        if (none)
            WriteText(stderr, "velmo: no display for the window: DISPLAY is not set (--upload needs none)\n");
        else
            WriteText(stderr, std::string("velmo: the display ") + (x11 != nullptr && x11[0] != '\0' ? x11 : wayland) +
                                  " cannot be opened\n");
        return 2;   // as for bad usage
    }
    // The first text the window measures waits for fontconfig to read its
    // configuration and caches. The font map starts that on a thread of its
    // own when it is made; made here, it runs while GTK opens the display
    // and builds the frame, instead of after.
    pango_cairo_font_map_get_default();
#endif
    return wxEntry(argc, argv);
}
