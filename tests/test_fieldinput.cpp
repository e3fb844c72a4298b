// Reading and checking a typed number.

#include "house/FieldInput.h"
#include "helpers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

namespace
{

// Typed text goes through CheckField against a rule's bounds and comes out as a stored float or as
// a refusal that leaves the float untouched. A table of chosen texts pins exact outcomes, and
// random texts check the same contract in general. The journeys carry accepted values on through
// FieldText, as the field shows them, and RenderBlock, as the block carries them. Table and
// journeys each run a second time under the Czech locale: what is read must stay the same, and
// what is rendered may differ only in its decimal separator. Records are compared separately, bit
// for bit.
struct Case
{
    const FieldRule* rule;
    const char* text;
    FieldCheck check;
    // Rows that expect a refusal put 0 here, and RunTable does not look at it.
    float stored;   // when accepted
};

// Rules are told apart by address, and whatever is not one of the first three is reported as
// "Rozsah do", so a further rule needs its own branch.
const char* Name(const FieldRule* rule)
{
    return rule == &kZpozdeniRule ? "Zpozdeni"
         : rule == &kTrvaniRule   ? "Trvani"
         : rule == &kRozsahOdRule ? "Rozsah od"
                                  : "Rozsah do";
}

const FieldCheck OK = FieldCheck::Accepted;
const FieldCheck FORMAT = FieldCheck::FormatError;
const FieldCheck RANGE = FieldCheck::RangeError;

// Bounds count for the number as typed, before it is narrowed: "300.0000001" is refused although
// the nearest float is exactly 300. A single comma is a decimal separator, so "12,5" gives 12.5,
// but "1,000.5" is a format error. A leading blank passes, a trailing one does not. "inf" and
// "nan" are read as numbers and fail on range, while "1e999" overflows and fails on format.
const Case kCases[] = {
    {&kZpozdeniRule, "0", OK, 0.0f},
    {&kZpozdeniRule, "300", OK, 300.0f},
    {&kZpozdeniRule, "-0.5", RANGE, 0},
    {&kZpozdeniRule, "300.5", RANGE, 0},
    {&kZpozdeniRule, "300.0000001", RANGE, 0},
    {&kZpozdeniRule, "12,5", OK, 12.5f},
    {&kZpozdeniRule, "1,000.5", FORMAT, 0},
    {&kZpozdeniRule, "", FORMAT, 0},
    {&kZpozdeniRule, "abc", FORMAT, 0},
    {&kZpozdeniRule, "5 ", FORMAT, 0},
    {&kZpozdeniRule, " 5", OK, 5.0f},
    {&kZpozdeniRule, "2e2", OK, 200.0f},
    {&kZpozdeniRule, "1e999", FORMAT, 0},
    {&kZpozdeniRule, "nan", RANGE, 0},
    {&kZpozdeniRule, "-nan", RANGE, 0},
    {&kZpozdeniRule, "inf", RANGE, 0},
    {&kZpozdeniRule, "-inf", RANGE, 0},
    {&kZpozdeniRule, "-0", OK, -0.0f},
    {&kZpozdeniRule, "0x10", OK, 16.0f},
    {&kZpozdeniRule, "0.1", OK, 0.1f},
    {&kZpozdeniRule, "99.99", OK, 99.99f},
    {&kTrvaniRule, "-1", OK, -1.0f},
    {&kTrvaniRule, "-1.5", RANGE, 0},
    {&kTrvaniRule, "300", OK, 300.0f},
    {&kTrvaniRule, "300.5", RANGE, 0},
    {&kTrvaniRule, "", FORMAT, 0},
    {&kTrvaniRule, "nan", RANGE, 0},
    {&kRozsahOdRule, "-50", OK, -50.0f},
    {&kRozsahOdRule, "100", OK, 100.0f},
    {&kRozsahOdRule, "-50.5", RANGE, 0},
    {&kRozsahOdRule, "90", OK, 90.0f},
    {&kRozsahOdRule, "abc", FORMAT, 0},
    {&kRozsahDoRule, "-50", OK, -50.0f},
    {&kRozsahDoRule, "100", OK, 100.0f},
    {&kRozsahDoRule, "100.5", RANGE, 0},
    {&kRozsahDoRule, "10", OK, 10.0f},
    {&kRozsahDoRule, "-inf", RANGE, 0},
};

void RunTable()
{
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(std::string(Name(c.rule)) + " \"" + c.text + "\"");
        // 1234.5 lies outside the bounds of each rule in the table and is exact as a float, so
        // finding it afterwards shows that nothing was written.
        float value = 1234.5f;
        const FieldCheck check = CheckField(c.text, *c.rule, value);
        EXPECT_EQ(static_cast<int>(check), static_cast<int>(c.check));
        if (c.check == OK)
        {
            EXPECT_EQ(value, c.stored);
            // -0.0f == 0.0f holds, so the comparison above would let "-0" lose its sign unnoticed.
            EXPECT_EQ(std::signbit(value), std::signbit(c.stored));
        }
        else
        {
            EXPECT_EQ(value, 1234.5f) << "a refused text stores nothing";
        }
    }
}

}  // namespace

