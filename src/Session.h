// Session.h: the settings of one run of the panel and the file that keeps
// them, without a window.
//
// The window hands every completed save, every COM choice and every good
// upload to the session, which writes the whole file at once; the title
// says what the house has.

#ifndef VELMO_SESSION_H
#define VELMO_SESSION_H

#include "Settings.h"

#include <string>

class SettingsSession
{
public:
    explicit SettingsSession(std::string path);

    // Reads the file. Returns the box's text (UTF-8) when anything in it was
    // refused, or the empty text; no file gives the defaults. A file that
    // must be left as it is (one that could not be kept beside, a device at
    // the path, ...) makes every store of this session fail with the reason.
    std::string Load();
    // Whether Load found a file.
    bool Found() const { return m_found; }

    const Settings& Current() const { return m_settings; }
    const std::string& Path() const { return m_path; }

    // Each of these takes the change in memory whatever becomes of the
    // write, and then writes the file: true, or false with `error` naming
    // the file and the reason (UTF-8).
    //
    // The records after a save that stored at least one value; what the
    // house has is then "changed" if any value differs from the one before.
    bool StoreRecords(const Prvek* const records[kActuatorCount], std::string& error);
    // The COM entry chosen, 1 to 9.
    bool StorePort(int port, std::string& error);
    // A good upload over COM `port` at `time` ("HH:MM:SS").
    bool StoreUpload(int port, const std::string& time, std::string& error);

    // The window's title for what the house has (UTF-8).
    std::string Title() const;

private:
    // True, with `error`, while the file is refused.
    bool Refused(std::string& error) const;

    std::string m_path;
    Settings m_settings;
    bool m_found = false;
    std::string m_refused;  // the stores' error while the file is refused; else empty
};

// How the window starts, from the command line: the settings file (empty
// for the user's own) and whether to start from the defaults instead of it.
struct SessionStart
{
    std::string path;
    bool defaults = false;
};
SessionStart& WindowStart();

// The title for what the house has (UTF-8): "Velmo", or with the changes
// not uploaded, or with the time and port of the last good upload.
std::string HouseTitle(const HouseState& house);

// The local time now as "HH:MM:SS".
std::string ClockTime();

#endif
