// Settings.cpp: the settings file, its text and its checks.

#include "Settings.h"

#include "FieldRules.h"
#include "SettingsFile.h"
#include "SettingsPath.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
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

// ---- the text ----------------------------------------------------------

std::string Range(const FieldRule& rule)
{
    return Number(rule.lo) + " až " + Number(rule.hi);
}

}  // namespace

std::string RenderSettings(const Settings& settings)
{
    std::string text;
    text += "; Nastavení ovládacího panelu Velmo (UTF-8). Čísla se píší s desetinnou tečkou.\n";
    text += "; Každý prvek: delay (zpoždění) " + Range(kZpozdeniRule) + ", duration (trvání) " +
            Range(kTrvaniRule) + ",\n";
    text += "; sensor " + Range(kSenzorRule) + " (";
    for (int s = 1; s <= kSensorCount; ++s)
        text += std::to_string(s) + " " + kSensorNames[s - 1] + (s < kSensorCount ? ", " : ")");
    text += ",\n; range_from a range_to (rozsah od, do) " + Range(kRozsahOdRule) + ".\n";
    text += "version = " + std::to_string(kVersion) + "\n\n";

    text += std::string("[") + kGeneral + "]\n";
    text += "port = " + std::to_string(settings.port) + "\n";
    text += std::string("house = ") + kHouseKinds[settings.house.kind] + "\n";
    if (settings.house.kind == HouseState::Uploaded)
    {
        text += "house_time = " + settings.house.time + "\n";
        text += "house_port = " + std::to_string(settings.house.port) + "\n";
    }

    for (int n = 1; n <= kActuatorCount; ++n)
    {
        const Prvek& record = settings.records[n - 1];
        text += "\n[" + ActuatorGroup(n) + "]  ; " + kActuatorNames[n - 1] + "\n";
        for (const NumberKey& key : kNumberKeys)
        {
            if (key.field == &Prvek::rozsahOd)
                text += std::string(kSensorKey) + " = " + std::to_string(record.senzor) + "\n";
            text += std::string(key.name) + " = " + Number(record.*key.field) + "\n";
        }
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
};

struct Group : Seen
{
    std::map<std::string, Entry> entries;
};

// The file as groups of keys; the keys before the first group are in the
// group "", which is always there.
struct Parsed
{
    std::map<std::string, Group> groups;
};

class Reader
{
public:
    void Fault(const std::string& text) { m_faults.push_back(text); }
    bool Faulty() const { return !m_faults.empty(); }
    std::string Faults() const;

    Parsed Parse(const std::string& data, bool cut);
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

    std::vector<std::string> m_faults;
};

std::string Lines(int first, int second)
{
    return "řádky " + std::to_string(first) + " a " + std::to_string(second);
}

std::string Where(const std::string& group, const char* key, const Entry& entry)
{
    return "[" + group + "] " + key + " (řádek " + std::to_string(entry.line) + ")";
}

// The value as the report quotes it: short printable ASCII only.
std::string Quoted(const std::string& value)
{
    if (value.empty())
        return "prázdná hodnota";
    if (value.size() > 24)
        return "hodnota";
    for (char c : value)
        if (c < 0x20 || c > 0x7e)
            return "hodnota";
    return "hodnota „" + value + "“";
}

Parsed Reader::Parse(const std::string& data, bool cut)
{
    Parsed parsed;
    std::size_t at = 0;
    if (data.compare(0, 3, "\xEF\xBB\xBF") == 0)
        at = 3;
    Group* group = &parsed.groups[""];
    int number = 0;
    while (at < data.size())
    {
        std::size_t end = data.find('\n', at);
        const bool last = end == std::string::npos;
        if (last)
            end = data.size();
        ++number;
        const std::size_t length = end - at;
        if (last && cut)
        {
            // Cut off at the size limit: the line is not whole.
            break;
        }
        if (length > kMaxLineBytes)
        {
            Fault("řádek " + std::to_string(number) + " je delší než " + std::to_string(kMaxLineBytes) +
                  " bajtů");
            // It may have named a group: its keys belong to none.
            if (Trim(data.substr(at, 16)).compare(0, 1, "[") == 0)
                group = nullptr;
            at = end + 1;
            continue;
        }
        const std::string line = Trim(data.substr(at, length));
        at = end + 1;
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[')
        {
            const std::size_t close = line.find(']');
            const std::string rest = close == std::string::npos ? std::string() : Trim(line.substr(close + 1));
            if (close == std::string::npos || !(rest.empty() || rest[0] == ';' || rest[0] == '#'))
            {
                Fault("řádek " + std::to_string(number) + " není ani skupina, ani klíč = hodnota");
                group = nullptr;
                continue;
            }
            group = &parsed.groups[Lower(Trim(line.substr(1, close - 1)))];
            group->At(number);
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos)
        {
            Fault("řádek " + std::to_string(number) + " není ani skupina, ani klíč = hodnota");
            continue;
        }
        if (group == nullptr)
            continue;  // under a damaged group line, already told
        std::string value = line.substr(equals + 1);
        value = Trim(value.substr(0, value.find_first_of(";#")));
        Entry& entry = group->entries[Lower(Trim(line.substr(0, equals)))];
        if (entry.count == 0)
            entry.value = value;
        entry.At(number);
    }
    return parsed;
}

const Group* Reader::Find(const Parsed& parsed, const std::string& name)
{
    const auto found = parsed.groups.find(name);
    if (found == parsed.groups.end())
    {
        Fault("[" + name + "]: skupina chybí");
        return nullptr;
    }
    const Group& group = found->second;
    if (group.count > 1)
    {
        Fault("[" + name + "]: skupina je tam vícekrát (" + Lines(group.line, group.secondLine) +
              "); platí výchozí hodnoty");
        return nullptr;
    }
    return &group;
}

const Entry* Reader::Value(const Group& group, const std::string& name, const char* key)
{
    const auto found = group.entries.find(key);
    if (found == group.entries.end())
    {
        Fault("[" + name + "] " + key + ": klíč chybí");
        return nullptr;
    }
    const Entry& entry = found->second;
    if (entry.count > 1)
    {
        Fault("[" + name + "] " + key + ": klíč je tam vícekrát (" + Lines(entry.line, entry.secondLine) + ")");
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

// Reads a number as the save reads a typed one: a decimal comma or point, an
// optional sign and exponent, nothing after it. `wide` is the number as read,
// `narrow` the single-precision value nearest to the text.
bool ReadNumber(std::string text, double& wide, float& narrow)
{
    for (char& c : text)
        if (c == ',')
            c = '.';
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+' && begin + 1 != end && begin[1] != '-')
        ++begin;
    const std::from_chars_result result = std::from_chars(begin, end, wide);
    if (result.ec != std::errc() || result.ptr != end || std::isnan(wide))
        return false;
    // Reading the text into single precision at once rounds it once; a
    // value below single precision's least one becomes what the save
    // stores, the double narrowed.
    const std::from_chars_result single = std::from_chars(begin, end, narrow);
    if (single.ec != std::errc() || single.ptr != end)
        narrow = static_cast<float>(wide);
    return true;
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
            Fault(Where(name, key.name, *entry) + ": " + Quoted(entry->value) + " není číslo");
        else if (!InRange(wide, *key.rule))
            Fault(Where(name, key.name, *entry) + ": " + Quoted(entry->value) + " je mimo rozsah " +
                  Range(*key.rule));
        else
            record.*key.field = narrow;
    }
    if (const Entry* entry = Value(group, name, kSensorKey))
    {
        int sensor = 0;
        if (!ReadInteger(entry->value, sensor) || !InRange(sensor, kSenzorRule))
            Fault(Where(name, kSensorKey, *entry) + ": " + Quoted(entry->value) + " není senzor " +
                  Range(kSenzorRule));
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
        const std::string ports = "COM 1 až COM " + std::to_string(kComPortCount);
        if (const Entry* entry = Value(group, name, "port"))
        {
            int port = 0;
            if (ReadPort(entry->value, port))
                settings.port = port;
            else
                Fault(Where(name, "port", *entry) + ": " + Quoted(entry->value) + " není port " + ports);
        }
        if (const Entry* entry = Value(group, name, "house"))
        {
            int kind = -1;
            for (int k = 0; k < 3; ++k)
                if (Lower(entry->value) == kHouseKinds[k])
                    kind = k;
            if (kind < 0)
                Fault(Where(name, "house", *entry) + ": " + Quoted(entry->value) +
                      " není defaults, changed ani uploaded");
            else if (kind != HouseState::Uploaded)
            {
                settings.house.kind = static_cast<HouseState::Kind>(kind);
                houseKnown = true;
            }
            else
            {
                const Entry* time = Value(group, name, "house_time");
                const Entry* port = Value(group, name, "house_port");
                int number = 0;
                if (time != nullptr && !ValidTime(time->value))
                    Fault(Where(name, "house_time", *time) + ": " + Quoted(time->value) + " není čas HH:MM:SS");
                else if (port != nullptr && !ReadPort(port->value, number))
                    Fault(Where(name, "house_port", *port) + ": " + Quoted(port->value) + " není port " + ports);
                else if (time != nullptr && port != nullptr)
                {
                    settings.house.kind = HouseState::Uploaded;
                    settings.house.time = time->value;
                    settings.house.port = number;
                    houseKnown = true;
                }
            }
        }
    }
    // What the house has is not known: say that it may differ.
    if (!houseKnown)
        settings.house.kind = HouseState::Changed;
}

bool Same(const Prvek& a, const Prvek& b)
{
    return a.zpozdeni == b.zpozdeni && a.trvani == b.trvani && a.senzor == b.senzor && a.rozsahOd == b.rozsahOd &&
           a.rozsahDo == b.rozsahDo && std::signbit(a.zpozdeni) == std::signbit(b.zpozdeni) &&
           std::signbit(a.trvani) == std::signbit(b.trvani) && std::signbit(a.rozsahOd) == std::signbit(b.rozsahOd) &&
           std::signbit(a.rozsahDo) == std::signbit(b.rozsahDo);
}

void Reader::Evaluate(const Parsed& parsed, Settings& settings)
{
    // The keys before the first group.
    const Group& top = parsed.groups.at("");
    const auto version = top.entries.find("version");
    int number = 0;
    if (version == top.entries.end())
        Fault("klíč version chybí");
    else if (version->second.count > 1)
        Fault("klíč version je tam vícekrát (" + Lines(version->second.line, version->second.secondLine) + ")");
    else if (!ReadInteger(version->second.value, number) || number != kVersion)
        Fault("version (řádek " + std::to_string(version->second.line) + "): " + Quoted(version->second.value) +
              " není známá verze " + std::to_string(kVersion));

    General(parsed, settings);

    const std::size_t before = m_faults.size();
    for (int n = 1; n <= kActuatorCount; ++n)
    {
        const std::string name = ActuatorGroup(n);
        if (const Group* group = Find(parsed, name))
            Record(*group, name, settings.records[n - 1]);
    }
    // The house may hold what was refused.
    if (m_faults.size() != before && settings.house.kind != HouseState::Changed)
        settings.house = HouseState{HouseState::Changed, std::string(), 0};
    // "Defaults" stands for the records as they start.
    if (settings.house.kind == HouseState::Defaults)
        for (const Prvek& record : settings.records)
            if (!Same(record, Prvek()))
                settings.house.kind = HouseState::Changed;
}

std::string Reader::Faults() const
{
    std::string text;
    for (std::size_t k = 0; k < m_faults.size() && k < kMaxListed; ++k)
        text += "- " + m_faults[k] + "\n";
    if (m_faults.size() > kMaxListed)
        text += "- a další (celkem " + std::to_string(m_faults.size()) + ")\n";
    return text;
}

std::string Reason(const settingsfile::Failure& failure)
{
    static const char* const kinds[] = {
        "přístup odepřen",           // Denied
        "jen pro čtení",             // ReadOnly
        "na disku není místo",       // Full
        "na místě souboru je složka",  // Folder
        "složka neexistuje",         // NoFolder
        "část cesty není složka",    // NotFolder
        "na místě souboru je zařízení",  // Device
        "na místě souboru je roura",     // Pipe
        "na místě souboru je socket",     // Socket
        "chyba systému",             // Other
    };
    return std::string(kinds[failure.kind]) + " (" + failure.system + ")";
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
            name.clear();
            return false;
        }
    }
    name.clear();
    failure = settingsfile::Failure{settingsfile::Failure::Other, "every name for the copy is taken"};
    return false;
}

// What a box adds when the file is refused.
const char* const kLeftAlone =
    "Soubor zůstává, jak je, a nic se do něj neuloží, dokud ho neopravíte nebo neodstraníte.";

}  // namespace