TEST(FieldInput, TableOfInputs)
{
    RunTable();
}

// The user's regional settings play no part in reading a number.
TEST(FieldInput, SameResultsUnderCzechLocale)
{
    ScopedLocale czech(LC_ALL, kCzechLocale);
    ASSERT_TRUE(czech.ok()) << "the " << kCzechLocale << " locale must be installed";
    RunTable();
}

TEST(FieldInput, Messages)
{
    const struct
    {
        const FieldRule* rule;
        const char* format;
        const char* range;
    } cases[] = {
        {&kZpozdeniRule, "Byl zadan spatny format cisla Zpozdeni !", "Byl zadan spatny rozsah cisla Zpozdeni !"},
        {&kTrvaniRule, "Byl zadan spatny format cisla Trvani !", "Byl zadan spatny rozsah cisla Trvani !"},
        {&kRozsahOdRule, "Byl zadan spatny format cisla Rozsah od !", "Byl zadan spatny rozsah cisla Rozsah od !"},
        {&kRozsahDoRule, "Byl zadan spatny format cisla Rozsah do !", "Byl zadan spatny rozsah cisla Rozsah do !"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(FieldMessage(FieldCheck::FormatError, *c.rule), c.format);
        EXPECT_EQ(FieldMessage(FieldCheck::RangeError, *c.rule), c.range);
        // An accepted value gives an empty message; the random test below relies on the reverse,
        // that a refusal gives some text.
        EXPECT_EQ(FieldMessage(FieldCheck::Accepted, *c.rule), "");
    }
}

// Two records are the same when each value has the same bits: a value one
// step away, or of the other sign of zero, differs in every field, and a
// not-a-number equals only itself, bit for bit.
TEST(FieldRules, SameRecordComparesEveryValueBitForBit)
{
    const float nan = std::nanf("");
    const float otherNan = std::nanf("7");
    // The rows below need two distinct NaN bit patterns. If the library ignored the "7", {nan,
    // nan, true} and {nan, otherNan, false} would contradict each other.
    ASSERT_NE(std::memcmp(&nan, &otherNan, sizeof nan), 0) << "two NaNs of other bits";
    EXPECT_TRUE(SameRecord(Prvek(), Prvek()));
    for (const RecordField& field : kRecordFields)
    {
        SCOPED_TRACE(field.name);
        // A field with a digit is stepped by one from its default and skips the float cases, which
        // go through field.number.
        if (field.digit != nullptr)
        {
            Prvek other;
            other.*field.digit += 1;
            EXPECT_FALSE(SameRecord(Prvek(), other));
            EXPECT_FALSE(SameRecord(other, Prvek()));
            continue;
        }
        // Plain == would fail here in both directions: it calls 0.0 and -0.0 equal, and a NaN
        // unequal to itself. The nextafter row differs from 20 by only about 0.0000019, so a
        // comparison with a tolerance would fail too.
        const struct
        {
            float a;
            float b;
            bool same;
        } cases[] = {
            {20.0f, 20.0f, true},
            {20.0f, std::nextafter(20.0f, 100.0f), false},
            {0.0f, -0.0f, false},
            {-0.0f, -0.0f, true},
            {nan, nan, true},
            {nan, otherNan, false},
            {nan, 0.0f, false},
            {-nan, nan, false},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::to_string(c.a) + " and " + std::to_string(c.b));
            Prvek a;
            Prvek b;
            a.*field.number = c.a;
            b.*field.number = c.b;
            EXPECT_EQ(SameNumber(c.a, c.b), c.same);
            EXPECT_EQ(SameRecord(a, b), c.same);
            EXPECT_EQ(SameRecord(b, a), c.same);
        }
    }
}

