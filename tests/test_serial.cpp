// The serial link on real pseudo-terminals.

#include "serial/Delivery.h"
#include "serial/InterruptTimer.h"
#include "serial/Serial.h"
#include "system/UniqueFd.h"
#include "helpers.h"
#include "pty.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/ioctl.h>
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

// The port sends a short line whole, and the house reads it.
void ExpectSendsOk(CSerial& port, Pty& house)
{
    EXPECT_EQ(port.SendData("ok\n", 3), 3);
    EXPECT_EQ(house.Read(3), "ok\n");
}

// A port open as COM1 on a pseudo-terminal, whose other end is the house.
class OpenPort : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(port.Open(1, 9600)); }

    // Stops the line as the house's XOFF does: it takes nothing more.
    void StopLine() { ASSERT_EQ(::tcflow(pty.device(), TCOOFF), 0); }

    const std::string upload = std::string(protocol::kMessageLength, 'x');  // a line as long as an upload's

    Pty pty;
    PortMapping mapping{1, pty.path()};
    CSerial port;
};
using SerialWrite = OpenPort;
using SerialRead = OpenPort;

}  // namespace

// Without VELMO_COM<n>, port n is the n-th of the machine's serial ports, as
// the system lists them now; with it, the device it names.
TEST(SerialPath, PortNumbersMapToDevices)
{
    const std::vector<SerialPortInfo> ports = ListSerialPorts();
    for (int n = 1; n <= 9; ++n)
    {
        SCOPED_TRACE(n);
        const std::string expected = static_cast<size_t>(n) <= ports.size() ? ports[n - 1].device : "";
        EXPECT_EQ(CSerial::PortInfo(n).device, expected);
    }
    EXPECT_EQ(CSerial::PortInfo(0).device, "");
    EXPECT_EQ(CSerial::PortInfo(-1).device, "");

    PortMapping mapping(3, "/dev/ttyUSB0");
    EXPECT_EQ(CSerial::PortInfo(3).device, "/dev/ttyUSB0");
    EXPECT_EQ(CSerial::PortInfo(4).device, ports.size() >= 4 ? ports[3].device : "");
    PortMapping empty(2, "");
    EXPECT_EQ(CSerial::PortInfo(2).device, "") << "an empty setting names no device, never the machine's own port";

    // Open opens that device, and a failure names it.
    Pty pty;
    PortMapping named(5, pty.path());
    CSerial serial;
    ASSERT_TRUE(serial.Open(5, 9600));
    EXPECT_EQ(serial.OpenedPort().device, pty.path());
    CSerial none;
    EXPECT_FALSE(none.Open(2, 9600));
    EXPECT_EQ(none.LastFailure().device, "");
    EXPECT_EQ(none.LastFailure().fault, SerialFault::NoDevice);
}

TEST(SerialPath, NamedDeviceIsDescribedByTheVariableOrTheSystem)
{
    Pty pty;
    PortMapping mapping(4, pty.path());
    const SerialPortInfo named = CSerial::PortInfo(4);
    EXPECT_EQ(named.device, pty.path());
    EXPECT_EQ(named.description, "VELMO_COM4") << "a pseudo-terminal is no port of the machine";

    const std::vector<SerialPortInfo> ports = ListSerialPorts();
    if (ports.empty())
        return;
    PortMapping real(5, ports[0].device);
    EXPECT_EQ(CSerial::PortInfo(5).description, ports[0].description);
}

