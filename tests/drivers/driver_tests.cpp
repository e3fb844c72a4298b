// The serial class on real kernel drivers: cases run in the test guest (see
// guest.h) as root and as a user in group dialout. Each case sets what the
// line does from the host, runs the class as the upload does (Open at 9600,
// SendData, Close) in the guest, and checks what the class returned against
// what the device took.
//
//   driver_tests GUEST_DIR [gtest options]

#include "guest.h"

#include "house/Protocol.h"
#include "settings/Settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <termios.h>

namespace
{

using Clock = std::chrono::steady_clock;

std::string g_guestDir;
std::unique_ptr<Guest> g_guest;

// The host end of a port under test: what it sends to the guest and what it
// took from it.
struct HostEnd
{
    std::function<bool(const std::string&)> write;
    std::function<std::string()> taken;   // after every byte already sent has arrived
    std::function<bool(size_t, int)> waitTaken;
    std::function<void()> clear;
};

HostEnd Host(Stream& stream)
{
    return {[&stream](const std::string& b) { return stream.Write(b); },
            [&stream] {
                stream.Settle();
                return stream.Data();
            },
            [&stream](size_t n, int ms) { return stream.WaitSize(n, ms); }, [&stream] { stream.Clear(); }};
}

HostEnd Host(RedirAdapter& redir)
{
    return {[&redir](const std::string& b) {
                redir.Receive(b);
                return true;
            },
            [&redir] {
                const std::vector<unsigned char> t = redir.Taken();
                return std::string(t.begin(), t.end());
            },
            [&redir](size_t n, int ms) { return redir.WaitTaken(n, ms); }, [&redir] { redir.ClearTaken(); }};
}

// A case line's value of `key` ("n=197" gives 197 for "n"); -1 if absent.
double Number(const std::string& line, const std::string& key)
{
    const std::string mark = " " + key + "=";
    const size_t at = line.find(mark);
    if (at == std::string::npos)
        return -1;
    return std::atof(line.c_str() + at + mark.size());
}

std::string Word(const std::string& line, const std::string& key)
{
    const std::string mark = " " + key + "=";
    const size_t at = line.find(mark);
    if (at == std::string::npos)
        return std::string();
    const size_t start = at + mark.size();
    return line.substr(start, line.find(' ', start) - start);
}

std::string Bytes(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += static_cast<char>(i & 0xff);
    return s;
}

std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (unsigned char c : bytes)
    {
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

std::string Ms(double ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", ms);
    return text;
}

std::string UploadLine(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += static_cast<char>(i + 1 == n ? '\n' : 'A' + i % 26);
    return s;
}

// The text after "@@ PREFIX " of each console line that starts so, in order.
std::vector<std::string> ConsoleLines(const std::string& prefix)
{
    std::vector<std::string> found;
    const std::string console = g_guest->Console();
    const std::string mark = "@@ " + prefix + " ";
    for (size_t at = console.find(mark); at != std::string::npos; at = console.find(mark, at + 1))
    {
        const size_t start = at + mark.size();
        std::string text = console.substr(start, console.find('\n', start) - start);
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        found.push_back(text);
    }
    return found;
}

// One run of the class in the guest, step by step.
class GuestRun
{
public:
    // Starts the run; the user is "root" or "dialout". With a `wait` the
    // run waits after the open as the upload does: "default" as the device
    // asks, a number as the settings file asks.
    GuestRun(const std::string& user, const std::string& path, int rx, int txLength, const std::string& kind,
        bool probe = false, const std::string& wait = std::string())
        : m_tag("c" + std::to_string(++s_count))
    {
        std::ostringstream command;
        command << "run " << m_tag << ' ' << user << ' ' << path << ' ' << rx << ' ' << txLength << ' ' << kind << ' '
                << (probe ? 1 : 0);
        if (!wait.empty())
            command << ' ' << wait;
        g_guest->Send(command.str());
    }
    ~GuestRun()
    {
        // The guest takes the next command only after this one ended.
        if (!m_ended)
            End();
    }

    bool Opened()
    {
        const std::string line = Step("opened", 10000);
        openMs = Number(line, "ms");
        return Number(line, "ok") == 1;
    }
    // Whether the wait after the open ended well; `waitMs` is how long it
    // was to be, `waitedMs` how long it took.
    bool Waited()
    {
        const std::string line = Step("waited", 10000);
        waitMs = static_cast<int>(Number(line, "wait"));
        waitedMs = Number(line, "ms");
        vendor = Word(line, "vendor");
        return Number(line, "ok") == 1;
    }
    std::string Received()
    {
        return Step("rx", 10000);
    }
    void Sending()
    {
        Step("sending", 10000);
        sendStart = Clock::now();
    }
    // What SendData returned.
    int Sent(int ms = 30000)
    {
        const std::string line = Step("sent", ms);
        sendMs = Number(line, "ms");
        return static_cast<int>(Number(line, "n"));
    }
    // Close's duration in ms.
    double Closed(int ms = 45000)
    {
        closeMs = Number(Step("closed", ms), "ms");
        return closeMs;
    }
    std::string Termios()
    {
        return Step("termios", 10000);
    }
    // What the class said of its failures in this run: " (why: ...)".
    std::string Why() const
    {
        std::string why;
        for (const std::string& text : ConsoleLines(m_tag + " failure"))
            why += (why.empty() ? " (why: " : "; ") + text;
        return why.empty() ? why : why + ")";
    }
    std::string End()
    {
        m_ended = true;
        return Step("end", 70000);
    }

    double openMs = -1, sendMs = -1, closeMs = -1, waitedMs = -1;
    int waitMs = -1;
    std::string vendor;
    Clock::time_point sendStart;

private:
    std::string Step(const std::string& what, int ms)
    {
        const std::string line = g_guest->Expect(m_tag + " " + what, ms);
        EXPECT_FALSE(line.empty()) << "no \"" << what << "\" from run " << m_tag;
        return line;
    }

    std::string m_tag;
    bool m_ended = false;
    static int s_count;
};

int GuestRun::s_count = 0;

std::string Find(const std::string& serial)
{
    g_guest->Send("find " + serial + " 15000");
    const std::string line = g_guest->Expect("found", 20000);
    return line.size() > 6 && line.substr(6) != "-" ? line.substr(6) : std::string();
}

// The port's XON/XOFF output control, set before the case as the device's
// own state, which Open leaves as it is.
bool Flow(const std::string& path, bool on)
{
    g_guest->Send("flow " + path + (on ? " on" : " off"));
    return g_guest->Expect("flow", 10000) == "flow ok";
}

bool Free(const std::string& path)
{
    g_guest->Send("free " + path + " 15000");
    return g_guest->Expect("free", 20000) == "free 1";
}

bool Gone(const std::string& path)
{
    g_guest->Send("gone " + path + " 15000");
    return g_guest->Expect("gone", 20000) == "gone 1";
}

// What every case in the guest shares: the guest up, the user it runs as,
// the console on a failure, and the record of what the class did.
class GuestCase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(g_guest && g_guest->ok()) << "the guest did not come up";
    }
    void TearDown() override
    {
        if (HasFailure() && g_guest)
            std::fprintf(stderr, "--- guest console (last part)\n%s\n---\n",
                         Tail(g_guest->Console(), 4000).c_str());
    }
    static std::string Tail(const std::string& s, size_t n)
    {
        return s.size() > n ? s.substr(s.size() - n) : s;
    }
    // What the class returned and the device took, for the record.
    void Report(const GuestRun& run, const std::string& facts)
    {
        Record(facts + run.Why());
    }
    void Record(const std::string& what)
    {
        RecordProperty("result", what);
        std::printf("[ result   ] %s as %s: %s\n", ::testing::UnitTest::GetInstance()->current_test_info()->name(),
                    m_user.c_str(), what.c_str());
    }

