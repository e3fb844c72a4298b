// VelmoFrm.h: the main window of the control panel.

#ifndef VELMO_VELMOFRM_H
#define VELMO_VELMOFRM_H

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "house/Prvek.h"
#include "serial/Serial.h"
#include "program/Save.h"
#include "program/Session.h"

#include <memory>
#include <optional>
#include <string>

class CSerial;
class SettingsSession;

// The serial port of the newest main window, which owns it; null when there
// is none.
extern CSerial* serial;

class VelmoFrm : public wxFrame
{
public:
    VelmoFrm(wxWindow* parent, wxWindowID id = 1, const wxString& title = wxT("Velmo"),
             const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
             long style = wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX,
             const SessionStart& start = SessionStart());
    // The window with the settings the command line asked for.
    VelmoFrm(wxWindow* parent, const SessionStart& start)
        : VelmoFrm(parent, 1, wxT("Velmo"), wxDefaultPosition, wxDefaultSize,
                   wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX, start)
    {
    }
    virtual ~VelmoFrm();

    void WxButton1Click(wxCommandEvent& event);
    void WxButton2Click(wxCommandEvent& event);
    void WxButton3Click(wxCommandEvent& event);
    void WxButton4Click(wxCommandEvent& event);
    void WxButton5Click(wxCommandEvent& event);
    void WxButton6Click(wxCommandEvent& event);
    void WxButton7Click(wxCommandEvent& event);
    void WxButton8Click(wxCommandEvent& event);
    void WxButton9Click(wxCommandEvent& event);
    void WxChoice2Selected(wxCommandEvent& event);
    void WxEditUpdated(wxCommandEvent& event);

    // Selects the record of actuator n (1 to 7) and shows its values; any
    // other n selects nothing and leaves the controls alone.
    void VyberPrvku(int n);
    // Returns the seven actuator buttons to the default colour.
    void DefaultButtonColour();
    // The upload message of the seven records; none after the message box
    // of a missing record.
    std::optional<std::string> DataProtocol();
    // The frame's outer size: the layout's, grown with a larger text.
    wxSize OuterSize() const { return m_outerSize; }

private:
    void OnClose(wxCloseEvent& event);
    void OnActivate(wxActivateEvent& event);
    void OnMove(wxMoveEvent& event);
    // Shows the box about the settings file, once: when the window has been
    // activated and has its size, or `anyway`.
    void ShowStartProblemsOncePlaced(bool anyway);
    void CreateGUIControls();
    void ScrollToFocus(wxChildFocusEvent& event);

    void ActuatorClick(int n, wxButton* button);
    void ShowPortTip(const HousePort& house);
    // Every message to the user: modal, caption "Message", OK only; a
    // reason, when given, shows as the box's extended message.
    void ShowMessage(const wxString& text, const wxString& reason = wxString());
    // After the settings file was written: the title, or the box of a
    // failed write (`error`, UTF-8).
    void SettingsStored(bool written, const std::string& error);
    // The title of the house's state, marked while the fields hold what a
    // save would store differently.
    void UpdateTitle();

    // The selected actuator's name; empty with none selected.
    wxString SelectedName() const;
    // The four number fields as they stand.
    SaveTexts FieldTexts() const;
    // Whether the fields would store something other than the selected
    // record (false with nothing selected).
    bool FieldsChanged() const;
    // Stores the fields into the selected record and writes the settings
    // file, showing the box of every refusal; true when all of it passed.
    bool StoreFields();
    // Before the fields give way (another actuator, the window closing):
    // when they hold a change, asks whether to save it, discard it or stay.
    // True when the fields may go: nothing to lose, saved, or discarded.
    bool MayLeaveFields();

    // What was wrong with the settings file at start (UTF-8), shown once
    // the window was first activated and has its size.
    std::string m_startProblems;
    bool m_activated = false;
    wxSize m_outerSize;
    // What the content scrolls in when the window would not fit its
    // screen's work area; null otherwise.
    wxScrolledWindow* m_scroller = NULL;
    wxTimer m_startBoxTimer;

    std::unique_ptr<CSerial> m_serial;
    std::unique_ptr<SettingsSession> m_session;

public:
    Prvek* prvek1;
    Prvek* prvek2;
    Prvek* prvek3;
    Prvek* prvek4;
    Prvek* prvek5;
    Prvek* prvek6;
    Prvek* prvek7;
    Prvek* vybranyPrvek;
    wxColour* barvaVyberu;

    wxStaticLine* WxStaticLine1;
    wxStaticText* WxStaticText8;
    wxChoice* WxChoice2;
    wxButton* WxButton9;
    wxButton* WxButton8;
    wxTextCtrl* WxEdit4;
    wxTextCtrl* WxEdit3;
    wxStaticText* WxStaticText7;
    wxStaticText* WxStaticText6;
    wxStaticText* WxStaticText5;
    wxStaticText* WxStaticText4;
    wxStaticText* WxStaticText3;
    wxTextCtrl* WxEdit2;
    wxTextCtrl* WxEdit1;
    wxChoice* WxChoice1;
    wxStaticText* WxStaticText2;
    wxStaticText* WxStaticText1;
    wxButton* WxButton7;
    wxButton* WxButton6;
    wxButton* WxButton5;
    wxButton* WxButton4;
    wxButton* WxButton3;
    wxButton* WxButton2;
    wxButton* WxButton1;
    wxPanel* WxPanel2;
    wxPanel* WxPanel1;

private:
    enum
    {
        ID_WXPANEL1 = 1001,
        ID_WXPANEL2 = 1004,
        ID_WXBUTTON1 = 1005,
        ID_WXBUTTON2 = 1006,
        ID_WXBUTTON3 = 1007,
        ID_WXBUTTON4 = 1008,
        ID_WXBUTTON5 = 1009,
        ID_WXBUTTON6 = 1010,
        ID_WXBUTTON7 = 1011,
        ID_WXSTATICTEXT1 = 1012,
        ID_WXSTATICTEXT2 = 1014,
        ID_WXCHOICE1 = 1015,
        ID_WXEDIT1 = 1018,
        ID_WXEDIT2 = 1019,
        ID_WXSTATICTEXT3 = 1020,
        ID_WXSTATICTEXT4 = 1021,
        ID_WXSTATICTEXT5 = 1022,
        ID_WXSTATICTEXT6 = 1023,
        ID_WXSTATICTEXT7 = 1024,
        ID_WXEDIT3 = 1025,
        ID_WXEDIT4 = 1026,
        ID_WXBUTTON8 = 1027,
        ID_WXBUTTON9 = 1028,
        ID_WXCHOICE2 = 1029,
        ID_WXSTATICTEXT8 = 1030,
        ID_WXSTATICLINE1 = 1031,
    };

    DECLARE_EVENT_TABLE()
};

#endif