// The house's device is found by what stays with it, never by its place in
// the list: its stable link, else its adapter's identity.
TEST(HouseDevice, FoundFromAListing)
{
    using T = SerialTransport;
    const auto usb = [](const char* device, int vendor, int product, const char* serial, const char* link) {
        SerialPortInfo port;
        port.device = device;
        port.transport = T::Usb;
        port.usbVendor = vendor;
        port.usbProduct = product;
        port.usbSerial = serial;
        port.stableName = link;
        return port;
    };
    const SerialPortInfo uart = {"/dev/ttyS0", "ttyS0", T::OnBoard};
    const SerialPortInfo ftdiA = usb("/dev/ttyUSB0", 0x0403, 0x6001, "A1", "/dev/serial/by-id/usb-FTDI_A1");
    const SerialPortInfo ftdiB = usb("/dev/ttyUSB1", 0x0403, 0x6001, "B2", "/dev/serial/by-id/usb-FTDI_B2");
    const SerialPortInfo ch340 = usb("/dev/ttyUSB2", 0x1a86, 0x7523, "", "");
    const SerialPortInfo ftdiAMoved = usb("/dev/ttyUSB3", 0x0403, 0x6001, "A1", "/dev/serial/by-id/usb-FTDI_A1");
    const SerialPortInfo ch340Moved = usb("/dev/ttyUSB0", 0x1a86, 0x7523, "", "");

    HouseDevice byLink = RememberedDevice(ftdiA);
    EXPECT_EQ(byLink.path, "/dev/serial/by-id/usb-FTDI_A1") << "the stable name, not the ttyUSB number";
    EXPECT_EQ(byLink.usbSerial, "A1");
    EXPECT_EQ(RememberedDevice(uart).path, "/dev/ttyS0") << "no link: the device itself";
    EXPECT_EQ(RememberedDevice(uart).usbVendor, 0);
    EXPECT_FALSE(RememberedDevice(SerialPortInfo()).Remembered()) << "nothing at the entry: nothing remembered";
    const HouseDevice byPath = RememberedDevice(ch340);
    EXPECT_EQ(byPath.path, "/dev/ttyUSB2");

    const struct
    {
        const char* what;
        std::vector<SerialPortInfo> ports;
        HouseDevice device;
        std::string real;   // what the remembered path leads to now
        int found;
    } cases[] = {
        {"the link leads to it", {uart, ftdiA, ftdiB}, byLink, "/dev/ttyUSB0", 1},
        {"the link leads to it at another place", {uart, ftdiB, ftdiAMoved}, byLink, "/dev/ttyUSB3", 2},
        {"no link left, its serial number finds it", {uart, ftdiB, ftdiAMoved}, byLink, "", 2},
        {"the other one of its kind at its old path is not it", {uart, usb("/dev/ttyUSB0", 0x0403, 0x6001, "B2", "")},
         byLink, "/dev/ttyUSB0", -1},
        {"missing", {uart, ftdiB}, byLink, "", -1},
        {"a UART at its path", {uart, ftdiA}, RememberedDevice(uart), "/dev/ttyS0", 0},
        {"a UART that is not there", {ftdiA}, RememberedDevice(uart), "", -1},
        {"no serial number, the one of its kind elsewhere", {uart, ch340Moved, ftdiA}, byPath, "", 1},
        {"no serial number, another adapter at its old path and it elsewhere",
         {usb("/dev/ttyUSB2", 0x0403, 0x6001, "A9", ""), usb("/dev/ttyUSB4", 0x1a86, 0x7523, "", "")}, byPath,
         "/dev/ttyUSB2", 1},
        {"no serial number, two of its kind: neither", {ch340Moved, usb("/dev/ttyUSB5", 0x1a86, 0x7523, "", "")},
         byPath, "", -1},
        {"an FTDI is not the CH340 at its path", {ftdiA, usb("/dev/ttyUSB2", 0x0403, 0x6001, "A9", "")}, byPath,
         "/dev/ttyUSB2", -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FindDevice(c.ports, c.device, c.real), c.found);
    }
}

// On this machine's own devices: a device remembered at a link to a
// pseudo-terminal is found there; one that is gone is missing, and the
// entry's number does not stand in for it; a set VELMO_COM<n> is a choice
// by hand.
TEST(HouseDevice, FoundOrMissingOnThisMachine)
{
    Pty house;
    char folder[] = "/tmp/velmo-house-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string link = std::string(folder) + "/house";
    ASSERT_EQ(::symlink(house.path().c_str(), link.c_str()), 0);
    HouseDevice remembered;
    remembered.path = link;
    remembered.description = "Domek";

    HousePort found = FindHousePort(2, remembered);
    EXPECT_FALSE(found.missing);
    EXPECT_FALSE(found.byNumber);
    EXPECT_EQ(found.entry, 2) << "at no entry: the file's entry stays";
    EXPECT_EQ(found.port.device, link);
    EXPECT_EQ(found.remember, remembered) << "a name of the user's own stays as it is";

    Pty other;
    {
        PortMapping com4(4, house.path());
        found = FindHousePort(2, remembered);
        EXPECT_EQ(found.entry, 4) << "the entry that stands for it now";
        PortMapping com2(2, other.path());
        found = FindHousePort(2, remembered);
        EXPECT_TRUE(found.byNumber) << "VELMO_COM2 is a choice by hand";
        EXPECT_EQ(found.port.device, other.path());
        EXPECT_EQ(found.remember.path, other.path());
    }

    ASSERT_EQ(::unlink(link.c_str()), 0);
    PortMapping com3(3, other.path());
    const HousePort missing = FindHousePort(2, remembered);
    ASSERT_TRUE(missing.missing) << "never what another entry stands for instead";
    EXPECT_EQ(missing.port.device, "");
    EXPECT_EQ(missing.failure.fault, SerialFault::Missing);
    EXPECT_EQ(missing.failure.device, link);
    EXPECT_NE(missing.failure.reason.find("Adaptér domku \u201eDomek\u201c (" + link + ") není připojen"),
              std::string::npos)
        << missing.failure.reason;
    EXPECT_EQ(DescribeFailure(missing.failure).rfind("COM 2 (" + link + "): open: the house's device is not there", 0),
              0u)
        << DescribeFailure(missing.failure);

    // Nothing remembered: the entry's number, as it always was.
    const HousePort plain = FindHousePort(3, HouseDevice());
    EXPECT_TRUE(plain.byNumber);
    EXPECT_EQ(plain.port.device, other.path());
    EXPECT_EQ(plain.remember.path, other.path());
    ::rmdir(folder);
}