    std::string m_user;
};

// A case on one port, as root and as a user in group dialout.
class Driver : public GuestCase, public ::testing::WithParamInterface<std::string>
{
protected:
    void SetUp() override
    {
        GuestCase::SetUp();
        m_user = GetParam();
    }
};

// Checks what Open left: raw bytes both ways, 8 data bits, 9600 baud; flow
// control (IXON here) as the device had it.
void ExpectRawTermios(const std::string& line, bool ixon)
{
    const unsigned long iflag = std::strtoul(Word(line, "iflag").c_str(), nullptr, 8);
    const unsigned long oflag = std::strtoul(Word(line, "oflag").c_str(), nullptr, 8);
    const unsigned long cflag = std::strtoul(Word(line, "cflag").c_str(), nullptr, 8);
    const unsigned long lflag = std::strtoul(Word(line, "lflag").c_str(), nullptr, 8);
    const unsigned long ospeed = std::strtoul(Word(line, "ospeed").c_str(), nullptr, 8);
    EXPECT_EQ(oflag & OPOST, 0u) << line;
    EXPECT_EQ(lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u) << line;
    EXPECT_EQ(iflag & (ICRNL | INLCR | IGNCR | ISTRIP | PARMRK), 0u) << line;
    EXPECT_EQ(cflag & CSIZE, static_cast<unsigned long>(CS8)) << line;
    EXPECT_NE(cflag & CREAD, 0u) << line;
    EXPECT_EQ(ospeed, static_cast<unsigned long>(B9600)) << line;
    EXPECT_EQ((iflag & IXON) != 0, ixon) << "XON/XOFF as the device had it: " << line;
}

// All 256 byte values each way on a running line: nothing added, nothing
// echoed, nothing lost. XON/XOFF is off on the port, as the device has it:
// with it on, the driver would take 0x11 and 0x13 from the house as flow
// control.
void ByteExactBothWays(const std::string& user, const std::string& path, const HostEnd& host)
{
    ASSERT_TRUE(Flow(path, false));
    host.clear();
    const std::string bytes = Bytes(256);
    GuestRun run(user, path, 256, 256, "seq", true);
    ASSERT_TRUE(run.Opened());
    ASSERT_TRUE(host.write(bytes));
    const std::string rx = run.Received();
    EXPECT_EQ(Number(rx, "n"), 256) << rx;
    EXPECT_EQ(Word(rx, "hex"), Hex(bytes));
    run.Sending();
    EXPECT_EQ(run.Sent(), 256);
    EXPECT_LT(run.Closed(), 1000);
    ExpectRawTermios(run.Termios(), false);
    run.End();
    EXPECT_TRUE(host.waitTaken(256, 5000));
    EXPECT_EQ(Hex(host.taken()), Hex(bytes)) << "what the device took";
}

// An upload on a running line: SendData counts it all, the device takes it
// whole. Says how long SendData and Close took.
std::string UploadWhole(const std::string& user, const std::string& path, const HostEnd& host)
{
    host.clear();
    GuestRun run(user, path, 0, 197, "line");
    EXPECT_TRUE(run.Opened());
    run.Sending();
    EXPECT_EQ(run.Sent(), 197);
    EXPECT_LT(run.Closed(), 1000);
    run.End();
    EXPECT_TRUE(host.waitTaken(197, 5000));
    EXPECT_EQ(host.taken(), UploadLine(197));
    return "upload: SendData in " + Ms(run.sendMs) + " ms, Close " + Ms(run.closeMs) + " ms";
}

}  // namespace

// ---- the 16550A UART (8250 driver)

using Uart = Driver;

TEST_P(Uart, ByteExactBothWays)
{
    ByteExactBothWays(m_user, "/dev/ttyS1", Host(g_guest->uart()));
}

// XOFF from the house stops the 8250: nothing leaves, SendData says so.
TEST_P(Uart, StoppedByXoff)
{
    Stream& host = g_guest->uart();
    ASSERT_TRUE(Flow("/dev/ttyS1", true));
    host.Clear();
    GuestRun run(m_user, "/dev/ttyS1", 1, 197, "line");
    ASSERT_TRUE(run.Opened());
    // The byte after XOFF tells the guest that XOFF has been taken.
    ASSERT_TRUE(host.Write("\x13g"));
    run.Received();
    run.Sending();
    const int sent = run.Sent();
    const double closeMs = run.Closed();
    run.End();
    host.Settle();
    const size_t took = host.Size();
    Report(run, "SendData=" + std::to_string(sent) + " in " + Ms(run.sendMs) + " ms, Close " +
           Ms(closeMs) + " ms, device took " + std::to_string(took));
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(took, 0u);
    EXPECT_LT(closeMs, 1000);
}

// A pipe that takes nothing stalls the UART itself: what sits in its FIFO
// goes out once the pipe is read.
TEST_P(Uart, StalledByFullPipe)
{
    Stream& host = g_guest->pipeOut();
    host.Clear();
    const size_t filled = g_guest->FillPipe();
    ASSERT_GT(filled, 0u);
    GuestRun run(m_user, "/dev/ttyS2", 0, 197, "line");
    ASSERT_TRUE(run.Opened());
    run.Sending();
    const int sent = run.Sent();
    const double closeMs = run.Closed();
    run.End();
    // Read the pipe, then send one zero byte behind whatever the UART still
    // held: what arrives before it is what the device took of the upload.
    host.SetReading(true);
    {
        GuestRun marker(m_user, "/dev/ttyS2", 0, 1, "seq");
        EXPECT_TRUE(marker.Opened());
        marker.Sending();
        EXPECT_EQ(marker.Sent(), 1);
        marker.Closed();
    }
    ASSERT_TRUE(host.WaitUntil([filled](const std::string& d) { return d.find('\0', filled) != std::string::npos; },
                               5000));
    const size_t took = host.Data().find('\0', filled) - filled;
    Report(run, "SendData=" + std::to_string(sent) + " in " + Ms(run.sendMs) + " ms, Close " +
           Ms(closeMs) + " ms, device took " + std::to_string(took) + " once the pipe was read");
    EXPECT_LE(sent, static_cast<int>(took));
    EXPECT_LT(sent, 197);
    EXPECT_LT(closeMs, 1000);
    EXPECT_EQ(host.Data().substr(filled, took), UploadLine(197).substr(0, took)) << "the first bytes, in order";
    host.Clear();
}

