// The main window: start-up, every control in its place, nothing clipped,
// keyboard order.

#include "house/Actuators.h"
#include "window/Layout.h"
#include "house/Protocol.h"
#include "program/Save.h"
#include "serial/Serial.h"
#include "window/VelmoApp.h"
#include "helpers.h"
#include "pty.h"
#include "window_fixture.h"

#include <wx/app.h>
#include <wx/display.h>
#include <wx/filename.h>
#include <wx/settings.h>
#include <wx/uiaction.h>

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace
{

// The control a row stands for, read from a window.
using ControlOf = wxWindow* (*)(const VelmoFrm*);

struct ControlRow
{
    const char* member;
    ControlOf control;
    const char* className;
    int id;
    const char* name;
    const char* label;          // UTF-8; for a text field its value
    ControlOf parent;           // null: the frame itself
    layout::Control place;
    // Where the control stands in its parent, in pixels; a side of -1 is
    // left to the toolkit.
    int x;
    int y;
    int width;
    int height;
};

#define M(x) [](const VelmoFrm* f) -> wxWindow* { return f->x; }
#define C(x) #x, M(x)

// Every control in creation order.
const ControlRow kControls[] = {
    {C(WxPanel1), "wxPanel", 1001, "panel", "", nullptr, layout::WxPanel1, -3, -1, 531, 372},
    {C(WxPanel2), "wxPanel", 1004, "panel", "", M(WxPanel1), layout::WxPanel2, 2, 1, 161, 369},
    {C(WxButton1), "wxButton", 1005, "WxButton1", kActuatorNames[0], M(WxPanel2), layout::WxButton1, 20, 51, 120, 32},
    {C(WxButton2), "wxButton", 1006, "WxButton2", kActuatorNames[1], M(WxPanel2), layout::WxButton2, 21, 89, 120, 32},
    {C(WxButton3), "wxButton", 1007, "WxButton3", kActuatorNames[2], M(WxPanel2), layout::WxButton3, 22, 126, 120, 32},
    {C(WxButton4), "wxButton", 1008, "WxButton4", kActuatorNames[3], M(WxPanel2), layout::WxButton4, 21, 164, 120, 32},
    {C(WxButton5), "wxButton", 1009, "WxButton5", kActuatorNames[4], M(WxPanel2), layout::WxButton5, 22, 202, 120, 32},
    {C(WxButton6), "wxButton", 1010, "WxButton6", kActuatorNames[5], M(WxPanel2), layout::WxButton6, 23, 239, 120, 32},
    {C(WxButton7), "wxButton", 1011, "WxButton7", kActuatorNames[6], M(WxPanel2), layout::WxButton7, 23, 278, 120, 32},
    {C(WxStaticText1), "wxStaticText", 1012, "WxStaticText1", "Akční prvky", M(WxPanel2),
     layout::WxStaticText1, 17, 14, -1, -1},
    {C(WxStaticText2), "wxStaticText", 1014, "WxStaticText2", "Nastavení akčního prvku:", M(WxPanel1),
     layout::WxStaticText2, 230, 62, -1, -1},
    {C(WxChoice1), "wxChoice", 1015, "WxChoice1", "", M(WxPanel1), layout::WxChoice1, 295, 179, 143, 23},
    {C(WxEdit1), "wxTextCtrl", 1018, "WxEdit1", "", M(WxPanel1), layout::WxEdit1, 295, 211, 48, 26},
    {C(WxEdit2), "wxTextCtrl", 1019, "WxEdit2", "", M(WxPanel1), layout::WxEdit2, 389, 211, 48, 26},
    {C(WxStaticText3), "wxStaticText", 1020, "WxStaticText3", "< T <", M(WxPanel1),
     layout::WxStaticText3, 351, 214, -1, -1},
    {C(WxStaticText4), "wxStaticText", 1021, "WxStaticText4", "Rozsah:", M(WxPanel1),
     layout::WxStaticText4, 229, 215, -1, -1},
    {C(WxStaticText5), "wxStaticText", 1022, "WxStaticText5", "Senzor:", M(WxPanel1),
     layout::WxStaticText5, 229, 180, -1, -1},
    {C(WxStaticText6), "wxStaticText", 1023, "WxStaticText6", "Trvání:", M(WxPanel1),
     layout::WxStaticText6, 228, 146, -1, -1},
    {C(WxStaticText7), "wxStaticText", 1024, "WxStaticText7", "Zpoždění:", M(WxPanel1),
     layout::WxStaticText7, 228, 115, -1, -1},
    {C(WxEdit3), "wxTextCtrl", 1025, "WxEdit3", "", M(WxPanel1), layout::WxEdit3, 295, 144, 141, 21},
    {C(WxEdit4), "wxTextCtrl", 1026, "WxEdit4", "", M(WxPanel1), layout::WxEdit4, 295, 113, 141, 21},
    {C(WxButton8), "wxButton", 1027, "WxButton8", "Nahrát vše do domku", M(WxPanel1),
     layout::WxButton8, 341, 310, 174, 51},
    {C(WxButton9), "wxButton", 1028, "WxButton9", "Uložit", M(WxPanel1), layout::WxButton9, 294, 247, 145, 30},
    {C(WxChoice2), "wxChoice", 1029, "WxChoice2", "", M(WxPanel1), layout::WxChoice2, 177, 333, 122, 23},
    {C(WxStaticText8), "wxStaticText", 1030, "WxStaticText8", "COM port s domkem:", M(WxPanel1),
     layout::WxStaticText8, 177, 308, -1, -1},
    {C(WxStaticLine1), "wxStaticLine", 1031, "staticLine", "", M(WxPanel1), layout::WxStaticLine1, 162, 287, 366, -1},
};

#undef C
#undef M

const ControlRow& RowOf(const std::string& member)
{
    for (const ControlRow& row : kControls)
        if (row.member == member)
            return row;
    throw std::invalid_argument(member);
}

void CollectDescendants(wxWindow* window, std::set<wxWindow*>& found)
{
    for (wxWindow* child : window->GetChildren())
    {
        found.insert(child);
        CollectDescendants(child, found);
    }
}

wxString U(const char* utf8)
{
    return wxString::FromUTF8(utf8);
}

std::vector<wxString> Entries(const wxChoice* list)
{
    std::vector<wxString> entries;
    for (unsigned i = 0; i < list->GetCount(); ++i)
        entries.push_back(list->GetString(i));
    return entries;
}

void ExpectDefaults(const Prvek* p, int n)
{
    SCOPED_TRACE("prvek" + std::to_string(n));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->zpozdeni, 0.0f);
    EXPECT_EQ(p->trvani, -1.0f);
    EXPECT_EQ(p->senzor, 4);
    EXPECT_EQ(p->rozsahOd, 20.0f);
    EXPECT_EQ(p->rozsahDo, 25.0f);
}

