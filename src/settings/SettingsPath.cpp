// SettingsPath.cpp: where the settings file of the user lives. On POSIX from
// the environment as bytes (a locale's conversion would lose a name it
// cannot decode); on Windows from the shell's folder of application data.

#include "settings/SettingsPath.h"

#ifdef _WIN32

#include "system/Utf16.h"

#include <windows.h>
#include <shlobj.h>

std::string DefaultSettingsPath()
{
    // The roaming application data of the user, where the toolkit kept it
    // too (CSIDL_APPDATA, without a slash at the end).
    wchar_t folder[MAX_PATH] = L"";
    if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder)))
        folder[0] = L'\0';
    return Utf8(std::wstring(folder) + L"\\Velmo\\settings.ini");
}

#else

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace
{

// The variable's value, or empty when it is unset or empty.
std::string Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// The home folder of the user running the program in the password
// database; empty if it has none.
std::string PasswordHome()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    if (size <= 0)
        size = 16384;
    for (int attempt = 0; attempt < 8; ++attempt, size *= 2)
    {
        std::vector<char> buffer(static_cast<std::size_t>(size));
        passwd entry;
        passwd* found = nullptr;
        const int rc = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
        if (rc == ERANGE)
            continue;
        return rc == 0 && found && found->pw_dir ? std::string(found->pw_dir) : std::string();
    }
    return std::string();
}

// `folder` (the root when it is empty) with `name` under it, without the
// slashes at the end of `folder`.
std::string Under(const std::string& folder, const char* name)
{
    std::filesystem::path path(folder.empty() ? "/" : folder);
    if (!path.has_filename())
        path = path.parent_path();
    return (path / name).string();
}

}  // namespace

std::string DefaultSettingsPath()
{
    // A relative folder is no folder of the user's configuration (as the
    // XDG rules say): it is ignored as if it were unset.
    std::string config = Variable("XDG_CONFIG_HOME");
    if (config.empty() || config[0] != '/')
    {
        std::string home = Variable("HOME");
        if (home.empty())
            home = PasswordHome();
        config = Under(home, ".config");
    }
    return Under(Under(config, "velmo"), "settings.ini");
}

#endif
