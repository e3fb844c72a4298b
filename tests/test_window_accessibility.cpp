// The main window for everyone: what assistive technology reads of it (its
// accessible objects, as the toolkit hands them to the AT-SPI bridge), the
// access keys and Enter, pressed as real keys.

#include "house/Actuators.h"
#include "helpers.h"
#include "window_fixture.h"
#include "window/NativeLook.h"

#include <gtk/gtk.h>
#include <wx/settings.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <map>
#include <ostream>
#include <tuple>
#include <string>
#include <vector>

namespace
{

wxString U(const char* utf8)
{
    return wxString::FromUTF8(utf8);
}

AtkObject* AccessibleOf(wxWindow* control)
{
    return gtk_widget_get_accessible(control->GetHandle());
}

wxString NameOf(wxWindow* control)
{
    const char* name = atk_object_get_name(AccessibleOf(control));
    return name != NULL ? U(name) : wxString("(none)");
}

// The objects that `control` has a relation of `type` to.
std::vector<AtkObject*> Related(wxWindow* control, AtkRelationType type)
{
    std::vector<AtkObject*> targets;
    AtkRelationSet* relations = atk_object_ref_relation_set(AccessibleOf(control));
    if (relations == NULL)
        return targets;
    if (AtkRelation* relation = atk_relation_set_get_relation_by_type(relations, type))
    {
        GPtrArray* found = atk_relation_get_target(relation);
        for (guint i = 0; i < found->len; ++i)
            targets.push_back(static_cast<AtkObject*>(g_ptr_array_index(found, i)));
    }
    g_object_unref(relations);
    return targets;
}

bool HasState(wxWindow* control, AtkStateType state)
{
    AtkStateSet* states = atk_object_ref_state_set(AccessibleOf(control));
    const bool has = atk_state_set_contains_state(states, state);
    g_object_unref(states);
    return has;
}

std::vector<AtkObject*> Objects(std::initializer_list<wxWindow*> controls)
{
    std::vector<AtkObject*> objects;
    for (wxWindow* control : controls)
        objects.push_back(AccessibleOf(control));
    return objects;
}

}  // namespace

class AccessibilityTest : public WindowTest
{
protected:
    std::vector<wxButton*> Actuators()
    {
        return {frame->WxButton1, frame->WxButton2, frame->WxButton3, frame->WxButton4,
                frame->WxButton5, frame->WxButton6, frame->WxButton7};
    }

private:
    ScopedLocale m_locale{LC_ALL, "C"};
};

// Each field and list is named as its label says, and read with that label;
// each label is read as the label of its field only; the buttons are named
// by their texts.
TEST_F(AccessibilityTest, EveryControlHasItsNameAndLabel)
{
    VelmoFrm* f = frame;
    const struct
    {
        wxWindow* control;
        const char* name;
        wxStaticText* label;   // null: read by its name alone
        const char* key;       // the access key its action reports, for a field
    } fields[] = {
        {f->WxEdit4, "Zpoždění", f->WxStaticText7, "<Alt>z"}, {f->WxEdit3, "Trvání", f->WxStaticText6, "<Alt>t"},
        {f->WxChoice1, "Senzor", f->WxStaticText5, nullptr},  {f->WxEdit1, "Rozsah od", nullptr, "<Alt>r"},
        {f->WxEdit2, "Rozsah do", nullptr, ""},              {f->WxChoice2, "COM port s domkem", f->WxStaticText8, nullptr},
    };
    for (const auto& field : fields)
    {
        SCOPED_TRACE(field.control->GetName());
        EXPECT_EQ(NameOf(field.control), U(field.name));
        EXPECT_EQ(Related(field.control, ATK_RELATION_LABELLED_BY),
                  field.label != nullptr ? Objects({field.label}) : Objects({}));
        if (field.key != nullptr)
        {
            AtkObject* accessible = AccessibleOf(field.control);
            ASSERT_TRUE(ATK_IS_ACTION(accessible));
            const gchar* key = atk_action_get_keybinding(ATK_ACTION(accessible), 0);
            EXPECT_STREQ(key != nullptr ? key : "", field.key) << "its own key, or none";
        }
    }
    EXPECT_EQ(Related(f->WxStaticText7, ATK_RELATION_LABEL_FOR), Objects({f->WxEdit4}));
    EXPECT_EQ(Related(f->WxStaticText6, ATK_RELATION_LABEL_FOR), Objects({f->WxEdit3}));
    EXPECT_EQ(Related(f->WxStaticText5, ATK_RELATION_LABEL_FOR), Objects({f->WxChoice1}));
    EXPECT_TRUE(Related(f->WxStaticText4, ATK_RELATION_LABEL_FOR).empty())
        << "\"Rozsah:\" would give both bounds its text";
    EXPECT_EQ(Related(f->WxStaticText8, ATK_RELATION_LABEL_FOR), Objects({f->WxChoice2}));
    for (wxStaticText* heading : {f->WxStaticText1, f->WxStaticText2, f->WxStaticText3})
        EXPECT_TRUE(Related(heading, ATK_RELATION_LABEL_FOR).empty()) << heading->GetName() << " labels nothing";
    // What the labels show keeps its text: the access key is only underlined.
    EXPECT_EQ(NameOf(f->WxStaticText7), U("Zpoždění:"));
    EXPECT_EQ(NameOf(f->WxStaticText8), U("COM port s domkem:"));

    std::vector<wxButton*> buttons = Actuators();
    buttons.push_back(f->WxButton8);
    buttons.push_back(f->WxButton9);
    for (wxButton* button : buttons)
        EXPECT_EQ(NameOf(button), button->GetLabel()) << button->GetName();
    EXPECT_EQ(NameOf(f->WxButton9), U("Uložit"));
    EXPECT_EQ(atk_object_get_role(AccessibleOf(f->WxButton8)), ATK_ROLE_PUSH_BUTTON);
}

