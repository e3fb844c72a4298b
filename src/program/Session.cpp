// Session.cpp: the settings of one run of the panel and the file that keeps
// them.

#include "program/Session.h"

#include "house/FieldRules.h"
#include "house/Protocol.h"
#include "program/ProgramTexts.h"
#include "system/DisplayPath.h"

#include <algorithm>
#include <ctime>
#include <utility>

namespace
{

bool SameRecords(const Prvek a[kActuatorCount], const Prvek b[kActuatorCount])
{
    for (int k = 0; k < kActuatorCount; ++k)
        if (!SameRecord(a[k], b[k]))
            return false;
    return true;
}

// "2026-12-21" as "21. 12. 2026"; anything else as it is.
std::string CzechDate(const std::string& date)
{
    if (date.size() != 10 || date[4] != '-' || date[7] != '-')
        return date;
    // Two digits without a leading zero.
    const auto part = [&date](std::size_t at) { return date.substr(date[at] == '0' ? at + 1 : at, date[at] == '0' ? 1 : 2); };
    return part(8) + ". " + part(5) + ". " + date.substr(0, 4);
}

// The last part of a path.
std::string FileName(const std::string& path)
{
    const std::size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

}  // namespace

SettingsSession::SettingsSession(std::string path, bool named) : m_path(std::move(path)), m_named(named)
{
}

std::string SettingsSession::Load()
{
    SettingsRead read = ReadSettings(m_path);
    m_settings = read.settings;
    // The records as the house gets them, as a save keeps them.
    for (int k = 0; k < kActuatorCount; ++k)
    {
        m_settings.records[k] = protocol::Carried(m_settings.records[k]);
        m_settings.house.records[k] = protocol::Carried(m_settings.house.records[k]);
    }
    m_found = read.found;
    m_missing = read.missing;
    m_refused = settingsfile::Failure();
    if (!read.refused.empty())
    {
        m_refused = RefusedFile(m_path, read.refused);
        m_refused.reason += std::string(" ") + programtexts::kRefusedStoreRemedy;
    }
    m_loaded = true;
    return read.problems;
}

settingsfile::Failure SettingsSession::Store(const std::function<void(Settings&)>& change, bool panelValues)
{
    change(m_settings);
    if (m_refused)
        return m_refused;
    Settings written;
    const Settings& panel = m_settings;
    const bool replace = !m_loaded && panelValues;
    const settingsfile::Failure failure = UpdateSettings(
        m_path,
        [&](Settings& file, bool whole) {
            if (!whole)
                file = panel;  // nothing there to keep: the panel's all
            else if (replace)
            {
                // A start from the defaults: its records and COM entry
                // replace the file's, what the house has stays.
                std::copy(panel.records, panel.records + kActuatorCount, file.records);
                file.port = panel.port;
                file.device = panel.device;
            }
            change(file);
        },
        written);
    if (failure)
        return failure;
    // What the house has and the device it is on, as the file says now
    // (another panel or an upload from the command line may have changed
    // them).
    m_settings.house = written.house;
    m_settings.device = written.device;
    m_loaded = m_loaded || panelValues;
    return failure;
}

settingsfile::Failure SettingsSession::StoreRecords(const Prvek* const records[kActuatorCount])
{
    bool changed[kActuatorCount] = {};
    Prvek saved[kActuatorCount];
    for (int k = 0; k < kActuatorCount; ++k)
    {
        saved[k] = *records[k];
        changed[k] = !SameRecord(m_settings.records[k], saved[k]);
    }
    return Store(
        [&](Settings& settings) {
            for (int k = 0; k < kActuatorCount; ++k)
                if (changed[k])
                    settings.records[k] = saved[k];
        },
        true);
}

settingsfile::Failure SettingsSession::StorePort(int port, const HouseDevice& device)
{
    return Store(
        [port, &device](Settings& settings) {
            settings.port = port;
            settings.device = device;
        },
        true);
}

settingsfile::Failure SettingsSession::StoreUpload(int port, const std::string& when, const HouseDevice& device)
{
    HouseState house;
    house.kind = HouseState::Uploaded;
    house.port = port;
    const std::size_t space = when.find(' ');
    if (space == std::string::npos)
        house.time = when;
    else
    {
        house.date = when.substr(0, space);
        house.time = when.substr(space + 1);
    }
    std::copy(m_settings.records, m_settings.records + kActuatorCount, house.records);
    return Store(
        [&house, &device](Settings& settings) {
            settings.house = house;
            // The device the house was reached on, and the entry that
            // stood for it then.
            settings.device = device;
            if (device.Remembered())
                settings.port = house.port;
        },
        false);
}

std::string SettingsSession::Title() const
{
    // The title is UTF-8: a name that is not is shown escaped.
    return HouseTitle(m_settings, m_named ? DisplayPath(FileName(m_path)) : std::string());
}

std::string HouseTitle(const Settings& settings, const std::string& fileName)
{
    std::string title = "Velmo";
    if (!fileName.empty())
        title += " \u2013 " + fileName;
    const HouseState& house = settings.house;
    const Prvek defaults[kActuatorCount];
    switch (house.kind)
    {
    case HouseState::Uploaded:
    {
        if (!SameRecords(settings.records, house.records))
            break;
        // Dated uploads show the minute; older ones the time as they had it.
        const std::string when =
            house.date.empty() ? house.time : CzechDate(house.date) + " " + house.time.substr(0, 5);
        return title + programtexts::UploadedTitle(when, house.port);
    }
    case HouseState::Defaults:
        if (SameRecords(settings.records, defaults))
            return title;
        break;
    case HouseState::Changed:
        break;
    }
    return title + programtexts::kNotUploadedTitle;
}

std::string ClockTime()
{
    const std::time_t now = std::time(nullptr);
    char text[32] = "";
    // The one thread of the panel is the only user of localtime's buffer.
    const std::tm* local = std::localtime(&now);
    if (local == nullptr || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", local) == 0)
        return "1970-01-01 00:00:00";
    return text;
}
