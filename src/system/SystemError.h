// SystemError.h: the system's text for an error number, on POSIX.

#ifndef VELMO_SYSTEM_ERROR_H
#define VELMO_SYSTEM_ERROR_H

#include <cstring>
#include <locale.h>
#include <string>

// The text in English whatever the user's locale, as the log lines and
// the details under a box show it: "No such file or directory".
inline std::string SystemErrorText(int code)
{
    const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t(0));
    if (c == locale_t(0))
        return "error " + std::to_string(code);
    std::string text = ::strerror_l(code, c);
    ::freelocale(c);
    return text;
}

#endif