// The state the window starts in, whoever made it.
void ExpectStartState(VelmoFrm* f)
{
    EXPECT_EQ(f->GetTitle(), "Velmo");
    EXPECT_EQ(f->GetName(), "frame");
    EXPECT_EQ(f->GetId(), 1);
    EXPECT_EQ(f->GetWindowStyleFlag() & (wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX | wxRESIZE_BORDER |
                                          wxMAXIMIZE_BOX),
              wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX);
    EXPECT_EQ(f->WxChoice2->GetSelection(), 0);
    EXPECT_EQ(f->WxChoice2->GetStringSelection(), "COM 1");
    EXPECT_EQ(f->WxChoice1->GetSelection(), wxNOT_FOUND);
    for (wxTextCtrl* field : {f->WxEdit1, f->WxEdit2, f->WxEdit3, f->WxEdit4})
        EXPECT_EQ(field->GetValue(), "") << field->GetName();
    EXPECT_EQ(f->WxButton8->GetBackgroundColour(), wxColour(0, 170, 0));
    for (wxButton* button : {f->WxButton1, f->WxButton2, f->WxButton3, f->WxButton4, f->WxButton5, f->WxButton6,
                             f->WxButton7, f->WxButton9})
        EXPECT_FALSE(button->UseBackgroundColour()) << button->GetName() << " has a colour of its own";
    EXPECT_EQ(f->vybranyPrvek, nullptr);
    ASSERT_NE(f->barvaVyberu, nullptr);
    EXPECT_EQ(*f->barvaVyberu, wxColour(0, 170, 0));
    const Prvek* records[] = {f->prvek1, f->prvek2, f->prvek3, f->prvek4, f->prvek5, f->prvek6, f->prvek7};
    for (int n = 0; n < 7; ++n)
        ExpectDefaults(records[n], n + 1);
    for (int i = 0; i < 7; ++i)
        for (int j = i + 1; j < 7; ++j)
            EXPECT_NE(records[i], records[j]);
    ASSERT_NE(serial, nullptr);
    EXPECT_FALSE(serial->IsOpened());
}

}  // namespace

// The application object builds the window, shows it and makes it the top
// window; closing it destroys it.
TEST(Application, StartsWithTheMainWindowAndEndsWithIt)
{
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    ASSERT_TRUE(wxTheApp->CallOnInit());
    std::setlocale(LC_ALL, locale.c_str());
    VelmoFrm* f = dynamic_cast<VelmoFrm*>(wxTheApp->GetTopWindow());
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->IsShown());
    EXPECT_EQ(wxTopLevelWindows.size(), 1u);
    ExpectStartState(f);

    EXPECT_TRUE(f->Close(false)) << "a vetoable close is carried out too";
    EXPECT_TRUE(PumpUntil([] { return wxTopLevelWindows.empty(); }));
    EXPECT_EQ(wxTheApp->GetTopWindow(), nullptr);
}

TEST_F(WindowTest, StartState)
{
    ExpectStartState(frame);
}

