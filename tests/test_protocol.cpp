// The upload message: columns, rounding, locales and values that are not finite.

#include "house/Protocol.h"
#include "house/Prvek.h"
#include "helpers.h"

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>

namespace
{

Prvek Record(float zpozdeni, float trvani, int senzor, float rozsahOd, float rozsahDo)
{
    Prvek p;
    p.zpozdeni = zpozdeni;
    p.trvani = trvani;
    p.senzor = senzor;
    p.rozsahOd = rozsahOd;
    p.rozsahDo = rozsahDo;
    return p;
}

std::string Block(const Prvek& p)
{
    char out[protocol::kBlockLength];
    protocol::RenderBlock(p, out);
    return std::string(out, sizeof out);
}

std::string Message(const Prvek (&records)[protocol::kBlocks])
{
    const Prvek* pointers[protocol::kBlocks];
    for (int k = 0; k < protocol::kBlocks; ++k)
        pointers[k] = &records[k];
    char out[protocol::kBufferLength];
    std::memset(out, '#', sizeof out);
    EXPECT_TRUE(protocol::RenderMessage(pointers, out));
    EXPECT_EQ(std::strlen(out), static_cast<size_t>(protocol::kMessageLength));
    return out;
}

// The layout every message must keep, whatever the records hold: a space
// after every field, and every field filled to its last character (a value
// that is not finite is the only one padded, on the left).
void ExpectLayout(const std::string& message)
{
    ASSERT_EQ(message.size(), 197u);
    EXPECT_EQ(message.find('\n'), 196u);
    for (int k = 0; k < protocol::kBlocks; ++k)
        for (const auto& column : protocol::kColumns)
        {
            const size_t field = static_cast<size_t>(k * protocol::kBlockLength + column.offset);
            EXPECT_EQ(message[field + column.width], ' ') << "after " << column.name << " of block " << k + 1;
            EXPECT_NE(message[field + column.width - 1], ' ') << column.name << " of block " << k + 1;
        }
}

// A record and the block it must make under the C locale.
struct BlockCase
{
    Prvek record;
    const char* block;
};

void ExpectBlocks(std::initializer_list<BlockCase> cases)
{
    ScopedLocale c(LC_NUMERIC, "C");
    for (const BlockCase& one : cases)
        EXPECT_EQ(Block(one.record), one.block);
}

}  // namespace

TEST(Protocol, DefaultsMakeSevenEqualBlocks)
{
    ScopedLocale c(LC_NUMERIC, "C");
    const Prvek records[protocol::kBlocks];
    EXPECT_EQ(Message(records), DefaultMessage());
}

// Each float field is the value's shortest text rounded to nearest at the
// most decimals its width holds; the examples that a cut of "%f" got wrong
// among them.
TEST(Protocol, BlocksRoundEachFieldToItsWidth)
{
    ExpectBlocks({
        {Prvek(), kDefaultBlock},
        {Record(12.5f, 300.0f, 1, -50.0f, 100.0f), "12.500 300.00 1 -50.0 100.0 "},
        {Record(12.3456f, 5.25f, 2, 7.5f, 0.5f), "12.346 5.2500 2 7.500 0.500 "},
        {Record(150.25f, -0.5f, 3, 99.99f, -49.99f), "150.25 -0.500 3 99.99 -50.0 "},
        {Record(107.2f, 282.8f, 4, 82.8f, 7.2f), "107.20 282.80 4 82.80 7.200 "},
        {Record(0.9999999f, 0.0f, 4, -5.0f, -12.5f), "1.0000 0.0000 4 -5.00 -12.5 "},
        {Record(-0.0f, -0.0f, 1, -0.0f, -0.0f), "-0.000 -0.000 1 -0.00 -0.00 "},
        // Halves go away from zero, as the decimal text reads.
        {Record(0.00005f, -0.00005f, 1, 0.0005f, -0.0005f), "0.0001 -0.000 1 0.001 -0.00 "},
        {Record(0.00004f, -0.0004f, 1, 0.0004f, -0.004f), "0.0000 -0.000 1 0.000 -0.00 "},
    });
}

