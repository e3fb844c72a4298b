// NativeLook.cpp: the toolkit's side of the main window's look.

#include "window/NativeLook.h"

#include <wx/settings.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#include <gtk/gtk-a11y.h>
#endif
#ifdef __WXMSW__
#include <wx/access.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>
#include <windows.h>
#include <oleauto.h>
#include <uiautomationcore.h>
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
// limited to the main window, lets them draw their text inside those rects,
// and shows which button has the focus plainly.
const char kCompactCss[] =
    "window.velmo button {"
    "  min-height: 0; padding-top: 0; padding-bottom: 0; padding-left: 4px; padding-right: 4px; }"
    "window.velmo combobox button {"
    "  min-height: 0; padding-top: 0; padding-bottom: 0; padding-left: 2px; padding-right: 2px; }"
    "window.velmo entry { min-height: 0; padding-top: 0; padding-bottom: 0; }"
    // The theme pads an entry by 8 px on each side, which leaves 30 of the
    // range fields' 48 for the text, too few for "-49,9" or "99,99"; these
    // entries hold short numbers only and keep 3 px.
    "window.velmo entry { padding-left: 3px; padding-right: 3px; }"
    // The theme draws the focus ring (only ever drawn on the button with
    // the focus) in its text colour at 30 %, too faint to find on a grey or
    // green button; in the full text colour it stands out as the text does.
    "window.velmo button { outline-color: currentColor; outline-width: 2px; }";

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

// ----------------------------------------------------------------------------
// GTK: access keys and what assistive technology reads
// ----------------------------------------------------------------------------

namespace
{

// A keyed text ("&Uložit") as GTK's mnemonic text ("_Uložit").
wxString MnemonicText(const wxString& keyed)
{
    wxString text;
    for (wxString::const_iterator c = keyed.begin(); c != keyed.end(); ++c)
    {
        if (*c == '_')
            text += wxT("__");
        else if (*c == '&' && c + 1 != keyed.end() && *(c + 1) == '&')
            text += *++c;
        else if (*c == '&')
            text += '_';
        else
            text += *c;
    }
    return text;
}

const char kSelectableKey[] = "velmo-selectable";
const char kSelectedKey[] = "velmo-selected";

// A button's accessible that reads as a toggle button when the button is
// one of a group of which one is selected: checkable, and checked and
// pressed while it is the selected one.
struct VelmoButtonAccessible
{
    GtkButtonAccessible parent;
};

struct VelmoButtonAccessibleClass
{
    GtkButtonAccessibleClass parent_class;
};

GType velmo_button_accessible_get_type();
G_DEFINE_TYPE(VelmoButtonAccessible, velmo_button_accessible, GTK_TYPE_BUTTON_ACCESSIBLE)

AtkStateSet* SelectableRefStateSet(AtkObject* accessible)
{
    AtkStateSet* states = ATK_OBJECT_CLASS(velmo_button_accessible_parent_class)->ref_state_set(accessible);
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible));
    if (widget == NULL || g_object_get_data(G_OBJECT(widget), kSelectableKey) == NULL)
        return states;
    atk_state_set_add_state(states, ATK_STATE_CHECKABLE);
    if (g_object_get_data(G_OBJECT(widget), kSelectedKey) != NULL)
    {
        atk_state_set_add_state(states, ATK_STATE_CHECKED);
        atk_state_set_add_state(states, ATK_STATE_PRESSED);
    }
    return states;
}

void velmo_button_accessible_class_init(VelmoButtonAccessibleClass* klass)
{
    ATK_OBJECT_CLASS(klass)->ref_state_set = SelectableRefStateSet;
}

void velmo_button_accessible_init(VelmoButtonAccessible*)
{
}