TEST_F(WindowTest, EveryControlInItsPlace)
{
    const wxSize client = frame->GetClientSize();
    std::set<wxWindow*> listed;
    for (const ControlRow& row : kControls)
    {
        wxWindow* control = row.control(frame);
        ASSERT_NE(control, nullptr) << row.name;
        SCOPED_TRACE(row.name + std::string(" ") + std::to_string(row.id));
        listed.insert(control);
        EXPECT_STREQ(layout::kPlaces[row.place].control, row.member) << "the layout's row of this control";
        EXPECT_EQ(wxString(control->GetClassInfo()->GetClassName()), row.className);
        EXPECT_EQ(control->GetId(), row.id);
        EXPECT_EQ(control->GetName(), row.name);
        EXPECT_EQ(control->GetParent(), row.parent ? row.parent(frame) : frame);
        if (auto* field = dynamic_cast<wxTextCtrl*>(control))
        {
            EXPECT_EQ(field->GetValue(), U(row.label));
            EXPECT_FALSE(field->IsMultiLine());
            EXPECT_TRUE(field->IsEditable());
        }
        else if (dynamic_cast<wxButton*>(control) || dynamic_cast<wxStaticText*>(control))
        {
            EXPECT_EQ(control->GetLabel(), U(row.label));
        }

        // The pixels written out above, so that a wrong entry of the layout
        // shows here.
        const wxRect rect = control->GetRect();
        if (control == frame->WxPanel1)
        {
            // The frame's only child is stretched over its whole client
            // area: its own place is never seen, so it is compared as written.
            EXPECT_EQ(rect, wxRect(wxPoint(0, 0), client));
            const layout::Place& place = layout::kPlaces[row.place];
            EXPECT_EQ(wxRect(place.x, place.y, place.width, place.height),
                      wxRect(row.x, row.y, row.width, row.height));
            continue;
        }
        EXPECT_EQ(rect.GetPosition(), wxPoint(row.x, row.y));
        // A side left to the toolkit follows the desktop's font, so it has no
        // pixels to compare: the layout must leave it to the toolkit too.
        const layout::Place& place = layout::kPlaces[row.place];
        if (row.width >= 0)
            EXPECT_EQ(rect.width, row.width);
        else
            EXPECT_EQ(place.width, -1) << "left to the toolkit";
        if (row.height >= 0)
            EXPECT_EQ(rect.height, row.height);
        else
            EXPECT_EQ(place.height, -1) << "left to the toolkit";
        // Where the shell tests and the benchmarks click: the place in the
        // client area that the layout works out.
        wxPoint inClient(row.x, row.y);
        if (row.parent && row.parent(frame) == frame->WxPanel2)
            inClient += wxPoint(RowOf("WxPanel2").x, RowOf("WxPanel2").y);
        int x = 0;
        int y = 0;
        layout::ClientPosition(row.place, x, y);
        EXPECT_EQ(wxPoint(x, y), inClient);
        EXPECT_EQ(frame->ScreenToClient(control->GetScreenPosition()), inClient);
    }
    // The table names every control of the window, and the window has no others.
    std::set<wxWindow*> present;
    CollectDescendants(frame, present);
    EXPECT_EQ(present, listed);
    EXPECT_EQ(listed.size(), static_cast<size_t>(layout::ControlCount));
    EXPECT_EQ(frame->WxPanel2->GetBackgroundColour(), wxSystemSettings::GetColour(wxSYS_COLOUR_APPWORKSPACE));

    std::vector<wxString> sensors;
    for (const char* name : kSensorNames)
        sensors.push_back(U(name));
    EXPECT_EQ(Entries(frame->WxChoice1), sensors);
    std::vector<wxString> ports;
    for (int n = 1; n <= 9; ++n)
        ports.push_back(wxString::Format("COM %d", n));
    EXPECT_EQ(Entries(frame->WxChoice2), ports);

    EXPECT_EQ(frame->WxStaticText1->GetForegroundColour(), wxColour(217, 0, 0));
    const struct
    {
        wxStaticText* heading;
        int points;
    } headings[] = {{frame->WxStaticText1, 16}, {frame->WxStaticText2, 12}};
    for (const auto& h : headings)
    {
        const wxFont font = h.heading->GetFont();
        EXPECT_EQ(font.GetPointSize(), h.points) << h.heading->GetName();
        EXPECT_EQ(font.GetWeight(), wxFONTWEIGHT_BOLD) << h.heading->GetName();
        EXPECT_EQ(font.GetStyle(), wxFONTSTYLE_NORMAL) << h.heading->GetName();
        EXPECT_FALSE(font.GetUnderlined()) << h.heading->GetName();
    }
    EXPECT_EQ(frame->GetSize(), wxSize(layout::kFrameWidth, layout::kFrameHeight));
}

// Each control's text is drawn inside the rectangle the form gives it.
TEST_F(WindowTest, NoTextIsClipped)
{
    for (const ControlRow& row : kControls)
    {
        wxWindow* control = row.control(frame);
        SCOPED_TRACE(row.name);
        if (dynamic_cast<wxPanel*>(control) || dynamic_cast<wxStaticLine*>(control))
            continue;
        control->InvalidateBestSize();
        const wxSize best = control->GetBestSize();
        const wxSize size = control->GetSize();
        EXPECT_LE(best.y, size.y) << "best " << best.x << "x" << best.y << ", has " << size.x << "x" << size.y;
        // An empty field has no text to clip across; every other control's
        // text must fit its width too.
        if (!dynamic_cast<wxTextCtrl*>(control))
        {
            EXPECT_LE(best.x, size.x) << "best " << best.x << "x" << best.y << ", has " << size.x << "x" << size.y;
        }
        if (auto* text = dynamic_cast<wxStaticText*>(control))
        {
            const wxSize extent = text->GetTextExtent(text->GetLabel());
            EXPECT_LE(extent.x, size.x);
            EXPECT_LE(extent.y, size.y);
        }
    }
    // The longest entries of the lists fit too.
    for (wxChoice* list : {frame->WxChoice1, frame->WxChoice2})
        for (unsigned i = 0; i < list->GetCount(); ++i)
        {
            list->SetSelection(static_cast<int>(i));
            list->InvalidateBestSize();
            const wxSize best = list->GetBestSize();
            EXPECT_LE(best.x, list->GetSize().x) << list->GetString(i);
            EXPECT_LE(best.y, list->GetSize().y) << list->GetString(i);
        }
}

