// The serial link on real pseudo-terminals.

#include "Serial.h"
#include "helpers.h"
#include "pty.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace
{

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

termios Attributes(int fd)
{
    termios tio{};
    EXPECT_EQ(::tcgetattr(fd, &tio), 0);
    return tio;
}

}  // namespace

TEST(SerialPath, PortNumbersMapToDevices)
{
    EXPECT_EQ(CSerial::DevicePath(1), "/dev/ttyS0");
    EXPECT_EQ(CSerial::DevicePath(9), "/dev/ttyS8");
    EXPECT_EQ(CSerial::DevicePath(0), "");
    EXPECT_EQ(CSerial::DevicePath(-1), "");
    PortMapping mapping(3, "/dev/ttyUSB0");
    EXPECT_EQ(CSerial::DevicePath(3), "/dev/ttyUSB0");
    EXPECT_EQ(CSerial::DevicePath(4), "/dev/ttyS3");
}

TEST(SerialFailureText, NamesPortDeviceStepAndReason)
{
    SerialFailure failure;
    failure.port = 1;
    failure.device = "/dev/ttyUSB0";
    failure.step = SerialStep::Open;
    failure.fault = SerialFault::NoAccess;
    failure.code = EACCES;
    failure.detail = "Permission denied";
    EXPECT_EQ(DescribeFailure(failure), "COM 1 (/dev/ttyUSB0): open: Permission denied");

    failure = SerialFailure();
    failure.step = SerialStep::Open;
    failure.fault = SerialFault::NoDevice;
    failure.detail = "no such port";
    EXPECT_EQ(DescribeFailure(failure), "COM 0 (no device): open: no such port");
}

// Every way of not getting a port leaves the object closed, nothing open and
// nothing written.
TEST(SerialOpen, FailuresLeaveNothingOpen)
{
    char file[] = "/tmp/velmo-not-a-tty-XXXXXX";
    const int fileFd = ::mkstemp(file);
    ASSERT_GE(fileFd, 0);
    ::close(fileFd);

    Pty free;
    Pty held;
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0)
    {
        const int fd = ::open(held.path().c_str(), O_RDWR | O_NOCTTY);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
            ::_exit(1);
        ::sleep(30);
        ::_exit(0);
    }
    // The child holds the lock once it can no longer be taken here.
    for (int i = 0; i < 200; ++i)
    {
        const int probe = ::open(held.path().c_str(), O_RDWR | O_NOCTTY);
        const bool locked = ::flock(probe, LOCK_EX | LOCK_NB) != 0;
        ::close(probe);
        if (locked)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    const struct
    {
        const char* what;
        int port;
        std::string path;
        int baud;
        SerialStep step;
        SerialFault fault;
    } cases[] = {
        {"port 0", 0, "", 9600, SerialStep::Open, SerialFault::NoDevice},
        {"missing path", 5, "/dev/velmo-no-such-device", 9600, SerialStep::Open, SerialFault::NoDevice},
        {"regular file", 5, file, 9600, SerialStep::Open, SerialFault::NotSerial},
        {"/dev/null", 5, "/dev/null", 9600, SerialStep::Open, SerialFault::NotSerial},
        {"held by another program", 5, held.path(), 9600, SerialStep::Lock, SerialFault::InUse},
        {"unsupported speed", 5, free.path(), 12345, SerialStep::Configure, SerialFault::Unsupported},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        PortMapping mapping(5, c.path);
        const int before = OpenDescriptorCount();
        CSerial port;
        EXPECT_FALSE(port.Open(c.port, c.baud));
        EXPECT_FALSE(port.IsOpened());
        EXPECT_EQ(port.LastFailure().step, c.step);
        EXPECT_EQ(port.LastFailure().fault, c.fault);
        EXPECT_EQ(port.LastFailure().port, c.port);
        EXPECT_EQ(port.LastFailure().device, c.path);
        EXPECT_EQ(OpenDescriptorCount(), before);
        EXPECT_TRUE(port.Close());
        EXPECT_EQ(port.SendData("x\n", 2), 0);
        EXPECT_EQ(port.ReadDataWaiting(), 0);
        char buffer[4];
        EXPECT_EQ(port.ReadData(buffer, sizeof buffer), 0);
    }
    EXPECT_EQ(held.Drain(50), "");

    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ::unlink(file);
}

