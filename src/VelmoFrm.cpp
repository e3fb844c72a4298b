// VelmoFrm.cpp: the main window of the control panel.

#include "VelmoFrm.h"

#include "FieldInput.h"
#include "Protocol.h"
#include "Serial.h"

#include <wx/arrstr.h>
#include <wx/font.h>
#include <wx/icon.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include <cstdio>
#include <cstring>
#include <memory>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

// Shows the window where the user picks one of seven actuators, edits its settings and uploads the
// whole set to the house. ActuatorClick points vybranyPrvek at a record and fills the fields from
// it, WxButton9Click checks the fields and writes them back, and WxButton8Click sends the seven
// records through serial. Values typed but not saved are therefore not uploaded, and picking
// another actuator overwrites them. The frame owns the records, which live in memory. The VelmoFrm
// constructor creates the global serial object and the destructor deletes it, so it is usable only
// while the window exists.
CSerial* serial = NULL;

// ----------------------------------------------------------------------------
// event table
// ----------------------------------------------------------------------------

BEGIN_EVENT_TABLE(VelmoFrm, wxFrame)
    EVT_CLOSE(VelmoFrm::OnClose)
    EVT_BUTTON(ID_WXBUTTON9, VelmoFrm::WxButton9Click)
    EVT_BUTTON(ID_WXBUTTON8, VelmoFrm::WxButton8Click)
    EVT_BUTTON(ID_WXBUTTON7, VelmoFrm::WxButton7Click)
    EVT_BUTTON(ID_WXBUTTON6, VelmoFrm::WxButton6Click)
    EVT_BUTTON(ID_WXBUTTON5, VelmoFrm::WxButton5Click)
    EVT_BUTTON(ID_WXBUTTON4, VelmoFrm::WxButton4Click)
    EVT_BUTTON(ID_WXBUTTON3, VelmoFrm::WxButton3Click)
    EVT_BUTTON(ID_WXBUTTON2, VelmoFrm::WxButton2Click)
    EVT_BUTTON(ID_WXBUTTON1, VelmoFrm::WxButton1Click)
    EVT_CHOICE(ID_WXCHOICE2, VelmoFrm::WxChoice2Selected)
END_EVENT_TABLE()

// ----------------------------------------------------------------------------
// GTK: make the theme honour the fixed layout
// ----------------------------------------------------------------------------

#ifdef __WXGTK__
namespace
{

// The default GTK3 theme pads buttons, lists and fields to 34 px and more,
// which clips their text at the heights this window gives them. This style,
// limited to the main window, lets them draw their text inside those rects.
const char kCompactCss[] =
    "window.velmo button {"
    "  min-height: 0; padding-top: 0; padding-bottom: 0; padding-left: 4px; padding-right: 4px; }"
    "window.velmo combobox button {"
    "  min-height: 0; padding-top: 0; padding-bottom: 0; padding-left: 2px; padding-right: 2px; }"
    "window.velmo entry { min-height: 0; padding-top: 0; padding-bottom: 0; }";

// The style provider is made once per process and registered for the whole screen, while the
// "velmo" class is added to the given frame. The selectors all start at window.velmo, so other
// windows such as message dialogs keep the theme's padding. The frame's GTK widget must already
// exist when this is called.
void MakeCompact(wxWindow* frame)
{
    static GtkCssProvider* provider = NULL;
    if (provider == NULL)
    {
        provider = gtk_css_provider_new();
        gtk_css_provider_load_from_data(provider, kCompactCss, -1, NULL);
        // Application priority ranks above the theme, which is what lets these paddings win over
        // the theme's own.
        gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    gtk_style_context_add_class(gtk_widget_get_style_context(frame->GetHandle()), "velmo");
}

// Under the window manager the frame is mapped with a guessed title bar
// and at the WM's own place; once it is on screen with its real frame
// extents, give it back its outer size and centre it.
// A window manager that insists on another size is given up on after a few
// corrections.
void PlaceOnScreen(wxFrame* frame, const wxSize& outer)
{
    // The counter lives inside the stored handler, hence the mutable lambda, and lasts as long as
    // the binding. Skip lets the frame's normal size handling run as well; without it the frame's
    // own layout would miss the event.
    frame->Bind(wxEVT_SIZE, [frame, outer, corrections = 0](wxSizeEvent& event) mutable {
        event.Skip();
        // Sizes reported before the frame is on screen are ignored, as is the wanted size itself,
        // which ends the exchange once a correction has worked. After three corrections a further
        // mismatch is accepted, so the window cannot fight the window manager for ever.
        if (!frame->IsShownOnScreen() || frame->GetSize() == outer || corrections >= 3)
            return;
        ++corrections;
        // Resizing is put off until the current size event has been handled, because calling
        // SetSize here would raise another size event inside this one.
        frame->CallAfter([frame, outer] {
            frame->SetSize(outer);
            frame->Centre(wxBOTH);
        });
    });
}

}  // namespace
#endif

namespace
{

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
                   const wxSize& size, long style)
    : wxFrame(parent, id, title, position, size, style, wxT("frame"))
{
    // The controls have to exist before the port selection and the tooltip below are set. Creating
    // them touches neither the records nor serial.
    CreateGUIControls();

    prvek1 = new Prvek();
    prvek2 = new Prvek();
    prvek3 = new Prvek();
    prvek4 = new Prvek();
    prvek5 = new Prvek();
    prvek6 = new Prvek();
    prvek7 = new Prvek();
    // No actuator is selected at the start; until one is clicked, WxButton9Click refuses to save.
    vybranyPrvek = NULL;
    barvaVyberu = new wxColour(0, 170, 0);
    serial = new CSerial();
    // Selects COM 1. Setting a selection from code sends no choice event, so WxChoice2Selected
    // does not run and ShowPortTip has to be called directly.
    WxChoice2->SetSelection(0);
    ShowPortTip();
}

// Frees what the constructor allocated. vybranyPrvek is left out because it merely points at one
// of the seven records, and the controls are left out because wxWidgets destroys child windows
// with their parent.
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
    if (serial != NULL)
        delete serial;
}

