// WindowWin32.cpp: the window of velmo.exe, which is the command line and
// the window in one program.

#include "program/Program.h"
#include "window/VelmoApp.h"

#include <wx/init.h>

#include <windows.h>

int RunWindow(int, char**, const SessionStart& start)
{
    // The toolkit's entry point takes the application object there is.
    wxApp::SetInstance(new VelmoFrmApp(start));
    return wxEntry(::GetModuleHandleW(nullptr), nullptr, nullptr, SW_SHOWNORMAL);
}