// Gives a button the accessible above. GTK makes one accessible per widget,
// of a type fixed for the widget's whole class; so the button's own is turned
// into the subtype above, which adds no data of its own and only reads the
// states differently. Any other accessible (a theme's or toolkit's own
// subtype) is left as it is.
AtkObject* SelectableAccessible(GtkWidget* widget)
{
    AtkObject* accessible = gtk_widget_get_accessible(widget);
    if (accessible == NULL)
        return NULL;
    if (G_OBJECT_TYPE(accessible) == GTK_TYPE_BUTTON_ACCESSIBLE)
    {
        static_assert(sizeof(VelmoButtonAccessible) == sizeof(GtkButtonAccessible), "no data of its own");
        reinterpret_cast<GTypeInstance*>(accessible)->g_class =
            static_cast<GTypeClass*>(g_type_class_ref(velmo_button_accessible_get_type()));
    }
    return accessible;
}

AtkObject* AccessibleOf(wxWindow* control)
{
    GtkWidget* widget = control->GetHandle();
    return widget != NULL ? gtk_widget_get_accessible(widget) : NULL;
}

const char kFieldKey[] = "velmo-field";
const char kWatchedKey[] = "velmo-watched";

// wxGTK links each static text to the control that follows it in the tab
// order whenever it puts the tab order together (at idle time, after
// controls were added); here the labels stand after their fields, so that
// link would be wrong. The label keeps the field it was given instead.
void KeepMnemonicWidget(GObject* label, GParamSpec*, gpointer)
{
    GtkWidget* field = static_cast<GtkWidget*>(g_object_get_data(label, kFieldKey));
    if (gtk_label_get_mnemonic_widget(GTK_LABEL(label)) != field)
        gtk_label_set_mnemonic_widget(GTK_LABEL(label), field);
}

// A field on its way out leaves the label free again.
void ForgetField(GtkWidget*, gpointer label)
{
    g_object_set_data(G_OBJECT(label), kFieldKey, NULL);
}

void SetMnemonicWidget(GtkWidget* label, GtkWidget* field)
{
    const bool watched = g_object_get_data(G_OBJECT(label), kWatchedKey) != NULL;
    g_object_set_data(G_OBJECT(label), kFieldKey, field);
    gtk_label_set_mnemonic_widget(GTK_LABEL(label), field);
    if (field != NULL)
        g_signal_connect_object(field, "destroy", G_CALLBACK(ForgetField), label, GConnectFlags(0));
    if (!watched)
    {
        g_object_set_data(G_OBJECT(label), kWatchedKey, GINT_TO_POINTER(1));
        g_signal_connect(label, "notify::mnemonic-widget", G_CALLBACK(KeepMnemonicWidget), NULL);
    }
}

}  // namespace

void look::LinkLabel(wxStaticText* label, const wxString& keyed, wxWindow* field, const wxString& name)
{
    GtkWidget* widget = label->GetHandle();
    if (GTK_IS_LABEL(widget))
    {
        gtk_label_set_text_with_mnemonic(GTK_LABEL(widget), MnemonicText(keyed).utf8_str());
        SetMnemonicWidget(widget, field->GetHandle());
    }
    SetAccessibleName(field, name);
}

