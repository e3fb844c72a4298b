// VelmoApp.h: the application object of the control panel.

#ifndef VELMO_VELMOAPP_H
#define VELMO_VELMOAPP_H

#include "program/Session.h"

#include <wx/app.h>

#include <utility>

class VelmoFrmApp : public wxApp
{
public:
    // `start`: how the command line asked the window to start.
    explicit VelmoFrmApp(SessionStart start = SessionStart()) : m_start(std::move(start)) {}
    bool OnInit() override;
    int OnExit() override;

private:
    SessionStart m_start;
};

DECLARE_APP(VelmoFrmApp)

// Runs the window for `start` through the toolkit's entry point (the
// arguments are the toolkit's too); returns the exit status.
int RunVelmoWindow(int argc, char** argv, const SessionStart& start);

#endif
