// VelmoFrm.cpp: the main window of the control panel.

#include "window/VelmoFrm.h"

#include "house/Actuators.h"
#include "window/Layout.h"
#include "window/NativeLook.h"
#include "window/WindowTexts.h"
#include "house/Protocol.h"
#include "program/Save.h"
#include "serial/Serial.h"
#include "program/Session.h"
#include "settings/SettingsPath.h"
#include "program/Upload.h"

#include <wx/arrstr.h>
#include <wx/display.h>
#include <wx/font.h>
#include <wx/icon.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>

CSerial* serial = NULL;

// ----------------------------------------------------------------------------
// event table
// ----------------------------------------------------------------------------

BEGIN_EVENT_TABLE(VelmoFrm, wxFrame)
    EVT_CLOSE(VelmoFrm::OnClose)
    EVT_ACTIVATE(VelmoFrm::OnActivate)
    EVT_MOVE(VelmoFrm::OnMove)
    EVT_BUTTON(ID_WXBUTTON9, VelmoFrm::WxButton9Click)
    // Enter in a field saves, as Uložit does.
    EVT_TEXT_ENTER(ID_WXEDIT1, VelmoFrm::WxButton9Click)
    EVT_TEXT_ENTER(ID_WXEDIT2, VelmoFrm::WxButton9Click)
    EVT_TEXT_ENTER(ID_WXEDIT3, VelmoFrm::WxButton9Click)
    EVT_TEXT_ENTER(ID_WXEDIT4, VelmoFrm::WxButton9Click)
    EVT_BUTTON(ID_WXBUTTON8, VelmoFrm::WxButton8Click)
    EVT_BUTTON(ID_WXBUTTON7, VelmoFrm::WxButton7Click)
    EVT_BUTTON(ID_WXBUTTON6, VelmoFrm::WxButton6Click)
    EVT_BUTTON(ID_WXBUTTON5, VelmoFrm::WxButton5Click)
    EVT_BUTTON(ID_WXBUTTON4, VelmoFrm::WxButton4Click)
    EVT_BUTTON(ID_WXBUTTON3, VelmoFrm::WxButton3Click)
    EVT_BUTTON(ID_WXBUTTON2, VelmoFrm::WxButton2Click)
    EVT_BUTTON(ID_WXBUTTON1, VelmoFrm::WxButton1Click)
    EVT_CHOICE(ID_WXCHOICE2, VelmoFrm::WxChoice2Selected)
    // Every edit of the fields may mark the title.
    EVT_TEXT(ID_WXEDIT1, VelmoFrm::WxEditUpdated)
    EVT_TEXT(ID_WXEDIT2, VelmoFrm::WxEditUpdated)
    EVT_TEXT(ID_WXEDIT3, VelmoFrm::WxEditUpdated)
    EVT_TEXT(ID_WXEDIT4, VelmoFrm::WxEditUpdated)
    EVT_CHOICE(ID_WXCHOICE1, VelmoFrm::WxEditUpdated)
END_EVENT_TABLE()

namespace
{

// The layout's pixels grown by `scale` with the text; a side of -1 stays
// the toolkit's default.
int Scaled(int pixels, double scale)
{
    return pixels < 0 ? pixels : wxRound(pixels * scale);
}

wxPoint At(layout::Control control, double scale)
{
    return wxPoint(Scaled(layout::kPlaces[control].x, scale), Scaled(layout::kPlaces[control].y, scale));
}

wxSize SizeOf(layout::Control control, double scale)
{
    return wxSize(Scaled(layout::kPlaces[control].width, scale), Scaled(layout::kPlaces[control].height, scale));
}

// A text of the window (WindowTexts.h) for the toolkit.
wxString T(const char* utf8)
{
    return wxString::FromUTF8(utf8);
}

// Text on the green buttons: black reads on that green in every theme
// (6.7:1), where the theme's own text colour may not (white: 3.1:1).
wxColour TextOnGreen()
{
    return wxColour(0, 0, 0);
}

// A static text is measured with the default font when it is created; after
// a larger font is set it takes the size its text now needs (and the one
// pixel more that GTK labels want so as not to wrap).
void FitHeading(wxStaticText* text)
{
    text->SetSize(text->GetTextExtent(text->GetLabel()) + wxSize(1, 0));
}

}  // namespace

