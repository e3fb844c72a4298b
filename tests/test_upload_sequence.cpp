// The upload without a window: the real serial port on pseudo-terminals,
// the boxes recorded in the order they come.

#include "house/Prvek.h"
#include "program/Upload.h"
#include "serial/SerialTexts.h"
#include "helpers.h"
#include "pty.h"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace
{

struct Box
{
    std::string text;
    std::string reason;
    bool portOpen;   // whether the port was open while the box was up
    bool busy;       // whether the port's work was under way then
};

// The boxes, the line for the log and the port's work, written into the
// log they share in the order they come.
class RecordingMessages : public UploadMessages
{
public:
    RecordingMessages(const CSerial& serial, std::vector<std::string>& log) : m_serial(serial), m_log(log) {}
    void Show(const std::string& text, const std::string& reason) override
    {
        m_log.push_back("box " + text);
        boxes.push_back({text, reason, m_serial.IsOpened(), !m_working.empty()});
    }
    void Log(const std::string& text) override
    {
        m_log.push_back("log");
        line = text;
    }
    void Busy(PortWork work, bool busy) override
    {
        static const char* const kNames[] = {"open", "wait", "send", "close"};
        const std::string name = kNames[static_cast<int>(work)];
        if (busy)
        {
            EXPECT_EQ(m_working, "") << name << " starts while " << m_working << " is under way";
            m_working = name;
            m_log.push_back(name);
        }
        else
        {
            EXPECT_EQ(m_working, name) << "the end of work that did not start";
            m_working.clear();
            if (work == PortWork::Open)
                openedAt = std::chrono::steady_clock::now();
        }
        if (onBusy)
            onBusy(work, busy);
    }
    // The work under way, "" when none.
    const std::string& Working() const { return m_working; }

    std::vector<Box> boxes;
    std::string line;   // the line handed to the log
    // When the last open returned.
    std::chrono::steady_clock::time_point openedAt;
    // What the test does as the port's work starts or ends.
    std::function<void(PortWork, bool)> onBusy;

private:
    const CSerial& m_serial;
    std::vector<std::string>& m_log;
    std::string m_working;
};

class UploadSequence : public ::testing::Test
{
protected:
    // One upload of `records` over port `port`, the line its caller logs kept
    // in `logged` as the caller writes it on standard error.
    UploadResult Run(int port, const Prvek* const (&records)[protocol::kBlocks])
    {
        return Run(port, [&records, this] { return BuildMessage(records, messages); });
    }
    UploadResult Run(int port, const std::function<std::optional<std::string>()>& build, int openWait = kOpenWaitByDevice)
    {
        log.clear();
        messages.boxes.clear();
        messages.line.clear();
        const UploadResult result = Upload(port, build, serial, messages, openWait);
        // What the window and the command line write on standard error: the
        // line, if there is one.
        logged = messages.line.empty() ? std::string() : "velmo: " + messages.line + "\n";
        EXPECT_EQ(result.outcome == UploadOutcome::Sent, messages.line.empty()) << "a line for each failure only";
        EXPECT_FALSE(serial.IsOpened()) << "the port is closed after every upload";
        EXPECT_EQ(messages.Working(), "") << "the port's work has ended";
        for (const Box& box : messages.boxes)
            EXPECT_FALSE(box.busy) << "a box shows while the port works: " << box.text;
        return result;
    }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const Box& box : messages.boxes)
            texts.push_back(box.text);
        return texts;
    }

    ScopedLocale locale{LC_ALL, "C"};
    DefaultRecords defaults;
    const Prvek* const (&records)[protocol::kBlocks] = defaults.pointers;
    CSerial serial;
    std::vector<std::string> log;
    RecordingMessages messages{serial, log};
    std::string logged;
};

const std::string kCommunication = "Chyba komunikace s domkem !";

}  // namespace