// SIGINT, SIGTERM and SIGHUP end an upload in its wait after opening, and
// in its send on a line stopped by XOFF, while another descriptor keeps
// the terminal alive: the upload ends by the signal, and leaves the port
// out of exclusive mode with nothing queued, so that nothing of the cut
// upload goes out when the line runs again.
TEST_P(Uart, SignalLetsGoOfThePort)
{
    Stream& host = g_guest->uart();
    ASSERT_TRUE(Flow("/dev/ttyS1", true));
    std::string facts;
    for (const bool send : {false, true})
        for (const int sig : {SIGINT, SIGTERM, SIGHUP})
        {
            const std::string tag = std::string(send ? "send" : "wait") + std::to_string(sig) + m_user;
            SCOPED_TRACE(tag);
            host.Clear();
            g_guest->Send("signal " + tag + " " + m_user + " /dev/ttyS1 " + std::to_string(sig) +
                          (send ? " send" : " wait"));
            ASSERT_FALSE(g_guest->Expect(tag + " held", 10000).empty());
            // XOFF first for the send; then the byte that says it was taken.
            ASSERT_TRUE(host.Write(send ? "\x13g" : "g"));
            const std::string holding = g_guest->Expect(tag + " holding", 15000);
            const std::string ended = g_guest->Expect(tag + " ended", 70000);
            const std::string left = g_guest->Expect(tag + " left", 10000);
            EXPECT_FALSE(g_guest->Expect(tag + " end", 10000).empty());
            EXPECT_EQ(Number(holding, "ok"), 1) << holding;
            EXPECT_EQ(Number(ended, "signal"), sig) << ended;
            EXPECT_EQ(Number(left, "excl"), 0) << "left in exclusive mode: " << left;
            EXPECT_EQ(Number(left, "queued"), 0) << "output of the cut upload left queued: " << left;
            facts += (facts.empty() ? "" : "; ") + tag + ": queued " + Word(holding, "queued") + ", ended in " +
                     Word(ended, "ms") + " ms";
            // XON: the line runs again. A zero byte sent behind anything
            // the UART still held: what arrives before it is what the cut
            // upload left to go out.
            ASSERT_TRUE(host.Write("\x11"));
            {
                GuestRun marker(m_user, "/dev/ttyS1", 0, 1, "seq");
                EXPECT_TRUE(marker.Opened());
                marker.Sending();
                EXPECT_EQ(marker.Sent(), 1);
                marker.Closed();
            }
            ASSERT_TRUE(host.WaitUntil([](const std::string& d) { return d.find('\0') != std::string::npos; }, 5000));
            EXPECT_EQ(host.Data().find('\0'), 0u) << "bytes of the cut upload went out: " << host.Data();
        }
    Record(facts);
    ASSERT_TRUE(Flow("/dev/ttyS1", false));
}

INSTANTIATE_TEST_SUITE_P(Guest, Uart, ::testing::Values("root", "dialout"));

// ---- QEMU's usb-serial (an FT232BM, ftdi_sio)

using UsbSerial = Driver;

TEST_P(UsbSerial, ByteExactBothWays)
{
    const std::string path = Find(Guest::kUsbSerial);
    ASSERT_FALSE(path.empty());
    ByteExactBothWays(m_user, path, Host(g_guest->usbSerial()));
}

// Pulled out while the class is still writing a long message: the class
// must not count what was lost with the adapter.
TEST_P(UsbSerial, UnpluggedMidWrite)
{
    const std::string path = Find(Guest::kUsbSerial);
    ASSERT_FALSE(path.empty());
    Stream& host = g_guest->usbSerial();
    host.Clear();
    constexpr int kLength = 32768;
    int sent = -1;
    {
        GuestRun run(m_user, path, 0, kLength, "seq");
        ASSERT_TRUE(run.Opened());
        run.Sending();
        EXPECT_TRUE(host.WaitSize(1024, 10000));
        EXPECT_NE(g_guest->Qmp("{\"execute\": \"device_del\", \"arguments\": {\"id\": \"usbser\"}}")
                      .find("\"return\""),
                  std::string::npos);
        EXPECT_TRUE(g_guest->WaitDeviceDeleted("usbser", 10000));
        sent = run.Sent();
        run.Closed();
        run.End();
        host.Settle();
        const size_t took = host.Size();
        Report(run, "unplugged after the device took >= 1024 bytes: SendData=" + std::to_string(sent) +
               ", device took " + std::to_string(took) + ", Close " + Ms(run.closeMs) + " ms");
        EXPECT_LT(took, static_cast<size_t>(kLength)) << "the unplug came too late to be mid-write";
        EXPECT_LE(sent, static_cast<int>(took));
        EXPECT_LT(run.closeMs, 1000);
        EXPECT_EQ(Hex(host.Data()), Hex(Bytes(static_cast<int>(took))));
    }
    EXPECT_TRUE(Gone(path));
    EXPECT_NE(g_guest->Qmp("{\"execute\": \"device_add\", \"arguments\": {\"driver\": \"usb-serial\", \"id\": "
                           "\"usbser\", \"bus\": \"xhci.0\", \"chardev\": \"usbser\", \"serial\": \"" +
                           std::string(Guest::kUsbSerial) + "\"}}")
                  .find("\"return\""),
              std::string::npos);
}

// Plugged in again: the port opens and an upload goes out whole.
TEST_P(UsbSerial, ReplugAndUploadAgain)
{
    const std::string path = Find(Guest::kUsbSerial);
    ASSERT_FALSE(path.empty());
    Record(UploadWhole(m_user, path, Host(g_guest->usbSerial())));
}

INSTANTIATE_TEST_SUITE_P(Guest, UsbSerial, ::testing::Values("root", "dialout"));

// ---- the adapters imitated over usb-redir, whose lines can stall: an
// FT232R (ftdi_sio), an Arduino Uno R3 (cdc_acm), a CH340G (ch341), a CP2102
// (cp210x) and a PL2303HX (pl2303). Every case runs on each, as root and as
// a user in group dialout.

