// The case program of the test guest: reads one command a line on the
// console and runs the serial class against the guest's real serial drivers,
// reporting on the console in lines that start with "@@ ".
//
//   find SERIAL MS        waits for the ttyUSB or ttyACM device of the USB
//                         adapter with that serial number: "@@ found PATH" or
//                         "@@ found -"
//   gone PATH MS          waits for the device to disappear: "@@ gone 1|0"
//   free PATH MS          waits until the port can be opened and locked as the
//                         class does (nobody holds it): "@@ free 1|0"
//   flow PATH on|off      sets the port's XON/XOFF output control: "@@ flow ok"
//   ports                 the serial ports the class finds, in COM order
//   run TAG USER PATH RX TXLEN KIND PROBE [WAIT]
//                         as USER (root, or dialout: uid 1000 in group 20)
//                         opens PATH as the panel does (port 1 at 9600 baud),
//                         waits after the open as the upload does (WAIT:
//                         "default" lets the device decide, a number is the
//                         wait the settings file asks for; none: no wait),
//                         reads RX bytes if RX > 0, sends TXLEN bytes of KIND
//                         (seq: byte i is i mod 256; line: letters ending in a
//                         line feed), closes, and with PROBE 1 reports the
//                         terminal settings the port was left with.
//   signal TAG USER PATH SIG wait|send
//                         holds PATH open itself, as another program may,
//                         and says "@@ TAG held"; once it has read a byte
//                         there, a child as USER opens PATH as the upload
//                         does (its signals set to let go of the port),
//                         then waits 5 s after the open or sends 197 bytes.
//                         Once the child holds the port in exclusive mode
//                         (and for send, bytes are queued), it is sent SIG:
//                         "@@ TAG holding ok=B queued=N",
//                         "@@ TAG ended signal=S rc=R ms=T" (T from the
//                         signal to the child's end), "@@ TAG left excl=B
//                         queued=N" (what the child left on the terminal),
//                         "@@ TAG end rc=R".
//
// Each run reports "@@ TAG opened ok=B ms=T", with a WAIT
// "@@ TAG waited ok=B wait=W vendor=V ms=T", "@@ TAG rx n=N hex=H",
// "@@ TAG sending", "@@ TAG sent n=N ms=T", "@@ TAG closed ms=T", after a
// failed Open or SendData "@@ TAG failure WHY" (the class's own account),
// "@@ TAG termios ...", and last "@@ TAG end rc=R".
// The program also plays udev's part: it gives each port it is asked for to
// group dialout, mode 0660.

