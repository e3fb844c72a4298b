// ProgramWin32.cpp: the entry point's needs on Windows. velmo.exe is a GUI
// program: the system gives it no console of its own, so a command-line
// run borrows the one it was started from; its arguments are taken as
// UTF-16.

#include "program/Program.h"

#include <wx/init.h>
#include <wx/string.h>

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <io.h>

std::vector<std::string> ProgramArguments(int argc, char** argv)
{
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr)
    {
        for (int i = 0; i < argc; ++i)
            arguments.push_back(wxString(argv[i]).utf8_string());
        return arguments;
    }
    for (int i = 0; i < count; ++i)
        arguments.push_back(wxString(wide[i]).utf8_string());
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
        const wxString wide = wxString::FromUTF8(text.c_str());
        DWORD written = 0;
        ::WriteConsoleW(handle, wide.wc_str(), static_cast<DWORD>(wide.length()), &written, nullptr);
        return;
    }
    std::fputs(text.c_str(), stream);
    std::fflush(stream);
}

#ifndef VELMO_CONSOLE_COMPANION
// velmo.com starts velmo.exe for the window instead (ConsoleCompanion.cpp).
int RunWindow(int, char**)
{
    return wxEntry(::GetModuleHandleW(nullptr), nullptr, nullptr, SW_SHOWNORMAL);
}
#endif