// Each case as root and as a user in group dialout on one adapter: the
// parameter's first two parts name the chip and the user.
template <class Param>
class RedirCase : public GuestCase, public ::testing::WithParamInterface<Param>
{
protected:
    void SetUp() override
    {
        GuestCase::SetUp();
        if (HasFatalFailure())
            return;
        m_user = std::get<1>(this->GetParam());
        redir().SetLine(RedirAdapter::Line::Running);
        m_path = Find(redir().serial());
        ASSERT_FALSE(m_path.empty()) << redir().Log();
        redir().ClearTaken();
    }
    void TearDown() override
    {
        // Whatever the case did, the next one finds the adapter plugged in
        // and its line running.
        if (g_guest && g_guest->ok())
        {
            redir().SetLine(RedirAdapter::Line::Running);
            if (m_unplugged)
            {
                EXPECT_TRUE(Gone(m_path));
                redir().Plug();
                EXPECT_FALSE(Find(redir().serial()).empty()) << "back after the re-plug";
            }
        }
        GuestCase::TearDown();
    }
    static RedirAdapter& redir() { return g_guest->adapter(std::get<0>(RedirCase::GetParam())); }
    // Sends `length` bytes on a stalled line and pulls the adapter out
    // `afterMs` after SendData began: at once, or with its transfers failing
    // for `failingMs` before it is gone.
    void PullWhileStalled(int length, int afterMs, int failingMs = 0)
    {
        redir().SetLine(RedirAdapter::Line::Stalled);
        GuestRun run(m_user, m_path, 0, length, "seq");
        ASSERT_TRUE(run.Opened());
        run.Sending();
        EXPECT_TRUE(redir().WaitHeld(5000));
        std::this_thread::sleep_until(run.sendStart + std::chrono::milliseconds(afterMs));
        if (failingMs > 0)
            redir().PullCable(failingMs);
        else
            redir().Unplug();
        m_unplugged = true;
        const int sent = run.Sent();
        run.Closed();
        run.End();
        Report(run, "SendData=" + std::to_string(sent) + " in " + Ms(run.sendMs) + " ms, device took " +
               std::to_string(redir().TakenCount()) + ", Close " + Ms(run.closeMs) + " ms");
        EXPECT_LE(sent, static_cast<int>(redir().TakenCount()));
        EXPECT_LT(run.closeMs, 600);
    }
    void Unplug()
    {
        redir().Unplug();
        m_unplugged = true;
    }
    std::string m_path;
    bool m_unplugged = false;
};

// ---- the cable pulled, or the adapter unplugged, while the line is stalled:
// SendData must not count more than the device took, and Close returns
// within 0.6 s. These run first (a suite runs in the order it is first
// named): the cases after them end with each adapter re-plugged and its
// port closed, which the boards' cases below start from.

struct Pull
{
    const char* name;
    int length;      // bytes sent
    int afterMs;     // after SendData began
    int failingMs;   // the transfers fail for this long before the adapter is gone; 0: unplugged at once
};

const Pull kPulls[] = {
    // Pulled out 400 ms into SendData's wait for the queue to drain (the 197
    // bytes fit the driver's buffer at once).
    {"UnpluggedInDrainWait", 197, 400, 0},
    // As above, but the cable is pulled as a real adapter meets it: its
    // transfers fail for 150 ms before the hub reports it gone. The drivers
    // drop what each failed transfer carried and go on with the rest of
    // their buffer, so the queue empties, and tcdrain returns, on a line
    // that took nothing.
    {"CablePulledInDrainWait", 197, 400, 150},
    // The cable pulled 5 ms or 300 ms into the upload, its transfers failing
    // for 150 ms or for 500 ms before the hub reports the adapter gone: the
    // disconnect comes up to 500 ms after the queue emptied.
    {"CablePulled5msInFailing150ms", 197, 5, 150},
    {"CablePulled5msInFailing500ms", 197, 5, 500},
    {"CablePulled300msInFailing150ms", 197, 300, 150},
    {"CablePulled300msInFailing500ms", 197, 300, 500},
    // More than the driver's buffer holds: the class waits in poll for
    // room; the cable is pulled there.
    {"CablePulledInPoll", 8192, 500, 0},
    // As above, with the transfers failing for 150 ms before the adapter is
    // gone: the driver's buffer empties through them and takes more.
    {"CablePulledInPollTransfersFailing", 8192, 500, 150},
};

using RedirPulled = RedirCase<std::tuple<std::string, std::string, Pull>>;

TEST_P(RedirPulled, WhileStalled)
{
    const Pull& pull = std::get<2>(GetParam());
    PullWhileStalled(pull.length, pull.afterMs, pull.failingMs);
}

INSTANTIATE_TEST_SUITE_P(Guest, RedirPulled,
                         ::testing::Combine(::testing::ValuesIn(ChipNames()), ::testing::Values("root", "dialout"),
                                            ::testing::ValuesIn(kPulls)),
                         [](const ::testing::TestParamInfo<RedirPulled::ParamType>& info) {
                             return std::string(std::get<2>(info.param).name) + "_" + std::get<0>(info.param) + "_" +
                                    std::get<1>(info.param);
                         });

using Redir = RedirCase<std::tuple<std::string, std::string>>;

TEST_P(Redir, ByteExactBothWays)
{
    ByteExactBothWays(m_user, m_path, Host(redir()));
}

// The line takes nothing while SendData waits; the line frees when SendData
// has returned. The USB serial drivers cannot discard what they hold: it
// goes out then.
TEST_P(Redir, Stalled)
{
    redir().SetLine(RedirAdapter::Line::Stalled);
    GuestRun run(m_user, m_path, 0, 197, "line");
    ASSERT_TRUE(run.Opened());
    run.Sending();
    EXPECT_TRUE(redir().WaitHeld(5000));
    const int sent = run.Sent();
    const size_t tookWhileStalled = redir().TakenCount();
    redir().SetLine(RedirAdapter::Line::Running);
    run.Closed();
    run.End();
    const size_t took = redir().TakenCount();
    Report(run, "SendData=" + std::to_string(sent) + " in " + Ms(run.sendMs) + " ms; device took " +
           std::to_string(tookWhileStalled) + " while stalled, " + std::to_string(took) +
           " once the line ran; Close " + Ms(run.closeMs) + " ms");
    EXPECT_EQ(tookWhileStalled, 0u);
    EXPECT_LE(sent, static_cast<int>(tookWhileStalled));
    EXPECT_LT(run.closeMs, 600);
}

// Close while the line still takes nothing: it must return within 0.6 s,
// and the port must open again once the line frees.
TEST_P(Redir, ClosedWhileStalled)
{
    redir().SetLine(RedirAdapter::Line::Stalled);
    {
        GuestRun run(m_user, m_path, 0, 197, "line");
        ASSERT_TRUE(run.Opened());
        run.Sending();
        const int sent = run.Sent();
        run.Closed();
        run.End();
        Report(run, "SendData=" + std::to_string(sent) + ", Close " + Ms(run.closeMs) +
               " ms while stalled; device took " + std::to_string(redir().TakenCount()));
        EXPECT_LE(sent, static_cast<int>(redir().TakenCount()));
        EXPECT_LT(run.closeMs, 600);
    }
    redir().SetLine(RedirAdapter::Line::Running);
    ASSERT_TRUE(Free(m_path));
    UploadWhole(m_user, m_path, Host(redir()));
}

