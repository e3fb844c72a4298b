// ConsoleCompanion.cpp: the window of velmo.com, the console companion of
// velmo.exe. velmo.com is the same program as velmo.exe's command line, built
// as a console program, so that cmd waits for it and shows what it writes
// before the prompt returns (cmd runs velmo.com before velmo.exe for
// `velmo`). Only the window is not its own: it starts velmo.exe beside it
// with the same arguments and returns at once, as cmd does for a window
// program.

#include "program/Program.h"
#include "system/UniqueHandle.h"
#include "system/Utf16.h"
#include "system/Win32Error.h"

#include <windows.h>

#include <string>

namespace
{

// The arguments of this process's command line, as written, without the
// program's name (which CommandLineToArgvW reads up to the closing quote,
// or else up to the first blank).
std::wstring ArgumentsAsWritten()
{
    const wchar_t* line = ::GetCommandLineW();
    if (*line == L'"')
    {
        ++line;
        while (*line != L'\0' && *line != L'"')
            ++line;
        if (*line == L'"')
            ++line;
    }
    else
    {
        while (*line != L'\0' && *line != L' ' && *line != L'\t')
            ++line;
    }
    return line;
}

// velmo.exe in this program's own folder.
std::wstring WindowProgram()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;)
    {
        const DWORD length = ::GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
        if (length == 0)
            return std::wstring();
        if (length < path.size())
        {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const size_t slash = path.find_last_of(L"\\/");
    path.resize(slash == std::wstring::npos ? 0 : slash + 1);
    return path + L"velmo.exe";
}

// The system's text for `code`, for the line on standard error.
std::string ErrorText(DWORD code)
{
    const std::string text = Win32ErrorText(code);
    return (text.empty() ? std::string() : text + " ") + "(error " + std::to_string(code) + ")";
}

}  // namespace

int RunWindow(int, char**, const SessionStart&)
{
    // velmo.exe reads the same command line again.
    const std::wstring program = WindowProgram();
    std::wstring line = L"\"" + program + L"\"" + ArgumentsAsWritten();
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (program.empty() || !::CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr,
                                             nullptr, &startup, &process))
    {
        const DWORD error = ::GetLastError();
        WriteText(stderr, "velmo: " + Utf8(program) + " did not start: " + ErrorText(error) + "\n");
        return 1;
    }
    UniqueHandle thread(process.hThread);
    UniqueHandle child(process.hProcess);
    return 0;
}
