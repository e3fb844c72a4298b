// settings_property.h: random settings and random files for the property
// test and the fuzz harness of the settings' text, and the one property
// both check: whatever a file held, the text a write makes of it reads back
// whole as exactly the settings that were written.

#ifndef VELMO_TESTS_SETTINGS_PROPERTY_H
#define VELMO_TESTS_SETTINGS_PROPERTY_H

#include "house/FieldRules.h"
#include "house/Ports.h"
#include "settings/Settings.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace settingsproperty
{

using Random = std::mt19937;

inline int Pick(Random& random, int count)
{
    return static_cast<int>(random() % static_cast<unsigned>(count));
}

// A value the rule takes: its ends, zero, a round one or any in between.
inline float Value(Random& random, const FieldRule& rule)
{
    const float lo = static_cast<float>(rule.lo);
    const float hi = static_cast<float>(rule.hi);
    switch (Pick(random, 6))
    {
    case 0: return lo;
    case 1: return hi;
    case 2: return rule.lo <= 0.0 && 0.0 <= rule.hi ? (Pick(random, 2) ? 0.0f : -0.0f) : lo;
    case 3: return std::nextafter(hi, lo);
    case 4: return static_cast<float>(static_cast<int>(lo) + Pick(random, static_cast<int>(hi - lo) + 1));
    default:
        return lo + (hi - lo) * std::uniform_real_distribution<float>(0.0f, 1.0f)(random) * 0.999f;
    }
}

inline Prvek Record(Random& random)
{
    Prvek record;
    if (Pick(random, 4) == 0)
        return record;  // the defaults
    record.zpozdeni = Value(random, kZpozdeniRule);
    record.trvani = Value(random, kTrvaniRule);
    record.senzor = kSenzorRule.lo + Pick(random, static_cast<int>(kSenzorRule.hi - kSenzorRule.lo) + 1);
    record.rozsahOd = Value(random, kRozsahOdRule);
    record.rozsahDo = Value(random, kRozsahDoRule);
    return record;
}

inline std::string TwoDigits(int n)
{
    return std::string(1, static_cast<char>('0' + n / 10)) + static_cast<char>('0' + n % 10);
}

// A device as a COM choice or an upload remembers it, or none; its texts
// as the system may give them (with what would end a value or a line).
inline HouseDevice AnyDevice(Random& random)
{
    static const char* const paths[] = {"", "/dev/ttyS0", "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A5-if00-port0",
                                        "COM3", "/tmp/dům;2", "/home/ucitel/domek"};
    static const char* const texts[] = {"", "FT232R USB UART", " USB2.0-Serial ", "Port; #1", "ČH340\tnový"};
    HouseDevice device;
    device.path = paths[Pick(random, 6)];
    device.description = texts[Pick(random, 5)];
    if (Pick(random, 2))
    {
        device.usbVendor = 1 + Pick(random, 0xffff);
        device.usbProduct = Pick(random, 0x10000);
        device.usbSerial = texts[Pick(random, 5)];
    }
    return device;
}

// Settings as a write may hand them over: each value one the reader
// takes, and "defaults" only with the records as they start.
inline Settings AnySettings(Random& random)
{
    Settings settings;
    const bool defaults = Pick(random, 5) == 0;
    for (Prvek& record : settings.records)
        record = defaults ? Prvek() : Record(random);
    settings.port = 1 + Pick(random, kComPortCount);
    settings.openWait = Pick(random, 3) == 0 ? Pick(random, kMaxOpenWaitMs + 1) : -1;
    settings.device = AnyDevice(random);
    const int kind = Pick(random, 3);
    settings.house.kind = defaults && kind == 0 ? HouseState::Defaults
                                                : (kind == 2 ? HouseState::Uploaded : HouseState::Changed);
    if (settings.house.kind == HouseState::Uploaded)
    {
        settings.house.time = TwoDigits(Pick(random, 24)) + ":" + TwoDigits(Pick(random, 60)) + ":" +
                              TwoDigits(Pick(random, 60));
        settings.house.port = 1 + Pick(random, kComPortCount);
        if (Pick(random, 4) != 0)
            settings.house.date = "20" + TwoDigits(Pick(random, 100)) + "-" + TwoDigits(1 + Pick(random, 12)) + "-" +
                                  TwoDigits(1 + Pick(random, 28));
        for (int k = 0; k < kActuatorCount; ++k)
            settings.house.records[k] = Pick(random, 2) ? settings.records[k] : Record(random);
    }
    return settings;
}

// The settings that `read` becomes by one of the writes of the panel: a
// save of records, a COM choice, an upload's record, or all values anew.
inline Settings AnyWrite(Random& random, const Settings& read)
{
    Settings after = read;
    switch (Pick(random, 4))
    {
    case 0:
        after.records[Pick(random, kActuatorCount)] = Record(random);
        if (after.house.kind == HouseState::Defaults)
            after.house.kind = HouseState::Changed;
        break;
    case 1:
        after.port = 1 + Pick(random, kComPortCount);
        after.device = AnyDevice(random);
        break;
    case 2:
        after.house.kind = HouseState::Uploaded;
        after.house.time = TwoDigits(Pick(random, 24)) + ":00:" + TwoDigits(Pick(random, 60));
        after.house.port = 1 + Pick(random, kComPortCount);
        after.house.date = Pick(random, 3) ? "2027-01-" + TwoDigits(1 + Pick(random, 31)) : std::string();
        for (int k = 0; k < kActuatorCount; ++k)
            after.house.records[k] = after.records[k];
        after.device = AnyDevice(random);
        break;
    default: after = AnySettings(random); break;
    }
    return after;
}

// The file's text as lines, each with its line end.
inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size())
    {
        const std::size_t end = text.find('\n', at);
        const std::size_t next = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(at, next - at));
        at = next;
    }
    return lines;
}

