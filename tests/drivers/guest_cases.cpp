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
//
//   links on|off          whether the program makes udev's links by id (on at
//                         the start): "@@ links on|off"
//   profile PATH USER N   writes a settings file of the defaults at PATH with
//                         COM N chosen and no device remembered, in a folder
//                         that USER owns: "@@ profile ok" or
//                         "@@ profile error=WHY"
//   upload TAG USER SETTINGS [PORT]
//                         as USER runs `velmo --upload --settings SETTINGS`
//                         (with `--port PORT` if given) as the program does,
//                         and reports "@@ TAG stdout LINE" and
//                         "@@ TAG stderr LINE" for each line it printed
//                         (control characters and backslashes as C escapes),
//                         "@@ TAG file port=N device=PATH usb=VVVV:PPPP
//                         serial=S" (what the file then remembers), and last
//                         "@@ TAG upload rc=R" (its exit status).
//
// The program also plays udev's part: it gives each port it is asked for to
// group dialout, mode 0660, and keeps a link in /dev/serial/by-id for each
// USB serial port, named as udev names it, whenever it finds, waits for or
// lists ports, and before an upload.

#include "program/CommandLine.h"
#include "program/CommandUpload.h"
#include "serial/Serial.h"
#include "settings/Settings.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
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

// A child becomes `user`: root stays as it is, "dialout" is uid kUser in
// group dialout. False (said on the console) if it could not.
bool BecomeUser(const std::string& tag, const std::string& user)
{
    if (user != "dialout")
        return true;
    const gid_t groups[] = {kDialout};
    if (::setgroups(1, groups) != 0 || ::setgid(kUser) != 0 || ::setuid(kUser) != 0)
    {
        Say("@@ %s error=%s", tag.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

// The child of one run: the class exactly as the upload uses it.
int RunCase(const std::string& tag, const std::string& user, const std::string& path, int rx, int txLength,
            const std::string& kind, bool probe, const std::string& wait)
{
    if (!BecomeUser(tag, user))
        return 2;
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

// Waits for a child to end, at most kChildLimitS, and kills it after
// that: its wait status in `status`, and whether it ended by itself.
bool WaitChild(pid_t child, int& status)
{
    status = 0;
    pid_t done = 0;
    WaitFor(kChildLimitS * 1000, [&] {
        done = ::waitpid(child, &status, WNOHANG);
        return done != 0;
    });
    if (done != 0)
        return true;
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return false;
}

// How a child ended: its exit status ("0"), "signalN", or "killed" when
// it was still running after kChildLimitS.
std::string ChildEnd(pid_t child)
{
    int status = 0;
    if (!WaitChild(child, status))
        return "killed";
    if (WIFEXITED(status))
        return std::to_string(WEXITSTATUS(status));
    return "signal" + std::to_string(WTERMSIG(status));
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
    Say("@@ %s end rc=%s", tag.c_str(), ChildEnd(child).c_str());
}

// ---- udev's links by id, and the program's upload from the command line

// Where udev links each USB serial port by its adapter's identity.
const char kById[] = "/dev/serial/by-id";
bool g_byIdLinks = true;

// A string descriptor as udev puts it in a link's name: runs of white space
// as one "_", none at the ends, and every byte that is neither ASCII
// alphanumeric, one of "#+-.:=@_", nor part of a UTF-8 character as "_".
std::string UdevText(const std::string& text)
{
    std::string words;
    for (char c : text)
    {
        if (std::isspace(static_cast<unsigned char>(c)))
        {
            if (!words.empty() && words.back() != ' ')
                words += ' ';
        }
        else
            words += c;
    }
    if (!words.empty() && words.back() == ' ')
        words.pop_back();
    for (char& c : words)
    {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x80 && !std::isalnum(u) && std::strchr("#+-.:=@_", c) == nullptr)
            c = '_';
    }
    return words;
}

// The by-id name udev gives the port /sys/class/tty/NAME of a USB adapter
// ("usb-FTDI_FT232R_USB_UART_A9XYZ-if00-port0"); empty if it is none. A
// missing manufacturer or product is its number, as udev writes it.
std::string ByIdName(const std::string& name)
{
    const bool acm = name.rfind("ttyACM", 0) == 0;
    if (name.rfind("ttyUSB", 0) != 0 && !acm)
        return std::string();
    char real[PATH_MAX];
    if (!::realpath(("/sys/class/tty/" + name + "/device").c_str(), real))
        return std::string();
    // device: a USB serial port, whose parent is the interface, or (ACM)
    // the interface itself; above the interface the USB device.
    const std::string interface = acm ? std::string(real) : std::string(real) + "/..";
    const std::string usb = interface + "/..";
    const auto string = [&usb](const char* attribute, const char* number) {
        const std::string text = UdevText(ReadLine(usb + "/" + attribute));
        return text.empty() ? ReadLine(usb + "/" + number) : text;
    };
    std::string id = string("manufacturer", "idVendor") + "_" + string("product", "idProduct");
    const std::string serial = UdevText(ReadLine(usb + "/serial"));
    if (!serial.empty())
        id += "_" + serial;
    std::string link = "usb-" + id + "-if" + ReadLine(interface + "/bInterfaceNumber");
    if (!acm)
        link += "-port" + ReadLine(std::string(real) + "/port_number");
    return link;
}

// Plays udev's part for the links by id: one for each USB serial port whose
// node is there, none for a port that is gone (none at all while they are
// turned off).
void UpdateByIdLinks()
{
    std::vector<std::pair<std::string, std::string>> wanted;   // link name, target
    if (g_byIdLinks)
        if (DIR* dir = ::opendir("/sys/class/tty"))
        {
            while (dirent* e = ::readdir(dir))
            {
                const std::string name = e->d_name;
                const std::string link = ByIdName(name);
                if (!link.empty() && ::access(("/dev/" + name).c_str(), F_OK) == 0)
                    wanted.emplace_back(link, "../../" + name);
            }
            ::closedir(dir);
        }
    if (DIR* dir = ::opendir(kById))
    {
        std::vector<std::string> stale;
        while (dirent* e = ::readdir(dir))
        {
            const std::string name = e->d_name;
            if (name == "." || name == "..")
                continue;
            char target[PATH_MAX];
            const ssize_t n = ::readlink((std::string(kById) + "/" + name).c_str(), target, sizeof target - 1);
            const std::string now = n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
            if (std::find(wanted.begin(), wanted.end(), std::make_pair(name, now)) == wanted.end())
                stale.push_back(name);
        }
        ::closedir(dir);
        for (const std::string& name : stale)
            ::unlink((std::string(kById) + "/" + name).c_str());
    }
    if (wanted.empty())
        return;
    ::mkdir("/dev/serial", 0755);
    ::mkdir(kById, 0755);
    for (const auto& link : wanted)
    {
        const std::string path = std::string(kById) + "/" + link.first;
        if (::symlink(link.second.c_str(), path.c_str()) != 0 && errno != EEXIST)
            Say("@@ warning %s: %s", path.c_str(), std::strerror(errno));
    }
}

// The user's uid and gid: root's, or the dialout user's.
void Owner(const std::string& user, uid_t& uid, gid_t& gid)
{
    uid = user == "dialout" ? kUser : 0;
    gid = user == "dialout" ? kUser : 0;
}

// A profile of the defaults at PATH with COM entry `port` chosen and no
// device remembered (as a file written before devices were kept), in a
// folder of its own that the user owns: "@@ profile ok" or
// "@@ profile error=WHY".
void MakeProfile(const std::string& path, const std::string& user, int port)
{
    uid_t uid;
    gid_t gid;
    Owner(user, uid, gid);
    const std::string folder = path.substr(0, path.find_last_of('/'));
    if ((::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) || ::chown(folder.c_str(), uid, gid) != 0)
    {
        Say("@@ profile error=%s: %s", folder.c_str(), std::strerror(errno));
        return;
    }
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        Settings settings;
        settings.port = port;
        out << RenderSettings(settings);
        if (!out.flush())
        {
            Say("@@ profile error=%s: not written", path.c_str());
            return;
        }
    }
    if (::chown(path.c_str(), uid, gid) != 0 || ::chmod(path.c_str(), 0600) != 0)
    {
        Say("@@ profile error=%s: %s", path.c_str(), std::strerror(errno));
        return;
    }
    Say("@@ profile ok");
}

// `text` on one console line: a backslash, the line's end and other
// control characters as C escapes.
std::string Escaped(const std::string& text)
{
    std::string line;
    for (char c : text)
    {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '\\')
            line += "\\\\";
        else if (u < 0x20 || u == 0x7f)
        {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02x", u);
            line += code;
        }
        else
            line += c;
    }
    return line;
}

// Each line of `text` as "@@ TAG STREAM LINE".
void SayLines(const std::string& tag, const char* stream, const std::string& text)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        Say("@@ %s %s %s", tag.c_str(), stream, Escaped(line).c_str());
}

