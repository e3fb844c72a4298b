// WindowMain.cpp: the entry point of the window's program on Linux,
// velmo-window, which velmo runs in its own place with the same arguments
// for the window (ProgramPosix.cpp). The command line is read again here,
// so that the start options are the ones velmo read.

#include "program/CommandLine.h"
#include "program/Program.h"
#include "serial/Serial.h"
#include "window/VelmoApp.h"

#include <gdk/gdk.h>
#include <pango/pangocairo.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{

int StartWindow(const char* program, const SessionStart& start);

}  // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    // Closed by a signal while it uploads, the window leaves the port free
    // for the next program; before the toolkit, which may handle some.
    LetGoOfPortsOnSignals();
    const CommandLine command = ParseCommandLine(ProgramArguments(argc, argv));
    if (command.action != CommandLine::Window)
    {
        // velmo does all else before it starts this program.
        WriteText(stderr, "velmo-window: this is the window of velmo; velmo reads the other options\n");
        return kExitNoWindow;
    }
    SessionStart start;
    start.path = command.settingsPath;
    start.defaults = command.defaults;
    return StartWindow(argv[0], start);
}

namespace
{

int StartWindow(const char* program, const SessionStart& start)
{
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
        return kExitNoWindow;
    }
    // The first text the window measures waits for fontconfig to read its
    // configuration and caches. The font map starts that on a thread of its
    // own when it is made; made here, it runs while GTK opens the display
    // and builds the frame, instead of after.
    pango_cairo_font_map_get_default();
    // The toolkit is given the program's name alone: the command line was
    // read above, as the bytes it is. The toolkit would convert each
    // argument from the locale's encoding and warn in a box of its own about
    // one it cannot (a settings name that is not UTF-8) before it ignores
    // it, and GTK would take options of its own even from the value of
    // --settings. The name without its folder is what GTK names the
    // window's class from.
    std::string name = std::filesystem::path(program).filename().string();
    char* argv[] = {&name[0], nullptr};
    return RunVelmoWindow(1, argv, start);
}

}  // namespace