#include "serial/Serial.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace
{

using Clock = std::chrono::steady_clock;

constexpr gid_t kDialout = 20;
constexpr uid_t kUser = 1000;
constexpr int kChildLimitS = 60;

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void Say(const char* format, ...)
{
    char line[8192];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof line - 2, format, args);
    va_end(args);
    if (n < 0)
        return;
    if (n > static_cast<int>(sizeof line) - 2)
        n = sizeof line - 2;
    line[n++] = '\n';
    const char* p = line;
    while (n > 0)
    {
        const ssize_t w = ::write(STDOUT_FILENO, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return;
        p += w;
        n -= static_cast<int>(w);
    }
}

std::string ReadLine(const std::string& path)
{
    std::ifstream in(path);
    std::string s;
    std::getline(in, s);
    return s;
}

// The /dev path of the ttyUSB or ttyACM port whose USB device has serial
// number `serial`, once its node exists; empty if there is none now.
std::string FindUsbPort(const std::string& serial)
{
    std::string found;
    DIR* dir = ::opendir("/sys/class/tty");
    if (!dir)
        return found;
    while (dirent* e = ::readdir(dir))
    {
        const std::string name = e->d_name;
        const bool acm = name.rfind("ttyACM", 0) == 0;
        if (name.rfind("ttyUSB", 0) != 0 && !acm)
            continue;
        char real[PATH_MAX];
        const std::string link = "/sys/class/tty/" + name + "/device";
        if (!::realpath(link.c_str(), real))
            continue;
        // device: a USB serial port, whose parent is the interface, or (ACM)
        // the interface itself; above the interface the USB device.
        if (ReadLine(std::string(real) + (acm ? "/../serial" : "/../../serial")) != serial)
            continue;
        const std::string node = "/dev/" + name;
        if (::access(node.c_str(), F_OK) == 0)
            found = node;
    }
    ::closedir(dir);
    return found;
}

void GiveToDialout(const std::string& path)
{
    if (::chown(path.c_str(), 0, kDialout) != 0 || ::chmod(path.c_str(), 0660) != 0)
        Say("@@ warning %s: %s", path.c_str(), std::strerror(errno));
}

// Waits, a few milliseconds at a time, at most `ms`, for `ready` to hold.
template <typename Ready>
bool WaitFor(int ms, Ready ready)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;)
    {
        if (ready())
            return true;
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string Hex(const unsigned char* data, int n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(static_cast<size_t>(n) * 2);
    for (int i = 0; i < n; ++i)
    {
        s += digits[data[i] >> 4];
        s += digits[data[i] & 15];
    }
    return s;
}

std::vector<char> Payload(const std::string& kind, int length)
{
    std::vector<char> data(static_cast<size_t>(length > 0 ? length : 0));
    for (int i = 0; i < length; ++i)
    {
        if (kind == "seq")
            data[i] = static_cast<char>(i & 0xff);
        else
            data[i] = static_cast<char>(i + 1 == length ? '\n' : 'A' + i % 26);
    }
    return data;
}

void ReportTermios(const std::string& tag, const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios tio{};
    if (fd < 0 || ::tcgetattr(fd, &tio) != 0)
    {
        Say("@@ %s termios error=%s", tag.c_str(), std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        return;
    }
    ::close(fd);
    Say("@@ %s termios iflag=%o oflag=%o cflag=%o lflag=%o ispeed=%o ospeed=%o vmin=%d vtime=%d", tag.c_str(),
        tio.c_iflag, tio.c_oflag, tio.c_cflag, tio.c_lflag, static_cast<unsigned>(cfgetispeed(&tio)),
        static_cast<unsigned>(cfgetospeed(&tio)), tio.c_cc[VMIN], tio.c_cc[VTIME]);
}

// Why the class says its last Open or SendData failed, if it does.
void ReportFailure(const std::string& tag, const CSerial& serial)
{
    if (serial.LastFailure())
        Say("@@ %s failure %s", tag.c_str(), DescribeFailure(serial.LastFailure()).c_str());
}

// The child of one run: the class exactly as the upload uses it.
int RunCase(const std::string& tag, const std::string& user, const std::string& path, int rx, int txLength,
            const std::string& kind, bool probe, const std::string& wait)
{
    if (user == "dialout")
    {
        const gid_t groups[] = {kDialout};
        if (::setgroups(1, groups) != 0 || ::setgid(kUser) != 0 || ::setuid(kUser) != 0)
        {
            Say("@@ %s error=%s", tag.c_str(), std::strerror(errno));
            return 2;
        }
    }
    ::setenv("VELMO_COM1", path.c_str(), 1);

    CSerial serial;
    auto start = Clock::now();
    const bool opened = serial.Open(1, 9600);
    Say("@@ %s opened ok=%d ms=%.1f", tag.c_str(), opened ? 1 : 0, MsSince(start));
    ReportFailure(tag, serial);

    if (opened && !wait.empty())
    {
        const int ms = OpenWaitMs(serial.OpenedPort(), wait == "default" ? -1 : std::atoi(wait.c_str()));
        start = Clock::now();
        const bool waited = ms <= 0 || serial.WaitAfterOpen(ms);
        Say("@@ %s waited ok=%d wait=%d vendor=%04x ms=%.1f", tag.c_str(), waited ? 1 : 0, ms,
            static_cast<unsigned>(serial.OpenedPort().usbVendor), MsSince(start));
        ReportFailure(tag, serial);
    }

    if (opened && rx > 0)
    {
        std::vector<unsigned char> got(static_cast<size_t>(rx));
        int n = 0;
        WaitFor(5000, [&] {
            n += serial.ReadData(got.data() + n, rx - n);
            return n >= rx;
        });
        Say("@@ %s rx n=%d hex=%s", tag.c_str(), n, Hex(got.data(), n).c_str());
    }

    const std::vector<char> data = Payload(kind, txLength);
    Say("@@ %s sending", tag.c_str());
    start = Clock::now();
    const int sent = serial.SendData(data.data(), txLength);
    Say("@@ %s sent n=%d ms=%.1f", tag.c_str(), sent, MsSince(start));
    ReportFailure(tag, serial);

    start = Clock::now();
    serial.Close();
    Say("@@ %s closed ms=%.1f", tag.c_str(), MsSince(start));

    if (probe)
        ReportTermios(tag, path);
    return 0;
}

// Sets the port's own XON/XOFF output control, as another program or the
// driver's default would have left it before the panel opens the port.
void SetFlow(const std::string& path, bool on)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios tio{};
    bool ok = fd >= 0 && ::tcgetattr(fd, &tio) == 0;
    if (ok)
    {
        if (on)
            tio.c_iflag |= IXON;
        else
            tio.c_iflag &= ~IXON;
        ok = ::tcsetattr(fd, TCSANOW, &tio) == 0;
    }
    if (fd >= 0)
        ::close(fd);
    Say("@@ flow %s", ok ? "ok" : std::strerror(errno));
}

void Run(const std::vector<std::string>& words)
{
    if (words.size() != 8 && words.size() != 9)
    {
        Say("@@ error bad run command");
        return;
    }
    const std::string& tag = words[1];
    const std::string& path = words[3];
    GiveToDialout(path);

    const pid_t child = ::fork();
    if (child < 0)
    {
        Say("@@ %s end rc=fork", tag.c_str());
        return;
    }
    if (child == 0)
        ::_exit(RunCase(tag, words[2], path, std::atoi(words[4].c_str()), std::atoi(words[5].c_str()), words[6],
                        words[7] == "1", words.size() == 9 ? words[8] : std::string()));

    int status = 0;
    pid_t done = 0;
    WaitFor(kChildLimitS * 1000, [&] {
        done = ::waitpid(child, &status, WNOHANG);
        return done != 0;
    });
    if (done == 0)
    {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        Say("@@ %s end rc=killed", tag.c_str());
        return;
    }
    if (WIFEXITED(status))
        Say("@@ %s end rc=%d", tag.c_str(), WEXITSTATUS(status));
    else
        Say("@@ %s end rc=signal%d", tag.c_str(), WTERMSIG(status));
}

// Whether the terminal is in exclusive mode, and how many bytes its driver
// holds for the wire (-1 if it cannot say).
bool Exclusive(int fd)
{
    int held = 0;
    return ::ioctl(fd, TIOCGEXCL, &held) == 0 && held != 0;
}
int Queued(int fd)
{
    int queued = 0;
    return ::ioctl(fd, TIOCOUTQ, &queued) == 0 ? queued : -1;
}

// The child of one signal case: the port as the upload opens it, ended by
// the signal it waits for.
int SignalledCase(const std::string& user, const std::string& path, bool send)
{
    if (user == "dialout")
    {
        const gid_t groups[] = {kDialout};
        if (::setgroups(1, groups) != 0 || ::setgid(kUser) != 0 || ::setuid(kUser) != 0)
            return 2;
    }
    ::setenv("VELMO_COM1", path.c_str(), 1);
    LetGoOfPortsOnSignals();
    CSerial serial;
    if (!serial.Open(1, 9600))
        return 3;
    if (send)
    {
        const std::vector<char> data = Payload("line", 197);
        serial.SendData(data.data(), 197);
    }
    else
        serial.WaitAfterOpen(5000);
    return 0;   // the signal came too late
}

void Signal(const std::vector<std::string>& words)
{
    if (words.size() != 6)
    {
        Say("@@ error bad signal command");
        return;
    }
    const std::string& tag = words[1];
    const std::string& path = words[3];
    const int sig = std::atoi(words[4].c_str());
    const bool send = words[5] == "send";
    GiveToDialout(path);
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        Say("@@ %s end rc=open", tag.c_str());
        return;
    }
    // Bytes as they come, none echoed; XON/XOFF as the port has it.
    termios tio{};
    if (::tcgetattr(fd, &tio) == 0)
    {
        tio.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        ::tcsetattr(fd, TCSANOW, &tio);
    }
    Say("@@ %s held", tag.c_str());
    // The house's byte behind anything it sends first (XOFF) says that the
    // terminal has taken that.
    int waiting = 0;
    WaitFor(10000, [&] { return ::ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0; });

    const pid_t child = ::fork();
    if (child < 0)
    {
        ::close(fd);
        Say("@@ %s end rc=fork", tag.c_str());
        return;
    }
    if (child == 0)
        ::_exit(SignalledCase(words[2], path, send));
    const bool holding = WaitFor(10000, [&] { return Exclusive(fd) && (!send || Queued(fd) > 0); });
    Say("@@ %s holding ok=%d queued=%d", tag.c_str(), holding ? 1 : 0, Queued(fd));
    ::kill(child, sig);
    const auto start = Clock::now();
    int status = 0;
    pid_t done = 0;
    WaitFor(kChildLimitS * 1000, [&] {
        done = ::waitpid(child, &status, WNOHANG);
        return done != 0;
    });
    if (done == 0)
    {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    Say("@@ %s ended signal=%d rc=%d ms=%.1f", tag.c_str(), WIFSIGNALED(status) ? WTERMSIG(status) : 0,
        WIFEXITED(status) ? WEXITSTATUS(status) : -1, MsSince(start));
    Say("@@ %s left excl=%d queued=%d", tag.c_str(), Exclusive(fd) ? 1 : 0, Queued(fd));
    // What the child left behind is not the next case's.
    ::ioctl(fd, TIOCNXCL);
    ::tcflush(fd, TCIOFLUSH);
    ::close(fd);
    Say("@@ %s end rc=0", tag.c_str());
}

void Command(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    if (words.empty())
        return;
    if (words[0] == "find" && words.size() == 3)
    {
        std::string path;
        WaitFor(std::atoi(words[2].c_str()), [&] {
            path = FindUsbPort(words[1]);
            return !path.empty();
        });
        if (!path.empty())
            GiveToDialout(path);
        Say("@@ found %s", path.empty() ? "-" : path.c_str());
    }
    else if (words[0] == "gone" && words.size() == 3)
    {
        const bool gone = WaitFor(std::atoi(words[2].c_str()), [&] { return ::access(words[1].c_str(), F_OK) != 0; });
        Say("@@ gone %d", gone ? 1 : 0);
    }
    else if (words[0] == "free" && words.size() == 3)
    {
        const bool free = WaitFor(std::atoi(words[2].c_str()), [&] {
            const int fd = ::open(words[1].c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                return false;
            const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
            ::close(fd);
            return locked;
        });
        Say("@@ free %d", free ? 1 : 0);
    }
    else if (words[0] == "flow" && words.size() == 3)
        SetFlow(words[1], words[2] == "on");
    else if (words[0] == "run")
        Run(words);
    else if (words[0] == "signal")
        Signal(words);
    else if (words[0] == "ports" && words.size() == 1)
    {
        // The machine's ports as the class lists them, and what COM 1 to
        // COM 9 stand for: "@@ ports DEV=DESCRIPTION;..." and "@@ com N DEV".
        std::string list;
        for (const SerialPortInfo& port : ListSerialPorts())
            list += (list.empty() ? "" : ";") + port.device + "=" + port.description;
        Say("@@ ports %s", list.c_str());
        for (int n = 1; n <= 9; ++n)
            Say("@@ com %d %s", n, CSerial::PortInfo(n).device.c_str());
    }
    else
        Say("@@ error unknown command %s", words[0].c_str());
}

}  // namespace

int main()
{
    // The console: lines without echo, bytes as they are.
    termios tio{};
    if (::tcgetattr(STDIN_FILENO, &tio) == 0)
    {
        tio.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        tio.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON);
        tio.c_cc[VMIN] = 1;
        tio.c_cc[VTIME] = 0;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &tio);
    }
    ::signal(SIGPIPE, SIG_IGN);
    for (const char* port : {"/dev/ttyS1", "/dev/ttyS2"})
        GiveToDialout(port);

    Say("@@ ready %s", ReadLine("/etc/kernel-version").c_str());
    std::string line;
    for (;;)
    {
        char c;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (c == '\n' || c == '\r')
        {
            Command(line);
            line.clear();
        }
        else
            line += c;
    }
    return 0;
}