void VelmoFrm::CreateGUIControls()
{
#ifdef __WXGTK__
    // Done before the controls are created, so that they are styled with the compact paddings from
    // the start.
    MakeCompact(this);
#endif

    WxPanel1 = new wxPanel(this, ID_WXPANEL1, wxPoint(-3, -1), wxSize(531, 372), wxTAB_TRAVERSAL | wxNO_BORDER,
                           wxT("panel"));

    // A child of WxPanel1, not of the frame: positions are relative to the parent, so the seven
    // actuator buttons are placed within this left-hand panel and the setting fields within
    // WxPanel1.
    WxPanel2 = new wxPanel(WxPanel1, ID_WXPANEL2, wxPoint(2, 1), wxSize(161, 369), wxTAB_TRAVERSAL | wxNO_BORDER,
                           wxT("panel"));
    WxPanel2->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_APPWORKSPACE));

    WxButton1 = new wxButton(WxPanel2, ID_WXBUTTON1, _(wxT("Světlo č. 1")), wxPoint(20, 51), wxSize(120, 32), 0,
                             wxDefaultValidator, _(wxT("WxButton1")));
    WxButton2 = new wxButton(WxPanel2, ID_WXBUTTON2, _(wxT("Světlo č. 2")), wxPoint(21, 89), wxSize(120, 32), 0,
                             wxDefaultValidator, _(wxT("WxButton2")));
    WxButton3 = new wxButton(WxPanel2, ID_WXBUTTON3, _(wxT("Světlo č. 3")), wxPoint(22, 126), wxSize(120, 32), 0,
                             wxDefaultValidator, _(wxT("WxButton3")));
    WxButton4 = new wxButton(WxPanel2, ID_WXBUTTON4, _(wxT("Světlo č. 4")), wxPoint(21, 164), wxSize(120, 32), 0,
                             wxDefaultValidator, _(wxT("WxButton4")));
    WxButton5 = new wxButton(WxPanel2, ID_WXBUTTON5, _(wxT("Ventilátor")), wxPoint(22, 202), wxSize(120, 32), 0,
                             wxDefaultValidator, _(wxT("WxButton5")));
    WxButton6 = new wxButton(WxPanel2, ID_WXBUTTON6, _(wxT("Topení")), wxPoint(23, 239), wxSize(120, 32), 0,
                             wxDefaultValidator, _(wxT("WxButton6")));
    WxButton7 = new wxButton(WxPanel2, ID_WXBUTTON7, _(wxT("Roletka")), wxPoint(23, 278), wxSize(120, 32), 0,
                             wxDefaultValidator, _(wxT("WxButton7")));

    WxStaticText1 = new wxStaticText(WxPanel2, ID_WXSTATICTEXT1, _(wxT("Akční prvky")), wxPoint(17, 14),
                                     wxDefaultSize, 0, _(wxT("WxStaticText1")));
    WxStaticText1->SetForegroundColour(wxColour(217, 0, 0));
    WxStaticText1->SetFont(wxFont(16, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false,
                                  _(wxT("Tahoma")), wxFONTENCODING_DEFAULT));
    // Has to follow SetFont, since the extent is measured with the font in force at the call.
    FitHeading(WxStaticText1);

    WxStaticText2 = new wxStaticText(WxPanel1, ID_WXSTATICTEXT2, _(wxT("Nastavení akčního prvku:")), wxPoint(230, 62),
                                     wxDefaultSize, 0, _(wxT("WxStaticText2")));
    WxStaticText2->SetFont(wxFont(12, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false,
                                  _(wxT("Tahoma")), wxFONTENCODING_DEFAULT));
    FitHeading(WxStaticText2);

    // The order matters: the list index plus one is the number stored in senzor, so the first
    // entry is 1 and the last is 4. Inserting or reordering entries would change what saved
    // numbers mean, and a fifth entry would be refused by the range check in WxButton9Click.
    wxArrayString senzory;
    senzory.Add(_(wxT("Teploměr 1")));
    senzory.Add(_(wxT("Teploměr 2")));
    senzory.Add(_(wxT("Pohybový snímač")));
    senzory.Add(_(wxT("Infra snímač")));
    WxChoice1 = new wxChoice(WxPanel1, ID_WXCHOICE1, wxPoint(295, 179), wxSize(143, 23), senzory, 0,
                             wxDefaultValidator, _(wxT("WxChoice1")));
    // Left without a selection until an actuator is picked; saving in that state would give sensor
    // number 0, which is rejected.
    WxChoice1->SetSelection(-1);

    // Lower and upper limit of the range stand side by side with "< T <" between them: WxEdit1
    // holds rozsahOd and WxEdit2 holds rozsahDo.
    WxEdit1 = new wxTextCtrl(WxPanel1, ID_WXEDIT1, wxT(""), wxPoint(295, 211), wxSize(48, 26), 0,
                             wxDefaultValidator, _(wxT("WxEdit1")));
    WxEdit2 = new wxTextCtrl(WxPanel1, ID_WXEDIT2, wxT(""), wxPoint(389, 211), wxSize(48, 26), 0,
                             wxDefaultValidator, _(wxT("WxEdit2")));
    WxStaticText3 = new wxStaticText(WxPanel1, ID_WXSTATICTEXT3, _(wxT("< T <")), wxPoint(351, 214), wxDefaultSize, 0,
                                     _(wxT("WxStaticText3")));
    WxStaticText4 = new wxStaticText(WxPanel1, ID_WXSTATICTEXT4, _(wxT("Rozsah:")), wxPoint(229, 215), wxDefaultSize, 0,
                                     _(wxT("WxStaticText4")));
    WxStaticText5 = new wxStaticText(WxPanel1, ID_WXSTATICTEXT5, _(wxT("Senzor:")), wxPoint(229, 180), wxDefaultSize, 0,
                                     _(wxT("WxStaticText5")));
    WxStaticText6 = new wxStaticText(WxPanel1, ID_WXSTATICTEXT6, _(wxT("Trvání:")), wxPoint(228, 146), wxDefaultSize, 0,
                                     _(wxT("WxStaticText6")));
    WxStaticText7 = new wxStaticText(WxPanel1, ID_WXSTATICTEXT7, _(wxT("Zpoždění:")), wxPoint(228, 115), wxDefaultSize,
                                     0, _(wxT("WxStaticText7")));
    // The numbering runs against the layout: WxEdit3 holds trvani and sits below WxEdit4, which
    // holds zpozdeni.
    WxEdit3 = new wxTextCtrl(WxPanel1, ID_WXEDIT3, wxT(""), wxPoint(295, 144), wxSize(141, 21), 0,
                             wxDefaultValidator, _(wxT("WxEdit3")));
    WxEdit4 = new wxTextCtrl(WxPanel1, ID_WXEDIT4, wxT(""), wxPoint(295, 113), wxSize(141, 21), 0,
                             wxDefaultValidator, _(wxT("WxEdit4")));

    WxButton8 = new wxButton(WxPanel1, ID_WXBUTTON8, _(wxT("Nahrát vše do domku")), wxPoint(341, 310),
                             wxSize(174, 51), 0, wxDefaultValidator, _(wxT("WxButton8")));
    WxButton8->SetBackgroundColour(wxColour(0, 170, 0));
    WxButton9 = new wxButton(WxPanel1, ID_WXBUTTON9, _(wxT("Uložit")), wxPoint(294, 247), wxSize(145, 30), 0,
                             wxDefaultValidator, _(wxT("WxButton9")));

    wxArrayString porty;
    // Entry n - 1 stands for port n, so the handlers add one to the selection: index 0 is COM 1
    // and index 8 is COM 9. The list is fixed and does not depend on which ports are present.
    for (int n = 1; n <= 9; ++n)
        porty.Add(wxString::Format(_(wxT("COM %d")), n));
    WxChoice2 = new wxChoice(WxPanel1, ID_WXCHOICE2, wxPoint(177, 333), wxSize(122, 23), porty, 0,
                             wxDefaultValidator, _(wxT("WxChoice2")));
    WxChoice2->SetSelection(-1);

    WxStaticText8 = new wxStaticText(WxPanel1, ID_WXSTATICTEXT8, _(wxT("COM port s domkem:")), wxPoint(177, 308),
                                     wxDefaultSize, 0, _(wxT("WxStaticText8")));
    WxStaticLine1 = new wxStaticLine(WxPanel1, ID_WXSTATICLINE1, wxPoint(162, 287), wxSize(366, -1),
                                     wxLI_HORIZONTAL, wxT("staticLine"));

    SetTitle(_(wxT("Velmo")));
    SetIcon(wxNullIcon);
    // The position 8, 8 is overridden by the centring that follows; the outer size is what counts.
    SetSize(8, 8, 542, 407, wxSIZE_AUTO);
    Center(wxBOTH);
