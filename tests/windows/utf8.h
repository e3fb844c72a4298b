// utf8.h: a Windows text as UTF-8, for the test programs under Wine that
// print what they read of another program's windows.

#ifndef VELMO_TESTS_UTF8_H
#define VELMO_TESTS_UTF8_H

#include <windows.h>

#include <string>

// `text` (ending with its null) in UTF-8; empty for an empty text or one
// that cannot be converted.
inline std::string Utf8(const wchar_t* text)
{
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1)
        return std::string();
    std::string out(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, nullptr, nullptr);
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

#endif