namespace
{

const char kOwnKeyKey[] = "velmo-own-key";
const char kReadKeyKey[] = "velmo-read-key";

// The entries' accessible reads a field's access key from the label it is
// labelled by; a field whose key comes from a label that does not name it
// reads the key it was given instead.
const gchar* (*entryKeybinding)(AtkAction*, gint) = NULL;

const gchar* OwnKeybinding(AtkAction* action, gint i)
{
    GtkWidget* widget = GTK_IS_ACCESSIBLE(action) ? gtk_accessible_get_widget(GTK_ACCESSIBLE(action)) : NULL;
    const gchar* own = widget != NULL ? static_cast<const gchar*>(g_object_get_data(G_OBJECT(widget), kOwnKeyKey))
                                      : NULL;
    if (own != NULL && i == 0)
        return own;
    gchar* given = entryKeybinding != NULL ? const_cast<gchar*>(entryKeybinding(action, i)) : NULL;
    // GTK 3's entry makes a new text for each reading and never frees it;
    // the entry keeps the last one until the next reading or its end.
    if (given != NULL && widget != NULL)
        g_object_set_data_full(G_OBJECT(widget), kReadKeyKey, given, g_free);
    return given;
}

void ReadOwnKeybindings()
{
    if (entryKeybinding != NULL)
        return;
    gpointer klass = g_type_class_ref(GTK_TYPE_ENTRY_ACCESSIBLE);
    AtkActionIface* action = static_cast<AtkActionIface*>(g_type_interface_peek(klass, ATK_TYPE_ACTION));
    if (action == NULL || action->get_keybinding == NULL)
        return;
    entryKeybinding = action->get_keybinding;
    action->get_keybinding = OwnKeybinding;
}

// The label's access key, with no field to move to, activates the one it
// was given.
gboolean ActivateField(GtkWidget*, gboolean cycling, gpointer field)
{
    return gtk_widget_mnemonic_activate(GTK_WIDGET(field), cycling);
}

}  // namespace

void look::LinkAccessKey(wxStaticText* label, const wxString& keyed, wxWindow* field, const wxString& name)
{
    GtkWidget* widget = label->GetHandle();
    GtkWidget* fieldWidget = field->GetHandle();
    SetAccessibleName(field, name);
    if (!GTK_IS_LABEL(widget) || fieldWidget == NULL)
        return;
    gtk_label_set_text_with_mnemonic(GTK_LABEL(widget), MnemonicText(keyed).utf8_str());
    SetMnemonicWidget(widget, NULL);
    g_signal_connect_object(widget, "mnemonic-activate", G_CALLBACK(ActivateField), fieldWidget, GConnectFlags(0));
    const guint key = gtk_label_get_mnemonic_keyval(GTK_LABEL(widget));
    if (key == GDK_KEY_VoidSymbol)
        return;
    ReadOwnKeybindings();
    g_object_set_data_full(G_OBJECT(fieldWidget), kOwnKeyKey, gtk_accelerator_name(key, GDK_MOD1_MASK), g_free);
}

void look::UnlinkLabel(wxStaticText* label)
{
    GtkWidget* widget = label->GetHandle();
    if (GTK_IS_LABEL(widget))
        SetMnemonicWidget(widget, NULL);
}

void look::SetAccessibleName(wxWindow* control, const wxString& name, wxStaticText* label)
{
    AtkObject* accessible = AccessibleOf(control);
    if (accessible == NULL)
        return;
    atk_object_set_name(accessible, name.utf8_str());
    AtkObject* labelAccessible = label != NULL ? AccessibleOf(label) : NULL;
    if (labelAccessible == NULL)
        return;
    atk_object_add_relationship(accessible, ATK_RELATION_LABELLED_BY, labelAccessible);
    // A label's own relation to its field is only made when it has no
    // other, so a second field is added beside it.
    GtkWidget* labelWidget = label->GetHandle();
    GtkWidget* first = GTK_IS_LABEL(labelWidget) ? gtk_label_get_mnemonic_widget(GTK_LABEL(labelWidget)) : NULL;
    if (first != NULL && first != control->GetHandle())
        atk_object_add_relationship(labelAccessible, ATK_RELATION_LABEL_FOR, gtk_widget_get_accessible(first));
    atk_object_add_relationship(labelAccessible, ATK_RELATION_LABEL_FOR, accessible);
}

void look::SetAccessKey(wxButton* button, const wxString& keyed)
{
    GtkWidget* widget = button->GetHandle();
    if (!GTK_IS_BUTTON(widget))
        return;
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
    if (GTK_IS_LABEL(child))
    {
        gtk_label_set_text_with_mnemonic(GTK_LABEL(child), MnemonicText(keyed).utf8_str());
        gtk_label_set_mnemonic_widget(GTK_LABEL(child), widget);
    }
    else
    {
        gtk_button_set_use_underline(GTK_BUTTON(widget), TRUE);
        gtk_button_set_label(GTK_BUTTON(widget), MnemonicText(keyed).utf8_str());
    }
}

