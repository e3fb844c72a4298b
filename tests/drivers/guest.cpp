// The test guest under QEMU and the host ends of its ports.

#include "guest.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

using Clock = std::chrono::steady_clock;

// Covers only the wait for the guest's ready line; QEMU's own start has a separate limit in the
// constructor. Emulation with tcg makes booting slow.
constexpr int kBootLimitMs = 90000;

// Both ends of a stream socket: [0] for the host, [1] for QEMU.
bool SocketPair(int fds[2])
{
    return ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0;
}

// A file that cannot be opened reads as an empty string.
std::string Slurp(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

// Takes over fd and collects what arrives on it in m_data from a thread of its own, so that the
// other end is not blocked while a test does something else.
Stream::Stream(int fd, bool reading) : m_fd(fd), m_reading(reading)
{
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        m_wake[0] = m_wake[1] = -1;
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    m_thread = std::thread(&Stream::Loop, this);
}

Stream::~Stream()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    (void)!::write(m_wake[1], "x", 1);
    // The thread polls both descriptors, so it must have ended before they are closed.
    m_thread.join();
    ::close(m_fd);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

void Stream::Loop()
{
    for (;;)
    {
        bool reading;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop)
                return;
            // After end of file the descriptor is no longer polled, as it would report a hang-up
            // at once every time.
            reading = m_reading && !m_eof;
        }
        pollfd fds[2] = {{m_wake[0], POLLIN, 0}, {m_fd, POLLIN, 0}};
        // There is no timeout, so a change to m_stop or m_reading takes effect only through a byte
        // in the wake pipe.
        if (::poll(fds, reading ? 2 : 1, -1) < 0 && errno != EINTR)
            return;
        char drain[64];
        while (::read(m_wake[0], drain, sizeof drain) > 0)
        {
        }
        if (reading && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
        {
            // Read and keep under the lock, so that Settle sees either the
            // bytes in the descriptor or in m_data, never in between.
            char buffer[4096];
            std::lock_guard<std::mutex> lock(m_mutex);
            // Reading may have been switched off while poll was waiting. Checking again under the
            // lock means nothing more is read once SetReading(false) has returned.
            if (!m_reading)
                continue;
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n > 0)
                m_data.append(buffer, static_cast<size_t>(n));
            else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                m_eof = true;
            // Also signalled at end of file, so that Settle can stop waiting.
            m_changed.notify_all();
        }
    }
}

// Sends everything or gives up after 10 seconds in total. On false a part may already have been
// sent. It uses send, so it works on the socket streams but not on the FIFO.
bool Stream::Write(const std::string& bytes)
{
    size_t done = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (done < bytes.size())
    {
        const ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0)
        {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p = {m_fd, POLLOUT, 0};
        ::poll(&p, 1, static_cast<int>(left));
    }
    return true;
}

std::string Stream::Data() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_data;
}

size_t Stream::Size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_data.size();
}

// Waits until the kernel holds no unread bytes for this descriptor, or until ms has passed. Loop
// signals after each read, and the count is then taken again. With reading off or at end of file
// it returns at once.
void Stream::Settle(int ms)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;)
    {
        int pending = 0;
        if (!m_reading || m_eof || ::ioctl(m_fd, FIONREAD, &pending) != 0 || pending == 0)
            return;
        if (m_changed.wait_until(lock, deadline) == std::cv_status::timeout)
            return;
    }
}

void Stream::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_data.clear();
}

void Stream::SetReading(bool reading)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reading = reading;
    }
    (void)!::write(m_wake[1], "x", 1);
}

bool Stream::WaitSize(size_t n, int ms) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_data.size() >= n; });
}

// The predicate runs with m_mutex held, so it must not call back into this Stream.
bool Stream::WaitUntil(const std::function<bool(const std::string&)>& ready, int ms) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return ready(m_data); });
}

// The cursor belongs to the caller and moves past every complete line examined, matching or not.
// With "a\n@@ ready\r\n@@ x" and prefix "@@ " the result is "@@ ready" and the cursor ends at 12;
// the unfinished line stays for the next call. Clear makes old cursors meaningless. A timeout
// returns an empty string.
std::string Stream::WaitLine(const std::string& prefix, size_t& cursor, int ms) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    std::string found;
    auto scan = [&] {
        for (;;)
        {
            const size_t end = m_data.find('\n', cursor);
            if (end == std::string::npos)
                return false;
            std::string line = m_data.substr(cursor, end - cursor);
            cursor = end + 1;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.compare(0, prefix.size(), prefix) == 0)
            {
                found = line;
                return true;
            }
        }
    };
    m_changed.wait_for(lock, std::chrono::milliseconds(ms), scan);
    return found;
}

