// window_fixture.h: driving the real main window under an X server.
//
// The test program starts the toolkit once (window_main.cpp). Each test gets
// a fresh main window, shown and placed on screen, and real input through the
// X server's test extension. Message boxes never show: a modal-dialog hook
// records each one and answers OK, or the answer the test gave for it. A
// test can also have a box shown for real and answered with a real key
// press. A test names the boxes it expects, in order, before they come; any
// other box fails the test with its text and caption, and an expected box
// that never came fails it at its end.

#ifndef VELMO_TESTS_WINDOW_FIXTURE_H
#define VELMO_TESTS_WINDOW_FIXTURE_H

#include "window/VelmoFrm.h"

#include <gtest/gtest.h>
#include <wx/modalhook.h>
#include <wx/string.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <ostream>
#include <vector>

// Failure messages show a wxString as its text.
inline void PrintTo(const wxString& text, std::ostream* os)
{
    *os << '"' << text.utf8_str().data() << '"';
}

struct RecordedBox
{
    wxString text;
    wxString extended;   // the extended message under the text; empty if none
    wxString caption;
    long style;
    wxWindow* parent;
    bool busyCursor;   // whether the busy cursor was up while the box was
    // The labels of its buttons when it has Yes, No and Cancel.
    wxString yesLabel;
    wxString noLabel;
    wxString cancelLabel;
    int result = 0;   // what ShowModal returned
    // For a box shown for real: where its content stood on screen once it
    // had the focus, and where its parent's stood then (without the window
    // manager's frames); empty otherwise.
    wxRect shownAt;
    wxRect parentAt;
};

// How the hook answers the next box: with `result`, or, when `key` is not
// 0, by letting the box show and pressing `key` once it has the focus.
struct BoxAnswer
{
    int result;
    int key;
};

class MessageRecorder : public wxModalDialogHook
{
public:
    static MessageRecorder& Instance();
    std::vector<RecordedBox> boxes;
    // The texts of the boxes still to come, in order; a text that ends in
    // kAnyRest stands for every text that begins with the rest of it.
    std::deque<wxString> expected;
    static const wxString kAnyRest;
    // Called from inside Enter, while the box would be up.
    std::function<void()> whileShown;
    // The answers to the next boxes, in order; a box without one is
    // answered OK.
    std::deque<BoxAnswer> answers;

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;
};

// Whether the keyboard focus is on `window` or inside it (a list's focus is
// on the button GTK makes inside it).
bool HasFocus(wxWindow* window);
// The name of the control with the focus, for failure messages.
wxString FocusName(wxWindow* frame);

// Runs the event loop until `done` holds or `ms` milliseconds passed.
bool PumpUntil(const std::function<bool()>& done, int ms = 3000);

// A settings folder of its own: XDG_CONFIG_HOME points into a new
// temporary folder for the life of the object, and the folder is removed
// after.
class SettingsFolder
{
public:
    SettingsFolder();
    ~SettingsFolder();
    SettingsFolder(const SettingsFolder&) = delete;
    SettingsFolder& operator=(const SettingsFolder&) = delete;
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    std::string m_saved;
    bool m_wasSet;
};

class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Closes the window and starts a new one, as a second run would.
    void Restart();
    // Creates the window and waits until it is on screen with its size.
    void OpenWindow();

    // Real input: pointer moves and clicks, keys and text through XTest.
    // A click returns once it has arrived: a button has reported it (and
    // its handler has run), any other control has the focus.
    void Click(wxWindow* window);
    void PressKey(int keycode, int modifiers = 0);
    // Clicks into a text field, selects all of it and types `text` over it.
    void TypeInto(wxTextCtrl* field, const char* text);
    // Picks entry `index` of a list from the keyboard.
    void ChooseEntry(wxChoice* list, int index);

    // Declares the next message box the test expects, by its text (UTF-8).
    void ExpectBox(const char* text);
    // The answer to the next box that comes (wxID_YES, wxID_NO, ...), or
    // the real key press that answers it on screen (WXK_RETURN, ...).
    void AnswerNext(int result);
    void AnswerNextWithKey(int keycode);
    // The same by the beginning of its text, for a text that holds what the
    // test cannot know (a time).
    void ExpectBoxStartingWith(const std::string& start);

    std::vector<RecordedBox>& Boxes() { return MessageRecorder::Instance().boxes; }
    std::vector<wxString> BoxTexts() const;

    // Actuator n's button and record, 1 to 7.
    wxButton* ActuatorButton(int n)
    {
        wxButton* buttons[] = {frame->WxButton1, frame->WxButton2, frame->WxButton3, frame->WxButton4,
                               frame->WxButton5, frame->WxButton6, frame->WxButton7};
        return buttons[n - 1];
    }
    Prvek* Record(int n)
    {
        Prvek* records[] = {frame->prvek1, frame->prvek2, frame->prvek3, frame->prvek4,
                            frame->prvek5, frame->prvek6, frame->prvek7};
        return records[n - 1];
    }

    VelmoFrm* frame = nullptr;
    // How the command line starts the window (OpenWindow, Restart).
    SessionStart start;
    // Every window of a test starts with the settings folder of the test.
    SettingsFolder settingsFolder;
};

#endif
