// The settings file as a unit: its text, reading it back under other
// locales, damaged files, and replacing it.

#include "helpers.h"
#include "settingsfile_helpers.h"

#include "settings/SettingsFile.h"

#include "house/FieldRules.h"
#include "settings/Settings.h"

#include <gtest/gtest.h>

#include <chrono>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace
{

// Values a save can store in each numeric field: what single precision
// makes of them.
const float kStorable[] = {
    0.0f,
    -0.0f,
    static_cast<float>(1e-300),  // 0 in single precision
    std::numeric_limits<float>::denorm_min(),
    1.5f * std::numeric_limits<float>::denorm_min(),
    FLT_MIN,
    std::nextafter(FLT_MIN, 0.0f),  // the largest denormal
    0.1f,
    1.0f / 3.0f,
    12.5f,
    static_cast<float>(299.99999),
    std::nextafter(300.0f, 0.0f),
    300.0f,
    -1.0f,
    std::nextafter(-1.0f, 0.0f),
    -50.0f,
    -49.99999f,
    100.0f,
    99.99999f,
    static_cast<float>(3.14159265358979),
};

struct Field
{
    const char* name;
    float Prvek::*member;
    const FieldRule* rule;
};
const Field kFields[] = {
    {"delay", &Prvek::zpozdeni, &kZpozdeniRule},
    {"duration", &Prvek::trvani, &kTrvaniRule},
    {"range_from", &Prvek::rozsahOd, &kRozsahOdRule},
    {"range_to", &Prvek::rozsahDo, &kRozsahDoRule},
};

// The settings of round-trip case `n`: each field takes the values of the
// table that its range holds, in turn, and the sensors, ports and house
// states turn as well.
Settings RoundTripCase(int n)
{
    Settings settings;
    const int count = sizeof kStorable / sizeof kStorable[0];
    for (int k = 0; k < kActuatorCount; ++k)
    {
        Prvek& record = settings.records[k];
        for (int f = 0; f < 4; ++f)
        {
            float value = kStorable[(n * kActuatorCount + k + f * 5) % count];
            if (!InRange(value, *kFields[f].rule))
                value = static_cast<float>(kFields[f].rule->lo);
            record.*kFields[f].member = value;
        }
        record.senzor = (n + k) % kSensorCount + 1;
    }
    settings.port = n % kComPortCount + 1;
    settings.house.kind = static_cast<HouseState::Kind>(n % 3);
    if (settings.house.kind == HouseState::Uploaded)
    {
        settings.house.time = n % 2 ? "23:59:59" : "00:00:00";
        settings.house.port = (n + 4) % kComPortCount + 1;
    }
    else if (settings.house.kind == HouseState::Defaults)
        settings.house.kind = HouseState::Changed;  // the records are not the defaults
    return settings;
}

void ExpectSame(const Settings& expected, const Settings& got, const std::string& where)
{
    for (int k = 0; k < kActuatorCount; ++k)
    {
        const Prvek& a = expected.records[k];
        const Prvek& b = got.records[k];
        EXPECT_TRUE(SameRecord(a, b)) << where << ": actuator " << k + 1 << ": " << a.zpozdeni << " " << a.trvani
                                      << " " << a.senzor << " " << a.rozsahOd << " " << a.rozsahDo << " read as "
                                      << b.zpozdeni << " " << b.trvani << " " << b.senzor << " " << b.rozsahOd
                                      << " " << b.rozsahDo;
    }
    EXPECT_EQ(expected.port, got.port) << where;
    EXPECT_EQ(expected.house.kind, got.house.kind) << where;
    EXPECT_EQ(expected.house.time, got.house.time) << where;
    EXPECT_EQ(expected.house.port, got.house.port) << where;
}

}  // namespace

TEST(SettingsFile, DefaultsAsText)
{
    const std::string expected =
        "; Nastavení ovládacího panelu Velmo (UTF-8). Čísla se píší s desetinnou tečkou.\n"
        "; Každý prvek: delay (zpoždění) 0 až 300, duration (trvání) -1 až 300,\n"
        "; sensor 1 až 4 (1 Teploměr 1, 2 Teploměr 2, 3 Pohybový snímač, 4 Infra snímač),\n"
        "; range_from a range_to (rozsah od, do) -50 až 100.\n"
        "; [general]: port je COM 1 až 9; house je defaults (nic nenahráno), changed (stav domku\n"
        "; neznámý) nebo uploaded: pak house_date, house_time a house_port říkají, kdy a kam se\n"
        "; nahrávalo naposledy, a skupiny [house1] až [house7] drží hodnoty, které domek dostal.\n"
        "version = 1\n"
        "\n"
        "[general]\n"
        "port = 1\n"
        "house = defaults\n";
    std::string actuators;
    const char* names[] = {"Světlo č. 1", "Světlo č. 2", "Světlo č. 3", "Světlo č. 4",
                           "Ventilátor",  "Topení",      "Roletka"};
    for (int n = 1; n <= 7; ++n)
        actuators += "\n[actuator" + std::to_string(n) + "]  ; " + names[n - 1] +
                     "\ndelay = 0\nduration = -1\nsensor = 4\nrange_from = 20\nrange_to = 25\n";
    EXPECT_EQ(expected + actuators, RenderSettings(Settings()));
}

TEST(SettingsFile, UploadedStateAsText)
{
    Settings settings;
    settings.port = 7;
    settings.house = HouseState{HouseState::Uploaded, "14:30:05", 3, std::string(), {}};
    const std::string text = RenderSettings(settings);
    EXPECT_NE(text.find("\n[general]\nport = 7\nhouse = uploaded\nhouse_time = 14:30:05\nhouse_port = 3\n"),
              std::string::npos)
        << text;
}

// Written under one locale and read under another, every value comes back
// with the same bits, and the text is the same under both.
TEST(SettingsFile, RoundTripAcrossLocales)
{
    const char* pairs[][2] = {{kCzechLocale, "C"}, {"C", kCzechLocale}, {kCzechLocale, kCzechLocale}};
    TempFolder folder;
    for (int n = 0; n < 12; ++n)
        for (const auto& pair : pairs)
        {
            const Settings settings = RoundTripCase(n);
            const std::string path = folder.Inside("settings.ini");
            std::string written;
            {
                ScopedLocale locale(LC_ALL, pair[0]);
                ASSERT_TRUE(locale.ok()) << "the " << pair[0] << " locale must be installed";
                ASSERT_EQ("", Failed(WriteWhole(path, settings)));
                written = RenderSettings(settings);
            }
            ScopedLocale locale(LC_ALL, pair[1]);
            ASSERT_TRUE(locale.ok()) << "the " << pair[1] << " locale must be installed";
            EXPECT_EQ(written, RenderSettings(settings)) << "case " << n;
            EXPECT_EQ(written, ReadBytes(path)) << "case " << n;
            EXPECT_EQ(std::string::npos, written.find(" = 0,")) << written;
            const SettingsRead read = ReadSettings(path);
            EXPECT_TRUE(read.found);
            EXPECT_EQ("", read.problems) << "case " << n;
            EXPECT_EQ("", read.keptAs);
            ExpectSame(settings, read.settings, "case " + std::to_string(n) + " written under " + pair[0] +
                                                    ", read under " + pair[1]);
        }
    EXPECT_EQ(std::vector<std::string>{"settings.ini"}, Names(folder.path()));
}

