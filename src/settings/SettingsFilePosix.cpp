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
#include <memory>
#include <dirent.h>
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

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// Makes `folder` and the folders above it that are missing, each 0700.
bool MakeFolders(const std::string& folder)
{
    struct stat info;
    if (::stat(folder.c_str(), &info) == 0)
    {
        if (S_ISDIR(info.st_mode))
            return true;
        errno = ENOTDIR;
        return false;
    }
    if (errno != ENOENT)
        return false;
    const std::string parent = FolderOf(folder);
    if (parent != folder && !MakeFolders(parent))
        return false;
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

std::string NameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a link at `path` leads to, link after link, whether it is there
// or not; `path` itself when it is no link. False (errno ELOOP) for links
// that lead round in a circle.
bool LinkTarget(const std::string& path, std::string& target)
{
    target = path;
    for (int hop = 0; hop < 40; ++hop)
    {
        struct stat info;
        if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return true;
        std::vector<char> text(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 2);
        const ssize_t length = ::readlink(target.c_str(), text.data(), text.size());
        if (length < 0 || static_cast<std::size_t>(length) >= text.size())
            return true;  // changed meanwhile: the rename decides
        const std::string next(text.data(), static_cast<std::size_t>(length));
        if (next.empty())
            return true;
        target = next[0] == '/' ? next : FolderOf(target) + "/" + next;
    }
    errno = ELOOP;
    return false;
}

// The temporary files beside the file at `path`: a hidden name with a
// marker of its own that no one gives a file by hand,
// FOLDER/.NAME.velmo-tmp-XXXXXX.
const char* const kTemporaryMarker = ".velmo-tmp-";
std::string TemporaryPrefix(const std::string& path)
{
    return "." + NameOf(path) + kTemporaryMarker;
}

std::string TemporaryTemplate(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + TemporaryPrefix(path) + "XXXXXX";
}

void SyncFolder(const std::string& folder)
{
    // The rename is in the folder's entries; some file systems cannot sync
    // a folder, which leaves the rename as durable as they make it.
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0)
        ::fsync(fd.get());
}

}  // namespace