// The line runs (paced) while a long message is written; the adapter is
// pulled out when part of it has gone.
TEST_P(Redir, UnpluggedMidWrite)
{
    constexpr int kLength = 16384;
    redir().SetLine(RedirAdapter::Line::Paced, 20000);
    GuestRun run(m_user, m_path, 0, kLength, "seq");
    ASSERT_TRUE(run.Opened());
    run.Sending();
    EXPECT_TRUE(redir().WaitTaken(2048, 10000));
    Unplug();
    const int sent = run.Sent();
    run.Closed();
    run.End();
    const std::vector<unsigned char> taken = redir().Taken();
    Report(run, "SendData=" + std::to_string(sent) + " in " + Ms(run.sendMs) + " ms, device took " +
           std::to_string(taken.size()) + ", Close " + Ms(run.closeMs) + " ms");
    EXPECT_LT(taken.size(), static_cast<size_t>(kLength)) << "the unplug came too late to be mid-write";
    EXPECT_LE(sent, static_cast<int>(taken.size()));
    EXPECT_LT(run.closeMs, 600);
    EXPECT_EQ(Hex(std::string(taken.begin(), taken.end())), Hex(Bytes(static_cast<int>(taken.size()))));
}

// The chip takes the whole line into its buffer at once, so the driver's
// queue drains in a few ms, and puts it on the wire at 9600 baud (205 ms).
// The cable is pulled 100 ms into the upload, its transfers failing for
// 150 ms before the adapter is gone, and what the chip still held is lost
// with it: SendData must not count what the chip did not put on the wire.
TEST_P(Redir, CablePulledInTheChipsTime)
{
    redir().SetLine(RedirAdapter::Line::Buffered, 960);
    GuestRun run(m_user, m_path, 0, 197, "line");
    ASSERT_TRUE(run.Opened());
    run.Sending();
    // The first byte on the wire: the chip holds the rest.
    EXPECT_TRUE(redir().WaitTaken(1, 5000));
    std::this_thread::sleep_until(run.sendStart + std::chrono::milliseconds(100));
    redir().PullCable(150);
    m_unplugged = true;
    const int sent = run.Sent();
    run.Closed();
    run.End();
    const std::vector<unsigned char> taken = redir().Taken();
    const size_t took = taken.size();
    Report(run, "SendData=" + std::to_string(sent) + " in " + Ms(run.sendMs) + " ms, the chip put " +
           std::to_string(took) + " on the wire, Close " + Ms(run.closeMs) + " ms");
    EXPECT_LT(took, 197u) << "the pull came too late to be in the chip's time";
    EXPECT_LE(sent, static_cast<int>(took));
    EXPECT_LT(run.closeMs, 600);
    EXPECT_EQ(std::string(taken.begin(), taken.end()), UploadLine(197).substr(0, took)) << "the first bytes, in order";
}

// Plugged in again (after the cases above): an upload goes out whole, on a
// line that takes the bytes at 9600 baud as the wire does (205 ms for the
// 197 bytes), and SendData returns after the wire time and whatever the
// class waits after it.
TEST_P(Redir, ReplugAndUploadAgain)
{
    redir().Unplug();
    EXPECT_TRUE(Gone(m_path));
    redir().Plug();
    const std::string path = Find(redir().serial());
    ASSERT_FALSE(path.empty());
    redir().SetLine(RedirAdapter::Line::Paced, 960);
    Record(UploadWhole(m_user, path, Host(redir())));
}

INSTANTIATE_TEST_SUITE_P(Guest, Redir,
                         ::testing::Combine(::testing::ValuesIn(ChipNames()), ::testing::Values("root", "dialout")),
                         [](const ::testing::TestParamInfo<Redir::ParamType>& info) {
                             return std::get<0>(info.param) + "_" + std::get<1>(info.param);
                         });

// ---- boards that restart when their port opens: the Arduino Uno (cdc_acm,
// Arduino's own vendor) and a Nano clone's CH340G (ch341). Opening the port
// raises DTR, and the board then takes nothing for 1.5 s. As root and as a
// user in group dialout.

class BoardRestart : public GuestCase, public ::testing::WithParamInterface<std::string>
{
protected:
    static constexpr int kRestartMs = 1500;

    void SetUp() override
    {
        GuestCase::SetUp();
        m_user = GetParam();
    }
    void TearDown() override
    {
        if (g_guest && g_guest->ok())
            for (const char* chip : {"CdcAcm", "Ch341"})
                g_guest->adapter(chip).SetRestart(0);
        GuestCase::TearDown();
    }
    // One upload of a 197-byte line to the board behind `chip`, waiting
    // after the open as `wait` says (as GuestRun takes it). Says what
    // SendData returned, the wait, and what the board took.
    struct Outcome
    {
        int waitMs = -1;
        int sent = -1;
        std::string taken;
        size_t dropped = 0;
    };
    Outcome UploadTo(const std::string& chip, const std::string& wait)
    {
        Outcome outcome;
        RedirAdapter& redir = g_guest->adapter(chip);
        redir.SetLine(RedirAdapter::Line::Running);
        const std::string path = Find(redir.serial());
        EXPECT_FALSE(path.empty()) << redir.Log();
        if (path.empty())
            return outcome;
        redir.SetRestart(kRestartMs);
        redir.ClearTaken();
        GuestRun run(m_user, path, 0, 197, "line", false, wait);
        EXPECT_TRUE(run.Opened());
        EXPECT_TRUE(run.Waited()) << run.Why();
        run.Sending();
        outcome.sent = run.Sent();
        run.Closed();
        run.End();
        // SendData returns once the line has taken it all: each byte was
        // taken by the board or lost to its restart.
        EXPECT_TRUE(redir.WaitDone(static_cast<size_t>(std::max(outcome.sent, 0)), 5000));
        outcome.waitMs = run.waitMs;
        const std::vector<unsigned char> taken = redir.Taken();
        outcome.taken.assign(taken.begin(), taken.end());
        outcome.dropped = redir.DroppedCount();
        Report(run, chip + " (vendor " + run.vendor + "): wait " + std::to_string(run.waitMs) + " ms (took " +
               Ms(run.waitedMs) + "), SendData=" + std::to_string(outcome.sent) + " in " + Ms(run.sendMs) +
               " ms, Close " + Ms(run.closeMs) + " ms; open to closed " +
               Ms(run.openMs + run.waitedMs + run.sendMs + run.closeMs) + " ms; board took " +
               std::to_string(taken.size()) + ", lost " + std::to_string(outcome.dropped) + " to the restart");
        return outcome;
    }
    static void ExpectOutcome(const Outcome& outcome, const Outcome& expected)
    {
        EXPECT_EQ(outcome.waitMs, expected.waitMs);
        EXPECT_EQ(outcome.sent, expected.sent) << "SendData (the port cannot tell a restarting board)";
        EXPECT_EQ(outcome.taken, expected.taken) << "what the board took";
        EXPECT_EQ(outcome.dropped, expected.dropped) << "what it lost to the restart";
    }
};