// A carry that makes the whole part longer costs a decimal, and the field
// keeps its width.
TEST(Protocol, CarriesKeepTheWidth)
{
    ExpectBlocks({
        {Record(9.99996f, 99.9996f, 1, 9.9996f, 99.995f), "10.000 100.00 1 10.00 100.0 "},
        {Record(299.995f, -0.99996f, 2, -49.95f, -9.995f), "300.00 -1.000 2 -50.0 -10.0 "},
        {Record(99.995f, 9.99995f, 3, 0.9995f, 99.94f), "99.995 10.000 3 1.000 99.94 "},
    });
}

// Values that the checks refuse but a record can hold: the separator closes
// a field with no room for a decimal, an integer as long as the field fills
// it, and a longer one gives the largest number of its sign the field holds.
TEST(Protocol, ValuesTooWideForTheFieldFitAsWellAsTheyCan)
{
    ExpectBlocks({
        {Record(12345.4f, -1234.6f, 1, 1234.0f, -123.5f), "12345. -1235. 1 1234. -124. "},
        {Record(123456.0f, 99999.6f, 1, 12345.4f, -1234.4f), "123456 100000 1 12345 -1234 "},
        {Record(999999.6f, -99999.6f, 1, 99999.5f, -9999.5f), "999999 -99999 1 99999 -9999 "},
        {Record(1e9f, -3.4e38f, 1, 123456.0f, -12345.0f), "999999 -99999 1 99999 -9999 "},
    });
}

TEST(Protocol, CzechLocaleUsesDecimalComma)
{
    ScopedLocale czech(LC_NUMERIC, kCzechLocale);
    ASSERT_TRUE(czech.ok()) << "the " << kCzechLocale << " locale must be installed";
    EXPECT_EQ(Block(Prvek()), "0,0000 -1,000 4 20,00 25,00 ");
    const Prvek records[protocol::kBlocks];
    const std::string message = Message(records);
    ExpectLayout(message);
    EXPECT_EQ(message.find('.'), std::string::npos);
}

// A separator that is not "," or "." (U+066B under ps_AF) would put
// non-ASCII bytes on the wire and cut fields inside characters: the point
// takes its place, and the message is the one of the C locale.
TEST(Protocol, OtherSeparatorsGiveThePoint)
{
#ifdef _WIN32
    GTEST_SKIP() << "the Windows C runtime has no locale whose separator is not \",\" or \".\" in one byte";
#endif
    const Prvek records[protocol::kBlocks];
    std::string plain;
    {
        ScopedLocale c(LC_NUMERIC, "C");
        plain = Message(records);
    }
    ScopedLocale pashto(LC_NUMERIC, "ps_AF.UTF-8");
    ASSERT_TRUE(pashto.ok()) << "the ps_AF.UTF-8 locale must be installed";
    ASSERT_STRNE(std::localeconv()->decimal_point, ".") << "the locale has a separator of its own";
    const std::string message = Message(records);
    EXPECT_EQ(message, plain);
    ExpectLayout(message);
    for (const unsigned char c : message)
        EXPECT_LT(c, 0x80);
    protocol::DecodedBlock blocks[protocol::kBlocks];
    EXPECT_EQ(protocol::DecodeMessage(message, blocks), "");
    EXPECT_EQ(protocol::FieldText(-1.5f), "-1.5");
}