void look::SetSelected(wxButton* button, bool selected)
{
    GtkWidget* widget = button->GetHandle();
    if (widget == NULL)
        return;
    const bool was = g_object_get_data(G_OBJECT(widget), kSelectedKey) != NULL;
    g_object_set_data(G_OBJECT(widget), kSelectableKey, GINT_TO_POINTER(1));
    g_object_set_data(G_OBJECT(widget), kSelectedKey, selected ? GINT_TO_POINTER(1) : NULL);
    AtkObject* accessible = SelectableAccessible(widget);
    if (accessible == NULL)
        return;
    atk_object_set_role(accessible, ATK_ROLE_TOGGLE_BUTTON);
    if (was != selected)
    {
        atk_object_notify_state_change(accessible, ATK_STATE_CHECKED, selected);
        atk_object_notify_state_change(accessible, ATK_STATE_PRESSED, selected);
    }
}

#elif defined(__WXMSW__)

void look::PrepareFrame(wxFrame*)
{
}

namespace
{

double LayoutScaleAt(int dpi);   // below, with the text's size

// Every control below `window`, with its place at the layout's scale.
void CollectPlaces(wxWindow* window, std::vector<std::pair<wxWindow*, wxRect>>& places)
{
    for (wxWindow* child : window->GetChildren())
    {
        places.push_back(std::make_pair(child, child->GetRect()));
        CollectPlaces(child, places);
    }
}

}  // namespace