// Any text either is refused or stores a finite value within the bounds.
TEST(FieldInput, AnyTextIsRefusedOrStoredInRange)
{
    // The digits 0 to 5 stand twice, which makes digits likelier; the letters can form exponents,
    // hex prefixes, "nan" and "inf". The sizeof - 1 below keeps the terminating zero out of the
    // draw.
    const char alphabet[] = "0123456789012345+-.,eE xXnaifNAIF\t";
    // The fixed seed gives the same texts on each run, so a failure repeats; a larger run count
    // only extends the same sequence.
    std::mt19937 random(42);
    const FieldRule* rules[] = {&kZpozdeniRule, &kTrvaniRule, &kRozsahOdRule, &kRozsahDoRule};
    // A value that atoi cannot read gives 0 runs, and the final check on accepted then fails
    // instead of passing on nothing.
    const int runs = std::getenv("VELMO_FUZZ_RUNS") ? std::atoi(std::getenv("VELMO_FUZZ_RUNS")) : 50000;
    int accepted = 0;
    for (int run = 0; run < runs; ++run)
    {
        std::string text;
        // Lengths run from 0 to 11, so the empty text is drawn as well.
        const size_t length = random() % 12;
        for (size_t i = 0; i < length; ++i)
            text.push_back(alphabet[random() % (sizeof alphabet - 1)]);
        const FieldRule& rule = *rules[run % 4];
        float value = 1234.5f;
        const FieldCheck check = CheckField(text, rule, value);
        if (check == FieldCheck::Accepted)
        {
            ++accepted;
            ASSERT_TRUE(std::isfinite(value)) << text;
            ASSERT_GE(value, rule.lo) << text;
            ASSERT_LE(value, rule.hi) << text;
        }
        else
        {
            ASSERT_EQ(value, 1234.5f) << text;
            ASSERT_FALSE(FieldMessage(check, rule).empty());
        }
    }
    // Without this, a CheckField that refused everything would pass the loop.
    EXPECT_GT(accepted, 0) << "the generator reaches accepted texts too";
}