#ifdef __WXGTK__
    // The size must stay equal to the one in SetSize above, or the handler would resize the window
    // to something else once it is shown.
    PlaceOnScreen(this, wxSize(542, 407));
#endif
}

void VelmoFrm::OnClose(wxCloseEvent& WXUNUSED(event))
{
    // Every close request is accepted, with no question about unsaved fields. Destroy is used
    // instead of delete because wxWidgets puts off deleting a top-level window until its pending
    // events have been handled.
    Destroy();
}

// ----------------------------------------------------------------------------
// message boxes
// ----------------------------------------------------------------------------

void VelmoFrm::ShowMessage(const wxString& text)
{
    // Modal: the call returns after the user has dismissed the box, so a handler that shows a
    // message stops there until then.
    wxMessageDialog dialog(this, text, wxT("Message"), wxOK | wxCENTRE);
    dialog.ShowModal();
}

// ----------------------------------------------------------------------------
// selecting an actuator
// ----------------------------------------------------------------------------

void VelmoFrm::VyberPrvku(int n)
{
    // The number is matched to a record here; one outside 1 to 7 clears the selection and leaves
    // the fields as they were.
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

    // "%f" follows the user's numeric locale: 20,000000 under Czech settings.
    // ChangeValue, because on GTK SetLabel does not change what a field shows.
    WxEdit4->ChangeValue(wxString::Format(wxT("%f"), vybranyPrvek->zpozdeni));
    WxEdit3->ChangeValue(wxString::Format(wxT("%f"), vybranyPrvek->trvani));
    // The reverse of the plus one in WxButton9Click: sensor 1 selects entry 0, and a stored 0
    // gives -1, which clears the choice.
    WxChoice1->SetSelection(vybranyPrvek->senzor - 1);
    WxEdit1->ChangeValue(wxString::Format(wxT("%f"), vybranyPrvek->rozsahOd));
    WxEdit2->ChangeValue(wxString::Format(wxT("%f"), vybranyPrvek->rozsahDo));
}

