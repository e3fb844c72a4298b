// velmo --upload ended by SIGINT, SIGTERM or SIGHUP while it holds the port
// of velmo-house: in its wait after opening, and in its send on a line the
// house has stopped. It ends by that signal, as without a handler, and
// leaves the port as it found it: not in exclusive mode, so that the next
// upload gets the port and the house its line.

#include "helpers.h"
#include "processes.h"
#include "pty.h"
#include "settingsfile_helpers.h"
#include "system/UniqueFd.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>

namespace
{

struct SignalCase
{
    int signal;
    const char* name;
    bool inSend;   // the house stops the line, so the upload waits in its send, not after opening
};

void PrintTo(const SignalCase& c, std::ostream* out)
{
    *out << c.name << (c.inSend ? " in the send" : " in the wait after opening");
}

// A process of the test's, killed and reaped at the end unless waited for.
class Child
{
public:
    explicit Child(pid_t pid) : m_pid(pid) {}
    ~Child()
    {
        if (m_pid > 0)
        {
            ::kill(m_pid, SIGKILL);
            WaitStatus(m_pid);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return m_pid; }
    // How it ended (waitpid's status).
    int Wait()
    {
        const int status = WaitStatus(m_pid);
        m_pid = -1;
        return status;
    }

private:
    pid_t m_pid;
};

// Whether the terminal is in exclusive mode, through any descriptor on it.
bool Exclusive(int fd)
{
    int held = 0;
    return ::ioctl(fd, TIOCGEXCL, &held) == 0 && held != 0;
}

std::string Described(int status)
{
    if (WIFSIGNALED(status))
        return std::string("ended by SIG") + sigabbrev_np(WTERMSIG(status));
    if (WIFEXITED(status))
        return "exited with status " + std::to_string(WEXITSTATUS(status));
    return "status " + std::to_string(status);
}

// velmo-house in a folder of its own, with the test's own descriptor on
// its device, opened before any upload: the exclusive mode is the
// terminal's, and any descriptor on it shows it.
class HouseFixture
{
public:
    explicit HouseFixture(bool stall)
        : m_link(m_folder.Inside("house")), m_log(m_folder.Inside("house.raw")), m_said(m_folder.Inside("house.out"))
    {
        std::vector<std::string> arguments = {VELMO_HOUSE_PROGRAM, "--link", m_link, "--log", m_log};
        if (stall)
            arguments.push_back("--stall");
        m_house.reset(new Child(Start(arguments, {}, m_said)));
        m_started = m_house->pid() > 0 && WaitFor([&] { return fs::is_symlink(m_link); }) &&
                    (!stall || WaitFor([&] { return ReadBytes(m_said).find("(XOFF sent)") != std::string::npos; }));
        if (!m_started)
            return;
        m_device = fs::read_symlink(m_link);
        m_watch.reset(new UniqueFd(::open(m_device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)));
        m_started = m_watch->get() >= 0 && !Exclusive();
    }

    // False, with what the house said, if it did not start as asked.
    ::testing::AssertionResult Started() const
    {
        if (m_started)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "velmo-house did not start as asked: " << ReadBytes(m_said);
    }

    // velmo --upload with `arguments`, COM 1 at the house, a settings folder
    // of its own; run by the command `through` where one is given.
    pid_t StartUpload(const std::vector<std::string>& arguments, const std::string& output = "/dev/null",
                      const std::vector<std::string>& through = {}) const
    {
        std::vector<std::string> command = through;
        command.push_back(VELMO_PROGRAM);
        command.push_back("--upload");
        command.insert(command.end(), arguments.begin(), arguments.end());
        return Start(command, {"VELMO_COM1=" + m_link, "XDG_CONFIG_HOME=" + m_folder.path().string()}, output);
    }

    // Runs the next upload to its end: true if it exited with status 0 and
    // the house received exactly one whole upload message in all.
    ::testing::AssertionResult NextUploadArrives() const
    {
        const std::string output = m_folder.Inside("next.out");
        Child next(StartUpload({"--wait-after-open=0"}, output));
        const int status = next.Wait();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return ::testing::AssertionFailure() << "the next upload " << Described(status) << ": " << ReadBytes(output);
        return Received();
    }