// The selected actuator is pressed for assistive technology, not only green;
// the others are not, and the selection moves with the next click.
TEST_F(AccessibilityTest, SelectedActuatorReadsAsPressed)
{
    for (wxButton* button : Actuators())
    {
        EXPECT_EQ(atk_object_get_role(AccessibleOf(button)), ATK_ROLE_TOGGLE_BUTTON) << button->GetName();
        EXPECT_FALSE(HasState(button, ATK_STATE_CHECKED)) << button->GetName() << " before any selection";
    }
    for (wxButton* chosen : {frame->WxButton7, frame->WxButton2})
    {
        Click(chosen);
        for (wxButton* button : Actuators())
        {
            EXPECT_EQ(HasState(button, ATK_STATE_CHECKED), button == chosen) << button->GetName();
            EXPECT_EQ(HasState(button, ATK_STATE_PRESSED), button == chosen) << button->GetName();
        }
    }
    EXPECT_FALSE(HasState(frame->WxButton8, ATK_STATE_CHECKED)) << "the green upload button is no selection";
}

// Alt and a label's letter move the focus to its field or list.
TEST_F(AccessibilityTest, AccessKeysReachTheFields)
{
    const struct
    {
        int key;
        wxWindow* field;
    } keys[] = {
        {'z', frame->WxEdit4}, {'t', frame->WxEdit3}, {'s', frame->WxChoice1},
        {'r', frame->WxEdit1}, {'c', frame->WxChoice2}, {'z', frame->WxEdit4},
    };
    Click(frame->WxButton1);
    for (const auto& k : keys)
    {
        PressKey(k.key, wxMOD_ALT);
        EXPECT_TRUE(PumpUntil([&k] { return HasFocus(k.field); }))
            << "Alt+" << static_cast<char>(k.key) << " wanted " << k.field->GetName() << ", focus is on "
            << FocusName(frame);
    }
}

// Alt+U and Enter in any field store what the fields show, as Uložit does;
// Alt+N uploads.
TEST_F(AccessibilityTest, AltUAndEnterSave)
{
    Click(frame->WxButton5);
    TypeInto(frame->WxEdit4, "12");
    PressKey('u', wxMOD_ALT);
    EXPECT_TRUE(PumpUntil([this] { return frame->prvek5->zpozdeni == 12.0f; })) << "Alt+U saves";

    const struct
    {
        wxTextCtrl* field;
        const char* text;
        float Prvek::*value;
        float stored;
    } cases[] = {
        {frame->WxEdit4, "13", &Prvek::zpozdeni, 13.0f},
        {frame->WxEdit3, "14.5", &Prvek::trvani, 14.5f},
        {frame->WxEdit1, "-3", &Prvek::rozsahOd, -3.0f},
        {frame->WxEdit2, "30", &Prvek::rozsahDo, 30.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.field->GetName());
        TypeInto(c.field, c.text);
        PressKey(WXK_RETURN);
        EXPECT_TRUE(PumpUntil([this, &c] { return frame->prvek5->*c.value == c.stored; }))
            << "Enter saves; stored " << frame->prvek5->*c.value;
        EXPECT_TRUE(HasFocus(c.field)) << "the focus stays in the field";
    }
    EXPECT_TRUE(Boxes().empty());

    // A refused value at Enter gives the save's box.
    TypeInto(frame->WxEdit3, "abc");
    ExpectBox("Byl zadan spatny format cisla Trvani !");
    PressKey(WXK_RETURN);
    EXPECT_TRUE(PumpUntil([this] { return !Boxes().empty(); }));
    EXPECT_EQ(frame->prvek5->trvani, 14.5f);
}

