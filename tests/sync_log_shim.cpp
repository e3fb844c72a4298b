// sync_log_shim.cpp: loaded with LD_PRELOAD, it records every fsync,
// fdatasync and rename of the program, in the order they happen, one line
// each, its fields separated by tabs, appended to the file that
// VELMO_SYNC_LOG names (nothing is recorded without it):
//   sync PATH SIZE RESULT      (the path and size of the file at the sync)
//   rename FROM TO RESULT      (absolute paths)
//   open PATH RESULT           (a device under /dev opened to write to it)
// RESULT is 0, or the errno of a failed call. Each call is passed on to the
// C library unchanged, its errno included.

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

template <typename Function>
Function Next(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

void Record(const std::string& line)
{
    const char* log = ::getenv("VELMO_SYNC_LOG");
    if (log == nullptr || *log == '\0')
        return;
    const int fd = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // One write per line: lines of several threads or processes never mix.
    if (::write(fd, line.data(), line.size()) < 0)
    {
    }
    ::close(fd);
}

// What a descriptor names now, as the kernel shows it.
std::string PathOf(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[PATH_MAX];
    const ssize_t length = ::readlink(link, path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string("?");
}

// `path` as the call took it, relative to `folder`, made absolute.
std::string Absolute(int folder, const char* path)
{
    if (path == nullptr)
        return "?";
    if (path[0] == '/')
        return path;
    if (folder != AT_FDCWD)
        return PathOf(folder) + "/" + path;
    char here[PATH_MAX];
    return std::string(::getcwd(here, sizeof here) != nullptr ? here : "?") + "/" + path;
}

int RecordSync(int fd, int result)
{
    const int error = errno;
    struct stat info;
    const std::string size = ::fstat(fd, &info) == 0 ? std::to_string(info.st_size) : std::string("?");
    Record("sync\t" + PathOf(fd) + "\t" + size + "\t" + std::to_string(result == 0 ? 0 : error) + "\n");
    errno = error;
    return result;
}

int RecordRename(int fromFolder, const char* from, int toFolder, const char* to, int result)
{
    const int error = errno;
    Record("rename\t" + Absolute(fromFolder, from) + "\t" + Absolute(toFolder, to) + "\t" +
           std::to_string(result == 0 ? 0 : error) + "\n");
    errno = error;
    return result;
}

// An open of a device for writing (a character device other than
// /dev/null, through a link or not, or any path under /dev that could not
// be opened): recorded, and its result passed on.
int RecordOpen(int folder, const char* path, int flags, int result)
{
    const int error = errno;
    if ((flags & O_ACCMODE) != O_RDONLY)
    {
        struct stat info;
        if (result >= 0 && ::fstat(result, &info) == 0 && S_ISCHR(info.st_mode) && PathOf(result) != "/dev/null")
            Record("open\t" + PathOf(result) + "\t0\n");
        else if (result < 0 && Absolute(folder, path).compare(0, 5, "/dev/") == 0)
            Record("open\t" + Absolute(folder, path) + "\t" + std::to_string(error) + "\n");
    }
    errno = error;
    return result;
}

// The mode of an open that creates, from its variable arguments.
#define VELMO_OPEN_MODE(flags, mode)                                                                             \
    mode_t mode = 0;                                                                                           \
    if ((flags) & (O_CREAT | O_TMPFILE))                                                                       \
    {                                                                                                          \
        va_list arguments;                                                                                     \
        va_start(arguments, flags);                                                                            \
        mode = static_cast<mode_t>(va_arg(arguments, int));                                                    \
        va_end(arguments);                                                                                     \
    }

}  // namespace

extern "C" {

// Both names of each call, whichever the headers of a caller chose (with
// 64-bit file offsets "open" is itself a name of "open64").
int ShimOpen(const char* path, int flags, ...) __asm__("open");
int ShimOpen64(const char* path, int flags, ...) __asm__("open64");
int ShimOpenAt(int folder, const char* path, int flags, ...) __asm__("openat");
int ShimOpenAt64(int folder, const char* path, int flags, ...) __asm__("openat64");

int ShimOpen(const char* path, int flags, ...)
{
    static const auto next = Next<int (*)(const char*, int, ...)>("open");
    VELMO_OPEN_MODE(flags, mode)
    return RecordOpen(AT_FDCWD, path, flags, next(path, flags, mode));
}

int ShimOpen64(const char* path, int flags, ...)
{
    static const auto next = Next<int (*)(const char*, int, ...)>("open64");
    VELMO_OPEN_MODE(flags, mode)
    return RecordOpen(AT_FDCWD, path, flags, next(path, flags, mode));
}

int ShimOpenAt(int folder, const char* path, int flags, ...)
{
    static const auto next = Next<int (*)(int, const char*, int, ...)>("openat");
    VELMO_OPEN_MODE(flags, mode)
    return RecordOpen(folder, path, flags, next(folder, path, flags, mode));
}

int ShimOpenAt64(int folder, const char* path, int flags, ...)
{
    static const auto next = Next<int (*)(int, const char*, int, ...)>("openat64");
    VELMO_OPEN_MODE(flags, mode)
    return RecordOpen(folder, path, flags, next(folder, path, flags, mode));
}

int __open_2(const char* path, int flags)
{
    static const auto next = Next<int (*)(const char*, int)>("__open_2");
    return RecordOpen(AT_FDCWD, path, flags, next(path, flags));
}

int __open64_2(const char* path, int flags)
{
    static const auto next = Next<int (*)(const char*, int)>("__open64_2");
    return RecordOpen(AT_FDCWD, path, flags, next(path, flags));
}

int fsync(int fd)
{
    static const auto next = Next<int (*)(int)>("fsync");
    return RecordSync(fd, next(fd));
}

int fdatasync(int fd)
{
    static const auto next = Next<int (*)(int)>("fdatasync");
    return RecordSync(fd, next(fd));
}

int rename(const char* from, const char* to) __THROW
{
    static const auto next = Next<int (*)(const char*, const char*)>("rename");
    return RecordRename(AT_FDCWD, from, AT_FDCWD, to, next(from, to));
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to) __THROW
{
    static const auto next = Next<int (*)(int, const char*, int, const char*)>("renameat");
    return RecordRename(fromFolder, from, toFolder, to, next(fromFolder, from, toFolder, to));
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) __THROW
{
    static const auto next = Next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    return RecordRename(fromFolder, from, toFolder, to, next(fromFolder, from, toFolder, to, flags));
}

}  // extern "C"