// Every value of the table in every field it fits is among the cases.
TEST(SettingsFile, RoundTripCoversTheTable)
{
    for (const Field& field : kFields)
        for (float value : kStorable)
        {
            if (!InRange(value, *field.rule))
                continue;
            bool seen = false;
            for (int n = 0; n < 12 && !seen; ++n)
            {
                const Settings settings = RoundTripCase(n);
                for (const Prvek& record : settings.records)
                    seen = seen || SameNumber(record.*field.member, value);
            }
            EXPECT_TRUE(seen) << field.name << " " << value;
        }
}

TEST(SettingsFile, NoFileGivesTheDefaultsSilently)
{
    TempFolder folder;
    const std::string path = folder.Inside("velmo/settings.ini");
    const SettingsRead read = ReadSettings(path);
    EXPECT_FALSE(read.found);
    EXPECT_EQ("", read.problems);
    EXPECT_EQ("", read.keptAs);
    ExpectSame(Settings(), read.settings, "no file");
    EXPECT_TRUE(Names(folder.path()).empty());
}

// What a person may write by hand and the save would take: a decimal
// comma, a sign, an exponent, blanks, comments, other letter case, Windows
// line ends and a byte-order mark, keys in another order, keys and groups
// the panel does not know.
TEST(SettingsFile, HandEditedFileIsRead)
{
    TempFolder folder;
    const std::string path = folder.Inside("settings.ini");
    WriteBytes(path,
               "\xEF\xBB\xBF; mine\r\n"
               "Version=1\r\n"
               "colour = green\r\n"
               "[General]\r\n"
               "  port = +4   ; the adapter\r\n"
               "house = Changed\r\n"
               "[extra]\r\nfoo = bar\r\n"
               "[actuator1]\r\ndelay = 12,5\r\nduration=2e2\r\nsensor = 1\r\nrange_from = -50\r\nrange_to = 100\r\n"
               "[actuator2]\r\nrange_to = 90\r\nrange_from = 10\r\nsensor = 2\r\nduration = -1\r\ndelay = 300\r\n"
               "note = ok\r\n"
               "[actuator3]\r\ndelay=0\r\nduration=-1\r\nsensor=3\r\nrange_from=20\r\nrange_to=25\r\n"
               "[actuator4]\r\ndelay=0\r\nduration=-1\r\nsensor=4\r\nrange_from=20\r\nrange_to=25\r\n"
               "[actuator5]\r\ndelay=0\r\nduration=-1\r\nsensor=4\r\nrange_from=20\r\nrange_to=25\r\n"
               "[actuator6]\r\ndelay=0\r\nduration=-1\r\nsensor=4\r\nrange_from=20\r\nrange_to=25\r\n"
               "# last\r\n[ACTUATOR7]\r\nDELAY=0\r\nduration=-1\r\nsensor=4\r\nrange_from=20\r\nrange_to=25");
    const SettingsRead read = ReadSettings(path);
    EXPECT_TRUE(read.found);
    EXPECT_EQ("", read.problems);
    EXPECT_EQ(4, read.settings.port);
    EXPECT_EQ(HouseState::Changed, read.settings.house.kind);
    const Prvek& first = read.settings.records[0];
    EXPECT_EQ(12.5f, first.zpozdeni);
    EXPECT_EQ(200.0f, first.trvani);
    EXPECT_EQ(1, first.senzor);
    EXPECT_EQ(-50.0f, first.rozsahOd);
    EXPECT_EQ(100.0f, first.rozsahDo);
    const Prvek& second = read.settings.records[1];
    EXPECT_EQ(300.0f, second.zpozdeni);
    EXPECT_EQ(10.0f, second.rozsahOd);
    EXPECT_EQ(90.0f, second.rozsahDo);
    EXPECT_EQ(3, read.settings.records[2].senzor);
    EXPECT_EQ(1, Names(folder.path()).size());
}

// A file that says "defaults" with records that are not says what it is,
// whichever value of whichever actuator differs, and by however little.
TEST(SettingsFile, DefaultsStateWithChangedRecordsIsChanged)
{
    TempFolder folder;
    const std::string path = folder.Inside("settings.ini");
    for (const RecordField& field : kRecordFields)
        for (const bool negativeZero : {false, true})
        {
            if (negativeZero && field.number == nullptr)
                continue;
            const int actuator = static_cast<int>(&field - kRecordFields) % kActuatorCount;
            SCOPED_TRACE(std::string(field.name) + (negativeZero ? " -0" : "") + " of actuator " +
                         std::to_string(actuator + 1));
            Settings settings;
            Prvek& record = settings.records[actuator];
            if (field.digit != nullptr)
                record.*field.digit = 1;
            else if (negativeZero)
                record.*field.number = -0.0f;
            else
                record.*field.number = std::nextafter(record.*field.number, 100.0f);
            ASSERT_EQ(HouseState::Defaults, settings.house.kind);
            ASSERT_EQ("", Failed(WriteWhole(path, settings)));
            const SettingsRead read = ReadSettings(path);
            EXPECT_EQ("", read.problems);
            EXPECT_EQ(HouseState::Changed, read.settings.house.kind);
            EXPECT_TRUE(SameRecord(read.settings.records[actuator], record));
        }
}

