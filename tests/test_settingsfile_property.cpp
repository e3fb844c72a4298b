// The settings' text under random files and random writes: whatever a file
// held (the panel's own, edited by hand, damaged), each write makes a text
// that reads back whole as exactly what was written, write after write.

#include "settings_property.h"

#include <gtest/gtest.h>

namespace
{

// `count` files from the seed `seed`, each written one to three times.
void CheckWrites(unsigned seed, int count)
{
    settingsproperty::Random random(seed);
    int refused = 0;
    for (int n = 0; n < count; ++n)
    {
        std::string data = settingsproperty::AnyFile(random);
        Settings read;
        if (!ParseSettings(data, read).empty())
            ++refused;
        const int writes = 1 + settingsproperty::Pick(random, 3);
        for (int w = 0; w < writes; ++w)
        {
            const Settings after = settingsproperty::AnyWrite(random, read);
            std::string written;
            const std::string fault = settingsproperty::WriteFault(data, after, written);
            ASSERT_EQ(fault, "") << "case " << n << " of seed " << seed << ", write " << w + 1
                                 << ", of the file:\n" << data << "\nwritten as:\n" << written;
            data = written;
            read = after;
        }
    }
    // The cases hold damaged files as well as files read whole.
    EXPECT_GT(refused, count / 10);
    EXPECT_LT(refused, count * 9 / 10);
}

}  // namespace

// 10^5 files in eight parts of their own seeds, each a test of its own.
class SettingsProperty : public testing::TestWithParam<unsigned>
{
};

TEST_P(SettingsProperty, WritesReadBackWhole)
{
    CheckWrites(GetParam(), 12500);
}

INSTANTIATE_TEST_SUITE_P(Seed, SettingsProperty, testing::Range(1u, 9u));
