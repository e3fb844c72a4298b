// Selecting an actuator and saving its settings, through real clicks and typing.

#include "house/Actuators.h"
#include "helpers.h"
#include "window_fixture.h"

#include <clocale>
#include <optional>
#include <string>

namespace
{

wxString U(const char* utf8)
{
    return wxString::FromUTF8(utf8);
}

}  // namespace

class SettingsTest : public WindowTest
{
protected:
    // The four fields and the sensor entry as the window shows them.
    std::vector<wxString> Shown()
    {
        return {frame->WxEdit4->GetValue(), frame->WxEdit3->GetValue(), frame->WxChoice1->GetStringSelection(),
                frame->WxEdit1->GetValue(), frame->WxEdit2->GetValue()};
    }
    void ExpectOnlyHighlighted(int n)
    {
        for (int k = 1; k <= 7; ++k)
        {
            wxButton* button = ActuatorButton(k);
            if (k == n)
            {
                EXPECT_TRUE(button->UseBackgroundColour()) << button->GetLabel();
                EXPECT_EQ(button->GetBackgroundColour(), wxColour(0, 170, 0)) << button->GetLabel();
            }
            else
                EXPECT_FALSE(button->UseBackgroundColour()) << button->GetLabel() << " is highlighted too";
        }
        EXPECT_FALSE(frame->WxButton9->UseBackgroundColour());
        EXPECT_EQ(frame->WxButton8->GetBackgroundColour(), wxColour(0, 170, 0));
    }
    void Fill(const char* delay, const char* duration, const char* from, const char* to)
    {
        TypeInto(frame->WxEdit4, delay);
        TypeInto(frame->WxEdit3, duration);
        TypeInto(frame->WxEdit1, from);
        TypeInto(frame->WxEdit2, to);
    }
};

