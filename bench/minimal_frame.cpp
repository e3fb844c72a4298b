// minimal_frame.cpp: the least wxWidgets program with one frame, the yardstick
// for the panel's start-up time and memory.

#include <wx/app.h>
#include <wx/frame.h>

class MinimalApp : public wxApp
{
public:
    bool OnInit() override
    {
        (new wxFrame(nullptr, wxID_ANY, wxT("Minimal")))->Show(true);
        return true;
    }
};

wxIMPLEMENT_APP(MinimalApp);
