// One reader for typed and stored numbers: each text of the table typed into
// the delay field (the save's check) and written as a delay in the settings
// file (its reading), with where and why the two differ.

#include "house/FieldInput.h"
#include "house/NumberText.h"
#include "helpers.h"
#include "settingsfile_helpers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

namespace
{

// What became of a text: stored with a value, refused as no number (the
// save's format error, the file's "není číslo") or as a number out of the
// delay's range 0 to 300 (the save's range error, the file's "je mimo rozsah").
enum Outcome { Stored, NoNumber, OutOfRange };

struct Case
{
    const char* text;
    Outcome typed;
    Outcome stored;
    float value;      // when stored, in both
    const char* why;  // where the two differ, and why
};

const float kAboveOne = std::nextafter(1.0f, 2.0f);

const Case kCases[] = {
    {"12", Stored, Stored, 12.0f, ""},
    {"12,5", Stored, Stored, 12.5f, "either separator, whatever the locale"},
    {"12.5", Stored, Stored, 12.5f, ""},
    {"+12", Stored, Stored, 12.0f, ""},
    {"-0", Stored, Stored, -0.0f, "the sign of zero is kept"},
    {"2e2", Stored, Stored, 200.0f, ""},
    {".5", Stored, Stored, 0.5f, ""},
    {"5.", Stored, Stored, 5.0f, ""},
    {" 12", Stored, Stored, 12.0f, "a field takes blanks before the number; the file's line reader trims them"},
    {"\t12", Stored, Stored, 12.0f, "the same with a tab"},
    {"12 ", NoNumber, Stored, 12.0f, "a field refuses a blank after the number; the file's line reader trims it"},
    {"0x1A", Stored, NoNumber, 26.0f, "a field takes hexadecimal; the file is written in decimal"},
    {"0X10", Stored, NoNumber, 16.0f, "the same with a capital X"},
    {"0x1,8", Stored, NoNumber, 1.5f, "a hexadecimal fraction, with either separator"},
    {"0x1p3", Stored, NoNumber, 8.0f, "a hexadecimal number's binary exponent"},
    {"-0x1", OutOfRange, NoNumber, 0, "a negative hexadecimal number"},
    {"0x", NoNumber, NoNumber, 0, "no digit after the prefix"},
    {"0xinf", NoNumber, NoNumber, 0, "no infinity after the prefix"},
    {"0x-1", NoNumber, NoNumber, 0, "no sign after the prefix"},
    {"1,000.5", NoNumber, NoNumber, 0, "no thousands separator"},
    {"+-5", NoNumber, NoNumber, 0, "one sign only"},
    {"--5", NoNumber, NoNumber, 0, "one sign only"},
    {"- 5", NoNumber, NoNumber, 0, "no blank after the sign"},
    {"", NoNumber, NoNumber, 0, ""},
    {"abc", NoNumber, NoNumber, 0, ""},
    {"5x", NoNumber, NoNumber, 0, "nothing after the number"},
    {"1e", NoNumber, NoNumber, 0, "an exponent needs digits"},
    {"\xEF\xBC\x91\xEF\xBC\x92", NoNumber, NoNumber, 0, "digits other than ASCII ones"},
    {"nan", OutOfRange, NoNumber, 0, "the save refuses not-a-number as out of range, the file as no number"},
    {"-nan", OutOfRange, NoNumber, 0, "the same with a sign"},
    {"inf", OutOfRange, OutOfRange, 0, ""},
    {"-Infinity", OutOfRange, OutOfRange, 0, ""},
    {"300.0000001", OutOfRange, OutOfRange, 0, "the range is checked before the narrowing"},
    {"1e999", NoNumber, NoNumber, 0, "beyond double precision"},
    {"1e-400", NoNumber, NoNumber, 0, "below double precision's least value"},
    {"1e-310", Stored, Stored, 0.0f, "below double precision's normal values: single precision's nearest is 0"},
    {"1e-50", Stored, Stored, 0.0f, "below single precision: the double narrowed"},
    {"1.0000000596046448", Stored, Stored, kAboveOne,
     "just above halfway between 1 and the next float: rounded once, to the nearest float"},
};

const char* Name(Outcome outcome)
{
    return outcome == Stored ? "stored" : outcome == NoNumber ? "no number" : "out of range";
}

// The settings file of the defaults with the first actuator's delay as `text`.
std::string FileWithDelay(const std::string& text)
{
    std::string file = RenderSettings(Settings());
    const std::string line = "\ndelay = 0\n";
    const std::size_t at = file.find(line);
    if (at == std::string::npos)
        return std::string();
    return file.replace(at, line.size(), "\ndelay = " + text + "\n");
}

void RunTable()
{
    TempFolder folder;
    int n = 0;
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(std::string("\"") + c.text + "\" (" + c.why + ")");

        // Typed into the delay field.
        float typed = 1234.5f;
        const FieldCheck check = CheckField(c.text, kZpozdeniRule, typed);
        const Outcome typedOutcome = check == FieldCheck::Accepted  ? Stored
                                   : check == FieldCheck::FormatError ? NoNumber
                                                                      : OutOfRange;
        EXPECT_STREQ(Name(typedOutcome), Name(c.typed)) << "typed";
        if (c.typed == Stored)
            EXPECT_TRUE(SameNumber(typed, c.value)) << "typed: " << typed << " instead of " << c.value;
        else
            EXPECT_EQ(typed, 1234.5f) << "a refused text stores nothing";

        // Stored as the delay of the first actuator.
        const std::string file = FileWithDelay(c.text);
        ASSERT_FALSE(file.empty()) << "the defaults' file has no \"delay = 0\" line";
        const std::string path = folder.Inside("settings-" + std::to_string(++n) + ".ini");
        WriteBytes(path, file);
        const SettingsRead read = ReadSettings(path);
        ASSERT_TRUE(read.found);
        const float stored = read.settings.records[0].zpozdeni;
        if (c.stored == Stored)
        {
            EXPECT_EQ("", read.problems) << "stored";
            EXPECT_TRUE(SameNumber(stored, c.value)) << "stored: " << stored << " instead of " << c.value;
        }
        else
        {
            const char* says = c.stored == NoNumber ? "není číslo" : "je mimo rozsah";
            EXPECT_NE(std::string::npos, read.problems.find(says)) << "stored: " << read.problems;
            EXPECT_TRUE(SameNumber(stored, Prvek().zpozdeni)) << "a refused value leaves the default";
        }
    }
}

}  // namespace

