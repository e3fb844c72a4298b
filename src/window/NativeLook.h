// NativeLook.h: how the main window looks and stands on each toolkit.
//
// The form (VelmoFrm.cpp) places its controls at fixed pixels; what each
// toolkit needs to draw them as placed lives here: on GTK a style that lets
// the theme keep to those heights, and the frame's outer size and place once
// the window manager has framed it; on Windows a button that keeps its
// colour under the pointer. Then, on each toolkit: the layout's growth with a
// larger text, access keys, and the names and states that assistive
// technology reads. Elsewhere these do nothing.

#ifndef VELMO_NATIVELOOK_H
#define VELMO_NATIVELOOK_H

#include <wx/button.h>
#include <wx/colour.h>
#include <wx/frame.h>
#include <wx/gdicmn.h>
#include <wx/stattext.h>
#include <wx/string.h>

namespace look
{

// Before the controls are made: the compact style for the frame's controls.
void PrepareFrame(wxFrame* frame);

// After the frame has its size and place: gives it back its outer size
// `outer`, centred, once the window manager has framed it (GTK); moved to a
// monitor of another DPI, grows or shrinks the frame and its controls with
// it (Windows).
void KeepOuterSize(wxFrame* frame, const wxSize& outer);

// How much larger than the standard size the layout was drawn for (the
// toolkit's 10-point text at 96 dpi, or Windows at 96 DPI) the toolkit's
// text is: 1 at that size
// or smaller. Positions and sizes scale by `layout` (a little more than the
// text grew, see TextScaleOf); the headings' point sizes by `font`, as the
// body text's grew.
struct TextScale
{
    double layout;
    double font;
};
TextScale TextScaleOf(wxWindow* window);

// Access keys and what a screen reader says. A `keyed` text is the
// control's own text with "&" before its access key ("&Uložit"); the text
// the control shows and reports stays as it is, the key letter is
// underlined by the toolkit while Alt is held.

// The label's access key moves the focus to `field`, and the label is what
// names `field` for assistive technology; `name` is the name it speaks.
// Called once both controls exist, so that the creation order stays.
void LinkLabel(wxStaticText* label, const wxString& keyed, wxWindow* field, const wxString& name);
// A label over fields that each have a name of their own ("Rozsah:" over
// "Rozsah od" and "Rozsah do"): its access key moves the focus to `field`,
// which a screen reader reads by `name` (not by the label's text) and with
// that key as its own; the label is the label of no field.
void LinkAccessKey(wxStaticText* label, const wxString& keyed, wxWindow* field, const wxString& name);
// A label that names no control (a heading).
void UnlinkLabel(wxStaticText* label);
// The name a screen reader speaks for `control`, and the label it is read
// with (none: only the name).
void SetAccessibleName(wxWindow* control, const wxString& name, wxStaticText* label = NULL);
// A button whose access key presses it.
void SetAccessKey(wxButton* button, const wxString& keyed);
// A button that is one of a group of which one is selected: it reads as a
// toggle button, pressed while `selected`.
void SetSelected(wxButton* button, bool selected);

// Tells a screen reader politely, without moving the focus, what has just
// happened (`text`): on GTK through the window's accessible object (ATK's
// notification signal where ATK has it, else its announcement signal), on
// Windows as a UI Automation notification where the system offers it.
// Elsewhere, and where there is neither, it does nothing.
void Announce(wxWindow* window, const wxString& text);

// The red of the heading "Akční prvky" on its panel's `background`: the
// form's red where it reads (4.5:1), a light red on a dark theme's panel,
// a dark one on a grey panel; else the one that reads best.
wxColour HeadingRed(const wxColour& background);

}  // namespace look

#ifdef __WXMSW__
// A button whose background colour also shows while the pointer is on it,
// whose access letter shows on that colour too, and which shows the focus
// by a ring in its text colour.
class VelmoButton : public wxButton
{
public:
    using wxButton::wxButton;
    bool MSWOnDraw(WXDRAWITEMSTRUCT* item) override;
    WXLRESULT MSWWindowProc(WXUINT message, WXWPARAM wParam, WXLPARAM lParam) override;
};
#else
using VelmoButton = wxButton;
#endif

#endif
