// Session.cpp: the settings of one run of the panel and the file that keeps
// them.

#include "Session.h"

#include <cstring>
#include <ctime>
#include <utility>

namespace
{

// Equal to the last bit, so that a value saved again unchanged is no change.
bool SameRecord(const Prvek& a, const Prvek& b)
{
    return std::memcmp(&a.zpozdeni, &b.zpozdeni, sizeof a.zpozdeni) == 0 &&
           std::memcmp(&a.trvani, &b.trvani, sizeof a.trvani) == 0 && a.senzor == b.senzor &&
           std::memcmp(&a.rozsahOd, &b.rozsahOd, sizeof a.rozsahOd) == 0 &&
           std::memcmp(&a.rozsahDo, &b.rozsahDo, sizeof a.rozsahDo) == 0;
}

}  // namespace

SettingsSession::SettingsSession(std::string path) : m_path(std::move(path))
{
}

std::string SettingsSession::Load()
{
    SettingsRead read = ReadSettings(m_path);
    m_settings = read.settings;
    m_found = read.found;
    m_refused.clear();
    if (!read.refused.empty())
        m_refused = "Nastavení nelze uložit do souboru " + m_path + ": " + read.refused +
                    ". Soubor zůstává, jak je; až ho opravíte nebo odstraníte, spusťte Velmo znovu.";
    return read.problems;
}

bool SettingsSession::Refused(std::string& error) const
{
    if (m_refused.empty())
        return false;
    error = m_refused;
    return true;
}

bool SettingsSession::StoreRecords(const Prvek* const records[kActuatorCount], std::string& error)
{
    bool changed = false;
    for (int k = 0; k < kActuatorCount; ++k)
    {
        if (!SameRecord(m_settings.records[k], *records[k]))
            changed = true;
        m_settings.records[k] = *records[k];
    }
    if (changed)
        m_settings.house = HouseState{HouseState::Changed, std::string(), 0};
    if (Refused(error))
        return false;
    return WriteSettings(m_path, m_settings, error);
}

bool SettingsSession::StorePort(int port, std::string& error)
{
    m_settings.port = port;
    if (Refused(error))
        return false;
    return WriteSettings(m_path, m_settings, error);
}

bool SettingsSession::StoreUpload(int port, const std::string& time, std::string& error)
{
    m_settings.house = HouseState{HouseState::Uploaded, time, port};
    if (Refused(error))
        return false;
    return WriteSettings(m_path, m_settings, error);
}

std::string SettingsSession::Title() const
{
    return HouseTitle(m_settings.house);
}

SessionStart& WindowStart()
{
    static SessionStart start;
    return start;
}

std::string HouseTitle(const HouseState& house)
{
    switch (house.kind)
    {
    case HouseState::Changed:
        return "Velmo \u2013 změny nenahrány do domku";
    case HouseState::Uploaded:
        return "Velmo \u2013 nahráno do domku " + house.time + " (COM " + std::to_string(house.port) + ")";
    case HouseState::Defaults:
        break;
    }
    return "Velmo";
}

std::string ClockTime()
{
    const std::time_t now = std::time(nullptr);
    char text[16] = "";
    // The one thread of the panel is the only user of localtime's buffer.
    const std::tm* local = std::localtime(&now);
    if (local == nullptr || std::strftime(text, sizeof text, "%H:%M:%S", local) == 0)
        return "00:00:00";
    return text;
}