// ----------------------------------------------------------------------------
// construction and destruction
// ----------------------------------------------------------------------------

VelmoFrm::VelmoFrm(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
                   const wxSize& size, long style, const SessionStart& start)
    : wxFrame(parent, id, title, position, size, style, wxT("frame"))
{
    CreateGUIControls();

    prvek1 = new Prvek();
    prvek2 = new Prvek();
    prvek3 = new Prvek();
    prvek4 = new Prvek();
    prvek5 = new Prvek();
    prvek6 = new Prvek();
    prvek7 = new Prvek();
    vybranyPrvek = NULL;
    barvaVyberu = new wxColour(0, 170, 0);
    // The newest window's port is the one behind `serial`.
    m_serial.reset(new CSerial());
    serial = m_serial.get();

    // The records, the COM entry and what the house has, as the settings
    // file remembers them; an unreadable file gives its box once the window
    // is on screen and active, so that the box stands over it.
    m_session.reset(new SettingsSession(start.path.empty() ? DefaultSettingsPath() : start.path, !start.path.empty()));
    const std::string problems = start.defaults ? std::string() : m_session->Load();
    Prvek* const records[kActuatorCount] = {prvek1, prvek2, prvek3, prvek4, prvek5, prvek6, prvek7};
    for (int k = 0; k < kActuatorCount; ++k)
        *records[k] = m_session->Current().records[k];
    // The entry the house's device is at now, if it moved.
    const HousePort house = FindHousePort(m_session->Current().port, m_session->Current().device);
    WxChoice2->SetSelection(house.entry - 1);
    UpdateTitle();
    ShowPortTip(house);
    m_startProblems = problems;
    m_startBoxTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { ShowStartProblemsOncePlaced(true); });
}

VelmoFrm::~VelmoFrm()
{
    delete prvek1;
    delete prvek2;
    delete prvek3;
    delete prvek4;
    delete prvek5;
    delete prvek6;
    delete prvek7;
    if (barvaVyberu != NULL)
        delete barvaVyberu;
    if (serial == m_serial.get())
        serial = NULL;
}

