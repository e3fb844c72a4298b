// Saving edited settings without a window: the order of the checks, what
// each refusal says, and what stays stored.

#include "house/FieldInput.h"
#include "house/FieldRules.h"
#include "house/Protocol.h"
#include "house/Prvek.h"
#include "program/Save.h"
#include "helpers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

namespace
{

SaveTexts Texts(const char* delay, const char* duration, const char* from, const char* to)
{
    SaveTexts texts;
    texts.zpozdeni = delay;
    texts.trvani = duration;
    texts.rozsahOd = from;
    texts.rozsahDo = to;
    return texts;
}

// What the four fields hold and the sensor list's selection.
struct Typed
{
    const char* delay;
    const char* duration;
    const char* from;
    const char* to;
    int sensorSelection;

    SaveTexts Texts() const { return ::Texts(delay, duration, from, to); }
    std::string Shown() const
    {
        return std::string(delay) + " | " + duration + " | " + from + " | " + to + " | " +
               std::to_string(sensorSelection);
    }
};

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
        Typed typed;
        const char* message;   // "" for a save that stores everything
        Stored stored;         // what the case leaves in the record
        int count;             // how many values it stored before it stopped
    } cases[] = {
        {{"300.5", "5", "0", "0", 0}, "Byl zadan spatny rozsah cisla Zpozdeni !", {0, -1, 20, 25, 4}, 0},
        {{"1,000.5", "5", "0", "0", 0}, "Byl zadan spatny format cisla Zpozdeni !", {0, -1, 20, 25, 4}, 0},
        {{"7", "", "0", "0", 0}, "Byl zadan spatny format cisla Trvani !", {7, -1, 20, 25, 4}, 1},
        {{"8", "-1.5", "0", "0", 0}, "Byl zadan spatny rozsah cisla Trvani !", {8, -1, 20, 25, 4}, 1},
        {{"9", "nan", "0", "0", 0}, "Byl zadan spatny rozsah cisla Trvani !", {9, -1, 20, 25, 4}, 1},
        {{"10", "11", "-50.5", "0", 0}, "Byl zadan spatny rozsah cisla Rozsah od !", {10, 11, 20, 25, 4}, 2},
        {{"10", "11", "5 ", "0", 0}, "Byl zadan spatny format cisla Rozsah od !", {10, 11, 20, 25, 4}, 2},
        {{"12", "13", "14", "100.5", 0}, "Byl zadan spatny rozsah cisla Rozsah do !", {12, 13, 14, 25, 4}, 3},
        {{"12", "13", "15", "inf", 0}, "Byl zadan spatny rozsah cisla Rozsah do !", {12, 13, 15, 25, 4}, 3},
        {{"1", "2", "3", "4", -1}, "Spatne nastaveny senzor !", {1, 2, 3, 4, 4}, 4},
        {{"1", "2", "3", "4", 4}, "Spatne nastaveny senzor !", {1, 2, 3, 4, 4}, 4},
        {{"12,5", "300", "-50", "100", 0}, "", {12.5f, 300, -50, 100, 1}, 5},
        {{"0", "-1", "90", "10", 3}, "", {0, -1, 90, 10, 4}, 5},
    };
    for (const char* locale : {"C", kCzechLocale})
    {
        ScopedLocale numeric(LC_ALL, locale);
        ASSERT_TRUE(numeric.ok()) << locale;
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(locale) + ": " + c.typed.Shown());
            Prvek record;
            int count = -1;
            EXPECT_EQ(SaveSettings(&record, c.typed.Texts(), c.typed.sensorSelection, &count), c.message);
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