// Without a wait the whole line arrives while the board restarts: it takes
// nothing, and the port says all was sent. The panel cannot see that; this
// pins it as the known limit.
TEST_P(BoardRestart, ArduinoWithoutAWaitTakesNothing)
{
    ExpectOutcome(UploadTo("CdcAcm", "0"), {0, 197, "", 197});
}

// The Arduino's vendor gets its 2 s by default: the board is up again and
// takes the whole line.
TEST_P(BoardRestart, ArduinoGetsTheLineWithTheDefaultWait)
{
    ExpectOutcome(UploadTo("CdcAcm", "default"), {2000, 197, UploadLine(197), 0});
}

// A CH340 is not known to restart, so by default it gets no wait, and a
// board behind it that restarts takes nothing; with open_wait = 2000 in the
// settings file it takes the whole line.
TEST_P(BoardRestart, Ch340GetsTheLineWithTheFilesWait)
{
    {
        SCOPED_TRACE("no wait");
        ExpectOutcome(UploadTo("Ch341", "default"), {0, 197, "", 197});
    }
    SCOPED_TRACE("the file's wait");
    ExpectOutcome(UploadTo("Ch341", "2000"), {2000, 197, UploadLine(197), 0});
}

// The Arduino pulled out while the upload waits for it: the wait ends then,
// with the lost line, long before its 2 s are up.
TEST_P(BoardRestart, UnpluggedDuringTheWait)
{
    RedirAdapter& redir = g_guest->adapter("CdcAcm");
    redir.SetLine(RedirAdapter::Line::Running);
    const std::string path = Find(redir.serial());
    ASSERT_FALSE(path.empty()) << redir.Log();
    redir.SetRestart(kRestartMs);
    {
        GuestRun run(m_user, path, 0, 197, "line", false, "default");
        ASSERT_TRUE(run.Opened());
        redir.Unplug();
        EXPECT_FALSE(run.Waited());
        run.Sending();
        const int sent = run.Sent();
        run.Closed();
        run.End();
        const std::string why = run.Why();
        Report(run, "unplugged in the wait of " + std::to_string(run.waitMs) + " ms: it ended after " +
               Ms(run.waitedMs) + " ms; SendData=" + std::to_string(sent));
        EXPECT_EQ(run.waitMs, 2000);
        // The adapter goes a few hundred ms after the unplug at most (see
        // RedirAdapter::GoneAt): well before the 2 s were up.
        EXPECT_LT(run.waitedMs, 1900) << "the unplug ends the wait";
        EXPECT_NE(why.find("wait after open:"), std::string::npos) << why;
        EXPECT_EQ(sent, 0);
    }
    EXPECT_TRUE(Gone(path));
    redir.Plug();
    EXPECT_FALSE(Find(redir.serial()).empty()) << "back after the re-plug";
}

INSTANTIATE_TEST_SUITE_P(Guest, BoardRestart, ::testing::Values("root", "dialout"));

// ---- the house's adapter, wherever it is plugged: `velmo --upload` in the
// guest as the program runs it, with a profile of its own. An FT232R and a
// CH340G, told apart by their serial numbers, swap their ttyUSB numbers
// between two uploads; the upload follows the CH340 to its new number, and
// with the CH340 unplugged sends nothing anywhere. With udev's links by id
// (the file remembers the CH340's link) and without them (the file
// remembers its device path, and the adapter is told by its USB identity).

namespace
{

// What one `velmo --upload` in the guest printed and left in its file.
struct GuestUpload
{
    int rc = -1;
    std::string out;    // standard output, its lines joined by "\n"
    std::string err;    // standard error, the same
    std::string file;   // "port=N device=PATH usb=VVVV:PPPP serial=S"
};

// A console line's text with the case program's escapes undone.
std::string Unescaped(const std::string& line)
{
    std::string text;
    for (size_t i = 0; i < line.size(); ++i)
    {
        if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '\\')
            text += line[++i];
        else if (line[i] == '\\' && i + 3 < line.size() && line[i + 1] == 'x')
        {
            text += static_cast<char>(std::strtol(line.substr(i + 2, 2).c_str(), nullptr, 16));
            i += 3;
        }
        else
            text += line[i];
    }
    return text;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : "\n") + Unescaped(line);
    return text;
}

// `velmo --upload --settings SETTINGS [--port PORT]` as `user` in the guest.
GuestUpload UploadInGuest(const std::string& user, const std::string& settings, int port = 0)
{
    static int count = 0;
    const std::string tag = "u" + std::to_string(++count);
    g_guest->Send("upload " + tag + " " + user + " " + settings + (port != 0 ? " " + std::to_string(port) : ""));
    GuestUpload upload;
    const std::string end = g_guest->Expect(tag + " upload", 70000);
    EXPECT_FALSE(end.empty()) << "no end of upload " << tag;
    if (end.empty())
        return upload;
    upload.rc = static_cast<int>(Number(end, "rc"));
    upload.out = Joined(ConsoleLines(tag + " stdout"));
    upload.err = Joined(ConsoleLines(tag + " stderr"));
    const std::vector<std::string> file = ConsoleLines(tag + " file");
    upload.file = file.empty() ? std::string() : file.back();
    return upload;
}

// What COM 1 to COM 9 stand for in the guest now, and the ports line.
std::vector<std::string> ComEntries(std::string* ports = nullptr)
{
    g_guest->Send("ports");
    const std::string line = g_guest->Expect("ports", 10000);
    if (ports != nullptr)
        *ports = line;
    std::vector<std::string> com;
    for (int n = 1; n <= 9; ++n)
    {
        const std::string answer = g_guest->Expect("com " + std::to_string(n), 10000);
        com.push_back(answer.size() > 6 ? answer.substr(answer.find(' ', 4) + 1) : "");
    }
    return com;
}

// The COM entry that stands for `device` now; 0 if none does.
int ComEntryOf(const std::string& device)
{
    const std::vector<std::string> com = ComEntries();
    const auto at = std::find(com.begin(), com.end(), device);
    return at == com.end() ? 0 : static_cast<int>(at - com.begin()) + 1;
}

int TtyNumber(const std::string& path)
{
    return std::atoi(path.c_str() + path.find_first_of("0123456789"));
}

// The line the upload sends for a profile of the defaults.
std::string DefaultsLine()
{
    const Settings defaults;
    const Prvek* records[protocol::kBlocks];
    for (int k = 0; k < protocol::kBlocks; ++k)
        records[k] = &defaults.records[k];
    char line[protocol::kBufferLength];
    return protocol::RenderMessage(records, line) ? std::string(line) : std::string();
}

