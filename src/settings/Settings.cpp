// Settings.cpp: the settings file, its text and its checks.

#include "settings/Settings.h"

#include "house/FieldRules.h"
#include "house/NumberText.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsTexts.h"
#include "system/DisplayPath.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <set>
#include <system_error>
#include <vector>

namespace
{

constexpr int kVersion = 1;
// A larger file is no settings file: it is refused, and not read further.
constexpr std::size_t kMaxFileBytes = 1 << 20;
// A longer line is damaged and is not looked at.
constexpr std::size_t kMaxLineBytes = 4096;
// The report lists this many faults and counts the rest.
constexpr std::size_t kMaxListed = 12;

const char* const kGeneral = "general";
const char* const kActuatorGroup = "actuator";
// The copy of what the house was given, a group per actuator.
const char* const kHouseGroup = "house";

// The four numbers of an actuator's group, in the order of the save, and
// the sensor, from the table of the fields.
struct NumberKey
{
    const char* name;
    const FieldRule* rule;
    float Prvek::*field;
};
constexpr NumberKey Key(FieldId id)
{
    return {kRecordFields[id].settingsKey, &kRecordFields[id].rule, kRecordFields[id].number};
}
const NumberKey kNumberKeys[] = {Key(FieldZpozdeni), Key(FieldTrvani), Key(FieldRozsahOd), Key(FieldRozsahDo)};
const char* const kSensorKey = kRecordFields[FieldSenzor].settingsKey;

// The keys of a record's group.
std::vector<const char*> RecordKeyNames()
{
    std::vector<const char*> names = {kSensorKey};
    for (const NumberKey& key : kNumberKeys)
        names.push_back(key.name);
    return names;
}

const char* const kHouseKinds[] = {"defaults", "changed", "uploaded"};

std::string Number(double value)
{
    char text[32];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
    return std::string(text, end.ptr);
}

std::string Number(float value)
{
    char text[32];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
    return std::string(text, end.ptr);
}

std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string Trim(const std::string& text)
{
    const char* space = " \t\r\f\v";
    const std::size_t first = text.find_first_not_of(space);
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

std::string ActuatorGroup(int n)
{
    return kActuatorGroup + std::to_string(n);
}

std::string HouseGroup(int n)
{
    return kHouseGroup + std::to_string(n);
}

// ---- the text ----------------------------------------------------------

std::string Range(const FieldRule& rule)
{
    return settingstexts::Range(Number(rule.lo), Number(rule.hi));
}

// A text as a value of the file holds it: what would end the value (";",
// "#") or the line, and other control characters, as spaces, and no
// spaces at its ends, so that it reads back as written.
std::string FileText(const std::string& text)
{
    std::string value = text;
    for (char& c : value)
        if (c == ';' || c == '#' || (static_cast<unsigned char>(c) < 0x20) || c == 0x7f)
            c = ' ';
    return Trim(value);
}

// A device path the file can hold as it is; any other is not written.
bool WritableDevice(const std::string& path)
{
    return DevicePathText(path) && FileText(path) == path;
}

// The device as the file keeps it, so that it reads back as it is: none
// when its path cannot be written as it is.
HouseDevice Keepable(const HouseDevice& device)
{
    if (!WritableDevice(device.path))
        return HouseDevice();
    HouseDevice kept = device;
    kept.description = FileText(device.description);
    kept.usbSerial = FileText(device.usbSerial);
    if (kept.usbVendor == 0)
        kept.usbProduct = 0;
    return kept;
}

// "0403:6001".
std::string UsbId(int vendor, int product)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04x:%04x", vendor & 0xffff, product & 0xffff);
    return text;
}

bool ReadUsbId(const std::string& text, int& vendor, int& product)
{
    const auto hex = [](const std::string& part, int& number) {
        if (part.size() != 4)
            return false;
        const std::from_chars_result end = std::from_chars(part.data(), part.data() + 4, number, 16);
        return end.ec == std::errc() && end.ptr == part.data() + 4;
    };
    return text.size() == 9 && text[4] == ':' && hex(text.substr(0, 4), vendor) && hex(text.substr(5), product) &&
           vendor != 0;
}

// One key of the file with its value as written.
struct KeyText
{
    std::string group;  // "" for the keys before the first group
    std::string key;
    std::string text;
};

void RecordKeys(std::vector<KeyText>& keys, const std::string& group, const Prvek& record)
{
    for (const NumberKey& key : kNumberKeys)
    {
        if (key.field == &Prvek::rozsahOd)
            keys.push_back({group, kSensorKey, std::to_string(record.senzor)});
        keys.push_back({group, key.name, Number(record.*key.field)});
    }
}

// Every key the settings are written as, in the order of a new file.
std::vector<KeyText> Keys(const Settings& settings)
{
    std::vector<KeyText> keys;
    keys.push_back({"", "version", std::to_string(kVersion)});
    keys.push_back({kGeneral, "port", std::to_string(settings.port)});
    if (settings.openWait >= 0)
        keys.push_back({kGeneral, "open_wait", std::to_string(settings.openWait)});
    const HouseDevice device = Keepable(settings.device);
    if (device.Remembered())
    {
        keys.push_back({kGeneral, "device", device.path});
        if (!device.description.empty())
            keys.push_back({kGeneral, "device_name", device.description});
        if (device.usbVendor != 0)
            keys.push_back({kGeneral, "device_usb", UsbId(device.usbVendor, device.usbProduct)});
        if (!device.usbSerial.empty())
            keys.push_back({kGeneral, "device_serial", device.usbSerial});
    }
    keys.push_back({kGeneral, "house", kHouseKinds[settings.house.kind]});
    const bool uploaded = settings.house.kind == HouseState::Uploaded;
    if (uploaded)
    {
        if (!settings.house.date.empty())
            keys.push_back({kGeneral, "house_date", settings.house.date});
        keys.push_back({kGeneral, "house_time", settings.house.time});
        keys.push_back({kGeneral, "house_port", std::to_string(settings.house.port)});
    }
    for (int n = 1; n <= kActuatorCount; ++n)
        RecordKeys(keys, ActuatorGroup(n), settings.records[n - 1]);
    if (uploaded)
        for (int n = 1; n <= kActuatorCount; ++n)
            RecordKeys(keys, HouseGroup(n), settings.house.records[n - 1]);
    return keys;
}

// The keys of the panel's own, which a write may add, rewrite or remove;
// any other key is left as it stands.
bool OwnKey(const std::string& group, const std::string& key)
{
    if (group.empty())
        return key == "version";
    if (group == kGeneral)
        return key == "port" || key == "open_wait" || key == "house" || key == "house_date" ||
               key == "house_time" || key == "house_port" || key == "device" || key == "device_name" ||
               key == "device_usb" || key == "device_serial";
    return false;  // the keys of the records are in the new text whenever their group is
}

// The group's line: its name, and the actuator's name as a comment.
std::string GroupLine(const std::string& group)
{
    std::string line = "[" + group + "]";
    for (const char* prefix : {kActuatorGroup, kHouseGroup})
    {
        const std::string start = prefix;
        if (group.compare(0, start.size(), start) == 0 && group.size() == start.size() + 1)
        {
            const int n = group.back() - '0';
            if (n >= 1 && n <= kActuatorCount)
                line += std::string("  ; ") + kActuatorNames[n - 1];
        }
    }
    return line;
}

// The groups of the house's records, which a write removes when the house
// has no copy.
bool HouseGroupName(const std::string& group)
{
    for (int n = 1; n <= kActuatorCount; ++n)
        if (group == HouseGroup(n))
            return true;
    return false;
}

}  // namespace