void VelmoFrm::CreateGUIControls()
{
    look::PrepareFrame(this);
    // At the standard text size every control stands at its pixels; a
    // larger text grows the whole window with it.
    const look::TextScale textScale = look::TextScaleOf(this);
    const double scale = textScale.layout;

    // A window grown beyond its screen's work area is made as large as the
    // work area, and its content scrolls inside it.
    const wxSize grown(Scaled(layout::kFrameWidth, scale), Scaled(layout::kFrameHeight, scale));
    const int display = wxDisplay::GetFromWindow(this);
    const wxRect work = wxDisplay(display == wxNOT_FOUND ? 0 : display).GetClientArea();
    m_outerSize = wxSize(std::min(grown.x, work.width), std::min(grown.y, work.height));
    wxWindow* content = this;
    if (m_outerSize != grown)
    {
        m_scroller = new wxScrolledWindow(this, wxID_ANY, wxPoint(0, 0), m_outerSize,
                                          wxHSCROLL | wxVSCROLL | wxTAB_TRAVERSAL | wxNO_BORDER, wxT("scroller"));
        m_scroller->SetScrollRate(1, 1);
        m_scroller->SetVirtualSize(SizeOf(layout::WxPanel1, scale));
        m_scroller->Bind(wxEVT_CHILD_FOCUS, &VelmoFrm::ScrollToFocus, this);
        content = m_scroller;
    }

    WxPanel1 = new wxPanel(content, ID_WXPANEL1, At(layout::WxPanel1, scale), SizeOf(layout::WxPanel1, scale),
                           wxTAB_TRAVERSAL | wxNO_BORDER, wxT("panel"));

    WxPanel2 = new wxPanel(WxPanel1, ID_WXPANEL2, At(layout::WxPanel2, scale), SizeOf(layout::WxPanel2, scale),
                           wxTAB_TRAVERSAL | wxNO_BORDER, wxT("panel"));
    WxPanel2->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_APPWORKSPACE));

    WxButton1 = new VelmoButton(WxPanel2, ID_WXBUTTON1, _(wxString::FromUTF8(kActuatorNames[0])),
                                At(layout::WxButton1, scale), SizeOf(layout::WxButton1, scale), 0, wxDefaultValidator,
                                _(wxT("WxButton1")));
    WxButton2 = new VelmoButton(WxPanel2, ID_WXBUTTON2, _(wxString::FromUTF8(kActuatorNames[1])),
                                At(layout::WxButton2, scale), SizeOf(layout::WxButton2, scale), 0, wxDefaultValidator,
                                _(wxT("WxButton2")));
    WxButton3 = new VelmoButton(WxPanel2, ID_WXBUTTON3, _(wxString::FromUTF8(kActuatorNames[2])),
                                At(layout::WxButton3, scale), SizeOf(layout::WxButton3, scale), 0, wxDefaultValidator,
                                _(wxT("WxButton3")));
    WxButton4 = new VelmoButton(WxPanel2, ID_WXBUTTON4, _(wxString::FromUTF8(kActuatorNames[3])),
                                At(layout::WxButton4, scale), SizeOf(layout::WxButton4, scale), 0, wxDefaultValidator,
                                _(wxT("WxButton4")));
    WxButton5 = new VelmoButton(WxPanel2, ID_WXBUTTON5, _(wxString::FromUTF8(kActuatorNames[4])),
                                At(layout::WxButton5, scale), SizeOf(layout::WxButton5, scale), 0, wxDefaultValidator,
                                _(wxT("WxButton5")));
    WxButton6 = new VelmoButton(WxPanel2, ID_WXBUTTON6, _(wxString::FromUTF8(kActuatorNames[5])),
                                At(layout::WxButton6, scale), SizeOf(layout::WxButton6, scale), 0, wxDefaultValidator,
                                _(wxT("WxButton6")));
    WxButton7 = new VelmoButton(WxPanel2, ID_WXBUTTON7, _(wxString::FromUTF8(kActuatorNames[6])),
                                At(layout::WxButton7, scale), SizeOf(layout::WxButton7, scale), 0, wxDefaultValidator,
                                _(wxT("WxButton7")));

    WxStaticText1 = new wxStaticText(WxPanel2, ID_WXSTATICTEXT1, _(T(windowtexts::kActuators)),
                                     At(layout::WxStaticText1, scale), SizeOf(layout::WxStaticText1, scale), 0,
                                     _(wxT("WxStaticText1")));
    WxStaticText1->SetForegroundColour(look::HeadingRed(WxPanel2->GetBackgroundColour()));
    WxStaticText1->SetFont(wxFont(wxRound(16 * textScale.font), wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL,
                                  wxFONTWEIGHT_BOLD, false, _(wxT("Tahoma")), wxFONTENCODING_DEFAULT));
    FitHeading(WxStaticText1);

    WxStaticText2 = new wxStaticText(WxPanel1, ID_WXSTATICTEXT2, _(T(windowtexts::kSettings)),
                                     At(layout::WxStaticText2, scale), SizeOf(layout::WxStaticText2, scale), 0,
                                     _(wxT("WxStaticText2")));
    WxStaticText2->SetFont(wxFont(wxRound(12 * textScale.font), wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL,
                                  wxFONTWEIGHT_BOLD, false, _(wxT("Tahoma")), wxFONTENCODING_DEFAULT));
    FitHeading(WxStaticText2);

    wxArrayString senzory;
    for (const char* name : kSensorNames)
        senzory.Add(_(wxString::FromUTF8(name)));
    WxChoice1 = new wxChoice(WxPanel1, ID_WXCHOICE1, At(layout::WxChoice1, scale), SizeOf(layout::WxChoice1, scale),
                             senzory, 0, wxDefaultValidator, _(wxT("WxChoice1")));
    WxChoice1->SetSelection(-1);

    WxEdit1 = new wxTextCtrl(WxPanel1, ID_WXEDIT1, wxT(""), At(layout::WxEdit1, scale),
                             SizeOf(layout::WxEdit1, scale), wxTE_PROCESS_ENTER, wxDefaultValidator,
                             _(wxT("WxEdit1")));
    WxEdit2 = new wxTextCtrl(WxPanel1, ID_WXEDIT2, wxT(""), At(layout::WxEdit2, scale),
                             SizeOf(layout::WxEdit2, scale), wxTE_PROCESS_ENTER, wxDefaultValidator,
                             _(wxT("WxEdit2")));
    WxStaticText3 = new wxStaticText(WxPanel1, ID_WXSTATICTEXT3, _(T(windowtexts::kBetween)),
                                     At(layout::WxStaticText3, scale), SizeOf(layout::WxStaticText3, scale), 0,
                                     _(wxT("WxStaticText3")));
    WxStaticText4 = new wxStaticText(WxPanel1, ID_WXSTATICTEXT4, _(T(windowtexts::kRange)),
                                     At(layout::WxStaticText4, scale), SizeOf(layout::WxStaticText4, scale), 0,
                                     _(wxT("WxStaticText4")));
    WxStaticText5 = new wxStaticText(WxPanel1, ID_WXSTATICTEXT5, _(T(windowtexts::kSensor)),
                                     At(layout::WxStaticText5, scale), SizeOf(layout::WxStaticText5, scale), 0,
                                     _(wxT("WxStaticText5")));
    WxStaticText6 = new wxStaticText(WxPanel1, ID_WXSTATICTEXT6, _(T(windowtexts::kDuration)),
                                     At(layout::WxStaticText6, scale), SizeOf(layout::WxStaticText6, scale), 0,
                                     _(wxT("WxStaticText6")));
    WxStaticText7 = new wxStaticText(WxPanel1, ID_WXSTATICTEXT7, _(T(windowtexts::kDelay)),
                                     At(layout::WxStaticText7, scale), SizeOf(layout::WxStaticText7, scale), 0,
                                     _(wxT("WxStaticText7")));
    WxEdit3 = new wxTextCtrl(WxPanel1, ID_WXEDIT3, wxT(""), At(layout::WxEdit3, scale),
                             SizeOf(layout::WxEdit3, scale), wxTE_PROCESS_ENTER, wxDefaultValidator,
                             _(wxT("WxEdit3")));
    WxEdit4 = new wxTextCtrl(WxPanel1, ID_WXEDIT4, wxT(""), At(layout::WxEdit4, scale),
                             SizeOf(layout::WxEdit4, scale), wxTE_PROCESS_ENTER, wxDefaultValidator,
                             _(wxT("WxEdit4")));

    WxButton8 = new VelmoButton(WxPanel1, ID_WXBUTTON8, _(T(windowtexts::kUpload)), At(layout::WxButton8, scale),
                                SizeOf(layout::WxButton8, scale), 0, wxDefaultValidator, _(wxT("WxButton8")));
    WxButton8->SetBackgroundColour(wxColour(0, 170, 0));
    WxButton8->SetForegroundColour(TextOnGreen());
    WxButton9 = new VelmoButton(WxPanel1, ID_WXBUTTON9, _(T(windowtexts::kSave)), At(layout::WxButton9, scale),
                                SizeOf(layout::WxButton9, scale), 0, wxDefaultValidator, _(wxT("WxButton9")));

    wxArrayString porty;
    for (int n = 1; n <= kComPortCount; ++n)
        porty.Add(wxString::Format(_(T(windowtexts::kPortEntry)), n));
    WxChoice2 = new wxChoice(WxPanel1, ID_WXCHOICE2, At(layout::WxChoice2, scale), SizeOf(layout::WxChoice2, scale),
                             porty, 0, wxDefaultValidator, _(wxT("WxChoice2")));
    WxChoice2->SetSelection(-1);

    WxStaticText8 = new wxStaticText(WxPanel1, ID_WXSTATICTEXT8, _(T(windowtexts::kPort)),
                                     At(layout::WxStaticText8, scale), SizeOf(layout::WxStaticText8, scale), 0,
                                     _(wxT("WxStaticText8")));
    WxStaticLine1 = new wxStaticLine(WxPanel1, ID_WXSTATICLINE1, At(layout::WxStaticLine1, scale),
                                     SizeOf(layout::WxStaticLine1, scale), wxLI_HORIZONTAL, wxT("staticLine"));

    // Access keys, and the names and labels a screen reader reads; linked
    // now that every control exists, so that the creation order stays.
    look::LinkLabel(WxStaticText7, _(T(windowtexts::kDelayKeyed)), WxEdit4, _(T(windowtexts::kDelayName)));
    look::LinkLabel(WxStaticText6, _(T(windowtexts::kDurationKeyed)), WxEdit3, _(T(windowtexts::kDurationName)));
    look::LinkLabel(WxStaticText5, _(T(windowtexts::kSensorKeyed)), WxChoice1, _(T(windowtexts::kSensorName)));
    // The two bounds are read by their own names, the lower one with the
    // key of "Rozsah:", which moves to it.
    look::LinkAccessKey(WxStaticText4, _(T(windowtexts::kRangeKeyed)), WxEdit1, _(T(windowtexts::kRangeFrom)));
    look::SetAccessibleName(WxEdit2, _(T(windowtexts::kRangeTo)));
    look::LinkLabel(WxStaticText8, _(T(windowtexts::kPortKeyed)), WxChoice2, _(T(windowtexts::kPortName)));
    for (wxStaticText* text : {WxStaticText1, WxStaticText2, WxStaticText3})
        look::UnlinkLabel(text);
    look::SetAccessKey(WxButton9, _(T(windowtexts::kSaveKeyed)));
    look::SetAccessKey(WxButton8, _(T(windowtexts::kUploadKeyed)));
    for (wxButton* button : {WxButton1, WxButton2, WxButton3, WxButton4, WxButton5, WxButton6, WxButton7})
        look::SetSelected(button, false);

    SetTitle(_(T(windowtexts::kTitle)));
    SetIcon(wxNullIcon);
    SetSize(layout::kFrameX, layout::kFrameY, m_outerSize.x, m_outerSize.y, wxSIZE_AUTO);
    Center(wxBOTH);
    look::KeepOuterSize(this, m_outerSize);
}

