// window_main.cpp: the test program for the window, with the toolkit started once.

#include "window_fixture.h"

#include "window/Layout.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/display.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include <gtk/gtk.h>

#include <chrono>
#include <memory>
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include <stdlib.h>

// Starts the toolkit by hand in main, registers one process-wide hook for modal dialogs and runs
// the tests with no main loop of its own: events are handled while PumpUntil polls. The fixture
// queues expected texts and answers in the recorder, sends input through the X server and pumps
// until its effect shows. A box opened by a handler reaches Enter, which matches it against those
// queues and either answers at once or lets it show, with a timer to press the key; Exit then
// records it. SetUp empties the recorder, since it outlives each test, and TearDown reports what
// is left over.
const wxString MessageRecorder::kAnyRest = wxT("\u2026");

MessageRecorder& MessageRecorder::Instance()
{
    static MessageRecorder recorder;
    return recorder;
}

namespace
{

// The place of a shown GTK window's content on screen, without the window
// manager's frame.
wxRect ScreenRectOf(GtkWidget* widget)
{
    GdkWindow* window = widget != NULL ? gtk_widget_get_window(widget) : NULL;
    // A widget that is not yet realized has no GDK window; the result is then an empty rectangle,
    // the same as for a box that was not shown for real.
    if (window == NULL)
        return wxRect();
    int x = 0;
    int y = 0;
    gdk_window_get_origin(window, &x, &y);
    return wxRect(x, y, gdk_window_get_width(window), gdk_window_get_height(window));
}

// Answers a box that shows for real: once it is mapped and has the focus,
// notes where it and its parent stand and presses the key. A box still up
// five seconds after it came fails the test and is closed.
class KeyAnswer : public wxTimer
{
public:
    // The timer keeps a reference to the record, so the record must outlive it; Enter therefore
    // passes the namespace-level keyAnswered and not its local box. The five seconds count from
    // here, before the box is up.
    KeyAnswer(wxDialog* dialog, int key, RecordedBox& box)
        : m_dialog(dialog), m_key(key), m_box(box), m_end(std::chrono::steady_clock::now() + std::chrono::seconds(5))
    {
        // Enter returns before the box shows, so these ticks arrive in the box's own modal loop,
        // while the test's code waits inside ShowModal.
        Start(10);
    }
    void Notify() override
    {
        GtkWidget* widget = m_dialog->GetHandle();
        // The key is pressed only once the window is active, as it would otherwise go to whatever
        // has the focus. m_pressed keeps later ticks from pressing again, while they still watch
        // the deadline.
        if (!m_pressed && widget != NULL && gtk_widget_get_mapped(widget) && GTK_IS_WINDOW(widget) &&
            gtk_window_is_active(GTK_WINDOW(widget)))
        {
            m_box.shownAt = ScreenRectOf(widget);
            if (m_dialog->GetParent() != NULL)
                m_box.parentAt = ScreenRectOf(m_dialog->GetParent()->GetHandle());
            m_pressed = true;
            // Connected before the key is sent, so that the response the key causes is caught.
            g_signal_connect(widget, "response", G_CALLBACK(OnResponse), &m_box);
            wxUIActionSimulator().Char(m_key);
        }
        else if (std::chrono::steady_clock::now() > m_end && widget != NULL && GTK_IS_DIALOG(widget))
        {
            ADD_FAILURE() << "the box \"" << m_box.text << "\" was still up after 5 s"
                          << (m_pressed ? " and the key press" : " (it never had the focus)");
            // Stopped first, so that the failure is reported once even if the box takes a while to
            // go.
            Stop();
            // Ends the modal loop so that the test run can go on. If the key had been pressed,
            // OnResponse records this as wxID_CANCEL; if not, the result stays 0.
            gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_DELETE_EVENT);
        }
    }

private:
    // What ShowModal makes of the GTK dialog's response.
    static void OnResponse(GtkDialog*, gint response, gpointer box)
    {
        int& result = static_cast<RecordedBox*>(box)->result;
        switch (response)
        {
        case GTK_RESPONSE_YES: result = wxID_YES; break;
        case GTK_RESPONSE_NO: result = wxID_NO; break;
        case GTK_RESPONSE_OK: result = wxID_OK; break;
        default: result = wxID_CANCEL; break;
        }
    }

    wxDialog* m_dialog;
    int m_key;
    RecordedBox& m_box;
    std::chrono::steady_clock::time_point m_end;
    bool m_pressed = false;
};

// Set only while a box is being answered by a key; Exit takes it as the sign that a record is
// waiting in keyAnswered.
std::unique_ptr<KeyAnswer> keyAnswer;
RecordedBox keyAnswered;

}  // namespace