// Tab follows the order the controls were created in, not the visual order.
TEST_F(WindowTest, TabFollowsCreationOrder)
{
    Click(frame->WxEdit4);
    ASSERT_TRUE(PumpUntil([this] { return HasFocus(frame->WxEdit4); }));
    for (wxWindow* next : {static_cast<wxWindow*>(frame->WxButton8), static_cast<wxWindow*>(frame->WxButton9),
                           static_cast<wxWindow*>(frame->WxChoice2)})
    {
        PressKey(WXK_TAB);
        EXPECT_TRUE(PumpUntil([next] { return HasFocus(next); }))
            << "wanted " << next->GetName() << ", focus is on " << FocusName(frame);
    }
}

// Each window owns its port; `serial` is the newest window's, and only its
// owner clears it. Neither window frees or uses the other's port.
TEST_F(WindowTest, EachWindowOwnsItsPort)
{
    CSerial* const firstPort = serial;
    ASSERT_NE(firstPort, nullptr);

    VelmoFrm* second = new VelmoFrm(NULL);
    CSerial* const secondPort = serial;
    EXPECT_NE(secondPort, firstPort);
    second->Destroy();
    ASSERT_TRUE(PumpUntil([] { return wxTopLevelWindows.size() == 1; }));
    EXPECT_EQ(serial, nullptr) << "the owner clears it";

    VelmoFrm* third = new VelmoFrm(NULL);
    CSerial* const thirdPort = serial;
    third->Show(true);
    frame->Destroy();
    frame = third;
    ASSERT_TRUE(PumpUntil([] { return wxTopLevelWindows.size() == 1; }));
    EXPECT_EQ(serial, thirdPort) << "the older window leaves the newer one's port alone";
    ASSERT_TRUE(PumpUntil([this] { return frame->IsShownOnScreen() && frame->IsActive(); }, 5000));

    // The remaining window uploads through its own port.
    Pty house;
    PortMapping com1(1, house.path());
    Click(frame->WxButton8);
    EXPECT_EQ(house.Read(197), DefaultMessage());
    EXPECT_TRUE(Boxes().empty());
}

// The COM list's tooltip names the device of the selected entry and what the
// system calls it, and follows the selection.
TEST_F(WindowTest, PortListTipNamesTheDevice)
{
    const std::vector<SerialPortInfo> ports = ListSerialPorts();
    const auto tipOf = [](const SerialPortInfo& port) {
        return wxString::FromUTF8((port.device + " (" + port.description + ")").c_str());
    };
    const wxString first = ports.empty() ? wxString(wxT("Žádný sériový port")) : tipOf(ports[0]);
    EXPECT_EQ(frame->WxChoice2->GetToolTipText(), first) << "COM 1 from the start";

    Pty house;
    PortMapping com3(3, house.path());
    ChooseEntry(frame->WxChoice2, 2);
    EXPECT_EQ(frame->WxChoice2->GetToolTipText(), wxString::FromUTF8((house.path() + " (VELMO_COM3)").c_str()));

    ChooseEntry(frame->WxChoice2, 8);
    const wxString ninth = ports.size() >= 9 ? tipOf(ports[8]) : wxString(wxT("Žádný sériový port"));
    EXPECT_EQ(frame->WxChoice2->GetToolTipText(), ninth);

    ChooseEntry(frame->WxChoice2, 0);
    EXPECT_EQ(frame->WxChoice2->GetToolTipText(), first);
}

// ----------------------------------------------------------------------------
// what the fields hold is never lost unseen
// ----------------------------------------------------------------------------

namespace
{

const char kQuestionOfTheFan[] = "Uložit změny prvku „Ventilátor“?";

// The blocks of one upload message as the house reads them.
struct Received
{
    std::string error;
    protocol::DecodedBlock blocks[protocol::kBlocks];
};

Received Decode(const std::string& line)
{
    Received received;
    received.error = protocol::DecodeMessage(line, received.blocks);
    return received;
}

}  // namespace

class UnsavedFieldsTest : public WindowTest
{
protected:
    // The question about the fan's fields, as it must come.
    void ExpectQuestion(const RecordedBox& box)
    {
        EXPECT_EQ(box.text, U(kQuestionOfTheFan));
        EXPECT_EQ(box.caption, "Message");
        EXPECT_EQ(box.style & (wxOK | wxYES_NO | wxCANCEL | wxYES_DEFAULT | wxNO_DEFAULT | wxCANCEL_DEFAULT),
                  wxYES_NO | wxCANCEL | wxYES_DEFAULT)
            << "Enter saves";
        EXPECT_EQ(box.yesLabel, U("Uložit"));
        EXPECT_EQ(box.noLabel, U("Zahodit"));
        EXPECT_EQ(box.cancelLabel, U("Zůstat"));
        EXPECT_EQ(box.parent, frame);
        EXPECT_FALSE(box.extended.empty());
    }
    // The fan's delay typed as `delay`, then a click on `button` that asks
    // the question, answered by `answer`: the one box, its question, and
    // `result` as what it answered (a key press on the box on screen).
    void TypeAndAnswerTheQuestion(const char* delay, wxButton* button, const BoxAnswer& answer, int result)
    {
        TypeInto(frame->WxEdit4, delay);
        ExpectBox(kQuestionOfTheFan);
        MessageRecorder::Instance().answers.push_back(answer);
        Click(button);
        ASSERT_EQ(Boxes().size(), 1u);
        ExpectQuestion(Boxes()[0]);
        EXPECT_EQ(Boxes()[0].result, result);
        if (answer.key != 0)
        {
            EXPECT_FALSE(Boxes()[0].shownAt.IsEmpty()) << "the box was on screen";
        }
    }
    // Whether the fields show `record`'s values, whatever their text.
    bool FieldsShow(const Prvek* record)
    {
        SaveTexts texts;
        texts.zpozdeni = frame->WxEdit4->GetValue();
        texts.trvani = frame->WxEdit3->GetValue();
        texts.rozsahOd = frame->WxEdit1->GetValue();
        texts.rozsahDo = frame->WxEdit2->GetValue();
        return !WouldChange(*record, texts, frame->WxChoice1->GetSelection());
    }
    // The fan chosen, and each text given typed into its field: the delay,
    // the duration, the range's bounds.
    void TypeIntoTheFan(const char* delay, const char* duration = nullptr, const char* from = nullptr,
                        const char* to = nullptr)
    {
        Click(frame->WxButton5);
        const std::pair<wxTextCtrl*, const char*> typed[] = {
            {frame->WxEdit4, delay}, {frame->WxEdit3, duration}, {frame->WxEdit1, from}, {frame->WxEdit2, to}};
        for (const auto& field : typed)
            if (field.second != nullptr)
                TypeInto(field.first, field.second);
    }
    // A close request as the window manager's key for it sends it.
    void RequestClose() { PressKey(WXK_F4, wxMOD_ALT); }
    bool WindowGone()
    {
        if (!PumpUntil([] { return wxTopLevelWindows.empty(); }, 5000))
            return false;
        frame = nullptr;
        return true;
    }
    // A close request that asks about the fan and gets `answer`: the window
    // goes after that one question, which gave `result`, and opens again on
    // the same settings.
    void CloseAnswered(BoxAnswer answer, int result)
    {
        Boxes().clear();
        ExpectBox(kQuestionOfTheFan);
        MessageRecorder::Instance().answers.push_back(answer);
        RequestClose();
        ASSERT_TRUE(WindowGone()) << "the answer closes the window";
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0].result, result);
        OpenWindow();
    }