namespace
{

// A value of the settings that a damaged file can lose: actuator 1 to 7 and
// a field, or actuator 0 and "port".
struct Lost
{
    int actuator;
    const char* field;
};

struct BadFile
{
    const char* name;
    std::function<std::string(const std::string& good)> make;
    std::vector<Lost> lost;  // the values that take their defaults
    bool allLost;            // every value does
    std::vector<const char*> told;  // texts the report holds
    bool houseLost = false;  // what the house has is not known any more
};

const std::vector<Lost> Actuators(std::initializer_list<int> numbers)
{
    std::vector<Lost> lost;
    for (int n : numbers)
        for (const char* field : {"delay", "duration", "sensor", "range_from", "range_to"})
            lost.push_back({n, field});
    return lost;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(std::string::npos, at) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// The lines of group `name` with its header.
std::string GroupText(const std::string& text, const std::string& name)
{
    const std::size_t begin = text.find("[" + name + "]");
    const std::size_t end = text.find("\n[", begin + 1);
    return text.substr(begin, end == std::string::npos ? std::string::npos : end + 1 - begin);
}

// The text with the value of `key` in group `name` set to `value`.
std::string SetKey(const std::string& text, const std::string& name, const std::string& key, const std::string& value)
{
    const std::string group = GroupText(text, name);
    const std::size_t at = group.find("\n" + key + " = ") + key.size() + 4;
    return Replaced(text, group, group.substr(0, at) + value + group.substr(group.find('\n', at)));
}

std::string Binary()
{
    std::mt19937 random(16);
    std::string bytes(4096, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

bool IsLost(const BadFile& bad, int actuator, const std::string& field)
{
    if (bad.allLost)
        return true;
    for (const Lost& lost : bad.lost)
        if (lost.actuator == actuator && field == lost.field)
            return true;
    return false;
}

}  // namespace

// Each damaged file gives the defaults for what is wrong, keeps the rest,
// names the file, the fault and the copy in one text, and leaves the
// original as it was beside a copy of the same bytes.
TEST(SettingsFile, DamagedFiles)
{
    const std::vector<BadFile> table = {
        {"empty", [](const std::string&) { return std::string(); }, {}, true,
         {"klíč version chybí", "[general]: skupina chybí", "[actuator7]: skupina chybí"}},
        {"binary", [](const std::string&) { return Binary(); }, {}, true, {"není ani skupina, ani klíč = hodnota"}},
        {"truncated in a group line",
         [](const std::string& good) { return good.substr(0, good.find("[actuator5]") + 6); },
         Actuators({5, 6, 7}), false, {"[actuator5]: skupina chybí", "[actuator6]: skupina chybí"}},
        {"truncated in a key",
         [](const std::string& good) { return good.substr(0, good.find("range_to", good.find("[actuator7]")) + 5); },
         {{7, "range_to"}}, false, {"není ani skupina, ani klíč = hodnota", "[actuator7] range_to: klíč chybí"}},
        {"missing group",
         [](const std::string& good) { return Replaced(good, GroupText(good, "actuator3"), ""); },
         Actuators({3}), false, {"[actuator3]: skupina chybí"}},
        {"doubled group",
         [](const std::string& good) { return good + "\n" + GroupText(good, "actuator2"); }, Actuators({2}), false,
         {"[actuator2]: skupina je tam vícekrát"}},
        {"doubled key",
         [](const std::string& good) { return Replaced(good, "[actuator6]  ; Topení\n", "[actuator6]\ndelay = 1\n"); },
         {{6, "delay"}}, false, {"[actuator6] delay: klíč je tam vícekrát"}},
        {"missing key",
         [](const std::string& good) {
             const std::string group = GroupText(good, "actuator4");
             const std::size_t key = group.find("duration");
             return Replaced(good, group, group.substr(0, key) + group.substr(group.find('\n', key) + 1));
         },
         {{4, "duration"}}, false, {"[actuator4] duration: klíč chybí"}},
        {"out of range",
         [](const std::string& good) {
             std::string text = good;
             const char* values[][3] = {{"actuator4", "delay", "300.0001"},   {"actuator4", "duration", "-1.5"},
                                        {"actuator4", "range_from", "-50.5"}, {"actuator4", "range_to", "100.5"},
                                        {"actuator1", "delay", "3.4028235e+38"}, {"actuator1", "duration", "-inf"},
                                        {"actuator1", "range_from", "1e999"}};
             for (const auto& value : values)
                 text = SetKey(text, value[0], value[1], value[2]);
             return text;
         },
         {{4, "delay"}, {4, "duration"}, {4, "range_from"}, {4, "range_to"}, {1, "delay"}, {1, "duration"},
          {1, "range_from"}},
         false,
         {"[actuator4] delay (řádek", "„300.0001“ je mimo rozsah 0 až 300", "„-1.5“ je mimo rozsah -1 až 300",
          "„100.5“ je mimo rozsah -50 až 100", "„3.4028235e+38“ je mimo rozsah", "„-inf“ je mimo rozsah",
          "„1e999“ není číslo"}},
        {"unknown sensor",
         [](const std::string& good) {
             std::string text = good;
             const char* sensors[] = {"0", "5", "2.5", "Infra"};
             for (int n = 1; n <= 4; ++n)
                 text = SetKey(text, "actuator" + std::to_string(n), "sensor", sensors[n - 1]);
             return text;
         },
         {{1, "sensor"}, {2, "sensor"}, {3, "sensor"}, {4, "sensor"}}, false,
         {"[actuator1] sensor (řádek", "„0“ není senzor 1 až 4", "„5“ není senzor", "„2.5“ není senzor",
          "„Infra“ není senzor"}},
        {"not a number",
         [](const std::string& good) {
             std::string text = good;
             const char* values[][2] = {{"delay", "nan"}, {"duration", "-nan"}, {"sensor", "nan"},
                                        {"range_from", "abc"}, {"range_to", "5 5"}};
             for (const auto& value : values)
                 text = SetKey(text, "actuator5", value[0], value[1]);
             return SetKey(text, "actuator1", "range_to", "");
         },
         {{5, "delay"}, {5, "duration"}, {5, "sensor"}, {5, "range_from"}, {5, "range_to"}, {1, "range_to"}},
         false, {"„nan“ není číslo", "„-nan“ není číslo", "„abc“ není číslo", "„5 5“ není číslo",
                 "[actuator1] range_to (řádek", "prázdná hodnota není číslo"}},
        {"general group",
         [](const std::string& good) {
             return Replaced(Replaced(good, "port = ", "port = 1"), "house = uploaded", "house = maybe");
         },
         {{0, "port"}}, false, {"[general] port (řádek", "není port COM 1 až COM 9", "„maybe“ není defaults"}},
        {"a long line",
         [](const std::string& good) { return Replaced(good, "[actuator2]", "[actuator2" + std::string(5000, ' ') + "]"); },
         Actuators({2}), false, {"je delší než 4096 bajtů", "[actuator2]: skupina chybí"}},
        {"wait after the open out of range",
         [](const std::string& good) { return Replaced(good, "\nhouse = ", "\nopen_wait = 5001\nhouse = "); }, {},
         false, {"[general] open_wait (řádek 12): hodnota „5001“ není čekání 0 až 5000 ms"}},
        {"wait after the open twice",
         [](const std::string& good) {
             return Replaced(good, "\nhouse = ", "\nopen_wait = 100\nopen_wait = 200\nhouse = ");
         },
         {}, false, {"[general] open_wait: klíč je tam vícekrát (řádky 12 a 13)"}},
        {"wait after the open negative",
         [](const std::string& good) { return Replaced(good, "\nhouse = ", "\nopen_wait = -1\nhouse = "); }, {},
         false, {"[general] open_wait (řádek 12): hodnota „-1“ není čekání 0 až 5000 ms"}},
        {"wait after the open not a number",
         [](const std::string& good) { return Replaced(good, "\nhouse = ", "\nopen_wait = 2 s\nhouse = "); }, {},
         false, {"[general] open_wait (řádek 12): hodnota „2 s“ není čekání 0 až 5000 ms"}},
        {"hour 24",
         [](const std::string& good) { return Replaced(good, "house_time = 12:34:56", "house_time = 24:00:00"); },
         {}, false, {"[general] house_time (řádek 13): hodnota „24:00:00“ není čas HH:MM:SS"}, true},
        {"minute 60",
         [](const std::string& good) { return Replaced(good, "house_time = 12:34:56", "house_time = 23:60:00"); },
         {}, false, {"[general] house_time (řádek 13): hodnota „23:60:00“ není čas HH:MM:SS"}, true},
        {"30 February",
         [](const std::string& good) { return Replaced(good, "\nhouse_time = ", "\nhouse_date = 2027-02-30\nhouse_time = "); },
         {}, false, {"[general] house_date (řádek 13): hodnota „2027-02-30“ není datum RRRR-MM-DD"}, true},
        {"month 13",
         [](const std::string& good) { return Replaced(good, "\nhouse_time = ", "\nhouse_date = 2027-13-01\nhouse_time = "); },
         {}, false, {"[general] house_date (řádek 13): hodnota „2027-13-01“ není datum RRRR-MM-DD"}, true},
        {"another version",
         [](const std::string& good) { return Replaced(good, "version = 1", "version = 2"); }, {}, false,
         {"version (řádek 8): hodnota „2“ není známá verze 1"}},
    };

    const Settings good = Version(3);
    const std::string goodText = RenderSettings(good);
    for (const BadFile& bad : table)
    {
        SCOPED_TRACE(bad.name);
        TempFolder folder;
        const std::string path = folder.Inside("settings.ini");
        const std::string bytes = bad.make(goodText);
        WriteBytes(path, bytes);

        const SettingsRead read = ReadSettings(path);
        EXPECT_TRUE(read.found);
        const Settings& got = read.settings;
        const Prvek defaults;
        for (int n = 1; n <= kActuatorCount; ++n)
        {
            const Prvek& record = got.records[n - 1];
            const Prvek& written = good.records[n - 1];
            for (const Field& field : kFields)
            {
                const float expected = IsLost(bad, n, field.name) ? defaults.*field.member : written.*field.member;
                EXPECT_TRUE(SameNumber(expected, record.*field.member))
                    << "actuator " << n << " " << field.name << ": " << record.*field.member;
            }
            EXPECT_EQ(IsLost(bad, n, "sensor") ? defaults.senzor : written.senzor, record.senzor) << "actuator " << n;
        }
        EXPECT_EQ(IsLost(bad, 0, "port") ? 1 : good.port, got.port);
        EXPECT_EQ(-1, got.openWait) << "a refused wait is not set: the device decides";
        // Unless only the version was wrong, what the house has is not known.
        EXPECT_EQ(bad.lost.empty() && !bad.allLost && !bad.houseLost ? HouseState::Uploaded : HouseState::Changed, got.house.kind);

        // One text: the file, each fault, the copy.
        EXPECT_EQ(0u, read.problems.find("V souboru nastavení " + path + " je chyba.")) << read.problems;
        for (const char* told : bad.told)
            EXPECT_NE(std::string::npos, read.problems.find(told)) << told << "\n" << read.problems;
        ASSERT_EQ(0u, read.keptAs.find(path + ".unreadable-")) << read.keptAs;
        EXPECT_NE(std::string::npos, read.problems.find("Původní soubor je uschován jako " + read.keptAs + "."))
            << read.problems;
        EXPECT_EQ(bytes, ReadBytes(read.keptAs));
        EXPECT_EQ(bytes, ReadBytes(path));
        EXPECT_EQ(2u, Names(folder.path()).size());
        EXPECT_EQ("", read.refused);

        // The next runs find the copy and make no other.
        for (int run = 2; run <= 3; ++run)
        {
            const SettingsRead next = ReadSettings(path);
            EXPECT_EQ(read.keptAs, next.keptAs) << "run " << run;
            EXPECT_EQ(Replaced(read.problems, "Původní soubor je uschován", "Původní soubor už je uschován"),
                      next.problems);
            EXPECT_EQ(2u, Names(folder.path()).size()) << "run " << run;
            EXPECT_EQ("", next.refused);
        }

        // The next save replaces the original; the copy stays.
        ASSERT_EQ("", Failed(WriteWhole(path, got)));
        EXPECT_EQ(bytes, ReadBytes(read.keptAs));
        const SettingsRead again = ReadSettings(path);
        EXPECT_EQ("", again.problems);
        EXPECT_EQ(got.port, again.settings.port);
    }
}

// What a read ignores while the house is "changed" but would refuse once
// an upload makes it "uploaded" (a doubled copy of the house's records, a
// doubled key of the upload) is told at the read, as for the actuators'
// groups: the original is kept, and uploads after it write files that read
// back whole.
TEST(SettingsFile, DoubledCopyOfTheHouseIsToldWhileTheHouseIsChanged)
{
    const std::string good = Replaced(RenderSettings(Version(3)), "house = uploaded", "house = changed");
    const std::string house7 = good.substr(good.find("\n[house7]") + 1);
    const std::string line7 = house7.substr(0, house7.find('\n') + 1);
    const struct
    {
        const char* name;
        std::string text;
        const char* told;
    } cases[] = {
        {"doubled group", good + "\n" + house7, "[house7]: skupina je tam vícekrát (řádky "},
        {"doubled group without the copy's keys", good + "\n[house7]\n", "[house7]: skupina je tam vícekrát"},
        {"doubled key", Replaced(good, line7, line7 + "delay = 1\n"), "[house7] delay: klíč je tam vícekrát"},
        {"doubled time", Replaced(good, "\nhouse_time = ", "\nhouse_time = 10:00:00\nhouse_time = "),
         "[general] house_time: klíč je tam vícekrát"},
        {"doubled date", Replaced(good, "\nhouse_time = ", "\nhouse_date = 2026-01-01\nhouse_date = 2026-01-02\nhouse_time = "),
         "[general] house_date: klíč je tam vícekrát"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string path = folder.Inside("settings.ini");
        WriteBytes(path, c.text);
        const SettingsRead read = ReadSettings(path);
        EXPECT_NE(read.problems.find(c.told), std::string::npos) << read.problems;
        EXPECT_EQ(read.refused, "");
        EXPECT_EQ(read.settings.house.kind, HouseState::Changed);

        SettingsSession session(path);
        session.Load();
        for (int upload = 1; upload <= 2; ++upload)
        {
            ASSERT_FALSE(session.StoreUpload(4, "2026-12-21 10:0" + std::to_string(upload) + ":00"));
            const SettingsRead after = ReadSettings(path);
            EXPECT_EQ(after.problems, "") << "upload " << upload;
            EXPECT_EQ(after.settings.house.kind, HouseState::Uploaded);
        }
    }
}

// A value the copy of the house holds unread (the house is "changed") with a
// NUL before it: an upload writes its own value over the whole of it.
TEST(SettingsFile, UnreadCopyWithANulIsWrittenOverWhole)
{
    std::string text = Replaced(RenderSettings(Version(3)), "house = uploaded", "house = changed");
    const std::size_t at = text.find("delay = ", text.find("[house6]"));
    text.replace(at, 8, std::string("delay =") + '\0');
    Settings read;
    ASSERT_EQ(ParseSettings(text, read), "");
    Settings after = read;
    after.house.kind = HouseState::Uploaded;
    after.house.time = "10:00:00";
    after.house.port = 2;
    std::copy(after.records, after.records + kActuatorCount, after.house.records);
    Settings back;
    EXPECT_EQ(ParseSettings(MergeSettings(text, after), back), "");
}

// What the house was given is read back at the edges of a real date and
// time, and refused a day or a second past them.
TEST(SettingsFile, HouseDateAndTimeAtTheirEdges)
{
    const struct
    {
        const char* date;
        const char* time;
        bool read;
    } cases[] = {
        {"2027-01-31", "00:00:00", true},  {"2027-12-31", "23:59:59", true},  {"2028-02-29", "12:00:00", true},
        {"2000-02-29", "12:00:00", true},  {"2027-04-30", "12:00:00", true},  {"2027-02-29", "12:00:00", false},
        {"1900-02-29", "12:00:00", false}, {"2027-04-31", "12:00:00", false}, {"2027-00-10", "12:00:00", false},
        {"2027-01-00", "12:00:00", false}, {"2027-01-32", "12:00:00", false}, {"2027-01-01", "12:00:60", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.date) + " " + c.time);
        TempFolder folder;
        const std::string path = folder.Inside("settings.ini");
        Settings written = Version(3);
        written.house.date = c.date;
        written.house.time = c.time;
        WriteBytes(path, RenderSettings(written));
        const SettingsRead read = ReadSettings(path);
        EXPECT_EQ(c.read ? HouseState::Uploaded : HouseState::Changed, read.settings.house.kind);
        EXPECT_EQ(c.read, read.problems.empty()) << read.problems;
        if (c.read)
        {
            EXPECT_EQ(c.date, read.settings.house.date);
            EXPECT_EQ(c.time, read.settings.house.time);
        }
    }
}

// The report lists a dozen faults and counts the rest.
// The wait after opening the port is optional: without it the device
// decides (-1). A value 0 to 5000 is read, written where it stands by the
// writer that merges in place, and removed when it is no longer set.
TEST(SettingsFile, WaitAfterTheOpenIsOptionalAndKept)
{
    const std::string plain = RenderSettings(Settings());
    EXPECT_EQ(std::string::npos, plain.find("open_wait"));
    const struct
    {
        const char* text;
        int wait;
    } values[] = {{"0", 0}, {"2000", 2000}, {"5000", 5000}, {"+250", 250}, {"1500   ; Nano", 1500}};
    for (const auto& value : values)
    {
        SCOPED_TRACE(value.text);
        TempFolder folder;
        const std::string path = folder.Inside("settings.ini");
        WriteBytes(path, Replaced(plain, "\nhouse = ", std::string("\nopen_wait = ") + value.text + "\nhouse = "));
        const SettingsRead read = ReadSettings(path);
        EXPECT_EQ("", read.problems);
        EXPECT_EQ(value.wait, read.settings.openWait);
    }

    Settings chosen;
    chosen.openWait = 1500;
    const std::string rendered = RenderSettings(chosen);
    EXPECT_NE(std::string::npos, rendered.find("[general]\nport = 1\nopen_wait = 1500\nhouse = defaults\n"))
        << rendered;

    TempFolder folder;
    const std::string path = folder.Inside("settings.ini");
    const std::string mine = Replaced(plain, "\nhouse = ", "\nopen_wait = 3000   ; Uno na chatě\nhouse = ");
    WriteBytes(path, mine);
    EXPECT_EQ(3000, ReadSettings(path).settings.openWait);
    Settings result;
    // Another key changes: the line stays as it was.
    ASSERT_EQ("", Failed(UpdateSettings(path, [](Settings& read, bool) { read.port = 2; }, result)));
    std::string expected = Replaced(mine, "port = 1", "port = 2");
    EXPECT_EQ(expected, ReadBytes(path));
    EXPECT_EQ(3000, result.openWait);
    // The wait changes where it stands.
    ASSERT_EQ("", Failed(UpdateSettings(path, [](Settings& read, bool) { read.openWait = 0; }, result)));
    expected = Replaced(expected, "open_wait = 3000   ;", "open_wait = 0   ;");
    EXPECT_EQ(expected, ReadBytes(path));
    // No longer set: the line goes.
    ASSERT_EQ("", Failed(UpdateSettings(path, [](Settings& read, bool) { read.openWait = -1; }, result)));
    EXPECT_EQ(Replaced(expected, "open_wait = 0   ; Uno na chatě\n", ""), ReadBytes(path));
    // Missing, it is added after the last key of its group.
    ASSERT_EQ("", Failed(UpdateSettings(path, [](Settings& read, bool) { read.openWait = 4000; }, result)));
    EXPECT_EQ(Replaced(Replaced(expected, "open_wait = 0   ; Uno na chatě\n", ""), "house = defaults\n",
                       "house = defaults\nopen_wait = 4000\n"),
              ReadBytes(path));
}

// The house's device: optional, written after a COM choice or an upload,
// read back as written, and refused with its line when it names no device.
TEST(SettingsFile, HouseDeviceIsOptionalCheckedAndKept)
{
    const std::string plain = RenderSettings(Settings());
    EXPECT_EQ(std::string::npos, plain.find("device")) << "a file without a device stays as it was";
    {
        TempFolder folder;
        const std::string path = folder.Inside("settings.ini");
        WriteBytes(path, plain);
        const SettingsRead read = ReadSettings(path);
        EXPECT_EQ("", read.problems);
        EXPECT_FALSE(read.settings.device.Remembered()) << "an older file: the COM entry's number decides";
    }

    const struct
    {
        const char* lines;    // after "port = 1"
        const char* path;     // what is read, "" for none
        const char* name;
        int vendor;
        int product;
        const char* serial;
        const char* fault;    // a piece of the report, "" for none
    } cases[] = {
        {"device = /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0\n",
         "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "", 0, 0, "", ""},
        {"device = /home/ucitel/domek   ; a link\ndevice_name = Domek na chatě\n", "/home/ucitel/domek",
         "Domek na chatě", 0, 0, "", ""},
        {"device = /dev/ttyUSB0\ndevice_name = FT232R USB UART\ndevice_usb = 0403:6001\ndevice_serial = A50285BI\n",
         "/dev/ttyUSB0", "FT232R USB UART", 0x0403, 0x6001, "A50285BI", ""},
        {"DEVICE = COM3\nDevice_USB = 1A86:7523\n", "COM3", "", 0x1a86, 0x7523, "", ""},
        {"device = \\\\.\\COM12\n", "\\\\.\\COM12", "", 0, 0, "", ""},
        {"device =\n", "", "", 0, 0, "", "[general] device (řádek 12): prázdná hodnota není cesta k zařízení"},
        {"device = ttyUSB0\n", "", "", 0, 0, "", "[general] device (řádek 12): hodnota „ttyUSB0“ není cesta k zařízení"},
        {"device = COM0\n", "", "", 0, 0, "", "není cesta k zařízení"},
        {"device = /dev/ttyUSB0\ndevice_usb = 403:6001\n", "/dev/ttyUSB0", "", 0, 0, "",
         "[general] device_usb (řádek 13): hodnota „403:6001“ není výrobce a výrobek USB"},
        {"device = /dev/ttyUSB0\ndevice = /dev/ttyUSB1\n", "", "", 0, 0, "", "[general] device: klíč je tam vícekrát (řádky 12 a 13)"},
        {"device_name = Domek\n", "", "", 0, 0, "", ""},   // without a device, nothing to name
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.lines);
        TempFolder folder;
        const std::string path = folder.Inside("settings.ini");
        WriteBytes(path, Replaced(plain, "\nport = 1\n", std::string("\nport = 1\n") + c.lines));
        const SettingsRead read = ReadSettings(path);
        if (*c.fault == '\0')
            EXPECT_EQ("", read.problems);
        else
            EXPECT_NE(std::string::npos, read.problems.find(c.fault)) << read.problems;
        EXPECT_EQ(c.path, read.settings.device.path);
        EXPECT_EQ(c.name, read.settings.device.description);
        EXPECT_EQ(c.vendor, read.settings.device.usbVendor);
        EXPECT_EQ(c.product, read.settings.device.usbProduct);
        EXPECT_EQ(c.serial, read.settings.device.usbSerial);
    }

    // Written as the new keys after the entry, read back whole; what would
    // end a value or a line does not reach the file.
    Settings chosen;
    chosen.device.path = "/dev/serial/by-id/usb-1a86_USB_Serial-if00-port0";
    chosen.device.description = "USB Serial; #2\nnový";
    chosen.device.usbVendor = 0x1a86;
    chosen.device.usbProduct = 0x7523;
    chosen.device.usbSerial = " 5&27b1 ";
    const std::string rendered = RenderSettings(chosen);
    EXPECT_NE(std::string::npos,
              rendered.find("[general]\nport = 1\ndevice = /dev/serial/by-id/usb-1a86_USB_Serial-if00-port0\n"
                            "device_name = USB Serial   2 nový\ndevice_usb = 1a86:7523\ndevice_serial = 5&27b1\n"
                            "house = defaults\n"))
        << rendered;
    Settings back;
    EXPECT_EQ("", ParseSettings(rendered, back));
    EXPECT_EQ(back.device.path, chosen.device.path);
    EXPECT_EQ(back.device.description, "USB Serial   2 nový");
    EXPECT_EQ(back.device.usbSerial, "5&27b1");

    // A path the file cannot hold as it is is not written: the entry's
    // number decides again.
    Settings odd;
    odd.device.path = "/tmp/dům;2";
    EXPECT_EQ(std::string::npos, RenderSettings(odd).find("device")) << RenderSettings(odd);

    // Changed where it stands, and gone with its keys when none is kept.
    TempFolder folder;
    const std::string path = folder.Inside("settings.ini");
    const std::string mine = Replaced(plain, "\nport = 1\n", "\nport = 1\ndevice = /home/ucitel/domek ; můj\n");
    WriteBytes(path, mine);
    Settings result;
    ASSERT_EQ("", Failed(UpdateSettings(path, [](Settings& read, bool) { read.device.path = "/dev/ttyS1"; }, result)));
    EXPECT_EQ(Replaced(mine, "/home/ucitel/domek ;", "/dev/ttyS1 ;"), ReadBytes(path));
    ASSERT_EQ("", Failed(UpdateSettings(path, [&chosen](Settings& read, bool) { read.device = chosen.device; }, result)));
    EXPECT_EQ(result.device.usbSerial, "5&27b1");
    ASSERT_EQ("", Failed(UpdateSettings(path, [](Settings& read, bool) { read.device = HouseDevice(); }, result)));
    EXPECT_EQ(Replaced(mine, "device = /home/ucitel/domek ; můj\n", ""), ReadBytes(path));
}

TEST(SettingsFile, LongReportIsCut)
{
    TempFolder folder;
    const std::string path = folder.Inside("settings.ini");
    WriteBytes(path, Binary());
    const SettingsRead read = ReadSettings(path);
    std::size_t items = 0;
    for (std::size_t at = read.problems.find("\n- "); at != std::string::npos; at = read.problems.find("\n- ", at + 1))
        ++items;
    EXPECT_EQ(13u, items) << read.problems;
    EXPECT_NE(std::string::npos, read.problems.find("- a další (celkem ")) << read.problems;
}

// A copy made before is never replaced: the next one takes another name.
TEST(SettingsFile, EarlierCopyIsKept)
{
    TempFolder folder;
    const std::string path = folder.Inside("settings.ini");
    WriteBytes(path, "first");
    const SettingsRead first = ReadSettings(path);
    WriteBytes(path, "second");
    const SettingsRead second = ReadSettings(path);
    WriteBytes(path, "third");
    const SettingsRead third = ReadSettings(path);
    ASSERT_NE("", first.keptAs);
    EXPECT_NE(first.keptAs, second.keptAs);
    EXPECT_NE(second.keptAs, third.keptAs);
    EXPECT_NE(first.keptAs, third.keptAs);
    EXPECT_EQ("first", ReadBytes(first.keptAs));
    EXPECT_EQ("second", ReadBytes(second.keptAs));
    EXPECT_EQ("third", ReadBytes(third.keptAs));
}

// Only a copy of the very same bytes counts as kept: one of the same size,
// a longer one, another file's copy and a folder by a copy's name do not.
TEST(SettingsFile, OnlyTheSameBytesCountAsKept)
{
    TempFolder folder;
    const std::string path = folder.Inside("settings.ini");
    WriteBytes(path, "damaged!");
    WriteBytes(path + ".unreadable-20200101-000000", "damagex!");
    WriteBytes(path + ".unreadable-20200101-000001", "damaged!!");
    WriteBytes(folder.Inside("other.ini.unreadable-20200101-000002"), "damaged!");
    fs::create_directory(fs::u8path(path + ".unreadable-20200101-000003"));
    const std::vector<std::string> before = Names(folder.path());

    const SettingsRead first = ReadSettings(path);
    ASSERT_EQ(0u, first.keptAs.find(path + ".unreadable-")) << first.keptAs;
    EXPECT_EQ("damaged!", ReadBytes(first.keptAs));
    EXPECT_EQ(before.size() + 1, Names(folder.path()).size()) << "a copy of its own";
    EXPECT_NE(std::string::npos, first.problems.find("Původní soubor je uschován jako " + first.keptAs + "."));

    const SettingsRead second = ReadSettings(path);
    EXPECT_EQ(first.keptAs, second.keptAs);
    EXPECT_NE(std::string::npos, second.problems.find("Původní soubor už je uschován jako " + first.keptAs + "."));
    EXPECT_EQ(before.size() + 1, Names(folder.path()).size());
    EXPECT_EQ("damagex!", ReadBytes(path + ".unreadable-20200101-000000"));
}

// A file over the size limit is no settings file: it is neither read nor
// copied, it stays as it is, and nothing is written over it; a file of just
// the limit is read.
TEST(SettingsFile, OversizedFileIsRefusedAndLeft)
{
    const std::string good = RenderSettings(Version(3));
    const std::size_t limit = 1 << 20;
    // The good text with comment lines after it, `size` bytes in all.
    const auto padded = [&good](std::size_t size) {
        std::string text = good;
        while (text.size() + 82 <= size)
            text += ";" + std::string(80, 'x') + "\n";
        if (text.size() < size)
            text += ";" + std::string(size - text.size() - 1, 'x');
        return text;
    };
    const struct
    {
        const char* name;
        std::string bytes;
        bool refused;
    } cases[] = {
        {"just the limit", padded(limit), false},
        {"one byte over", padded(limit + 1), true},
        {"a 10 MB line", good.substr(0, good.find("[actuator4]")) + std::string(10 << 20, 'x') + "\n", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string path = folder.Inside("settings.ini");
        WriteBytes(path, c.bytes);
        ASSERT_EQ(c.bytes.size(), fs::file_size(fs::u8path(path)));
        const SettingsRead read = ReadSettings(path);
        EXPECT_TRUE(read.found);
        EXPECT_EQ("", read.keptAs);
        EXPECT_EQ(std::vector<std::string>{"settings.ini"}, Names(folder.path()));
        if (!c.refused)
        {
            EXPECT_EQ("", read.problems);
            EXPECT_EQ("", read.refused);
            ExpectSame(Version(3), read.settings, c.name);
            continue;
        }
        const std::string problems = "Soubor nastavení " + path +
                                     " je větší než 1 MiB, takže se nečte ani neuschovává.\nPlatí výchozí nastavení. " +
                                     kLeftAlone;
        EXPECT_EQ(problems, read.problems);
        EXPECT_EQ("soubor je větší než 1 MiB", read.refused);
        Settings defaults;
        defaults.house.kind = HouseState::Changed;
        ExpectSame(defaults, read.settings, c.name);
        EXPECT_EQ("", StoresRefused(path, problems, read.refused));
        EXPECT_TRUE(ReadBytes(path) == c.bytes) << "the file changed";
        EXPECT_EQ(std::vector<std::string>{"settings.ini"}, Names(folder.path()));
    }
}

// A folder where the file should be: reading tells it, a save fails and
// says why, and nothing else appears.
TEST(SettingsFile, FolderInTheFilesPlace)
{
    TempFolder folder;
    const std::string path = folder.Inside("settings.ini");
    fs::create_directory(fs::u8path(path));
    WriteBytes(path + "/inside", "mine");

    const SettingsRead read = ReadSettings(path);
    EXPECT_TRUE(read.found);
    EXPECT_EQ(0u, read.problems.find("Soubor nastavení " + path + " nelze přečíst: na místě souboru je složka ("))
        << read.problems;
    EXPECT_EQ("", read.keptAs);
    Settings expected;
    expected.house.kind = HouseState::Changed;
    ExpectSame(expected, read.settings, "folder");
    EXPECT_EQ(0u, read.refused.find("na místě souboru je složka (")) << read.refused;
    EXPECT_EQ("Soubor nastavení " + path + " nelze přečíst: " + read.refused + ".\nPlatí výchozí nastavení. " +
                  kLeftAlone,
              read.problems);
    EXPECT_EQ("", StoresRefused(path, read.problems, read.refused));

    const settingsfile::Failure failure = WriteWhole(path, Version(1));
    EXPECT_EQ(settingsfile::Fault::Refused, failure.fault);
    EXPECT_EQ(settingsfile::Step::Read, failure.step);
    EXPECT_EQ(0u, failure.reason.find("Nastavení nelze uložit do souboru " + path + ": na místě souboru je složka ("))
        << failure.reason;
    EXPECT_EQ(std::vector<std::string>{"settings.ini"}, Names(folder.path()));
    EXPECT_EQ("mine", ReadBytes(path + "/inside"));
}

// A file where a folder of the path should be: there is no settings file,
// and a save fails and leaves that file alone.
TEST(SettingsFile, FileWhereAFolderShouldBe)
{
    TempFolder folder;
    const std::string blocking = folder.Inside("velmo");
    WriteBytes(blocking, "mine");
    const std::string path = folder.Inside("velmo/settings.ini");
    const SettingsRead read = ReadSettings(path);
    EXPECT_FALSE(read.found);
    EXPECT_EQ("", read.problems);
    // The read says why, as the save does.
    EXPECT_EQ(0u, read.missing.find("část cesty není složka (")) << read.missing;
    const settingsfile::Failure failure = WriteWhole(path, Version(1));
    EXPECT_EQ(settingsfile::Fault::NotFolder, failure.fault);
    EXPECT_EQ(settingsfile::Step::Lock, failure.step);
    EXPECT_EQ("Nastavení nelze uložit do souboru " + path + ": " + read.missing + ".", failure.reason);
    EXPECT_EQ("mine", ReadBytes(blocking));
    EXPECT_EQ(std::vector<std::string>{"velmo"}, Names(folder.path()));
}

// A save makes the folders that are missing, under a name with diacritics,
// and leaves only the file.
TEST(SettingsFile, SaveMakesTheFolders)
{
    TempFolder folder;
    const std::string path = folder.Inside("Profily domků/čtvrtek/velmo/settings.ini");
    ASSERT_EQ("", Failed(WriteWhole(path, Version(5))));
    const SettingsRead read = ReadSettings(path);
    EXPECT_EQ("", read.problems);
    ExpectSame(Version(5), read.settings, "made");
    const fs::path made = fs::u8path(path).parent_path();
    EXPECT_EQ(std::vector<std::string>{"settings.ini"}, Names(made));
#ifndef _WIN32
    EXPECT_EQ(fs::perms::owner_all, fs::status(made).permissions());
    EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write, fs::status(fs::u8path(path)).permissions());
#endif
}

// Each save replaces the whole file; the last one wins.
TEST(SettingsFile, LastSaveWins)
{
    TempFolder folder;
    const std::string path = folder.Inside("settings.ini");
    ASSERT_EQ("", Failed(WriteWhole(path, Version(1))));
    Settings shorter;
    ASSERT_EQ("", Failed(WriteWhole(path, shorter)));
    EXPECT_EQ(RenderSettings(shorter), ReadBytes(path));
    ASSERT_EQ("", Failed(WriteWhole(path, Version(2))));
    EXPECT_EQ(RenderSettings(Version(2)), ReadBytes(path));
    EXPECT_EQ(std::vector<std::string>{"settings.ini"}, Names(folder.path()));
}

// What a writer removes beside the file is only what a writer of this user
// left: a hidden name with the marker and six letters, a file (on POSIX one
// owned by the user). A user's own files that start with the file's name
// stay, and so do a folder and another user's temporaries (as root:
// nobody's).
TEST(SettingsFile, OnlyOurTemporariesAreRemoved)
{
    TempFolder folder;
    const std::string path = folder.Inside("settings.ini");
    ASSERT_EQ("", Failed(WriteWhole(path, Version(1))));
    std::vector<std::string> kept = {"settings.ini", "settings.ini.tmp-backup", "settings.ini.tmp-a1B2c3",
                                     "settings.ini.tmp-1234-5678", ".settings.ini.velmo-tmp-a1B2c3.txt",
                                     ".settings.ini.tmp-a1B2c3"};
    for (std::size_t k = 1; k < kept.size(); ++k)
        WriteBytes(folder.Inside(kept[k]), "the user's own");
    kept.push_back(".settings.ini.velmo-tmp-Folder");
    fs::create_directory(folder.path() / kept.back());
#ifndef _WIN32
    if (::getuid() == 0)
    {
        kept.push_back(".settings.ini.velmo-tmp-N0b0dy");
        WriteBytes(folder.Inside(kept.back()), "nobody's");
        ASSERT_EQ(0, ::chown(folder.Inside(kept.back()).c_str(), 65534, 65534));
    }
#endif
    WriteBytes(folder.Inside(".settings.ini.velmo-tmp-XyZ123"), "half a file");
    ASSERT_EQ("", Failed(WriteWhole(path, Version(2))));
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, Names(folder.path()));
    EXPECT_EQ("the user's own", ReadBytes(folder.Inside("settings.ini.tmp-backup")));
    EXPECT_EQ(RenderSettings(Version(2)), ReadBytes(path));
}

#ifdef _WIN32
// (On POSIX systems: test_settingsfile_posix.cpp, waiting on the lock itself.)
// A writer that holds the lock keeps the next one out for a few seconds,
// which then fails naming the file and leaves it as it was; once the lock is
// free, the next writer removes what killed writers left beside the file
// and nothing else.
TEST(SettingsFile, OneWriterAtATime)
{
    TempFolder folder;
    const std::string path = folder.Inside("settings.ini");
    ASSERT_EQ("", Failed(WriteWhole(path, Version(1))));
    const char* const stale[] = {".settings.ini.velmo-tmp-a1B2c3", ".settings.ini.velmo-tmp-XXXXXX"};
    for (const char* name : stale)
        WriteBytes(folder.Inside(name), "half a file");
    WriteBytes(folder.Inside("settings.ini.tmp-notes.txt"), "the user's own");
    {
        settingsfile::WriteLock other;
        settingsfile::Failure failure;
        ASSERT_TRUE(other.Take(path, 0, failure)) << failure.system;
        const auto start = std::chrono::steady_clock::now();
        const settingsfile::Failure busy = WriteWhole(path, Version(2));
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_GE(waited, std::chrono::milliseconds(kSettingsLockWaitMs)) << "it waits for the other writer";
        EXPECT_EQ(settingsfile::Fault::Busy, busy.fault);
        EXPECT_EQ(settingsfile::Step::Lock, busy.step);
        EXPECT_EQ(0u, busy.reason.find("Nastavení nelze uložit do souboru " + path +
                                       ": soubor právě zapisuje jiný program ("))
            << busy.reason;
        EXPECT_EQ(RenderSettings(Version(1)), ReadBytes(path));
    }
    ASSERT_EQ("", Failed(WriteWhole(path, Version(2))));
    EXPECT_EQ(RenderSettings(Version(2)), ReadBytes(path));
    EXPECT_EQ((std::vector<std::string>{"settings.ini", "settings.ini.tmp-notes.txt"}), Names(folder.path()));
}

// A file made read-only is kept as it is: the write is refused with the
// reason, and nothing is left beside it.
TEST(SettingsFile, ReadOnlyFileIsKept)
{
    TempFolder folder;
    const std::string path = folder.Inside("settings.ini");
    ASSERT_EQ("", Failed(WriteWhole(path, Version(1))));
    const std::wstring wide = fs::u8path(path).wstring();
    ASSERT_TRUE(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY));
    const settingsfile::Failure failure = WriteWhole(path, Version(2));
    EXPECT_EQ(settingsfile::Fault::FileReadOnly, failure.fault);
    EXPECT_EQ(settingsfile::Step::Replace, failure.step);
    EXPECT_EQ(0u, failure.reason.find("Nastavení nelze uložit do souboru " + path + ": soubor je jen pro čtení ("))
        << failure.reason;
    EXPECT_EQ(RenderSettings(Version(1)), ReadBytes(path));
    EXPECT_EQ(std::vector<std::string>{"settings.ini"}, Names(folder.path()));
    EXPECT_NE(0u, GetFileAttributesW(wide.c_str()) & FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL));
}

