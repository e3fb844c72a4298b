// Uploading to the house through the window, with a pseudo-terminal as the house.

#include "Serial.h"
#include "helpers.h"
#include "pty.h"
#include "window_fixture.h"

#include <wx/utils.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <memory>
#include <string>

#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

std::string DefaultMessage(char separator)
{
    std::string block = "0.0000 -1.000 4 20.00 25.00 ";
    for (char& c : block)
        if (c == '.')
            c = separator;
    std::string message;
    for (int k = 0; k < 7; ++k)
        message += block;
    return message + "\n";
}

// Another program holding the lock on a port: a child process that takes
// `fd`'s lock and waits. The guard checks the fork, waits until the lock is
// taken, and kills and reaps its own child whichever way the test ends.
class LockHolder
{
public:
    explicit LockHolder(int fd)
    {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0)
        {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // The lock belongs to this other program; it says so once it has it.
            if (::flock(fd, LOCK_EX) == 0 && ::write(ready[1], "l", 1) == 1)
                ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char c = 0;
        pollfd pfd = {ready[0], POLLIN, 0};
        int n = 0;
        while (m_pid > 0 && (n = ::poll(&pfd, 1, 5000)) < 0 && errno == EINTR)
        {
        }
        m_locked = m_pid > 0 && n == 1 && ::read(ready[0], &c, 1) == 1;
        ::close(ready[0]);
    }
    ~LockHolder()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR)
        {
        }
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool Locked() const { return m_locked; }

private:
    pid_t m_pid = -1;
    bool m_locked = false;
};

}  // namespace

class UploadTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // Whether the port was open while each box was up.
        MessageRecorder::Instance().whileShown = [this] { portOpenDuringBox.push_back(serial->IsOpened()); };
    }
    // A real click on "Nahrát vše do domku"; returns the seconds it took.
    double Upload()
    {
        const auto start = std::chrono::steady_clock::now();
        Click(frame->WxButton8);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_FALSE(serial->IsOpened()) << "the port is closed after every upload";
        EXPECT_FALSE(wxIsBusy()) << "the busy cursor is gone after every upload";
        return seconds;
    }

    std::vector<bool> portOpenDuringBox;

private:
    ScopedLocale m_locale{LC_ALL, "C"};   // each test may switch it; it comes back after
};

TEST_F(UploadTest, DefaultsArriveWhole)
{
    Pty house;
    PortMapping com1(1, house.path());
    Upload();
    EXPECT_EQ(house.Read(197), DefaultMessage('.'));
    EXPECT_EQ(house.Drain(100), "") << "exactly 197 bytes, no NUL after them";
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(UploadTest, ChosenPortIsUsed)
{
    Pty first;
    Pty ninth;
    PortMapping com1(1, first.path());
    PortMapping com9(9, ninth.path());
    ChooseEntry(frame->WxChoice2, 8);
    EXPECT_EQ(frame->WxChoice2->GetStringSelection(), "COM 9");
    Upload();
    EXPECT_EQ(ninth.Read(197), DefaultMessage('.'));
    EXPECT_EQ(first.Drain(50), "");
    EXPECT_TRUE(Boxes().empty());
}

// Each upload opens the port anew and carries the records as they are then.
TEST_F(UploadTest, TwoUploadsInARow)
{
    Pty house;
    PortMapping com1(1, house.path());
    Upload();
    EXPECT_EQ(house.Read(197), DefaultMessage('.'));

    Click(frame->WxButton5);
    TypeInto(frame->WxEdit4, "12,5");
    TypeInto(frame->WxEdit3, "300");
    TypeInto(frame->WxEdit1, "-50");
    TypeInto(frame->WxEdit2, "100");
    ChooseEntry(frame->WxChoice1, 0);
    Click(frame->WxButton9);
    ASSERT_TRUE(Boxes().empty());
    Upload();
    const std::string message = house.Read(197);
    ASSERT_EQ(message.size(), 197u);
    EXPECT_EQ(message.substr(4 * 28, 28), "12.500 300.00 1 -50.0 100.0 ");
    EXPECT_EQ(message.substr(0, 4 * 28), DefaultMessage('.').substr(0, 4 * 28));
    EXPECT_EQ(message.substr(5 * 28), DefaultMessage('.').substr(5 * 28));
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(UploadTest, CzechSettingsSendDecimalCommas)
{
    ASSERT_NE(std::setlocale(LC_ALL, "cs_CZ.UTF-8"), nullptr) << "the cs_CZ.UTF-8 locale must be installed";
    Pty house;
    PortMapping com1(1, house.path());
    Upload();
    EXPECT_EQ(house.Read(197), DefaultMessage(','));
}

// A port that cannot be had: one box, shown after the port was closed, and
// nothing written anywhere.
TEST_F(UploadTest, PortThatCannotBeOpened)
{
    Pty held;
    const int fd = ::open(held.path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    auto holder = std::make_unique<LockHolder>(fd);
    ::close(fd);
    ASSERT_TRUE(holder->Locked()) << "the other program took the port's lock";

    const struct
    {
        const char* what;
        std::string path;
    } cases[] = {{"missing device", "/dev/velmo-no-such-device"}, {"held by another program", held.path()}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Boxes().clear();
        portOpenDuringBox.clear();
        PortMapping com1(1, c.path);
        Upload();
        EXPECT_EQ(BoxTexts(), std::vector<wxString>{"Chyba komunikace s domkem !"});
        EXPECT_EQ(portOpenDuringBox, std::vector<bool>{false});
        ASSERT_FALSE(Boxes().empty());
        EXPECT_EQ(Boxes()[0].caption, "Message");
        EXPECT_EQ(Boxes()[0].parent, frame);
        EXPECT_FALSE(Boxes()[0].busyCursor);
    }
    EXPECT_EQ(held.Drain(50), "");
    holder.reset();

    // A second click, on a port that works now, goes through.
    Boxes().clear();
    Pty house;
    PortMapping com1(1, house.path());
    Upload();
    EXPECT_EQ(house.Read(197), DefaultMessage('.'));
    EXPECT_TRUE(Boxes().empty());
}

// The house stops the line with XOFF: the upload fails within about a
// byte's wait, not after 197 of them, and says so while the port is open.
TEST_F(UploadTest, StoppedLineIsReported)
{
    Pty house;
    PortMapping com1(1, house.path());
    house.Write("\x13");
    const double seconds = Upload();
    EXPECT_LT(seconds, 30.0);
    EXPECT_EQ(BoxTexts(), std::vector<wxString>{"Chyba komunikace s domkem !"});
    EXPECT_EQ(portOpenDuringBox, std::vector<bool>{true});
    ASSERT_FALSE(Boxes().empty());
    EXPECT_FALSE(Boxes()[0].busyCursor) << "the normal cursor while the box is up";

    // The house lets go; the next upload goes through.
    house.Write("\x11");
    house.Drain(50);
    Boxes().clear();
    Upload();
    EXPECT_EQ(house.Read(197), DefaultMessage('.'));
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(UploadTest, MissingRecordIsReported)
{
    Pty house;
    PortMapping com1(1, house.path());
    Prvek* const kept = frame->prvek3;
    frame->prvek3 = nullptr;
    Upload();
    frame->prvek3 = kept;
    EXPECT_EQ(BoxTexts(), (std::vector<wxString>{"Chyba: DataProtocol(): polozka = NULL !",
                                                 "Chyba generovani datoveho ptotokolu: DataProtocol() vraci NULL !"}));
    EXPECT_EQ(portOpenDuringBox, (std::vector<bool>{true, true}));
    EXPECT_EQ(house.Drain(50), "");
}
