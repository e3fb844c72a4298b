// Session.h: the settings of one run of the panel and the file that keeps
// them, without a window.
//
// The window hands every completed save, every COM choice and every good
// upload to the session. Each of them changes only its own part of the
// file (a save the records it changed, a COM choice the port, an upload
// the copy of what the house was given), under the file's lock, on the file
// as it is at that moment, so that other panels and `velmo --upload` on the
// same file lose nothing. The title compares the panel's records with what
// the house was given.

#ifndef VELMO_SESSION_H
#define VELMO_SESSION_H

#include "settings/Settings.h"

#include <functional>
#include <string>

class SettingsSession
{
public:
    // `named`: the file is the one the command line named (--settings),
    // which the title then names.
    explicit SettingsSession(std::string path, bool named = false);

    // Reads the file, keeping each number as the upload message carries it
    // (protocol::Carried), as a save does; the file itself stays. Returns the box's text (UTF-8) when anything in it was
    // refused, or the empty text; no file gives the defaults. A file that
    // must be left as it is (one that could not be kept beside, a device at
    // the path, ...) makes every store of this session fail with the reason.
    std::string Load();
    // Whether Load found a file, and when it found none because of its
    // folder, why (as a failed write says it); else empty.
    bool Found() const { return m_found; }
    const std::string& Missing() const { return m_missing; }

    // The panel's records and COM entry, and what the file said the house
    // has when it was last read (at the start and at each write).
    const Settings& Current() const { return m_settings; }
    const std::string& Path() const { return m_path; }

    // Each of these takes the change in memory whatever becomes of the
    // write, and then writes it into the file. Each returns the write's
    // failure, if any, with its reason (UTF-8) naming the file. A session that did not Load
    // (a start from the defaults) writes all of its records and its COM
    // entry at its first save or COM choice.
    //
    // The records after a save: the ones that differ from the panel's
    // records before it are written.
    settingsfile::Failure StoreRecords(const Prvek* const records[kActuatorCount]);
    // The COM entry chosen, 1 to 9, and the device it stands for then
    // (none when there is nothing at it).
    settingsfile::Failure StorePort(int port, const HouseDevice& device = HouseDevice());
    // A good upload of the panel's records over COM `port` at `when`
    // ("YYYY-MM-DD HH:MM:SS" as ClockTime gives it, or "HH:MM:SS"), to the
    // device remembered as `device` (none: the entry's number stands for
    // the port), which becomes the file's device and, with it, `port` its
    // COM entry.
    settingsfile::Failure StoreUpload(int port, const std::string& when, const HouseDevice& device = HouseDevice());

    // The window's title (UTF-8): HouseTitle, naming the file when it is
    // the one the command line named.
    std::string Title() const;

private:
    // Takes `change` in memory and writes it under the file's lock into the
    // file as it is then; `panelValues`: a save or a COM choice, which
    // replaces all of a start from the defaults.
    settingsfile::Failure Store(const std::function<void(Settings&)>& change, bool panelValues);

    std::string m_path;
    Settings m_settings;
    bool m_found = false;
    std::string m_missing;
    bool m_named = false;
    settingsfile::Failure m_refused;  // the stores' failure while the file is refused; else none
    bool m_loaded = false;  // the records are the file's, not a start from the defaults
};

// How the window starts, from the command line: the settings file (empty
// for the user's own) and whether to start from the defaults instead of it.
struct SessionStart
{
    std::string path;
    bool defaults = false;
};

// The title for the records `settings` holds and what the house has
// (UTF-8): "Velmo" while nothing was uploaded and the records are the
// defaults, "Velmo – nahráno do domku D. M. YYYY HH:MM (COM n)" while they
// are what the last good upload gave the house, otherwise "Velmo – změny
// nenahrány do domku". A non-empty `fileName` follows "Velmo – ".
std::string HouseTitle(const Settings& settings, const std::string& fileName = std::string());

// The local date and time now as "YYYY-MM-DD HH:MM:SS".
std::string ClockTime();

#endif