// A device's name is no settings file: NUL is refused with what it is, and
// the stores of a session on it write nothing.
TEST(SettingsFile, DeviceAtThePathIsRefused)
{
    const SettingsRead read = ReadSettings("NUL");
    EXPECT_TRUE(read.found);
    EXPECT_EQ("na místě souboru je zařízení (not a disk file but a device)", read.refused);
    EXPECT_EQ("Soubor nastavení NUL nelze přečíst: " + read.refused + ".\nPlatí výchozí nastavení. " + kLeftAlone,
              read.problems);
    EXPECT_EQ("", StoresRefused("NUL", read.problems, read.refused));
}

// Another program holds the file without letting it be replaced: the save
// tries for a moment, then fails with the reason, the old file as it was
// and nothing else left; once the file is let go, a save goes through.
TEST(SettingsFile, FileHeldByAnotherProgram)
{
    TempFolder folder;
    const std::string path = folder.Inside("settings.ini");
    ASSERT_EQ("", Failed(WriteWhole(path, Version(1))));
    const std::string old = ReadBytes(path);
    const HANDLE held = CreateFileW(fs::u8path(path).wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    const settingsfile::Failure failure = WriteWhole(path, Version(2));
    CloseHandle(held);
    EXPECT_EQ(settingsfile::Fault::Denied, failure.fault);
    EXPECT_EQ(settingsfile::Step::Replace, failure.step);
    EXPECT_EQ(0u, failure.reason.find("Nastavení nelze uložit do souboru " + path + ": přístup odepřen ("))
        << failure.reason;
    EXPECT_EQ(old, ReadBytes(path));
    EXPECT_EQ(std::vector<std::string>{"settings.ini"}, Names(folder.path()));
    EXPECT_EQ("", Failed(WriteWhole(path, Version(2))));
    EXPECT_EQ(RenderSettings(Version(2)), ReadBytes(path));
}
#endif