private:
    ScopedLocale m_locale{LC_ALL, "C"};
};

// Typed and not saved, then uploaded: the house gets what the fields show,
// and the record and the file keep it.
TEST_F(UnsavedFieldsTest, UploadSavesWhatTheFieldsShowFirst)
{
    Pty house;
    PortMapping com1(1, house.path());
    TypeIntoTheFan("99", "12,5", "-7.25");
    ChooseEntry(frame->WxChoice1, 1);
    Click(frame->WxButton8);
    const Received received = Decode(house.Read(197));
    ASSERT_EQ(received.error, "");
    EXPECT_EQ(received.blocks[4].zpozdeni, 99.0);
    EXPECT_EQ(received.blocks[4].trvani, 12.5);
    EXPECT_EQ(received.blocks[4].senzor, 2);
    EXPECT_EQ(received.blocks[4].rozsahOd, -7.25);
    EXPECT_EQ(received.blocks[4].rozsahDo, 25.0);
    EXPECT_EQ(received.blocks[0].zpozdeni, 0.0) << "the others as they were";
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(frame->prvek5->zpozdeni, 99.0f);
    EXPECT_EQ(frame->prvek5->senzor, 2);
    EXPECT_NE(frame->GetTitle().Find(U("nahráno do domku")), wxNOT_FOUND) << frame->GetTitle();

    Restart();
    EXPECT_EQ(frame->prvek5->zpozdeni, 99.0f) << "the upload's save is in the file";
    EXPECT_EQ(frame->prvek5->rozsahOd, -7.25f);
}

// A value the save refuses stops the upload: the save's box, and nothing
// sent; what the save stored before it stays stored, and the box says so.
TEST_F(UnsavedFieldsTest, RefusedValueAtUploadSendsNothing)
{
    Pty house;
    PortMapping com1(1, house.path());
    TypeIntoTheFan("42", "abc");
    ExpectBox("Byl zadan spatny format cisla Trvani !");
    Click(frame->WxButton8);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].caption, "Message");
    EXPECT_EQ(Boxes()[0].style & (wxOK | wxCANCEL | wxYES_NO | wxCENTRE), wxOK | wxCENTRE);
    EXPECT_EQ(Boxes()[0].parent, frame);
    EXPECT_EQ(Boxes()[0].extended,
              U("Povolený rozsah: -1 až 300. Uloženo: zpoždění 42. Ostatní hodnoty zůstaly beze změny."));
    EXPECT_EQ(house.Drain(300), "") << "nothing is sent";
    EXPECT_FALSE(serial->IsOpened());
    EXPECT_EQ(frame->prvek5->zpozdeni, 42.0f);
    EXPECT_EQ(frame->prvek5->trvani, -1.0f);
    EXPECT_EQ(frame->WxEdit3->GetValue(), "abc") << "the fields keep what was typed";

    // Corrected, the next click uploads.
    Boxes().clear();
    TypeInto(frame->WxEdit3, "5");
    Click(frame->WxButton8);
    const Received received = Decode(house.Read(197));
    ASSERT_EQ(received.error, "");
    EXPECT_EQ(received.blocks[4].zpozdeni, 42.0);
    EXPECT_EQ(received.blocks[4].trvani, 5.0);
    EXPECT_TRUE(Boxes().empty());
}

// A refused Uložit keeps its message and caption; under them it gives the
// range and what was stored, numbers with the user's decimal separator.
TEST_F(UnsavedFieldsTest, RefusedSaveSaysTheRangeAndWhatWasStored)
{
    ScopedLocale czech(LC_ALL, kCzechLocale);
    ASSERT_TRUE(czech.ok());
    TypeIntoTheFan("7,5", "0.25", "-50,5");
    ExpectBox("Byl zadan spatny rozsah cisla Rozsah od !");
    Click(frame->WxButton9);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].caption, "Message");
    EXPECT_EQ(Boxes()[0].extended, U("Povolený rozsah: -50 až 100. Uloženo: zpoždění 7,5, trvání 0,25. Ostatní "
                                     "hodnoty zůstaly beze změny."));
}

