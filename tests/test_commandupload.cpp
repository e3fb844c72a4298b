// One upload from the command line without a window, on a pseudo-terminal,
// and the wait after the open that it asks for.

#include "program/CommandLine.h"
#include "program/CommandUpload.h"
#include "program/Upload.h"
#include "settings/Settings.h"
#include "helpers.h"
#include "pty.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

namespace
{

// A settings file of the panel's own making that asks for a wait of
// `openWait` ms after the open of COM `port`.
std::string SettingsText(int port, int openWait)
{
    std::string text = "version = 1\n[general]\nport = " + std::to_string(port) +
                       "\nopen_wait = " + std::to_string(openWait) + "\nhouse = defaults\n";
    for (int n = 1; n <= kActuatorCount; ++n)
        text += "[actuator" + std::to_string(n) +
                "]\ndelay = 0\nduration = -1\nsensor = 4\nrange_from = 20\nrange_to = 25\n";
    return text;
}

}  // namespace

// --wait-after-open MS goes before the file's open_wait, 0 too: 0 is a wait
// of none asked for, not an option left out.
TEST(CommandUpload, WaitAfterOpenOfTheCommandLineGoesBeforeTheFile)
{
    const struct
    {
        std::vector<std::string> options;
        int fileWait;
        int chosen;
    } cases[] = {
        {{}, 40, 40},                                          // the file's
        {{}, kOpenWaitByDevice, kOpenWaitByDevice},            // the device's
        {{"--wait-after-open", "0"}, 40, 0},                   // none at all
        {{"--wait-after-open", "0"}, kOpenWaitByDevice, 0},
        {{"--wait-after-open=25"}, 40, 25},
        {{"--wait-after-open=5000"}, 0, 5000},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> arguments = {"velmo", "--upload"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        std::string shown;
        for (const std::string& argument : arguments)
            shown += argument + " ";
        SCOPED_TRACE(shown + "with open_wait " + std::to_string(c.fileWait));
        const CommandLine command = ParseCommandLine(arguments);
        ASSERT_EQ(command.action, CommandLine::Upload) << command.message;
        EXPECT_EQ(CommandOpenWait(command.openWait, c.fileWait), c.chosen);
    }
}

// The upload of a profile goes to its COM entry, with either wait.
TEST(CommandUpload, ProfileIsUploadedToItsPort)
{
    char folder[] = "/tmp/velmo-commandupload-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/profil.ini";
    Pty house;
    PortMapping com3(3, house.path());
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, std::vector<std::string>{"--wait-after-open", "0"}})
    {
        std::vector<std::string> arguments = {"velmo", "--upload", "--settings", path};
        arguments.insert(arguments.end(), options.begin(), options.end());
        SCOPED_TRACE(arguments.size());
        {
            std::ofstream file(path, std::ios::binary | std::ios::trunc);
            file << SettingsText(3, 40);
        }
        const CommandLine command = ParseCommandLine(arguments);
        ASSERT_EQ(command.action, CommandLine::Upload) << command.message;
        CSerial serial;
        std::string report;
        std::string sent;
        EXPECT_EQ(UploadFromCommandLine(command, path, serial, report, sent), kExitSent) << report;
        EXPECT_EQ(house.Read(DefaultMessage().size()), DefaultMessage());
    }
    std::remove(path.c_str());
    ::rmdir(folder);
}

// A file made by hand whose [general] is its last group takes upload after
// upload: what an upload adds to [general] lands in [general], before the
// groups it appends, so the next read finds it there.
TEST(CommandUpload, FileWhoseGeneralIsLastTakesUploadAfterUpload)
{
    char folder[] = "/tmp/velmo-commandupload-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/chata.ini";
    Pty house;
    PortMapping com3(3, house.path());
    std::string text = "version = 1\n";
    for (int n = 1; n <= kActuatorCount; ++n)
        text += "[actuator" + std::to_string(n) +
                "]\ndelay = 0\nduration = -1\nsensor = 4\nrange_from = 20\nrange_to = 25\n";
    text += "[general]\nport = 3\nhouse = changed";
    for (const std::string end : {"\n", ""})
    {
        SCOPED_TRACE(end.empty() ? "no line end at the end" : "a line end at the end");
        {
            std::ofstream file(path, std::ios::binary | std::ios::trunc);
            file << text << end;
        }
        const CommandLine command = ParseCommandLine({"velmo", "--upload", "--settings", path});
        ASSERT_EQ(command.action, CommandLine::Upload) << command.message;
        for (int upload = 1; upload <= 3; ++upload)
        {
            SCOPED_TRACE("upload " + std::to_string(upload));
            CSerial serial;
            std::string report;
            std::string sent;
            ASSERT_EQ(UploadFromCommandLine(command, path, serial, report, sent), kExitSent) << report;
            EXPECT_EQ(house.Read(DefaultMessage().size()), DefaultMessage());
            const SettingsRead read = ReadSettings(path);
            EXPECT_EQ(read.problems, "");
            EXPECT_EQ(read.settings.house.kind, HouseState::Uploaded);
            EXPECT_EQ(read.settings.house.port, 3);
        }
    }
    std::remove(path.c_str());
    ::rmdir(folder);
}
