// SettingsFileWin32.cpp: the settings file on the Windows file API, with
// wide paths made from UTF-8.

#include "settings/SettingsFile.h"
#include "system/UniqueHandle.h"
#include "system/Utf16.h"
#include "system/Win32Error.h"

#include <windows.h>

#include <chrono>
#include <cwchar>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

namespace settingsfile
{

namespace
{

namespace fs = std::filesystem;

std::wstring Wide(const std::string& text)
{
    return Utf16(text);
}

std::string Narrow(const wchar_t* text)
{
    return Utf8(text, std::wcslen(text));
}

// The failure `error` (GetLastError), with the system's text in English
// where the system has it, and the code.
Failure Failed(DWORD error = GetLastError())
{
    Failure failure;
    switch (error)
    {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        failure.fault = Fault::Denied;
        break;
    case ERROR_WRITE_PROTECT:
        failure.fault = Fault::ReadOnly;
        break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        failure.fault = Fault::Full;
        break;
    case ERROR_DIRECTORY:
        failure.fault = Fault::Folder;
        break;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_FILE_NOT_FOUND:
        failure.fault = Fault::NoFolder;
        break;
    default:
        failure.fault = Fault::Other;
        break;
    }
    failure.system = Win32ErrorText(error);
    if (!failure.system.empty())
        failure.system += " ";
    failure.system += "(error " + std::to_string(error) + ")";
    return failure;
}

bool IsFolder(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The failure of finding something else than a folder where a folder of
// the path should be.
Failure NotFolder()
{
    Failure failure = Failed(ERROR_DIRECTORY);
    failure.fault = Fault::NotFolder;
    return failure;
}

// Makes `folder` and the folders above it that are missing. A name on the
// way that is no folder fails as NotFolder.
bool MakeFolders(const fs::path& folder, Failure& failure)
{
    // "C:\" and the root of a share are there or the path is wrong.
    if (folder.empty() || !folder.has_relative_path() || IsFolder(folder.wstring()))
        return true;
    if (!MakeFolders(folder.parent_path(), failure))
        return false;
    if (CreateDirectoryW(folder.c_str(), nullptr))
        return true;
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS && IsFolder(folder))
        return true;  // made meanwhile
    failure = error == ERROR_ALREADY_EXISTS ? NotFolder() : Failed(error);
    return false;
}

// Why there is no file in `folder`, when the folder is the cause: the
// first name up the path that is there is a folder (NoFolder: one below it
// is missing) or not (NotFolder).
Failure FolderFault(fs::path folder)
{
    for (; !folder.empty() && folder.has_relative_path(); folder = folder.parent_path())
    {
        const DWORD attributes = GetFileAttributesW(folder.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES)
            return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Failed(ERROR_PATH_NOT_FOUND) : NotFolder();
    }
    return Failed(ERROR_PATH_NOT_FOUND);
}

// The temporary files beside the file `name`, as on POSIX: a hidden name
// with a marker of its own that no one gives a file by hand,
// .NAME.velmo-tmp-XXXXXX.
const wchar_t kTemporaryMarker[] = L".velmo-tmp-";
constexpr std::size_t kTemporaryLetters = 6;
std::wstring TemporaryPrefix(const fs::path& file)
{
    return L"." + file.filename().wstring() + kTemporaryMarker;
}

// Makes a new temporary file beside `file`: its handle and its path in
// `temporary`, or INVALID_HANDLE_VALUE with GetLastError.
HANDLE MakeTemporary(const fs::path& file, std::wstring& temporary)
{
    static const wchar_t kLetters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::minstd_rand random(GetTickCount() ^ GetCurrentProcessId());
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        std::wstring name = TemporaryPrefix(file);
        for (std::size_t k = 0; k < kTemporaryLetters; ++k)
            name += kLetters[random() % (sizeof kLetters / sizeof kLetters[0] - 1)];
        temporary = (file.parent_path() / name).wstring();
        const HANDLE made =
            CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (made != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
            return made;
    }
    SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
}

bool WriteAll(HANDLE file, const char* data, std::size_t size)
{
    while (size > 0)
    {
        const DWORD chunk = size > (1u << 20) ? (1u << 20) : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(file, data, chunk, &written, nullptr))
            return false;
        if (written == 0)
        {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

// Other readers open the file with every share mode, but a program that
// holds it without FILE_SHARE_DELETE (a virus scanner, an editor) blocks the
// rename for a moment: try again for about a second.
bool MoveOver(const std::wstring& from, const std::wstring& to)
{
    for (int attempt = 0;; ++attempt)
    {
        if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        const DWORD error = GetLastError();
        if (attempt >= 50 || (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || IsFolder(to))
        {
            SetLastError(error);
            return false;
        }
        Sleep(20);
    }
}

}  // namespace

ReadResult ReadAtMost(const std::string& path, std::size_t limit, std::string& data, Failure& failure)
{
    data.clear();
    const std::wstring wide = Wide(path);
    if (IsFolder(wide))
    {
        failure = Failed(ERROR_DIRECTORY);
        return ReadResult::Failed;
    }
    UniqueHandle file(CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid())
    {
        const DWORD error = GetLastError();
        if (error == ERROR_PATH_NOT_FOUND)
            failure = FolderFault(fs::path(wide).parent_path());
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return ReadResult::Missing;
        failure = Failed(error);
        return ReadResult::Failed;
    }
    // Only a file on a disk is read: a device (NUL, CON, COM1) or a pipe
    // is no settings file, and may never end.
    const DWORD type = GetFileType(file.get());
    if (type != FILE_TYPE_DISK)
    {
        failure = Failed(ERROR_INVALID_FUNCTION);
        failure.fault = type == FILE_TYPE_PIPE ? Fault::Pipe : Fault::Device;
        failure.system = type == FILE_TYPE_PIPE ? "not a disk file but a pipe" : "not a disk file but a device";
        return ReadResult::Failed;
    }
    std::vector<char> buffer(64 * 1024);
    while (data.size() < limit)
    {
        const std::size_t want = limit - data.size() < buffer.size() ? limit - data.size() : buffer.size();
        DWORD got = 0;
        if (!ReadFile(file.get(), buffer.data(), static_cast<DWORD>(want), &got, nullptr))
        {
            failure = Failed();
            return ReadResult::Failed;
        }
        if (got == 0)
            break;
        data.append(buffer.data(), got);
    }
    return ReadResult::Read;
}

CopyResult CopyToNew(const std::string& beside, const std::string& to, const std::string& data, Failure& failure)
{
    std::wstring temporary;
    const HANDLE made = MakeTemporary(fs::path(Wide(beside)), temporary);
    if (made == INVALID_HANDLE_VALUE)
    {
        failure = Failed();
        return CopyResult::Failed;
    }
    UniqueHandle file(made);
    if (!WriteAll(file.get(), data.data(), data.size()) || !FlushFileBuffers(file.get()) || !file.Close())
    {
        failure = Failed();
        file.Close();
        DeleteFileW(temporary.c_str());
        return CopyResult::Failed;
    }
    // Without MOVEFILE_REPLACE_EXISTING a name that is taken stays as it is.
    if (MoveFileExW(temporary.c_str(), Wide(to).c_str(), MOVEFILE_WRITE_THROUGH))
        return CopyResult::Copied;
    const DWORD error = GetLastError();
    DeleteFileW(temporary.c_str());
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
        return CopyResult::Exists;
    failure = Failed(error);
    return CopyResult::Failed;
}

std::string FindCopy(const std::string& path, const std::string& infix, const std::string& data)
{
    const std::wstring wide = Wide(path);
    const fs::path folder = fs::path(wide).parent_path();
    const std::wstring name = fs::path(wide).filename().wstring();
    const std::wstring prefix = name + Wide(infix);
    WIN32_FIND_DATAW found;
    const HANDLE first = FindFirstFileW((wide + Wide(infix) + L"*").c_str(), &found);
    if (first == INVALID_HANDLE_VALUE)
        return std::string();
    const std::unique_ptr<void, BOOL(WINAPI*)(HANDLE)> search(first, FindClose);
    std::vector<char> buffer(64 * 1024);
    do
    {
        // Only a plain file of the same size is opened, never a link; the
        // search also matches short names, so the long one is checked.
        const ULONGLONG size = (static_cast<ULONGLONG>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
        if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
            size != data.size() || std::wcslen(found.cFileName) < prefix.size() ||
            _wcsnicmp(found.cFileName, prefix.c_str(), prefix.size()) != 0)
            continue;
        const std::wstring candidate = (folder / found.cFileName).wstring();
        UniqueHandle file(CreateFileW(candidate.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.valid() || GetFileType(file.get()) != FILE_TYPE_DISK)
            continue;
        bool same = true;
        std::size_t at = 0;
        for (;;)
        {
            DWORD got = 0;
            if (!ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr))
            {
                same = false;
                break;
            }
            if (got == 0)
                break;
            if (at + got > data.size() || data.compare(at, got, buffer.data(), got) != 0)
            {
                same = false;
                break;
            }
            at += got;
        }
        // As `path` with the ending of the name found.
        if (same && at == data.size())
            return path + Narrow(found.cFileName + name.size());
    } while (FindNextFileW(search.get(), &found));
    return std::string();
}

WriteLock::~WriteLock()
{
    if (m_handle != kNone)
        CloseHandle(reinterpret_cast<HANDLE>(m_handle));  // the lock goes with it, and the file with the last one
}

bool WriteLock::Take(const std::string& path, int waitMs, Failure& failure)
{
    m_path = path;
    const fs::path target(Wide(path));
    if (!MakeFolders(target.parent_path(), failure))
        return false;
    const std::wstring name = target.wstring() + L".lock";
    // The monotonic clock of the standard library, the one its callers
    // measure with: the tick count is coarser and may end the wait early.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    HANDLE held = INVALID_HANDLE_VALUE;
    for (;;)
    {
        // Every writer opens the same file; while one that is closing it
        // has it marked for deletion, it cannot be opened (access denied)
        // until it is gone.
        HANDLE file = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        DWORD error = GetLastError();
        if (file != INVALID_HANDLE_VALUE)
        {
            OVERLAPPED at = {};
            if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
            {
                held = file;
                break;
            }
            error = GetLastError();
            CloseHandle(file);
        }
        if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING && error != ERROR_ACCESS_DENIED &&
            error != ERROR_SHARING_VIOLATION && error != ERROR_ALREADY_EXISTS)
        {
            failure = Failed(error);
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline)
        {
            failure = Failed(error);
            failure.fault = Fault::Busy;
            return false;
        }
        // The other writer holds it for one read and one replace.
        Sleep(5);
    }
    m_handle = reinterpret_cast<std::intptr_t>(held);

    // Every writer holds the lock while its temporary exists: any that is
    // there now was left by one that was killed. Only the names that
    // MakeTemporary gives (the search also matches short names) and only
    // files are removed.
    const std::wstring prefix = TemporaryPrefix(target);
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((target.parent_path() / (prefix + L"*")).c_str(), &found);
    if (search != INVALID_HANDLE_VALUE)
    {
        do
        {
            const std::wstring name = found.cFileName;
            if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
                name.size() == prefix.size() + kTemporaryLetters && name.compare(0, prefix.size(), prefix) == 0)
                DeleteFileW((target.parent_path() / name).c_str());
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    return true;
}

ReadResult WriteLock::ReadAtMost(std::size_t limit, std::string& data, Failure& failure) const
{
    return settingsfile::ReadAtMost(m_path, limit, data, failure);
}

bool WriteLock::Replace(const std::string& data, Failure& failure) const
{
    const fs::path target(Wide(m_path));
    if (!MakeFolders(target.parent_path(), failure))
        return false;
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    {
        failure = Failed(ERROR_DIRECTORY);
        return false;
    }
    // A file made read-only is one its owner keeps as it is.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
    {
        failure.fault = Fault::FileReadOnly;
        failure.system = "the file is read-only";
        return false;
    }

    // A new name in the same folder, made only if it is not there.
    std::wstring temporary;
    const HANDLE made = MakeTemporary(target, temporary);
    if (made == INVALID_HANDLE_VALUE)
    {
        failure = Failed();
        return false;
    }
    UniqueHandle file(made);
    const bool ok = WriteAll(file.get(), data.data(), data.size()) && FlushFileBuffers(file.get()) &&
                    file.Close() && MoveOver(temporary, target.wstring());
    if (!ok)
    {
        failure = Failed();
        file.Close();
        DeleteFileW(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace settingsfile
