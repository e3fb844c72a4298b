// VelmoApp.cpp: start-up of the control panel.

#include "window/VelmoApp.h"

#include "window/VelmoFrm.h"

#include <clocale>

// The entry point reads the command line first (Main.cpp); the test
// programs bring their own and start the app themselves.
IMPLEMENT_APP_NO_MAIN(VelmoFrmApp)

bool VelmoFrmApp::OnInit()
{
    // Numbers follow the user's regional settings (a decimal comma under
    // Czech ones). wxGTK leaves the process locale alone, so take it from
    // the environment here, before anything is shown or formatted.
    std::setlocale(LC_ALL, "");

    VelmoFrm* frame = new VelmoFrm(NULL, 1, _(wxT("Velmo")), wxDefaultPosition, wxDefaultSize,
                                   wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX);
    SetTopWindow(frame);
    frame->Show(true);
    return true;
}

int VelmoFrmApp::OnExit()
{
    return 0;
}