// The toolkit calls this at the start of ShowModal. Returning wxID_NONE lets the dialog show; any
// other value becomes ShowModal's result without a window appearing.
int MessageRecorder::Enter(wxDialog* dialog)
{
    RecordedBox box;
    if (wxMessageDialog* message = dynamic_cast<wxMessageDialog*>(dialog))
    {
        box.text = message->GetMessage();
        box.extended = message->GetExtendedMessage();
        box.caption = message->GetCaption();
        box.style = message->GetMessageDialogStyle();
        if ((box.style & wxYES_NO) && (box.style & wxCANCEL))
        {
            box.yesLabel = message->GetYesLabel();
            box.noLabel = message->GetNoLabel();
            box.cancelLabel = message->GetCancelLabel();
        }
    }
    else
    {
        // Other dialogs are matched too, so a test that expects one must give this prefix and the
        // title.
        box.text = wxT("(not a message box) ") + dialog->GetTitle();
        box.style = 0;
    }
    box.parent = dialog->GetParent();
    box.busyCursor = wxIsBusy();
    wxString start;
    // Only the front entry is compared, which enforces the order. With "Saved at " plus kAnyRest
    // in front, EndsWith leaves "Saved at " in start, and a box "Saved at 10:15" matches. After a
    // mismatch the entry stays queued, so TearDown reports it as well unless a later box matches
    // it.
    if (!expected.empty() &&
        (expected.front() == box.text || (expected.front().EndsWith(kAnyRest, &start) && box.text.StartsWith(start))))
        expected.pop_front();
    else
        ADD_FAILURE() << "unexpected message box \"" << box.text << "\" (caption \"" << box.caption
                      << "\", extended message \"" << box.extended << "\")"
                      << (expected.empty() ? wxString() : wxT(", expected \"") + expected.front() + wxT("\""));
    // An answer is used up by each box, even an unexpected one, so answers pair with boxes
    // strictly by order.
    const BoxAnswer answer = answers.empty() ? BoxAnswer{wxID_OK, 0} : answers.front();
    if (!answers.empty())
        answers.pop_front();
    box.result = answer.result;
    // Runs before the box is added to boxes, so a callback that looks there finds only the earlier
    // ones. For a key answer the dialog is not on screen yet either.
    if (whileShown)
        whileShown();
    if (answer.key != 0)
    {
        // The box shows; Exit records it with what ShowModal returned.
        keyAnswered = box;
        keyAnswered.result = 0;
        keyAnswer.reset(new KeyAnswer(dialog, answer.key, keyAnswered));
        return wxID_NONE;
    }
    boxes.push_back(box);
    return answer.result;
}

// Boxes answered without showing were already recorded by Enter; only one answered by a key is
// added here, once its result is known.
void MessageRecorder::Exit(wxDialog*)
{
    if (!keyAnswer)
        return;
    // Destroying the timer stops it, so no tick can reach the dialog after its ShowModal has
    // ended.
    keyAnswer.reset();
    boxes.push_back(keyAnswered);
}

bool HasFocus(wxWindow* window)
{
    if (wxWindow::FindFocus() == window)
        return true;
    // Asks GTK for the focus widget of the whole window and accepts it if it is the control's own
    // widget or lies inside it.
    GtkWidget* toplevel = gtk_widget_get_toplevel(window->GetHandle());
    GtkWidget* focus = GTK_IS_WINDOW(toplevel) ? gtk_window_get_focus(GTK_WINDOW(toplevel)) : NULL;
    return focus != NULL && (focus == window->GetHandle() || gtk_widget_is_ancestor(focus, window->GetHandle()));
}

wxString FocusName(wxWindow* frame)
{
    for (wxWindow* w : frame->GetChildren())
    {
        // A container also counts as focused when a control inside it is, so only a window without
        // children gives its name; for the others the search goes deeper.
        if (HasFocus(w) && w->GetChildren().empty())
            return w->GetName();
        const wxString inner = FocusName(w);
        if (!inner.empty())
            return inner;
    }
    return wxString();
}

bool PumpUntil(const std::function<bool()>& done, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;)
    {
        // Events are handled before the first check, so even a wait of 0 ms makes one round. A
        // handler runs to its end inside this call, including any modal box it opens, and the time
        // limit is not looked at meanwhile.
        wxTheApp->Yield(true);
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        wxMilliSleep(5);
    }
}