inline std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line;
    return text;
}

// The places of the group lines, and the end.
inline std::vector<std::size_t> GroupStarts(const std::vector<std::string>& lines)
{
    std::vector<std::size_t> starts;
    for (std::size_t k = 0; k < lines.size(); ++k)
        if (!lines[k].empty() && lines[k][0] == '[')
            starts.push_back(k);
    starts.push_back(lines.size());
    return starts;
}

// A person's edit of the file: a comment, an unknown key or group, another
// case or spacing, a group moved to the end, Windows line ends, a BOM, no
// line end at the end, the house's word changed with its keys and groups
// left, an optional key or the house's copy gone.
inline void HandEdit(Random& random, std::vector<std::string>& lines)
{
    if (lines.empty())
        lines.push_back("\n");
    const std::size_t at = static_cast<std::size_t>(Pick(random, static_cast<int>(lines.size()) + 1));
    std::vector<std::size_t> groups = GroupStarts(lines);
    switch (Pick(random, 12))
    {
    case 0: lines.insert(lines.begin() + at, Pick(random, 2) ? "; poznámka\n" : "\n"); break;
    case 1: lines.insert(lines.begin() + at, Pick(random, 2) ? "colour = blue ; moje\n" : "Note=\n"); break;
    case 2: lines.insert(lines.begin() + at, "[moje]\n"); break;
    case 3:
        if (at < lines.size())
            for (char& c : lines[at])
                if (c >= 'a' && c <= 'z' && Pick(random, 2))
                    c = static_cast<char>(c - 'a' + 'A');
        break;
    case 4:
        if (at < lines.size() && lines[at].find(" = ") != std::string::npos)
            lines[at].replace(lines[at].find(" = "), 3, Pick(random, 2) ? "=" : " \t=   ");
        else if (at < lines.size() && lines[at].size() > 1 && lines[at][0] != ';')
            lines[at].insert(lines[at].size() - (lines[at].back() == '\n' ? 1 : 0), "  ; ok");
        break;
    case 5:
        if (groups.size() > 1)
        {
            // A group with its lines to the end.
            const std::size_t g = static_cast<std::size_t>(Pick(random, static_cast<int>(groups.size()) - 1));
            std::vector<std::string> moved(lines.begin() + groups[g], lines.begin() + groups[g + 1]);
            lines.erase(lines.begin() + groups[g], lines.begin() + groups[g + 1]);
            if (!lines.empty() && (lines.back().empty() || lines.back().back() != '\n'))
                lines.back() += "\n";
            lines.insert(lines.end(), moved.begin(), moved.end());
        }
        break;
    case 6:
        for (std::string& line : lines)
            if (!line.empty() && line.back() == '\n' && (line.size() < 2 || line[line.size() - 2] != '\r'))
                line.insert(line.size() - 1, "\r");
        break;
    case 7:
        if (lines[0].compare(0, 3, "\xEF\xBB\xBF") != 0)
            lines[0].insert(0, "\xEF\xBB\xBF");
        break;
    case 8:
        if (!lines.back().empty() && lines.back().back() == '\n')
            lines.back().pop_back();
        if (!lines.back().empty() && lines.back().back() == '\r' && Pick(random, 2))
            lines.back().pop_back();
        break;
    case 9:
        for (std::string& line : lines)
            for (const char* word : {"uploaded", "changed", "defaults"})
                if (line.compare(0, 8, "house = ") == 0 && line.find(word) != std::string::npos)
                {
                    line = std::string("house = ") + (Pick(random, 2) ? "changed" : "defaults") + "\n";
                    break;
                }
        break;
    case 10:
        for (std::size_t k = 0; k < lines.size(); ++k)
            for (const char* key : {"open_wait", "house_date", "house_time"})
                if (lines[k].compare(0, std::char_traits<char>::length(key), key) == 0 && Pick(random, 2))
                    lines[k] = "; " + lines[k];
        break;
    default:
        // The copy of the house's records gone, as in a file from before it.
        for (std::size_t g = groups.size() - 1; g-- > 0;)
            if (lines[groups[g]].compare(0, 6, "[house") == 0)
                lines.erase(lines.begin() + groups[g], lines.begin() + groups[g + 1]);
        break;
    }
}