// In a window that scrolls, the control that gets the focus is scrolled
// into view, as little as it takes.
void VelmoFrm::ScrollToFocus(wxChildFocusEvent& event)
{
    event.Skip();
    wxWindow* focus = wxWindow::FindFocus();
    if (m_scroller == NULL || focus == NULL || focus == m_scroller || focus == WxPanel1 || focus == WxPanel2)
        return;
    const wxRect view(wxPoint(0, 0), m_scroller->GetClientSize());
    const wxRect at(m_scroller->ScreenToClient(focus->GetScreenPosition()), focus->GetSize());
    if (view.Contains(at))
        return;
    int x = 0;
    int y = 0;
    m_scroller->GetViewStart(&x, &y);
    if (at.x < view.x || at.width > view.width)
        x += at.x - view.x;
    else if (at.GetRight() > view.GetRight())
        x += at.GetRight() - view.GetRight();
    if (at.y < view.y || at.height > view.height)
        y += at.y - view.y;
    else if (at.GetBottom() > view.GetBottom())
        y += at.GetBottom() - view.GetBottom();
    m_scroller->Scroll(std::max(x, 0), std::max(y, 0));
}

// A close that may be refused first asks about unsaved fields; a forced one
// does not.
void VelmoFrm::OnClose(wxCloseEvent& event)
{
    if (event.CanVeto() && !MayLeaveFields())
    {
        event.Veto();
        return;
    }
    Destroy();
}