// The machine's own list, as libserialport gives it: real devices with a
// name, in order, and no pseudo-terminal among them. A listing in the
// order sysfs gives its entries comes out in the panel's order.
TEST(SerialPath, ListsTheMachinesPortsInOrder)
{
    Pty pty;
    const std::vector<SerialPortInfo> ports = ListSerialPorts();
    for (const SerialPortInfo& port : ports)
    {
        SCOPED_TRACE(port.device);
        EXPECT_EQ(port.device.rfind("/dev/", 0), 0u);
        EXPECT_NE(port.device, pty.path());
        EXPECT_FALSE(port.description.empty());
        EXPECT_EQ(::access(port.device.c_str(), F_OK), 0) << "the device exists";
        std::printf("serial port: %s (%s)\n", port.device.c_str(), port.description.c_str());
    }
    // The machine's ports listed the other way round come back in its order.
    const std::vector<SerialPortInfo> ordered = OrderSerialPorts({ports.rbegin(), ports.rend()});
    ASSERT_EQ(ordered.size(), ports.size());
    for (size_t i = 0; i < ports.size(); ++i)
        EXPECT_EQ(ordered[i].device, ports[i].device);
    using T = SerialTransport;
    const std::vector<SerialPortInfo> listed = {
        {"/dev/ttyACM0", "Arduino Uno", T::Usb}, {"/dev/ttyS10", "ttyS10", T::OnBoard},
        {"/dev/ttyS1", "ttyS1", T::OnBoard},     {"/dev/ttyUSB1", "CP2102", T::Usb},
        {"/dev/rfcomm0", "rfcomm0", T::Bluetooth}, {"/dev/ttyS2", "ttyS2", T::OnBoard},
        {"/dev/ttyUSB0", "FT232R USB UART", T::Usb}, {"/dev/ttyS0", "ttyS0", T::OnBoard},
    };
    std::vector<std::string> order;
    for (const SerialPortInfo& port : OrderSerialPorts(listed))
        order.push_back(port.device);
    EXPECT_EQ(order, (std::vector<std::string>{"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS10", "/dev/ttyUSB0",
                                               "/dev/ttyUSB1", "/dev/ttyACM0", "/dev/rfcomm0"}));
    for (const SerialPortInfo& port : ports)
        if (port.device.rfind("/dev/ttyS", 0) == 0)
        {
            EXPECT_EQ(port.transport, SerialTransport::OnBoard) << port.device;
        }
}

TEST(SerialPath, OrderOnBoardThenUsbByName)
{
    using T = SerialTransport;
    const struct
    {
        const char* what;
        std::vector<SerialPortInfo> in;
        std::vector<std::string> out;
    } cases[] = {
        {"nothing", {}, {}},
        {"on-board before USB, whatever the listing order",
         {{"/dev/ttyUSB0", "FT232R USB UART", T::Usb}, {"/dev/ttyS0", "ttyS0", T::OnBoard}},
         {"/dev/ttyS0", "/dev/ttyUSB0"}},
        {"numbers compare as numbers",
         {{"/dev/ttyS10", "", T::OnBoard}, {"/dev/ttyS2", "", T::OnBoard}, {"/dev/ttyS1", "", T::OnBoard}},
         {"/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS10"}},
        {"ttyUSB before ttyACM before other USB names",
         {{"/dev/ttyACM0", "", T::Usb}, {"/dev/ttyXRUSB0", "", T::Usb}, {"/dev/ttyUSB11", "", T::Usb},
          {"/dev/ttyUSB2", "", T::Usb}, {"/dev/ttyACM1", "", T::Usb}},
         {"/dev/ttyUSB2", "/dev/ttyUSB11", "/dev/ttyACM0", "/dev/ttyACM1", "/dev/ttyXRUSB0"}},
        {"Bluetooth and the rest last",
         {{"/dev/rfcomm0", "", T::Bluetooth}, {"/dev/ttyX0", "", T::Other}, {"/dev/ttyUSB0", "", T::Usb},
          {"/dev/ttyAMA0", "", T::OnBoard}},
         {"/dev/ttyAMA0", "/dev/ttyUSB0", "/dev/rfcomm0", "/dev/ttyX0"}},
        {"on-board ports of several names",
         {{"/dev/ttyS1", "", T::OnBoard}, {"/dev/ttyAMA0", "", T::OnBoard}, {"/dev/ttyS0", "", T::OnBoard}},
         {"/dev/ttyAMA0", "/dev/ttyS0", "/dev/ttyS1"}},
        {"leading zeros", {{"/dev/ttyS010", "", T::OnBoard}, {"/dev/ttyS9", "", T::OnBoard}},
         {"/dev/ttyS9", "/dev/ttyS010"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<std::string> got;
        for (const SerialPortInfo& port : OrderSerialPorts(c.in))
            got.push_back(port.device);
        EXPECT_EQ(got, c.out);
    }
    // The descriptions travel with their devices.
    const auto ordered = OrderSerialPorts({{"/dev/ttyUSB0", "FT232R USB UART", T::Usb}, {"/dev/ttyS0", "ttyS0", T::OnBoard}});
    ASSERT_EQ(ordered.size(), 2u);
    EXPECT_EQ(ordered[1].description, "FT232R USB UART");
}

TEST(SerialFailureText, NamesPortDeviceStepAndReason)
{
    SerialFailure failure;
    failure.port = 1;
    failure.device = "/dev/ttyUSB0";
    failure.step = SerialStep::Open;
    failure.fault = SerialFault::NoAccess;
    failure.code = EACCES;
    failure.system = "Permission denied";
    EXPECT_EQ(DescribeFailure(failure), "COM 1 (/dev/ttyUSB0): open: Permission denied");

    failure = SerialFailure();
    failure.step = SerialStep::Open;
    failure.fault = SerialFault::NoDevice;
    failure.system = "no such port";
    EXPECT_EQ(DescribeFailure(failure), "COM 0 (no device): open: no such port");
}

// What each terminal needs after the drain, by the bus and driver that
// sysfs names for it: nothing where the driver asks the adapter at the drain
// or there is no adapter, the adapter asked after its chip's time where
// setting the modem lines reaches it, else the settle time.
TEST(Delivery, AfterTheDrainByBusAndDriver)
{
    const struct
    {
        const char* bus;
        const char* driver;
        int settleMs;
        bool confirm;
        int chipBufferBytes;
    } cases[] = {
        {"usb-serial", "ftdi_sio", 0, false, 0},   // asks the adapter itself
        {"usb-serial", "cp210x", 0, false, 0},
        {"usb-serial", "ch341-uart", 0, true, -1}, // the ch341 module's; the CH340's buffer is not known
        {"usb-serial", "ch341", 700, false, 0},    // the module's name is no driver's
        {"usb-serial", "pl2303", 0, true, 256},
        {"usb", "cdc_acm", 700, false, 0},
        {"usb", "ftdi_sio", 0, false, 0},
        {"usb-serial", "option", 700, false, 0},   // any other USB driver settles
        {"platform", "serial8250", 0, false, 0},   // an on-board UART
        {"platform", "pl2303", 0, false, 0},       // a driver's name off USB means nothing
        {"pnp", "serial", 0, false, 0},
        {"", "", 0, false, 0},                     // a pseudo-terminal
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.bus) + " " + c.driver);
        const delivery::AfterDrain after = delivery::AfterDrainFor(c.bus, c.driver);
        EXPECT_EQ(after.settleMs, c.settleMs);
        EXPECT_EQ(delivery::SettleMs(c.bus, c.driver), c.settleMs);
        EXPECT_EQ(after.confirm, c.confirm);
        EXPECT_EQ(after.chipBufferBytes, c.chipBufferBytes);
    }
    EXPECT_EQ(delivery::kUsbSettleMs, 700);
}