// The child of one upload: `velmo --upload --settings SETTINGS [--port
// PORT]` as the program runs it, then what the file remembers of the
// house's device.
int UploadCase(const std::string& tag, const std::string& user, const std::string& settings,
               const std::string& port)
{
    if (!BecomeUser(tag, user))
        return 2;
    std::vector<std::string> arguments = {"velmo", "--upload", "--settings", settings};
    if (!port.empty())
        arguments.insert(arguments.end(), {"--port", port});
    const CommandLine command = ParseCommandLine(arguments);
    if (command.action != CommandLine::Upload)
    {
        Say("@@ %s error=%s", tag.c_str(), Escaped(command.message).c_str());
        return 2;
    }
    CSerial serial;
    std::string report;
    std::string sent;
    const int status = UploadFromCommandLine(command, settings, serial, report, sent);
    SayLines(tag, "stdout", sent);
    SayLines(tag, "stderr", report);
    const SettingsRead read = ReadSettings(settings);
    const HouseDevice& device = read.settings.device;
    Say("@@ %s file port=%d device=%s usb=%04x:%04x serial=%s", tag.c_str(), read.settings.port,
        Escaped(device.path).c_str(), static_cast<unsigned>(device.usbVendor),
        static_cast<unsigned>(device.usbProduct), Escaped(device.usbSerial).c_str());
    return status;
}