SettingsRead ReadSettings(const std::string& path)
{
    SettingsRead read;
    std::string data;
    settingsfile::Failure failure;
    const settingsfile::ReadResult result = settingsfile::ReadAtMost(path, kMaxFileBytes + 1, data, failure);
    if (result == settingsfile::ReadResult::Missing)
        return read;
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
            const bool file = failure.kind != settingsfile::Failure::Folder &&
                              failure.kind != settingsfile::Failure::Device &&
                              failure.kind != settingsfile::Failure::Pipe &&
                              failure.kind != settingsfile::Failure::Socket;
            read.refused = file ? "soubor nelze přečíst: " + Reason(failure) : Reason(failure);
            read.problems = "Soubor nastavení " + DisplayPath(path) + " nelze přečíst: " + Reason(failure) + ".\n";
        }
        else
        {
            read.refused = "soubor je větší než " + std::to_string(kMaxFileBytes >> 20) + " MiB";
            read.problems = "Soubor nastavení " + DisplayPath(path) + " je větší než " + std::to_string(kMaxFileBytes >> 20) +
                            " MiB, takže se nečte ani neuschovává.\n";
        }
        read.problems += std::string("Platí výchozí nastavení. ") + kLeftAlone;
        return read;
    }

    Reader reader;
    reader.Evaluate(reader.Parse(data, false), read.settings);
    if (!reader.Faulty())
        return read;
    const std::string head = "V souboru nastavení " + DisplayPath(path) +
                             " je chyba. Chybné hodnoty mají výchozí nastavení, ostatní platí:\n" + reader.Faults();
    bool already = false;
    if (Keep(path, data, read.keptAs, already, failure))
        read.problems = head + (already ? "Původní soubor už je uschován jako " : "Původní soubor je uschován jako ") +
                        DisplayPath(read.keptAs) + ".";
    else
    {
        read.refused = "soubor je poškozený a nešlo ho uschovat: " + Reason(failure);
        read.problems = head + "Původní soubor nešlo uschovat: " + Reason(failure) + ". " + kLeftAlone;
    }
    return read;
}

bool WriteSettings(const std::string& path, const Settings& settings, std::string& error)
{
    settingsfile::Failure failure;
    if (settingsfile::Replace(path, RenderSettings(settings), failure))
        return true;
    error = "Nastavení nelze uložit do souboru " + DisplayPath(path) + ": " + Reason(failure) + ".";
    return false;
}
