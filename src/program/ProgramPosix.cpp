// ProgramPosix.cpp: the entry point's needs on POSIX systems. The arguments
// are bytes, taken as they are, and standard output and error already reach
// the terminal. The window is a program of its own, so that the command
// line loads no toolkit.

#include "program/Program.h"

#include "system/DisplayPath.h"
#include "system/SystemError.h"

#include <cerrno>
#include <string>

#include <unistd.h>

std::vector<std::string> ProgramArguments(int argc, char** argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

void UseParentConsole()
{
}

void WriteText(std::FILE* stream, const std::string& text)
{
    std::fputs(text.c_str(), stream);
    std::fflush(stream);
}

namespace
{

// The folder of the running program, with its slash; empty if unknown.
std::string ProgramFolder()
{
    std::string path(256, '\0');
    for (;;)
    {
        const ssize_t length = ::readlink("/proc/self/exe", &path[0], path.size());
        if (length < 0)
            return std::string();
        if (static_cast<std::size_t>(length) < path.size())
        {
            path.resize(static_cast<std::size_t>(length));
            break;
        }
        path.resize(path.size() * 2);
    }
    return path.substr(0, path.find_last_of('/') + 1);
}

}  // namespace

int RunWindow(int, char** argv, const SessionStart&)
{
    // The window's program reads the same command line again. Beside this
    // program first (the build tree), then where it is installed, as seen
    // from this program's folder (../libexec/velmo/velmo-window).
    const std::string folder = ProgramFolder();
    const std::string candidates[] = {folder + VELMO_WINDOW_NAME, folder + VELMO_WINDOW_INSTALLED};
    std::string tried = candidates[1];
    int error = ENOENT;
    for (const std::string& program : candidates)
    {
        if (folder.empty())
            break;   // this program's folder is not known
        ::execv(program.c_str(), argv);
        // Not there is worth the next place; anything else is the answer.
        tried = program;
        error = errno;
        if (error != ENOENT && error != ENOTDIR)
            break;
    }
    WriteText(stderr, "velmo: the window's program " + DisplayPath(tried) + " cannot be started: " + SystemErrorText(error) + "\n");
    return kExitNoWindow;
}