namespace
{

// One value from what is typed to what the house gets: the typed text is
// stored, the field then shows `shown` and the upload carries `sent` (both
// written with a decimal point; under Czech settings with a comma).
struct Journey
{
    // Indexes both kRecordFields and protocol::kColumns, so the order of FieldId has to match both
    // tables.
    FieldId field;
    const char* typed;
    const char* shown;
    const char* sent;
};

const Journey kJourneys[] = {
    // The range edges of each field.
    {FieldZpozdeni, "0", "0", "0.0000"},
    {FieldZpozdeni, "300", "300", "300.00"},
    {FieldTrvani, "-1", "-1", "-1.000"},
    {FieldTrvani, "300", "300", "300.00"},
    {FieldRozsahOd, "-50", "-50", "-50.0"},
    {FieldRozsahOd, "100", "100", "100.0"},
    {FieldRozsahDo, "-50", "-50", "-50.0"},
    {FieldRozsahDo, "100", "100", "100.0"},
    // Values that a cut of the six-decimal text got wrong.
    {FieldZpozdeni, "107,2", "107.2", "107.20"},
    {FieldTrvani, "282,8", "282.8", "282.80"},
    {FieldZpozdeni, "102,2", "102.2", "102.20"},
    {FieldZpozdeni, "123,456", "123.456", "123.46"},
    {FieldTrvani, "12.3456", "12.3456", "12.346"},
    {FieldRozsahDo, "99,99", "99.99", "99.99"},
    {FieldTrvani, "99.99", "99.99", "99.990"},
    {FieldRozsahOd, "-49,99", "-49.99", "-50.0"},
    {FieldZpozdeni, "0,1", "0.1", "0.1000"},
    // Carries.
    {FieldZpozdeni, "9.99996", "9.99996", "10.000"},
    {FieldRozsahDo, "99.995", "99.995", "100.0"},
    {FieldZpozdeni, "299,995", "299.995", "300.00"},
    {FieldRozsahOd, "-49.95", "-49.95", "-50.0"},
    {FieldTrvani, "-0.99996", "-0.99996", "-1.000"},
    // Negative zero keeps its sign.
    {FieldZpozdeni, "-0", "-0", "-0.000"},
    {FieldRozsahDo, "-0,0", "-0", "-0.00"},
    // Other ways to write a number show as the number.
    {FieldZpozdeni, "2e2", "200", "200.00"},
    {FieldRozsahOd, " 20.50", "20.5", "20.50"},
};

std::string InLocale(std::string text, char separator)
{
    for (char& c : text)
        if (c == '.')
            c = separator;
    return text;
}

// Renders the whole record and cuts out one column by offset and width, so a value placed wrongly
// in the block shows up too. The explicit length means the block needs no terminating zero.
std::string Sent(const Prvek& record, FieldId field)
{
    char block[protocol::kBlockLength];
    protocol::RenderBlock(record, block);
    const protocol::Column& column = protocol::kColumns[field];
    return std::string(block + column.offset, static_cast<size_t>(column.width));
}

void RunJourneys(char separator)
{
    for (const Journey& j : kJourneys)
    {
        const RecordField& field = kRecordFields[j.field];
        SCOPED_TRACE(std::string(field.name) + " typed \"" + j.typed + "\"");
        Prvek record;
        // The value is written straight into the record. A refusal must stop here, or the checks
        // below would judge the record's default instead.
        ASSERT_EQ(CheckField(j.typed, field.rule, record.*field.number), FieldCheck::Accepted);
        const std::string shown = protocol::FieldText(record.*field.number);
        EXPECT_EQ(shown, InLocale(j.shown, separator));
        EXPECT_EQ(Sent(record, j.field), InLocale(j.sent, separator));

        // What the field shows stores the very same value again.
        Prvek again;
        // Under the Czech locale the shown text holds a comma, so this also proves that CheckField
        // reads back what FieldText writes. Comparing bytes catches a lost sign of zero, as for
        // "-0,0", shown as "-0".
        ASSERT_EQ(CheckField(shown, field.rule, again.*field.number), FieldCheck::Accepted);
        EXPECT_EQ(std::memcmp(&(again.*field.number), &(record.*field.number), sizeof(float)), 0) << shown;
    }

    // The defaults.
    const Prvek defaults;
    // Indexed by FieldId; the null stands for the field without a number, which the loop skips.
    // These are whole numbers, so they read the same with either separator.
    const char* const shownDefaults[FieldCount] = {"0", "-1", nullptr, "20", "25"};
    for (int id = 0; id < FieldCount; ++id)
    {
        const RecordField& field = kRecordFields[id];
        if (field.number != nullptr)
        {
            EXPECT_EQ(protocol::FieldText(defaults.*field.number), shownDefaults[id]) << field.name;
        }
    }
    char block[protocol::kBlockLength];
    protocol::RenderBlock(defaults, block);
    EXPECT_EQ(std::string(block, sizeof block), InLocale(kDefaultBlock, separator));
}

}  // namespace

TEST(FieldJourney, FromTypedTextToTheHouse)
{
    // Set explicitly so that the expected points do not depend on the locale the process happens
    // to be in.
    ScopedLocale c(LC_ALL, "C");
    RunJourneys('.');
}

TEST(FieldJourney, FromTypedTextToTheHouseUnderCzechLocale)
{
    ScopedLocale czech(LC_ALL, kCzechLocale);
    ASSERT_TRUE(czech.ok()) << "the " << kCzechLocale << " locale must be installed";
    RunJourneys(',');
}