// The box about the settings file waits until the window is active and
// stands where it stays: the window manager may first frame the window with
// another size, which the look then corrects and centres again, and a box
// shown before that would be centred over the old place.
void VelmoFrm::OnActivate(wxActivateEvent& event)
{
    event.Skip();
    if (!event.GetActive() || m_startProblems.empty())
        return;
    // Should the window manager never give the window its size, the box
    // comes anyway.
    if (!m_activated)
        m_startBoxTimer.StartOnce(2000);
    m_activated = true;
    ShowStartProblemsOncePlaced(false);
}

void VelmoFrm::OnMove(wxMoveEvent& event)
{
    event.Skip();
    ShowStartProblemsOncePlaced(false);
}

void VelmoFrm::ShowStartProblemsOncePlaced(bool anyway)
{
    if (m_startProblems.empty())
        return;
    if (!anyway && (!m_activated || GetSize() != m_outerSize))
        return;
    const wxString problems = wxString::FromUTF8(m_startProblems.c_str());
    m_startProblems.clear();
    m_startBoxTimer.Stop();
    CallAfter([this, problems] { ShowMessage(problems); });
}

// ----------------------------------------------------------------------------
// message boxes
// ----------------------------------------------------------------------------

void VelmoFrm::ShowMessage(const wxString& text, const wxString& reason)
{
    wxMessageDialog dialog(this, text, T(windowtexts::kCaption), wxOK | wxCENTRE);
    if (!reason.empty())
        dialog.SetExtendedMessage(reason);
    dialog.ShowModal();
}

