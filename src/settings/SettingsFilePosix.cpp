// SettingsFilePosix.cpp: the settings file on POSIX file systems.

#include "settings/SettingsFile.h"
#include "system/SystemError.h"
#include "system/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <random>
#include <dirent.h>
#include <climits>
#include <fcntl.h>
#include <locale.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace settingsfile
{

namespace
{

namespace fs = std::filesystem;

// The failure of the last call, from errno, with the system's text in
// English whatever the locale.
Failure Failed(int error = errno)
{
    Failure failure;
    switch (error)
    {
    case EACCES:
    case EPERM:
        failure.fault = Fault::Denied;
        break;
    case EROFS:
        failure.fault = Fault::ReadOnly;
        break;
    case ENOSPC:
    case EDQUOT:
        failure.fault = Fault::Full;
        break;
    case EISDIR:
        failure.fault = Fault::Folder;
        break;
    case ENOENT:
        failure.fault = Fault::NoFolder;
        break;
    case ENOTDIR:
        failure.fault = Fault::NotFolder;
        break;
    default:
        failure.fault = Fault::Other;
        break;
    }
    failure.system = SystemErrorText(error);
    return failure;
}

// The failure of finding `mode`, which is not a regular file, where a file
// should be.
Failure NotRegular(mode_t mode)
{
    if (S_ISDIR(mode))
        return Failed(EISDIR);
    Failure failure;
    failure.fault = Fault::Other;
    const char* what = "an unknown kind of file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
    {
        failure.fault = Fault::Device;
        what = S_ISCHR(mode) ? "a character device" : "a block device";
    }
    else if (S_ISFIFO(mode))
    {
        failure.fault = Fault::Pipe;
        what = "a FIFO";
    }
    else if (S_ISSOCK(mode))
    {
        failure.fault = Fault::Socket;
        what = "a socket";
    }
    failure.system = std::string("not a regular file but ") + what;
    return failure;
}

bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0)
    {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            if (written == 0)
                errno = EIO;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// The folder of `path` and its name in it, as the standard library splits
// a path: "." for a name without a folder.
std::string FolderOf(const std::string& path)
{
    const fs::path folder = fs::path(path).parent_path();
    return folder.empty() ? std::string(".") : folder.string();
}

std::string NameOf(const std::string& path)
{
    return fs::path(path).filename().string();
}

// Makes `folder` (relative to the folder `base`, or AT_FDCWD) and the
// folders above it that are missing, each 0700.
bool MakeFolders(int base, const fs::path& folder)
{
    struct stat info;
    if (::fstatat(base, folder.c_str(), &info, 0) == 0)
    {
        if (S_ISDIR(info.st_mode))
            return true;
        errno = ENOTDIR;
        return false;
    }
    if (errno != ENOENT)
        return false;
    const fs::path parent = folder.parent_path();
    if (!parent.empty() && parent != folder && !MakeFolders(base, parent))
        return false;
    return ::mkdirat(base, folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// The folder `folder` (relative to `base`), opened to be named by the *at
// calls and made first, with those above it, when `make` asks for it: its
// descriptor, or -1 with errno. A link on the way is followed by the
// kernel, once: what the descriptor holds is the folder it led to then.
int OpenFolder(int base, const fs::path& folder, bool make)
{
    const fs::path name = folder.empty() ? fs::path(".") : folder;
    int fd = ::openat(base, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && make && MakeFolders(base, name))
        fd = ::openat(base, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return fd;
}

// Resolves `path` as a write goes through it: the folder that holds the file
// a link at `path` leads to (link after link, whether the file is there or
// not) into `folder`, made where it is missing when `make` asks for it, and
// the file's name in it into `name`. Each link is read in the folder it was
// found in. A link in a sticky world-writable folder is followed only when
// its owner is the folder's or the follower's (protected_symlinks).
bool Resolve(const std::string& path, bool make, UniqueFd& folder, std::string& name, Failure& failure)
{
    fs::path next = path;
    UniqueFd linkFolder;  // where a relative `next` starts; the current folder at first
    for (int hop = 0; hop < 40; ++hop)
    {
        name = next.filename().string();
        if (name.empty())
        {
            failure = Failed(EISDIR);
            return false;
        }
        folder.Reset(OpenFolder(linkFolder.get() >= 0 ? linkFolder.get() : AT_FDCWD, next.parent_path(), make));
        if (folder.get() < 0)
        {
            failure = Failed();
            return false;
        }
        struct stat link;
        if (::fstatat(folder.get(), name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(link.st_mode))
            return true;
        struct stat within;
        constexpr mode_t kOpenToAll = S_ISVTX | S_IWOTH;
        if (::fstat(folder.get(), &within) == 0 && (within.st_mode & kOpenToAll) == kOpenToAll &&
            link.st_uid != within.st_uid && link.st_uid != ::geteuid())
        {
            failure.fault = Fault::ForeignLink;
            failure.system = "a link of another user in a sticky world-writable folder is not followed";
            return false;
        }
        std::vector<char> text(static_cast<std::size_t>(link.st_size > 0 ? link.st_size : 255) + 2);
        const ssize_t length = ::readlinkat(folder.get(), name.c_str(), text.data(), text.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= text.size())
            return true;  // changed meanwhile: the replace finds out
        next = std::string(text.data(), static_cast<std::size_t>(length));
        linkFolder.Reset(next.is_absolute() ? -1 : folder.release());
    }
    failure = Failed(ELOOP);
    return false;
}

// The temporary files beside the file `name`: a hidden name with a marker
// of its own that no one gives a file by hand, .NAME.velmo-tmp-XXXXXX.
const char* const kTemporaryMarker = ".velmo-tmp-";
std::string TemporaryPrefix(const std::string& name)
{
    return "." + name + kTemporaryMarker;
}

// Makes a new temporary file beside the file `name` in the folder `folder`,
// 0600 as mkstemp makes it: its descriptor and its name in `temporary`, or
// -1 with errno.
int MakeTemporary(int folder, const std::string& name, std::string& temporary)
{
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    thread_local std::minstd_rand random(static_cast<unsigned>(now.tv_nsec) ^ static_cast<unsigned>(::getpid()));
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        temporary = TemporaryPrefix(name);
        for (int k = 0; k < 6; ++k)
            temporary += kLetters[random() % (sizeof kLetters - 1)];
        const int fd = ::openat(folder, temporary.c_str(),
                                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// The folder `folder` made durable: the rename is in its entries. Some file
// systems cannot sync a folder, which leaves the rename as durable as they
// make it.
void SyncFolder(int folder)
{
    UniqueFd fd(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0)
        ::fsync(fd.get());
}

// The failure of a path that leads elsewhere than it did as the write began.
Failure Moved(const char* what)
{
    Failure failure;
    failure.fault = Fault::Moved;
    failure.system = what;
    return failure;
}

// Reads at most `limit` bytes of the file `name` in `folder` (AT_FDCWD and
// a path, with a link followed; or a folder's descriptor and a name that
// must be no link, `nofollow`).
ReadResult ReadAt(int folder, const char* name, bool nofollow, std::size_t limit, std::string& data,
                  Failure& failure)
{
    data.clear();
    // Only a regular file is opened: opening a device may already act on it,
    // and a pipe may never end.
    struct stat info;
    if (::fstatat(folder, name, &info, nofollow ? AT_SYMLINK_NOFOLLOW : 0) != 0)
    {
        // No such name, or a file where a folder of the path should be; the
        // folder's fault is said as a write there would say it.
        const int error = errno;
        failure = Failed(error);
        if (error != ENOENT && error != ENOTDIR)
            return ReadResult::Failed;
        if (error == ENOENT && (folder != AT_FDCWD || ::stat(FolderOf(name).c_str(), &info) == 0 || errno != ENOENT))
            failure = Failure();  // only the file is missing
        return ReadResult::Missing;
    }
    if (S_ISLNK(info.st_mode))
    {
        failure = Moved("the file became a link");
        return ReadResult::Failed;
    }
    if (!S_ISREG(info.st_mode))
    {
        failure = NotRegular(info.st_mode);
        return ReadResult::Failed;
    }
    // Not blocking even so, in case something else took the name meanwhile.
    UniqueFd fd(::openat(folder, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (nofollow ? O_NOFOLLOW : 0)));
    if (fd.get() < 0)
    {
        if (errno == ENOENT || errno == ENOTDIR)
            return ReadResult::Missing;
        failure = nofollow && errno == ELOOP ? Moved("the file became a link") : Failed();
        return ReadResult::Failed;
    }
    if (::fstat(fd.get(), &info) != 0)
    {
        failure = Failed();
        return ReadResult::Failed;
    }
    if (!S_ISREG(info.st_mode))
    {
        failure = NotRegular(info.st_mode);
        return ReadResult::Failed;
    }
    std::vector<char> buffer(64 * 1024);
    while (data.size() < limit)
    {
        const ssize_t got = ::read(fd.get(), buffer.data(), std::min(buffer.size(), limit - data.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            failure = Failed();
            return ReadResult::Failed;
        }
        if (got == 0)
            break;
        data.append(buffer.data(), static_cast<std::size_t>(got));
    }
    return ReadResult::Read;
}

}  // namespace

ReadResult ReadAtMost(const std::string& path, std::size_t limit, std::string& data, Failure& failure)
{
    return ReadAt(AT_FDCWD, path.c_str(), false, limit, data, failure);
}

namespace
{

// Gives the file `from` in `folder` the name `to` only if `to` is free: 0,
// or the error (EEXIST when `to` is taken).
int MoveToFreeName(int folder, const std::string& from, const std::string& to)
{
    if (::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the flag: a second name, made only if it is
    // free, then the first one removed.
    if (::linkat(folder, from.c_str(), folder, to.c_str(), 0) != 0)
        return errno;
    ::unlinkat(folder, from.c_str(), 0);
    return 0;
}

}  // namespace

CopyResult CopyToNew(const std::string& beside, const std::string& to, const std::string& data, Failure& failure)
{
    UniqueFd folder(OpenFolder(AT_FDCWD, fs::path(beside).parent_path(), false));
    std::string temporary;
    UniqueFd fd(folder.get() < 0 ? -1 : MakeTemporary(folder.get(), NameOf(beside), temporary));
    if (fd.get() < 0)
    {
        failure = Failed();
        return CopyResult::Failed;
    }
    if (!WriteAll(fd.get(), data.data(), data.size()) || ::fsync(fd.get()) != 0 || !fd.Close())
    {
        failure = Failed();
        ::unlinkat(folder.get(), temporary.c_str(), 0);
        return CopyResult::Failed;
    }
    const int error = MoveToFreeName(folder.get(), temporary, NameOf(to));
    if (error != 0)
    {
        ::unlinkat(folder.get(), temporary.c_str(), 0);
        if (error == EEXIST)
            return CopyResult::Exists;
        failure = Failed(error);
        return CopyResult::Failed;
    }
    SyncFolder(folder.get());
    return CopyResult::Copied;
}

std::string FindCopy(const std::string& path, const std::string& infix, const std::string& data)
{
    const std::string name = NameOf(path);
    const std::string prefix = name + infix;
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(FolderOf(path).c_str()), ::closedir);
    if (!folder)
        return std::string();
    std::vector<char> buffer(64 * 1024);
    while (const dirent* entry = ::readdir(folder.get()))
    {
        const std::string entryName = entry->d_name;
        if (entryName.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string candidate = path + entryName.substr(name.size());
        // Only a regular file of the same size is opened, never through a link.
        struct stat info;
        if (::lstat(candidate.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
            static_cast<std::size_t>(info.st_size) != data.size())
            continue;
        UniqueFd fd(::open(candidate.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
        if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        // Compared as it is read, so that a file that grew meanwhile is
        // no match.
        bool same = true;
        std::size_t at = 0;
        for (;;)
        {
            const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
            {
                same = got == 0;
                break;
            }
            const std::size_t size = static_cast<std::size_t>(got);
            if (at + size > data.size() || data.compare(at, size, buffer.data(), size) != 0)
            {
                same = false;
                break;
            }
            at += size;
        }
        if (same && at == data.size())
            return candidate;
    }
    return std::string();
}

namespace
{

// The path of the folder `folder` as the kernel names it.
std::string FolderPath(int folder)
{
    char text[PATH_MAX];
    const ssize_t length = ::readlink(("/proc/self/fd/" + std::to_string(folder)).c_str(), text, sizeof text);
    return length > 0 ? std::string(text, static_cast<std::size_t>(length)) : std::string(".");
}

// The lock's file beside the file `name`.
std::string LockName(const std::string& name)
{
    return "." + name + ".velmo-lock";
}

}  // namespace

WriteLock::~WriteLock()
{
    if (m_handle != kNone)
    {
        ::unlinkat(static_cast<int>(m_folder), LockName(m_name).c_str(), 0);
        ::close(static_cast<int>(m_handle));  // the lock goes with it
    }
    if (m_folder != kNone)
        ::close(static_cast<int>(m_folder));
}

bool WriteLock::Take(const std::string& path, int waitMs, Failure& failure)
{
    UniqueFd resolved;
    if (m_folder != kNone)
    {
        failure = Failed(EBUSY);  // one path for each lock
        return false;
    }
    if (!Resolve(path, true, resolved, m_name, failure))
        return false;
    m_path = path;
    m_folder = resolved.release();
    const int folder = static_cast<int>(m_folder);
    // A file of its own beside the settings file, which only its writers
    // open: reading the folder gives no hold on it. The holder removes it
    // as it lets go; a writer that got the lock on a file removed meanwhile
    // tries again on the new one.
    const std::string lockName = LockName(m_name);
    timespec start;
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;)
    {
        UniqueFd fd(::openat(folder, lockName.c_str(),
                             O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0600));
        if (fd.get() < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
            return true;  // nothing can be written here: the write itself says why
        if (fd.get() < 0)
        {
            failure = Failed();
            return false;
        }
        struct stat held;
        struct stat file;
        const bool exists = ::fstatat(folder, m_name.c_str(), &file, 0) == 0;
        // A lock's file that neither this user nor the file's owner made is
        // no writer's: it keeps no one out.
        if (::fstat(fd.get(), &held) == 0 && held.st_uid != ::geteuid() && (!exists || held.st_uid != file.st_uid))
            return true;
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
        {
            struct stat named;
            if (::fstat(fd.get(), &held) == 0 && ::fstatat(folder, lockName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            {
                // Made by root for another user's file: theirs, as the file.
                if (exists && file.st_uid != held.st_uid && ::fchown(fd.get(), file.st_uid, file.st_gid) != 0)
                {
                    // Not root: it stays the writer's, for as long as it holds it.
                }
                m_handle = fd.release();
                break;
            }
            continue;  // removed by the writer before: the next one
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
        {
            failure = Failed();
            return false;
        }
        timespec now;
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        const long long waited =
            ((now.tv_sec - start.tv_sec) * 1000000000LL + (now.tv_nsec - start.tv_nsec)) / 1000000;
        if (waited >= waitMs)
        {
            failure.fault = Fault::Busy;
            failure.system = "the lock " + (fs::path(FolderPath(folder)) / lockName).string() + " stayed taken for " +
                             std::to_string(waitMs) + " ms";
            return false;
        }
        // The other writer holds it for one read and one replace.
        const timespec pause = {0, 5 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }

    // Every writer holds the lock while its temporary exists: any of this
    // user's that is there now was left by one that was killed. Another
    // user's is theirs to remove.
    const std::string prefix = TemporaryPrefix(m_name);
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (DIR* entries = listed < 0 ? nullptr : ::fdopendir(listed))
    {
        std::vector<std::string> stale;
        while (const dirent* entry = ::readdir(entries))
        {
            const std::string name = entry->d_name;
            if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0)
                stale.push_back(name);
        }
        for (const std::string& name : stale)
        {
            struct stat info;
            if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
                info.st_uid == ::geteuid())
                ::unlinkat(folder, name.c_str(), 0);
        }
        ::closedir(entries);
    }
    else if (listed >= 0)
        ::close(listed);
    return true;
}

ReadResult WriteLock::ReadAtMost(std::size_t limit, std::string& data, Failure& failure) const
{
    if (m_folder == kNone)
    {
        data.clear();
        failure = Failed(EBADF);
        return ReadResult::Failed;
    }
    return ReadAt(static_cast<int>(m_folder), m_name.c_str(), true, limit, data, failure);
}

bool WriteLock::Replace(const std::string& data, Failure& failure) const
{
    if (m_folder == kNone)
    {
        failure = Failed(EBADF);
        return false;
    }
    const int folder = static_cast<int>(m_folder);
    struct stat old;
    const bool exists = ::fstatat(folder, m_name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && S_ISLNK(old.st_mode))
    {
        failure = Moved("the file became a link");
        return false;
    }
    if (exists && !S_ISREG(old.st_mode))
    {
        failure = NotRegular(old.st_mode);
        return false;
    }
    // A file its owner may not write to is one they keep as it is, whoever
    // writes (root too).
    if (exists && (old.st_mode & S_IWUSR) == 0)
    {
        failure.fault = Fault::FileReadOnly;
        failure.system = "the file's owner has no write permission";
        return false;
    }

    std::string temporary;
    UniqueFd fd(MakeTemporary(folder, m_name, temporary));
    if (fd.get() < 0)
    {
        failure = Failed();
        return false;
    }
    // The new file keeps the old one's owner, group and permissions; a new
    // one is the user's own (0600, as mkstemp makes it). Only root may give
    // a file to another user: anyone else's new file stays theirs, in the
    // old group when they are in it. The owner goes first, as a change of
    // owner clears the set-id bits.
    if (exists && (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
        ::fchown(fd.get(), old.st_uid, old.st_gid) != 0 &&
        ::fchown(fd.get(), static_cast<uid_t>(-1), old.st_gid) != 0)
    {
        // Neither root nor in the old group: the new file is the writer's.
    }
    bool ok = (!exists || ::fchmod(fd.get(), old.st_mode & 07777) == 0) &&
              WriteAll(fd.get(), data.data(), data.size()) && ::fsync(fd.get()) == 0 && fd.Close();
    failure = ok ? Failure() : Failed();
    // The path still leads to this folder and name: a link changed since the
    // lock was taken leaves both files as they are.
    UniqueFd now;
    std::string name;
    Failure again;
    struct stat held;
    struct stat found;
    if (ok && (!Resolve(m_path, false, now, name, again) || name != m_name || ::fstat(folder, &held) != 0 ||
               ::fstat(now.get(), &found) != 0 || held.st_dev != found.st_dev || held.st_ino != found.st_ino))
    {
        ok = false;
        failure = again.fault == Fault::ForeignLink ? again : Moved("the path leads to another file since the write began");
    }
    if (ok && ::renameat(folder, temporary.c_str(), folder, m_name.c_str()) != 0)
    {
        ok = false;
        failure = Failed();
    }
    if (!ok)
    {
        ::unlinkat(folder, temporary.c_str(), 0);
        return false;
    }
    SyncFolder(folder);
    return true;
}

}  // namespace settingsfile