void VelmoFrm::DefaultButtonColour()
{
    // wxNullColour drops the custom colour and returns the button to the theme's own.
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
    // The record is switched first, then the buttons are reset before the clicked one is painted,
    // so that a single button is marked. In the other order the reset would wipe the new mark.
    VyberPrvku(n);
    DefaultButtonColour();
    button->SetBackgroundColour(*barvaVyberu);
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
    if (vybranyPrvek == NULL)
    {
        ShowMessage(wxT("Neni vybran zadny prvek !"));
        return;
    }

    // Each valid value is stored at once; the first invalid one stops the save.
    const struct
    {
        // Each row ties a field to its rule and to the record member it fills. The pointer to
        // member lets one loop serve the selected record, whichever it is.
        wxTextCtrl* field;
        const FieldRule& rule;
        float Prvek::*value;
    } steps[] = {
        {WxEdit4, kZpozdeniRule, &Prvek::zpozdeni},
        {WxEdit3, kTrvaniRule, &Prvek::trvani},
        {WxEdit1, kRozsahOdRule, &Prvek::rozsahOd},
        {WxEdit2, kRozsahDoRule, &Prvek::rozsahDo},
    };
    // The rows are checked in the order delay, duration, lower limit, upper limit. If the duration
    // is refused, for example, a valid delay has already been stored, while the limits and the
    // sensor have not been looked at.
    for (const auto& step : steps)
    {
        const FieldCheck check = CheckField(step.field->GetValue(), step.rule, vybranyPrvek->*step.value);
        if (check != FieldCheck::Accepted)
        {
            ShowMessage(FieldMessage(check, step.rule));
            return;
        }
    }

    // With nothing selected GetSelection returns -1, so the number becomes 0 and fails the test
    // below. The sensor comes last, so by then the four numeric values are already in the record.
    const int senzor = WxChoice1->GetSelection() + 1;
    if (senzor < 1 || senzor > 4)
    {
        ShowMessage(wxT("Spatne nastaveny senzor !"));
        return;
    }
    vybranyPrvek->senzor = senzor;
}