// Another actuator while the fields hold a change: the question, and each
// answer does what it says. Enter and Escape are real key presses in the
// real box; discarding, which has no key of its own, is the hook's answer.
TEST_F(UnsavedFieldsTest, SwitchingAsksAndEachAnswerHolds)
{
    const struct
    {
        const char* name;
        BoxAnswer answer;
        const char* delay;   // typed into the fan's delay
        int result;          // what the box answered
        bool switched;
        float stored;        // the fan's delay afterwards
    } cases[] = {
        {"Enter saves", {wxID_NONE, WXK_RETURN}, "77", wxID_YES, true, 77.0f},
        {"Escape stays", {wxID_NONE, WXK_ESCAPE}, "78", wxID_CANCEL, false, 77.0f},
        {"discard", {wxID_NO, 0}, "79", wxID_NO, true, 77.0f},
        {"stay", {wxID_CANCEL, 0}, "80", wxID_CANCEL, false, 77.0f},
        {"save", {wxID_YES, 0}, "81", wxID_YES, true, 81.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Click(frame->WxButton5);   // the fan again, its stored values shown
        ASSERT_TRUE(Boxes().empty());
        ASSERT_NO_FATAL_FAILURE(TypeAndAnswerTheQuestion(c.delay, frame->WxButton3, c.answer, c.result));
        EXPECT_EQ(frame->vybranyPrvek, c.switched ? frame->prvek3 : frame->prvek5);
        EXPECT_EQ(frame->WxButton3->UseBackgroundColour(), c.switched);
        EXPECT_EQ(frame->WxButton5->UseBackgroundColour(), !c.switched);
        EXPECT_EQ(frame->prvek5->zpozdeni, c.stored);
        EXPECT_EQ(frame->prvek3->zpozdeni, 0.0f);
        if (c.switched)
        {
            EXPECT_TRUE(FieldsShow(frame->prvek3)) << "the new one's values, not \"" << frame->WxEdit4->GetValue()
                                                   << "\"";
        }
        else
        {
            EXPECT_EQ(frame->WxEdit4->GetValue(), c.delay) << "the typed text stays";
        }
        Boxes().clear();
        if (!c.switched)
        {
            // The selected one again asks too; discarded, its stored values show.
            ExpectBox(kQuestionOfTheFan);
            AnswerNext(wxID_NO);
            Click(frame->WxButton5);
            ASSERT_EQ(Boxes().size(), 1u);
            EXPECT_TRUE(FieldsShow(frame->prvek5));
            Boxes().clear();
        }
    }
}

// A click on the actuator that is already selected, while its fields hold a
// change, asks the same question; each answer does what it says, and the
// fan stays selected.
TEST_F(UnsavedFieldsTest, ClickOnTheSelectedOneAsksAndEachAnswerHolds)
{
    const struct
    {
        const char* name;
        BoxAnswer answer;
        const char* delay;   // typed into the fan's delay
        int result;
        float stored;        // the fan's delay afterwards
        const char* shown;   // the delay field afterwards
    } cases[] = {
        {"Enter saves", {wxID_NONE, WXK_RETURN}, "77", wxID_YES, 77.0f, "77"},
        {"Escape stays", {wxID_NONE, WXK_ESCAPE}, "78", wxID_CANCEL, 77.0f, "78"},
        {"discard", {wxID_NO, 0}, "79", wxID_NO, 77.0f, "77"},
        {"stay", {wxID_CANCEL, 0}, "80", wxID_CANCEL, 77.0f, "80"},
        {"save", {wxID_YES, 0}, "123.456", wxID_YES, 123.46f, "123.46"},
    };
    Click(frame->WxButton5);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(TypeAndAnswerTheQuestion(c.delay, frame->WxButton5, c.answer, c.result));
        EXPECT_EQ(frame->vybranyPrvek, frame->prvek5);
        EXPECT_TRUE(frame->WxButton5->UseBackgroundColour());
        EXPECT_EQ(frame->prvek5->zpozdeni, c.stored);
        EXPECT_EQ(frame->WxEdit4->GetValue(), c.shown);
        const bool stays = c.result == wxID_CANCEL;
        EXPECT_EQ(frame->GetTitle().StartsWith("*"), stays) << frame->GetTitle();
        Boxes().clear();
        if (stays)
        {
            // The edit is still there: the next click asks again.
            ExpectBox(kQuestionOfTheFan);
            AnswerNext(wxID_NO);
            Click(frame->WxButton5);
            ASSERT_EQ(Boxes().size(), 1u);
            EXPECT_EQ(frame->WxEdit4->GetValue(), "77");
            Boxes().clear();
        }
        // Without a change a click asks nothing.
        Click(frame->WxButton5);
        EXPECT_TRUE(Boxes().empty());
    }
}

