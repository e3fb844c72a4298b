// Where the settings file of the user lives.

#include "settings/SettingsPath.h"
#include "system/DisplayPath.h"

#include "helpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

#ifdef _WIN32

TEST(SettingsPath, UnderAppData)
{
    const char* appData = std::getenv("APPDATA");
    ASSERT_NE(nullptr, appData);
    EXPECT_EQ(std::string(appData) + "\\Velmo\\settings.ini", DefaultSettingsPath());
}

#else

namespace
{

// Sets an environment variable (or unsets it, for null) for the life of the
// object.
class ScopedVariable
{
public:
    ScopedVariable(const char* name, const char* value) : m_name(name)
    {
        const char* old = std::getenv(name);
        m_had = old != nullptr;
        if (m_had)
            m_old = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedVariable()
    {
        if (m_had)
            ::setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string m_name;
    std::string m_old;
    bool m_had;
};

}  // namespace

TEST(SettingsPath, UnderXdgConfigHome)
{
    ScopedVariable home("HOME", "/home/tester");
    ScopedVariable config("XDG_CONFIG_HOME", "/tmp/config");
    EXPECT_EQ("/tmp/config/velmo/settings.ini", DefaultSettingsPath());
}

// A folder with diacritics, under the user's UTF-8 locale as the panel
// runs (the toolkit reads the environment in the locale's encoding).
TEST(SettingsPath, UnderXdgConfigHomeWithDiacritics)
{
    ScopedLocale czech(LC_ALL, kCzechLocale);
    ASSERT_TRUE(czech.ok()) << "the " << kCzechLocale << " locale must be installed";
    ScopedVariable config("XDG_CONFIG_HOME", "/tmp/nastavení uživatele");
    EXPECT_EQ("/tmp/nastavení uživatele/velmo/settings.ini", DefaultSettingsPath());
}

// A relative XDG_CONFIG_HOME counts as unset.
TEST(SettingsPath, RelativeXdgConfigHomeIsIgnored)
{
    ScopedVariable home("HOME", "/home/tester");
    for (const char* relative : {"config", "./config", "~/.config", "../x"})
    {
        ScopedVariable config("XDG_CONFIG_HOME", relative);
        EXPECT_EQ("/home/tester/.config/velmo/settings.ini", DefaultSettingsPath()) << relative;
    }
}

TEST(SettingsPath, UnderDotConfigWithoutTheVariable)
{
    ScopedVariable home("HOME", "/home/tester");
    ScopedVariable config("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ("/home/tester/.config/velmo/settings.ini", DefaultSettingsPath());
}

namespace
{

// The home folder of this user in the password database.
std::string PasswordHome()
{
    const passwd* entry = ::getpwuid(::getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "";
}

}  // namespace

// HOME and XDG_CONFIG_HOME are bytes, taken as they are in every locale, the
// C locale of cron included: a name in UTF-8 and one that is not UTF-8 at
// all. With HOME set, the password database (whose home is another folder
// here) is not asked.
TEST(SettingsPath, VariablesAreBytesInEveryLocale)
{
    const std::string passwordHome = PasswordHome();
    ASSERT_FALSE(passwordHome.empty());
    const std::string folders[] = {
        "/tmp/u\xC5\xBEivatel\xC5\x99",   // "uživatelř" in UTF-8
        "/tmp/u\xBEivatel\xE8",          // the same in Latin-2: not UTF-8
    };
    for (const char* locale : {"C", kCzechLocale})
    {
        ScopedLocale scoped(LC_ALL, locale);
        ASSERT_TRUE(scoped.ok()) << locale;
        for (const std::string& folder : folders)
        {
            SCOPED_TRACE(std::string(locale) + ": " + DisplayPath(folder));
            ASSERT_NE(folder, passwordHome);
            {
                ScopedVariable home("HOME", folder.c_str());
                ScopedVariable config("XDG_CONFIG_HOME", nullptr);
                EXPECT_EQ(folder + "/.config/velmo/settings.ini", DefaultSettingsPath());
            }
            {
                ScopedVariable home("HOME", "/home/tester");
                ScopedVariable config("XDG_CONFIG_HOME", folder.c_str());
                EXPECT_EQ(folder + "/velmo/settings.ini", DefaultSettingsPath());
            }
        }
    }
}

// Only without a HOME, or with an empty one, is the password database asked;
// an empty XDG_CONFIG_HOME counts as unset, and a slash at the end of a
// folder is not doubled.
TEST(SettingsPath, PasswordDatabaseOnlyWithoutHome)
{
    const std::string passwordHome = PasswordHome();
    ASSERT_FALSE(passwordHome.empty());
    const std::string expected = (passwordHome == "/" ? "" : passwordHome) + "/.config/velmo/settings.ini";
    {
        ScopedVariable home("HOME", nullptr);
        ScopedVariable config("XDG_CONFIG_HOME", nullptr);
        EXPECT_EQ(expected, DefaultSettingsPath());
    }
    {
        ScopedVariable home("HOME", "");
        ScopedVariable config("XDG_CONFIG_HOME", "");
        EXPECT_EQ(expected, DefaultSettingsPath());
    }
    {
        ScopedVariable home("HOME", "/home/tester/");
        ScopedVariable config("XDG_CONFIG_HOME", "");
        EXPECT_EQ("/home/tester/.config/velmo/settings.ini", DefaultSettingsPath());
    }
    {
        ScopedVariable config("XDG_CONFIG_HOME", "/tmp/config//");
        EXPECT_EQ("/tmp/config/velmo/settings.ini", DefaultSettingsPath());
    }
    {
        ScopedVariable home("HOME", "/");
        ScopedVariable config("XDG_CONFIG_HOME", nullptr);
        EXPECT_EQ("/.config/velmo/settings.ini", DefaultSettingsPath());
    }
}

#endif