TEST(SerialOpen, ClosedObjectDoesNothing)
{
    CSerial port;
    EXPECT_FALSE(port.IsOpened());
    EXPECT_TRUE(port.Close());
    EXPECT_TRUE(port.Close());
    EXPECT_EQ(port.SendData("abc", 3), 0);
    EXPECT_EQ(port.ReadDataWaiting(), 0);
}

// Raw 8-bit at the asked speed; parity, stop bits, flow control, CLOCAL and
// HUPCL as the device had them.
TEST(SerialOpen, SetsRawEightBitsAndKeepsLineSettings)
{
    Pty pty;
    termios tio = Attributes(pty.device());
    tio.c_cflag |= PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL;
    tio.c_cflag &= ~CLOCAL;
    tio.c_cflag = (tio.c_cflag & ~CSIZE) | CS7;
    tio.c_iflag |= IXON | IXOFF | IXANY | INPCK | ICRNL | INLCR;
    tio.c_oflag |= OPOST | ONLCR;
    tio.c_lflag |= ECHO | ICANON | ISIG | IEXTEN;
    ::cfsetispeed(&tio, B115200);
    ::cfsetospeed(&tio, B115200);
    ASSERT_EQ(::tcsetattr(pty.device(), TCSANOW, &tio), 0);
    const termios before = Attributes(pty.device());

    PortMapping mapping(2, pty.path());
    CSerial port;
    ASSERT_TRUE(port.Open(2, 9600));
    const termios after = Attributes(pty.device());

    EXPECT_EQ(::cfgetospeed(&after), B9600);
    EXPECT_EQ(::cfgetispeed(&after), B9600);
    EXPECT_EQ(after.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    const tcflag_t keptCflag = PARENB | PARODD | CSTOPB | CRTSCTS | CLOCAL | HUPCL;
    EXPECT_EQ(after.c_cflag & keptCflag, before.c_cflag & keptCflag);
    const tcflag_t keptIflag = IXON | IXOFF | IXANY | INPCK;
    EXPECT_EQ(after.c_iflag & keptIflag, before.c_iflag & keptIflag);
    EXPECT_EQ(after.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP), 0u);
    EXPECT_EQ(after.c_oflag & OPOST, 0u);
    EXPECT_EQ(after.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(after.c_cc[VMIN], 0);
    EXPECT_EQ(after.c_cc[VTIME], 0);
    EXPECT_EQ(after.c_cc[VSTART], before.c_cc[VSTART]);
    EXPECT_EQ(after.c_cc[VSTOP], before.c_cc[VSTOP]);
}

TEST(SerialOpen, SecondOpenTouchesNothing)
{
    Pty first;
    Pty second;
    PortMapping one(1, first.path());
    PortMapping two(2, second.path());
    CSerial port;
    ASSERT_TRUE(port.Open(1, 9600));
    const int open = OpenDescriptorCount();
    EXPECT_TRUE(port.Open(2, 19200));
    EXPECT_EQ(OpenDescriptorCount(), open);
    const termios kept = Attributes(first.device());
    EXPECT_EQ(::cfgetospeed(&kept), B9600);
    EXPECT_EQ(port.SendData("A", 1), 1);
    EXPECT_EQ(first.Read(1), "A");
    EXPECT_EQ(second.Drain(50), "");
}

TEST(SerialOpen, CloseAndDestructorReleaseTheDevice)
{
    Pty pty;
    PortMapping mapping(1, pty.path());
    const int before = OpenDescriptorCount();
    {
        CSerial port;
        ASSERT_TRUE(port.Open(1, 9600));
        EXPECT_EQ(OpenDescriptorCount(), before + 1);
        EXPECT_TRUE(port.Close());
        EXPECT_FALSE(port.IsOpened());
        EXPECT_EQ(OpenDescriptorCount(), before);
        ASSERT_TRUE(port.Open(1, 9600));
        EXPECT_EQ(OpenDescriptorCount(), before + 1);
    }
    EXPECT_EQ(OpenDescriptorCount(), before);

    // Nothing of the exclusive hold survives: another program gets the port.
    const int fd = ::open(pty.path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
}

TEST(SerialWrite, EveryByteArrivesUnchanged)
{
    Pty pty;
    PortMapping mapping(1, pty.path());
    CSerial port;
    ASSERT_TRUE(port.Open(1, 9600));

    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    all += "\r\n\n";
    EXPECT_EQ(port.SendData(all.data(), static_cast<int>(all.size())), static_cast<int>(all.size()));
    EXPECT_EQ(pty.Read(all.size()), all);
    EXPECT_EQ(pty.Drain(50), "");
    EXPECT_EQ(port.ReadDataWaiting(), 0) << "nothing written was echoed back";
}

TEST(SerialWrite, LengthsThatWriteNothing)
{
    Pty pty;
    PortMapping mapping(1, pty.path());
    CSerial port;
    ASSERT_TRUE(port.Open(1, 9600));
    EXPECT_EQ(port.SendData("abc", 0), 0);
    EXPECT_EQ(port.SendData("abc", -5), 0);
    EXPECT_EQ(pty.Drain(50), "");
    EXPECT_EQ(port.SendData(std::string("a\0b", 3).data(), 3), 3);
    EXPECT_EQ(pty.Read(3), std::string("a\0b", 3));
}

// The house sends XOFF while the device keeps XON/XOFF: the line takes
// nothing, and the write gives up after one byte's wait instead of waiting
// for every byte.
TEST(SerialWrite, StoppedLineFailsAfterOneByteWait)
{
    Pty pty;
    PortMapping mapping(1, pty.path());
    CSerial port;
    ASSERT_TRUE(port.Open(1, 9600));
    ASSERT_TRUE(Attributes(pty.device()).c_iflag & IXON);
    pty.Write("\x13");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    const std::string message(197, 'x');
    const auto start = Clock::now();
    const int sent = port.SendData(message.data(), 197);
    const double seconds = SecondsSince(start);
    EXPECT_LT(sent, 197);
    EXPECT_EQ(port.LastFailure().fault, SerialFault::TimedOut);
    EXPECT_GE(seconds, 0.9) << "a byte gets its full wait";
    EXPECT_LT(seconds, 30.0) << "the wait is per write, not per byte";
    EXPECT_EQ(port.ReadDataWaiting(), 0) << "XOFF is flow control, not data";

    // The house lets go: the port works again.
    pty.Write("\x11");
    pty.Drain(50);
    EXPECT_EQ(port.SendData("ok\n", 3), 3);
    EXPECT_EQ(pty.Read(3), "ok\n");
}

TEST(SerialWrite, HangUpDuringWriteFailsPromptly)
{
    Pty pty;
    PortMapping mapping(1, pty.path());
    CSerial port;
    ASSERT_TRUE(port.Open(1, 9600));
    pty.Write("\x13");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    std::thread house([&pty] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        pty.CloseMaster();
    });
    const std::string message(197, 'x');
    const auto start = Clock::now();
    const int sent = port.SendData(message.data(), 197);
    const double seconds = SecondsSince(start);
    house.join();
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(port.LastFailure().fault, SerialFault::LineLost);
    EXPECT_EQ(port.LastFailure().step, SerialStep::Write);
    EXPECT_LT(seconds, 0.9) << "a hang-up ends the write before its wait runs out";
    EXPECT_EQ(port.SendData("more", 4), 0) << "a dead line takes nothing";
    EXPECT_TRUE(port.Close());

    Pty next;
    PortMapping again(1, next.path());
    ASSERT_TRUE(port.Open(1, 9600));
    EXPECT_EQ(port.SendData("ok\n", 3), 3);
    EXPECT_EQ(next.Read(3), "ok\n");
}

TEST(SerialRead, ReadsOnlyWhatIsWaiting)
{
    Pty pty;
    PortMapping mapping(1, pty.path());
    CSerial port;
    ASSERT_TRUE(port.Open(1, 9600));

    char buffer[16] = {};
    const auto start = Clock::now();
    EXPECT_EQ(port.ReadData(buffer, sizeof buffer), 0);
    EXPECT_LT(SecondsSince(start), 0.5) << "a read never waits for data";

    pty.Write("hello\r\n");
    for (int i = 0; i < 100 && port.ReadDataWaiting() < 7; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(port.ReadDataWaiting(), 7);
    EXPECT_EQ(port.ReadData(buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "hel");
    EXPECT_EQ(port.ReadDataWaiting(), 4);
    EXPECT_EQ(port.ReadData(buffer, sizeof buffer), 4);
    EXPECT_EQ(std::string(buffer, 4), "lo\r\n") << "no CR/LF translation on input";
    EXPECT_EQ(port.ReadData(buffer, sizeof buffer), 0);
}
