// Saving edited settings without a window: the order of the checks, what
// each refusal says, and what stays stored.

#include "Prvek.h"
#include "Save.h"
#include "helpers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace
{

SaveTexts Texts(const char* delay, const char* duration, const char* from, const char* to)
{
    SaveTexts texts;
    texts.zpozdeni = wxString::FromUTF8(delay);
    texts.trvani = wxString::FromUTF8(duration);
    texts.rozsahOd = wxString::FromUTF8(from);
    texts.rozsahDo = wxString::FromUTF8(to);
    return texts;
}

}  // namespace

// Each refused value gives its one message and stops the save there; what
// was stored before it stays stored, and nothing after it is touched.
TEST(Save, FirstInvalidValueStopsTheSave)
{
    const struct
    {
        const char* delay;
        const char* duration;
        const char* from;
        const char* to;
        int sensorSelection;
        const char* message;   // "" for a save that stores everything
    } cases[] = {
        {"300.5", "5", "0", "0", 0, "Byl zadan spatny rozsah cisla Zpozdeni !"},
        {"1,000.5", "5", "0", "0", 0, "Byl zadan spatny format cisla Zpozdeni !"},
        {"7", "", "0", "0", 0, "Byl zadan spatny format cisla Trvani !"},
        {"8", "-1.5", "0", "0", 0, "Byl zadan spatny rozsah cisla Trvani !"},
        {"9", "nan", "0", "0", 0, "Byl zadan spatny rozsah cisla Trvani !"},
        {"10", "11", "-50.5", "0", 0, "Byl zadan spatny rozsah cisla Rozsah od !"},
        {"10", "11", "5 ", "0", 0, "Byl zadan spatny format cisla Rozsah od !"},
        {"12", "13", "14", "100.5", 0, "Byl zadan spatny rozsah cisla Rozsah do !"},
        {"12", "13", "15", "inf", 0, "Byl zadan spatny rozsah cisla Rozsah do !"},
        {"1", "2", "3", "4", -1, "Spatne nastaveny senzor !"},
        {"1", "2", "3", "4", 4, "Spatne nastaveny senzor !"},
        {"12,5", "300", "-50", "100", 0, ""},
        {"0", "-1", "90", "10", 3, ""},
    };
    // What each case leaves in the record, field by field.
    const float delays[] = {0, 0, 7, 8, 9, 10, 10, 12, 12, 1, 1, 12.5f, 0};
    const float durations[] = {-1, -1, -1, -1, -1, 11, 11, 13, 13, 2, 2, 300, -1};
    const float froms[] = {20, 20, 20, 20, 20, 20, 20, 14, 15, 3, 3, -50, 90};
    const float tos[] = {25, 25, 25, 25, 25, 25, 25, 25, 25, 4, 4, 100, 10};
    const int sensors[] = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 1, 4};
    // How many values each stored before it stopped.
    const int stored[] = {0, 0, 1, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5};
    for (const char* locale : {"C", kCzechLocale})
    {
        ScopedLocale numeric(LC_ALL, locale);
        ASSERT_TRUE(numeric.ok()) << locale;
        for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        {
            const auto& c = cases[i];
            SCOPED_TRACE(std::string(locale) + ": " + c.delay + " | " + c.duration + " | " + c.from + " | " + c.to +
                         " | " + std::to_string(c.sensorSelection));
            Prvek record;
            int count = -1;
            EXPECT_EQ(SaveSettings(&record, Texts(c.delay, c.duration, c.from, c.to), c.sensorSelection, &count),
                      c.message);
            EXPECT_EQ(count, stored[i]);
            EXPECT_EQ(record.zpozdeni, delays[i]);
            EXPECT_EQ(record.trvani, durations[i]);
            EXPECT_EQ(record.rozsahOd, froms[i]);
            EXPECT_EQ(record.rozsahDo, tos[i]);
            EXPECT_EQ(record.senzor, sensors[i]);
        }
    }
}

TEST(Save, NothingSelectedSaysSoWhateverTheFields)
{
    EXPECT_EQ(SaveSettings(nullptr, Texts("abc", "", "x", "y"), -1), "Neni vybran zadny prvek !");
    int count = -1;
    EXPECT_EQ(SaveSettings(nullptr, Texts("1", "2", "3", "4"), 0, &count), "Neni vybran zadny prvek !");
    EXPECT_EQ(count, 0);
}

// A second save after a refusal runs every check again from the first.
TEST(Save, CorrectedTextsSaveFromTheStart)
{
    Prvek record;
    EXPECT_EQ(SaveSettings(&record, Texts("5", "abc", "0", "0"), 1), "Byl zadan spatny format cisla Trvani !");
    EXPECT_EQ(record.zpozdeni, 5.0f);
    EXPECT_EQ(SaveSettings(&record, Texts("301", "6", "0", "0"), 1), "Byl zadan spatny rozsah cisla Zpozdeni !");
    EXPECT_EQ(record.zpozdeni, 5.0f);
    EXPECT_EQ(record.trvani, -1.0f);
    EXPECT_EQ(SaveSettings(&record, Texts("4", "6", "0", "0"), 1), "");
    EXPECT_EQ(record.zpozdeni, 4.0f);
    EXPECT_EQ(record.trvani, 6.0f);
    EXPECT_EQ(record.senzor, 2);
}