// ----------------------------------------------------------------------------
// contrast, measured on screen
// ----------------------------------------------------------------------------

namespace
{

struct Rgb
{
    int r, g, b;
    bool operator<(const Rgb& o) const { return std::tie(r, g, b) < std::tie(o.r, o.g, o.b); }
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

double Luminance(const Rgb& c)
{
    const auto linear = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

double Contrast(const Rgb& a, const Rgb& b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What the screen shows of `rect` (screen coordinates), pixel by pixel.
struct Shot
{
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;
    Rgb At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

Shot Grab(const wxRect& rect)
{
    Shot shot;
    GdkPixbuf* pixbuf =
        gdk_pixbuf_get_from_window(gdk_get_default_root_window(), rect.x, rect.y, rect.width, rect.height);
    if (pixbuf == NULL)
        return shot;
    shot.width = gdk_pixbuf_get_width(pixbuf);
    shot.height = gdk_pixbuf_get_height(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const guchar* data = gdk_pixbuf_get_pixels(pixbuf);
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
        {
            const guchar* p = data + y * stride + x * channels;
            shot.pixels.push_back(Rgb{p[0], p[1], p[2]});
        }
    g_object_unref(pixbuf);
    return shot;
}

// The inside of a control on screen, `inset` pixels in from its edges.
wxRect Inside(wxWindow* control, int inset)
{
    wxRect rect = control->GetScreenRect();
    rect.Deflate(inset);
    return rect;
}

Rgb MostFrequent(const Shot& shot)
{
    std::map<Rgb, int> counts;
    for (const Rgb& p : shot.pixels)
        ++counts[p];
    return std::max_element(counts.begin(), counts.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; })
        ->first;
}

// The text's contrast: its background is the colour most of the area has,
// the text's colour the one farthest from it (a stem's inside, where
// smoothing does not reach).
struct Measured
{
    Rgb background;
    Rgb text;
    double ratio;
};

Measured TextContrast(const Shot& shot)
{
    Measured m{MostFrequent(shot), Rgb{}, 1.0};
    for (const Rgb& p : shot.pixels)
        if (Contrast(p, m.background) > m.ratio)
        {
            m.ratio = Contrast(p, m.background);
            m.text = p;
        }
    return m;
}

std::ostream& operator<<(std::ostream& os, const Rgb& c)
{
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

}  // namespace

class ContrastTest : public AccessibilityTest
{
protected:
    // Waits until the control is drawn on screen: its inside shows
    // `background` as its most frequent colour.
    Shot DrawnInside(wxWindow* control, int inset)
    {
        Shot shot;
        PumpUntil([&] {
            shot = Grab(Inside(control, inset));
            return !shot.pixels.empty() && TextContrast(shot).ratio > 1.0;
        });
        return shot;
    }
    void Report(const char* what, const Measured& m)
    {
        std::printf("contrast %s (%s theme): text %d,%d,%d on %d,%d,%d: %.2f:1\n", what,
                    wxSystemSettings::GetAppearance().IsDark() ? "dark" : "light", m.text.r, m.text.g, m.text.b,
                    m.background.r, m.background.g, m.background.b, m.ratio);
    }
};

// The green buttons keep their green, with text that reads on it; the red
// heading reads on its panel; in the theme the tests run under (the dark one
// too, as a run of its own).
TEST_F(ContrastTest, TextReadsOnGreenAndTheHeadingOnItsPanel)
{
    Click(frame->WxButton7);
    Click(frame->WxEdit4);   // the pointer off the buttons, so that they show no hover look
    for (wxButton* button : {frame->WxButton8, frame->WxButton7})
    {
        SCOPED_TRACE(button->GetName());
        const Measured m = TextContrast(DrawnInside(button, 6));
        Report(button->GetName().utf8_str(), m);
        EXPECT_EQ(m.background, (Rgb{0, 170, 0})) << "the green stays";
        EXPECT_GE(m.ratio, 4.5) << "text " << m.text << " on " << m.background;
    }
    const Measured heading = TextContrast(DrawnInside(frame->WxStaticText1, 0));
    Report("heading", heading);
    EXPECT_GE(heading.ratio, 4.5) << "text " << heading.text << " on " << heading.background;
    EXPECT_GT(heading.text.r, heading.text.g + 60) << "the heading is red: " << heading.text;
}

// The heading's red on panels of the greys between and of the light and
// dark themes: the form's red wherever it reads at 4.5:1, a light one on a
// dark panel, a dark one on a grey panel, and on a grey too dark for any of
// them the one that reads best.
TEST(HeadingRed, ReadsOnEachPanel)
{
    const struct
    {
        Rgb panel;
        Rgb red;
        bool reads;  // at 4.5:1
    } cases[] = {
        {{128, 128, 128}, {128, 0, 0}, false},   {{144, 144, 144}, {128, 0, 0}, false},
        {{160, 160, 160}, {128, 0, 0}, false},   {{168, 168, 168}, {128, 0, 0}, true},
        {{176, 176, 176}, {128, 0, 0}, true},    {{192, 192, 192}, {128, 0, 0}, true},
        {{200, 200, 200}, {128, 0, 0}, true},    {{208, 208, 208}, {128, 0, 0}, true},
        {{224, 224, 224}, {128, 0, 0}, true},    {{232, 232, 232}, {128, 0, 0}, true},
        {{240, 240, 240}, {217, 0, 0}, true},    {{246, 245, 244}, {217, 0, 0}, true},
        {{255, 255, 255}, {217, 0, 0}, true},    {{53, 53, 53}, {255, 128, 128}, true},
        {{36, 36, 36}, {255, 128, 128}, true},   {{0, 0, 0}, {255, 128, 128}, true},
    };
    for (const auto& c : cases)
    {
        const wxColour chosen = look::HeadingRed(wxColour(c.panel.r, c.panel.g, c.panel.b));
        const Rgb red{chosen.Red(), chosen.Green(), chosen.Blue()};
        const double ratio = Contrast(red, c.panel);
        SCOPED_TRACE(::testing::Message() << "panel " << c.panel << ": " << red << " at " << ratio << ":1");
        EXPECT_EQ(red, c.red);
        EXPECT_EQ(ratio >= 4.5, c.reads);
    }
}

// The focus ring stands out from the button it is on, green or not: the
// pixels it changes differ from the button's colour by 3:1 at least.
TEST_F(ContrastTest, FocusRingStandsOut)
{
    Click(frame->WxEdit4);
    const Shot before8 = DrawnInside(frame->WxButton8, 0);
    const Shot before9 = DrawnInside(frame->WxButton9, 0);
    const struct
    {
        wxButton* button;
        const Shot& unfocused;
    } cases[] = {{frame->WxButton8, before8}, {frame->WxButton9, before9}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.button->GetName());
        PressKey(WXK_TAB);   // from the field to the upload button, then to Uložit
        ASSERT_TRUE(PumpUntil([&c] { return HasFocus(c.button); })) << "focus is on " << FocusName(frame);
        const Rgb background = MostFrequent(c.unfocused);
        // Once the ring is drawn and the button's look has settled (two
        // grabs alike), the ring is the pixels that changed.
        Shot last;
        const bool settled = PumpUntil([&] {
            const Shot now = Grab(Inside(c.button, 0));
            const bool same = now.pixels == last.pixels && now.pixels != c.unfocused.pixels;
            last = now;
            return same;
        });
        ASSERT_TRUE(settled && last.pixels.size() == c.unfocused.pixels.size()) << "the focused button is drawn";
        double ring = 0.0;
        Rgb ringColour{};
        for (size_t i = 0; i < last.pixels.size(); ++i)
            if (!(last.pixels[i] == c.unfocused.pixels[i]) && Contrast(last.pixels[i], background) > ring)
            {
                ring = Contrast(last.pixels[i], background);
                ringColour = last.pixels[i];
            }
        std::printf("contrast focus ring on %s (%s theme): %d,%d,%d on %d,%d,%d: %.2f:1\n",
                    static_cast<const char*>(c.button->GetName().utf8_str()),
                    wxSystemSettings::GetAppearance().IsDark() ? "dark" : "light", ringColour.r, ringColour.g,
                    ringColour.b, background.r, background.g, background.b, ring);
        EXPECT_GE(ring, 3.0) << "ring " << ringColour << " on " << background;
    }
}

// ----------------------------------------------------------------------------
// larger text
// ----------------------------------------------------------------------------

// Whatever the text size (this runs again with GDK_DPI_SCALE=1.5 and with a
// 16-point desktop font): no two controls overlap, each stands inside the
// window, and each text fits its control (WindowTest.NoTextIsClipped runs
// with these too); the headings keep their size against the body text.
TEST_F(AccessibilityTest, LargerTextKeepsTheWindowWhole)
{
    std::vector<wxWindow*> controls;
    for (wxWindow* parent : {static_cast<wxWindow*>(frame->WxPanel1), static_cast<wxWindow*>(frame->WxPanel2)})
        for (wxWindow* child : parent->GetChildren())
            if (child != frame->WxPanel2)
                controls.push_back(child);
    ASSERT_EQ(controls.size(), 24u);
    // Places in the client area, which WxPanel1 fills, from each control's
    // place in its parent: screen places would move with the window if the
    // window manager moved it between two readings.
    ASSERT_EQ(frame->WxPanel1->GetPosition(), wxPoint(0, 0));
    const wxRect client(wxPoint(0, 0), frame->GetClientSize());
    const wxRect leftPanel = frame->WxPanel2->GetRect();
    // A GTK label is one pixel wider than its text, so that it does not
    // wrap; that pixel may touch the next control (as "< T <" does at the
    // standard size).
    const auto rectOf = [this](wxWindow* control) {
        wxRect rect = control->GetRect();
        if (control->GetParent() == frame->WxPanel2)
            rect.Offset(frame->WxPanel2->GetPosition());
        if (dynamic_cast<wxStaticText*>(control) != nullptr)
            rect.width -= 1;
        return rect;
    };
    for (size_t i = 0; i < controls.size(); ++i)
    {
        const wxRect a = rectOf(controls[i]);
        EXPECT_TRUE(client.Contains(a)) << controls[i]->GetName() << " stands outside the window";
        if (controls[i]->GetParent() == frame->WxPanel2)
        {
            EXPECT_TRUE(leftPanel.Contains(a)) << controls[i]->GetName() << " stands outside its panel";
        }
        else
        {
            EXPECT_FALSE(leftPanel.Intersects(a) && controls[i] != frame->WxStaticLine1)
                << controls[i]->GetName() << " runs into the left panel";
        }
        for (size_t j = i + 1; j < controls.size(); ++j)
        {
            const wxRect b = rectOf(controls[j]);
            EXPECT_FALSE(a.Intersects(b)) << controls[i]->GetName() << " " << a.x << "," << a.y << " " << a.width
                                          << "x" << a.height << " overlaps " << controls[j]->GetName() << " " << b.x
                                          << "," << b.y << " " << b.width << "x" << b.height;
        }
    }
    const double body = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetFractionalPointSize();
    const double grown = std::max(1.0, body / 10.0);
    EXPECT_NEAR(frame->WxStaticText1->GetFont().GetPointSize(), 16 * grown, 0.5);
    EXPECT_NEAR(frame->WxStaticText2->GetFont().GetPointSize(), 12 * grown, 0.5);
    std::printf("text %.1f pt at %.0f dpi: window %dx%d\n", body,
                gdk_screen_get_resolution(gdk_screen_get_default()), frame->GetSize().x, frame->GetSize().y);
}

// Every value the checks accept, as a field shows it after a save, fits
// whole inside the field's text area (its inner width after the theme's
// padding and frame, not its outer size), with the comma of Czech settings
// and at every text size this runs at. The texts are the widest of each
// field: the most digits its column carries, a sign, the separator.
TEST_F(AccessibilityTest, EveryAcceptedValueFitsItsField)
{
    ScopedLocale czech(LC_ALL, "cs_CZ.UTF-8");
    ASSERT_TRUE(czech.ok());
    const struct
    {
        wxTextCtrl* field;
        std::vector<const char*> texts;
    } fields[] = {
        {frame->WxEdit4, {"288,88", "0,0008", "300", "88,888", "0"}},
        {frame->WxEdit3, {"288,88", "-0,888", "-1", "88,888", "300"}},
        {frame->WxEdit1, {"-49,9", "-50", "99,99", "88,88", "-8,88", "100"}},
        {frame->WxEdit2, {"-49,9", "-50", "99,99", "88,88", "-8,88", "100"}},
    };
    for (const auto& f : fields)
    {
        GtkWidget* widget = f.field->GetHandle();
        ASSERT_TRUE(GTK_IS_ENTRY(widget));
        for (const char* text : f.texts)
        {
            SCOPED_TRACE(std::string(f.field->GetName().utf8_str()) + " " + text);
            f.field->ChangeValue(wxString::FromUTF8(text));
            GdkRectangle area;
            gtk_entry_get_text_area(GTK_ENTRY(widget), &area);
            int width = 0;
            int height = 0;
            pango_layout_get_pixel_size(gtk_entry_get_layout(GTK_ENTRY(widget)), &width, &height);
            // One pixel more for the cursor after the last character.
            EXPECT_LE(width + 1, area.width) << "the text needs " << width << " px, the field shows " << area.width;
            EXPECT_LE(height, area.height);
        }
    }
}