std::string RenderSettings(const Settings& settings)
{
    std::string text;
    std::string sensors;
    for (int s = 1; s <= kSensorCount; ++s)
        sensors += std::to_string(s) + " " + kSensorNames[s - 1] + (s < kSensorCount ? ", " : "");
    text += settingstexts::FileHeader(Range(kZpozdeniRule), Range(kTrvaniRule), Range(kSenzorRule), sensors,
                                      Range(kRozsahOdRule), kComPortCount);

    std::string group;
    for (const KeyText& key : Keys(settings))
    {
        if (key.group != group)
        {
            group = key.group;
            text += "\n" + GroupLine(group) + "\n";
        }
        text += key.key + " = " + key.text + "\n";
    }
    return text;
}

namespace
{

// ---- reading ------------------------------------------------------------

// Where a name stands in the file: its first line, how often it is there,
// and its second line.
struct Seen
{
    int line = 0;
    int count = 0;
    int secondLine = 0;

    void At(int number)
    {
        if (count++ == 0)
            line = number;
        else if (count == 2)
            secondLine = number;
    }
};

struct Entry : Seen
{
    std::string value;  // the first one's
    // The first one's place in the lines, and where its value stands in
    // that line's text.
    std::size_t index = 0, valueBegin = 0, valueEnd = 0;
};

struct Group : Seen
{
    std::map<std::string, Entry> entries;
    // The first one's lines: its own (none for the group ""), the line
    // after its last key (or after its own line), and the next group's.
    std::size_t own = 0, afterLast = 0, next = 0;
};

// One line of the file: its text and its line end ("\n", "\r\n", or none
// at the end of the file).
struct Line
{
    std::string text;
    std::string end;
};

// The file as lines, and its groups of keys; the keys before the first
// group are in the group "", which is always there.
struct Parsed
{
    std::string bom;  // the file's byte order mark, if it has one
    std::vector<Line> lines;
    std::map<std::string, Group> groups;
};

// Where the value stands in the key line `text`: after the "=" and its
// spaces, up to a comment or the end, without trailing spaces.
void ValueSpan(const std::string& text, Entry& entry)
{
    std::size_t from = text.find('=') + 1;
    std::size_t to = from;
    while (to < text.size() && text[to] != ';' && text[to] != '#')
        ++to;
    // The spaces Trim takes away; a NUL is none (strchr would find it).
    const auto space = [](char c) { return c != '\0' && std::strchr(" \t\r\f\v", c) != nullptr; };
    while (from < to && space(text[from]))
        ++from;
    while (to > from && space(text[to - 1]))
        --to;
    entry.valueBegin = from;
    entry.valueEnd = to;
}

class Reader
{
public:
    void Fault(const std::string& text) { m_faults.push_back(text); }
    bool Faulty() const { return !m_faults.empty(); }
    std::string Faults() const;