TEST_F(SettingsTest, EachButtonSelectsItsRecordAndShowsIt)
{
    ScopedLocale c(LC_ALL, "C");
    for (int n = 1; n <= 7; ++n)
    {
        SCOPED_TRACE(n);
        Click(ActuatorButton(n));
        EXPECT_EQ(frame->vybranyPrvek, Record(n));
        EXPECT_EQ(frame->WxChoice1->GetSelection(), 3);
        EXPECT_EQ(Shown(), (std::vector<wxString>{"0", "-1", U(kSensorNames[3]), "20", "25"}));
        ExpectOnlyHighlighted(n);
    }
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(SettingsTest, FieldsFollowTheUsersDecimalSeparator)
{
    ScopedLocale czech(LC_ALL, "cs_CZ.UTF-8");
    ASSERT_TRUE(czech.ok()) << "the cs_CZ.UTF-8 locale must be installed";
    Click(frame->WxButton5);
    EXPECT_EQ(Shown(), (std::vector<wxString>{"0", "-1", U(kSensorNames[3]), "20", "25"}));
    // What the window shows can be saved back as it stands.
    Click(frame->WxButton9);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(frame->prvek5->rozsahOd, 20.0f);
    TypeInto(frame->WxEdit4, "0,1");
    TypeInto(frame->WxEdit3, "282.8");
    TypeInto(frame->WxEdit2, "-49.99");
    Click(frame->WxButton9);
    Click(frame->WxButton5);
    // Kept as the house gets it: "-50.0" in the five columns of the bound.
    EXPECT_EQ(Shown(), (std::vector<wxString>{"0,1", "282,8", U(kSensorNames[3]), "20", "-50"}));
}

// A separator that is not ASCII (U+066B under ps_AF) is not shown: the
// fields show the point, and what they show saves back as it stands.
TEST_F(SettingsTest, FieldsShowThePointForOtherSeparators)
{
    ScopedLocale pashto(LC_ALL, "ps_AF.UTF-8");
    ASSERT_TRUE(pashto.ok()) << "the ps_AF.UTF-8 locale must be installed";
    Click(frame->WxButton5);
    EXPECT_EQ(Shown(), (std::vector<wxString>{"0", "-1", U(kSensorNames[3]), "20", "25"}));
    TypeInto(frame->WxEdit4, "12,5");
    Click(frame->WxButton9);
    Click(frame->WxButton5);
    EXPECT_EQ(frame->WxEdit4->GetValue(), "12.5");
    Click(frame->WxButton9);
    EXPECT_TRUE(Boxes().empty()) << "the fields as shown are accepted";
    EXPECT_EQ(frame->prvek5->zpozdeni, 12.5f);
    EXPECT_EQ(frame->prvek5->rozsahDo, 25.0f);
}

TEST_F(SettingsTest, SavedValuesAreStoredAndShownAgain)
{
    ScopedLocale c(LC_ALL, "C");
    Click(frame->WxButton5);
    Fill("12,5", "300", "-50", "100");
    ChooseEntry(frame->WxChoice1, 0);
    Click(frame->WxButton9);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(frame->WxEdit4->GetValue(), "12,5") << "the field keeps the text as typed";
    EXPECT_EQ(frame->prvek5->zpozdeni, 12.5f);
    EXPECT_EQ(frame->prvek5->trvani, 300.0f);
    EXPECT_EQ(frame->prvek5->senzor, 1);
    EXPECT_EQ(frame->prvek5->rozsahOd, -50.0f);
    EXPECT_EQ(frame->prvek5->rozsahDo, 100.0f);
    ExpectOnlyHighlighted(5);

    // Another actuator shows its own values, and back again the saved ones.
    Click(frame->WxButton1);
    EXPECT_EQ(frame->WxEdit4->GetValue(), "0");
    Click(frame->WxButton5);
    EXPECT_EQ(Shown(), (std::vector<wxString>{"12.5", "300", U(kSensorNames[0]), "-50", "100"}));

    // Values that single precision holds only nearly come back as typed;
    // one the message rounds comes back as it rounds it.
    Fill("0.1", "123.456", "90", "99.99");
    Click(frame->WxButton9);
    EXPECT_TRUE(Boxes().empty());
    Click(frame->WxButton5);
    EXPECT_EQ(Shown(), (std::vector<wxString>{"0.1", "123.46", U(kSensorNames[0]), "90", "99.99"}));
    EXPECT_EQ(frame->prvek5->trvani, 123.46f);
    for (int n = 1; n <= 7; ++n)
    {
        if (n != 5)
        {
            EXPECT_EQ(Record(n)->zpozdeni, 0.0f) << "a save touches only the selected record";
        }
    }
}

TEST_F(SettingsTest, SelectingDiscardsUnsavedText)
{
    ScopedLocale c(LC_ALL, "C");
    Click(frame->WxButton2);
    TypeInto(frame->WxEdit4, "77");
    TypeInto(frame->WxEdit1, "abc");
    // A re-click asks as another actuator does (test_window.cpp); told to
    // discard, it reloads the stored values.
    ExpectBox("Uložit změny prvku „Světlo č. 2“?");
    AnswerNext(wxID_NO);
    Click(frame->WxButton2);
    EXPECT_EQ(BoxTexts(), std::vector<wxString>{U("Uložit změny prvku „Světlo č. 2“?")});
    Boxes().clear();
    EXPECT_EQ(frame->WxEdit4->GetValue(), "0") << "a re-click reloads the stored values";
    EXPECT_EQ(frame->WxEdit1->GetValue(), "20");
    ExpectOnlyHighlighted(2);
    // Another actuator asks first (test_window.cpp); told to discard, it
    // shows its own values and the typed text is gone.
    TypeInto(frame->WxEdit3, "5");
    ExpectBox("Uložit změny prvku „Světlo č. 2“?");
    AnswerNext(wxID_NO);
    Click(frame->WxButton3);
    EXPECT_EQ(frame->WxEdit3->GetValue(), "-1");
    EXPECT_EQ(frame->prvek2->trvani, -1.0f);
    EXPECT_EQ(frame->prvek2->zpozdeni, 0.0f);
    EXPECT_EQ(BoxTexts(), std::vector<wxString>{U("Uložit změny prvku „Světlo č. 2“?")});
}

// A refused value shows its one box and stops the save there; the delay
// stored before it shows on the next selection. Every case of the checks
// runs without a window (test_save.cpp).
TEST_F(SettingsTest, RefusedValueShowsItsBoxAndKeepsWhatWasStored)
{
    ScopedLocale c(LC_ALL, "C");
    Click(frame->WxButton4);
    Fill("42", "", "0", "0");
    ExpectBox("Byl zadan spatny format cisla Trvani !");
    Click(frame->WxButton9);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "Byl zadan spatny format cisla Trvani !");
    EXPECT_EQ(Boxes()[0].extended,
              U("Povolený rozsah: -1 až 300. Uloženo: zpoždění 42. Ostatní hodnoty zůstaly beze změny."));
    EXPECT_EQ(Boxes()[0].caption, "Message");
    EXPECT_EQ(Boxes()[0].style & (wxOK | wxCANCEL | wxYES_NO | wxCENTRE), wxOK | wxCENTRE);
    EXPECT_EQ(Boxes()[0].parent, frame);
    EXPECT_EQ(frame->prvek4->zpozdeni, 42.0f);
    EXPECT_EQ(frame->prvek4->trvani, -1.0f);
    EXPECT_EQ(frame->prvek4->rozsahOd, 20.0f);
    EXPECT_EQ(frame->WxEdit3->GetValue(), "") << "the fields keep what was typed";
    ExpectOnlyHighlighted(4);

    Boxes().clear();
    ExpectBox("Uložit změny prvku „Světlo č. 4“?");
    AnswerNext(wxID_NO);
    Click(frame->WxButton4);
    EXPECT_EQ(frame->WxEdit4->GetValue(), "42");
    EXPECT_EQ(frame->WxEdit3->GetValue(), "-1");
}

