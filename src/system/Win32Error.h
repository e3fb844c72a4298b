// Win32Error.h: the system's text for a Win32 error code.

#ifndef VELMO_WIN32_ERROR_H
#define VELMO_WIN32_ERROR_H

#include "system/Utf16.h"

#include <windows.h>

#include <string>

// The text in English where the system has it (else in the system's own
// language), as UTF-8 on one line, without the closing full stop: "The
// system cannot find the file specified". Empty if the system has none.
inline std::string Win32ErrorText(DWORD code)
{
    wchar_t* text = nullptr;
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    DWORD length = ::FormatMessageW(flags, nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                                    reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    if (length == 0)
        length = ::FormatMessageW(flags, nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    std::string narrow;
    if (length != 0 && text != nullptr)
    {
        while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n' || text[length - 1] == L' ' ||
                              text[length - 1] == L'.'))
            text[--length] = L'\0';
        narrow = Utf8(text, length);
    }
    if (text != nullptr)
        ::LocalFree(text);
    return narrow;
}

#endif