// Called once every control exists. Moved to a monitor of another DPI,
// Windows gives the frame its new size and wxWidgets the controls their new
// fonts; the controls' places and sizes are the ones they had at the start,
// grown by the new scale against the first. A static text takes the size its text now needs.
void look::KeepOuterSize(wxFrame* frame, const wxSize& outer)
{
    auto places = std::make_shared<std::vector<std::pair<wxWindow*, wxRect>>>();
    CollectPlaces(frame, *places);
    const double first = LayoutScaleAt(frame->GetDPI().y);
    frame->Bind(wxEVT_DPI_CHANGED, [frame, outer, places, first](wxDPIChangedEvent& event) {
        event.Skip();
        const double ratio = LayoutScaleAt(event.GetNewDPI().y) / first;
        const auto scaled = [ratio](int pixels) { return wxRound(pixels * ratio); };
        for (const auto& place : *places)
        {
            const wxRect& r = place.second;
            wxSize size(scaled(r.width), scaled(r.height));
            if (wxStaticText* text = dynamic_cast<wxStaticText*>(place.first))
                size = text->GetTextExtent(text->GetLabel()) + wxSize(1, 0);
            place.first->SetSize(scaled(r.x), scaled(r.y), size.x, size.y);
        }
        frame->SetSize(wxSize(scaled(outer.x), scaled(outer.y)));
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
// the text's size
// ----------------------------------------------------------------------------

#ifdef __WXGTK__

// The default font's point size against 10, and GDK's resolution (which
// GDK_DPI_SCALE and the desktop's text scaling set) against 96 dpi. A text
// no larger than the standard keeps the standard layout.
look::TextScale look::TextScaleOf(wxWindow*)
{
    const double points = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetFractionalPointSize();
    double resolution = gdk_screen_get_resolution(gdk_screen_get_default());
    if (resolution <= 0)
        resolution = 96.0;
    TextScale scale;
    scale.font = points > 10.0 ? points / 10.0 : 1.0;
    const double grown = scale.font * resolution / 96.0;
    // A larger text is not quite in proportion (hinting rounds each glyph
    // to whole pixels, bold more so): the window grows a tenth more than
    // the text, so that the texts that fill their places at the standard
    // size still fit.
    scale.layout = grown > 1.0 ? grown * 1.1 : 1.0;
    return scale;
}

#elif defined(__WXMSW__)

namespace
{

// The layout's factor at `dpi`, as on GTK: the text's and a tenth more.
double LayoutScaleAt(int dpi)
{
    const double grown = dpi / 96.0;
    return grown > 1.0 ? grown * 1.1 : 1.0;
}

}  // namespace

// Windows scales the fonts (the headings' too) with the monitor's DPI
// itself; the layout follows it.
look::TextScale look::TextScaleOf(wxWindow* window)
{
    return TextScale{LayoutScaleAt(window->GetDPI().y), 1.0};
}

#else

look::TextScale look::TextScaleOf(wxWindow*)
{
    return TextScale{1.0, 1.0};
}

#endif

#ifdef __WXMSW__

// ----------------------------------------------------------------------------
// Windows: access keys and what assistive technology reads
// ----------------------------------------------------------------------------

namespace
{

// The letter after "&" in a keyed text, in upper case; 0 if none.
int AccessKeyOf(const wxString& keyed)
{
    for (wxString::const_iterator c = keyed.begin(); c != keyed.end(); ++c)
        if (*c == '&' && c + 1 != keyed.end() && *(c + 1) != '&')
            return wxToupper(*(c + 1));
    return 0;
}

#if wxUSE_ACCESSIBILITY
// What a control's accessible says beyond the standard one: its name, and
// for a button of a group, whether it is the selected one. Anything else
// is left to the standard accessible of the control.
class VelmoAccessible : public wxAccessible
{
public:
    explicit VelmoAccessible(wxWindow* window) : wxAccessible(window) {}
    wxString name;
    bool selectable = false;
    bool selected = false;

    wxAccStatus GetName(int childId, wxString* text) override
    {
        if (childId != wxACC_SELF || name.empty())
            return wxACC_NOT_IMPLEMENTED;
        *text = name;
        return wxACC_OK;
    }
    wxAccStatus GetState(int childId, long* state) override
    {
        if (childId != wxACC_SELF || !selectable)
            return wxACC_NOT_IMPLEMENTED;
        wxWindow* window = GetWindow();
        *state = wxACC_STATE_SYSTEM_FOCUSABLE;
        if (wxWindow::FindFocus() == window)
            *state |= wxACC_STATE_SYSTEM_FOCUSED;
        if (!window->IsEnabled())
            *state |= wxACC_STATE_SYSTEM_UNAVAILABLE;
        if (selected)
            *state |= wxACC_STATE_SYSTEM_PRESSED;
        return wxACC_OK;
    }
};

VelmoAccessible* AccessibleOf(wxWindow* control)
{
    VelmoAccessible* accessible = dynamic_cast<VelmoAccessible*>(control->GetAccessible());
    if (accessible == NULL)
    {
        accessible = new VelmoAccessible(control);
        control->SetAccessible(accessible);
    }
    return accessible;
}
#endif

}  // namespace

// A static text's access key would move the focus to the control that
// follows it in the tab order, and here the labels stand after their
// fields; so the frame moves it to the label's own field, and selects the
// field's whole text as Tab does, so that what is typed replaces it.
void look::LinkLabel(wxStaticText* label, const wxString& keyed, wxWindow* field, const wxString& name)
{
    const int key = AccessKeyOf(keyed);
    wxWindow* frame = wxGetTopLevelParent(label);
    if (key != 0 && frame != NULL)
        frame->Bind(wxEVT_CHAR_HOOK, [key, field](wxKeyEvent& event) {
            if (event.GetModifiers() != wxMOD_ALT || event.GetKeyCode() != key)
            {
                event.Skip();
                return;
            }
            field->SetFocus();
            if (wxTextCtrl* text = wxDynamicCast(field, wxTextCtrl))
                text->SelectAll();
        });
    look::SetAccessibleName(field, name, label);
}

void look::LinkAccessKey(wxStaticText* label, const wxString& keyed, wxWindow* field, const wxString& name)
{
    look::LinkLabel(label, keyed, field, name);
}

void look::UnlinkLabel(wxStaticText*)
{
}

void look::SetAccessibleName(wxWindow* control, const wxString& name, wxStaticText*)
{
#if wxUSE_ACCESSIBILITY
    AccessibleOf(control)->name = name;
#else
    (void)control;
    (void)name;
#endif
}

// The button's own window text gets the "&": Windows underlines the letter
// and presses the button at Alt and that letter. What the control reports
// as its label stays as it was.
void look::SetAccessKey(wxButton* button, const wxString& keyed)
{
    ::SetWindowTextW(button->GetHWND(), keyed.wc_str());
}

void look::SetSelected(wxButton* button, bool selected)
{
#if wxUSE_ACCESSIBILITY
    VelmoAccessible* accessible = AccessibleOf(button);
    const bool changed = accessible->selected != selected;
    accessible->selectable = true;
    accessible->selected = selected;
    if (changed)
        wxAccessible::NotifyEvent(wxACC_EVENT_OBJECT_STATECHANGE, button, wxOBJID_CLIENT, wxACC_SELF);
#else
    (void)button;
    (void)selected;
#endif
}

#elif !defined(__WXGTK__)

void look::LinkLabel(wxStaticText*, const wxString&, wxWindow*, const wxString&)
{
}

void look::LinkAccessKey(wxStaticText*, const wxString&, wxWindow*, const wxString&)
{
}

void look::UnlinkLabel(wxStaticText*)
{
}

void look::SetAccessibleName(wxWindow*, const wxString&, wxStaticText*)
{
}

void look::SetAccessKey(wxButton*, const wxString&)
{
}

void look::SetSelected(wxButton*, bool)
{
}

#endif

// ----------------------------------------------------------------------------
// Windows: buttons that keep their colour, show their access letter and
// show the focus
// ----------------------------------------------------------------------------

#ifdef __WXMSW__

namespace
{

// The focus ring: two pixels (more at a higher DPI) in the button's text
// colour along the inside of `rect`, where the system's dotted focus
// rectangle stands: it reads against the button as its text does, and
// against the button's edge around it.
void DrawFocusRing(wxWindow* button, HDC dc, RECT rect)
{
    const int width = std::max(2, wxRound(2 * button->GetDPIScaleFactor()));
    HBRUSH ring = ::CreateSolidBrush(button->GetForegroundColour().GetPixel());
    for (int i = 0; i < width; ++i)
    {
        ::FrameRect(dc, &rect, ring);
        ::InflateRect(&rect, -1, -1);
    }
    ::DeleteObject(ring);
}

// The content rectangle of the theme's button of `outer` in `state`
// (inside its edge, where the colour and the system's focus rectangle go);
// without a theme, 3 pixels inside.
RECT ContentRect(HWND button, HDC dc, RECT outer, int state)
{
    MARGINS margins = {3, 3, 3, 3};
    if (IsThemeActive())
        if (HTHEME theme = ::OpenThemeData(button, L"BUTTON"))
        {
            ::GetThemeMargins(theme, dc, BP_PUSHBUTTON, state, TMT_CONTENTMARGINS, &outer, &margins);
            ::CloseThemeData(theme);
        }
    ::InflateRect(&outer, -margins.cxLeftWidth, -margins.cyTopHeight);
    return outer;
}

}  // namespace

// wxMSW draws a button that has a background colour itself (the green
// upload button, the selected actuator's), and draws it short of what the
// button shows elsewhere: in the theme's hover look it leaves the colour
// out, so that the button would show grey right after a click, while the
// pointer is still on it; its label is the one without the "&", so the
// access letter is never underlined; and its focus rectangle is a dotted
// line of the colour's own shades, barely to be seen on the green. This
// button paints its colour, its keyed label and a focus ring back over it.
bool VelmoButton::MSWOnDraw(WXDRAWITEMSTRUCT* item)
{
    if (!wxButton::MSWOnDraw(item))
        return false;
    const DRAWITEMSTRUCT* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(item);
    if (!UseBgCol() || (dis->itemState & ODS_DISABLED))
        return true;

    const bool hot = HasCapture() || IsMouseInWindow();
    const int state = (dis->itemState & ODS_SELECTED) ? PBS_PRESSED : hot ? PBS_HOT : PBS_NORMAL;
    const RECT rect = ContentRect(GetHWND(), dis->hDC, dis->rcItem, state);
    HBRUSH brush = ::CreateSolidBrush(GetBackgroundColour().GetPixel());
    ::FillRect(dis->hDC, &rect, brush);
    ::DeleteObject(brush);

    // The window text is the keyed one (SetAccessKey); the system says
    // whether the access letters show now.
    const int length = ::GetWindowTextLengthW(GetHWND());
    std::wstring label(static_cast<size_t>(length) + 1, L'\0');
    label.resize(static_cast<size_t>(::GetWindowTextW(GetHWND(), &label[0], length + 1)));
    HGDIOBJ oldFont = ::SelectObject(dis->hDC, GetFont().GetHFONT());
    const int oldMode = ::SetBkMode(dis->hDC, TRANSPARENT);
    const COLORREF oldColour = ::SetTextColor(dis->hDC, GetForegroundColour().GetPixel());
    RECT textRect = rect;
    ::DrawTextW(dis->hDC, label.c_str(), static_cast<int>(label.size()), &textRect,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE | ((dis->itemState & ODS_NOACCEL) ? DT_HIDEPREFIX : 0));
    ::SetTextColor(dis->hDC, oldColour);
    ::SetBkMode(dis->hDC, oldMode);
    ::SelectObject(dis->hDC, oldFont);

    if ((dis->itemState & ODS_FOCUS) && !(dis->itemState & ODS_NOFOCUSRECT))
        DrawFocusRing(this, dis->hDC, rect);
    return true;
}

// A button the system draws itself draws its focus rectangle when it gets
// the focus and whenever it paints; the ring goes over it then. When the
// focus leaves, the whole button is painted anew, without it.
WXLRESULT VelmoButton::MSWWindowProc(WXUINT message, WXWPARAM wParam, WXLPARAM lParam)
{
    if (message == WM_KILLFOCUS && !UseBgCol())
        ::InvalidateRect(GetHWND(), NULL, TRUE);
    const WXLRESULT result = wxButton::MSWWindowProc(message, wParam, lParam);
    const bool repainted = message == WM_PAINT || message == WM_SETFOCUS || message == BM_SETSTATE ||
                           message == WM_UPDATEUISTATE;
    if (!repainted || UseBgCol() || ::GetFocus() != GetHWND() || !IsEnabled() ||
        (::SendMessageW(GetHWND(), WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS))
        return result;
    RECT outer;
    ::GetClientRect(GetHWND(), &outer);
    if (HDC dc = ::GetDC(GetHWND()))
    {
        DrawFocusRing(this, dc, ContentRect(GetHWND(), dc, outer, PBS_NORMAL));
        ::ReleaseDC(GetHWND(), dc);
    }
    return result;
}

#endif

// ----------------------------------------------------------------------------
// colours that read on the theme's
// ----------------------------------------------------------------------------

namespace
{

// The relative luminance of a colour, as contrast ratios are reckoned.
double Luminance(const wxColour& colour)
{
    const auto linear = [](unsigned char value) {
        const double v = value / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.Red()) + 0.7152 * linear(colour.Green()) + 0.0722 * linear(colour.Blue());
}

double Contrast(const wxColour& a, const wxColour& b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

wxColour look::HeadingRed(const wxColour& background)
{
    const wxColour reds[] = {wxColour(217, 0, 0), wxColour(255, 128, 128), wxColour(128, 0, 0)};
    wxColour best = reds[0];
    for (const wxColour& red : reds)
    {
        if (Contrast(red, background) >= 4.5)
            return red;
        if (Contrast(red, background) > Contrast(best, background))
            best = red;
    }
    return best;
}

// ----------------------------------------------------------------------------
// announcements for screen readers
// ----------------------------------------------------------------------------

#ifdef __WXGTK__

// ATK 2.50 and later have the notification signal, which says how urgent
// the text is; ATK 2.46 has only the announcement signal. Which one the ATK
// in use has is looked up when it is needed, so that one build serves both.
void look::Announce(wxWindow* window, const wxString& text)
{
    GtkWidget* widget = window != NULL ? window->GetHandle() : NULL;
    AtkObject* accessible = widget != NULL ? gtk_widget_get_accessible(widget) : NULL;
    if (accessible == NULL)
        return;
    const wxScopedCharBuffer utf8 = text.utf8_str();
    const guint notification = g_signal_lookup("notification", ATK_TYPE_OBJECT);
    if (notification != 0)
    {
        const gint polite = 1;   // ATK_LIVE_POLITE
        g_signal_emit(accessible, notification, 0, utf8.data(), polite);
        return;
    }
    const guint announcement = g_signal_lookup("announcement", ATK_TYPE_OBJECT);
    if (announcement != 0)
        g_signal_emit(accessible, announcement, 0, utf8.data());
}

#elif defined(__WXMSW__)

namespace
{

// UiaRaiseNotificationEvent came with Windows 10 1709; the headers of the
// cross build do not declare it, so it is looked up in uiautomationcore.dll
// when there is something to say, with the values its documentation gives.
const int kNotificationActionCompleted = 2;   // NotificationKind_ActionCompleted
const int kNotificationMostRecent = 3;        // NotificationProcessing_MostRecent
using RaiseNotification = HRESULT(WINAPI*)(IRawElementProviderSimple*, int, int, BSTR, BSTR);
using HostProvider = HRESULT(WINAPI*)(HWND, IRawElementProviderSimple**);

// A function of `module` by its name, as the type it has; null if absent.
template <typename Function>
Function ProcOf(HMODULE module, const char* name)
{
    FARPROC proc = module != NULL ? ::GetProcAddress(module, name) : NULL;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(proc));
}

struct UiaCore
{
    HMODULE module = ::LoadLibraryW(L"uiautomationcore.dll");
    RaiseNotification raise = ProcOf<RaiseNotification>(module, "UiaRaiseNotificationEvent");
    HostProvider host = ProcOf<HostProvider>(module, "UiaHostProviderFromHwnd");
    ~UiaCore()
    {
        if (module != NULL)
            ::FreeLibrary(module);
    }
};

struct OwnedBstr
{
    BSTR text;
    explicit OwnedBstr(const wchar_t* from) : text(::SysAllocString(from)) {}
    ~OwnedBstr() { ::SysFreeString(text); }
    OwnedBstr(const OwnedBstr&) = delete;
    OwnedBstr& operator=(const OwnedBstr&) = delete;
};

}  // namespace

void look::Announce(wxWindow* window, const wxString& text)
{
    static UiaCore uia;
    if (uia.raise == NULL || uia.host == NULL || window == NULL)
        return;
    IRawElementProviderSimple* provider = NULL;
    if (FAILED(uia.host(window->GetHWND(), &provider)) || provider == NULL)
        return;
    OwnedBstr message(text.wc_str());
    OwnedBstr activity(L"Velmo");
    uia.raise(provider, kNotificationActionCompleted, kNotificationMostRecent, message.text, activity.text);
    provider->Release();
}

#else

void look::Announce(wxWindow*, const wxString&)
{
}

#endif