ReadResult ReadAtMost(const std::string& path, std::size_t limit, std::string& data, Failure& failure)
{
    data.clear();
    // Only a regular file is opened: opening a device may already act on it,
    // and a pipe may never end.
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
    {
        // No such name, or a file where a folder of the path should be.
        if (errno == ENOENT || errno == ENOTDIR)
            return ReadResult::Missing;
        failure = Failed();
        return ReadResult::Failed;
    }
    if (!S_ISREG(info.st_mode))
    {
        failure = NotRegular(info.st_mode);
        return ReadResult::Failed;
    }
    // Not blocking even so, in case something else took the name meanwhile.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0)
    {
        if (errno == ENOENT || errno == ENOTDIR)
            return ReadResult::Missing;
        failure = Failed();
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

namespace
{

// Gives the file `from` the name `to` only if `to` is free: 0, or the
// error (EEXIST when `to` is taken).
int MoveToFreeName(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the flag: a second name, made only if it is
    // free, then the first one removed.
    if (::link(from.c_str(), to.c_str()) != 0)
        return errno;
    ::unlink(from.c_str());
    return 0;
}

}  // namespace

CopyResult CopyToNew(const std::string& beside, const std::string& to, const std::string& data, Failure& failure)
{
    std::string temporary = TemporaryTemplate(beside);
    UniqueFd fd(::mkostemp(&temporary[0], O_CLOEXEC));
    if (fd.get() < 0)
    {
        failure = Failed();
        return CopyResult::Failed;
    }
    if (!WriteAll(fd.get(), data.data(), data.size()) || ::fsync(fd.get()) != 0 || !fd.Close())
    {
        failure = Failed();
        ::unlink(temporary.c_str());
        return CopyResult::Failed;
    }
    const int error = MoveToFreeName(temporary, to);
    if (error != 0)
    {
        ::unlink(temporary.c_str());
        if (error == EEXIST)
            return CopyResult::Exists;
        failure = Failed(error);
        return CopyResult::Failed;
    }
    SyncFolder(FolderOf(to));
    return CopyResult::Copied;
}

std::string FindCopy(const std::string& path, const std::string& infix, const std::string& data)
{
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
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

WriteLock::~WriteLock()
{
    if (m_handle == kNone)
        return;
    ::unlink(m_path.c_str());
    ::close(static_cast<int>(m_handle));  // the lock goes with it
}

namespace
{

// The file that a write of `path` writes (a link's target, dangling or
// not) and its folder, made if it is missing.
bool TargetFolder(const std::string& path, std::string& target, std::string& folder, Failure& failure)
{
    if (!LinkTarget(path, target))
    {
        failure = Failed();
        return false;
    }
    folder = FolderOf(target);
    if (!MakeFolders(folder))
    {
        failure = Failed();
        return false;
    }
    return true;
}

}  // namespace

bool WriteLock::Take(const std::string& path, int waitMs, Failure& failure)
{
    std::string target;
    std::string folder;
    if (!TargetFolder(path, target, folder, failure))
        return false;
    // A file of its own beside the settings file, which only its writers
    // open: reading the folder gives no hold on it. The holder removes it
    // as it lets go; a writer that got the lock on a file removed meanwhile
    // tries again on the new one.
    const std::string lockPath = folder + "/." + NameOf(target) + ".velmo-lock";
    timespec start;
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;)
    {
        UniqueFd fd(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0600));
        if (fd.get() < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
            return true;  // nothing can be written here: the write itself says why
        if (fd.get() < 0)
        {
            failure = Failed();
            return false;
        }
        struct stat held;
        struct stat file;
        const bool exists = ::stat(target.c_str(), &file) == 0;
        // A lock's file that neither this user nor the file's owner made is
        // no writer's: it keeps no one out.
        if (::fstat(fd.get(), &held) == 0 && held.st_uid != ::geteuid() && (!exists || held.st_uid != file.st_uid))
            return true;
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
        {
            struct stat named;
            if (::fstat(fd.get(), &held) == 0 && ::lstat(lockPath.c_str(), &named) == 0 &&
                held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            {
                // Made by root for another user's file: theirs, as the file.
                if (exists && file.st_uid != held.st_uid && ::fchown(fd.get(), file.st_uid, file.st_gid) != 0)
                {
                    // Not root: it stays the writer's, for as long as it holds it.
                }
                m_handle = fd.release();
                m_path = lockPath;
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
            failure.system = "the lock " + lockPath + " stayed taken for " + std::to_string(waitMs) + " ms";
            return false;
        }
        // The other writer holds it for one read and one replace.
        const timespec pause = {0, 5 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }

    // Every writer holds the lock while its temporary exists: any of this
    // user's that is there now was left by one that was killed. Another
    // user's is theirs to remove.
    const std::string prefix = TemporaryPrefix(target);
    if (DIR* entries = ::opendir(folder.c_str()))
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
            if (::fstatat(::dirfd(entries), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
                info.st_uid == ::geteuid())
                ::unlinkat(::dirfd(entries), name.c_str(), 0);
        }
        ::closedir(entries);
    }
    return true;
}

bool Replace(const std::string& path, const std::string& data, Failure& failure)
{
    // A link at the path stays a link, even one whose target is not there
    // yet: its target is written.
    std::string target;
    std::string folder;
    if (!TargetFolder(path, target, folder, failure))
        return false;
    struct stat old;
    const bool exists = ::stat(target.c_str(), &old) == 0;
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

    std::string temporary = TemporaryTemplate(target);
    UniqueFd fd(::mkostemp(&temporary[0], O_CLOEXEC));
    if (fd.get() < 0)
    {
        failure = Failed();
        return false;
    }
    // The new file keeps the old one's owner, group and permissions; a new
    // one is the user's own (0600, from mkostemp). Only root may give a
    // file to another user: anyone else's new file stays theirs, in the
    // old group when they are in it. The owner goes first, as a change of
    // owner clears the set-id bits.
    if (exists && (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
        ::fchown(fd.get(), old.st_uid, old.st_gid) != 0 &&
        ::fchown(fd.get(), static_cast<uid_t>(-1), old.st_gid) != 0)
    {
        // Neither root nor in the old group: the new file is the writer's.
    }
    bool ok = (!exists || ::fchmod(fd.get(), old.st_mode & 07777) == 0) &&
              WriteAll(fd.get(), data.data(), data.size()) && ::fsync(fd.get()) == 0 && fd.Close() &&
              ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok)
    {
        failure = Failed();
        ::unlink(temporary.c_str());
        return false;
    }
    SyncFolder(folder);
    return true;
}

}  // namespace settingsfile
