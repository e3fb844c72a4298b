// NativeLook.cpp: the toolkit's side of the main window's look.

#include "NativeLook.h"

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif
#ifdef __WXMSW__
#include <windows.h>
#include <uxtheme.h>
#include <vssym32.h>
#endif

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

}  // namespace

void look::PrepareFrame(wxFrame* frame)
{
    static GtkCssProvider* provider = NULL;
    if (provider == NULL)
    {
        provider = gtk_css_provider_new();
        gtk_css_provider_load_from_data(provider, kCompactCss, -1, NULL);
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
void look::KeepOuterSize(wxFrame* frame, const wxSize& outer)
{
    frame->Bind(wxEVT_SIZE, [frame, outer, corrections = 0](wxSizeEvent& event) mutable {
        event.Skip();
        if (!frame->IsShownOnScreen() || frame->GetSize() == outer || corrections >= 3)
            return;
        ++corrections;
        frame->CallAfter([frame, outer] {
            frame->SetSize(outer);
            frame->Centre(wxBOTH);
        });
    });
}

#else

void look::PrepareFrame(wxFrame*)
{
}

void look::KeepOuterSize(wxFrame*, const wxSize&)
{
}

#endif

// ----------------------------------------------------------------------------
// Windows: coloured buttons keep their colour under the pointer
// ----------------------------------------------------------------------------

#ifdef __WXMSW__

// wxMSW draws a button that has a background colour itself, but in the
// theme's hover look it leaves the colour out, so that the green upload or
// actuator button would show grey right after a click, while the pointer is
// still on it. This button paints its colour, label and focus rectangle back
// over that look.
bool VelmoButton::MSWOnDraw(WXDRAWITEMSTRUCT* item)
{
    if (!wxButton::MSWOnDraw(item))
        return false;
    const DRAWITEMSTRUCT* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(item);
    const bool hot = HasCapture() || IsMouseInWindow();
    if (!UseBgCol() || !hot || (dis->itemState & (ODS_SELECTED | ODS_DISABLED)) || !IsThemeActive())
        return true;

    // The content rectangle of the theme's button, where the colour goes.
    RECT rect = dis->rcItem;
    MARGINS margins = {3, 3, 3, 3};
    if (HTHEME theme = ::OpenThemeData(GetHWND(), L"BUTTON"))
    {
        ::GetThemeMargins(theme, dis->hDC, BP_PUSHBUTTON, PBS_HOT, TMT_CONTENTMARGINS, &rect, &margins);
        ::CloseThemeData(theme);
    }
    ::InflateRect(&rect, -margins.cxLeftWidth, -margins.cyTopHeight);
    HBRUSH brush = ::CreateSolidBrush(GetBackgroundColour().GetPixel());
    ::FillRect(dis->hDC, &rect, brush);
    ::DeleteObject(brush);

    HGDIOBJ oldFont = ::SelectObject(dis->hDC, GetFont().GetHFONT());
    ::SetBkMode(dis->hDC, TRANSPARENT);
    ::SetTextColor(dis->hDC, GetForegroundColour().GetPixel());
    const wxString label = GetLabel();
    ::DrawTextW(dis->hDC, label.wc_str(), -1, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    ::SelectObject(dis->hDC, oldFont);
    if ((dis->itemState & ODS_FOCUS) && !(dis->itemState & ODS_NOFOCUSRECT))
        ::DrawFocusRect(dis->hDC, &rect);
    return true;
}

#endif