// Under a refusal the box says what the value allows and what this save
// stored before it, with the fields' decimal separator.
TEST(Save, RefusalSaysTheRangeAndWhatWasStored)
{
    const struct
    {
        const char* locale;
        Typed typed;
        const char* detail;   // UTF-8; "" for a save that stores everything
    } cases[] = {
        {"C", {"44", "abc", "0", "0", 0},
         "Povolený rozsah: -1 až 300. Uloženo: zpoždění 44. Ostatní hodnoty zůstaly beze změny."},
        {"C", {"300.5", "5", "0", "0", 0}, "Povolený rozsah: 0 až 300. Nic nebylo uloženo, hodnoty zůstaly beze změny."},
        {"C", {"", "5", "0", "0", 0}, "Povolený rozsah: 0 až 300. Nic nebylo uloženo, hodnoty zůstaly beze změny."},
        {"C", {"1", "2", "3", "100.5", 0},
         "Povolený rozsah: -50 až 100. Uloženo: zpoždění 1, trvání 2, rozsah od 3. Ostatní hodnoty zůstaly beze "
         "změny."},
        {"C", {"12,5", "-1", "-50.5", "0", 0},
         "Povolený rozsah: -50 až 100. Uloženo: zpoždění 12.5, trvání -1. Ostatní hodnoty zůstaly beze změny."},
        {kCzechLocale, {"12.5", "0,1", "x", "0", 0},
         "Povolený rozsah: -50 až 100. Uloženo: zpoždění 12,5, trvání 0,1. Ostatní hodnoty zůstaly beze změny."},
        {kCzechLocale, {"1", "2", "3", "4", -1},
         "Vyberte senzor ze seznamu. Uloženo: zpoždění 1, trvání 2, rozsah od 3, rozsah do 4. Ostatní hodnoty "
         "zůstaly beze změny."},
        {kCzechLocale, {"1", "2", "3", "4", 0}, ""},
    };
    for (const auto& c : cases)
    {
        ScopedLocale numeric(LC_ALL, c.locale);
        ASSERT_TRUE(numeric.ok()) << c.locale;
        SCOPED_TRACE(std::string(c.locale) + ": " + c.typed.Shown());
        Prvek record;
        std::string detail = "left over";
        SaveSettings(&record, c.typed.Texts(), c.typed.sensorSelection, nullptr, &detail);
        EXPECT_EQ(detail, c.detail);
    }
    std::string detail = "left over";
    EXPECT_EQ(SaveSettings(nullptr, Texts("1", "2", "3", "4"), 0, nullptr, &detail), "Neni vybran zadny prvek !");
    EXPECT_EQ(detail, "") << "nothing selected: the message says it all";
}

// A text changes the record only if the save would store another value:
// read as the save reads it and compared bit for bit; a text the save would
// refuse is a change.
TEST(Save, WouldChangeComparesWhatTheSaveWouldStore)
{
    Prvek tenth;
    tenth.zpozdeni = 0.1f;
    tenth.senzor = 2;
    const struct
    {
        const Prvek record;
        Typed typed;
        bool changes;
    } cases[] = {
        {Prvek(), {"0", "-1", "20", "25", 3}, false},
        {Prvek(), {"0.000000", "-1.000000", "20.000000", "25.000000", 3}, false},
        {Prvek(), {"0,000000", "-1,000000", "20,000000", "25,000000", 3}, false},
        {Prvek(), {"0", "-1", "20,0", "2.5e1", 3}, false},
        {Prvek(), {" 0", "-1", "20.0000001", "25", 3}, false},
        {tenth, {"0,1", "-1", "20", "25", 1}, false},
        {tenth, {"0.1000000001", "-1", "20", "25", 1}, false},
        {tenth, {"0.1", "-1", "20", "25", 3}, true},
        {tenth, {"0.1", "-1", "20", "25", -1}, true},
        {Prvek(), {"-0", "-1", "20", "25", 3}, true},
        {Prvek(), {"0", "-1", "20", "25.5", 3}, true},
        {Prvek(), {"0", "-1", "19.999", "25", 3}, false},   // the house gets 20.00
        {Prvek(), {"0", "-1", "19.99", "25", 3}, true},
        {Prvek(), {"0", "", "20", "25", 3}, true},
        {Prvek(), {"abc", "-1", "20", "25", 3}, true},
        {Prvek(), {"0", "-1", "20", "25 ", 3}, true},
        {Prvek(), {"0", "-1", "nan", "25", 3}, true},
        {Prvek(), {"0", "-1.0000001", "20", "25", 3}, true},
        {Prvek(), {"0", "-1", "20", "25", 4}, true},
    };
    for (const char* locale : {"C", kCzechLocale})
    {
        ScopedLocale numeric(LC_ALL, locale);
        ASSERT_TRUE(numeric.ok()) << locale;
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(locale) + ": " + c.typed.Shown());
            EXPECT_EQ(WouldChange(c.record, c.typed.Texts(), c.typed.sensorSelection), c.changes);
            // What is not a change saves without a refusal and stores nothing new.
            if (!c.changes)
            {
                Prvek saved = c.record;
                EXPECT_EQ(SaveSettings(&saved, c.typed.Texts(), c.typed.sensorSelection), "");
                EXPECT_EQ(std::memcmp(&saved, &c.record, sizeof saved), 0);
            }
        }
    }
}