// A field's text reads back to the very same value, with the locale's
// separator; a value typed with at most three decimals comes back as typed
// (trailing zeros dropped).
TEST(Protocol, FieldTextIsTheShortestThatReadsBack)
{
    std::mt19937 random(11);
    for (const char* locale : {"C", kCzechLocale})
    {
        ScopedLocale numeric(LC_NUMERIC, locale);
        ASSERT_TRUE(numeric.ok()) << locale;
        const char separator = std::string(locale) == "C" ? '.' : ',';
        for (int run = 0; run < 20000; ++run)
        {
            uint32_t bits = static_cast<uint32_t>(random());
            float value;
            std::memcpy(&value, &bits, sizeof value);
            std::string typed;
            if (run % 2 == 0)
            {
                const int thousandths = static_cast<int>(random() % 400001) - 100000;
                value = static_cast<float>(thousandths) / 1000.0f;
                char text[32];
                std::snprintf(text, sizeof text, "%s%d.%03d", thousandths < 0 ? "-" : "", std::abs(thousandths) / 1000,
                              std::abs(thousandths) % 1000);
                typed = text;
                while (typed.back() == '0')
                    typed.pop_back();
                if (typed.back() == '.')
                    typed.pop_back();
                if (typed == "-0")
                    typed = "0";
                for (char& ch : typed)
                    if (ch == '.')
                        ch = separator;
            }
            const std::string shown = protocol::FieldText(value);
            if (!typed.empty())
            {
                ASSERT_EQ(shown, typed) << locale;
            }
            if (std::isnan(value))
            {
                ASSERT_EQ(shown, std::signbit(value) ? "-nan" : "nan") << locale;
                continue;
            }
            if (std::isinf(value))
            {
                ASSERT_EQ(shown, value < 0 ? "-inf" : "inf") << locale;
                continue;
            }
            ASSERT_EQ(shown.find(separator == '.' ? ',' : '.'), std::string::npos) << shown;
            std::string c = shown;
            for (char& ch : c)
                if (ch == ',')
                    ch = '.';
            float back = 0.0f;
            const auto result = std::from_chars(c.data(), c.data() + c.size(), back);
            ASSERT_TRUE(result.ec == std::errc() && result.ptr == c.data() + c.size()) << shown;
            ASSERT_EQ(std::memcmp(&back, &value, sizeof value), 0) << shown << " reads back as another value";
            ASSERT_LE(shown.size(), 16u + 1) << shown;
        }
    }
}

TEST(Protocol, MissingRecordGivesNoMessage)
{
    const Prvek records[protocol::kBlocks];
    for (int missing = 0; missing < protocol::kBlocks; ++missing)
    {
        const Prvek* pointers[protocol::kBlocks];
        for (int k = 0; k < protocol::kBlocks; ++k)
            pointers[k] = k == missing ? nullptr : &records[k];
        char out[protocol::kBufferLength];
        std::memset(out, '#', sizeof out);
        EXPECT_FALSE(protocol::RenderMessage(pointers, out));
        EXPECT_EQ(out[0], '\0') << "no partial message";
    }
}

TEST(Protocol, ValuesThatAreNotFiniteKeepTheColumns)
{
    ScopedLocale c(LC_NUMERIC, "C");
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The same columns on every platform, the sign of a not-a-number kept.
    EXPECT_EQ(Block(Record(inf, -inf, 1, nan, -nan)), "   inf   -inf 1   nan  -nan ");
}

// Any bit pattern in any field, special values mixed in: the message keeps
// its length, its columns and its one line feed at the end.
TEST(Protocol, AnyRecordKeepsTheLayout)
{
    ScopedLocale c(LC_NUMERIC, "C");
    const float specials[] = {
        std::numeric_limits<float>::quiet_NaN(),  -std::numeric_limits<float>::quiet_NaN(),
        std::numeric_limits<float>::infinity(),   -std::numeric_limits<float>::infinity(),
        -0.0f, 0.0f, std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min(),
        3.4e38f, -3.4e38f, std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest(),
        std::numeric_limits<float>::min(), 1e-30f, 999999.9f, -99999.99f,
    };
    const int senzory[] = {1, 4, 0, -1, 9, 10, -2147483647 - 1, 2147483647};
    std::mt19937 random(20261221);
    const int runs = std::getenv("VELMO_FUZZ_RUNS") ? std::atoi(std::getenv("VELMO_FUZZ_RUNS")) : 20000;
    auto pick = [&]() -> float {
        const uint32_t r = random();
        if (r % 4 == 0)
            return specials[(r >> 8) % (sizeof specials / sizeof specials[0])];
        uint32_t bits = static_cast<uint32_t>(random());
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    };
    for (int run = 0; run < runs; ++run)
    {
        Prvek records[protocol::kBlocks];
        for (auto& p : records)
        {
            p.zpozdeni = pick();
            p.trvani = pick();
            p.senzor = senzory[random() % (sizeof senzory / sizeof senzory[0])];
            p.rozsahOd = pick();
            p.rozsahDo = pick();
        }
        ExpectLayout(Message(records));
        if (::testing::Test::HasFailure())
            break;
    }
}