TEST_F(UploadSequence, DefaultsArriveWholeAndNothingShows)
{
    Pty house;
    PortMapping com1(1, house.path());
    const UploadResult result = Run(1, records);
    EXPECT_EQ(result.outcome, UploadOutcome::Sent);
    EXPECT_EQ(result.message, "");
    EXPECT_EQ(log, (std::vector<std::string>{"open", "send", "close"}));
    EXPECT_EQ(house.Read(197), DefaultMessage());
    EXPECT_EQ(house.Drain(50), "") << "exactly 197 bytes, no NUL after them";
    EXPECT_EQ(logged, "") << "a good upload logs nothing";
    // The line as the upload set it: 9600 Bd, 8 data bits.
    termios line = {};
    ASSERT_EQ(::tcgetattr(house.device(), &line), 0);
    EXPECT_EQ(::cfgetospeed(&line), B9600);
    EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
}

TEST_F(UploadSequence, PortNumberChoosesTheDevice)
{
    Pty first;
    Pty ninth;
    PortMapping com1(1, first.path());
    PortMapping com9(9, ninth.path());
    EXPECT_EQ(Run(9, records).outcome, UploadOutcome::Sent);
    EXPECT_EQ(log.front(), "open");
    EXPECT_EQ(ninth.Read(197), DefaultMessage());
    EXPECT_EQ(first.Drain(50), "");
}

// The wire is ASCII under every locale: the user's separator when it is ","
// (Czech settings), the point for any separator that is not ASCII.
TEST_F(UploadSequence, MessageIsAsciiTheHouseReadsUnderEveryLocale)
{
    const struct
    {
        const char* locale;
        char separator;
    } cases[] = {{"C", '.'}, {"cs_CZ.UTF-8", ','}, {"ps_AF.UTF-8", '.'}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.locale);
        ScopedLocale user(LC_ALL, c.locale);
        ASSERT_TRUE(user.ok()) << "the " << c.locale << " locale must be installed";
        Pty house;
        PortMapping com1(1, house.path());
        EXPECT_EQ(Run(1, records).outcome, UploadOutcome::Sent);
        const std::string message = house.Read(197);
        ASSERT_EQ(message.size(), 197u);
        EXPECT_EQ(house.Drain(50), "");
        for (const unsigned char b : message)
            ASSERT_LT(b, 0x80) << message;
        std::string block = kDefaultBlock;
        for (char& ch : block)
            if (ch == '.')
                ch = c.separator;
        EXPECT_EQ(message.substr(6 * 28), block + "\n");
        protocol::DecodedBlock blocks[protocol::kBlocks];
        EXPECT_EQ(protocol::DecodeMessage(message, blocks), "");
        EXPECT_EQ(blocks[6].trvani, -1.0);
    }
}

// Each upload opens the port anew and carries the records as they are then.
TEST_F(UploadSequence, TwoUploadsInARow)
{
    Pty house;
    PortMapping com1(1, house.path());
    DefaultRecords edited;
    EXPECT_EQ(Run(1, edited.pointers).outcome, UploadOutcome::Sent);
    EXPECT_EQ(house.Read(197), DefaultMessage());

    Prvek& fan = edited.values[4];
    fan.zpozdeni = 12.5f;
    fan.trvani = 300.0f;
    fan.senzor = 1;
    fan.rozsahOd = -50.0f;
    fan.rozsahDo = 100.0f;
    EXPECT_EQ(Run(1, edited.pointers).outcome, UploadOutcome::Sent);
    EXPECT_EQ(log, (std::vector<std::string>{"open", "send", "close"}));
    const std::string message = house.Read(197);
    ASSERT_EQ(message.size(), 197u);
    EXPECT_EQ(message.substr(4 * 28, 28), "12.500 300.00 1 -50.0 100.0 ");
    EXPECT_EQ(message.substr(0, 4 * 28), DefaultMessage().substr(0, 4 * 28));
    EXPECT_EQ(message.substr(5 * 28), DefaultMessage().substr(5 * 28));
}