// ----------------------------------------------------------------------------
// upload to the house
// ----------------------------------------------------------------------------

char* VelmoFrm::DataProtocol()
{
    // The caller takes over the buffer and must free it with delete[]; WxButton8Click does so
    // through unique_ptr. On failure it is freed here and NULL is returned.
    char* data = new char[protocol::kBufferLength];
    // The array order fixes which record RenderMessage receives at which place, so it has to
    // follow the actuator numbers.
    const Prvek* const records[protocol::kBlocks] = {prvek1, prvek2, prvek3, prvek4, prvek5, prvek6, prvek7};
    if (!protocol::RenderMessage(records, data))
    {
        ShowMessage(wxT("Chyba: DataProtocol(): polozka = NULL !"));
        delete[] data;
        return NULL;
    }
    return data;
}

// ----------------------------------------------------------------------------
// the COM port list
// ----------------------------------------------------------------------------

void VelmoFrm::WxChoice2Selected(wxCommandEvent& WXUNUSED(event))
{
    ShowPortTip();
}

// The list's tooltip names the device that the selected entry stands for.
void VelmoFrm::ShowPortTip()
{
    // An empty device name means that nothing stands behind the selected entry, and the tooltip
    // then says so. The text is converted from UTF-8 explicitly, so it does not depend on the
    // user's locale.
    const SerialPortInfo port = CSerial::PortInfo(WxChoice2->GetSelection() + 1);
    if (port.device.empty())
        WxChoice2->SetToolTip(wxT("Žádný sériový port"));
    else
        WxChoice2->SetToolTip(wxString::FromUTF8((port.device + " (" + port.description + ")").c_str()));
}

void VelmoFrm::WxButton8Click(wxCommandEvent& WXUNUSED(event))
{
    const int port = WxChoice2->GetSelection() + 1;
    if (!serial->Open(port, 9600))
    {
        // The technical cause goes to stderr before Close, while LastFailure still describes the
        // open; the user sees just the general message.
        std::fprintf(stderr, "velmo: %s\n", DescribeFailure(serial->LastFailure()).c_str());
        serial->Close();
        ShowMessage(wxT("Chyba komunikace s domkem !"));
        return;
    }

    std::unique_ptr<char[]> data(DataProtocol());
    // DataProtocol has already shown its own message about the missing record, so the user sees a
    // second one here. The port is open by now and has to be closed on this path too.
    if (!data)
    {
        ShowMessage(wxT("Chyba generovani datoveho ptotokolu: DataProtocol() vraci NULL !"));
        serial->Close();
        return;
    }

    const int length = static_cast<int>(std::strlen(data.get()));
    // An empty text is tested first, because the index would otherwise be -1. The check runs
    // before sending, so a message without its final line feed does not reach the house.
    if (length == 0 || data[length - 1] != '\n')
    {
        ShowMessage(wxT("Chyba generovani datoveho ptotokolu: Chybi NEWLINE na konci !"));
        serial->Close();
        return;
    }

    int sent;
    {
        // The write holds the window for as long as the line needs; the busy
        // cursor says so, and is gone again before any message shows.
        wxBusyCursor busy;
        sent = serial->SendData(data.get(), length);
    }
    // A short count is treated like an outright error: part of the message may already have gone
    // out, and nothing is sent again from here.
    if (sent != length)
    {
        std::fprintf(stderr, "velmo: %s\n", DescribeFailure(serial->LastFailure()).c_str());
        ShowMessage(wxT("Chyba komunikace s domkem !"));
    }
    // Reached after both a full and a short send, so the port is free again for the next click,
    // which opens it anew.
    serial->Close();
}