// The chip's time after the drain: the wire time of what it may hold, the
// whole message where its buffer is not known, in whole ms rounded up.
TEST(Delivery, ChipHoldsItsBufferOrTheMessage)
{
    const struct
    {
        int written, bufferBytes, charBits, baud;
        long long ms;
    } cases[] = {
        {197, -1, 10, 9600, 206},    // 205.2 ms: the whole message, rounded up
        {197, 256, 10, 9600, 206},   // it all fits the buffer
        {1000, 256, 10, 9600, 267},  // a full buffer: 266.7 ms
        {1000, -1, 10, 9600, 1042},
        {96, -1, 10, 9600, 100},     // exactly 100 ms stays 100
        {197, 0, 10, 9600, 0},       // no buffer
        {0, -1, 10, 9600, 0},
        {197, -1, 11, 9600, 226},    // with a parity bit: 225.7 ms
        {1, -1, 10, 0, 10000},       // no speed counts as 1 Bd
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.written) + " bytes, buffer " + std::to_string(c.bufferBytes));
        EXPECT_EQ(delivery::HoldMs(c.written, c.bufferBytes, c.charBits, c.baud), c.ms);
    }
}

// What counts as sent, from what the driver said; never more than provably
// left.
TEST(Delivery, SentFromTheFacts)
{
    const struct
    {
        const char* what;
        int written, outOfQueue;
        bool drained, transmitterHolds, lineLost;
        int sent;
        bool needsAnswer;
    } cases[] = {
        {"drained", 197, 150, true, false, false, 197, false},
        {"drained, more out of the queue than written", 197, 198, true, false, false, 197, false},
        {"drained, nothing out of the queue at the looks", 197, 0, true, false, false, 197, false},
        {"short: what left the queue", 197, 150, false, false, false, 150, true},
        {"short: nothing left the queue", 197, 0, false, false, false, 0, false},
        {"short: one byte left the queue", 197, 1, false, false, false, 1, true},
        {"short: all of it out of the queue", 197, 197, false, false, false, 197, true},
        {"short: one more out of the queue than written", 197, 198, false, false, false, 197, true},
        {"short: less than none out of the queue", 197, -1, false, false, false, 0, false},
        {"one byte written, one out of the queue", 1, 1, false, false, false, 1, true},
        {"short while the transmitter holds bytes", 197, 150, false, true, false, 0, false},
        {"the line lost", 197, 150, false, false, true, 0, false},
        {"the line lost after the drain", 197, 197, true, false, true, 0, false},
        {"nothing written", 0, 0, false, false, false, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        delivery::SendFacts facts;
        facts.written = c.written;
        facts.outOfQueue = c.outOfQueue;
        facts.drained = c.drained;
        facts.transmitterHolds = c.transmitterHolds;
        facts.lineLost = c.lineLost;
        EXPECT_EQ(delivery::Sent(facts), c.sent);
        EXPECT_EQ(delivery::NeedsAnswer(facts), c.needsAnswer);
    }
}

// The drain may take the wire time of what is queued, plus one byte's wait.
TEST(Delivery, DrainBudgetIsTheWireTimeAndOneByteWait)
{
    EXPECT_EQ(delivery::DrainBudgetMs(197, 10, 9600, 1000), 1205) << "205.2 ms on the wire, whole ms";
    EXPECT_EQ(delivery::DrainBudgetMs(96, 11, 9600, 1000), 1110);
    EXPECT_EQ(delivery::DrainBudgetMs(0, 10, 9600, 1000), 1000);
    EXPECT_EQ(delivery::DrainBudgetMs(1, 10, 0, 1000), 11000) << "no speed counts as 1 Bd";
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
    LockHolder other(held.path());
    ASSERT_TRUE(other.holds());

    const struct
    {
        const char* what;
        int port;
        std::string path;
        int baud;
        SerialStep step;
        SerialFault fault;
        const char* reason;   // the port's own, for the user
    } cases[] = {
        {"port 0", 0, "", 9600, SerialStep::Open, SerialFault::NoDevice, "Port nebyl nalezen: zařízení neexistuje."},
        {"missing path", 5, "/dev/velmo-no-such-device", 9600, SerialStep::Open, SerialFault::NoDevice,
         "Port nebyl nalezen: zařízení neexistuje."},
        {"regular file", 5, file, 9600, SerialStep::Open, SerialFault::NotSerial, "Zařízení není sériový port."},
        {"/dev/null", 5, "/dev/null", 9600, SerialStep::Open, SerialFault::NotSerial, "Zařízení není sériový port."},
        {"pseudo-terminal master", 5, "/dev/ptmx", 9600, SerialStep::Open, SerialFault::NotSerial,
         "Zařízení není sériový port."},
        {"held by another program", 5, held.path(), 9600, SerialStep::Lock, SerialFault::InUse,
         "Port používá jiný program."},
        {"unsupported speed", 5, free.path(), 12345, SerialStep::Configure, SerialFault::Unsupported,
         "Port nepodporuje rychlost 9600 Bd s 8 datovými bity."},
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
        EXPECT_EQ(port.LastFailure().reason, c.reason);
        EXPECT_EQ(OpenDescriptorCount(), before);
        EXPECT_TRUE(port.Close());
        EXPECT_EQ(port.SendData("x\n", 2), 0);
        EXPECT_EQ(port.ReadDataWaiting(), 0);
        char buffer[4];
        EXPECT_EQ(port.ReadData(buffer, sizeof buffer), 0);
    }
    EXPECT_EQ(held.Drain(50), "");

    ::unlink(file);
}

// The reason goes to the log and under the box as the system says it in
// English, whatever the user's locale.
TEST(SerialOpen, ReasonIsEnglishUnderCzechSettings)
{
    ScopedLocale czech(LC_ALL, kCzechLocale);
    ASSERT_TRUE(czech.ok()) << "the cs_CZ.UTF-8 locale is not installed";
    ASSERT_STRNE(std::strerror(ENOENT), "No such file or directory") << "the system has no Czech texts";
    PortMapping mapping(5, "/dev/velmo-no-such-device");
    CSerial port;
    EXPECT_FALSE(port.Open(5, 9600));
    EXPECT_EQ(DescribeFailure(port.LastFailure()),
              "COM 5 (/dev/velmo-no-such-device): open: No such file or directory");
}

TEST(SerialOpen, ClosedObjectDoesNothing)
{
    CSerial port;
    EXPECT_FALSE(port.IsOpened());
    EXPECT_TRUE(port.Close());
    EXPECT_TRUE(port.Close());
    EXPECT_EQ(port.SendData("abc", 3), 0);
    EXPECT_EQ(port.ReadDataWaiting(), 0);
    EXPECT_FALSE(port.WaitAfterOpen(10));
}

// Arduino's own boards restart as their port opens and get the wait unless
// one is chosen; every other device waits only when asked.
TEST(SerialWait, DefaultByTheDevicesVendor)
{
    const struct
    {
        int vendor;
        int chosen;
        int wait;
        bool restarts;
    } cases[] = {
        {0x2341, -1, 2000, true},  {0x2A03, -1, 2000, true}, {0x2341, 0, 0, true},
        {0x2A03, 4000, 4000, true}, {0x1a86, -1, 0, false},  {0x0403, -1, 0, false},
        {0, -1, 0, false},          {0x1a86, 2000, 2000, false}, {0, 5000, 5000, false},
        {0, 5001, 0, false},        {0x2341, 5001, 2000, true},  {0x2342, -1, 0, false},
        {0x2A02, -1, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.vendor) + " " + std::to_string(c.chosen));
        SerialPortInfo port;
        port.usbVendor = c.vendor;
        EXPECT_EQ(OpenWaitMs(port, c.chosen), c.wait);
        EXPECT_EQ(RestartsOnOpen(port), c.restarts);
    }
}