void UploadCommand(const std::vector<std::string>& words)
{
    if (words.size() != 4 && words.size() != 5)
    {
        Say("@@ error bad upload command");
        return;
    }
    const std::string& tag = words[1];
    UpdateByIdLinks();
    const pid_t child = ::fork();
    if (child < 0)
    {
        Say("@@ %s upload rc=fork", tag.c_str());
        return;
    }
    if (child == 0)
        ::_exit(UploadCase(tag, words[2], words[3], words.size() == 5 ? words[4] : std::string()));
    Say("@@ %s upload rc=%s", tag.c_str(), ChildEnd(child).c_str());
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
    WaitChild(child, status);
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
        UpdateByIdLinks();
        Say("@@ found %s", path.empty() ? "-" : path.c_str());
    }
    else if (words[0] == "gone" && words.size() == 3)
    {
        const bool gone = WaitFor(std::atoi(words[2].c_str()), [&] { return ::access(words[1].c_str(), F_OK) != 0; });
        UpdateByIdLinks();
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
    else if (words[0] == "links" && words.size() == 2)
    {
        g_byIdLinks = words[1] == "on";
        UpdateByIdLinks();
        Say("@@ links %s", g_byIdLinks ? "on" : "off");
    }
    else if (words[0] == "profile" && words.size() == 4)
        MakeProfile(words[1], words[2], std::atoi(words[3].c_str()));
    else if (words[0] == "upload")
        UploadCommand(words);
    else if (words[0] == "signal")
        Signal(words);
    else if (words[0] == "ports" && words.size() == 1)
    {
        // The machine's ports as the class lists them, and what COM 1 to
        // COM 9 stand for: "@@ ports DEV=DESCRIPTION;..." and "@@ com N DEV".
        UpdateByIdLinks();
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
