// Reading and checking a typed number.

#include "FieldInput.h"
#include "helpers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <random>
#include <string>

namespace
{

struct Case
{
    const FieldRule* rule;
    const char* text;
    FieldCheck check;
    float stored;   // when accepted
};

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
        float value = 1234.5f;
        const FieldCheck check = CheckField(wxString::FromUTF8(c.text), *c.rule, value);
        EXPECT_EQ(static_cast<int>(check), static_cast<int>(c.check));
        if (c.check == OK)
        {
            EXPECT_EQ(value, c.stored);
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
        EXPECT_EQ(FieldMessage(FieldCheck::Accepted, *c.rule), "");
    }
}

// Any text either is refused or stores a finite value within the bounds.
TEST(FieldInput, AnyTextIsRefusedOrStoredInRange)
{
    const char alphabet[] = "0123456789012345+-.,eE xXnaifNAIF\t";
    std::mt19937 random(42);
    const FieldRule* rules[] = {&kZpozdeniRule, &kTrvaniRule, &kRozsahOdRule, &kRozsahDoRule};
    const int runs = std::getenv("VELMO_FUZZ_RUNS") ? std::atoi(std::getenv("VELMO_FUZZ_RUNS")) : 50000;
    int accepted = 0;
    for (int run = 0; run < runs; ++run)
    {
        std::string text;
        const size_t length = random() % 12;
        for (size_t i = 0; i < length; ++i)
            text.push_back(alphabet[random() % (sizeof alphabet - 1)]);
        const FieldRule& rule = *rules[run % 4];
        float value = 1234.5f;
        const FieldCheck check = CheckField(wxString::FromUTF8(text), rule, value);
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
    EXPECT_GT(accepted, 0) << "the generator reaches accepted texts too";
}