// The title begins with "*" while the fields hold what a save would store
// differently from the selected record, and only then: the same value in
// another text, or one the message rounds to the stored value, is no change.
TEST_F(UnsavedFieldsTest, TitleMarksUnsavedFields)
{
    const auto marked = [this] { return frame->GetTitle().StartsWith("*"); };
    EXPECT_EQ(frame->GetTitle(), "Velmo");
    TypeInto(frame->WxEdit4, "5");
    EXPECT_FALSE(marked()) << "nothing selected, nothing to save";
    Click(frame->WxButton5);
    EXPECT_EQ(frame->GetTitle(), "Velmo");
    const struct
    {
        wxTextCtrl* field;
        const char* text;
        bool marked;
    } steps[] = {
        {frame->WxEdit4, "5", true},     {frame->WxEdit4, "0.0", false}, {frame->WxEdit4, "x", true},
        {frame->WxEdit4, "0", false},    {frame->WxEdit2, "25.5", true}, {frame->WxEdit2, "25.004", false},
        {frame->WxEdit2, "2.5e1", false}, {frame->WxEdit1, "", true},    {frame->WxEdit1, "20", false},
    };
    for (const auto& step : steps)
    {
        TypeInto(step.field, step.text);
        EXPECT_EQ(marked(), step.marked) << step.text << ": " << frame->GetTitle();
    }
    ChooseEntry(frame->WxChoice1, 0);
    EXPECT_TRUE(marked()) << "another sensor";
    ChooseEntry(frame->WxChoice1, 3);
    EXPECT_EQ(frame->GetTitle(), "Velmo");

    // Saved, the mark goes; the title then tells what the house has.
    TypeInto(frame->WxEdit2, "-49.99");
    EXPECT_TRUE(marked());
    Click(frame->WxButton9);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(frame->GetTitle(), U("Velmo – změny nenahrány do domku"));
    EXPECT_EQ(frame->WxEdit2->GetValue(), "-50") << "shown as kept";
    TypeInto(frame->WxEdit2, "-49.999");
    EXPECT_FALSE(marked()) << "stores -50 again";
    TypeInto(frame->WxEdit2, "-49.9");
    EXPECT_TRUE(marked());
    // Another actuator, the change discarded: no mark.
    ExpectBox(kQuestionOfTheFan);
    AnswerNext(wxID_NO);
    Click(frame->WxButton2);
    EXPECT_EQ(frame->GetTitle(), U("Velmo – změny nenahrány do domku"));
}

// No question when the fields store what the record holds ("20" for 20),
// when nothing is selected, and on a click of the selected actuator; a
// save the answer asks for that is refused keeps the selection.
TEST_F(UnsavedFieldsTest, QuestionOnlyForARealChange)
{
    TypeIntoTheFan("0.0", "-1", "20", "2.5e1");
    Click(frame->WxButton2);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(frame->vybranyPrvek, frame->prvek2);

    // A text the save would refuse is a change; saving it is refused, with
    // its box, and the fan stays selected.
    TypeIntoTheFan("5", nullptr, nullptr, "x");
    ExpectBox(kQuestionOfTheFan);
    AnswerNext(wxID_YES);
    ExpectBox("Byl zadan spatny format cisla Rozsah do !");
    Click(frame->WxButton6);
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(frame->vybranyPrvek, frame->prvek5) << "a refused save does not switch";
    EXPECT_EQ(frame->prvek5->zpozdeni, 5.0f) << "what it stored before the refusal";
    EXPECT_EQ(frame->WxEdit2->GetValue(), "x");
}

// Closing while the fields hold a change asks too: staying keeps the window,
// discarding closes it without the change, saving closes it with the change
// in the file. A close that cannot be refused does not ask.
TEST_F(UnsavedFieldsTest, ClosingAsksAndEachAnswerHolds)
{
    TypeIntoTheFan("55");
    ExpectBox(kQuestionOfTheFan);
    AnswerNextWithKey(WXK_ESCAPE);
    RequestClose();
    ASSERT_TRUE(PumpUntil([this] { return !Boxes().empty(); }, 5000)) << "the close request asks";
    ExpectQuestion(Boxes()[0]);
    EXPECT_EQ(Boxes()[0].result, wxID_CANCEL);
    // The handler has ended with the box: a window it destroyed would be
    // hidden and waiting for deletion, or gone, by now.
    if (wxTopLevelWindows.empty())
    {
        frame = nullptr;
        FAIL() << "Escape stays, but the window was closed";
    }
    ASSERT_TRUE(frame->IsShown() && !wxPendingDelete.Member(frame)) << "Escape stays";
    EXPECT_EQ(frame->WxEdit4->GetValue(), "55");

    {
        SCOPED_TRACE("discarding closes");
        ASSERT_NO_FATAL_FAILURE(CloseAnswered({wxID_NO, 0}, wxID_NO));
        EXPECT_EQ(frame->prvek5->zpozdeni, 0.0f) << "the change was discarded";
    }

    SCOPED_TRACE("Enter saves and closes");
    TypeIntoTheFan("56");
    ASSERT_NO_FATAL_FAILURE(CloseAnswered({wxID_NONE, WXK_RETURN}, wxID_YES));
    EXPECT_EQ(frame->prvek5->zpozdeni, 56.0f) << "the change was saved";

    Boxes().clear();
    TypeIntoTheFan("57");
    frame->Close(true);
    ASSERT_TRUE(WindowGone()) << "a forced close";
    EXPECT_TRUE(Boxes().empty()) << "asks nothing";
    OpenWindow();
    EXPECT_EQ(frame->prvek5->zpozdeni, 56.0f);
}

