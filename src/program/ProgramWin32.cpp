// ProgramWin32.cpp: the entry point's needs on Windows, for velmo.exe and
// velmo.com. velmo.exe is a GUI program: the system gives it no console of
// its own, so a command-line run borrows the one it was started from; the
// arguments are taken as UTF-16. The window is velmo.exe's
// (src/window/WindowWin32.cpp), velmo.com starts it (ConsoleCompanion.cpp).

#include "program/Program.h"
#include "system/Utf16.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <io.h>

std::vector<std::string> ProgramArguments(int argc, char** argv)
{
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr)
    {
        // The bytes in the system's code page.
        for (int i = 0; i < argc; ++i)
        {
            const int length = ::MultiByteToWideChar(CP_ACP, 0, argv[i], -1, nullptr, 0);
            std::wstring text(length > 0 ? static_cast<std::size_t>(length) : 0, L'\0');
            if (length > 0)
                ::MultiByteToWideChar(CP_ACP, 0, argv[i], -1, &text[0], length);
            arguments.push_back(Utf8(text.c_str(), text.empty() ? 0 : text.size() - 1));
        }
        return arguments;
    }
    for (int i = 0; i < count; ++i)
        arguments.push_back(Utf8(wide[i], std::wcslen(wide[i])));
    ::LocalFree(wide);
    return arguments;
}

void UseParentConsole()
{
    // A stream redirected to a file or a pipe has its handle already; only
    // the ones without one go to the parent's console.
    const bool out = ::GetStdHandle(STD_OUTPUT_HANDLE) == nullptr;
    const bool err = ::GetStdHandle(STD_ERROR_HANDLE) == nullptr;
    if ((!out && !err) || !::AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    if (out)
        std::freopen("CONOUT$", "w", stdout);
    if (err)
        std::freopen("CONOUT$", "w", stderr);
}

void WriteText(std::FILE* stream, const std::string& text)
{
    std::fflush(stream);
    HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
    DWORD mode = 0;
    if (handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode))
    {
        // A console shows UTF-16 as it is, whatever its code page.
        const std::wstring wide = Utf16(text);
        DWORD written = 0;
        ::WriteConsoleW(handle, wide.c_str(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    std::fputs(text.c_str(), stream);
    std::fflush(stream);
}
