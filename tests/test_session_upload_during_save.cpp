// velmo --upload as a process, waiting on a stalled velmo-house, while a
// panel on the same file saves: the file ends with the save and with the
// upload's record of what the house got.

#include "program/Session.h"
#include "helpers.h"
#include "settingsfile_helpers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{

// Starts `arguments` with the environment of the test, `set` added and
// DISPLAY taken out, its output thrown away.
pid_t Start(const std::vector<std::string>& arguments, const std::vector<std::string>& set)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::strncmp(*entry, "DISPLAY=", 8) != 0 && std::strncmp(*entry, "VELMO_COM", 9) != 0)
            environment.push_back(*entry);
    environment.insert(environment.end(), set.begin(), set.end());
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0)
    {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    return child;
}

// Waits up to 10 s for `done`, looking every few milliseconds.
bool WaitFor(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Whether process `pid` has `device` open.
bool HasOpen(pid_t pid, const fs::path& device)
{
    std::error_code error;
    for (const fs::directory_entry& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
    {
        std::error_code gone;
        if (fs::read_symlink(fd.path(), gone) == device)
            return true;
    }
    return false;
}

// The status of a process that ended, or -1.
int Reap(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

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