namespace
{

// The upload's boxes are the window's message boxes, its line for the log
// goes on standard error while its box is up, and the open, the wait for a
// board that restarts, the write and the close, which hold the window for as
// long as the port and the line need, show the busy cursor, which is gone
// again before any box shows.
class FrameMessages : public UploadMessages
{
public:
    using ShowFunction = std::function<void(const wxString&, const wxString&)>;
    explicit FrameMessages(ShowFunction show) : m_show(std::move(show)) {}
    void Show(const std::string& text, const std::string& reason) override
    {
        m_show(wxString::FromUTF8(text), wxString::FromUTF8(reason));
    }
    void Log(const std::string& line) override { std::fprintf(stderr, "velmo: %s\n", line.c_str()); }
    void Busy(PortWork, bool busy) override
    {
        if (busy)
            wxBeginBusyCursor();
        else
            wxEndBusyCursor();
    }

private:
    ShowFunction m_show;
};

}  // namespace

// ----------------------------------------------------------------------------
// selecting an actuator
// ----------------------------------------------------------------------------

void VelmoFrm::VyberPrvku(int n)
{
    switch (n)
    {
    case 1: vybranyPrvek = prvek1; break;
    case 2: vybranyPrvek = prvek2; break;
    case 3: vybranyPrvek = prvek3; break;
    case 4: vybranyPrvek = prvek4; break;
    case 5: vybranyPrvek = prvek5; break;
    case 6: vybranyPrvek = prvek6; break;
    case 7: vybranyPrvek = prvek7; break;
    default: vybranyPrvek = NULL; break;
    }
    if (vybranyPrvek == NULL)
        return;

    // The shortest text that reads back to the stored value, with the
    // user's decimal separator when it is "," or ".": 107,2 and 20 under
    // Czech settings. ChangeValue, because on GTK SetLabel does not change
    // what a field shows.
    WxEdit4->ChangeValue(protocol::FieldText(vybranyPrvek->zpozdeni));
    WxEdit3->ChangeValue(protocol::FieldText(vybranyPrvek->trvani));
    WxChoice1->SetSelection(vybranyPrvek->senzor - 1);
    WxEdit1->ChangeValue(protocol::FieldText(vybranyPrvek->rozsahOd));
    WxEdit2->ChangeValue(protocol::FieldText(vybranyPrvek->rozsahDo));
    UpdateTitle();
}

void VelmoFrm::DefaultButtonColour()
{
    WxButton1->SetBackgroundColour(wxNullColour);
    WxButton2->SetBackgroundColour(wxNullColour);
    WxButton3->SetBackgroundColour(wxNullColour);
    WxButton4->SetBackgroundColour(wxNullColour);
    WxButton5->SetBackgroundColour(wxNullColour);
    WxButton6->SetBackgroundColour(wxNullColour);
    WxButton7->SetBackgroundColour(wxNullColour);
}

void VelmoFrm::ActuatorClick(int n, wxButton* button)
{
    // Another actuator takes the fields, and a click on the selected one
    // shows its stored values again: either way unsaved edits ask first.
    if (!MayLeaveFields())
        return;
    VyberPrvku(n);
    DefaultButtonColour();
    button->SetBackgroundColour(*barvaVyberu);
    // Shown by more than its colour: assistive technology reads it as pressed.
    for (wxButton* each : {WxButton1, WxButton2, WxButton3, WxButton4, WxButton5, WxButton6, WxButton7})
    {
        each->SetForegroundColour(each == button ? TextOnGreen() : wxNullColour);
        look::SetSelected(each, each == button);
    }
}

