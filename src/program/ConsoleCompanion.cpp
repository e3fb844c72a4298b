// ConsoleCompanion.cpp: the window of velmo.com, the console companion of
// velmo.exe. velmo.com is the same program as velmo.exe's command line, built
// as a console program, so that cmd waits for it and shows what it writes
// before the prompt returns (cmd runs velmo.com before velmo.exe for
// `velmo`). Only the window is not its own: it starts velmo.exe beside it
// with the same arguments and returns at once, as cmd does for a window
// program.

#include "program/Program.h"

#include <wx/string.h>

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

// The system's text for `code` in English where it has one, for the line on
// standard error.
std::string ErrorText(DWORD code)
{
    char text[512];
    DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                               MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), text, sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == '.' || text[n - 1] == ' '))
        --n;
    return (n > 0 ? std::string(text, n) + " " : std::string()) + "(error " + std::to_string(code) + ")";
}

struct HandleCloser
{
    HANDLE handle;
    ~HandleCloser()
    {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle);
    }
};

}  // namespace

int RunWindow(int, char**)
{
    const std::wstring program = WindowProgram();
    std::wstring line = L"\"" + program + L"\"" + ArgumentsAsWritten();
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (program.empty() || !::CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr,
                                             nullptr, &startup, &process))
    {
        const DWORD error = ::GetLastError();
        WriteText(stderr, "velmo: " + wxString(program).utf8_string() + " did not start: " + ErrorText(error) + "\n");
        return 1;
    }
    HandleCloser thread{process.hThread};
    HandleCloser child{process.hProcess};
    return 0;
}