// A value is kept as the upload message carries it: rounded as its column
// rounds it, and to the last bit as typed where it fits. What the fields
// show afterwards is the kept value where the rounding changed it, and the
// typed text where it did not; the record renders the same message either way.
TEST(Save, KeepsEachValueAsTheHouseGetsIt)
{
    const struct
    {
        Typed typed;
        Stored stored;
        const char* shown[4];   // delay, duration, from, to; "" keeps the typed text
    } cases[] = {
        {{"0", "-1", "20", "-49,99", 3}, {0.0f, -1.0f, 20.0f, -50.0f, 4}, {"", "", "", "-50"}},
        {{"123,456", "123.456", "49.994", "99,99", 0}, {123.46f, 123.46f, 49.99f, 99.99f, 1},
         {"123#46", "123#46", "49#99", ""}},
        {{"0,1", "282.8", "-50", "100", 1}, {0.1f, 282.8f, -50.0f, 100.0f, 2}, {"", "", "", ""}},
        {{"299,999", "0.00001", "19.999", "25.004", 2}, {300.0f, 0.0f, 20.0f, 25.0f, 3}, {"300", "0", "20", "25"}},
        {{"107.2", "-0", "0x10", "2.5e1", 3}, {107.2f, -0.0f, 16.0f, 25.0f, 4}, {"", "", "", ""}},
    };
    for (const char* locale : {"C", kCzechLocale})
    {
        ScopedLocale numeric(LC_ALL, locale);
        ASSERT_TRUE(numeric.ok()) << locale;
        const std::string separator = std::strcmp(locale, "C") == 0 ? "." : ",";
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(locale) + ": " + c.typed.Shown());
            Prvek record;
            int stored = 0;
            ASSERT_EQ(SaveSettings(&record, c.typed.Texts(), c.typed.sensorSelection, &stored), "");
            EXPECT_EQ(stored, 5);
            EXPECT_TRUE(SameNumber(record.zpozdeni, c.stored.delay)) << record.zpozdeni;
            EXPECT_TRUE(SameNumber(record.trvani, c.stored.duration)) << record.trvani;
            EXPECT_TRUE(SameNumber(record.rozsahOd, c.stored.from)) << record.rozsahOd;
            EXPECT_TRUE(SameNumber(record.rozsahDo, c.stored.to)) << record.rozsahDo;
            EXPECT_EQ(record.senzor, c.stored.sensor);
            EXPECT_FALSE(WouldChange(record, c.typed.Texts(), c.typed.sensorSelection))
                << "the typed texts store what is kept";

            const SaveTexts shown = ShownAfterSave(record, c.typed.Texts(), stored);
            const std::string* got[4] = {&shown.zpozdeni, &shown.trvani, &shown.rozsahOd, &shown.rozsahDo};
            for (int k = 0; k < 4; ++k)
            {
                std::string expected = c.shown[k];
                for (char& ch : expected)
                    if (ch == '#')
                        ch = separator[0];
                EXPECT_EQ(*got[k], expected) << k;
            }

            // The house gets what it got for the values as typed.
            Prvek raw = record;
            const SaveTexts texts = c.typed.Texts();
            const std::string* text[FieldCount] = {&texts.zpozdeni, &texts.trvani, nullptr, &texts.rozsahOd,
                                                   &texts.rozsahDo};
            for (int id = 0; id < FieldCount; ++id)
                if (kRecordFields[id].number != nullptr)
                {
                    ASSERT_EQ(CheckField(*text[id], kRecordFields[id].rule, raw.*kRecordFields[id].number),
                              FieldCheck::Accepted);
                }
            char kept[protocol::kBlockLength];
            char direct[protocol::kBlockLength];
            protocol::RenderBlock(record, kept);
            protocol::RenderBlock(raw, direct);
            EXPECT_EQ(std::string(kept, sizeof kept), std::string(direct, sizeof direct));
        }
    }
}

// Only the values a save stored change their text: the refused one and the
// ones after it keep what was typed.
TEST(Save, OnlyStoredValuesShowTheirKeptText)
{
    ScopedLocale c(LC_ALL, "C");
    Prvek record;
    int stored = 0;
    const SaveTexts typed = Texts("123.456", "abc", "-49.99", "-49.99");
    EXPECT_NE(SaveSettings(&record, typed, 3, &stored), "");
    EXPECT_EQ(stored, 1);
    const SaveTexts shown = ShownAfterSave(record, typed, stored);
    EXPECT_EQ(shown.zpozdeni, "123.46");
    EXPECT_EQ(shown.trvani, "");
    EXPECT_EQ(shown.rozsahOd, "");
    EXPECT_EQ(shown.rozsahDo, "");
}