// A port that cannot be had: closed first, then one box that says why, and
// nothing written anywhere; the next upload tries again.
TEST_F(UploadSequence, PortThatCannotBeOpened)
{
    Pty held;
    LockHolder other(held.path());
    ASSERT_TRUE(other.holds());
    const struct
    {
        const char* what;
        std::string path;
        SerialFault fault;
        const char* reason;    // a piece of the Czech reason
        std::string logLine;   // the line on stderr
    } cases[] = {
        {"missing device", "/dev/velmo-no-such-device", SerialFault::NoDevice, "VELMO_COMn",
         "velmo: COM 1 (/dev/velmo-no-such-device): open: No such file or directory\n"},
        {"held by another program", held.path(), SerialFault::InUse, "Port používá jiný program",
         "velmo: COM 1 (" + held.path() + "): lock: in use by another program\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        PortMapping com1(1, c.path);
        const UploadResult result = Run(1, records);
        EXPECT_EQ(result.outcome, UploadOutcome::PortFailed);
        EXPECT_EQ(result.failure.fault, c.fault);
        EXPECT_EQ(log, (std::vector<std::string>{"open", "close", "log", "box " + kCommunication}));
        ASSERT_EQ(messages.boxes.size(), 1u);
        EXPECT_FALSE(messages.boxes[0].portOpen);
        EXPECT_NE(messages.boxes[0].reason.find(c.reason), std::string::npos) << messages.boxes[0].reason;
        EXPECT_NE(messages.boxes[0].reason.find("\n\nPodrobnosti: " + DescribeFailure(result.failure)),
                  std::string::npos)
            << "the technical line goes with it, labelled";
        EXPECT_EQ(logged, c.logLine);
    }
    EXPECT_EQ(held.Drain(50), "");

    Pty house;
    PortMapping com1(1, house.path());
    EXPECT_EQ(Run(1, records).outcome, UploadOutcome::Sent);
    EXPECT_EQ(house.Read(197), DefaultMessage());
}

// A device this user may not open: the box says how to get the right.
// Root may open anything, so this runs in the run as an ordinary user.
TEST_F(UploadSequence, PermissionDeniedSaysHowToGetIt)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root is never refused; the non-root run checks this";
    Pty house;
    ASSERT_EQ(::chmod(house.path().c_str(), 0), 0);
    PortMapping com1(1, house.path());
    const UploadResult result = Run(1, records);
    EXPECT_EQ(result.outcome, UploadOutcome::PortFailed);
    EXPECT_EQ(result.failure.fault, SerialFault::NoAccess);
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].text, kCommunication);
    const passwd* user = ::getpwuid(::geteuid());
    ASSERT_NE(user, nullptr);
    EXPECT_NE(messages.boxes[0].reason.find(std::string("sudo usermod -aG dialout ") + user->pw_name + " a pak"),
              std::string::npos)
        << "names the user who runs it: " << messages.boxes[0].reason;
    EXPECT_EQ(logged, "velmo: COM 1 (" + house.path() + "): open: Permission denied\n");
}

// The line is stopped: the write gives up after one byte's wait, and the box
// shows while the port is still held. Once the line runs again the next
// upload goes through.
TEST_F(UploadSequence, StoppedLineIsReportedWhileThePortIsOpen)
{
    Pty house;
    PortMapping com1(1, house.path());
    ASSERT_EQ(::tcflow(house.device(), TCOOFF), 0);
    const auto start = std::chrono::steady_clock::now();
    const UploadResult result = Run(1, records);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 2.0) << "one byte's wait of 1 s, not one for each byte";
    EXPECT_EQ(result.outcome, UploadOutcome::SendFailed);
    EXPECT_EQ(result.failure.fault, SerialFault::TimedOut);
    EXPECT_EQ(log, (std::vector<std::string>{"open", "send", "log", "box " + kCommunication, "close"}));
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_TRUE(messages.boxes[0].portOpen);
    EXPECT_NE(messages.boxes[0].reason.find("XOFF"), std::string::npos) << messages.boxes[0].reason;
    EXPECT_EQ(logged, "velmo: " + DescribeFailure(result.failure) + "\n");
    EXPECT_NE(logged.find("write: the line took nothing for 1000 ms"), std::string::npos) << logged;

    ASSERT_EQ(::tcflow(house.device(), TCOON), 0);
    house.Drain(50);
    EXPECT_EQ(Run(1, records).outcome, UploadOutcome::Sent);
    EXPECT_EQ(house.Read(197), DefaultMessage());
}

