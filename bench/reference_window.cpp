// reference_window.cpp: the panel's window made plainly, the yardstick for
// what the panel's own code adds to its start-up time and memory: the same
// 26 windows of the same classes at the same places (window/Layout.h), with
// the same texts and the headings' fonts, and nothing else: no settings
// file, no port list, no accessibility objects, no style of the panel's.

#include "house/Actuators.h"
#include "house/Ports.h"
#include "window/Layout.h"

#include <wx/app.h>
#include <wx/arrstr.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/font.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstring>

namespace
{

// The panel's own labels of the texts and buttons that are not actuators,
// by control (the panel's window has them in its form).
const char* LabelOf(const char* control)
{
    static const struct { const char* control; const char* label; } labels[] = {
        {"WxStaticText1", "Akční prvky"},       {"WxStaticText2", "Nastavení akčního prvku:"},
        {"WxStaticText3", "< T <"},             {"WxStaticText4", "Rozsah:"},
        {"WxStaticText5", "Senzor:"},           {"WxStaticText6", "Trvání:"},
        {"WxStaticText7", "Zpoždění:"},         {"WxStaticText8", "COM port s domkem:"},
        {"WxButton8", "Nahrát vše do domku"},   {"WxButton9", "Uložit"},
    };
    for (const auto& l : labels)
        if (std::strcmp(l.control, control) == 0)
            return l.label;
    return "";
}

bool Is(const char* control, const char* kind)
{
    return std::strncmp(control, kind, std::strlen(kind)) == 0;
}

class ReferenceApp : public wxApp
{
public:
    bool OnInit() override
    {
        // A frame of a fixed size, as the panel's.
        wxFrame* frame = new wxFrame(nullptr, wxID_ANY, wxT("Reference"), wxPoint(layout::kFrameX, layout::kFrameY),
                                     wxSize(layout::kFrameWidth, layout::kFrameHeight),
                                     wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX);
        wxWindow* windows[layout::ControlCount] = {};
        int button = 0;
        for (int c = 0; c < layout::ControlCount; ++c)
        {
            const layout::Place& place = layout::kPlaces[c];
            wxWindow* parent = place.parent == layout::Frame ? frame : windows[place.parent];
            const wxPoint at(place.x, place.y);
            const wxSize size(place.width, place.height);
            const wxString label = wxString::FromUTF8(LabelOf(place.control));
            if (Is(place.control, "WxPanel"))
                windows[c] = new wxPanel(parent, wxID_ANY, at, size, wxTAB_TRAVERSAL | wxNO_BORDER);
            else if (Is(place.control, "WxButton"))
            {
                // The first seven are the actuators', in their order.
                const bool actuator = button < kActuatorCount;
                windows[c] = new wxButton(parent, wxID_ANY,
                                          actuator ? wxString::FromUTF8(kActuatorNames[button]) : label, at, size);
                ++button;
            }
            else if (Is(place.control, "WxStaticText"))
                windows[c] = new wxStaticText(parent, wxID_ANY, label, at, size);
            else if (Is(place.control, "WxEdit"))
                windows[c] = new wxTextCtrl(parent, wxID_ANY, wxT(""), at, size, wxTE_PROCESS_ENTER);
            else if (Is(place.control, "WxStaticLine"))
                windows[c] = new wxStaticLine(parent, wxID_ANY, at, size, wxLI_HORIZONTAL);
            else if (Is(place.control, "WxChoice"))
            {
                wxArrayString items;
                if (c == layout::WxChoice1)
                    for (const char* name : kSensorNames)
                        items.Add(wxString::FromUTF8(name));
                else
                    for (int n = 1; n <= kComPortCount; ++n)
                        items.Add(wxString::Format(wxT("COM %d"), n));
                windows[c] = new wxChoice(parent, wxID_ANY, at, size, items);
            }
        }
        // The headings in the panel's fonts.
        windows[layout::WxStaticText1]->SetFont(
            wxFont(16, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false, wxT("Tahoma")));
        windows[layout::WxStaticText2]->SetFont(
            wxFont(12, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false, wxT("Tahoma")));
        frame->Center(wxBOTH);
        frame->Show(true);
        return true;
    }
};

}  // namespace

wxIMPLEMENT_APP(ReferenceApp);