struct AdapterCase
{
    const char* name;
    bool byIdLinks;   // udev's links by id are there
};

const AdapterCase kAdapterCases[] = {{"ByIdLinks", true}, {"NoLinks", false}};

}  // namespace

class HouseAdapter : public GuestCase, public ::testing::WithParamInterface<std::tuple<std::string, AdapterCase>>
{
protected:
    static constexpr const char* kFtdi = "Ftdi";
    static constexpr const char* kCh340 = "Ch341";
    // udev's link of the imitated CH340G, as Linux names it from its strings.
    static constexpr const char* kCh340Link =
        "/dev/serial/by-id/usb-QinHeng_Electronics_USB_Serial_VELMOCh341-if00-port0";
    // What the port calls it: its product string.
    static constexpr const char* kCh340Name = "USB Serial";

    void SetUp() override
    {
        GuestCase::SetUp();
        if (HasFatalFailure())
            return;
        m_user = std::get<0>(GetParam());
        m_links = std::get<1>(GetParam()).byIdLinks;
        g_guest->Send(std::string("links ") + (m_links ? "on" : "off"));
        ASSERT_EQ(g_guest->Expect("links", 10000), m_links ? "links on" : "links off");
        for (const char* chip : {kFtdi, kCh340})
        {
            g_guest->adapter(chip).SetLine(RedirAdapter::Line::Running);
            g_guest->adapter(chip).SetRestart(0);
        }
        m_profile = "/tmp/velmo-" + m_user + "-" + std::get<1>(GetParam()).name + "/house.ini";
    }
    void TearDown() override
    {
        // The next case finds both adapters plugged in, and the links on.
        if (g_guest && g_guest->ok())
        {
            if (m_ch340Unplugged)
            {
                g_guest->adapter(kCh340).Plug();
                EXPECT_FALSE(Find(g_guest->adapter(kCh340).serial()).empty()) << "back after the re-plug";
            }
            g_guest->Send("links on");
            EXPECT_EQ(g_guest->Expect("links", 10000), "links on");
        }
        GuestCase::TearDown();
    }
    static RedirAdapter& Adapter(const char* chip) { return g_guest->adapter(chip); }
    // Forgets what every adapter, QEMU's usb-serial and the UART took.
    static void ClearAll()
    {
        for (const std::string& chip : ChipNames())
            g_guest->adapter(chip).ClearTaken();
        g_guest->usbSerial().Clear();
        g_guest->uart().Clear();
    }
    // Says what each port other than `except` took, if any did.
    static std::string TakenElsewhere(const std::string& except)
    {
        std::string taken;
        for (const std::string& chip : ChipNames())
            if (chip != except && g_guest->adapter(chip).TakenCount() != 0)
                taken += " " + chip + "=" + std::to_string(g_guest->adapter(chip).TakenCount());
        g_guest->usbSerial().Settle();
        if (g_guest->usbSerial().Size() != 0)
            taken += " usb-serial=" + std::to_string(g_guest->usbSerial().Size());
        g_guest->uart().Settle();
        if (g_guest->uart().Size() != 0)
            taken += " ttyS1=" + std::to_string(g_guest->uart().Size());
        return taken;
    }
    static std::string Taken(const char* chip)
    {
        const std::vector<unsigned char> taken = Adapter(chip).Taken();
        return std::string(taken.begin(), taken.end());
    }
    // The file's `device` as the upload left it.
    static std::string FileDevice(const GuestUpload& upload) { return Word(" " + upload.file, "device"); }

    bool m_links = true;
    bool m_ch340Unplugged = false;
    std::string m_profile;
};

TEST_P(HouseAdapter, UploadFollowsTheCh340AndNeverFallsBack)
{
    const std::string line = DefaultsLine();
    ASSERT_EQ(line.size(), static_cast<size_t>(protocol::kMessageLength));
    const std::string ftdi = Find(Adapter(kFtdi).serial());
    const std::string ch340 = Find(Adapter(kCh340).serial());
    ASSERT_FALSE(ftdi.empty()) << Adapter(kFtdi).Log();
    ASSERT_FALSE(ch340.empty()) << Adapter(kCh340).Log();
    // The file keeps the CH340's link by id when there is one, else its
    // device.
    const std::string remembered = m_links ? kCh340Link : ch340;

    // A file that has the CH340's COM entry and no device (as one written
    // before devices were kept), and an upload there chosen by hand.
    const int entry = ComEntryOf(ch340);
    ASSERT_GT(entry, 0) << ch340 << " is no COM entry";
    g_guest->Send("profile " + m_profile + " " + m_user + " " + std::to_string(entry));
    ASSERT_EQ(g_guest->Expect("profile", 10000), "profile ok");
    ClearAll();
    {
        SCOPED_TRACE("--port " + std::to_string(entry));
        const GuestUpload upload = UploadInGuest(m_user, m_profile, entry);
        EXPECT_EQ(upload.rc, 0) << upload.err;
        EXPECT_TRUE(Adapter(kCh340).WaitTaken(line.size(), 5000));
        EXPECT_EQ(Taken(kCh340), line) << "what the CH340 took";
        EXPECT_EQ(TakenElsewhere(kCh340), "") << "what the other ports took";
        EXPECT_NE(upload.out.find("COM " + std::to_string(entry) + " = " + ch340 + " (" + kCh340Name + "), 197 znaků"),
                  std::string::npos)
            << upload.out;
        EXPECT_EQ(FileDevice(upload), remembered) << upload.file;
        EXPECT_NE(upload.file.find("usb=1a86:7523 serial=VELMOCh341"), std::string::npos) << upload.file;
    }

    // Both unplugged, then plugged in again the other way round: the one
    // that had the higher number first, so that each takes the other's.
    Adapter(kFtdi).Unplug();
    Adapter(kCh340).Unplug();
    ASSERT_TRUE(Gone(ftdi));
    ASSERT_TRUE(Gone(ch340));
    const bool ch340First = TtyNumber(ch340) > TtyNumber(ftdi);
    const std::vector<const char*> order =
        ch340First ? std::vector<const char*>{kCh340, kFtdi} : std::vector<const char*>{kFtdi, kCh340};
    for (const char* chip : order)
    {
        Adapter(chip).Plug();
        ASSERT_FALSE(Find(Adapter(chip).serial()).empty()) << chip << " back after the re-plug";
    }
    const std::string ch340Now = Find(Adapter(kCh340).serial());
    const std::string ftdiNow = Find(Adapter(kFtdi).serial());
    ASSERT_EQ(ch340Now, ftdi) << "the CH340 has the FTDI's number now";
    ASSERT_EQ(ftdiNow, ch340) << "the FTDI has the CH340's number now";
    // The file's COM entry stands for the FTDI now: an upload by number
    // would go there.
    ASSERT_EQ(ComEntryOf(ftdiNow), entry);
    const int entryNow = ComEntryOf(ch340Now);

    ClearAll();
    {
        SCOPED_TRACE("after the swap, without --port");
        const GuestUpload upload = UploadInGuest(m_user, m_profile);
        EXPECT_EQ(upload.rc, 0) << upload.err;
        EXPECT_TRUE(Adapter(kCh340).WaitTaken(line.size(), 5000));
        EXPECT_EQ(Taken(kCh340), line) << "what the CH340 took";
        EXPECT_EQ(TakenElsewhere(kCh340), "") << "what the other ports took (the FTDI is at COM " << entry << ")";
        EXPECT_NE(upload.out.find("COM " + std::to_string(entryNow) + " = " + ch340Now + " (" + kCh340Name + "), 197 znaků"),
                  std::string::npos)
            << upload.out;
        EXPECT_EQ(FileDevice(upload), remembered) << upload.file;
        Record("COM " + std::to_string(entry) + " = " + ch340 + ", then " + ch340Now + ": " + upload.out);
    }

    // The CH340 unplugged: nothing is sent, to the FTDI or anywhere else,
    // and the upload says what the COM entry it was last reached at (which
    // the file now remembers) stands for now.
    Adapter(kCh340).Unplug();
    m_ch340Unplugged = true;
    ASSERT_TRUE(Gone(ch340Now));
    const std::string atEntry = ComEntries()[entryNow - 1];
    ClearAll();
    {
        SCOPED_TRACE("the CH340 unplugged");
        const GuestUpload upload = UploadInGuest(m_user, m_profile);
        EXPECT_EQ(upload.rc, 1) << upload.out;
        EXPECT_EQ(Adapter(kFtdi).TakenCount(), 0u) << "what the FTDI took";
        EXPECT_EQ(TakenElsewhere(kCh340), "") << "what the other ports took";
        EXPECT_EQ(upload.out, "");
        EXPECT_NE(upload.err.find("Adaptér domku \u201e" + std::string(kCh340Name) + "\u201c (" + remembered + ") není připojen"),
                  std::string::npos)
            << upload.err;
        const std::string com = "COM " + std::to_string(entryNow);
        EXPECT_NE(upload.err.find(atEntry.empty() ? com + " teď neodpovídá žádné zařízení"
                                                  : com + " je teď \u201e"),
                  std::string::npos)
            << upload.err;
        EXPECT_NE(upload.err.find("\u201c (" + atEntry + ")."), std::string::npos) << upload.err;
        EXPECT_EQ(FileDevice(upload), remembered) << "the house's device stays: " << upload.file;
        Record("missing: " + upload.err);
    }
    EXPECT_EQ(g_guest->Console().find(line.substr(0, line.size() - 1)), std::string::npos)
        << "the line went to the console";
}

