// velmo-house: the house's controller, imitated on a pseudo-terminal.
//
// Prints the device path of its terminal side on the first line, then for
// every line it receives the seven actuators decoded, or what is wrong with
// the line. Faults on demand let the panel's error handling be tried.

#include "house/Actuators.h"
#include "house/Protocol.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace
{

volatile sig_atomic_t g_stop = 0;

void OnSignal(int)
{
    g_stop = 1;
}

volatile sig_atomic_t g_resume = 0;

void OnResume(int)
{
    g_resume = 1;
}

struct Options
{
    std::string link;
    std::string log;
    bool once = false;
    bool stall = false;
    long hangupAfterMs = -1;
};

void Usage(FILE* to)
{
    std::fprintf(to,
                 "usage: velmo-house [--link PATH] [--log FILE] [--once] [--stall] [--hangup-after MS]\n"
                 "  --link PATH        also make PATH a symbolic link to the device (PATH must not exist; removed at exit)\n"
                 "  --log FILE         append every byte received to FILE\n"
                 "  --once             end after the first line: status 0 if it was a valid upload, 1 if not\n"
                 "  --stall            send XOFF, so a port that keeps XON/XOFF takes nothing;\n"
                 "                     SIGUSR1 sends XON, to see whether anything was kept back\n"
                 "  --hangup-after MS  close the line MS milliseconds after the first byte arrives\n");
}

bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--link" && hasValue)
            options.link = argv[++i];
        else if (arg == "--log" && hasValue)
            options.log = argv[++i];
        else if (arg == "--once")
            options.once = true;
        else if (arg == "--stall")
            options.stall = true;
        else if (arg == "--hangup-after" && hasValue)
        {
            char* end = nullptr;
            options.hangupAfterMs = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || options.hangupAfterMs < 0)
                return false;
        }
        else if (arg == "--help" || arg == "-h")
        {
            Usage(stdout);
            std::exit(0);
        }
        else
            return false;
    }
    return true;
}