TEST(NumberText, TypedAndStoredTable)
{
    ScopedLocale c(LC_ALL, "C");
    RunTable();
}

// The decimal comma of the Czech regional settings plays no part in either.
TEST(NumberText, TypedAndStoredTableUnderCzechLocale)
{
    ScopedLocale czech(LC_ALL, kCzechLocale);
    ASSERT_TRUE(czech.ok()) << "the " << kCzechLocale << " locale must be installed";
    RunTable();
}

// A stored number never begins with a blank (the file's line reader trims
// the value, so one that still does is not the panel's): each blank the
// C library would skip makes it no number there, while a typed one is read.
TEST(NumberText, StoredNumberWithLeadingBlanksIsNoNumber)
{
    for (const char* text : {" 12", "\t12", "\n12", "\v12", "\f12", "\r12", "  12", " +12", "\t-0,5"})
    {
        SCOPED_TRACE(::testing::PrintToString(std::string(text)));
        double wide = 7.0;
        float narrow = 7.0f;
        EXPECT_FALSE(ReadNumberText(text, NumberSource::Stored, wide, narrow));
        EXPECT_EQ(wide, 7.0);
        EXPECT_EQ(narrow, 7.0f);
        EXPECT_TRUE(ReadNumberText(text, NumberSource::Typed, wide, narrow));
        EXPECT_EQ(narrow, text[std::string(text).size() - 1] == '5' ? -0.5f : 12.0f);
    }
}

// A text the reader refuses leaves both values as they were; one it takes
// sets both, the single-precision one rounded once from the text.
TEST(NumberText, RefusedLeavesValuesAlone)
{
    for (NumberSource source : {NumberSource::Typed, NumberSource::Stored})
    {
        double wide = 7.0;
        float narrow = 7.0f;
        EXPECT_FALSE(ReadNumberText("1e999", source, wide, narrow));
        EXPECT_FALSE(ReadNumberText("x", source, wide, narrow));
        EXPECT_EQ(wide, 7.0);
        EXPECT_EQ(narrow, 7.0f);
        ASSERT_TRUE(ReadNumberText("-1,0000000596046448", source, wide, narrow));
        EXPECT_EQ(wide, -1.0000000596046448);
        EXPECT_TRUE(SameNumber(narrow, -kAboveOne));
    }
}
