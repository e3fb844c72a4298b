// The upload message: columns, cuts, locales and values that are not finite.

#include "Protocol.h"
#include "Prvek.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace
{

// Switches the numeric locale for one test and restores it after.
class NumericLocale
{
public:
    explicit NumericLocale(const char* name) : m_saved(std::setlocale(LC_NUMERIC, nullptr))
    {
        m_ok = std::setlocale(LC_NUMERIC, name) != nullptr;
    }
    ~NumericLocale() { std::setlocale(LC_NUMERIC, m_saved.c_str()); }
    bool ok() const { return m_ok; }

private:
    std::string m_saved;
    bool m_ok;
};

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

}  // namespace

TEST(Protocol, DefaultsMakeSevenEqualBlocks)
{
    NumericLocale c("C");
    const Prvek records[protocol::kBlocks];
    std::string expected;
    for (int k = 0; k < 7; ++k)
        expected += "0.0000 -1.000 4 20.00 25.00 ";
    expected += "\n";
    EXPECT_EQ(Message(records), expected);
}

TEST(Protocol, BlocksCutTheSixDecimalRendering)
{
    NumericLocale c("C");
    const struct
    {
        Prvek record;
        const char* block;
    } cases[] = {
        {Prvek(), "0.0000 -1.000 4 20.00 25.00 "},
        {Record(12.5f, 300.0f, 1, -50.0f, 100.0f), "12.500 300.00 1 -50.0 100.0 "},
        {Record(12.3456f, 5.25f, 2, 7.5f, 0.5f), "12.345 5.2500 2 7.500 0.500 "},
        {Record(150.25f, -0.5f, 3, 99.99f, -49.99f), "150.25 -0.500 3 99.98 -49.9 "},
        {Record(0.9999999f, 0.0f, 4, -5.0f, -12.5f), "1.0000 0.0000 4 -5.00 -12.5 "},
        {Record(-0.0f, -0.0f, 1, -0.0f, -0.0f), "-0.000 -0.000 1 -0.00 -0.00 "},
        {Record(123456.0f, 1e9f, 1, 1234.0f, -1234.0f), "123456 100000 1 1234. -1234 "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Block(c.record), c.block);
}

TEST(Protocol, CzechLocaleUsesDecimalComma)
{
    NumericLocale czech("cs_CZ.UTF-8");
    ASSERT_TRUE(czech.ok()) << "the cs_CZ.UTF-8 locale must be installed";
    EXPECT_EQ(Block(Prvek()), "0,0000 -1,000 4 20,00 25,00 ");
    const Prvek records[protocol::kBlocks];
    const std::string message = Message(records);
    ExpectLayout(message);
    EXPECT_EQ(message.find('.'), std::string::npos);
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
    NumericLocale c("C");
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(Block(Record(inf, -inf, 1, nan, -nan)), "   inf   -inf 1   nan  -nan ");
}

// Any bit pattern in any field, special values mixed in: the message keeps
// its length, its columns and its one line feed at the end.
TEST(Protocol, AnyRecordKeepsTheLayout)
{
    NumericLocale c("C");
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
