// SettingsFile.h: the file operations of the settings file, one source per
// platform (SettingsFilePosix.cpp, SettingsFileWin32.cpp). Paths are UTF-8.

#ifndef VELMO_SETTINGSFILE_H
#define VELMO_SETTINGSFILE_H

#include "system/Failure.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace settingsfile
{

// The operation that failed.
enum class Step { None, Read, Copy, Lock, Replace };

// The kind of failure the user is told of.
// ReadOnly: the file system; FileReadOnly: the file, which its owner may
// not write to. Moved: the path leads elsewhere than when the write began
// (a link changed meanwhile); ForeignLink: a link that another user put in
// a folder open to all (sticky, world-writable), which is not followed.
// Refused: the settings leave a file that they could not read whole or keep
// beside as it is, and write nothing over it.
enum class Fault
{
    None, Denied, ReadOnly, FileReadOnly, Full, Folder, NoFolder, NotFolder, Device, Pipe, Socket, Busy, Moved,
    ForeignLink, Refused, Other
};

// Why an operation failed: its kind, and the system's own text (ASCII, with
// its code on Windows). The operations here set the fault and the text;
// the settings (Settings.cpp) name the step and word the reason.
using Failure = ::Failure<Step, Fault>;

// The kind in Czech, for the user ("přístup odepřen").
const char* FaultText(Fault fault);

enum class ReadResult { Read, Missing, Failed };

// Reads at most `limit` bytes from the start of the file into `data`.
// Missing: there is no file at `path`; when its folder is the cause, the
// failure says so (NoFolder: a folder of the path is missing, NotFolder: a
// part of it is no folder), as a write there would fail. Only
// a regular file (or a link to one) is opened and read: a folder, a device,
// a pipe or a socket at `path` fails with its kind and is left untouched.
ReadResult ReadAtMost(const std::string& path, std::size_t limit, std::string& data, Failure& failure);

enum class CopyResult { Copied, Exists, Failed };

// Writes `data` as a new file `to` in the folder of `beside`: a temporary
// file beside it (FOLDER/.NAME.velmo-tmp-XXXXXX) is written and made
// durable, then given the name `to` only if that name is free. Exists: `to` is already there and was
// left alone. Whatever happens, `to` is either missing or whole.
CopyResult CopyToNew(const std::string& beside, const std::string& to, const std::string& data, Failure& failure);

// The regular file beside `path` whose name is the name of `path` followed
// by `infix` and anything, that holds exactly `data`: its path, as `path`
// with that ending; empty when there is none.
std::string FindCopy(const std::string& path, const std::string& infix, const std::string& data);

// The lock that every writer of the settings file at `path` holds while it
// reads the file again and replaces it, so that one writer at a time
// changes it. It is advisory: it keeps out only the writers that take it.
// POSIX: flock on FOLDER/.NAME.velmo-lock beside the file (a link's
// target), made 0600 and removed by its holder as it lets go; where it
// cannot be made (a folder or file system closed to the user) the write
// goes on without it, to fail with its own reason. Windows: LockFileEx on
// PATH.lock beside the file, a file that goes away with its last handle.
// Released when the object ends.
//
// The path is resolved once, as the lock is taken: on POSIX the folder it
// leads to is held open, and ReadAtMost and Replace go through it, so that a
// link changed meanwhile never mixes two files. A link in a sticky
// world-writable folder whose owner is neither the folder's nor the
// writer is not followed, as the kernel's protected_symlinks rule has it
// (ForeignLink).
class WriteLock
{
public:
    WriteLock() = default;
    ~WriteLock();
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

    // Resolves `path` (once for each object) and makes the missing folders,
    // then waits up to `waitMs` milliseconds for the lock. Busy: another writer held it all that time. Once it is
    // held, removes what writers of this user that were killed half-way
    // left beside the file (.NAME.velmo-tmp-XXXXXX; on POSIX only those this
    // user owns): no other writer is at work.
    bool Take(const std::string& path, int waitMs, Failure& failure);
    bool Held() const { return m_handle != kNone; }

    // ReadAtMost (above) of the file that Take resolved.
    ReadResult ReadAtMost(std::size_t limit, std::string& data, Failure& failure) const;

    // Replaces the file that Take resolved with `data` as one step: a new
    // file in the same folder is written and made durable, then renamed
    // over the old one. A link at the path (dangling or not) stays: its
    // target is written. On failure the old file is unchanged and the new
    // one is removed. Anything but a regular file there (a folder, a
    // device, ...) is refused as it is, and so is a read-only file
    // (FileReadOnly; POSIX: one without its owner's write permission).
    // POSIX: the new file keeps the old one's owner and group where the
    // writer may give them (root), and a path that leads elsewhere by now is
    // refused (Moved). A file left by a writer that was killed half-way is
    // never read.
    bool Replace(const std::string& data, Failure& failure) const;

private:
    static constexpr std::intptr_t kNone = -1;
    std::intptr_t m_handle = kNone;  // the descriptor or HANDLE that holds it
    std::intptr_t m_folder = kNone;  // POSIX: the descriptor of the file's folder
    std::string m_path;              // the path as Take was given it
    std::string m_name;              // POSIX: the file's name in that folder
};

}  // namespace settingsfile

#endif
