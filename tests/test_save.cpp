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

// The fields of a record after a save.
struct Stored
{
    float delay;
    float duration;
    float from;
    float to;
    int sensor;
};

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
        Stored stored;         // what the case leaves in the record
        int count;             // how many values it stored before it stopped
    } cases[] = {
        {"300.5", "5", "0", "0", 0, "Byl zadan spatny rozsah cisla Zpozdeni !", {0, -1, 20, 25, 4}, 0},
        {"1,000.5", "5", "0", "0", 0, "Byl zadan spatny format cisla Zpozdeni !", {0, -1, 20, 25, 4}, 0},
        {"7", "", "0", "0", 0, "Byl zadan spatny format cisla Trvani !", {7, -1, 20, 25, 4}, 1},
        {"8", "-1.5", "0", "0", 0, "Byl zadan spatny rozsah cisla Trvani !", {8, -1, 20, 25, 4}, 1},
        {"9", "nan", "0", "0", 0, "Byl zadan spatny rozsah cisla Trvani !", {9, -1, 20, 25, 4}, 1},
        {"10", "11", "-50.5", "0", 0, "Byl zadan spatny rozsah cisla Rozsah od !", {10, 11, 20, 25, 4}, 2},
        {"10", "11", "5 ", "0", 0, "Byl zadan spatny format cisla Rozsah od !", {10, 11, 20, 25, 4}, 2},
        {"12", "13", "14", "100.5", 0, "Byl zadan spatny rozsah cisla Rozsah do !", {12, 13, 14, 25, 4}, 3},
        {"12", "13", "15", "inf", 0, "Byl zadan spatny rozsah cisla Rozsah do !", {12, 13, 15, 25, 4}, 3},
        {"1", "2", "3", "4", -1, "Spatne nastaveny senzor !", {1, 2, 3, 4, 4}, 4},
        {"1", "2", "3", "4", 4, "Spatne nastaveny senzor !", {1, 2, 3, 4, 4}, 4},
        {"12,5", "300", "-50", "100", 0, "", {12.5f, 300, -50, 100, 1}, 5},
        {"0", "-1", "90", "10", 3, "", {0, -1, 90, 10, 4}, 5},
    };
    for (const char* locale : {"C", kCzechLocale})
    {
        ScopedLocale numeric(LC_ALL, locale);
        ASSERT_TRUE(numeric.ok()) << locale;
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(locale) + ": " + c.delay + " | " + c.duration + " | " + c.from + " | " + c.to +
                         " | " + std::to_string(c.sensorSelection));
            Prvek record;
            int count = -1;
            EXPECT_EQ(SaveSettings(&record, Texts(c.delay, c.duration, c.from, c.to), c.sensorSelection, &count),
                      c.message);
            EXPECT_EQ(count, c.count);
            EXPECT_EQ(record.zpozdeni, c.stored.delay);
            EXPECT_EQ(record.trvani, c.stored.duration);
            EXPECT_EQ(record.rozsahOd, c.stored.from);
            EXPECT_EQ(record.rozsahDo, c.stored.to);
            EXPECT_EQ(record.senzor, c.stored.sensor);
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