// The box about a settings file that cannot be read comes once the window
// is on screen where it stays, centred over it. The window manager frames
// a process's first window with a guessed title bar, and the window is
// then sized and centred again; so this test starts the program's first
// window itself, as a run of the program does (ctest runs it in a process
// of its own).
TEST(StartBox, UnreadableFileBoxStandsOverTheWindow)
{
    SettingsFolder settingsFolder;
    const std::string folder = settingsFolder.path() + "/velmo";
    ASSERT_TRUE(wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    {
        std::ofstream out(folder + "/settings.ini", std::ios::binary);
        out << "[actuator1]\ndelay = soon\n";
    }
    MessageRecorder& recorder = MessageRecorder::Instance();
    recorder.boxes.clear();
    recorder.expected = {U("V souboru nastavení ") + MessageRecorder::kAnyRest};
    recorder.answers = {BoxAnswer{wxID_NONE, WXK_RETURN}};
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    ASSERT_TRUE(wxTheApp->CallOnInit());
    std::setlocale(LC_ALL, locale.c_str());
    VelmoFrm* frame = dynamic_cast<VelmoFrm*>(wxTheApp->GetTopWindow());
    ASSERT_NE(frame, nullptr);
    const bool came = PumpUntil([&recorder] { return !recorder.boxes.empty(); }, 5000);
    EXPECT_TRUE(came) << "the box comes once the window is up";
    EXPECT_TRUE(recorder.expected.empty());
    if (came)
    {
        const RecordedBox& box = recorder.boxes[0];
        EXPECT_EQ(box.parent, frame);
        EXPECT_EQ(box.result, wxID_OK) << "Enter closes it";
        EXPECT_FALSE(box.shownAt.IsEmpty()) << "the box was on screen";
        // The window stood where it stays, and the box over its middle:
        // GTK centres the box's outer frame on the window's content, so the
        // two centres differ by at most the title bar.
        EXPECT_EQ(frame->GetSize(), wxSize(layout::kFrameWidth, layout::kFrameHeight));
        EXPECT_EQ(box.parentAt.GetPosition(), frame->ClientToScreen(wxPoint(0, 0)));
        const int titleBar = frame->GetSize().y - frame->GetClientSize().y;
        const wxPoint boxCentre = box.shownAt.GetPosition() + wxPoint(box.shownAt.width / 2, box.shownAt.height / 2);
        const wxPoint frameCentre =
            box.parentAt.GetPosition() + wxPoint(box.parentAt.width / 2, box.parentAt.height / 2);
        EXPECT_LE(std::abs(boxCentre.x - frameCentre.x), 1)
            << "box at " << box.shownAt.x << ", " << box.shownAt.y << ", window at " << box.parentAt.x << ", "
            << box.parentAt.y;
        EXPECT_LE(std::abs(boxCentre.y - frameCentre.y), titleBar)
            << "box at " << box.shownAt.x << ", " << box.shownAt.y << ", window at " << box.parentAt.x << ", "
            << box.parentAt.y;
    }
    recorder.expected.clear();
    recorder.answers.clear();
    frame->Destroy();
    EXPECT_TRUE(PumpUntil([] { return wxTopLevelWindows.empty(); }));
}

// A window grown with its text beyond its screen's work area (twice the
// text on 1024 × 768: window_tests_small_screen) stands inside the work
// area, and Tab reaches every control, each scrolled into view when it
// gets the focus. Where the grown window fits, it is not made smaller.
TEST_F(WindowTest, GrownWindowFitsItsScreen)
{
    const int display = wxDisplay::GetFromWindow(frame);
    const wxRect work = wxDisplay(display == wxNOT_FOUND ? 0 : display).GetClientArea();
    const wxSize content = frame->WxPanel1->GetSize();
    if (content.x < work.width - 40 && content.y < work.height - 80)
    {
        EXPECT_EQ(frame->GetClientSize(), content) << "a window that fits shows all of its content";
        GTEST_SKIP() << "the window fits the work area " << work.width << "x" << work.height;
    }
    EXPECT_TRUE(work.Contains(frame->GetScreenRect()))
        << "window " << frame->GetScreenRect().x << "," << frame->GetScreenRect().y << " "
        << frame->GetScreenRect().width << "x" << frame->GetScreenRect().height << " in " << work.width << "x"
        << work.height;
    wxWindow* view = frame->WxPanel1->GetParent();
    ASSERT_NE(view, frame) << "the content scrolls";
    const std::vector<wxWindow*> controls = {
        frame->WxButton1, frame->WxButton2, frame->WxButton3, frame->WxButton4, frame->WxButton5,
        frame->WxButton6, frame->WxButton7, frame->WxChoice1, frame->WxEdit1,   frame->WxEdit2,
        frame->WxEdit3,   frame->WxEdit4,   frame->WxButton8, frame->WxButton9, frame->WxChoice2};
    std::set<wxWindow*> reached;
    frame->WxButton1->SetFocus();
    ASSERT_TRUE(PumpUntil([this] { return HasFocus(frame->WxButton1); }));
    wxWindow* last = frame->WxButton1;
    for (int presses = 0; presses < 40 && reached.size() < controls.size(); ++presses)
    {
        wxWindow* focused = nullptr;
        for (wxWindow* control : controls)
            if (HasFocus(control))
                focused = control;
        ASSERT_NE(focused, nullptr) << "focus on " << FocusName(frame);
        reached.insert(focused);
        const auto inView = [view, focused] {
            return view->GetScreenRect().Contains(focused->GetScreenRect());
        };
        EXPECT_TRUE(PumpUntil(inView)) << focused->GetName() << " is out of view";
        last = focused;
        PressKey(WXK_TAB);
        ASSERT_TRUE(PumpUntil([last] { return !HasFocus(last); })) << "Tab left " << last->GetName();
    }
    EXPECT_EQ(reached.size(), controls.size()) << "Tab reaches every control";
}
