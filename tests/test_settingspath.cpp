// Where the settings file of the user lives, how a file's name is shown, and
// the file's name on the command line.

#include "program/CommandLine.h"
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

// A name is shown as it is where it is UTF-8; every byte that is not, and
// every control character, as \xHH, so that a message is always text.
TEST(DisplayPath, ShowsUtf8AndEscapesTheRest)
{
    const struct
    {
        const char* what;
        std::string path;
        std::string shown;
    } cases[] = {
        {"ASCII", "/home/jana/.config/velmo/settings.ini", "/home/jana/.config/velmo/settings.ini"},
        {"Czech", "/home/jana/domky/chata-\xC5\x99.ini", "/home/jana/domky/chata-\xC5\x99.ini"},
        {"a Windows name", "C:\\Users\\Jana\\Velmo\\settings.ini", "C:\\Users\\Jana\\Velmo\\settings.ini"},
        {"three and four bytes", "\xE2\x82\xAC\xF0\x9F\x8F\xA0", "\xE2\x82\xAC\xF0\x9F\x8F\xA0"},
        {"Latin-2 byte", "/tmp/chata-\xE8.ini", "/tmp/chata-\\xE8.ini"},
        {"a character cut short", "a\xC5", "a\\xC5"},
        {"a lead byte without its follower", "\xC5/x", "\\xC5/x"},
        {"overlong slash", "\xC0\xAF", "\\xC0\\xAF"},
        {"overlong three bytes", "\xE0\x80\xAF", "\\xE0\\x80\\xAF"},
        {"surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
        {"a lone follower", "\x80", "\\x80"},
        {"line break and escape", "a\nb\x1B", "a\\x0Ab\\x1B"},
        {"C1 control", "\xC2\x85", "\\xC2\\x85"},
        {"no-break space stays", "\xC2\xA0", "\xC2\xA0"},
        {"empty", "", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DisplayPath(c.path), c.shown);
    }
}

namespace
{

CommandLine Parse(const std::vector<std::string>& options)
{
    std::vector<std::string> arguments = {"velmo"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return ParseCommandLine(arguments);
}

// The command line as typed, for a case's trace.
std::string Shown(const std::vector<std::string>& options)
{
    std::string shown = "velmo";
    for (const std::string& option : options)
        shown += " " + option;
    return shown;
}

}  // namespace

// A file's name is bytes: --settings hands them on as they are, under the
// C locale too, whether they are UTF-8 or not.
TEST(CommandLineBytes, SettingsNamePassesThroughUnchanged)
{
    ScopedLocale plain(LC_ALL, "C");
    ASSERT_TRUE(plain.ok());
    const std::string names[] = {
        "/home/jana/domky/chata-\xC5\x99.ini",   // "ř" in UTF-8
        "/home/jana/domky/chata-\xE8.ini",        // "č" in Latin-2: not UTF-8
        "\xFF\xFE",
        "-",
    };
    for (const std::string& name : names)
    {
        SCOPED_TRACE(DisplayPath(name));
        for (const auto& options : {std::vector<std::string>{"--settings", name},
                                    std::vector<std::string>{"--settings=" + name, "--upload"}})
        {
            const CommandLine command = Parse(options);
            ASSERT_NE(command.action, CommandLine::BadUsage) << command.message;
            EXPECT_EQ(command.settingsPath, name);
        }
    }
}

// The parser would keep the last of an option given twice; which one was
// meant is not known, so it is bad usage, naming the option.
TEST(CommandLineBytes, OptionGivenTwiceIsBadUsage)
{
    const struct
    {
        std::vector<std::string> options;
        const char* named;
    } cases[] = {
        {{"--upload", "--port", "1", "--port", "2"}, "--port"},
        {{"--upload", "--port=2", "--port=2"}, "--port"},
        {{"--upload", "--upload"}, "--upload"},
        {{"--settings", "a.ini", "--settings", "b.ini"}, "--settings"},
        {{"--settings=a.ini", "--upload", "--settings=a.ini"}, "--settings"},
        {{"--defaults", "--defaults"}, "--defaults"},
        {{"--version", "--version"}, "--version"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(Shown(c.options));
        const CommandLine command = Parse(c.options);
        EXPECT_EQ(command.action, CommandLine::BadUsage);
        EXPECT_EQ(command.message, std::string(c.named) + " is given more than once");
    }
    // Each once is fine.
    const CommandLine once = Parse({"--upload", "--port", "2", "--settings", "a.ini", "--defaults"});
    EXPECT_EQ(once.action, CommandLine::Upload) << once.message;
    EXPECT_EQ(once.port, 2);
}

// --wait-after-open MS goes with --upload, 0 to 5000; without it the
// settings file's wait applies (-1). Given twice it is bad usage, as every
// option is.
TEST(CommandLineBytes, WaitAfterOpen)
{
    const struct
    {
        std::vector<std::string> options;
        int wait;              // -1: none asked for
        const char* refused;   // the start of the message of bad usage; null when taken
    } cases[] = {
        {{"--upload"}, -1, nullptr},
        {{"--upload", "--wait-after-open", "0"}, 0, nullptr},
        {{"--upload", "--wait-after-open", "2000"}, 2000, nullptr},
        {{"--wait-after-open=5000", "--upload", "--port", "3"}, 5000, nullptr},
        {{"--upload", "--wait-after-open", "5001"}, -1,
         "--wait-after-open takes milliseconds from 0 to 5000, not 5001"},
        {{"--upload", "--wait-after-open", "-1"}, -1, "--wait-after-open takes milliseconds from 0 to 5000, not -1"},
        {{"--upload", "--wait-after-open", "1.5"}, -1, ""},
        {{"--upload", "--wait-after-open"}, -1, ""},
        {{"--wait-after-open", "100"}, -1, "--wait-after-open is an option of --upload"},
        {{"--upload", "--wait-after-open", "100", "--wait-after-open", "100"}, -1,
         "--wait-after-open is given more than once"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(Shown(c.options));
        const CommandLine command = Parse(c.options);
        if (c.refused != nullptr)
        {
            EXPECT_EQ(command.action, CommandLine::BadUsage);
            EXPECT_EQ(command.message.find(c.refused), 0u) << command.message;
            EXPECT_FALSE(command.message.empty());
            continue;
        }
        EXPECT_EQ(command.action, CommandLine::Upload) << command.message;
        EXPECT_EQ(command.openWait, c.wait);
    }
}

// What the parser quotes of a bad argument is shown as a name is.
TEST(CommandLineBytes, BadArgumentIsShownAsText)
{
    ScopedLocale plain(LC_ALL, "C");
    ASSERT_TRUE(plain.ok());
    const CommandLine utf8 = Parse({"--upload", "--port", "\xC5\x99"});
    EXPECT_EQ(utf8.action, CommandLine::BadUsage);
    EXPECT_NE(utf8.message.find("'\xC5\x99'"), std::string::npos) << utf8.message;
    const CommandLine latin2 = Parse({"--upload", "--port", "\xE8"});
    EXPECT_EQ(latin2.action, CommandLine::BadUsage);
    EXPECT_NE(latin2.message.find("'\\xE8'"), std::string::npos) << latin2.message;
}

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
