// SettingsFile.h: the file operations of the settings file, one source per
// platform (SettingsFilePosix.cpp, SettingsFileWin32.cpp). Paths are UTF-8.

#ifndef VELMO_SETTINGSFILE_H
#define VELMO_SETTINGSFILE_H

#include <cstddef>
#include <string>

namespace settingsfile
{

// Why an operation failed: the kind the user is told of, and the system's
// own text (ASCII, with its code on Windows).
struct Failure
{
    enum Kind { Denied, ReadOnly, Full, Folder, NoFolder, NotFolder, Other } kind = Other;
    std::string system;
};

enum class ReadResult { Read, Missing, Failed };

// Reads at most `limit` bytes from the start of the file into `data`.
// Missing: there is no file at `path` (its folder may be missing too).
ReadResult ReadAtMost(const std::string& path, std::size_t limit, std::string& data, Failure& failure);

enum class CopyResult { Copied, Exists, Failed };

// Copies the file `from` whole into a new file `to`. Exists: `to` is already
// there and was left alone. On failure no part of `to` is left.
CopyResult CopyToNew(const std::string& from, const std::string& to, Failure& failure);

// Replaces the file at `path` with `data` as one step: a new file in the
// same folder is written and made durable, then renamed over the old one.
// Makes the missing folders first. On failure the old file is unchanged and
// the new one is removed. A file left by a writer that was killed half-way
// (PATH.tmp-*) is never read, and a later write leaves it alone.
bool Replace(const std::string& path, const std::string& data, Failure& failure);

}  // namespace settingsfile

#endif