INSTANTIATE_TEST_SUITE_P(Guest, HouseAdapter,
                         ::testing::Combine(::testing::Values("root", "dialout"), ::testing::ValuesIn(kAdapterCases)),
                         [](const ::testing::TestParamInfo<HouseAdapter::ParamType>& info) {
                             return std::string(std::get<1>(info.param).name) + "_" + std::get<0>(info.param);
                         });

// ---- the machine's ports as COM 1, COM 2, ...

// Init loaded every module it was given (the drivers and what they depend
// on, in their order): a module missing a dependency fails to load.
TEST(GuestPorts, EveryModuleLoaded)
{
    ASSERT_TRUE(g_guest && g_guest->ok()) << "the guest did not come up";
    const std::string console = g_guest->Console();
    EXPECT_EQ(console.find("@@ init insmod"), std::string::npos) << console.substr(0, console.find("@@ ready"));
}

// The on-board UARTs with hardware behind them (not the placeholder ttyS3),
// then the USB adapters by name (ttyUSB before ttyACM, each by number), each
// with what the system calls it.
TEST(GuestPorts, OnBoardThenUsbByName)
{
    ASSERT_TRUE(g_guest && g_guest->ok()) << "the guest did not come up";
    ASSERT_FALSE(Find(Guest::kUsbSerial).empty());
    for (const std::string& chip : ChipNames())
        ASSERT_FALSE(Find(g_guest->adapter(chip).serial()).empty()) << chip;
    std::string line;
    const std::vector<std::string> com = ComEntries(&line);
    std::printf("[ result   ] %s\n", line.c_str());
    std::vector<std::string> devices;
    std::vector<std::string> descriptions;
    std::istringstream list(line.substr(std::min(line.size(), std::string("ports ").size())));
    for (std::string entry; std::getline(list, entry, ';');)
    {
        devices.push_back(entry.substr(0, entry.find('=')));
        descriptions.push_back(entry.find('=') == std::string::npos ? "" : entry.substr(entry.find('=') + 1));
    }
    ASSERT_GE(devices.size(), 4u) << line;
    EXPECT_EQ(std::vector<std::string>(devices.begin(), devices.begin() + 3),
              (std::vector<std::string>{"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2"}))
        << line;
    // QEMU's usb-serial and the imitated adapters; the one ACM port (the
    // Arduino) comes last.
    ASSERT_EQ(devices.size(), 3 + 1 + ChipNames().size()) << line;
    for (size_t i = 3; i < devices.size(); ++i)
    {
        const bool last = i + 1 == devices.size();
        EXPECT_EQ(devices[i].rfind(last ? "/dev/ttyACM" : "/dev/ttyUSB", 0), 0u) << line;
        EXPECT_FALSE(descriptions[i].empty()) << line;
        if (i > 3 && !last)
        {
            EXPECT_LT(std::atoi(devices[i - 1].c_str() + 11), std::atoi(devices[i].c_str() + 11)) << line;
        }
    }
    for (size_t n = 0; n < 9; ++n)
        EXPECT_EQ(com[n], n < devices.size() ? devices[n] : "") << "COM " << n + 1;
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s GUEST_DIR [gtest options]\n", argv[0]);
        return 2;
    }
    g_guestDir = argv[1];
    const auto start = Clock::now();
    g_guest = std::make_unique<Guest>(g_guestDir);
    if (g_guest->ok())
    {
        const std::string console = g_guest->Console();
        const size_t ready = console.find("@@ ready ");
        const std::string kernel =
            ready == std::string::npos ? "" : console.substr(ready + 9, console.find_first_of("\r\n", ready) - ready - 9);
        std::printf("[ guest    ] up in %.1f s, kernel %s\n", g_guest->bootSeconds(), kernel.c_str());
    }
    else
        std::fprintf(stderr, "the guest did not come up\n--- console\n%s\n--- qemu\n%s\n",
                     g_guest->Console().c_str(), g_guest->log().c_str());
    const int status = RUN_ALL_TESTS();
    g_guest.reset();
    std::printf("[ guest    ] whole run %.1f s\n",
                std::chrono::duration<double>(Clock::now() - start).count());
    return status;
}
