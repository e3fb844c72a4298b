// Where the settings file of the user lives.

#include "SettingsPath.h"

#include "helpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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

TEST(SettingsPath, UnderDotConfigWithoutTheVariable)
{
    ScopedVariable home("HOME", "/home/tester");
    ScopedVariable config("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ("/home/tester/.config/velmo/settings.ini", DefaultSettingsPath());
}

#endif