// What the renderer writes, the decoder reads back, under either separator.
TEST(ProtocolDecode, ReadsBackWhatIsRendered)
{
    for (const char* locale : {"C", kCzechLocale})
    {
        ScopedLocale numeric(LC_NUMERIC, locale);
        ASSERT_TRUE(numeric.ok()) << locale;
        std::mt19937 random(7);
        for (int run = 0; run < 2000; ++run)
        {
            Prvek records[protocol::kBlocks];
            for (auto& p : records)
            {
                p.zpozdeni = static_cast<float>(random() % 300001) / 1000.0f;
                p.trvani = static_cast<float>(static_cast<int>(random() % 301001) - 1000) / 1000.0f;
                p.senzor = static_cast<int>(random() % 4) + 1;
                p.rozsahOd = static_cast<float>(static_cast<int>(random() % 15001) - 5000) / 100.0f;
                p.rozsahDo = static_cast<float>(static_cast<int>(random() % 15001) - 5000) / 100.0f;
            }
            const std::string message = Message(records);
            protocol::DecodedBlock blocks[protocol::kBlocks];
            ASSERT_EQ(protocol::DecodeMessage(message, blocks), "") << message;
            for (int k = 0; k < protocol::kBlocks; ++k)
            {
                // Rounded to nearest at no fewer than one decimal of a range
                // bound and two of a delay or duration within the accepted
                // ranges: half a unit of the last decimal at most from the
                // typed value, which the float holds within half its step
                // (1.5e-5 below 512).
                EXPECT_NEAR(blocks[k].zpozdeni, records[k].zpozdeni, 0.005 + 2e-5);
                EXPECT_NEAR(blocks[k].trvani, records[k].trvani, 0.005 + 2e-5);
                EXPECT_EQ(blocks[k].senzor, records[k].senzor);
                EXPECT_NEAR(blocks[k].rozsahOd, records[k].rozsahOd, 0.05 + 1e-5);
                EXPECT_NEAR(blocks[k].rozsahDo, records[k].rozsahDo, 0.05 + 1e-5);
            }
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

TEST(ProtocolDecode, SaysWhatIsWrong)
{
    ScopedLocale c(LC_NUMERIC, "C");
    const Prvek records[protocol::kBlocks];
    const std::string good = Message(records);
    auto with = [&good](size_t offset, const std::string& text) {
        std::string line = good;
        line.replace(offset, text.size(), text);
        return line;
    };
    const struct
    {
        std::string line;
        const char* problem;
    } cases[] = {
        {good.substr(0, 100) + "\n", "the line is 101 bytes long with its line feed, not 197"},
        {good + "\n", "extra line feed at offset 196 of 198 bytes"},
        {"\n", "the line is 1 bytes long with its line feed, not 197"},
        {good.substr(0, 196), "no line feed after 196 bytes"},
        {good.substr(0, 195) + "\r\n", "carriage return at offset 195 (the line ends with a line feed alone)"},
        {with(28 * 2, "12a.00"), "block 3: zpozdeni \"12a.00\" is not a number"},
        {with(28 * 6 + 22, "-----"), "block 7: rozsahDo \"-----\" is not a number"},
        {with(28 * 4 + 14, "7"), "block 5: sensor '7' is not 1 to 4"},
        {with(28 * 1 + 14, "-"), "block 2: sensor '-' is not 1 to 4"},
        {with(28 * 0 + 6, "x"), "block 1: 'x' where a space must follow zpozdeni"},
        {with(28 * 3 + 27, std::string(1, '\0')), "block 4: 0x00 where a space must follow rozsahDo"},
    };
    for (const auto& c : cases)
    {
        protocol::DecodedBlock blocks[protocol::kBlocks];
        EXPECT_EQ(protocol::DecodeMessage(c.line, blocks), c.problem);
    }
    protocol::DecodedBlock blocks[protocol::kBlocks];
    EXPECT_EQ(protocol::DecodeMessage(good, blocks), "");
    EXPECT_EQ(blocks[6].text[protocol::ColRozsahDo], "25.00");
    EXPECT_EQ(blocks[6].senzor, 4);
}
