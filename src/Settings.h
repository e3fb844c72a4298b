// Settings.h: the panel's settings as a file of their own, without a window.
//
// The file is INI text a person can read and edit: a version key, a group
// [general] with the chosen COM entry and what the house has, and a group
// [actuatorN] per actuator with its five values. Numbers are written in the C
// form, as the shortest text that reads back to the same bits, under every
// locale. Texts are UTF-8.

#ifndef VELMO_SETTINGS_H
#define VELMO_SETTINGS_H

#include "Actuators.h"
#include "Prvek.h"

#include <string>

// The COM entries the panel offers: COM 1 to COM kComPortCount.
constexpr int kComPortCount = 9;

// What the house has.
struct HouseState
{
    enum Kind { Defaults, Changed, Uploaded } kind = Defaults;
    std::string time;  // "HH:MM:SS" of the last good upload (Uploaded only)
    int port = 0;      // its COM number 1..kComPortCount (Uploaded only)
};

struct Settings
{
    Prvek records[kActuatorCount];  // as stored
    int port = 1;                   // the chosen COM entry, 1..kComPortCount
    HouseState house;
};

// The text of the file.
std::string RenderSettings(const Settings& settings);

struct SettingsRead
{
    Settings settings;     // what was read, defaults where a value was refused
    bool found = false;    // a file was there
    std::string problems;  // one box's text (Czech): the file, what was wrong and where, where the
                           // original was kept or why it is left alone; empty when all was fine
    std::string keptAs;    // where the original was kept, when anything was refused; else empty
    std::string refused;   // why the file must not be written over (Czech, as "soubor je větší
                           // než 1 MiB"); empty when a write may replace it
};

// Reads the file at `path`. No file gives the defaults and no problems. A
// file that cannot be parsed, or values the window's save would refuse, give
// the defaults for those values and one report, and the original is first
// kept beside it (PATH.unreadable-YYYYMMDD-HHMMSS, with -2, -3, ... when that
// name is taken; a copy already there with the same bytes is kept instead of
// a new one), so that no later write loses it. Anything that cannot be kept
// so is left as it is and refused: a file that cannot be read or copied, a
// file over 1 MiB, a folder, device, pipe or socket at the path. Never throws.
SettingsRead ReadSettings(const std::string& path);

// Replaces the file at `path` whole with the settings, making its folder
// (0700) if it is missing. On failure returns false with `error` a Czech
// reason naming the file and the system's reason; the old file is then
// unchanged and no temporary file is left.
bool WriteSettings(const std::string& path, const Settings& settings, std::string& error);

#endif