// Any failure returns early; m_ok is assigned only after the guest has been waited for.
Guest::Guest(const std::string& guestDir)
{
    char dirTemplate[] = "/tmp/velmo-guest-XXXXXX";
    if (!::mkdtemp(dirTemplate))
        return;
    m_dir = dirTemplate;

    int console[2], qmp[2], uart[2], usb[2];
    if (!SocketPair(console) || !SocketPair(qmp) || !SocketPair(uart) || !SocketPair(usb))
        return;
    const std::vector<std::string> chips = ChipNames();
    std::vector<std::array<int, 2>> redir(chips.size());
    for (auto& pair : redir)
        if (!SocketPair(pair.data()))
            return;
    // The ends QEMU is to inherit: the child clears their close-on-exec flag, and the parent
    // closes its copies.
    std::vector<int> guestEnds = {console[1], qmp[1], uart[1], usb[1]};
    for (const auto& pair : redir)
        guestEnds.push_back(pair[1]);
    const std::string pipeBase = m_dir + "/pipe";
    // QEMU's pipe backend adds these suffixes itself, reading from .in and writing to .out.
    if (::mkfifo((pipeBase + ".in").c_str(), 0600) != 0 || ::mkfifo((pipeBase + ".out").c_str(), 0600) != 0)
        return;
    // O_NONBLOCK lets the read end open before there is a writer.
    const int pipeOut = ::open((pipeBase + ".out").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (pipeOut < 0)
        return;

    auto chardev = [](const char* id, int fd) { return std::string("socket,id=") + id + ",fd=" + std::to_string(fd); };
    // The order of the -serial options sets the guest's port numbers: the console comes first to
    // match ttyS0, then the uart, then the pipe. The fd numbers stay valid because fork keeps
    // them.
    std::vector<std::string> args = {
        "qemu-system-x86_64", "-accel", "tcg", "-machine", "pc", "-m", "256", "-smp", "1",
        "-nodefaults", "-no-user-config", "-display", "none", "-no-reboot",
        "-kernel", guestDir + "/vmlinux", "-initrd", guestDir + "/initramfs.cpio.gz",
        "-append", "console=ttyS0 loglevel=1 panic=-1 8250.nr_uarts=4",
        "-chardev", chardev("con", console[1]), "-serial", "chardev:con",
        "-chardev", chardev("uart", uart[1]), "-serial", "chardev:uart",
        "-chardev", "pipe,id=pipe,path=" + pipeBase, "-serial", "chardev:pipe",
        "-chardev", chardev("qmp", qmp[1]), "-mon", "chardev=qmp,mode=control",
        "-device", "qemu-xhci,id=xhci,p2=8,p3=8",
        "-chardev", chardev("usbser", usb[1]),
        "-device", std::string("usb-serial,id=usbser,bus=xhci.0,chardev=usbser,serial=") + kUsbSerial,
    };
    for (size_t i = 0; i < chips.size(); ++i)
    {
        const std::string id = "redir" + std::to_string(i);
        args.insert(args.end(), {"-chardev", chardev(id.c_str(), redir[i][1]), "-device",
                                 "usb-redir,id=" + id + ",bus=xhci.0,chardev=" + id});
    }
    if (const char* qemu = std::getenv("VELMO_QEMU"))
        args[0] = qemu;

    const int log = ::open((m_dir + "/qemu.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const auto start = Clock::now();
    const pid_t parent = ::getpid();
    m_qemu = ::fork();
    if (m_qemu == 0)
    {
        // QEMU goes with the tests, however they end.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no death signal would come, so the child
        // checks that it still has the same parent.
        if (::getppid() != parent)
            ::_exit(127);
        for (int fd : guestEnds)
            ::fcntl(fd, F_SETFD, 0);
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
        if (log >= 0)
        {
            ::dup2(log, 1);
            ::dup2(log, 2);
        }
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    if (log >= 0)
        ::close(log);
    // Were these left open here, the host ends would not see end of file when QEMU exits.
    for (int fd : guestEnds)
        ::close(fd);
    m_console = std::make_unique<Stream>(console[0]);
    m_qmp = std::make_unique<Stream>(qmp[0]);
    m_uart = std::make_unique<Stream>(uart[0]);
    m_usbSerial = std::make_unique<Stream>(usb[0]);
    m_pipeOut = std::make_unique<Stream>(pipeOut);
    for (size_t i = 0; i < chips.size(); ++i)
        m_adapters[chips[i]] = std::make_unique<RedirAdapter>(redir[i][0], MakeChip(chips[i]), "VELMO" + chips[i]);
    // Checked only now, so that the host descriptors already have owners that close them.
    if (m_qemu < 0)
        return;

    // QMP sends a greeting first and accepts other commands only after qmp_capabilities.
    if (m_qmp->WaitLine("{\"QMP\"", m_qmpCursor, 30000).empty())
        return;
    if (Qmp("{\"execute\": \"qmp_capabilities\"}").find("\"return\"") == std::string::npos)
        return;
    for (auto& adapter : m_adapters)
        adapter.second->Plug();
    m_ok = !Expect("ready", kBootLimitMs).empty();
    // Measured from just before the fork, so it includes QEMU's start; it is set even when the
    // ready line did not come.
    m_bootSeconds = std::chrono::duration<double>(Clock::now() - start).count();
}

Guest::~Guest()
{
    if (m_qemu > 0)
    {
        ::kill(m_qemu, SIGKILL);
        int status;
        // Waits for the killed process so that no zombie is left, trying again if a signal
        // interrupts the wait.
        while (::waitpid(m_qemu, &status, 0) < 0 && errno == EINTR)
        {
        }
    }
    m_adapters.clear();
    m_console.reset();
    m_qmp.reset();
    m_uart.reset();
    m_usbSerial.reset();
    m_pipeOut.reset();
    if (!m_dir.empty())
    {
        // These are the files made in the directory, which must be empty for rmdir to succeed.
        for (const char* name : {"/pipe.in", "/pipe.out", "/qemu.log"})
            ::unlink((m_dir + name).c_str());
        ::rmdir(m_dir.c_str());
    }
}

void Guest::Send(const std::string& command)
{
    m_console->Write(command + "\n");
}

// Finds the next console line marked "@@ " and returns it without those three characters, so "@@
// ready" gives "ready". Lines passed over on the way are not offered to later calls.
std::string Guest::Expect(const std::string& prefix, int ms)
{
    const std::string line = m_console->WaitLine("@@ " + prefix, m_consoleCursor, ms);
    return line.empty() ? line : line.substr(3);
}

std::string Guest::Console() const
{
    return m_console->Data();
}

// Returns the first line holding a return or an error, skipping events in between. Skipped events
// stay in the stream's data, where WaitDeviceDeleted finds them. A timeout gives an empty string.
std::string Guest::Qmp(const std::string& json, int ms)
{
    m_qmp->Write(json + "\n");
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return std::string();
        const std::string line = m_qmp->WaitLine("{", m_qmpCursor, static_cast<int>(left));
        if (line.find("\"return\"") != std::string::npos || line.find("\"error\"") != std::string::npos)
            return line;
    }
}

bool Guest::WaitDeviceDeleted(const std::string& id, int ms)
{
    // Events are counted from the start: each wait takes the next one.
    const std::string mark = "\"device\": \"" + id + "\"";
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;)
    {
        const std::string all = m_qmp->Data();
        int seen = 0;
        std::istringstream lines(all);
        for (std::string line; std::getline(lines, line);)
            if (line.find("DEVICE_DELETED") != std::string::npos && line.find(mark) != std::string::npos)
                ++seen;
        // For a device removed twice, the second wait needs two matching events in the data, since
        // one has already been taken. This relies on the QMP stream not being cleared.
        if (seen > m_deletedTaken[id])
        {
            ++m_deletedTaken[id];
            return true;
        }
        if (Clock::now() >= deadline)
            return false;
        // Wakes as soon as more data arrives, or after 50 ms to look at the deadline again.
        m_qmp->WaitSize(all.size() + 1, 50);
    }
}

// Fills the FIFO that QEMU writes to, so that its next write finds no room, and returns the number
// of filler bytes added.
size_t Guest::FillPipe()
{
    // Has to come first, or the stream's thread would empty the pipe as fast as it is filled.
    m_pipeOut->SetReading(false);
    const int fd = ::open((m_dir + "/pipe.out").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return 0;
    size_t filled = 0;
    const std::string block(4096, '\xee');
    for (;;)
    {
        // On Linux a non-blocking pipe write of 4096 bytes goes in whole or not at all, so the
        // loop ends when no full block fits.
        const ssize_t n = ::write(fd, block.data(), block.size());
        if (n <= 0)
            break;
        filled += static_cast<size_t>(n);
    }
    ::close(fd);
    return filled;
}

std::string Guest::log() const
{
    return m_dir.empty() ? std::string() : Slurp(m_dir + "/qemu.log");
}