// The line settings of the controller: 9600 baud, 8 data bits, raw bytes,
// XON/XOFF honoured on the panel's side.
bool ConfigureLine(int fd)
{
    termios tio;
    if (::tcgetattr(fd, &tio) != 0)
        return false;
    ::cfmakeraw(&tio);
    tio.c_iflag |= IXON;
    tio.c_cflag |= CLOCAL | CREAD;
    ::cfsetispeed(&tio, B9600);
    ::cfsetospeed(&tio, B9600);
    return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

// Pads UTF-8 text with spaces to `columns` characters (not bytes).
std::string Padded(const std::string& text, size_t columns)
{
    size_t characters = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++characters;
    return characters < columns ? text + std::string(columns - characters, ' ') : text;
}

void PrintUpload(const protocol::DecodedBlock (&blocks)[protocol::kBlocks])
{
    std::printf("upload received:\n");
    std::printf("  %-13s %8s %8s  %-16s %s\n", "actuator", "delay", "duration", "sensor", "range");
    for (int k = 0; k < protocol::kBlocks; ++k)
    {
        const protocol::DecodedBlock& b = blocks[k];
        const std::string name = Padded(kActuatorNames[k], 13);
        const std::string sensor = Padded(kSensorNames[b.senzor - 1], 16);
        std::printf("  %s %8s %8s  %s %s .. %s\n", name.c_str(), b.text[protocol::ColZpozdeni].c_str(),
                    b.text[protocol::ColTrvani].c_str(), sensor.c_str(), b.text[protocol::ColRozsahOd].c_str(),
                    b.text[protocol::ColRozsahDo].c_str());
    }
}

// Checks and reports one line; true if it was a valid upload message.
bool HandleLine(const std::string& line)
{
    protocol::DecodedBlock blocks[protocol::kBlocks];
    const std::string problem = protocol::DecodeMessage(line, blocks);
    if (problem.empty())
        PrintUpload(blocks);
    else
        std::printf("not a valid upload message: %s\n", problem.c_str());
    std::fflush(stdout);
    return problem.empty();
}

// A symbolic link to the device, made only where nothing is yet (so no file
// and no link of anybody else's is replaced) and removed at exit only while
// it is still the link this made.
class Link
{
public:
    Link() = default;
    ~Link() { Remove(); }
    bool Make(const std::string& path, const std::string& target)
    {
        if (::symlink(target.c_str(), path.c_str()) != 0)
            return false;
        m_path = path;
        m_target = target;
        return true;
    }
    void Remove()
    {
        if (!m_path.empty() && PointsAt(m_path, m_target))
            ::unlink(m_path.c_str());
        m_path.clear();
    }

private:
    static bool PointsAt(const std::string& path, const std::string& target)
    {
        char buffer[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
        return n >= 0 && std::string(buffer, static_cast<size_t>(n)) == target;
    }

    std::string m_path;
    std::string m_target;
};

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options))
    {
        Usage(stderr);
        return 2;
    }

    int master = -1;
    int device = -1;   // our own hold on the terminal side, so it outlives the panel's opens
    char name[PATH_MAX];
    if (::openpty(&master, &device, name, nullptr, nullptr) != 0)
    {
        std::fprintf(stderr, "velmo-house: cannot create a pseudo-terminal: %s\n", std::strerror(errno));
        return 2;
    }
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(device, F_SETFD, FD_CLOEXEC);
    if (!ConfigureLine(device))
    {
        std::fprintf(stderr, "velmo-house: cannot set up the line: %s\n", std::strerror(errno));
        return 2;
    }

    Link link;
    if (!options.link.empty() && !link.Make(options.link, name))
    {
        if (errno == EEXIST)
            std::fprintf(stderr,
                         "velmo-house: %s already exists; not replacing it (if it is a link left by an earlier "
                         "velmo-house, remove it or name another path)\n",
                         options.link.c_str());
        else
            std::fprintf(stderr, "velmo-house: cannot make the link %s: %s\n", options.link.c_str(),
                         std::strerror(errno));
        return 2;
    }

    FILE* log = nullptr;
    if (!options.log.empty() && (log = std::fopen(options.log.c_str(), "ab")) == nullptr)
    {
        std::fprintf(stderr, "velmo-house: cannot open the log %s: %s\n", options.log.c_str(), std::strerror(errno));
        return 2;
    }

    struct sigaction action = {};
    action.sa_handler = OnSignal;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    struct sigaction resume = {};
    resume.sa_handler = OnResume;
    ::sigaction(SIGUSR1, &resume, nullptr);
    // These signals are taken only inside the wait for the line (ppoll), so
    // that one that comes after the flags are tested ends that wait instead
    // of leaving them unseen until the next byte. The wait takes them even
    // if whoever started the house had them blocked.
    sigset_t handled;
    ::sigemptyset(&handled);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGUSR1})
        ::sigaddset(&handled, sig);
    sigset_t waitMask;
    ::sigprocmask(SIG_BLOCK, &handled, &waitMask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGUSR1})
        ::sigdelset(&waitMask, sig);

    std::printf("%s\n", name);
    std::fflush(stdout);
    std::fprintf(stderr, "velmo-house: listening at 9600 baud, 8 data bits%s%s\n",
                 options.link.empty() ? "" : " on ", options.link.c_str());

    if (options.stall)
    {
        const char xoff = 0x13;
        if (::write(master, &xoff, 1) != 1)
            std::fprintf(stderr, "velmo-house: cannot send XOFF: %s\n", std::strerror(errno));
        else
            std::fprintf(stderr, "velmo-house: line stopped (XOFF sent)\n");
    }

    using Clock = std::chrono::steady_clock;
    Clock::time_point hangupAt = Clock::time_point::max();
    std::string line;
    int status = 0;
    while (!g_stop)
    {
        if (g_resume)
        {
            g_resume = 0;
            const char xon = 0x11;
            if (::write(master, &xon, 1) == 1)
                std::fprintf(stderr, "velmo-house: line resumed (XON sent)\n");
        }
        timespec timeout = {};
        const timespec* bound = nullptr;   // none: wait for a byte or a signal
        if (hangupAt != Clock::time_point::max())
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(hangupAt - Clock::now()).count();
            if (left <= 0)
            {
                std::printf("hanging up the line, as asked\n");
                std::fflush(stdout);
                status = 3;
                break;
            }
            timeout.tv_sec = static_cast<time_t>(left / 1000);
            timeout.tv_nsec = static_cast<long>(left % 1000) * 1000000L;
            bound = &timeout;
        }

        pollfd pfd = {master, POLLIN, 0};
        const int ready = ::ppoll(&pfd, 1, bound, &waitMask);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
        {
            std::fprintf(stderr, "velmo-house: ppoll: %s\n", std::strerror(errno));
            status = 2;
            break;
        }
        if (ready == 0)
            continue;

        char buffer[512];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
        {
            std::fprintf(stderr, "velmo-house: the line closed\n");
            status = 2;
            break;
        }
        if (log != nullptr)
        {
            std::fwrite(buffer, 1, static_cast<size_t>(n), log);
            std::fflush(log);
        }
        if (options.hangupAfterMs >= 0 && hangupAt == Clock::time_point::max())
            hangupAt = Clock::now() + std::chrono::milliseconds(options.hangupAfterMs);

        bool done = false;
        for (ssize_t i = 0; i < n && !done; ++i)
        {
            line.push_back(buffer[i]);
            // A line ends with its line feed, or, if none comes, where the
            // line feed should have been.
            if (buffer[i] == '\n' || line.size() >= static_cast<size_t>(protocol::kMessageLength))
            {
                const bool valid = HandleLine(line);
                line.clear();
                if (options.once)
                {
                    status = valid ? 0 : 1;
                    done = true;
                }
            }
        }
        if (done)
            break;
    }

    if (!line.empty() && status == 0 && !options.once)
        HandleLine(line);   // what arrived without its line feed is reported too
    if (log != nullptr)
        std::fclose(log);
    ::close(device);
    ::close(master);
    return status;
}