    // True if the house received exactly one whole upload message.
    ::testing::AssertionResult Received() const
    {
        WaitFor([&] { return ReadBytes(m_log).size() >= DefaultMessage().size(); });
        const std::string got = ReadBytes(m_log);
        if (got == DefaultMessage())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the house received \"" << got << "\"";
    }

    bool Exclusive() const { return ::Exclusive(m_watch->get()); }
    pid_t house() const { return m_house->pid(); }

private:
    TempFolder m_folder;
    std::string m_link;
    std::string m_log;
    std::string m_said;
    std::unique_ptr<Child> m_house;
    fs::path m_device;
    std::unique_ptr<UniqueFd> m_watch;
    bool m_started = false;
};

// Whether the upload holds the port and waits on it: after opening, or for
// the stopped line to take the first byte.
bool HoldsAndWaits(const HouseFixture& house, pid_t upload)
{
    return WaitFor([&] { return house.Exclusive() && InPoll(upload, upload); });
}

class UploadSignal : public ::testing::TestWithParam<SignalCase>
{
};

}  // namespace

TEST_P(UploadSignal, EndsByItAndLeavesThePortFree)
{
    const SignalCase& c = GetParam();
    HouseFixture house(c.inSend);
    ASSERT_TRUE(house.Started());

    Child upload(house.StartUpload({c.inSend ? "--wait-after-open=0" : "--wait-after-open=5000"}));
    ASSERT_GT(upload.pid(), 0);
    const bool holding = HoldsAndWaits(house, upload.pid());
    ::kill(upload.pid(), c.signal);
    const int status = upload.Wait();
    ASSERT_TRUE(holding) << "velmo --upload never waited holding the port; " << Described(status);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal)
        << "not ended by " << c.name << ", but " << Described(status);
    EXPECT_FALSE(house.Exclusive()) << "the port is left in exclusive mode";

    if (c.inSend)
        ::kill(house.house(), SIGUSR1);   // XON: the line takes bytes again
    // Nothing of the upload that the signal ended, then the next one whole.
    EXPECT_TRUE(house.NextUploadArrives());
    EXPECT_FALSE(house.Exclusive()) << "the next upload left the port in exclusive mode";
}

// A signal that whoever started the upload ignores (nohup's SIGHUP) stays
// ignored: the upload goes on and the house gets its line.
TEST(UploadIgnoredSignal, GoesOn)
{
    HouseFixture house(false);
    ASSERT_TRUE(house.Started());
    // nohup ignores SIGHUP, and the program it runs inherits that.
    Child upload(house.StartUpload({"--wait-after-open=1000"}, "/dev/null", {"/usr/bin/nohup"}));
    ASSERT_GT(upload.pid(), 0);
    const bool holding = HoldsAndWaits(house, upload.pid());
    ::kill(upload.pid(), SIGHUP);
    const int status = upload.Wait();
    ASSERT_TRUE(holding) << "velmo --upload never waited holding the port; " << Described(status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the upload " << Described(status);
    EXPECT_TRUE(house.Received());
    EXPECT_FALSE(house.Exclusive()) << "the upload left the port in exclusive mode";
}

INSTANTIATE_TEST_SUITE_P(Signals, UploadSignal,
                         ::testing::Values(SignalCase{SIGINT, "SIGINT", false}, SignalCase{SIGTERM, "SIGTERM", false},
                                           SignalCase{SIGHUP, "SIGHUP", false}, SignalCase{SIGINT, "SIGINT", true},
                                           SignalCase{SIGTERM, "SIGTERM", true}, SignalCase{SIGHUP, "SIGHUP", true}),
                         [](const ::testing::TestParamInfo<SignalCase>& info) {
                             return std::string(info.param.name + 3) + (info.param.inSend ? "InSend" : "InWait");
                         });
