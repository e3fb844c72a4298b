// Replacing the settings file when the writer is killed, and on file
// systems that refuse it: read-only, full, closed to the user.

#include "settingsfile_helpers.h"

#include "program/Session.h"
#include "helpers.h"
#include "settings/Settings.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <atomic>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{

// A child process that runs a body of its own and tells its parent through
// a pipe how far it got. A child still there at the end is killed and
// reaped.
class Child
{
public:
    // Forks a child that runs `body` with the writing end of the pipe and
    // ends with the status that `body` returns; failed() says why there is
    // no child.
    explicit Child(const std::function<int(int to)>& body)
    {
        int ends[2];
        if (::pipe(ends) != 0)
        {
            m_failed = std::string("pipe: ") + std::strerror(errno);
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0)
        {
            ::close(ends[0]);
            ::_exit(body(ends[1]));
        }
        ::close(ends[1]);
        if (m_pid < 0)
        {
            m_failed = std::string("fork: ") + std::strerror(errno);
            ::close(ends[0]);
            return;
        }
        m_from = ends[0];
    }
    ~Child()
    {
        if (m_from >= 0)
            ::close(m_from);
        if (m_pid > 0)
        {
            ::kill(m_pid, SIGKILL);
            int status;
            Wait(status);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    const std::string& failed() const { return m_failed; }
    pid_t pid() const { return m_pid; }
    // The reading end of the pipe.
    int from() const { return m_from; }

    // Waits for the child to end; false when it cannot be waited for, or
    // was waited for already.
    bool Wait(int& status)
    {
        if (m_pid <= 0)
            return false;
        pid_t reaped;
        while ((reaped = ::waitpid(m_pid, &status, 0)) < 0 && errno == EINTR)
        {
        }
        if (reaped != m_pid)
            return false;
        m_pid = -1;
        return true;
    }

private:
    pid_t m_pid = -1;
    int m_from = -1;
    std::string m_failed;
};

// Runs `body` in a child process and returns what it returned, or why the
// child ended otherwise. The body says what it found wrong, or nothing.
std::string InChild(const std::function<std::string()>& body)
{
    Child child([&body](int to) {
        const std::string said = body();
        const char* at = said.data();
        std::size_t left = said.size();
        while (left > 0)
        {
            const ssize_t written = ::write(to, at, left);
            if (written <= 0)
                break;
            at += written;
            left -= static_cast<std::size_t>(written);
        }
        return 0;
    });
    if (!child.failed().empty())
        return child.failed();
    std::string said;
    char buffer[4096];
    for (;;)
    {
        const ssize_t got = ::read(child.from(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        said.append(buffer, static_cast<std::size_t>(got));
    }
    int status = 0;
    if (!child.Wait(status))
        return said + "\nthe child cannot be waited for: " + std::strerror(errno);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        said += "\nthe child ended with status " + std::to_string(status);
    return said;
}

bool WriteText(const std::string& path, const std::string& text)
{
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr)
        return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && ok;
}

// The mounts this process's /proc/self/mountinfo shows, in its order: the
// mount point and the optional fields ("shared:N", "master:N", ...).
struct MountEntry
{
    std::string point;
    std::string optional;
};
std::vector<MountEntry> Mounts()
{
    std::vector<MountEntry> mounts;
    std::ifstream in("/proc/self/mountinfo");
    for (std::string line; std::getline(in, line);)
    {
        std::istringstream fields(line);
        std::string id, parent, device, root, escaped, options, field;
        if (!(fields >> id >> parent >> device >> root >> escaped >> options))
            continue;
        MountEntry entry;
        // Spaces, tabs, newlines and backslashes come as \ooo.
        for (size_t i = 0; i < escaped.size(); ++i)
        {
            if (escaped[i] == '\\' && i + 3 < escaped.size())
            {
                entry.point += static_cast<char>(std::stoi(escaped.substr(i + 1, 3), nullptr, 8));
                i += 3;
            }
            else
                entry.point += escaped[i];
        }
        while (fields >> field && field != "-")
            entry.optional += (entry.optional.empty() ? "" : " ") + field;
        mounts.push_back(entry);
    }
    return mounts;
}

// The mount that holds `path` (canonical), of those Mounts() shows: the last
// of the longest mount points, the one on top; none when it lies outside
// (in a chroot whose root is no mount).
const MountEntry* Holding(const std::vector<MountEntry>& mounts, const std::string& path)
{
    const MountEntry* best = nullptr;
    for (const MountEntry& m : mounts)
    {
        const bool holds = m.point == "/" || path == m.point || path.compare(0, m.point.size() + 1, m.point + "/") == 0;
        if (holds && (best == nullptr || m.point.size() >= best->point.size()))
            best = &m;
    }
    return best;
}

// Mounts a tmpfs of `kib` KiB on `folder` in a mount namespace of the
// calling process's own, a mount of its own that reaches no other
// namespace; says what failed, or nothing. As root the mount that holds the
// folder is made private first, where this process sees it; in a chroot
// whose root is no mount it does not, and the tmpfs is made private once it
// is there, unless it already reached other namespaces (its parent shared
// with them), then it is taken down again and the case skipped. Another
// user gets a user namespace of its own, whose mounts are slaves of the ones
// before.
std::string PrivateTmpfs(const std::string& folder, int kib)
{
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (uid != 0)
    {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return std::string("SKIP: no user namespace: ") + std::strerror(errno);
        WriteText("/proc/self/setgroups", "deny");
        if (!WriteText("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1\n") ||
            !WriteText("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1\n"))
            return "SKIP: the user namespace takes no map";
    }
    else if (::unshare(CLONE_NEWNS) != 0)
        return std::string("unshare: ") + std::strerror(errno);
    std::error_code error;
    const std::string canonical = fs::canonical(folder, error).string();
    if (error)
        return "the folder " + folder + ": " + error.message();
    const std::vector<MountEntry> before = Mounts();
    const MountEntry* holder = Holding(before, canonical);
    if (holder != nullptr && ::mount(nullptr, holder->point.c_str(), nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return "making " + holder->point + " private: " + std::strerror(errno);
    const std::string options = "size=" + std::to_string(kib) + "k,mode=0700";
    if (::mount("velmo-test", canonical.c_str(), "tmpfs", 0, options.c_str()) != 0)
        return std::string("mounting a tmpfs: ") + std::strerror(errno);
    if (holder == nullptr)
    {
        const std::vector<MountEntry> after = Mounts();
        const MountEntry* tmpfs = Holding(after, canonical);
        if (tmpfs == nullptr || tmpfs->point != canonical)
            return "the tmpfs on " + canonical + " is not among the mounts";
        if (tmpfs->optional.find("shared:") != std::string::npos)
        {
            ::umount2(canonical.c_str(), MNT_DETACH);
            return "SKIP: the mount that holds " + canonical +
                   " is shared with other namespaces and out of this chroot's reach";
        }
        if (::mount(nullptr, canonical.c_str(), nullptr, MS_PRIVATE, nullptr) != 0)
            return "making the tmpfs private: " + std::string(std::strerror(errno));
    }
    return std::string();
}

// What the settings file and its folder must be after a save that the file
// system refused with `fault` as the file was replaced, and what the
// refusal must say (`reason`).
std::string AfterRefusal(const settingsfile::Failure& failure, const std::string& path, const std::string& old,
                         const std::vector<std::string>& names, settingsfile::Fault fault, const char* reason)
{
    std::string wrong;
    if (!failure)
        wrong += "the save was reported as done\n";
    if (failure.fault != fault || failure.step != settingsfile::Step::Replace)
        wrong += "the fault: " + ::testing::PrintToString(failure.fault) + " in " +
                 ::testing::PrintToString(failure.step) + "\n";
    if (failure.reason.find("Nastavení nelze uložit do souboru " + path + ": " + reason + " (") != 0)
        wrong += "the reason: " + failure.reason + "\n";
    if (ReadBytes(path) != old)
        wrong += "the old file changed\n";
    const std::vector<std::string> now = Names(fs::path(path).parent_path());
    if (now != names)
    {
        wrong += "the folder holds:";
        for (const std::string& name : now)
            wrong += " " + name;
        wrong += "\n";
    }
    return wrong;
}

void ExpectFromChild(const std::string& said)
{
    if (said.compare(0, 5, "SKIP:") == 0)
        GTEST_SKIP() << said;
    EXPECT_EQ("", said);
}

// Runs `body` in a child, on a tmpfs of `kib` KiB in a mount namespace of
// the child's own, mounted on a folder of its own; `body` gets the mount and
// says what was wrong, or nothing.
void ExpectOnTmpfs(int kib, const std::function<std::string(const std::string& mount)>& body)
{
    TempFolder folder;
    const std::string mount = folder.Inside("mounted");
    ASSERT_TRUE(fs::create_directory(mount));
    ExpectFromChild(InChild([&] {
        const std::string failed = PrivateTmpfs(mount, kib);
        if (!failed.empty())
            return failed;
        return body(mount);
    }));
}

// Reaps those of the child processes `writers` that have ended, each of
// which must have ended well, and sets them to 0; returns how many it reaped.
int ReapEnded(pid_t (&writers)[2])
{
    int reaped = 0;
    for (pid_t& writer : writers)
    {
        int status = 0;
        if (writer > 0 && ::waitpid(writer, &status, WNOHANG) == writer)
        {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            writer = 0;
            ++reaped;
        }
    }
    return reaped;
}

// The temporaries beside the file at `path` (FOLDER/.NAME.velmo-tmp-*).
std::size_t Temporaries(const std::string& path)
{
    const std::string prefix = "." + fs::u8path(path).filename().u8string() + ".velmo-tmp-";
    std::size_t count = 0;
    for (const std::string& name : Names(fs::u8path(path).parent_path()))
        count += name.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
    return count;
}

}  // namespace

namespace
{

// Whether the thread `tid` of this process is asleep in a pause of its own
// (the pause between two tries of a taken lock), as the kernel says.
bool PausesNow(pid_t tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long call = -1;
    return in >> call && (call == SYS_nanosleep || call == SYS_clock_nanosleep);
}

}  // namespace

// A writer that finds the lock taken waits for the other writer: it tries
// again while the other holds it, leaving the file and what killed writers
// left beside it as they are, and goes through as soon as the lock is let
// go, removing those and nothing else. Without a wait it is refused at once.
TEST(SettingsFile, OneWriterAtATime)
{
    TempFolder folder;
    const std::string path = folder.Inside("settings.ini");
    ASSERT_EQ("", Failed(WriteWhole(path, Version(1))));
    WriteBytes(folder.Inside("settings.ini.tmp-notes.txt"), "the user's own");

    // The other writer, with the lock and its half-made files beside the
    // file; it is killed before it replaces the file (the lock goes with it).
    auto other = std::make_unique<settingsfile::WriteLock>();
    settingsfile::Failure failure;
    ASSERT_TRUE(other->Take(path, 0, failure)) << failure.system;
    for (const char* name : {".settings.ini.velmo-tmp-a1B2c3", ".settings.ini.velmo-tmp-XXXXXX"})
        WriteBytes(folder.Inside(name), "half a file");
    const std::vector<std::string> before = Names(folder.path());
    {
        settingsfile::WriteLock second;
        EXPECT_FALSE(second.Take(path, 0, failure));
        EXPECT_EQ(settingsfile::Fault::Busy, failure.fault);
    }
    std::atomic<pid_t> tid{0};
    std::atomic<bool> done{false};
    settingsfile::Failure written;
    std::thread writer([&] {
        tid = static_cast<pid_t>(::syscall(SYS_gettid));
        written = WriteWhole(path, Version(2));
        done = true;
    });
    // The writer has tried the lock and waits to try again (or has ended,
    // which it must not while the lock is held).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    while (!done && !(tid != 0 && PausesNow(tid)) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(done) << "it waits for the other writer";
    EXPECT_TRUE(tid != 0 && PausesNow(tid)) << "it tries the lock again after a pause";
    EXPECT_EQ(RenderSettings(Version(1)), ReadBytes(path));
    EXPECT_EQ(before, Names(folder.path()));

    other.reset();
    writer.join();
    EXPECT_EQ("", Failed(written));
    EXPECT_EQ(RenderSettings(Version(2)), ReadBytes(path));
    EXPECT_EQ((std::vector<std::string>{"settings.ini", "settings.ini.tmp-notes.txt"}), Names(folder.path()));
}

// A writer killed at any moment leaves one of the versions it saved, whole,
// and never anything else; what a killed writer left half-made is a file of
// its own beside, which no read looks at and the next writer removes.
TEST(SettingsFileKill, KilledWriterLeavesAVersionWhole)
{
    TempFolder folder;
    const std::string path = folder.Inside("settings.ini");
    constexpr int kSaves = 200;
    std::map<std::string, int> versions;
    for (int v = 0; v <= kSaves; ++v)
        versions[RenderSettings(Version(v))] = v;
    ASSERT_EQ("", Failed(WriteWhole(path, Version(0))));

    // How long one save takes here, so that the kills land inside saves.
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < 5; ++k)
        ASSERT_EQ("", Failed(WriteWhole(path, Version(0))));
    const auto save = (std::chrono::steady_clock::now() - start) / 5;

    std::mt19937 random(1000);
    int saved = 0;
    int kills = 0;
    std::size_t left = 0;
    int last = 0;  // the version the file held after the last kill
    while (saved < kSaves)
    {
        const int next = saved + 1;
        const int count = std::min<int>(kSaves - saved, std::uniform_int_distribution<int>(1, 8)(random));
        Child child([&](int to) {
            // One byte as each save begins.
            for (int v = next; v < next + count; ++v)
            {
                if (::write(to, "s", 1) != 1)
                    return 2;
                if (WriteWhole(path, Version(v)))
                    return 3;
            }
            return 0;
        });
        ASSERT_EQ("", child.failed());
        // Kill it after it began save `at`, at a random moment of a save's
        // length: the moment is the point of the test, not a wait.
        const int at = std::uniform_int_distribution<int>(1, count)(random);
        char byte;
        int begun = 0;
        while (begun < at && ::read(child.from(), &byte, 1) == 1)
            ++begun;
        const int before = begun;
        std::this_thread::sleep_for(save * std::uniform_real_distribution<double>(0.0, 1.2)(random));
        ::kill(child.pid(), SIGKILL);
        int status = 0;
        ASSERT_TRUE(child.Wait(status)) << std::strerror(errno);
        while (::read(child.from(), &byte, 1) == 1)
            ++begun;
        ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;
        ++kills;

        const std::string now = ReadBytes(path);
        const auto found = versions.find(now);
        ASSERT_NE(versions.end(), found) << "after kill " << kills << " the file holds:\n" << now;
        // Not older than the last save known to be done, not newer than
        // the last one begun.
        EXPECT_GE(found->second, before >= 2 ? next + before - 2 : last) << "kill " << kills;
        EXPECT_LE(found->second, next + begun - 1) << "kill " << kills;
        last = found->second;
        const SettingsRead read = ReadSettings(path);
        EXPECT_EQ("", read.problems);
        saved += begun;
        // The next writer removed what the one before it left: at most the
        // killed one's own is there.
        const std::size_t temporaries = Temporaries(path);
        EXPECT_LE(temporaries, 1u) << "after kill " << kills;
        left += temporaries;
    }

    // Only the file and what the last kill left (a temporary, the lock's
    // file); the next save removes that.
    std::vector<std::string> names = Names(folder.path());
    ASSERT_FALSE(names.empty());
    EXPECT_EQ("settings.ini", names.back());
    for (std::size_t k = 0; k + 1 < names.size(); ++k)
        EXPECT_TRUE(names[k].find(".settings.ini.velmo-tmp-") == 0 || names[k] == ".settings.ini.velmo-lock")
            << names[k];
    EXPECT_LE(names.size(), 3u);
    ASSERT_EQ("", Failed(WriteWhole(path, Version(7))));
    EXPECT_EQ(RenderSettings(Version(7)), ReadBytes(path));
    EXPECT_EQ("", ReadSettings(path).problems);
    EXPECT_EQ(std::vector<std::string>{"settings.ini"}, Names(folder.path()));
    std::printf("%d saves, %d kills, %zu half-made files found after them, each removed by the next writer\n", saved,
                kills, left);
}

// Two panels saving at once: every read finds one whole version, and the
// file ends as the last save of one of them.
TEST(SettingsFileKill, TwoWritersAtOnce)
{
    TempFolder folder;
    const std::string path = folder.Inside("settings.ini");
    constexpr int kSaves = 200;
    std::map<std::string, int> versions;
    for (int v = 0; v < 2 * kSaves; ++v)
        versions[RenderSettings(Version(v))] = v;
    ASSERT_EQ("", Failed(WriteWhole(path, Version(0))));

    pid_t writers[2];
    for (int w = 0; w < 2; ++w)
    {
        writers[w] = ::fork();
        ASSERT_GE(writers[w], 0);
        if (writers[w] == 0)
        {
            // Writer w saves the versions w, w + 2, w + 4, ...
            for (int v = w; v < 2 * kSaves; v += 2)
            {
                if (WriteWhole(path, Version(v)))
                    ::_exit(3);
            }
            ::_exit(0);
        }
    }
    int reads = 0;
    int running = 2;
    while (running > 0)
    {
        const std::string now = ReadBytes(path);
        ASSERT_NE(versions.end(), versions.find(now)) << "read " << reads << " found:\n" << now;
        ++reads;
        running -= ReapEnded(writers);
    }
    const auto last = versions.find(ReadBytes(path));
    ASSERT_NE(versions.end(), last);
    EXPECT_GE(last->second, 2 * kSaves - 2);
    EXPECT_EQ(std::vector<std::string>{"settings.ini"}, Names(folder.path()));
    std::printf("%d reads while two writers saved %d times each\n", reads, kSaves);
}

// Two panels saving their own actuators and choosing ports while a third
// reads: every read is whole, each panel's values only grow, and at the end
// each has its last save in the file.
TEST(SettingsFileKill, TwoPanelsAndAReaderLoseNothing)
{
    TempFolder folder;
    const std::string path = folder.Inside("settings.ini");
    constexpr int kRounds = 150;
    pid_t writers[2];
    for (int w = 0; w < 2; ++w)
    {
        writers[w] = ::fork();
        ASSERT_GE(writers[w], 0);
        if (writers[w] == 0)
        {
            // Panel w saves its actuator w's delay 1, 2, ...; panel 1 also
            // chooses a COM entry each round.
            // Each starts from the file as it finds it, as a panel does:
            // the other panel may have saved already.
            SettingsSession session(path);
            session.Load();
            Prvek records[kActuatorCount];
            const Prvek* pointers[kActuatorCount];
            for (int k = 0; k < kActuatorCount; ++k)
            {
                records[k] = session.Current().records[k];
                pointers[k] = &records[k];
            }
            for (int round = 1; round <= kRounds; ++round)
            {
                records[w].zpozdeni = static_cast<float>(round);
                if (session.StoreRecords(pointers))
                    ::_exit(3);
                if (w == 1 && session.StorePort(round % kComPortCount + 1))
                    ::_exit(4);
            }
            ::_exit(0);
        }
    }
    float seen[2] = {0.0f, 0.0f};
    int reads = 0;
    int running = 2;
    while (running > 0)
    {
        const SettingsRead read = ReadSettings(path);
        ASSERT_EQ("", read.problems) << "read " << reads;
        ++reads;
        for (int w = 0; w < 2; ++w)
        {
            const float delay = read.settings.records[w].zpozdeni;
            ASSERT_GE(delay, seen[w]) << "panel " << w << " lost a save, read " << reads;
            seen[w] = delay;
        }
        running -= ReapEnded(writers);
    }
    const SettingsRead last = ReadSettings(path);
    EXPECT_EQ("", last.problems);
    EXPECT_EQ(static_cast<float>(kRounds), last.settings.records[0].zpozdeni);
    EXPECT_EQ(static_cast<float>(kRounds), last.settings.records[1].zpozdeni);
    EXPECT_EQ(kRounds % kComPortCount + 1, last.settings.port);
    EXPECT_EQ(std::vector<std::string>{"settings.ini"}, Names(folder.path()));
    std::printf("%d reads while two panels saved %d rounds each\n", reads, kRounds);
}

// A link at the path, to a file that is there or not (in a folder that is
// not there either), stays a link: the file it leads to is written.
TEST(SettingsFileLink, WrittenThroughToItsTarget)
{
    const struct
    {
        const char* name;
        const char* target;  // relative to the link's folder
        bool there;
    } cases[] = {
        {"to a file", "profiles/chata.ini", true},
        {"dangling", "profiles/chata.ini", false},
        {"dangling into a missing folder", "new/folder/chata.ini", false},
        {"a link to a link", "second-link", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string path = folder.Inside("settings.ini");
        fs::create_directory(folder.path() / "profiles");
        std::string target = folder.Inside(c.target);
        if (std::string(c.target) == "second-link")
        {
            fs::create_symlink("profiles/end.ini", folder.path() / "second-link");
            target = folder.Inside("profiles/end.ini");
        }
        if (c.there)
            WriteBytes(target, RenderSettings(Version(1)));
        fs::create_symlink(c.target, fs::u8path(path));
        ASSERT_EQ("", Failed(WriteWhole(path, Version(2))));
        EXPECT_TRUE(fs::is_symlink(fs::u8path(path)));
        EXPECT_EQ(fs::path(c.target), fs::read_symlink(fs::u8path(path)));
        EXPECT_EQ(RenderSettings(Version(2)), ReadBytes(target));
        const SettingsRead read = ReadSettings(path);
        EXPECT_EQ("", read.problems);
        EXPECT_EQ(2 % kComPortCount + 1, read.settings.port);
        // Nothing else beside the link or the target.
        const std::vector<std::string> names = Names(fs::u8path(target).parent_path());
        EXPECT_EQ(1u, names.size()) << names.back();
    }
}

// A link flipped between two profiles while three writers save through it:
// each write reads and replaces the file that the link led to as it began,
// so no profile ever holds the other's text and the link stays a link; a
// write that finds the link turned meanwhile fails, saying so.
TEST(SettingsFileLink, FlippedBetweenProfilesWhileThreeWritersSave)
{
    TempFolder folder;
    const std::string path = folder.Inside("settings.ini");
    const std::string profiles[] = {"chata", "chalupa"};
    const auto profileFile = [&](int p) { return folder.Inside(profiles[p] + "/settings.ini"); };
    const auto marker = [&](int p) { return "\n[profil]\nnázev = " + profiles[p] + "\n"; };
    for (int p = 0; p < 2; ++p)
    {
        fs::create_directory(folder.path() / profiles[p]);
        WriteBytes(profileFile(p), RenderSettings(Version(p)) + marker(p));
    }
    fs::create_symlink(profiles[0] + "/settings.ini", fs::u8path(path));

    // Each writer tells the parent of every save it ends, and the parent
    // turns the link to the other profile after every third: while one
    // writer is at work, as a rule.
    int saved[2];
    ASSERT_EQ(0, ::pipe(saved));
    constexpr int kSaves = 60;
    std::vector<std::unique_ptr<Child>> writers;
    for (int w = 0; w < 3; ++w)
        writers.push_back(std::make_unique<Child>([&, w](int to) {
            ::close(saved[0]);
            int done = 0;
            std::string wrong;
            for (int i = 0; i < kSaves; ++i)
            {
                Settings written;
                const settingsfile::Failure failure = UpdateSettings(
                    path, [&](Settings& read, bool) { read.records[w].zpozdeni = static_cast<float>(i + 1); },
                    written);
                if (!failure)
                    ++done;
                else if (failure.fault != settingsfile::Fault::Moved || failure.step != settingsfile::Step::Replace ||
                         failure.reason.find(": cesta k souboru mezitím vede jinam (") == std::string::npos)
                    wrong += "writer " + std::to_string(w) + ": " + failure.reason + "\n";
                if (::write(saved[1], "s", 1) != 1)
                    return 1;
            }
            const std::string said = wrong + "saved " + std::to_string(done) + "\n";
            return ::write(to, said.data(), said.size()) == static_cast<ssize_t>(said.size()) ? 0 : 1;
        }));
    ::close(saved[1]);
    std::string wrong;
    int saves = 0;
    int flips = 0;
    char byte;
    ssize_t got;
    while ((got = ::read(saved[0], &byte, 1)) > 0 || (got < 0 && errno == EINTR))
    {
        if (got <= 0 || ++saves % 3 != 0)
            continue;
        ++flips;
        const std::string flip = folder.Inside("flip");
        fs::create_symlink(profiles[flips % 2] + "/settings.ini", fs::u8path(flip));
        if (::rename(flip.c_str(), path.c_str()) != 0)
            wrong += std::string("the flip: ") + std::strerror(errno) + "\n";
        // Each fault once, when it is first seen.
        const auto once = [&wrong, saves](const std::string& fault) {
            if (wrong.find(fault) == std::string::npos)
                wrong += "after " + std::to_string(saves) + " saves, " + fault + "\n";
        };
        for (int p = 0; p < 2; ++p)
        {
            const std::string text = ReadBytes(profileFile(p));
            if (text.find(marker(p)) == std::string::npos || text.find(marker(1 - p)) != std::string::npos)
                once(profiles[p] + " holds the other profile's text");
        }
        if (!fs::is_symlink(fs::u8path(path)))
            once("the link is no link");
    }
    ::close(saved[0]);
    int done = 0;
    for (const std::unique_ptr<Child>& writer : writers)
    {
        ASSERT_EQ("", writer->failed());
        std::string said;
        char buffer[4096];
        while ((got = ::read(writer->from(), buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
            if (got > 0)
                said.append(buffer, static_cast<std::size_t>(got));
        int status = 0;
        ASSERT_TRUE(writer->Wait(status));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        const std::size_t count = said.rfind("saved ");
        ASSERT_NE(std::string::npos, count) << said;
        wrong += said.substr(0, count);
        done += std::atoi(said.c_str() + count + 6);
    }
    EXPECT_EQ("", wrong);
    EXPECT_EQ(3 * kSaves, saves);
    EXPECT_GT(done, 0) << "no save went through";
    for (int p = 0; p < 2; ++p)
    {
        SCOPED_TRACE(profiles[p]);
        EXPECT_EQ("", ReadSettings(profileFile(p)).problems);
        EXPECT_EQ(std::vector<std::string>{"settings.ini"}, Names(fs::u8path(profileFile(p)).parent_path()));
    }
    std::printf("%d of %d saves went through while the link turned\n", done, 3 * kSaves);
}

// As root, a link in a folder open to all (sticky and world-writable) is
// followed only when its owner is the folder's or root's, as the kernel's
// protected_symlinks rule has it: another user's link there is refused with
// the reason, and the file it leads to stays as it is.
TEST(SettingsFileLink, AnotherUsersLinkInASharedFolderIsNotFollowed)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "root follows another user's link";
    const struct
    {
        const char* name;
        mode_t mode;
        uid_t folderOwner;
        uid_t linkOwner;
        bool followed;
    } cases[] = {
        {"another user's link in a sticky folder open to all", 01777, 0, 65534, false},
        {"root's own link there", 01777, 0, 0, true},
        {"the link of the folder's owner", 01777, 65534, 65534, true},
        {"another user's link in a folder that is not sticky", 0777, 0, 65534, true},
        {"another user's link in a sticky folder closed to others", 01755, 0, 65534, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const fs::path shared = folder.path() / "shared";
        ASSERT_TRUE(fs::create_directory(shared));
        ASSERT_EQ(0, ::chown(shared.c_str(), c.folderOwner, c.folderOwner));
        ASSERT_EQ(0, ::chmod(shared.c_str(), c.mode));
        const std::string target = folder.Inside("profil.ini");
        ASSERT_EQ("", Failed(WriteWhole(target, Version(1))));
        const std::string link = (shared / "settings.ini").string();
        fs::create_symlink(target, link);
        ASSERT_EQ(0, ::lchown(link.c_str(), c.linkOwner, c.linkOwner));
        const settingsfile::Failure failure = WriteWhole(link, Version(2));
        if (c.followed)
        {
            EXPECT_EQ("", Failed(failure));
            EXPECT_EQ(RenderSettings(Version(2)), ReadBytes(target));
        }
        else
        {
            EXPECT_EQ(settingsfile::Fault::ForeignLink, failure.fault);
            EXPECT_EQ(0u, failure.reason.find("Nastavení nelze uložit do souboru " + link +
                                              ": odkaz jiného uživatele ve sdílené složce se nenásleduje ("))
                << failure.reason;
            EXPECT_EQ(RenderSettings(Version(1)), ReadBytes(target));
        }
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(std::vector<std::string>{"settings.ini"}, Names(shared));
        EXPECT_EQ((std::vector<std::string>{"profil.ini", "shared"}), Names(folder.path()));
    }
}

// A path whose folder is missing or is no folder: the read says why the
// file is not there in the words a save there fails with, the save says the
// same, and nothing is made.
TEST(SettingsFileRefused, FolderFaultSaidAlikeByTheReadAndTheSave)
{
    const struct
    {
        const char* name;
        const char* path;
        const char* missing;  // the read's reason
        bool saved;
    } cases[] = {
        {"a file where the folder should be", "a-file/settings.ini", "část cesty není složka (Not a directory)", false},
        {"a file further up", "a-file/domky/settings.ini", "část cesty není složka (Not a directory)", false},
        {"a missing folder, made by the save", "domky/settings.ini", "složka neexistuje (No such file or directory)",
         true},
        {"only the file missing", "settings.ini", "", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        WriteBytes(folder.Inside("a-file"), "not a folder");
        const std::string path = folder.Inside(c.path);
        const SettingsRead read = ReadSettings(path);
        EXPECT_FALSE(read.found);
        EXPECT_EQ(c.missing, read.missing);
        const settingsfile::Failure failure = WriteWhole(path, Version(1));
        if (c.saved)
            EXPECT_EQ("", Failed(failure));
        else
        {
            EXPECT_EQ("Nastavení nelze uložit do souboru " + path + ": " + c.missing + ".", failure.reason);
            EXPECT_EQ("not a folder", ReadBytes(folder.Inside("a-file")));
        }
    }
}

// A folder the user may not write to: as root, the save runs as nobody.
TEST(SettingsFileRefused, FolderClosedToTheUser)
{
    TempFolder folder;
    const std::string path = folder.Inside("settings.ini");
    ASSERT_EQ("", Failed(WriteWhole(path, Version(1))));
    const std::string old = ReadBytes(path);
    ASSERT_EQ(0, ::chmod(path.c_str(), 0644));
    ASSERT_EQ(0, ::chmod(folder.path().c_str(), 0555));
    ExpectFromChild(InChild([&] {
        if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            return std::string("cannot become nobody");
        return AfterRefusal(WriteWhole(path, Version(2)), path, old, {"settings.ini"}, settingsfile::Fault::Denied,
                            "přístup odepřen");
    }));
}

// A file the user may not read, in the user's own folder: it can be neither
// read nor copied, so it stays where it is, byte for byte, the defaults hold,
// and every run refuses it and writes nothing. As root, the reader is nobody,
// with a folder of nobody's own.
TEST(SettingsFileRefused, FileClosedToTheUser)
{
    TempFolder folder;
    const std::string path = folder.Inside("settings.ini");
    const std::string bytes = RenderSettings(Version(4));
    WriteBytes(path, bytes);
    ASSERT_EQ(0, ::chmod(path.c_str(), 0));
    const bool root = ::getuid() == 0;
    if (root)
    {
        ASSERT_EQ(0, ::chown(folder.path().c_str(), 65534, 65534));
    }
    ExpectFromChild(InChild([&] {
        if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            return std::string("cannot become nobody");
        const std::string reason = "soubor nelze přečíst: přístup odepřen (Permission denied)";
        const std::string problems = "Soubor nastavení " + path +
                                     " nelze přečíst: přístup odepřen (Permission denied).\nPlatí výchozí nastavení. " +
                                     kLeftAlone;
        std::string wrong;
        for (int run = 1; run <= 3; ++run)
        {
            const SettingsRead read = ReadSettings(path);
            if (!read.found)
                wrong += "no file found\n";
            if (!read.keptAs.empty())
                wrong += "kept as " + read.keptAs + "\n";
            if (read.problems != problems)
                wrong += "the report: " + read.problems + "\n";
            if (read.refused != reason)
                wrong += "the refusal: " + read.refused + "\n";
            if (read.settings.port != 1 || read.settings.records[0].zpozdeni != 0.0f)
                wrong += "not the defaults\n";
        }
        return wrong + StoresRefused(path, problems, reason);
    }));
    EXPECT_EQ(std::vector<std::string>{"settings.ini"}, Names(folder.path()));
    struct stat info;
    ASSERT_EQ(0, ::stat(path.c_str(), &info));
    EXPECT_EQ(0u, info.st_mode & 07777) << "its permissions are left as they were";
    ASSERT_EQ(0, ::chmod(path.c_str(), 0600));
    EXPECT_EQ(bytes, ReadBytes(path));
}

// Fills the file system at `mount` with a file "filler"; says what failed,
// or nothing.
std::string FillUp(const std::string& mount)
{
    const int fd = ::open((mount + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
    if (fd < 0)
        return std::string("filler: ") + std::strerror(errno);
    const std::string block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0)
    {
    }
    ::close(fd);
    return std::string();
}

// In a child: a small tmpfs in a mount namespace of its own, holding a
// saved settings file; `spoil` makes the file system refuse the next save,
// which must fail with `fault` and `reason` and leave the folder holding
// `names`.
void ExpectRefusedOnTmpfs(const std::function<std::string(const std::string& mount)>& spoil,
                          const std::vector<std::string>& names, settingsfile::Fault fault, const char* reason)
{
    ExpectOnTmpfs(64, [&](const std::string& mount) -> std::string {
        const std::string path = mount + "/settings.ini";
        if (const settingsfile::Failure failure = WriteWhole(path, Version(1)))
            return "the first save: " + failure.reason;
        const std::string old = ReadBytes(path);
        const std::string spoiled = spoil(mount);
        if (!spoiled.empty())
            return spoiled;
        return AfterRefusal(WriteWhole(path, Version(2)), path, old, names, fault, reason);
    });
}

// A file system mounted read-only refuses even root.
TEST(SettingsFileRefused, ReadOnlyFileSystem)
{
    ExpectRefusedOnTmpfs(
        [](const std::string& mount) {
            if (::mount(nullptr, mount.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
                return std::string("remounting read-only: ") + std::strerror(errno);
            return std::string();
        },
        {"settings.ini"}, settingsfile::Fault::ReadOnly, "jen pro čtení");
}

// A full file system: the save fails, the old file stays and the new one
// is gone.
TEST(SettingsFileRefused, FullFileSystem)
{
    ExpectRefusedOnTmpfs(FillUp, {"filler", "settings.ini"}, settingsfile::Fault::Full, "na disku není místo");
}

// A save keeps the permissions the user gave the file, whatever the umask:
// only a file that is new is the user's own (0600).
TEST(SettingsFileMode, SaveKeepsTheFilesPermissions)
{
    struct Umask
    {
        mode_t before = ::umask(022);
        ~Umask() { ::umask(before); }
    } umask;
    const auto octal = [](mode_t mode) {
        char text[8];
        std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
        return std::string(text);
    };
    const auto modeOf = [&octal](const std::string& path) {
        struct stat info;
        return ::stat(path.c_str(), &info) == 0 ? octal(info.st_mode) : std::string(std::strerror(errno));
    };
    for (const mode_t mode : {0644, 0640, 0600})
    {
        SCOPED_TRACE(octal(mode));
        TempFolder folder;
        const std::string path = folder.Inside("settings.ini");
        ASSERT_EQ("", Failed(WriteWhole(path, Version(1))));
        EXPECT_EQ("0600", modeOf(path)) << "a new file";

        ASSERT_EQ(0, ::chmod(path.c_str(), mode));
        ASSERT_EQ("", Failed(WriteWhole(path, Version(2))));
        EXPECT_EQ(octal(mode), modeOf(path)) << "after a save";
        EXPECT_EQ(RenderSettings(Version(2)), ReadBytes(path));
    }
}

// A damaged file on a full disk cannot be kept as a copy: it stays in place
// byte for byte, no part of a copy is left, and every run refuses it until
// there is room again; then it is kept like any damaged file.
TEST(SettingsFileRefused, DamagedFileOnAFullDisk)
{
    ExpectOnTmpfs(64, [&](const std::string& mount) -> std::string {
        const std::string path = mount + "/settings.ini";
        std::string bytes = RenderSettings(Version(2));
        bytes.replace(bytes.find("version = 1"), 11, "version = 7");
        while (bytes.size() < 16 * 1024)
            bytes += "; " + std::string(60, 'z') + "\n";
        if (!WriteText(path, bytes))
            return std::string("writing the damaged file failed");
        const std::string filled = FillUp(mount);
        if (!filled.empty())
            return filled;

        const std::string reason = "na disku není místo (No space left on device)";
        const std::string head = "V souboru nastavení " + path + " je chyba.";
        const std::string tail = "Původní soubor nešlo uschovat: " + reason + ". " + kLeftAlone;
        const std::vector<std::string> names = {"filler", "settings.ini"};
        std::string wrong;
        std::string problems;
        for (int run = 1; run <= 3; ++run)
        {
            const SettingsRead read = ReadSettings(path);
            problems = read.problems;
            if (read.problems.compare(0, head.size(), head) != 0 || read.problems.size() < tail.size() ||
                read.problems.compare(read.problems.size() - tail.size(), tail.size(), tail) != 0)
                wrong += "the report: " + read.problems + "\n";
            if (read.refused != "soubor je poškozený a nešlo ho uschovat: " + reason)
                wrong += "the refusal: " + read.refused + "\n";
            if (!read.keptAs.empty())
                wrong += "kept as " + read.keptAs + "\n";
            if (ReadBytes(path) != bytes)
                wrong += "the file changed\n";
            if (Names(mount) != names)
                wrong += "the folder holds " + std::to_string(Names(mount).size()) + " names\n";
        }
        wrong += StoresRefused(path, problems, "soubor je poškozený a nešlo ho uschovat: " + reason);
        if (ReadBytes(path) != bytes || Names(mount) != names)
            wrong += "a store wrote\n";

        // With room again the copy is made.
        ::unlink((mount + "/filler").c_str());
        const SettingsRead read = ReadSettings(path);
        if (!read.refused.empty() || read.keptAs.empty() || ReadBytes(read.keptAs) != bytes)
            wrong += "with room again: " + read.problems + "\n";
        return wrong;
    });
}

namespace
{

// What stands at a path, without following a link.
struct Node
{
    mode_t mode = 0;
    dev_t rdev = 0;
    ino_t inode = 0;
    std::string link;  // a link's target
};

Node NodeAt(const std::string& path)
{
    Node node;
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0)
        return node;
    node.mode = info.st_mode;
    node.rdev = info.st_rdev;
    node.inode = info.st_ino;
    if (S_ISLNK(info.st_mode))
        node.link = fs::read_symlink(path).string();
    return node;
}

bool operator==(const Node& a, const Node& b)
{
    return a.mode == b.mode && a.rdev == b.rdev && a.inode == b.inode && a.link == b.link;
}

}  // namespace

// Nothing but a regular file is read, kept or replaced: a device (a null
// and a zero device, a block device), a FIFO, a socket, a folder or a link
// to a FIFO at the path is refused with what it is and left as it was, by
// the read, a save and every store of a session; a FIFO never holds the
// read up. As root, on a tmpfs in a mount namespace of the test's own.
TEST(SettingsFileOddPaths, RefusedAndLeftAsTheyAre)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "device nodes need root";
    ExpectOnTmpfs(256, [&](const std::string& mount) -> std::string {
        // A read that blocks ends the child, and the test fails.
        ::alarm(30);
        const struct
        {
            const char* name;
            std::function<int(const std::string& path)> make;
            const char* reason;
        } cases[] = {
            {"a null device", [](const std::string& path) { return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)); },
             "na místě souboru je zařízení (not a regular file but a character device)"},
            {"a zero device", [](const std::string& path) { return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 5)); },
             "na místě souboru je zařízení (not a regular file but a character device)"},
            {"a block device", [](const std::string& path) { return ::mknod(path.c_str(), S_IFBLK | 0600, makedev(7, 0)); },
             "na místě souboru je zařízení (not a regular file but a block device)"},
            {"a FIFO", [](const std::string& path) { return ::mkfifo(path.c_str(), 0600); },
             "na místě souboru je roura (not a regular file but a FIFO)"},
            {"a socket",
             [](const std::string& path) {
                 const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                 sockaddr_un address{};
                 address.sun_family = AF_UNIX;
                 std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
                 const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
                 ::close(fd);
                 return bound;
             },
             "na místě souboru je socket (not a regular file but a socket)"},
            {"a folder",
             [](const std::string& path) {
                 return ::mkdir(path.c_str(), 0700) == 0 && WriteText(path + "/mine", "mine") ? 0 : -1;
             },
             "na místě souboru je složka (Is a directory)"},
            {"a link to a FIFO",
             [](const std::string& path) {
                 return ::mkfifo((path + "-fifo").c_str(), 0600) == 0 ? ::symlink((path + "-fifo").c_str(), path.c_str())
                                                                     : -1;
             },
             "na místě souboru je roura (not a regular file but a FIFO)"},
        };
        std::string wrong;
        int number = 0;
        for (const auto& c : cases)
        {
            const std::string place = mount + "/" + std::to_string(++number);
            const std::string path = place + "/settings.ini";
            if (::mkdir(place.c_str(), 0700) != 0 || c.make(path) != 0)
                return std::string(c.name) + ": cannot be made: " + std::strerror(errno);
            const std::vector<std::string> names = Names(place);
            const Node before = NodeAt(path);
            const std::string said = std::string(c.name) + ": ";

            const SettingsRead read = ReadSettings(path);
            const std::string problems = "Soubor nastavení " + path + " nelze přečíst: " + c.reason +
                                         ".\nPlatí výchozí nastavení. " + kLeftAlone;
            if (!read.found)
                wrong += said + "not found\n";
            if (read.problems != problems)
                wrong += said + "the report: " + read.problems + "\n";
            if (read.refused != c.reason)
                wrong += said + "the refusal: " + read.refused + "\n";
            if (!read.keptAs.empty())
                wrong += said + "kept as " + read.keptAs + "\n";
            const settingsfile::Failure failure = WriteWhole(path, Version(1));
            if (failure.fault != settingsfile::Fault::Refused || failure.step != settingsfile::Step::Read ||
                failure.reason != "Nastavení nelze uložit do souboru " + path + ": " + c.reason + ".")
                wrong += said + "a save: " + failure.reason + "\n";
            const std::string stores = StoresRefused(path, problems, c.reason);
            if (!stores.empty())
                wrong += said + stores;
            if (!(NodeAt(path) == before))
                wrong += said + "what stands at the path changed\n";
            if (Names(place) != names)
                wrong += said + "the folder holds " + std::to_string(Names(place).size()) + " names\n";
        }
        if (ReadBytes(mount + "/6/settings.ini/mine") != "mine")
            wrong += "the folder's file changed\n";
        return wrong;
    });
}

// A link to a regular file is read as the file, and a damaged one is kept
// beside the link, which stays a link.
TEST(SettingsFile, LinkToARegularFile)
{
    TempFolder folder;
    const std::string path = folder.Inside("settings.ini");
    const std::string target = folder.Inside("real.ini");
    ASSERT_EQ("", Failed(WriteWhole(target, Version(6))));
    ASSERT_EQ(0, ::symlink("real.ini", path.c_str()));
    const SettingsRead read = ReadSettings(path);
    EXPECT_EQ("", read.problems);
    EXPECT_EQ(Version(6).port, read.settings.port);
    EXPECT_EQ(Version(6).records[3].zpozdeni, read.settings.records[3].zpozdeni);

    WriteBytes(target, "damaged");
    const SettingsRead damaged = ReadSettings(path);
    ASSERT_EQ(0u, damaged.keptAs.find(path + ".unreadable-")) << damaged.keptAs;
    EXPECT_EQ("damaged", ReadBytes(damaged.keptAs));
    EXPECT_EQ("", damaged.refused);
    EXPECT_TRUE(fs::is_symlink(fs::u8path(path)));
    EXPECT_EQ(3u, Names(folder.path()).size());
}

// A reader killed while it keeps a damaged file leaves either no copy or a
// whole one, never a part; what a killed copy left half-made is a temporary
// file of its own beside. Half the kills come as soon as a new name shows in
// the folder, the others at a random moment of a read's length.
TEST(SettingsFileKill, KilledKeeperLeavesNoPartialCopy)
{
    TempFolder folder;
    const std::string path = folder.Inside("settings.ini");
    // Damaged, and as large as a settings file may be.
    std::string bytes = RenderSettings(Version(1));
    bytes.replace(bytes.find("version = 1"), 11, "version = 9");
    while (bytes.size() + 82 <= (1u << 20))
        bytes += ";" + std::string(80, 'k') + "\n";
    WriteBytes(path, bytes);
    const auto removeCopies = [&] {
        for (const std::string& name : Names(folder.path()))
            if (name.find("settings.ini.unreadable-") == 0)
                fs::remove(folder.path() / name);
    };

    // How long one read that keeps a copy takes here.
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < 3; ++k)
    {
        removeCopies();
        ASSERT_NE("", ReadSettings(path).keptAs);
    }
    const auto read = (std::chrono::steady_clock::now() - start) / 3;
    removeCopies();

    std::mt19937 random(23);
    constexpr int kKills = 60;
    int whole = 0;
    int halfMade = 0;
    for (int kill = 0; kill < kKills; ++kill)
    {
        const std::vector<std::string> before = Names(folder.path());
        Child child([&](int to) {
            if (::write(to, "r", 1) != 1)
                return 2;
            ReadSettings(path);
            return 0;
        });
        ASSERT_EQ("", child.failed());
        char byte;
        ASSERT_EQ(1, ::read(child.from(), &byte, 1));
        if (kill % 2 == 0)
        {
            // As soon as the copy's first name is there, or the child is done
            // (left unreaped, so that the kill reaches no other process).
            for (;;)
            {
                siginfo_t info{};
                if (Names(folder.path()) != before ||
                    ::waitid(P_PID, static_cast<id_t>(child.pid()), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
                    info.si_pid != 0)
                    break;
            }
        }
        else
            std::this_thread::sleep_for(read * std::uniform_real_distribution<double>(0.0, 1.2)(random));
        ::kill(child.pid(), SIGKILL);
        int status;
        child.Wait(status);

        for (const std::string& name : Names(folder.path()))
        {
            if (name == "settings.ini")
                ASSERT_TRUE(ReadBytes(path) == bytes) << "kill " << kill << ": the file changed";
            else if (name.find("settings.ini.unreadable-") == 0)
            {
                ASSERT_TRUE(ReadBytes((folder.path() / name).string()) == bytes)
                    << "kill " << kill << ": a part of a copy, " << fs::file_size(folder.path() / name) << " bytes";
                ++whole;
            }
            else if (name.find(".settings.ini.velmo-tmp-") == 0)
            {
                ++halfMade;
                fs::remove(folder.path() / name);
            }
            else if (name != ".settings.ini.velmo-lock")  // the killed keeper's, free again
                FAIL() << "kill " << kill << " left " << name;
        }
        removeCopies();
    }
    std::printf("%d kills: %d whole copies, %d half-made temporaries\n", kKills, whole, halfMade);
}

// As root, a write of a file that another user owns leaves it theirs: its
// owner, group and permissions stay, and its owner goes on writing it.
TEST(SettingsFileOwner, RootKeepsTheOwnerOfAnotherUsersFile)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "only root writes another user's file";
    TempFolder folder;
    const std::string path = folder.Inside("settings.ini");
    ASSERT_EQ(0, ::chown(folder.path().c_str(), 65534, 65534));
    ASSERT_EQ("", Failed(WriteWhole(path, Version(1))));
    ASSERT_EQ(0, ::chown(path.c_str(), 65534, 65534));
    ASSERT_EQ(0, ::chmod(path.c_str(), 0640));
    ASSERT_EQ("", Failed(WriteWhole(path, Version(2))));
    struct stat info;
    ASSERT_EQ(0, ::stat(path.c_str(), &info));
    EXPECT_EQ(65534u, info.st_uid);
    EXPECT_EQ(65534u, info.st_gid);
    EXPECT_EQ(0640u, info.st_mode & 07777);
    EXPECT_EQ(RenderSettings(Version(2)), ReadBytes(path));
    ExpectFromChild(InChild([&] {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            return std::string("cannot become nobody");
        const settingsfile::Failure failure = WriteWhole(path, Version(3));
        return failure ? "its owner's save: " + failure.reason : std::string();
    }));
    EXPECT_EQ(RenderSettings(Version(3)), ReadBytes(path));
    EXPECT_EQ(std::vector<std::string>{"settings.ini"}, Names(folder.path()));
}

// A file that its owner may not write to is kept as it is: every write is
// refused with the reason, root's too, and nothing is left beside it.
TEST(SettingsFileRefused, ReadOnlyFile)
{
    for (const mode_t mode : {0400, 0444, 0500, 0555})
    {
        SCOPED_TRACE(mode);
        TempFolder folder;
        const std::string path = folder.Inside("settings.ini");
        ASSERT_EQ("", Failed(WriteWhole(path, Version(1))));
        const std::string old = ReadBytes(path);
        ASSERT_EQ(0, ::chmod(path.c_str(), mode));
        EXPECT_EQ("", AfterRefusal(WriteWhole(path, Version(2)), path, old, {"settings.ini"},
                                   settingsfile::Fault::FileReadOnly, "soubor je jen pro čtení"));
        struct stat info;
        ASSERT_EQ(0, ::stat(path.c_str(), &info));
        EXPECT_EQ(mode, info.st_mode & 07777);
    }
}

// Three panels start on a damaged file while a writer writes it, all at
// once: none refuses the file, and its content is kept in one copy.
TEST(SettingsFileKill, PanelsStartingOnADamagedFileBesideAWriter)
{
    for (int round = 0; round < 40; ++round)
    {
        SCOPED_TRACE("round " + std::to_string(round));
        TempFolder folder;
        const std::string path = folder.Inside("settings.ini");
        const std::string damaged = "[poškozeno " + std::to_string(round) + "\n";
        WriteBytes(path, damaged);
        int start[2];
        ASSERT_EQ(0, ::pipe(start));
        std::vector<std::unique_ptr<Child>> children;
        for (int c = 0; c < 4; ++c)
            children.push_back(std::make_unique<Child>([&, c](int to) {
                ::close(start[1]);
                char byte;
                while (::read(start[0], &byte, 1) < 0 && errno == EINTR)
                {
                }
                std::string said;
                if (c == 0)
                {
                    if (const settingsfile::Failure failure = WriteWhole(path, Version(round)))
                        said = "the writer: " + failure.reason + "\n";
                }
                else if (!ReadSettings(path).refused.empty())
                    said = "panel " + std::to_string(c) + ": " + ReadSettings(path).refused + "\n";
                return ::write(to, said.data(), said.size()) == static_cast<ssize_t>(said.size()) ? 0 : 1;
            }));
        ::close(start[0]);
        ::close(start[1]);  // all at once
        std::string said;
        for (const std::unique_ptr<Child>& child : children)
        {
            ASSERT_EQ("", child->failed());
            char buffer[4096];
            ssize_t got;
            while ((got = ::read(child->from(), buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
                if (got > 0)
                    said.append(buffer, static_cast<std::size_t>(got));
            int status = 0;
            ASSERT_TRUE(child->Wait(status));
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        EXPECT_EQ("", said);
        int copies = 0;
        for (const std::string& name : Names(folder.path()))
            if (name.find("settings.ini.unreadable-") == 0)
            {
                ++copies;
                EXPECT_EQ(damaged, ReadBytes((folder.path() / name).string()));
            }
        EXPECT_EQ(1, copies);
        EXPECT_EQ(RenderSettings(Version(round)), ReadBytes(path));
    }
}

// A file with a second hard link is replaced as any other: the name that is
// written gets the new text, the other name keeps the old one.
TEST(SettingsFile, HardLinkKeepsTheOldText)
{
    TempFolder folder;
    const std::string path = folder.Inside("settings.ini");
    const std::string other = folder.Inside("chata.ini");
    ASSERT_EQ("", Failed(WriteWhole(path, Version(1))));
    ASSERT_EQ(0, ::link(path.c_str(), other.c_str()));
    ASSERT_EQ("", Failed(WriteWhole(path, Version(2))));
    EXPECT_EQ(RenderSettings(Version(2)), ReadBytes(path));
    EXPECT_EQ(RenderSettings(Version(1)), ReadBytes(other));
    EXPECT_EQ((std::vector<std::string>{"chata.ini", "settings.ini"}), Names(folder.path()));
}

namespace
{

// A child that opens `target` with `flags` (made 0666 where it makes it) and
// holds an flock on it until it is ended, as another user (nobody) when this
// runs as root; it says so through its pipe once it holds it.
std::unique_ptr<Child> HoldFlockAsAnotherUser(const std::string& target, int flags)
{
    return std::make_unique<Child>([target, flags](int to) {
        if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            return 1;
        ::umask(0);
        const int fd = ::open(target.c_str(), flags, 0666);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
            return 2;
        if (::write(to, "x", 1) != 1)
            return 3;
        ::pause();
        return 0;
    });
}

// Whether `holder` has said that it holds its lock (false if it ended first).
bool Holds(const Child& holder)
{
    char byte = 0;
    return holder.failed().empty() && ::read(holder.from(), &byte, 1) == 1;
}

// A write of version 2 goes through without waiting out the lock's wait.
void WritesWithoutWaiting(const std::string& path)
{
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ("", Failed(WriteWhole(path, Version(2))));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kSettingsLockWaitMs))
        << "no wait for the other user's lock";
    EXPECT_EQ(RenderSettings(Version(2)), ReadBytes(path));
}

}  // namespace

// The lock is a file of its own: another user who holds the folder's flock
// (anyone who may read the folder can) keeps no writer waiting, and the
// lock's file is gone once the write is done.
TEST(SettingsFile, FolderHeldByAnotherUserKeepsNoWriterOut)
{
    TempFolder folder;
    const std::string path = folder.Inside("settings.ini");
    ASSERT_EQ("", Failed(WriteWhole(path, Version(1))));
    ASSERT_EQ(0, ::chmod(folder.path().c_str(), 0755));
    const auto holder = HoldFlockAsAnotherUser(folder.path(), O_RDONLY | O_DIRECTORY);
    ASSERT_TRUE(Holds(*holder)) << "the other user holds the folder";
    WritesWithoutWaiting(path);
    EXPECT_EQ(std::vector<std::string>{"settings.ini"}, Names(folder.path()));
}

// A lock's file that another user made and holds, in a folder open to all,
// keeps no writer waiting either: it is no writer's of this file.
TEST(SettingsFile, LockMadeByAnotherUserKeepsNoWriterOut)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "another user is nobody, as root";
    TempFolder folder;
    const std::string path = folder.Inside("settings.ini");
    ASSERT_EQ("", Failed(WriteWhole(path, Version(1))));
    ASSERT_EQ(0, ::chmod(folder.path().c_str(), 01777));
    const auto holder = HoldFlockAsAnotherUser(folder.Inside(".settings.ini.velmo-lock"), O_RDWR | O_CREAT);
    ASSERT_TRUE(Holds(*holder)) << "nobody holds a lock's file of its own";
    WritesWithoutWaiting(path);
}
