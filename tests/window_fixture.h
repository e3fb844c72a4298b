// window_fixture.h: driving the real main window under an X server.
//
// The test program starts the toolkit once (window_main.cpp). Each test gets
// a fresh main window, shown and placed on screen, and real input through the
// X server's test extension. Message boxes never show: a modal-dialog hook
// records each one and answers OK. A test names the boxes it expects, in
// order, before they come; any other box fails the test with its text and
// caption, and an expected box that never came fails it at its end.

#ifndef VELMO_TESTS_WINDOW_FIXTURE_H
#define VELMO_TESTS_WINDOW_FIXTURE_H

#include "VelmoFrm.h"

#include <gtest/gtest.h>
#include <wx/modalhook.h>
#include <wx/string.h>

#include <deque>
#include <functional>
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
};

class MessageRecorder : public wxModalDialogHook
{
public:
    static MessageRecorder& Instance();
    std::vector<RecordedBox> boxes;
    // The texts of the boxes still to come, in order.
    std::deque<wxString> expected;
    // Called from inside Enter, while the box would be up.
    std::function<void()> whileShown;

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;
};

// Whether the keyboard focus is on `window` or inside it (a list's focus is
// on the button GTK makes inside it).
bool HasFocus(wxWindow* window);
// The name of the control with the focus, for failure messages.
wxString FocusName(wxWindow* frame);

// Runs the toolkit's event loop for `ms` milliseconds.
void Pump(int ms);
// Runs the event loop until `done` holds or `ms` milliseconds passed.
bool PumpUntil(const std::function<bool()>& done, int ms = 3000);

class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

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

    std::vector<RecordedBox>& Boxes() { return MessageRecorder::Instance().boxes; }
    std::vector<wxString> BoxTexts() const;

    VelmoFrm* frame = nullptr;
};

#endif