// Damage: a line doubled, lost, cut, a byte changed, a group doubled.
inline void Damage(Random& random, std::vector<std::string>& lines)
{
    if (lines.empty())
        return;
    const std::size_t at = static_cast<std::size_t>(Pick(random, static_cast<int>(lines.size())));
    std::vector<std::size_t> groups = GroupStarts(lines);
    switch (Pick(random, 6))
    {
    case 0: lines.insert(lines.begin() + at, lines[at]); break;
    case 1: lines.erase(lines.begin() + at); break;
    case 2: lines[at] = lines[at].substr(0, static_cast<std::size_t>(Pick(random, static_cast<int>(lines[at].size()) + 1))); break;
    case 3:
        if (!lines[at].empty())
            lines[at][static_cast<std::size_t>(Pick(random, static_cast<int>(lines[at].size())))] =
                "=[];#\r\n \t\x80x1-."[Pick(random, 15)];
        break;
    case 4:
        if (groups.size() > 1)
        {
            const std::size_t g = static_cast<std::size_t>(Pick(random, static_cast<int>(groups.size()) - 1));
            std::vector<std::string> copy(lines.begin() + groups[g], lines.begin() + groups[g + 1]);
            if ((lines.back().empty() || lines.back().back() != '\n'))
                lines.back() += "\n";
            lines.insert(lines.end(), copy.begin(), copy.end());
        }
        break;
    default: lines.insert(lines.begin() + at, lines[at].substr(0, lines[at].find('=') + 1) + "\n"); break;
    }
}

// The text of a file as it may be found: one the panel wrote, edited by
// hand or damaged, a number of times.
inline std::string AnyFile(Random& random)
{
    std::vector<std::string> lines = Lines(RenderSettings(AnySettings(random)));
    const int edits = Pick(random, 6);
    for (int k = 0; k < edits; ++k)
        HandEdit(random, lines);
    if (Pick(random, 4) == 0)
        Damage(random, lines);
    return Joined(lines);
}

// The settings' text as the file stores them: equal texts are equal
// settings, to the bit of every number.
inline std::string Stored(const Settings& settings)
{
    return RenderSettings(settings);
}

// What is wrong with the write of `after` into a file that holds `data`:
// empty when the text it makes reads back whole as `after`, else what the
// reader said or which values differ, with the texts.
inline std::string WriteFault(const std::string& data, const Settings& after, std::string& written)
{
    written = MergeSettings(data, after);
    Settings back;
    const std::string faults = ParseSettings(written, back);
    if (!faults.empty())
        return "the written file is refused:\n" + faults;
    if (Stored(back) != Stored(after))
        return "the written file reads back as other settings:\n" + Stored(back) + "\ninstead of\n" + Stored(after);
    return std::string();
}

}  // namespace settingsproperty

#endif