TEST_F(UploadSequence, HangUpIsReportedAsALostLine)
{
    Pty house;
    PortMapping com1(1, house.path());
    ASSERT_EQ(::tcflow(house.device(), TCOOFF), 0);
    UploadResult result;
    {
        HangUpOnWait unplug(house);
        result = Run(1, records);
        EXPECT_TRUE(unplug.waited()) << "the line was hung up while the upload waited";
    }
    EXPECT_EQ(result.outcome, UploadOutcome::SendFailed);
    EXPECT_EQ(result.failure.fault, SerialFault::LineLost);
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].text, kCommunication);
    EXPECT_NE(messages.boxes[0].reason.find("kabel byl odpojen"), std::string::npos) << messages.boxes[0].reason;
    EXPECT_EQ(logged, "velmo: " + DescribeFailure(result.failure) + "\n");
}

// The wait after the open comes before the first byte: nothing reaches the
// house until it has run its whole time (what the house side sees, not a
// goal of speed). A pseudo-terminal is no board that restarts: without a
// wait asked for there is none.
TEST_F(UploadSequence, WaitAfterTheOpenComesBeforeTheFirstByte)
{
    constexpr int kWaitMs = 300;
    Pty house;
    PortMapping com1(1, house.path());
    std::chrono::steady_clock::time_point firstByte;
    bool arrived = false;
    std::thread watcher([&] {
        pollfd pfd = {house.master(), POLLIN, 0};
        arrived = ::poll(&pfd, 1, 10000) == 1 && (pfd.revents & POLLIN);
        firstByte = std::chrono::steady_clock::now();
    });
    const UploadResult result = Run(1, [this] { return BuildMessage(records, messages); }, kWaitMs);
    watcher.join();
    EXPECT_EQ(result.outcome, UploadOutcome::Sent) << result.message;
    EXPECT_EQ(log, (std::vector<std::string>{"open", "wait", "send", "close"}));
    ASSERT_TRUE(arrived);
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(firstByte - messages.openedAt).count(),
              kWaitMs)
        << "a byte arrived before the wait had run out";
    EXPECT_EQ(house.Read(197), DefaultMessage());

    for (const int none : {kOpenWaitByDevice, 0})
    {
        SCOPED_TRACE(none);
        EXPECT_EQ(Run(1, [this] { return BuildMessage(records, messages); }, none).outcome, UploadOutcome::Sent);
        EXPECT_EQ(log, (std::vector<std::string>{"open", "send", "close"}));
        EXPECT_EQ(house.Read(197), DefaultMessage());
    }
}

// The house hangs up while the upload waits for the board: the upload ends
// then, long before the wait would have, says why, and writes nothing.
TEST_F(UploadSequence, HangUpDuringTheWaitEndsTheUpload)
{
    Pty house;
    PortMapping com1(1, house.path());
    UploadResult result;
    std::chrono::steady_clock::duration took;
    {
        HangUpOnWait unplug(house);
        const auto start = std::chrono::steady_clock::now();
        result = Run(1, [this] { return BuildMessage(records, messages); }, kMaxOpenWaitMs);
        took = std::chrono::steady_clock::now() - start;
        EXPECT_TRUE(unplug.waited()) << "the line was hung up while the upload waited";
    }
    EXPECT_EQ(result.outcome, UploadOutcome::WaitFailed);
    EXPECT_EQ(result.failure.fault, SerialFault::LineLost);
    EXPECT_EQ(result.failure.step, SerialStep::Wait);
    EXPECT_EQ(log, (std::vector<std::string>{"open", "wait", "log", "box " + kCommunication, "close"}));
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_TRUE(messages.boxes[0].portOpen);
    EXPECT_NE(messages.boxes[0].reason.find("kabel byl odpojen"), std::string::npos) << messages.boxes[0].reason;
    EXPECT_EQ(logged, "velmo: COM 1 (" + house.path() + "): wait after open: the line hung up\n");
    EXPECT_LT(took, std::chrono::milliseconds(kMaxOpenWaitMs)) << "the hang-up ended the wait";
}