    Parsed Parse(const std::string& data);
    void Evaluate(const Parsed& parsed, Settings& settings);

private:
    void Record(const Group& group, const std::string& name, Prvek& record);
    void General(const Parsed& parsed, Settings& settings);
    // The group `name`, or null when it is missing or doubled (which is
    // told).
    const Group* Find(const Parsed& parsed, const std::string& name);
    // The value of `key` in `group`, or null when it is missing or doubled
    // (which is told).
    const Entry* Value(const Group& group, const std::string& name, const char* key);
    // Tells of the group `name` if it is doubled, else of each of its
    // `keys` that is; whether any was.
    bool Doubled(const Group& group, const std::string& name, const std::vector<const char*>& keys);

    std::vector<std::string> m_faults;
};

std::string Lines(int first, int second)
{
    return settingstexts::Lines(first, second);
}

std::string Where(const std::string& group, const char* key, const Entry& entry)
{
    return settingstexts::Where(group, key, entry.line);
}

// The value as the report quotes it: short printable ASCII only.
std::string Quoted(const std::string& value)
{
    if (value.empty())
        return settingstexts::kEmptyValue;
    if (value.size() > 24)
        return settingstexts::kValue;
    for (char c : value)
        if (c < 0x20 || c > 0x7e)
            return settingstexts::kValue;
    return settingstexts::QuotedValue(value);
}

Parsed Reader::Parse(const std::string& data)
{
    Parsed parsed;
    std::size_t at = 0;
    if (data.compare(0, 3, "\xEF\xBB\xBF") == 0)
    {
        parsed.bom = data.substr(0, 3);
        at = 3;
    }
    while (at < data.size())
    {
        const std::size_t end = data.find('\n', at);
        const std::size_t stop = end == std::string::npos ? data.size() : end;
        const bool crlf = end != std::string::npos && stop > at && data[stop - 1] == '\r';
        parsed.lines.push_back({data.substr(at, stop - at - (crlf ? 1 : 0)),
                                end == std::string::npos ? "" : (crlf ? "\r\n" : "\n")});
        at = stop + 1;
    }
    Group* group = &parsed.groups[""];
    Group* open = group;  // the group whose lines these are, for their places
    open->next = parsed.lines.size();
    for (std::size_t index = 0; index < parsed.lines.size(); ++index)
    {
        const Line& raw = parsed.lines[index];
        const int number = static_cast<int>(index) + 1;
        if (raw.text.size() + raw.end.size() - (raw.end.empty() ? 0 : 1) > kMaxLineBytes)
        {
            Fault(settingstexts::LineTooLong(number, kMaxLineBytes));
            // It may have named a group: its keys belong to none.
            if (Trim(raw.text.substr(0, 16)).compare(0, 1, "[") == 0)
                group = nullptr;
            continue;
        }
        const std::string line = Trim(raw.text);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[')
        {
            const std::size_t close = line.find(']');
            const std::string rest = close == std::string::npos ? std::string() : Trim(line.substr(close + 1));
            if (close == std::string::npos || !(rest.empty() || rest[0] == ';' || rest[0] == '#'))
            {
                Fault(settingstexts::NeitherGroupNorKey(number));
                group = nullptr;
                continue;
            }
            group = &parsed.groups[Lower(Trim(line.substr(1, close - 1)))];
            group->At(number);
            if (group->count == 1)
            {
                open->next = index;
                open = group;
                group->own = index;
                group->afterLast = index + 1;
                group->next = parsed.lines.size();
            }
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos)
        {
            Fault(settingstexts::NeitherGroupNorKey(number));
            continue;
        }
        if (group == nullptr)
            continue;  // under a damaged group line, already told
        std::string value = line.substr(equals + 1);
        value = Trim(value.substr(0, value.find_first_of(";#")));
        Entry& entry = group->entries[Lower(Trim(line.substr(0, equals)))];
        if (entry.count == 0)
        {
            entry.value = value;
            entry.index = index;
            ValueSpan(raw.text, entry);
        }
        entry.At(number);
        if (group == open)
            open->afterLast = index + 1;
    }
    return parsed;
}

const Group* Reader::Find(const Parsed& parsed, const std::string& name)
{
    const auto found = parsed.groups.find(name);
    if (found == parsed.groups.end())
    {
        Fault(settingstexts::GroupMissing(name));
        return nullptr;
    }
    const Group& group = found->second;
    if (group.count > 1)
    {
        Fault(settingstexts::GroupTwice(name, Lines(group.line, group.secondLine)));
        return nullptr;
    }
    return &group;
}

bool Reader::Doubled(const Group& group, const std::string& name, const std::vector<const char*>& keys)
{
    if (group.count > 1)
    {
        Fault(settingstexts::GroupTwice(name, Lines(group.line, group.secondLine)));
        return true;
    }
    bool doubled = false;
    for (const char* key : keys)
    {
        const auto found = group.entries.find(key);
        if (found != group.entries.end() && found->second.count > 1)
        {
            Fault(settingstexts::KeyTwice(name, key, Lines(found->second.line, found->second.secondLine)));
            doubled = true;
        }
    }
    return doubled;
}

const Entry* Reader::Value(const Group& group, const std::string& name, const char* key)
{
    const auto found = group.entries.find(key);
    if (found == group.entries.end())
    {
        Fault(settingstexts::KeyMissing(name, key));
        return nullptr;
    }
    const Entry& entry = found->second;
    if (entry.count > 1)
    {
        Fault(settingstexts::KeyTwice(name, key, Lines(entry.line, entry.secondLine)));
        return nullptr;
    }
    return &entry;
}

// Reads an integer written in full, as "4" or "+4".
bool ReadInteger(const std::string& text, int& value)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+')
        ++begin;
    const std::from_chars_result result = std::from_chars(begin, end, value);
    return result.ec == std::errc() && result.ptr == end && begin != end;
}

// Reads a stored number (ReadNumberText with NumberSource::Stored: as the
// save reads a typed one, without the blanks and the hexadecimal that a field
// takes too); not-a-number is not a number here.
bool ReadNumber(const std::string& text, double& wide, float& narrow)
{
    return ReadNumberText(text, NumberSource::Stored, wide, narrow) && !std::isnan(wide);
}

void Reader::Record(const Group& group, const std::string& name, Prvek& record)
{
    for (const NumberKey& key : kNumberKeys)
    {
        const Entry* entry = Value(group, name, key.name);
        if (entry == nullptr)
            continue;
        double wide = 0.0;
        float narrow = 0.0f;
        if (!ReadNumber(entry->value, wide, narrow))
            Fault(settingstexts::NotNumber(Where(name, key.name, *entry), Quoted(entry->value)));
        else if (!InRange(wide, *key.rule))
            Fault(settingstexts::OutOfRange(Where(name, key.name, *entry), Quoted(entry->value), Range(*key.rule)));
        else
            record.*key.field = narrow;
    }
    if (const Entry* entry = Value(group, name, kSensorKey))
    {
        int sensor = 0;
        if (!ReadInteger(entry->value, sensor) || !InRange(sensor, kSenzorRule))
            Fault(settingstexts::NotSensor(Where(name, kSensorKey, *entry), Quoted(entry->value), Range(kSenzorRule)));
        else
            record.senzor = sensor;
    }
}

bool ValidTime(const std::string& time)
{
    if (time.size() != 8 || time[2] != ':' || time[5] != ':')
        return false;
    const int limits[] = {24, 60, 60};
    for (int part = 0; part < 3; ++part)
    {
        const char high = time[part * 3];
        const char low = time[part * 3 + 1];
        if (high < '0' || high > '9' || low < '0' || low > '9' || (high - '0') * 10 + (low - '0') >= limits[part])
            return false;
    }
    return true;
}

bool ValidDate(const std::string& date)
{
    if (date.size() != 10 || date[4] != '-' || date[7] != '-')
        return false;
    for (std::size_t k : {0, 1, 2, 3, 5, 6, 8, 9})
        if (date[k] < '0' || date[k] > '9')
            return false;
    const int year = (date[0] - '0') * 1000 + (date[1] - '0') * 100 + (date[2] - '0') * 10 + (date[3] - '0');
    const int month = (date[5] - '0') * 10 + (date[6] - '0');
    const int day = (date[8] - '0') * 10 + (date[9] - '0');
    if (month < 1 || month > 12)
        return false;
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    const int days[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return day >= 1 && day <= days[month - 1];
}

// Reads a COM number.
bool ReadPort(const std::string& text, int& port)
{
    return ReadInteger(text, port) && port >= 1 && port <= kComPortCount;
}

void Reader::General(const Parsed& parsed, Settings& settings)
{
    const std::string name = kGeneral;
    bool houseKnown = false;
    if (const Group* found = Find(parsed, name))
    {
        const Group& group = *found;
        const std::string ports = settingstexts::ComPorts(kComPortCount);
        if (const Entry* entry = Value(group, name, "port"))
        {
            int port = 0;
            if (ReadPort(entry->value, port))
                settings.port = port;
            else
                Fault(settingstexts::NotPort(Where(name, "port", *entry), Quoted(entry->value), ports));
        }
        // Optional: without it the device decides.
        if (group.entries.count("open_wait") != 0)
            if (const Entry* entry = Value(group, name, "open_wait"))
            {
                int wait = 0;
                if (ReadInteger(entry->value, wait) && wait >= 0 && wait <= kMaxOpenWaitMs)
                    settings.openWait = wait;
                else
                    Fault(settingstexts::NotWait(Where(name, "open_wait", *entry), Quoted(entry->value),
                                                 kMaxOpenWaitMs));
            }
        // Optional: without it the COM entry's number stands for the port.
        if (group.entries.count("device") != 0)
            if (const Entry* entry = Value(group, name, "device"))
            {
                if (!DevicePathText(entry->value))
                    Fault(settingstexts::NotDevice(Where(name, "device", *entry), Quoted(entry->value)));
                else
                    settings.device.path = entry->value;
            }
        if (settings.device.Remembered())
        {
            if (group.entries.count("device_name") != 0)
                if (const Entry* entry = Value(group, name, "device_name"))
                    settings.device.description = entry->value;
            if (group.entries.count("device_usb") != 0)
                if (const Entry* entry = Value(group, name, "device_usb"))
                    if (!ReadUsbId(entry->value, settings.device.usbVendor, settings.device.usbProduct))
                    {
                        settings.device.usbVendor = settings.device.usbProduct = 0;
                        Fault(settingstexts::NotUsbId(Where(name, "device_usb", *entry), Quoted(entry->value)));
                    }
            if (group.entries.count("device_serial") != 0)
                if (const Entry* entry = Value(group, name, "device_serial"))
                    settings.device.usbSerial = entry->value;
        }
        if (const Entry* entry = Value(group, name, "house"))
        {
            int kind = -1;
            for (int k = 0; k < 3; ++k)
                if (Lower(entry->value) == kHouseKinds[k])
                    kind = k;
            if (kind < 0)
                Fault(settingstexts::NotHouseKind(Where(name, "house", *entry), Quoted(entry->value)));
            else if (kind != HouseState::Uploaded)
            {
                // Not read now, but an upload writes them.
                Doubled(group, name, {"house_date", "house_time", "house_port"});
                settings.house.kind = static_cast<HouseState::Kind>(kind);
                houseKnown = true;
            }
            else
            {
                const Entry* time = Value(group, name, "house_time");
                const Entry* port = Value(group, name, "house_port");
                // A file written before dates were kept has none.
                const bool hasDate = group.entries.count("house_date") != 0;
                const Entry* date = hasDate ? Value(group, name, "house_date") : nullptr;
                int number = 0;
                if (time != nullptr && !ValidTime(time->value))
                    Fault(settingstexts::NotTime(Where(name, "house_time", *time), Quoted(time->value)));
                else if (port != nullptr && !ReadPort(port->value, number))
                    Fault(settingstexts::NotPort(Where(name, "house_port", *port), Quoted(port->value), ports));
                else if (date != nullptr && !ValidDate(date->value))
                    Fault(settingstexts::NotDate(Where(name, "house_date", *date), Quoted(date->value)));
                else if (time != nullptr && port != nullptr && (date != nullptr || !hasDate))
                {
                    settings.house.kind = HouseState::Uploaded;
                    settings.house.time = time->value;
                    settings.house.port = number;
                    settings.house.date = date != nullptr ? date->value : std::string();
                    houseKnown = true;
                }
            }
        }
    }
    // What the house has is not known: say that it may differ.
    if (!houseKnown)
        settings.house.kind = HouseState::Changed;
}

bool DefaultRecords(const Settings& settings)
{
    for (const Prvek& record : settings.records)
        if (!SameRecord(record, Prvek()))
            return false;
    return true;
}

void Reader::Evaluate(const Parsed& parsed, Settings& settings)
{
    // The keys before the first group.
    const Group& top = parsed.groups.at("");
    const auto version = top.entries.find("version");
    int number = 0;
    if (version == top.entries.end())
        Fault(settingstexts::kVersionMissing);
    else if (version->second.count > 1)
        Fault(settingstexts::VersionTwice(Lines(version->second.line, version->second.secondLine)));
    else if (!ReadInteger(version->second.value, number) || number != kVersion)
        Fault(settingstexts::UnknownVersion(version->second.line, Quoted(version->second.value), kVersion));

    General(parsed, settings);

    const std::size_t before = m_faults.size();
    for (int n = 1; n <= kActuatorCount; ++n)
    {
        const std::string name = ActuatorGroup(n);
        if (const Group* group = Find(parsed, name))
            Record(*group, name, settings.records[n - 1]);
    }
    // What the house was given. A file written before the copy was kept
    // says "uploaded" only while its records are what the house has.
    if (settings.house.kind != HouseState::Uploaded)
    {
        // Not read now, but an upload writes its values there: doubled,
        // the file would be refused once it says "uploaded".
        for (int n = 1; n <= kActuatorCount; ++n)
        {
            const auto found = parsed.groups.find(HouseGroup(n));
            if (found != parsed.groups.end())
                Doubled(found->second, HouseGroup(n), RecordKeyNames());
        }
    }
    else
    {
        bool copied = false;
        for (int n = 1; n <= kActuatorCount; ++n)
            copied = copied || parsed.groups.count(HouseGroup(n)) != 0;
        for (int n = 1; n <= kActuatorCount; ++n)
        {
            if (!copied)
                settings.house.records[n - 1] = settings.records[n - 1];
            else if (const Group* group = Find(parsed, HouseGroup(n)))
                Record(*group, HouseGroup(n), settings.house.records[n - 1]);
        }
    }
    // The house may hold what was refused.
    if (m_faults.size() != before && settings.house.kind != HouseState::Changed)
        settings.house = HouseState{HouseState::Changed, std::string(), 0, std::string(), {}};
    // "Defaults" stands for the records as they start.
    if (settings.house.kind == HouseState::Defaults && !DefaultRecords(settings))
        settings.house.kind = HouseState::Changed;
}

std::string Reader::Faults() const
{
    std::string text;
    for (std::size_t k = 0; k < m_faults.size() && k < kMaxListed; ++k)
        text += "- " + m_faults[k] + "\n";
    if (m_faults.size() > kMaxListed)
        text += "- " + settingstexts::AndMore(m_faults.size()) + "\n";
    return text;
}

std::string Reason(const settingsfile::Failure& failure)
{
    return std::string(settingsfile::FaultText(failure.fault)) + " (" + failure.system + ")";
}

// PATH.unreadable-YYYYMMDD-HHMMSS, with -2, -3, ... when that is taken.
std::string KeepName(const std::string& path, int attempt)
{
    const std::time_t now = std::time(nullptr);
    char stamp[32] = "";
    if (const std::tm* local = std::localtime(&now))
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", local);
    std::string name = path + ".unreadable-" + stamp;
    if (attempt > 1)
        name += "-" + std::to_string(attempt);
    return name;
}

// Keeps `data`, the original's bytes, beside it under a new name: a copy of
// them made whole under that name, or the copy already there. False, with
// the failure, when it cannot be made.
bool Keep(const std::string& path, const std::string& data, std::string& name, bool& already,
          settingsfile::Failure& failure)
{
    name = settingsfile::FindCopy(path, ".unreadable-", data);
    already = !name.empty();
    if (already)
        return true;
    for (int attempt = 1; attempt <= 100; ++attempt)
    {
        name = KeepName(path, attempt);
        switch (settingsfile::CopyToNew(path, name, data, failure))
        {
        case settingsfile::CopyResult::Copied:
            return true;
        case settingsfile::CopyResult::Exists:
            continue;
        case settingsfile::CopyResult::Failed:
            failure.step = settingsfile::Step::Copy;
            name.clear();
            return false;
        }
    }
    name.clear();
    failure = settingsfile::Failure();
    failure.Set(settingsfile::Step::Copy, settingsfile::Fault::Other, "every name for the copy is taken");
    return false;
}



// The text of a file that was read whole.
struct Source
{
    bool whole = false;  // read, and nothing in it was refused
    std::string data;
};

// ReadSettings, and what it read when nothing was refused; `lock`: the
// file's lock that the caller holds, through which the file is read.
SettingsRead ReadWithSource(const std::string& path, Source* source, const settingsfile::WriteLock* lock)
{
    SettingsRead read;
    std::string data;
    settingsfile::Failure failure;
    const settingsfile::ReadResult result = lock != nullptr
                                                ? lock->ReadAtMost(kMaxFileBytes + 1, data, failure)
                                                : settingsfile::ReadAtMost(path, kMaxFileBytes + 1, data, failure);
    failure.step = settingsfile::Step::Read;
    if (result == settingsfile::ReadResult::Missing)
    {
        if (failure)
            read.missing = Reason(failure);
        return read;
    }
    read.found = true;

    // Nothing read is nothing to keep, and a file over the limit is no
    // settings file (and is not copied whole each time): either stays as it
    // is, and nothing is written over it.
    if (result == settingsfile::ReadResult::Failed || data.size() > kMaxFileBytes)
    {
        read.settings.house.kind = HouseState::Changed;
        if (result == settingsfile::ReadResult::Failed)
        {
            // A folder or a device says what it is; a file says why it
            // could not be read.
            const bool file = failure.fault != settingsfile::Fault::Folder &&
                              failure.fault != settingsfile::Fault::Device &&
                              failure.fault != settingsfile::Fault::Pipe &&
                              failure.fault != settingsfile::Fault::Socket;
            read.refused = file ? settingstexts::RefusedUnreadable(Reason(failure)) : Reason(failure);
            read.problems = settingstexts::Unreadable(DisplayPath(path), Reason(failure));
        }
        else
        {
            read.refused = settingstexts::RefusedTooLarge(kMaxFileBytes >> 20);
            read.problems = settingstexts::TooLarge(DisplayPath(path), kMaxFileBytes >> 20);
        }
        read.problems += std::string(settingstexts::kDefaultsApply) + settingstexts::kLeftAlone;
        return read;
    }

    const std::string faults = ParseSettings(data, read.settings);
    if (faults.empty())
    {
        if (source != nullptr)
        {
            source->whole = true;
            source->data = std::move(data);
        }
        return read;
    }
    // The copy is made under the lock, of the file as it is then: one copy
    // of one content however many panels start at once, and no writer at
    // work beside it.
    if (lock == nullptr)
    {
        settingsfile::WriteLock taken;
        settingsfile::Failure busy;
        if (taken.Take(path, kSettingsLockWaitMs, busy))
            return ReadWithSource(path, source, &taken);
    }
    const std::string head = settingstexts::Damaged(DisplayPath(path)) + faults;
    bool already = false;
    if (Keep(path, data, read.keptAs, already, failure))
        read.problems = head + settingstexts::KeptAs(DisplayPath(read.keptAs), already);
    else
    {
        read.refused = settingstexts::RefusedDamaged(Reason(failure));
        read.problems = head + settingstexts::NotKept(Reason(failure));
    }
    return read;
}

// The file's text `data` (read as `before`) with the values of `after`:
// the lines of the file stay, the values that changed are rewritten in
// their lines, missing keys go after the last key of their group, missing
// groups at the end, and the panel's own keys and groups that `after` has
// no more are taken out.
std::string Merged(const std::string& data, Parsed parsed, const Settings& before, const Settings& after)
{
    const std::string newline = data.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    std::vector<Line>& lines = parsed.lines;
    std::vector<bool> removed(lines.size(), false);
    std::map<std::size_t, std::string> inserted;  // the new lines before each line (or at the end)
    std::string appended;
    std::string appendedGroup;

    std::map<std::pair<std::string, std::string>, std::string> old;
    for (const KeyText& key : Keys(before))
        old[{key.group, key.key}] = key.text;
    std::set<std::pair<std::string, std::string>> wanted;
    std::set<std::string> groups;
    for (const KeyText& key : Keys(after))
    {
        wanted.insert({key.group, key.key});
        groups.insert(key.group);
        const auto group = parsed.groups.find(key.group);
        if (group == parsed.groups.end())
        {
            if (appendedGroup != key.group)
            {
                appendedGroup = key.group;
                appended += newline + GroupLine(key.group) + newline;
            }
            appended += key.key + " = " + key.text + newline;
            continue;
        }
        const auto entry = group->second.entries.find(key.key);
        if (entry == group->second.entries.end())
        {
            inserted[group->second.afterLast] += key.key + " = " + key.text + newline;
            continue;
        }
        // A "defaults" that is read as "changed" while the records are not
        // the defaults stays, unless they are the defaults again.
        const auto was = old.find({key.group, key.key});
        if (was == old.end() || was->second != key.text ||
            (key.key == "house" && after.house.kind == HouseState::Changed && DefaultRecords(after) &&
             Lower(entry->second.value) != key.text))
            lines[entry->second.index].text.replace(entry->second.valueBegin,
                                                   entry->second.valueEnd - entry->second.valueBegin, key.text);
    }
    for (const auto& named : parsed.groups)
    {
        const Group& group = named.second;
        if (HouseGroupName(named.first) && groups.count(named.first) == 0)
        {
            // The whole group goes, with the empty lines before it.
            std::size_t begin = group.own;
            while (begin > 0 && Trim(lines[begin - 1].text).empty())
                --begin;
            std::fill(removed.begin() + static_cast<std::ptrdiff_t>(begin),
                      removed.begin() + static_cast<std::ptrdiff_t>(group.next), true);
            continue;
        }
        for (const auto& entry : group.entries)
            if (OwnKey(named.first, entry.first) && wanted.count({named.first, entry.first}) == 0)
                removed[entry.second.index] = true;
    }

    // The lines joined; the new ones start on a line of their own.
    std::string text = parsed.bom;
    const auto add = [&text, &newline](const std::string& added) {
        if (!added.empty() && !text.empty() && text.back() != '\n')
            text += newline;
        text += added;
    };
    for (std::size_t index = 0; index <= lines.size(); ++index)
    {
        const auto insert = inserted.find(index);
        if (insert != inserted.end())
            add(insert->second);
        if (index < lines.size() && !removed[index])
            text += lines[index].text + lines[index].end;
    }
    add(appended);
    return text;
}

std::string WriteError(const std::string& path, const settingsfile::Failure& failure)
{
    return settingstexts::WriteFailed(DisplayPath(path), Reason(failure));
}

}  // namespace

std::string ParseSettings(const std::string& data, Settings& settings)
{
    settings = Settings();
    Reader reader;
    reader.Evaluate(reader.Parse(data), settings);
    return reader.Faults();
}

std::string MergeSettings(const std::string& data, const Settings& after)
{
    Settings before;
    Reader reader;
    Parsed parsed = reader.Parse(data);
    reader.Evaluate(parsed, before);
    return reader.Faulty() ? RenderSettings(after) : Merged(data, std::move(parsed), before, after);
}

SettingsRead ReadSettings(const std::string& path)
{
    return ReadWithSource(path, nullptr, nullptr);
}

settingsfile::Failure UpdateSettings(const std::string& path,
                                     const std::function<void(Settings& read, bool whole)>& change, Settings& result)
{
    settingsfile::Failure failure;
    settingsfile::WriteLock lock;
    if (!lock.Take(path, kSettingsLockWaitMs, failure))
    {
        failure.step = settingsfile::Step::Lock;
        failure.reason = WriteError(path, failure);
        return failure;
    }
    Source source;
    const SettingsRead read = ReadWithSource(path, &source, &lock);
    // A file refused since the start (now a folder, a device, too large, or
    // damaged beyond keeping) stays as it is.
    if (!read.refused.empty())
        return RefusedFile(path, read.refused);
    Settings changed = read.settings;
    change(changed, source.whole);
    changed.device = Keepable(changed.device);
    std::string text;
    if (source.whole)
    {
        text = MergeSettings(source.data, changed);
        if (text == source.data)
        {
            result = changed;
            return failure;
        }
    }
    else
        text = RenderSettings(changed);
    if (!lock.Replace(text, failure))
    {
        failure.step = settingsfile::Step::Replace;
        failure.reason = WriteError(path, failure);
        return failure;
    }
    result = changed;
    return failure;
}

settingsfile::Failure RefusedFile(const std::string& path, const std::string& refused)
{
    settingsfile::Failure failure;
    failure.Set(settingsfile::Step::Read, settingsfile::Fault::Refused, refused);
    failure.reason = settingstexts::WriteFailed(DisplayPath(path), refused);
    return failure;
}
