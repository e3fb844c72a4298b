// processes.cpp: programs of the build run by a test as processes of their own.

#include "processes.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs programs as child processes and lets a test wait on what they do. Start gives a pid, which
// HasOpen can check inside a WaitFor condition and which WaitStatus or Reap then collects. A pid
// can be collected just once, since waitpid discards the ended child when it reports it.
extern char** environ;

namespace fs = std::filesystem;

pid_t Start(const std::vector<std::string>& arguments, const std::vector<std::string>& set, const std::string& output)
{
    // All strings and pointer arrays are built before fork(), because the child of a threaded
    // process may call only async-signal-safe functions until execve. The filter runs before `set`
    // is added, so `set` can still bring in a VELMO_COM entry.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::strncmp(*entry, "DISPLAY=", 8) != 0 && std::strncmp(*entry, "VELMO_COM", 9) != 0)
            environment.push_back(*entry);
    environment.insert(environment.end(), set.begin(), set.end());
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    const pid_t child = ::fork();
    // A program that cannot be executed shows up as exit status 127 from Reap, not as a failed
    // Start.
    if (child == 0)
    {
        const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    return child;
}

bool WaitFor(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool HasOpen(pid_t pid, const fs::path& device)
{
    // The link text is compared as it stands, so `device` must be the resolved path, such as
    // /dev/pts/5. If the directory cannot be opened, the loop has no entries and the answer is
    // false.
    std::error_code error;
    for (const fs::directory_entry& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
    {
        std::error_code gone;
        if (fs::read_symlink(fd.path(), gone) == device)
            return true;
    }
    return false;
}

int WaitStatus(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return status;
}

int Reap(pid_t pid)
{
    const int status = WaitStatus(pid);
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