void VelmoFrm::WxButton1Click(wxCommandEvent& WXUNUSED(event)) { ActuatorClick(1, WxButton1); }
void VelmoFrm::WxButton2Click(wxCommandEvent& WXUNUSED(event)) { ActuatorClick(2, WxButton2); }
void VelmoFrm::WxButton3Click(wxCommandEvent& WXUNUSED(event)) { ActuatorClick(3, WxButton3); }
void VelmoFrm::WxButton4Click(wxCommandEvent& WXUNUSED(event)) { ActuatorClick(4, WxButton4); }
void VelmoFrm::WxButton5Click(wxCommandEvent& WXUNUSED(event)) { ActuatorClick(5, WxButton5); }
void VelmoFrm::WxButton6Click(wxCommandEvent& WXUNUSED(event)) { ActuatorClick(6, WxButton6); }
void VelmoFrm::WxButton7Click(wxCommandEvent& WXUNUSED(event)) { ActuatorClick(7, WxButton7); }

// ----------------------------------------------------------------------------
// saving edited settings
// ----------------------------------------------------------------------------

void VelmoFrm::WxButton9Click(wxCommandEvent& WXUNUSED(event))
{
    StoreFields();
}

SaveTexts VelmoFrm::FieldTexts() const
{
    SaveTexts texts;
    texts.zpozdeni = WxEdit4->GetValue().utf8_string();
    texts.trvani = WxEdit3->GetValue().utf8_string();
    texts.rozsahOd = WxEdit1->GetValue().utf8_string();
    texts.rozsahDo = WxEdit2->GetValue().utf8_string();
    return texts;
}

bool VelmoFrm::FieldsChanged() const
{
    return vybranyPrvek != NULL && WouldChange(*vybranyPrvek, FieldTexts(), WxChoice1->GetSelection());
}

bool VelmoFrm::StoreFields()
{
    int stored = 0;
    std::string detail;
    const SaveTexts texts = FieldTexts();
    const std::string message = SaveSettings(vybranyPrvek, texts, WxChoice1->GetSelection(), &stored, &detail);
    // What was stored is in the file before any box shows.
    settingsfile::Failure failure;
    if (stored > 0)
    {
        const Prvek* const records[kActuatorCount] = {prvek1, prvek2, prvek3, prvek4, prvek5, prvek6, prvek7};
        failure = m_session->StoreRecords(records);
    }
    // A stored value that the message rounds shows as it is now kept.
    if (vybranyPrvek != NULL)
    {
        const SaveTexts shown = ShownAfterSave(*vybranyPrvek, texts, stored);
        const std::pair<wxTextCtrl*, const std::string*> fields[] = {
            {WxEdit4, &shown.zpozdeni}, {WxEdit3, &shown.trvani}, {WxEdit1, &shown.rozsahOd}, {WxEdit2, &shown.rozsahDo}};
        for (const auto& field : fields)
            if (!field.second->empty())
                field.first->ChangeValue(wxString::FromUTF8(*field.second));
    }
    if (!message.empty())
        ShowMessage(wxString::FromUTF8(message), wxString::FromUTF8(detail));
    SettingsStored(!failure, failure.reason);
    const bool saved = message.empty() && !failure;
    if (vybranyPrvek != NULL)
        look::Announce(this, wxString::Format(T(saved ? windowtexts::kAnnounceSaved : windowtexts::kAnnounceNotSaved),
                                              SelectedName()));
    return saved;
}

wxString VelmoFrm::SelectedName() const
{
    const Prvek* const records[kActuatorCount] = {prvek1, prvek2, prvek3, prvek4, prvek5, prvek6, prvek7};
    for (int k = 0; k < kActuatorCount; ++k)
        if (records[k] == vybranyPrvek)
            return wxString::FromUTF8(kActuatorNames[k]);
    return wxString();
}

bool VelmoFrm::MayLeaveFields()
{
    if (!FieldsChanged())
        return true;
    const wxString name = SelectedName();
    wxMessageDialog question(this, wxString::Format(T(windowtexts::kSaveChanges), name), T(windowtexts::kCaption),
                             wxYES_NO | wxCANCEL | wxYES_DEFAULT | wxICON_QUESTION | wxCENTRE);
    question.SetExtendedMessage(T(windowtexts::kSaveChangesDetail));
    question.SetYesNoCancelLabels(T(windowtexts::kSaveAnswer), T(windowtexts::kDiscardAnswer),
                                  T(windowtexts::kStayAnswer));
    switch (question.ShowModal())
    {
    case wxID_YES:
        return StoreFields();
    case wxID_NO:
        return true;
    default:
        return false;
    }
}

