// VelmoApp.cpp: start-up of the control panel.

#include "window/VelmoApp.h"

#include "window/VelmoFrm.h"

#include <wx/init.h>

#include <clocale>

// The entry points read the command line first and hand the application
// object its start (WindowMain.cpp, WindowWin32.cpp); the test programs
// bring their own and start the app themselves.
IMPLEMENT_APP_NO_MAIN(VelmoFrmApp)

bool VelmoFrmApp::OnInit()
{
    // Numbers follow the user's regional settings (a decimal comma under
    // Czech ones). wxGTK leaves the process locale alone, so take it from
    // the environment here, before anything is shown or formatted.
    std::setlocale(LC_ALL, "");

    VelmoFrm* frame = new VelmoFrm(NULL, 1, _(wxT("Velmo")), wxDefaultPosition, wxDefaultSize,
                                   wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX, m_start);
    SetTopWindow(frame);
    frame->Show(true);
    return true;
}

int VelmoFrmApp::OnExit()
{
    return 0;
}

int RunVelmoWindow(int argc, char** argv, const SessionStart& start)
{
    // The toolkit's entry point takes the application object there is.
    wxApp::SetInstance(new VelmoFrmApp(start));
    return wxEntry(argc, argv);
}
