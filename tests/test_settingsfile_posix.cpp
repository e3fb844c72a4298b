// Replacing the settings file when the writer is killed, and on file
// systems that refuse it: read-only, full, closed to the user.

#include "settingsfile_helpers.h"

#include "Settings.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <map>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{

// Runs `body` in a child process and returns what it returned, or why the
// child ended otherwise. The body says what it found wrong, or nothing.
std::string InChild(const std::function<std::string()>& body)
{
    int pipe[2];
    if (::pipe(pipe) != 0)
        return "pipe failed";
    const pid_t child = ::fork();
    if (child < 0)
        return "fork failed";
    if (child == 0)
    {
        ::close(pipe[0]);
        const std::string said = body();
        const char* at = said.data();
        std::size_t left = said.size();
        while (left > 0)
        {
            const ssize_t written = ::write(pipe[1], at, left);
            if (written <= 0)
                break;
            at += written;
            left -= static_cast<std::size_t>(written);
        }
        ::_exit(0);
    }
    ::close(pipe[1]);
    std::string said;
    char buffer[4096];
    for (;;)
    {
        const ssize_t got = ::read(pipe[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        said.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipe[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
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

// What the settings file and its folder must be after a refused save, and
// what the refusal must say.
std::string AfterRefusal(bool saved, const std::string& error, const std::string& path, const std::string& old,
                         const std::vector<std::string>& names, const char* reason)
{
    std::string wrong;
    if (saved)
        wrong += "the save was reported as done\n";
    if (error.find("Nastavení nelze uložit do souboru " + path + ": " + reason + " (") != 0)
        wrong += "the reason: " + error + "\n";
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

}  // namespace

// A writer killed at any moment leaves one of the versions it saved, whole,
// and never anything else; what a killed writer left half-made is a file of
// its own beside, which no read looks at.
TEST(SettingsFileKill, KilledWriterLeavesAVersionWhole)
{
    TempFolder folder;
    const std::string path = folder.Inside("settings.ini");
    constexpr int kSaves = 1000;
    std::map<std::string, int> versions;
    for (int v = 0; v <= kSaves; ++v)
        versions[RenderSettings(Version(v))] = v;
    std::string error;
    ASSERT_TRUE(WriteSettings(path, Version(0), error)) << error;

    // How long one save takes here, so that the kills land inside saves.
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < 5; ++k)
        ASSERT_TRUE(WriteSettings(path, Version(0), error)) << error;
    const auto save = (std::chrono::steady_clock::now() - start) / 5;

    std::mt19937 random(1000);
    int saved = 0;
    int kills = 0;
    int last = 0;  // the version the file held after the last kill
    while (saved < kSaves)
    {
        const int next = saved + 1;
        const int count = std::min<int>(kSaves - saved, std::uniform_int_distribution<int>(1, 80)(random));
        int pipe[2];
        ASSERT_EQ(0, ::pipe(pipe));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            ::close(pipe[0]);
            // One byte as each save begins.
            for (int v = next; v < next + count; ++v)
            {
                if (::write(pipe[1], "s", 1) != 1)
                    ::_exit(2);
                std::string failed;
                if (!WriteSettings(path, Version(v), failed))
                    ::_exit(3);
            }
            ::_exit(0);
        }
        ::close(pipe[1]);
        // Kill it after it began save `at`, at a random moment of a save's
        // length: the moment is the point of the test, not a wait.
        const int at = std::uniform_int_distribution<int>(1, count)(random);
        char byte;
        int begun = 0;
        while (begun < at && ::read(pipe[0], &byte, 1) == 1)
            ++begun;
        const int before = begun;
        std::this_thread::sleep_for(save * std::uniform_real_distribution<double>(0.0, 1.2)(random));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(child, ::waitpid(child, &status, 0));
        while (::read(pipe[0], &byte, 1) == 1)
            ++begun;
        ::close(pipe[0]);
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
    }

    // At most one half-made file per kill; the file stays the last save.
    std::vector<std::string> names = Names(folder.path());
    ASSERT_FALSE(names.empty());
    EXPECT_EQ("settings.ini", names[0]);
    for (std::size_t k = 1; k < names.size(); ++k)
        EXPECT_EQ(0u, names[k].find("settings.ini.tmp-")) << names[k];
    EXPECT_LE(names.size() - 1, static_cast<std::size_t>(kills));
    ASSERT_TRUE(WriteSettings(path, Version(7), error)) << error;
    EXPECT_EQ(RenderSettings(Version(7)), ReadBytes(path));
    EXPECT_EQ("", ReadSettings(path).problems);
    std::printf("%d saves, %d kills, %zu half-made files left beside\n", saved, kills, names.size() - 1);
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
    std::string error;
    ASSERT_TRUE(WriteSettings(path, Version(0), error)) << error;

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
                std::string failed;
                if (!WriteSettings(path, Version(v), failed))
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
        int status = 0;
        for (pid_t& writer : writers)
            if (writer > 0 && ::waitpid(writer, &status, WNOHANG) == writer)
            {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
                writer = 0;
                --running;
            }
    }
    const auto last = versions.find(ReadBytes(path));
    ASSERT_NE(versions.end(), last);
    EXPECT_GE(last->second, 2 * kSaves - 2);
    EXPECT_EQ(std::vector<std::string>{"settings.ini"}, Names(folder.path()));
    std::printf("%d reads while two writers saved %d times each\n", reads, kSaves);
}

// A folder the user may not write to: as root, the save runs as nobody.
TEST(SettingsFileRefused, FolderClosedToTheUser)
{
    TempFolder folder;
    const std::string path = folder.Inside("settings.ini");
    std::string error;
    ASSERT_TRUE(WriteSettings(path, Version(1), error)) << error;
    const std::string old = ReadBytes(path);
    ASSERT_EQ(0, ::chmod(path.c_str(), 0644));
    ASSERT_EQ(0, ::chmod(folder.path().c_str(), 0555));
    ExpectFromChild(InChild([&] {
        if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            return std::string("cannot become nobody");
        std::string refused;
        const bool done = WriteSettings(path, Version(2), refused);
        return AfterRefusal(done, refused, path, old, {"settings.ini"}, "přístup odepřen");
    }));
}

// A file the user may not read, in the user's own folder: it cannot be
// copied, so it is kept by its new name, byte for byte, and the defaults
// hold. As root, the reader is nobody, with a folder of nobody's own.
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
    std::string kept;
    ExpectFromChild(InChild([&] {
        if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            return std::string("cannot become nobody");
        const SettingsRead read = ReadSettings(path);
        std::string wrong;
        if (!read.found)
            wrong += "no file found\n";
        if (read.keptAs.find(path + ".unreadable-") != 0)
            wrong += "kept as " + read.keptAs + "\n";
        const std::string said = "Soubor nastavení " + path + " nelze přečíst: přístup odepřen (Permission denied).\n"
                                 "Platí výchozí nastavení.\nPůvodní soubor nešlo zkopírovat (přístup odepřen "
                                 "(Permission denied)), proto je přejmenován na " + read.keptAs + ".";
        if (read.problems != said)
            wrong += "the report: " + read.problems + "\n";
        if (read.settings.port != 1 || read.settings.records[0].zpozdeni != 0.0f)
            wrong += "not the defaults\n";
        return wrong;
    }));
    const std::vector<std::string> names = Names(folder.path());
    ASSERT_EQ(1u, names.size());
    EXPECT_EQ(0u, names[0].find("settings.ini.unreadable-")) << names[0];
    const std::string moved = (folder.path() / names[0]).string();
    ASSERT_EQ(0, ::chmod(moved.c_str(), 0600));
    EXPECT_EQ(bytes, ReadBytes(moved));
}

// In a child: a small tmpfs in a mount namespace of its own, holding a
// saved settings file; `spoil` makes the file system refuse the next save,
// which must fail with `reason` and leave the folder holding `names`.
void ExpectRefusedOnTmpfs(const std::function<std::string(const std::string& mount)>& spoil,
                          const std::vector<std::string>& names, const char* reason)
{
    TempFolder folder;
    const std::string mount = folder.Inside("mounted");
    ASSERT_TRUE(fs::create_directory(mount));
    ExpectFromChild(InChild([&] {
        const std::string failed = PrivateTmpfs(mount, 64);
        if (!failed.empty())
            return failed;
        const std::string path = mount + "/settings.ini";
        std::string error;
        if (!WriteSettings(path, Version(1), error))
            return "the first save: " + error;
        const std::string old = ReadBytes(path);
        const std::string spoiled = spoil(mount);
        if (!spoiled.empty())
            return spoiled;
        const bool done = WriteSettings(path, Version(2), error);
        return AfterRefusal(done, error, path, old, names, reason);
    }));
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
        {"settings.ini"}, "jen pro čtení");
}

// A full file system: the save fails, the old file stays and the new one
// is gone.
TEST(SettingsFileRefused, FullFileSystem)
{
    ExpectRefusedOnTmpfs(
        [](const std::string& mount) {
            const int fd = ::open((mount + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
            if (fd < 0)
                return std::string("filler: ") + std::strerror(errno);
            const std::string block(4096, 'x');
            while (::write(fd, block.data(), block.size()) > 0)
            {
            }
            ::close(fd);
            return std::string();
        },
        {"filler", "settings.ini"}, "na disku není místo");
}
