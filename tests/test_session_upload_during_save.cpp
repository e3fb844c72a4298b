// velmo --upload as a process, waiting on a stalled velmo-house, while a
// panel on the same file saves: the file ends with the save and with the
// upload's record of what the house got.

#include "program/Session.h"
#include "helpers.h"
#include "processes.h"
#include "settingsfile_helpers.h"

#include <gtest/gtest.h>

#include <csignal>

TEST(UploadDuringSave, NeitherIsLost)
{
    TempFolder folder;
    const std::string path = folder.Inside("settings.ini");
    SettingsSession panel(path);
    ASSERT_EQ(panel.Load(), "");
    Prvek records[kActuatorCount];
    const Prvek* pointers[kActuatorCount];
    for (int k = 0; k < kActuatorCount; ++k)
        pointers[k] = &records[k];
    records[0].zpozdeni = 1.0f;
    ASSERT_EQ(Failed(panel.StoreRecords(pointers)), "");

    // The house stops the line with XOFF until it is told to let go.
    const std::string link = folder.Inside("house");
    const pid_t house = Start({VELMO_HOUSE_PROGRAM, "--stall", "--link", link}, {});
    ASSERT_GT(house, 0);
    ASSERT_TRUE(WaitFor([&link] { return fs::is_symlink(link); })) << "velmo-house made no link";
    const fs::path device = fs::read_symlink(link);

    const pid_t upload = Start({VELMO_PROGRAM, "--upload", "--settings", path}, {"VELMO_COM1=" + link});
    ASSERT_GT(upload, 0);
    // Once it holds the port it has read the file and is sending.
    const bool sending = WaitFor([upload, &device] { return HasOpen(upload, device); });
    if (sending)
    {
        records[0].zpozdeni = 2.0f;
        EXPECT_EQ(Failed(panel.StoreRecords(pointers)), "");
    }
    ::kill(house, SIGUSR1);  // XON: the upload goes through
    const int status = Reap(upload);
    ::kill(house, SIGTERM);
    Reap(house);
    ASSERT_TRUE(sending) << "velmo --upload never opened the port";
    ASSERT_EQ(status, 0) << "the upload was sent";

    const SettingsRead read = ReadSettings(path);
    ASSERT_EQ(read.problems, "");
    EXPECT_EQ(read.settings.records[0].zpozdeni, 2.0f) << "the save made during the upload";
    ASSERT_EQ(read.settings.house.kind, HouseState::Uploaded) << "the upload's record";
    EXPECT_EQ(read.settings.house.records[0].zpozdeni, 1.0f) << "what the house got";
    EXPECT_EQ(read.settings.house.port, 1);
    SettingsSession next(path);
    ASSERT_EQ(next.Load(), "");
    EXPECT_EQ(next.Title(), "Velmo \u2013 změny nenahrány do domku");
}
