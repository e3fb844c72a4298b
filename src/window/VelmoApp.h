// VelmoApp.h: the application object of the control panel.

#ifndef VELMO_VELMOAPP_H
#define VELMO_VELMOAPP_H

#include <wx/app.h>

class VelmoFrmApp : public wxApp
{
public:
    bool OnInit() override;
    int OnExit() override;
};

DECLARE_APP(VelmoFrmApp)

#endif
