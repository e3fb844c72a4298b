// settingsfile_helpers.h: folders and files for the tests of the settings file.

#ifndef VELMO_TESTS_SETTINGSFILE_HELPERS_H
#define VELMO_TESTS_SETTINGSFILE_HELPERS_H

#include "house/FieldRules.h"
#include "program/Session.h"
#include "settings/Settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace settingsfile
{

// A failure's step and fault by name in a check's message.
inline void PrintTo(Step step, std::ostream* out)
{
    switch (step)
    {
    case Step::None: *out << "no step"; return;
    case Step::Read: *out << "the read"; return;
    case Step::Copy: *out << "the copy"; return;
    case Step::Lock: *out << "the lock"; return;
    case Step::Replace: *out << "the replace"; return;
    }
    *out << "step " << static_cast<int>(step);
}

inline void PrintTo(Fault fault, std::ostream* out)
{
    *out << (fault == Fault::None ? "no fault" : FaultText(fault));
}

}  // namespace settingsfile

// Writes all of `settings` into the file at `path` as the panel writes it
// (UpdateSettings), every value replaced; returns its failure, if any.
inline settingsfile::Failure WriteWhole(const std::string& path, const Settings& settings)
{
    Settings written;
    return UpdateSettings(path, [&settings](Settings& read, bool) { read = settings; }, written);
}

// A folder of its own under the system's temporary folder, removed at the
// end with everything in it.
class TempFolder
{
public:
    TempFolder()
    {
        std::random_device seed;
        for (;;)
        {
            m_path = fs::temp_directory_path() / ("velmo-settings-" + std::to_string(seed()));
            if (fs::create_directory(m_path))
                break;
        }
    }
    ~TempFolder()
    {
        std::error_code ignored;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(m_path, ignored))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const fs::path& path() const { return m_path; }
    // A path inside, from UTF-8 parts, as the store takes it.
    std::string Inside(const std::string& name) const { return (m_path / fs::u8path(name)).u8string(); }

private:
    fs::path m_path;
};

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(fs::u8path(path), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(fs::u8path(path), std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << path;
}

// The names in a folder, sorted.
inline std::vector<std::string> Names(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().u8string());
    std::sort(names.begin(), names.end());
    return names;
}

// Settings unlike the defaults in every value: version `v` of a series.
inline Settings Version(int v)
{
    Settings settings;
    for (int k = 0; k < kActuatorCount; ++k)
    {
        Prvek& record = settings.records[k];
        record.zpozdeni = static_cast<float>((v + k) % 300) + 0.25f;
        record.trvani = static_cast<float>((v * 7 + k) % 300) + 0.5f;
        record.senzor = (v + k) % kSensorCount + 1;
        record.rozsahOd = -10.0f - static_cast<float>(k) - static_cast<float>(v % 34);
        record.rozsahDo = 50.0f + static_cast<float>(k) + 0.1f * static_cast<float>(v % 50);
    }
    settings.port = v % kComPortCount + 1;
    settings.house.kind = HouseState::Uploaded;
    settings.house.time = "12:34:56";
    settings.house.port = (v + 2) % kComPortCount + 1;
    return settings;
}

// The end of every box about a file that is left as it is.
constexpr const char kLeftAlone[] =
    "Soubor zůstává, jak je, a nic se do něj neuloží, dokud ho neopravíte nebo neodstraníte.";

// What is wrong with a session on `path`, whose file is refused with
// `reason`: its load must give `problems`, and a save, a COM choice and the
// record of an upload must each fail with the refusal. Empty when all holds.
inline std::string StoresRefused(const std::string& path, const std::string& problems, const std::string& reason)
{
    std::string wrong;
    SettingsSession session(path);
    const std::string loaded = session.Load();
    if (loaded != problems)
        wrong += "the load says: " + loaded + "\n";
    const std::string refusal = "Nastavení nelze uložit do souboru " + path + ": " + reason +
                                ". Soubor zůstává, jak je; až ho opravíte nebo odstraníte, spusťte Velmo znovu.";
    Prvek values[kActuatorCount];
    values[2].zpozdeni = 5.0f;
    const Prvek* records[kActuatorCount];
    for (int k = 0; k < kActuatorCount; ++k)
        records[k] = &values[k];
    std::string error = session.StoreRecords(records).reason;
    if (error != refusal)
        wrong += "a save: " + error + "\n";
    error = session.StorePort(3).reason;
    if (error != refusal)
        wrong += "a COM choice: " + error + "\n";
    error = session.StoreUpload(3, "12:00:00").reason;
    if (error != refusal)
        wrong += "an upload's record: " + error + "\n";
    if (session.Current().records[2].zpozdeni != 5.0f || session.Current().port != 3)
        wrong += "what was stored is not kept in memory\n";
    return wrong;
}

#endif
