// Settings.h: the panel's settings as a file of their own, without a window.
//
// The file is INI text a person can read and edit: a version key, a group
// [general] with the chosen COM entry and what the house has, a group
// [actuatorN] per actuator with its five values, and after a good upload a
// group [houseN] per actuator with the values the house was given. Numbers
// are written in the C form, as the shortest text that reads back to the
// same bits, under every locale. Texts are UTF-8.

#ifndef VELMO_SETTINGS_H
#define VELMO_SETTINGS_H

#include "house/Actuators.h"
#include "house/Prvek.h"
#include "house/Ports.h"
#include "settings/SettingsFile.h"

#include <functional>
#include <string>

// What the house has: nothing uploaded yet (the defaults, as it left the
// factory), not known, or what the last good upload gave it.
struct HouseState
{
    enum Kind { Defaults, Changed, Uploaded } kind = Defaults;
    std::string time;  // "HH:MM:SS" of the last good upload (Uploaded only)
    int port = 0;      // its COM number 1..kComPortCount (Uploaded only)
    std::string date;  // "YYYY-MM-DD" of it; empty in a file written before dates were kept
    Prvek records[kActuatorCount];  // what it was given (Uploaded only)
};

struct Settings
{
    Prvek records[kActuatorCount];  // as stored
    int port = 1;                   // the chosen COM entry, 1..kComPortCount
    // How long an upload waits after opening the port, in ms, 0 to
    // kMaxOpenWaitMs (open_wait); -1 when the file does not say, so that
    // the device decides (OpenWaitMs).
    int openWait = -1;
    // The device the house is on (device, device_name, device_usb,
    // device_serial): written by a COM choice and a good upload, or by
    // hand in a profile; none in a file written before devices were kept.
    HouseDevice device;
    HouseState house;
};

// The text of the file.
std::string RenderSettings(const Settings& settings);

struct SettingsRead
{
    Settings settings;     // what was read, defaults where a value was refused
    bool found = false;    // a file was there
    std::string missing;   // when none was: why, if its folder is the cause (Czech, as a failed
                           // write words it: "část cesty není složka (...)"); else empty
    std::string problems;  // one box's text (Czech): the file, what was wrong and where, where the
                           // original was kept or why it is left alone; empty when all was fine
    std::string keptAs;    // where the original was kept, when anything was refused; else empty
    std::string refused;   // why the file must not be written over (Czech, as "soubor je větší
                           // než 1 MiB"); empty when a write may replace it
};

// The settings that `data`, the text of a file, holds (the defaults where a
// value is refused), and the faults found in it, a line "- ..." each, as the
// report lists them; empty when it was read whole.
std::string ParseSettings(const std::string& data, Settings& settings);

// The text that a write of `after` makes of a file whose text is `data`:
// when it is read whole, its lines with the values of `after` (as
// UpdateSettings says), else RenderSettings(after). What it gives reads
// back whole as `after`.
std::string MergeSettings(const std::string& data, const Settings& after);

// Reads the file at `path`. No file gives the defaults and no problems. A
// file that cannot be parsed, or values the window's save would refuse, give
// the defaults for those values and one report, and the original is first
// kept beside it (PATH.unreadable-YYYYMMDD-HHMMSS, with -2, -3, ... when that
// name is taken; a copy already there with the same bytes is kept instead of
// a new one), so that no later write loses it. Anything that cannot be kept
// so is left as it is and refused: a file that cannot be read or copied, a
// file over 1 MiB, a folder, device, pipe or socket at the path. Never throws.
SettingsRead ReadSettings(const std::string& path);

// How long a writer waits for another one to finish with the file.
constexpr int kSettingsLockWaitMs = 5000;

// Changes the file at `path`, one writer at a time: under the file's lock
// (settingsfile::WriteLock) it reads the file again, hands what it read to
// `change` with whether the file was read whole (false: no file, or one
// that could not be read or held refused values, which then are the
// defaults), and writes the outcome. A file
// that was read whole keeps its lines: comments, unknown keys and unknown
// groups stay where they are, and only the values that changed are
// rewritten where they stand (missing keys and groups are added, a copy of
// the house's records no longer kept is removed); no file, or a damaged
// one (kept beside it as ReadSettings keeps it), is written anew as
// RenderSettings renders it. A file that would not change is not written.
// `result` is what the file holds afterwards. Makes the folder (0700) if it
// is missing. Returns the failure, if any, with its reason (Czech) naming
// the file and the system's reason; the old file is then unchanged and no
// temporary file is left.
settingsfile::Failure UpdateSettings(const std::string& path,
                                     const std::function<void(Settings& read, bool whole)>& change, Settings& result);

// The failure of a write to the file at `path` that the settings refuse
// (`refused`, as SettingsRead says it): its reason names the file.
settingsfile::Failure RefusedFile(const std::string& path, const std::string& refused);

#endif
