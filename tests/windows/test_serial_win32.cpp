// The serial link on the Windows communications API, under Wine: serial.sh
// maps COM 5 to a velmo-house that takes everything, COM 6 to one that sent
// XOFF, COM 8 to a path that is not there and COM 9 and COM 12 to a plain
// file, and names the log of the first house in VELMO_HOUSE_LOG.

#include "serial/Serial.h"
#include "serial/SerialTexts.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// What the house on COM 5 has received so far, waiting up to 2 s for at
// least `bytes` of it.
std::string HouseLog(size_t bytes)
{
    const char* path = std::getenv("VELMO_HOUSE_LOG");
    std::string text;
    for (int i = 0; path != nullptr && i < 200; ++i)
    {
        std::ifstream in(path, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (text.size() >= bytes)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return text;
}

// A closed object writes, waits and reads nothing.
void ExpectClosedDoesNothing(CSerial& port)
{
    EXPECT_FALSE(port.IsOpened());
    EXPECT_TRUE(port.Close());
    EXPECT_EQ(port.SendData("x\n", 2), 0);
    EXPECT_FALSE(port.WaitAfterOpen(10));
    EXPECT_EQ(port.ReadDataWaiting(), 0);
    char buffer[4] = "###";
    EXPECT_EQ(port.ReadData(buffer, sizeof buffer), 0);
    EXPECT_EQ(buffer[0], '#');
}

const int kHouse = 5;
const int kStalled = 6;

}  // namespace

// Port n is the system's "COMn" whether the device map holds it or not:
// Open opens that device, and what it records names it.
TEST(SerialWin32, PortNumbersNameComDevices)
{
    for (const int n : {1, 9, 0, 12})
    {
        SCOPED_TRACE(n);
        CSerial port;
        port.Open(n, 9600);
        EXPECT_EQ(port.LastFailure().device, "COM" + std::to_string(n));
    }
}

// The device map's ports, by number (COM 9 before COM 12), each as PortFor
// gives it.
TEST(SerialWin32, ListedInNumberOrder)
{
    const std::vector<SerialPortInfo> ports = ListSerialPorts();
    std::vector<std::string> names;
    for (const SerialPortInfo& port : ports)
    {
        names.push_back(port.device);
        EXPECT_FALSE(port.description.empty()) << port.device;
    }
    const auto at = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    ASSERT_LT(at("COM9"), static_cast<long>(names.size()));
    ASSERT_LT(at("COM12"), static_cast<long>(names.size()));
    EXPECT_LT(at("COM5"), at("COM9"));
    EXPECT_LT(at("COM9"), at("COM12"));
    EXPECT_EQ(PortFor(12).device, "COM12");
    EXPECT_EQ(CSerial::PortInfo(12).description, ports[at("COM12")].description);
    EXPECT_EQ(PortFor(7).device, "") << "no device behind COM 7";
    EXPECT_EQ(PortFor(0).device, "");
}

// Every way of not getting a port leaves the object closed and nothing
// written, and says why.
TEST(SerialWin32, FailuresLeaveNothingOpen)
{
    const struct
    {
        const char* what;
        int port;
        SerialStep step;
        SerialFault fault;
    } cases[] = {
        {"port 0", 0, SerialStep::Open, SerialFault::NoDevice},
        {"a port with no device", 7, SerialStep::Open, SerialFault::NoDevice},
        // Wine opens a mapped port whose path is missing, or a plain file,
        // and then refuses the line settings.
        {"a port mapped to a missing path", 8, SerialStep::Configure, SerialFault::NotSerial},
        {"a port mapped to a plain file", 9, SerialStep::Configure, SerialFault::NotSerial},
        // Above COM 9 only the device namespace (\\.\COM12) opens the port.
        {"a port above 9 mapped to a plain file", 12, SerialStep::Configure, SerialFault::NotSerial},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CSerial port;
        EXPECT_FALSE(port.Open(c.port, 9600));
        EXPECT_FALSE(port.IsOpened());
        EXPECT_EQ(port.LastFailure().step, c.step);
        EXPECT_EQ(port.LastFailure().fault, c.fault) << DescribeFailure(port.LastFailure());
        EXPECT_EQ(port.LastFailure().port, c.port);
        EXPECT_EQ(port.LastFailure().device, "COM" + std::to_string(c.port));
        EXPECT_EQ(port.LastFailure().reason, serialtexts::FaultReason(c.fault));
        EXPECT_NE(port.LastFailure().code, 0);
        ExpectClosedDoesNothing(port);
    }
}

TEST(SerialWin32, ClosedObjectDoesNothing)
{
    CSerial port;
    ExpectClosedDoesNothing(port);
}

TEST(SerialWin32, WritesReachTheHouse)
{
    {
        CSerial port;
        ASSERT_TRUE(port.Open(kHouse, 9600)) << DescribeFailure(port.LastFailure());
        EXPECT_TRUE(port.IsOpened());
        EXPECT_TRUE(port.Open(kStalled, 1200)) << "an open object stays as it is";

        EXPECT_EQ(port.SendData("", 0), 0);
        EXPECT_EQ(port.SendData("x", -1), 0);
        const char data[] = "ab\0cd\n";
        EXPECT_EQ(port.SendData(data, 6), 6);
        EXPECT_FALSE(port.LastFailure());
        EXPECT_EQ(HouseLog(6), std::string(data, 6)) << "the bytes as they are, the zero byte too";

        // The house sends nothing: nothing waits and a read takes nothing.
        EXPECT_EQ(port.ReadDataWaiting(), 0);
        char buffer[8] = "#######";
        EXPECT_EQ(port.ReadData(buffer, sizeof buffer), 0);
        EXPECT_EQ(buffer[0], '#');

        EXPECT_TRUE(port.Close());
        ExpectClosedDoesNothing(port);

        ASSERT_TRUE(port.Open(kHouse, 9600)) << "and opens again";
    }
}

// The wait after the open watches a port that stays up and ends after its
// time; the port writes after it. Windows does not tell the port's USB
// vendor here, so no port waits unless asked.
TEST(SerialWin32, WaitAfterOpenThenWrites)
{
    CSerial port;
    ASSERT_TRUE(port.Open(kHouse, 9600)) << DescribeFailure(port.LastFailure());
    EXPECT_EQ(port.OpenedPort().device, "COM5");
    EXPECT_EQ(port.OpenedPort().usbVendor, 0);
    EXPECT_EQ(OpenWaitMs(port.OpenedPort(), -1), 0);
    const auto start = Clock::now();
    EXPECT_TRUE(port.WaitAfterOpen(200)) << DescribeFailure(port.LastFailure());
    EXPECT_GE(SecondsSince(start), 0.15) << "the wait ran its time (the system's clock ticks coarsely)";
    EXPECT_FALSE(port.LastFailure());
    EXPECT_EQ(port.SendData("waited\n", 7), 7);
    EXPECT_NE(HouseLog(13).find("waited\n"), std::string::npos);
    EXPECT_TRUE(port.Close());
}

// A line stopped by XOFF takes nothing: the first byte ends the write after
// its 1000 ms, nothing counts as sent, and Close does not wait.
TEST(SerialWin32, StoppedLineEndsTheWriteWithinASecond)
{
    CSerial port;
    ASSERT_TRUE(port.Open(kStalled, 9600)) << DescribeFailure(port.LastFailure());
    std::string message(196, 'x');
    message += '\n';
    const auto start = Clock::now();
    EXPECT_EQ(port.SendData(message.data(), static_cast<int>(message.size())), 0);
    const double took = SecondsSince(start);
    EXPECT_GE(took, 0.9);
    EXPECT_LT(took, 1.6);
    EXPECT_EQ(port.LastFailure().step, SerialStep::Write);
    EXPECT_EQ(port.LastFailure().fault, SerialFault::TimedOut);
    EXPECT_EQ(DescribeFailure(port.LastFailure()), "COM 6 (COM6): write: the line took nothing for 1000 ms");

    const auto closing = Clock::now();
    EXPECT_TRUE(port.Close());
    EXPECT_LT(SecondsSince(closing), 0.5);
}