// The COM list's note on the wait: only where there is one, saying why.
TEST(OpenWaitNote, SaysHowLongAndWhy)
{
    SerialPortInfo arduino;
    arduino.device = "/dev/ttyACM0";
    arduino.usbVendor = 0x2341;
    SerialPortInfo ch340;
    ch340.device = "/dev/ttyUSB0";
    ch340.usbVendor = 0x1a86;
    const struct
    {
        const SerialPortInfo& port;
        int openWait;
        const char* note;
    } cases[] = {
        {arduino, kOpenWaitByDevice, "Arduino: čeká 2 s na restart desky"},
        {arduino, 0, ""},
        {arduino, 1500, "čeká 1,5 s po otevření portu (open_wait v nastavení)"},
        {ch340, kOpenWaitByDevice, ""},
        {ch340, 2000, "čeká 2 s po otevření portu (open_wait v nastavení)"},
        {ch340, 250, "čeká 0,25 s po otevření portu (open_wait v nastavení)"},
        {ch340, 5000, "čeká 5 s po otevření portu (open_wait v nastavení)"},
        {ch340, 0, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.port.device + " " + std::to_string(c.openWait));
        EXPECT_EQ(OpenWaitNote(c.port, c.openWait), c.note);
    }
}

TEST_F(UploadSequence, MissingRecordIsReported)
{
    Pty house;
    PortMapping com1(1, house.path());
    for (int missing = 0; missing < protocol::kBlocks; ++missing)
    {
        SCOPED_TRACE(missing + 1);
        const Prvek* pointers[protocol::kBlocks];
        for (int k = 0; k < protocol::kBlocks; ++k)
            pointers[k] = k == missing ? nullptr : records[k];
        const UploadResult result = Run(1, [&pointers, this] { return BuildMessage(pointers, messages); });
        EXPECT_EQ(result.outcome, UploadOutcome::NoMessage);
        EXPECT_EQ(log, (std::vector<std::string>{
                           "open", "box Chyba: DataProtocol(): polozka = NULL !", "log",
                           "box Chyba generovani datoveho ptotokolu: DataProtocol() vraci NULL !", "close"}));
        ASSERT_EQ(messages.boxes.size(), 2u);
        EXPECT_TRUE(messages.boxes[0].portOpen);
        EXPECT_TRUE(messages.boxes[1].portOpen);
        EXPECT_EQ(messages.boxes[1].reason, "");
        EXPECT_EQ(logged, "velmo: COM 1: no message: a settings record is missing\n");
    }
    EXPECT_EQ(house.Drain(50), "");
}

// No renderer makes these messages; a builder of the test does.
TEST_F(UploadSequence, MessageWithoutLineFeedIsNotSent)
{
    Pty house;
    PortMapping com1(1, house.path());
    for (const char* text : {"", kDefaultBlock, "\n "})
    {
        SCOPED_TRACE(std::string("\"") + text + "\"");
        const UploadResult result = Run(1, [text] { return std::optional<std::string>(text); });
        EXPECT_EQ(result.outcome, UploadOutcome::NoNewline);
        EXPECT_EQ(log, (std::vector<std::string>{
                           "open", "log",
                           "box Chyba generovani datoveho ptotokolu: Chybi NEWLINE na konci !", "close"}));
        ASSERT_EQ(messages.boxes.size(), 1u);
        EXPECT_TRUE(messages.boxes[0].portOpen);
        EXPECT_EQ(logged, "velmo: COM 1: the message has no line feed at its end\n");
    }
    EXPECT_EQ(house.Drain(50), "");
}