// The sensor list, left without a selection, is checked after the numbers.
TEST_F(SettingsTest, SensorIsCheckedLastAndKeepsTheNumbers)
{
    ScopedLocale c(LC_ALL, "C");
    Click(frame->WxButton6);
    Fill("1", "2", "3", "4");
    frame->WxChoice1->SetSelection(wxNOT_FOUND);
    ExpectBox("Spatne nastaveny senzor !");
    Click(frame->WxButton9);
    EXPECT_EQ(BoxTexts(), std::vector<wxString>{"Spatne nastaveny senzor !"});
    EXPECT_EQ(frame->prvek6->rozsahDo, 4.0f);
    EXPECT_EQ(frame->prvek6->senzor, 4);
}

TEST_F(SettingsTest, NothingSelected)
{
    TypeInto(frame->WxEdit4, "abc");
    ExpectBox("Neni vybran zadny prvek !");
    Click(frame->WxButton9);
    EXPECT_EQ(BoxTexts(), std::vector<wxString>{"Neni vybran zadny prvek !"});

    // A number outside 1 to 7 selects nothing and leaves the fields alone.
    for (int n : {0, 8, -1})
    {
        Boxes().clear();
        Click(frame->WxButton3);
        TypeInto(frame->WxEdit4, "5");
        frame->VyberPrvku(n);
        EXPECT_EQ(frame->vybranyPrvek, nullptr) << n;
        EXPECT_EQ(frame->WxEdit4->GetValue(), "5") << n;
        ExpectBox("Neni vybran zadny prvek !");
        Click(frame->WxButton9);
        EXPECT_EQ(BoxTexts(), std::vector<wxString>{"Neni vybran zadny prvek !"}) << n;
        EXPECT_EQ(frame->prvek3->zpozdeni, 0.0f);
    }
}

// Each value is stored, shown and uploaded as its column of the message
// carries it, under the user's separator and under C; values that fit stay
// as typed. A new start reads the file back to the same.
TEST_F(SettingsTest, ValuesAreKeptAsTheHouseGetsThem)
{
    const struct
    {
        const char* typed[4];   // delay, duration, from, to
        const char* shown[4];   // '#' is the user's separator
        const char* block;      // the fan's block of the message, with the separator
    } cases[] = {
        {{"0", "-1", "20", "-49#99"}, {"0", "-1", "20", "-50"}, "0#0000 -1#000 4 20#00 -50#0 "},
        {{"123#456", "7", "-9#875", "99#99"}, {"123#46", "7", "-9#88", "99#99"}, "123#46 7#0000 4 -9#88 99#99 "},
        {{"0#1", "282#8", "-50", "100"}, {"0#1", "282#8", "-50", "100"}, "0#1000 282#80 4 -50#0 100#0 "},
    };
    for (const char* locale : {"C", "cs_CZ.UTF-8"})
    {
        ScopedLocale numeric(LC_ALL, locale);
        ASSERT_TRUE(numeric.ok()) << locale;
        const char separator = std::string(locale) == "C" ? '.' : ',';
        const auto with = [separator](const char* text) {
            std::string out = text;
            for (char& c : out)
                if (c == '#')
                    c = separator;
            return wxString::FromUTF8(out);
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(locale) + " " + c.typed[3]);
            Click(frame->WxButton5);
            Fill(with(c.typed[0]).utf8_str(), with(c.typed[1]).utf8_str(), with(c.typed[2]).utf8_str(),
                 with(c.typed[3]).utf8_str());
            Click(frame->WxButton9);
            ASSERT_TRUE(Boxes().empty());
            const std::vector<wxString> shown{with(c.shown[0]), with(c.shown[1]), U(kSensorNames[3]),
                                              with(c.shown[2]), with(c.shown[3])};
            EXPECT_EQ(Shown(), shown) << "right after the save";
            EXPECT_FALSE(frame->GetTitle().StartsWith("*")) << frame->GetTitle();
            Click(frame->WxButton5);
            EXPECT_TRUE(Boxes().empty()) << "what is shown is what is stored";
            EXPECT_EQ(Shown(), shown);
            const std::optional<std::string> message = frame->DataProtocol();
            ASSERT_TRUE(message.has_value());
            EXPECT_EQ(message->substr(4 * 28, 28), with(c.block).utf8_string());
            Restart();
            Click(frame->WxButton5);
            EXPECT_EQ(Shown(), shown) << "read back from the file";
        }
    }
}
