// NativeLook.h: how the main window looks and stands on each toolkit.
//
// The form (VelmoFrm.cpp) places its controls at fixed pixels; what each
// toolkit needs to draw them as placed lives here: on GTK a style that lets
// the theme keep to those heights, and the frame's outer size and place once
// the window manager has framed it; on Windows a button that keeps its
// colour under the pointer. Elsewhere these do nothing.

#ifndef VELMO_NATIVELOOK_H
#define VELMO_NATIVELOOK_H

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/gdicmn.h>

namespace look
{

// Before the controls are made: the compact style for the frame's controls.
void PrepareFrame(wxFrame* frame);

// After the frame has its size and place: gives it back its outer size
// `outer`, centred, once the window manager has framed it.
void KeepOuterSize(wxFrame* frame, const wxSize& outer);

}  // namespace look

#ifdef __WXMSW__
// A button whose background colour also shows while the pointer is on it.
class VelmoButton : public wxButton
{
public:
    using wxButton::wxButton;
    bool MSWOnDraw(WXDRAWITEMSTRUCT* item) override;
};
#else
using VelmoButton = wxButton;
#endif

#endif
