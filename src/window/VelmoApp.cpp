// VelmoApp.cpp: start-up of the control panel.

#include "window/VelmoApp.h"

#include "window/VelmoFrm.h"

#include <wx/init.h>
#include <wx/log.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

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
    // What wxEntry does, up to its clean-up: the toolkit takes the
    // application object there is.
    wxApp::SetInstance(new VelmoFrmApp(start));
    if (!wxEntryStart(argc, argv))
        return 255;   // as wxEntry's -1
    int status = 255;
    if (wxTheApp->CallOnInit())
    {
        status = wxTheApp->OnRun();
        wxTheApp->OnExit();
    }
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer build tears down, so that the leak check sees it all.
    wxEntryCleanup();
    return status;
#else
    // Every change is in the settings file the moment it is made (each
    // store is synced and renamed into place) and the port is closed after
    // each upload: nothing is left to keep. The toolkit's teardown (GTK,
    // its accessibility bridge and bus connections, fontconfig, the
    // static objects) would only keep the process alive after its window
    // is gone, so the process ends here.
    wxLog::FlushActive();
    std::fflush(nullptr);
    std::_Exit(status);
#endif
}