void VelmoFrm::WxEditUpdated(wxCommandEvent& WXUNUSED(event))
{
    UpdateTitle();
}

void VelmoFrm::UpdateTitle()
{
    if (!m_session)
        return;   // the controls are still being made
    const wxString title = wxString::FromUTF8(m_session->Title().c_str());
    SetTitle(FieldsChanged() ? T(windowtexts::kUnsavedMark) + title : title);
}

void VelmoFrm::SettingsStored(bool written, const std::string& error)
{
    UpdateTitle();
    if (!written)
        ShowMessage(wxString::FromUTF8(error.c_str()));
}

// ----------------------------------------------------------------------------
// upload to the house
// ----------------------------------------------------------------------------

std::optional<std::string> VelmoFrm::DataProtocol()
{
    const Prvek* const records[protocol::kBlocks] = {prvek1, prvek2, prvek3, prvek4, prvek5, prvek6, prvek7};
    FrameMessages messages([this](const wxString& text, const wxString& reason) { ShowMessage(text, reason); });
    return BuildMessage(records, messages);
}

// ----------------------------------------------------------------------------
// the COM port list
// ----------------------------------------------------------------------------

void VelmoFrm::WxChoice2Selected(wxCommandEvent& WXUNUSED(event))
{
    // The choice is the device the entry stands for now.
    const int entry = WxChoice2->GetSelection() + 1;
    const HousePort house = FindHousePort(entry, HouseDevice());
    ShowPortTip(house);
    const settingsfile::Failure failure = m_session->StorePort(entry, house.remember);
    SettingsStored(!failure, failure.reason);
}

// The list's tooltip names the device that the selected entry stands for,
// the house's adapter when it was found by it, and the upload's wait after
// opening it, if there is one; or why there is none.
void VelmoFrm::ShowPortTip(const HousePort& house)
{
    const SerialPortInfo& port = house.port;
    if (house.missing)
        WxChoice2->SetToolTip(wxString::FromUTF8(house.failure.reason.c_str()));
    else if (port.device.empty() && !port.description.empty())
        WxChoice2->SetToolTip(wxString::FromUTF8(port.description.c_str()));   // why there is none
    else if (port.device.empty())
        WxChoice2->SetToolTip(T(windowtexts::kNoPort));
    else
    {
        std::string tip = port.device + " (" + port.description + ")";
        if (!house.byNumber && house.remember.path != port.device)
            tip += std::string("; ") + windowtexts::kHouseAdapter + " " + house.remember.path;
        const std::string wait = OpenWaitNote(port, m_session->Current().openWait);
        if (!wait.empty())
            tip += " (" + wait + ")";
        WxChoice2->SetToolTip(wxString::FromUTF8(tip.c_str()));
    }
}

void VelmoFrm::WxButton8Click(wxCommandEvent& WXUNUSED(event))
{
    // What the fields show goes to the house too: it is saved first, and a
    // refused save sends nothing.
    if (FieldsChanged() && !StoreFields())
        return;
    // The house's device wherever it is now; the list follows it.
    const HousePort house = FindHousePort(WxChoice2->GetSelection() + 1, m_session->Current().device);
    WxChoice2->SetSelection(house.entry - 1);
    ShowPortTip(house);
    const int port = house.entry;
    FrameMessages messages([this](const wxString& text, const wxString& reason) { ShowMessage(text, reason); });
    if (Upload(house, [this] { return DataProtocol(); }, *m_serial, messages, m_session->Current().openWait)
            .outcome != UploadOutcome::Sent)
    {
        look::Announce(this, T(windowtexts::kAnnounceNotUploaded));
        return;
    }
    const settingsfile::Failure failure = m_session->StoreUpload(port, ClockTime(), house.remember);
    SettingsStored(!failure, failure.reason);
    look::Announce(this, wxString::Format(T(windowtexts::kAnnounceUploaded), port));
}
