// Utf16.h: UTF-8 text as the Windows API's UTF-16, and back.

#ifndef VELMO_UTF16_H
#define VELMO_UTF16_H

#include <windows.h>

#include <string>

// `text` (UTF-8) as UTF-16; a byte that is not UTF-8 becomes U+FFFD.
inline std::wstring Utf16(const std::string& text)
{
    if (text.empty())
        return std::wstring();
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0)
        return std::wstring();
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
    return wide;
}

// `length` UTF-16 units of `text` as UTF-8; a lone surrogate becomes U+FFFD.
inline std::string Utf8(const wchar_t* text, std::size_t length)
{
    if (length == 0)
        return std::string();
    const int size =
        ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return std::string();
    std::string narrow(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), &narrow[0], size, nullptr, nullptr);
    return narrow;
}

inline std::string Utf8(const std::wstring& text)
{
    return Utf8(text.data(), text.size());
}

#endif
