// The session of one run without a window: what marks the house's state,
// the title for each state, and the command line.

#include "CommandLine.h"
#include "Session.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <stdlib.h>
#include <unistd.h>

namespace
{

// A settings file in a new temporary folder, removed after.
class TempFile
{
public:
    TempFile()
    {
        char name[] = "/tmp/velmo-session-XXXXXX";
        if (::mkdtemp(name) != nullptr)
            m_folder = name;
        m_path = m_folder + "/settings.ini";
    }
    ~TempFile()
    {
        std::remove(m_path.c_str());
        ::rmdir(m_folder.c_str());
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_folder;
    std::string m_path;
};

struct Records
{
    Prvek values[kActuatorCount];
    const Prvek* pointers[kActuatorCount] = {&values[0], &values[1], &values[2], &values[3],
                                             &values[4], &values[5], &values[6]};
};

}  // namespace

TEST(Session, WhatTheHouseHasFollowsSavesAndUploads)
{
    TempFile file;
    SettingsSession session(file.path());
    EXPECT_EQ(session.Load(), "");
    EXPECT_FALSE(session.Found());
    EXPECT_EQ(session.Title(), "Velmo");

    Records records;
    std::string error;
    ASSERT_TRUE(session.StoreRecords(records.pointers, error)) << error;
    EXPECT_EQ(session.Title(), "Velmo") << "the same values again are no change";

    records.values[4].rozsahDo = 25.000002f;
    ASSERT_TRUE(session.StoreRecords(records.pointers, error)) << error;
    EXPECT_EQ(session.Title(), "Velmo \u2013 změny nenahrány do domku") << "one bit is a change";

    ASSERT_TRUE(session.StoreUpload(4, "09:05:07", error)) << error;
    EXPECT_EQ(session.Title(), "Velmo \u2013 nahráno do domku 09:05:07 (COM 4)");
    ASSERT_TRUE(session.StorePort(7, error)) << error;
    EXPECT_EQ(session.Title(), "Velmo \u2013 nahráno do domku 09:05:07 (COM 4)") << "a COM choice uploads nothing";
    ASSERT_TRUE(session.StoreRecords(records.pointers, error)) << error;
    EXPECT_EQ(session.Title(), "Velmo \u2013 nahráno do domku 09:05:07 (COM 4)");

    // A second run reads all of it back.
    SettingsSession next(file.path());
    EXPECT_EQ(next.Load(), "");
    EXPECT_TRUE(next.Found());
    EXPECT_EQ(next.Current().port, 7);
    EXPECT_EQ(next.Current().records[4].rozsahDo, 25.000002f);
    EXPECT_EQ(next.Title(), "Velmo \u2013 nahráno do domku 09:05:07 (COM 4)");
}

TEST(Session, ClockTimeIsHoursMinutesSeconds)
{
    const std::string time = ClockTime();
    ASSERT_EQ(time.size(), 8u) << time;
    EXPECT_EQ(time[2], ':');
    EXPECT_EQ(time[5], ':');
}

TEST(CommandLine, OptionsAndBadUsage)
{
    const struct
    {
        std::vector<const char*> arguments;
        CommandLine::Action action;
        const char* settings;
        bool defaults;
        int port;
    } cases[] = {
        {{}, CommandLine::Window, "", false, 0},
        {{"--settings", "dům/profil.ini"}, CommandLine::Window, "dům/profil.ini", false, 0},
        {{"--settings=a b.ini", "--defaults"}, CommandLine::Window, "a b.ini", true, 0},
        {{"--upload"}, CommandLine::Upload, "", false, 0},
        {{"--upload", "--port", "9"}, CommandLine::Upload, "", false, 9},
        {{"--port=1", "--upload", "--settings", "x.ini"}, CommandLine::Upload, "x.ini", false, 1},
        {{"--help"}, CommandLine::Help, "", false, 0},
        {{"-h"}, CommandLine::Help, "", false, 0},
        {{"--version"}, CommandLine::Version, "", false, 0},
        {{"--bogus"}, CommandLine::BadUsage, "", false, 0},
        {{"--upload", "--port", "0"}, CommandLine::BadUsage, "", false, 0},
        {{"--upload", "--port", "10"}, CommandLine::BadUsage, "", false, 0},
        {{"--upload", "--port", "two"}, CommandLine::BadUsage, "", false, 0},
        {{"--port", "2"}, CommandLine::BadUsage, "", false, 0},
        {{"--upload", "file.ini"}, CommandLine::BadUsage, "", false, 0},
        {{"--settings"}, CommandLine::BadUsage, "", false, 0},
        {{"--settings="}, CommandLine::BadUsage, "", false, 0},
    };
    for (const auto& c : cases)
    {
        wxArrayString arguments;
        arguments.Add("velmo");
        std::string shown;
        for (const char* argument : c.arguments)
        {
            arguments.Add(wxString::FromUTF8(argument));
            shown += std::string(" ") + argument;
        }
        SCOPED_TRACE("velmo" + shown);
        const CommandLine command = ParseCommandLine(arguments);
        EXPECT_EQ(command.action, c.action) << command.message;
        if (c.action == CommandLine::BadUsage || c.action == CommandLine::Help)
        {
            EXPECT_FALSE(command.message.empty()) << "it says why, or what the options are";
            continue;
        }
        EXPECT_EQ(command.settingsPath, c.settings);
        EXPECT_EQ(command.defaults, c.defaults);
        EXPECT_EQ(command.port, c.port);
    }
}
