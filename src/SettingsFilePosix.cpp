// SettingsFilePosix.cpp: the settings file on POSIX file systems.

#include "SettingsFile.h"
#include "SystemError.h"
#include "UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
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
        failure.kind = Failure::Denied;
        break;
    case EROFS:
        failure.kind = Failure::ReadOnly;
        break;
    case ENOSPC:
    case EDQUOT:
        failure.kind = Failure::Full;
        break;
    case EISDIR:
        failure.kind = Failure::Folder;
        break;
    case ENOENT:
        failure.kind = Failure::NoFolder;
        break;
    case ENOTDIR:
        failure.kind = Failure::NotFolder;
        break;
    default:
        failure.kind = Failure::Other;
        break;
    }
    failure.system = SystemErrorText(error);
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
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0)
    {
        // No such name, or a file where a folder of the path should be.
        if (errno == ENOENT || errno == ENOTDIR)
            return ReadResult::Missing;
        failure = Failed();
        return ReadResult::Failed;
    }
    struct stat info;
    if (::fstat(fd.get(), &info) != 0)
    {
        failure = Failed();
        return ReadResult::Failed;
    }
    if (S_ISDIR(info.st_mode))
    {
        failure = Failed(EISDIR);
        return ReadResult::Failed;
    }
    if (!S_ISREG(info.st_mode))
    {
        // A device or a pipe is no settings file (and may never end).
        failure = Failed(EINVAL);
        failure.system = "not a regular file";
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

CopyResult CopyToNew(const std::string& from, const std::string& to, Failure& failure)
{
    UniqueFd source(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (source.get() < 0)
    {
        failure = Failed();
        return CopyResult::Failed;
    }
    UniqueFd copy(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (copy.get() < 0)
    {
        if (errno == EEXIST)
            return CopyResult::Exists;
        failure = Failed();
        return CopyResult::Failed;
    }
    std::vector<char> buffer(64 * 1024);
    bool ok = true;
    for (;;)
    {
        const ssize_t got = ::read(source.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            ok = got == 0;
            break;
        }
        if (!WriteAll(copy.get(), buffer.data(), static_cast<std::size_t>(got)))
        {
            ok = false;
            break;
        }
    }
    if (ok)
        ok = ::fsync(copy.get()) == 0 && copy.Close();
    if (!ok)
    {
        failure = Failed();
        ::unlink(to.c_str());
        return CopyResult::Failed;
    }
    return CopyResult::Copied;
}

CopyResult MoveToNew(const std::string& from, const std::string& to, Failure& failure)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return CopyResult::Copied;
    if (errno == EINVAL || errno == ENOSYS)
    {
        // A file system without the flag: a second name, then the first
        // one removed.
        if (::link(from.c_str(), to.c_str()) == 0)
        {
            if (::unlink(from.c_str()) == 0)
                return CopyResult::Copied;
            failure = Failed();
            ::unlink(to.c_str());
            return CopyResult::Failed;
        }
    }
    if (errno == EEXIST)
        return CopyResult::Exists;
    failure = Failed();
    return CopyResult::Failed;
}

bool Replace(const std::string& path, const std::string& data, Failure& failure)
{
    // A link to the file stays a link: its target is replaced.
    std::string target = path;
    if (char* real = ::realpath(path.c_str(), nullptr))
    {
        target = real;
        std::free(real);
    }
    const std::string folder = FolderOf(target);
    if (!MakeFolders(folder))
    {
        failure = Failed();
        return false;
    }
    struct stat old;
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode))
    {
        failure = Failed(EISDIR);
        return false;
    }

    std::string temporary = target + ".tmp-XXXXXX";
    UniqueFd fd(::mkostemp(&temporary[0], O_CLOEXEC));
    if (fd.get() < 0)
    {
        failure = Failed();
        return false;
    }
    // The new file keeps the old one's permissions; a new one is the user's
    // own (0600, from mkostemp).
    bool ok = (!exists || !S_ISREG(old.st_mode) || ::fchmod(fd.get(), old.st_mode & 07777) == 0) &&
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