SettingsFolder::SettingsFolder()
{
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // Unset and set-but-empty are kept apart, so that the destructor can restore exactly what was
    // there.
    m_wasSet = saved != nullptr;
    if (m_wasSet)
        m_saved = saved;
    // mkdtemp writes the final name over the X's, so this must be a writable array. On failure the
    // path stays empty, which WindowTest::SetUp checks.
    char name[] = "/tmp/velmo-settings-XXXXXX";
    if (::mkdtemp(name) != nullptr)
        m_path = name;
    ::setenv("XDG_CONFIG_HOME", m_path.c_str(), 1);
}

SettingsFolder::~SettingsFolder()
{
    // These objects nest: main holds one around the whole run and each fixture its own inside it.
    // Each puts back the value it found, so they must end in reverse order.
    if (m_wasSet)
        ::setenv("XDG_CONFIG_HOME", m_saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    if (!m_path.empty())
        wxFileName::Rmdir(m_path, wxPATH_RMDIR_RECURSIVE);
}

namespace
{

// Whether the frame stands in the middle of its display's work area (to a
// pixel), as Centre puts it.
bool IsCentred(const wxFrame* frame)
{
    // For a work area of 1920x1000 at 0,0 and a frame of 800x600, the centred place is 560,200,
    // and 559 to 561 by 199 to 201 passes.
    const wxRect area = wxDisplay(frame).GetClientArea();
    const wxPoint centred = area.GetPosition() + wxPoint((area.width - frame->GetSize().x) / 2,
                                                         (area.height - frame->GetSize().y) / 2);
    const wxPoint at = frame->GetPosition();
    return std::abs(at.x - centred.x) <= 1 && std::abs(at.y - centred.y) <= 1;
}

}  // namespace

// A derived fixture must call this before it sets whileShown or queues anything, as UploadTest
// does, because the recorder is emptied here. It is emptied before the window opens, so a box that
// comes up during opening counts as unexpected.
void WindowTest::SetUp()
{
    ASSERT_FALSE(settingsFolder.path().empty()) << "a settings folder of the test's own";
    Boxes().clear();
    MessageRecorder::Instance().expected.clear();
    MessageRecorder::Instance().answers.clear();
    MessageRecorder::Instance().whileShown = nullptr;
    OpenWindow();
}

void WindowTest::Restart()
{
    frame->Destroy();
    // Destroy only schedules the deletion of a top-level window; the events pumped here carry it
    // out, so the old window is gone before the new one starts.
    ASSERT_TRUE(PumpUntil([] { return wxTopLevelWindows.empty(); }));
    frame = nullptr;
    OpenWindow();
}

void WindowTest::OpenWindow()
{
    frame = new VelmoFrm(NULL, start);
    frame->Show(true);
    ASSERT_TRUE(PumpUntil([this] { return frame->IsShownOnScreen() && frame->IsActive(); }, 5000))
        << "the window must be mapped and active (is a window manager running?)";
    // The window manager has given it its size once it has it back, and has
    // put it in the middle of the screen, the look's last move of it (until
    // then the frame's and its controls' screen places need not agree).
    EXPECT_TRUE(PumpUntil([this] { return frame->GetSize() == frame->OuterSize(); })) << "the window has its size";
    EXPECT_TRUE(PumpUntil([this] { return IsCentred(frame); })) << "the window is centred, at " << frame->GetPosition().x
                                                                 << ", " << frame->GetPosition().y;
}

void WindowTest::TearDown()
{
    MessageRecorder& recorder = MessageRecorder::Instance();
    for (const wxString& text : recorder.expected)
        ADD_FAILURE() << "the message box \"" << text << "\" was expected but did not show";
    recorder.expected.clear();
    for (const BoxAnswer& answer : recorder.answers)
        ADD_FAILURE() << "an answer was given for a box that did not show (" << answer.result << ", key "
                      << answer.key << ")";
    recorder.answers.clear();
    recorder.whileShown = nullptr;
    // No window exists if SetUp stopped at the settings folder.
    if (frame == nullptr)
        return;
    frame->Destroy();
    PumpUntil([] { return wxTopLevelWindows.empty(); });
    frame = nullptr;
}

namespace
{

// Whether a button reported its click; the event goes on to the window.
struct ClickSeen
{
    void OnClick(wxCommandEvent& event)
    {
        seen = true;
        // Without Skip the event would end here, and the window's own handler for the button would
        // not run.
        event.Skip();
    }
    bool seen = false;
};

}  // namespace

// For a button, the handler has finished when this returns, so a test can check its effects on the
// next line. The click goes to the centre of the control, which must not be covered there.
void WindowTest::Click(wxWindow* window)
{
    wxUIActionSimulator input;
    const wxPoint target =
        window->GetScreenRect().GetPosition() + wxPoint(window->GetSize().x / 2, window->GetSize().y / 2);
    input.MouseMove(target);
    // The click lands wherever the pointer is, so its arrival is awaited first.
    EXPECT_TRUE(PumpUntil([target] { return wxGetMousePosition() == target; })) << "the pointer is on "
                                                                                 << window->GetName();
    // The click has arrived once a button reports it (its handler has run by
    // then), or once any other control has the focus.
    wxButton* button = dynamic_cast<wxButton*>(window);
    ClickSeen click;
    if (button != nullptr)
        button->Bind(wxEVT_BUTTON, &ClickSeen::OnClick, &click);
    input.MouseClick();
    EXPECT_TRUE(PumpUntil([&click, button, window] { return button != nullptr ? click.seen : HasFocus(window); }))
        << "the click on " << window->GetName() << " arrived";
    // The handler is bound to a local object, so it must be removed before that object goes out of
    // scope.
    if (button != nullptr)
        button->Unbind(wxEVT_BUTTON, &ClickSeen::OnClick, &click);
}

// Returns without waiting for the key to take effect; the caller has to pump until it sees the
// result.
void WindowTest::PressKey(int keycode, int modifiers)
{
    wxUIActionSimulator input;
    input.Char(keycode, modifiers);
}

void WindowTest::TypeInto(wxTextCtrl* field, const char* text)
{
    Click(field);
    ASSERT_TRUE(PumpUntil([field] { return HasFocus(field); })) << field->GetName();
    field->SelectAll();
    wxUIActionSimulator input;
    // Typing an empty text would send no key and leave the selected text in place, so Delete
    // clears it.
    if (*text == '\0')
        input.Char(WXK_DELETE);
    else
        input.Text(text);
    ASSERT_TRUE(PumpUntil([field, text] { return field->GetValue() == wxString::FromUTF8(text); }))
        << field->GetName() << " shows \"" << field->GetValue() << "\", typed \"" << text << "\"";
}

void WindowTest::ChooseEntry(wxChoice* list, int index)
{
    list->SetFocus();
    ASSERT_TRUE(PumpUntil([list] { return HasFocus(list); })) << list->GetName();
    wxUIActionSimulator input;
    // Home makes the result independent of the entry chosen before; index then counts from 0, so 8
    // means eight presses of Down and the ninth entry.
    input.Char(WXK_HOME);
    for (int i = 0; i < index; ++i)
        input.Char(WXK_DOWN);
    ASSERT_TRUE(PumpUntil([list, index] { return list->GetSelection() == index; }))
        << list->GetName() << " shows entry " << list->GetSelection() << ", wanted " << index;
}

void WindowTest::ExpectBox(const char* text)
{
    MessageRecorder::Instance().expected.push_back(wxString::FromUTF8(text));
}

void WindowTest::AnswerNext(int result)
{
    MessageRecorder::Instance().answers.push_back(BoxAnswer{result, 0});
}

void WindowTest::AnswerNextWithKey(int keycode)
{
    // The key decides how Enter handles this answer; the result is only a filler, as the real one
    // comes from the dialog's response.
    MessageRecorder::Instance().answers.push_back(BoxAnswer{wxID_NONE, keycode});
}

void WindowTest::ExpectBoxStartingWith(const std::string& start)
{
    MessageRecorder::Instance().expected.push_back(wxString::FromUTF8(start.c_str()) + MessageRecorder::kAnyRest);
}

std::vector<wxString> WindowTest::BoxTexts() const
{
    std::vector<wxString> texts;
    for (const RecordedBox& box : MessageRecorder::Instance().boxes)
        texts.push_back(box.text);
    return texts;
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (as ctest does when it finds them) needs no display.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    if (!wxEntryStart(argc, argv))
    {
        std::fprintf(stderr, "window_tests: cannot start the toolkit; is DISPLAY set to an X server?\n");
        return 2;
    }
    // Each test deletes its window, and without this the toolkit would take the loss of the last
    // one as the end of the program.
    wxTheApp->SetExitOnFrameDelete(false);
    // The plainest settings, whatever the environment says: no text of the
    // window may depend on them. Tests that want others set them.
    std::setlocale(LC_ALL, "C");
    MessageRecorder::Instance().Register();

    // Tests outside the fixture start windows too: none of them reads or
    // writes the user's own settings.
    int result = 0;
    {
        // The inner block ends this object while the toolkit is still up, since its destructor
        // removes the folder with wxFileName.
        SettingsFolder settings;
        result = RUN_ALL_TESTS();
    }

    MessageRecorder::Instance().Unregister();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