// The wait on a line already hung up ends at once with the lost line; on a
// line that stays up it returns true, and the port still writes after it.
TEST(SerialWait, WatchesTheLine)
{
    Pty pty;
    PortMapping mapping(1, pty.path());
    CSerial port;
    ASSERT_TRUE(port.Open(1, 9600));
    EXPECT_EQ(port.OpenedPort().device, pty.path());
    EXPECT_EQ(port.OpenedPort().usbVendor, 0);
    EXPECT_TRUE(port.WaitAfterOpen(20));
    EXPECT_FALSE(port.LastFailure());
    ExpectSendsOk(port, pty);

    pty.CloseMaster();
    const auto start = Clock::now();
    EXPECT_FALSE(port.WaitAfterOpen(kMaxOpenWaitMs));
    EXPECT_LT(SecondsSince(start), 4.0) << "a hung-up line ends the wait";
    EXPECT_EQ(port.LastFailure().fault, SerialFault::LineLost);
    EXPECT_EQ(port.LastFailure().step, SerialStep::Wait);
    EXPECT_EQ(DescribeFailure(port.LastFailure()), "COM 1 (" + pty.path() + "): wait after open: the line hung up");
    EXPECT_TRUE(port.Close());
}

// Raw bytes at the asked speed; stop bits, flow control, CLOCAL and HUPCL
// as the device had them. A pseudo-terminal always has 8 data bits and no
// parity, whatever is asked of it, so the character size and the parity
// are tried on real UARTs (the driver guest), not here.
TEST(SerialOpen, SetsRawBytesAndKeepsLineSettings)
{
    Pty pty;
    termios tio = Attributes(pty.device());
    tio.c_cflag |= CSTOPB | CRTSCTS | HUPCL;
    tio.c_cflag &= ~CLOCAL;
    tio.c_iflag |= IXON | IXOFF | IXANY | INPCK | ICRNL | INLCR;
    tio.c_oflag |= OPOST | ONLCR;
    tio.c_lflag |= ECHO | ICANON | ISIG | IEXTEN;
    tio.c_cc[VSTART] = 0x01;
    tio.c_cc[VSTOP] = 0x02;
    ::cfsetispeed(&tio, B115200);
    ::cfsetospeed(&tio, B115200);
    ASSERT_EQ(::tcsetattr(pty.device(), TCSANOW, &tio), 0);
    const termios before = Attributes(pty.device());
    // What is checked below as kept must really have been set.
    const tcflag_t keptCflag = CSTOPB | CRTSCTS | CLOCAL | HUPCL;
    const tcflag_t keptIflag = IXON | IXOFF | IXANY | INPCK;
    ASSERT_EQ(before.c_cflag & keptCflag, CSTOPB | CRTSCTS | HUPCL);
    ASSERT_EQ(before.c_iflag & keptIflag, keptIflag);
    ASSERT_EQ(::cfgetospeed(&before), B115200);
    ASSERT_NE(before.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    ASSERT_NE(before.c_oflag & OPOST, 0u);

    PortMapping mapping(2, pty.path());
    CSerial port;
    ASSERT_TRUE(port.Open(2, 9600));
    const termios after = Attributes(pty.device());

    EXPECT_EQ(::cfgetospeed(&after), B9600);
    EXPECT_EQ(::cfgetispeed(&after), B9600);
    EXPECT_EQ(after.c_cflag & keptCflag, before.c_cflag & keptCflag);
    EXPECT_EQ(after.c_iflag & keptIflag, before.c_iflag & keptIflag);
    EXPECT_EQ(after.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP), 0u);
    EXPECT_EQ(after.c_oflag & OPOST, 0u);
    EXPECT_EQ(after.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(after.c_cc[VMIN], 0);
    EXPECT_EQ(after.c_cc[VTIME], 0);
    EXPECT_EQ(after.c_cc[VSTART], 0x01);
    EXPECT_EQ(after.c_cc[VSTOP], 0x02);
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

    // Nothing of the lock survives: another program can take it.
    const int fd = ::open(pty.path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
}

// Open's exclusive mode (TIOCEXCL) keeps out everyone but root while the port
// is open, and is given up on every way out: an Open that fails after it, and
// Close. The pseudo-terminal's own descriptor keeps the device open all the
// while, as a terminal program would.
TEST(SerialExclusive, HeldWhileOpenAndGivenUpOnEveryWayOut)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root is not kept out by the exclusive mode; the suite's non-root run checks it";
    Pty pty;
    PortMapping mapping(1, pty.path());
    const auto openError = [&pty] {
        const int fd = ::open(pty.path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        const int error = fd < 0 ? errno : 0;
        if (fd >= 0)
            ::close(fd);
        return error;
    };
    ASSERT_EQ(openError(), 0);

    CSerial port;
    EXPECT_FALSE(port.Open(1, 12345));
    EXPECT_EQ(port.LastFailure().step, SerialStep::Configure);
    EXPECT_EQ(openError(), 0) << "a failed Open leaves the device open to others";

    ASSERT_TRUE(port.Open(1, 9600));
    EXPECT_EQ(openError(), EBUSY) << "held while open";
    EXPECT_TRUE(port.Close());
    EXPECT_EQ(openError(), 0) << "free after Close";
}

// Close bounds its wait with a timer and a signal of its own: the timer does
// not outlive it, the thread's signal mask is as before, and the signal's
// handler stays (installed once for the process), so a late signal is harmless.
TEST(SerialOpen, CloseLeavesNoTimerBehindAndItsSignalHarmless)
{
    const auto timers = [] {
        std::ifstream list("/proc/self/timers");
        int count = 0;
        for (std::string line; std::getline(list, line);)
            count += line.rfind("ID:", 0) == 0;
        return count;
    };
    const auto blocked = [] {
        sigset_t mask;
        sigemptyset(&mask);
        pthread_sigmask(SIG_SETMASK, nullptr, &mask);
        return sigismember(&mask, InterruptTimer::Signal());
    };
    const int timersBefore = timers();
    const int blockedBefore = blocked();

    Pty pty;
    PortMapping mapping(1, pty.path());
    CSerial port;
    ASSERT_TRUE(port.Open(1, 9600));
    EXPECT_EQ(port.SendData("ok\n", 3), 3);
    const auto start = Clock::now();
    EXPECT_TRUE(port.Close());
    EXPECT_LT(SecondsSince(start), 0.5) << "nothing queued: nothing to wait for";
    EXPECT_EQ(pty.Read(3), "ok\n") << "what was sent is not flushed away at Close";

    struct sigaction after;
    ASSERT_EQ(::sigaction(InterruptTimer::Signal(), nullptr, &after), 0);
    EXPECT_NE(after.sa_handler, SIG_DFL) << "the default action would end the process";
    EXPECT_NE(after.sa_handler, SIG_IGN);
    EXPECT_EQ(after.sa_flags & SA_RESTART, 0) << "an interrupted call must return";
    EXPECT_EQ(blocked(), blockedBefore);
    EXPECT_EQ(timers(), timersBefore);
    EXPECT_EQ(::raise(InterruptTimer::Signal()), 0);
}

TEST_F(SerialWrite, EveryByteArrivesUnchanged)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    all += "\r\n\n";
    EXPECT_EQ(port.SendData(all.data(), static_cast<int>(all.size())), static_cast<int>(all.size()));
    EXPECT_EQ(pty.Read(all.size()), all);
    EXPECT_EQ(pty.Drain(50), "");
    EXPECT_EQ(port.ReadDataWaiting(), 0) << "nothing written was echoed back";
}

TEST_F(SerialWrite, LengthsThatWriteNothing)
{
    EXPECT_EQ(port.SendData("abc", 0), 0);
    EXPECT_EQ(port.SendData("abc", -5), 0);
    EXPECT_EQ(pty.Drain(50), "");
    EXPECT_EQ(port.SendData(std::string("a\0b", 3).data(), 3), 3);
    EXPECT_EQ(pty.Read(3), std::string("a\0b", 3));
}

// The line is stopped (as the house's XOFF stops it): it takes nothing, and
// the write gives up after one byte's wait instead of waiting for every
// byte.
TEST_F(SerialWrite, StoppedLineFailsAfterOneByteWait)
{
    ASSERT_NO_FATAL_FAILURE(StopLine());

    const auto start = Clock::now();
    const int sent = port.SendData(upload.data(), protocol::kMessageLength);
    const double seconds = SecondsSince(start);
    EXPECT_EQ(sent, 0) << "a line that takes nothing sends nothing";
    EXPECT_EQ(port.LastFailure().fault, SerialFault::TimedOut);
    EXPECT_GE(seconds, 0.9) << "a byte gets its full wait";
    EXPECT_LT(seconds, 2.0) << "one wait of 1 s for the write, not one for each byte";

    // The line runs again: the port works again.
    ASSERT_EQ(::tcflow(pty.device(), TCOON), 0);
    pty.Drain(50);
    ExpectSendsOk(port, pty);
}

TEST_F(SerialWrite, HangUpDuringWriteFailsPromptly)
{
    ASSERT_NO_FATAL_FAILURE(StopLine());

    int sent;
    double seconds;
    {
        HangUpOnWait house(pty);
        const auto start = Clock::now();
        sent = port.SendData(upload.data(), protocol::kMessageLength);
        seconds = SecondsSince(start);
        EXPECT_TRUE(house.waited()) << "the line was hung up while the write waited";
    }
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(port.LastFailure().fault, SerialFault::LineLost);
    EXPECT_EQ(port.LastFailure().step, SerialStep::Write);
    EXPECT_LT(seconds, 0.9) << "a hang-up ends the write before its wait runs out";
    EXPECT_EQ(port.SendData("more", 4), 0) << "a dead line takes nothing";
    EXPECT_TRUE(port.Close());

    Pty next;
    PortMapping again(1, next.path());
    ASSERT_TRUE(port.Open(1, 9600));
    ExpectSendsOk(port, next);
}

// The house reads nothing, the pseudo-terminal's buffer fills (its queue
// still says 0 queued), and the house goes away: what sat unread went with
// it, so nothing counts as sent, however much the device had taken.
TEST_F(SerialWrite, LostLineCountsNothingTaken)
{
    bool full = false;
    std::thread house([this, &full] {
        // Wait for the buffer to take no more, then hang up.
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (!full && Clock::now() < deadline)
        {
            pollfd pfd = {pty.device(), POLLOUT, 0};
            full = ::poll(&pfd, 1, 1) == 0;
        }
        pty.CloseMaster();
    });
    const std::string message(256 * 1024, 'x');
    const int sent = port.SendData(message.data(), static_cast<int>(message.size()));
    house.join();
    ASSERT_TRUE(full) << "the buffer never filled";
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(port.LastFailure().fault, SerialFault::LineLost);
    EXPECT_EQ(port.LastFailure().step, SerialStep::Write);
}

TEST_F(SerialRead, ReadsOnlyWhatIsWaiting)
{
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

// The advisory lock Open takes is exclusive: while the port is open, another
// program's descriptor of the device gets no lock on it, neither shared nor
// exclusive (root included, whom TIOCEXCL does not keep out), and a shared
// lock held by another program keeps Open out as an exclusive one does.
TEST(SerialExclusive, LockKeepsOutSharedAndExclusiveLockers)
{
    Pty pty;
    PortMapping mapping(1, pty.path());
    // Opened before the port, so that TIOCEXCL lets it in as any user.
    UniqueFd other(::open(pty.path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_GE(other.get(), 0) << std::strerror(errno);

    {
        CSerial port;
        ASSERT_TRUE(port.Open(1, 9600)) << DescribeFailure(port.LastFailure());
        const struct
        {
            const char* what;
            int operation;
        } locks[] = {{"shared", LOCK_SH | LOCK_NB}, {"exclusive", LOCK_EX | LOCK_NB}};
        for (const auto& lock : locks)
        {
            SCOPED_TRACE(lock.what);
            errno = 0;
            EXPECT_EQ(::flock(other.get(), lock.operation), -1) << "the lock was granted while the port is open";
            EXPECT_EQ(errno, EWOULDBLOCK) << std::strerror(errno);
            ::flock(other.get(), LOCK_UN);
        }
        EXPECT_TRUE(port.Close());
    }

    ASSERT_EQ(::flock(other.get(), LOCK_SH | LOCK_NB), 0) << "free after Close: " << std::strerror(errno);
    CSerial port;
    EXPECT_FALSE(port.Open(1, 9600)) << "opened while another program holds a shared lock";
    EXPECT_EQ(port.LastFailure().step, SerialStep::Lock);
    EXPECT_EQ(port.LastFailure().fault, SerialFault::InUse);
    EXPECT_EQ(::flock(other.get(), LOCK_UN), 0);
    EXPECT_TRUE(port.Open(1, 9600)) << "free once the other program lets go: " << DescribeFailure(port.LastFailure());
}

// An empty VELMO_COM<n> is a mistake in the setting, not "use the machine's
// port": the port stands for no device, and both the tooltip's text and the
// failure name the variable.
TEST(SerialPath, EmptyVariableIsRefusedNamingIt)
{
    PortMapping empty(1, "");
    const SerialPortInfo info = CSerial::PortInfo(1);
    EXPECT_EQ(info.device, "");
    EXPECT_NE(info.description.find("VELMO_COM1"), std::string::npos) << info.description;

    CSerial port;
    EXPECT_FALSE(port.Open(1, 9600));
    EXPECT_FALSE(port.IsOpened());
    EXPECT_EQ(port.LastFailure().step, SerialStep::Open);
    EXPECT_EQ(port.LastFailure().fault, SerialFault::NoDevice);
    EXPECT_EQ(DescribeFailure(port.LastFailure()), "COM 1 (no device): open: VELMO_COM1 is set but empty");
}

// Another program holds the line in exclusive mode (TIOCEXCL), as a terminal
// program does that takes no lock. The kernel lets root open it all the
// same: the port refuses it for root as for anyone, and the other program's
// hold is still there afterwards. The port's own hold is set while it is
// open and given up at Close.
TEST(SerialExclusive, AnotherProgramsHoldIsRefusedAndKept)
{
    Pty pty;
    PortMapping mapping(1, pty.path());
    const auto held = [&pty] {
        int state = 0;
        EXPECT_EQ(::ioctl(pty.device(), TIOCGEXCL, &state), 0);
        return state != 0;
    };
    ASSERT_EQ(::ioctl(pty.device(), TIOCEXCL), 0);
    ASSERT_TRUE(held());

    const int before = OpenDescriptorCount();
    CSerial port;
    EXPECT_FALSE(port.Open(1, 9600));
    EXPECT_FALSE(port.IsOpened());
    EXPECT_EQ(port.LastFailure().fault, SerialFault::InUse);
    if (::geteuid() == 0)
    {
        EXPECT_EQ(DescribeFailure(port.LastFailure()), "COM 1 (" + pty.path() + "): lock: in use by another program");
    }
    else
    {
        EXPECT_EQ(port.LastFailure().code, EBUSY) << "the kernel keeps everyone else out at the open";
    }
    EXPECT_EQ(OpenDescriptorCount(), before);
    EXPECT_TRUE(port.Close());
    EXPECT_EQ(port.SendData("x\n", 2), 0);
    EXPECT_TRUE(held()) << "the other program's hold survives";
    EXPECT_EQ(pty.Drain(50), "") << "nothing was written";

    ASSERT_EQ(::ioctl(pty.device(), TIOCNXCL), 0);
    ASSERT_TRUE(port.Open(1, 9600)) << DescribeFailure(port.LastFailure());
    EXPECT_TRUE(held()) << "held while open";
    EXPECT_TRUE(port.Close());
    EXPECT_FALSE(held()) << "its own hold given up at Close";
}