// A port that takes less than the message without saying why: no real
// device does that on demand, but a port closed under the upload just
// before its write does (it takes nothing and records no failure).
TEST_F(UploadSequence, ShortWriteIsReportedWithWhatWasSent)
{
    Pty house;
    PortMapping com3(3, house.path());
    messages.onBusy = [this](PortWork work, bool busy) {
        if (work == PortWork::Send && busy)
            serial.Close();
    };
    const UploadResult result = Run(3, records);
    messages.onBusy = nullptr;
    EXPECT_EQ(result.outcome, UploadOutcome::SendFailed);
    EXPECT_EQ(log, (std::vector<std::string>{"open", "send", "log", "box " + kCommunication, "close"}));
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].text, kCommunication);
    EXPECT_EQ(messages.boxes[0].reason.find("Domek nepřevzal celou zprávu.\n\nPodrobnosti: "), 0u)
        << messages.boxes[0].reason;
    EXPECT_EQ(logged, "velmo: COM 3 (" + house.path() + "): write: 0 of 197 bytes sent\n");
    EXPECT_EQ(house.Drain(50), "");
}

// Every kind of failure has its own Czech text, with its diacritics, and the
// fix where there is one; the technical line follows, labelled.
TEST(UploadReason, EveryFaultHasItsText)
{
    const struct
    {
        SerialFault fault;
        const char* piece;
    } cases[] = {
        {SerialFault::NoDevice, "zařízení neexistuje"},
        {SerialFault::NoAccess, "sudo usermod -aG dialout jana a pak se odhlaste a znovu přihlaste."},
        {SerialFault::InUse, "Zavřete ho"},
        {SerialFault::NotSerial, "není sériový port"},
        {SerialFault::Unsupported, "9600 Bd s 8 datovými bity"},
        {SerialFault::TimedOut, "řízením toku (XOFF)"},
        {SerialFault::LineLost, "Spojení s domkem se přerušilo"},
        {SerialFault::Other, "Chyba systému"},
    };
    std::vector<std::string> seen;
    for (const auto& c : cases)
    {
        SerialFailure failure;
        failure.fault = c.fault;
        failure.port = 2;
        failure.device = "/dev/ttyUSB0";
        failure.step = SerialStep::Open;
        failure.system = "Permission denied";
        failure.reason = serialtexts::FaultReason(c.fault);
        const std::string reason = FailureReason(failure, "jana");
        EXPECT_NE(reason.find(c.piece), std::string::npos) << reason;
        const std::string last = reason.substr(reason.rfind('\n') + 1);
        EXPECT_EQ(last, "Podrobnosti: COM 2 (/dev/ttyUSB0): open: Permission denied") << reason;
        EXPECT_EQ(reason.find("$USER"), std::string::npos) << reason;
        // Valid UTF-8, which reaches the toolkit and a terminal whole.
        {
            ScopedLocale utf8(LC_CTYPE, kCzechLocale);
            ASSERT_TRUE(utf8.ok()) << "the " << kCzechLocale << " locale must be installed";
            EXPECT_NE(std::mbstowcs(nullptr, reason.c_str(), 0), static_cast<size_t>(-1)) << reason;
        }
        const std::string first = reason.substr(0, reason.find('\n'));
        for (const std::string& other : seen)
            EXPECT_NE(first, other);
        seen.push_back(first);
    }
}

// The remedy that needs a login name gets the name of the user this runs as.
TEST(UploadReason, NamesTheUserWhoRunsIt)
{
    const passwd* user = ::getpwuid(::geteuid());
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(LoginName(), user->pw_name);
    SerialFailure failure;
    failure.fault = SerialFault::NoAccess;
    failure.reason = serialtexts::FaultReason(failure.fault);
    EXPECT_NE(FailureReason(failure).find(std::string("dialout ") + user->pw_name + " "), std::string::npos)
        << FailureReason(failure);
}
