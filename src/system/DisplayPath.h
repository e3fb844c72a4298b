// DisplayPath.h: how a file's name is shown in a message.

#ifndef VELMO_DISPLAYPATH_H
#define VELMO_DISPLAYPATH_H

#include <string>

// A file's name as a message shows it: a name on POSIX is bytes, and need
// not be text. Valid UTF-8 stays as it is; a byte that is not part of a
// UTF-8 character, and each byte of a control character, is written as
// \xHH, so the result is always valid UTF-8 and one line.
inline std::string DisplayPath(const std::string& path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string shown;
    const auto escape = [&shown](unsigned char byte) {
        shown += "\\x";
        shown += hex[byte >> 4];
        shown += hex[byte & 0x0F];
    };
    const std::size_t size = path.size();
    for (std::size_t i = 0; i < size;)
    {
        const unsigned char lead = static_cast<unsigned char>(path[i]);
        if (lead < 0x80)
        {
            if (lead < 0x20 || lead == 0x7F)
                escape(lead);
            else
                shown += static_cast<char>(lead);
            ++i;
            continue;
        }
        // The length of the character that `lead` starts, and the range its
        // second byte must be in (no overlong forms, no surrogates, nothing
        // beyond U+10FFFF).
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF)
            length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF)
        {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;
            if (lead == 0xED)
                high = 0x9F;
        }
        else if (lead >= 0xF0 && lead <= 0xF4)
        {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            if (lead == 0xF4)
                high = 0x8F;
        }
        bool valid = length != 0 && i + length <= size;
        for (std::size_t k = 1; valid && k < length; ++k)
        {
            const unsigned char next = static_cast<unsigned char>(path[i + k]);
            valid = k == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
        }
        if (!valid)
        {
            escape(lead);
            ++i;
            continue;
        }
        // C1 control characters (U+0080 to U+009F) are escaped like the others.
        if (lead == 0xC2 && static_cast<unsigned char>(path[i + 1]) <= 0x9F)
        {
            escape(lead);
            escape(static_cast<unsigned char>(path[i + 1]));
        }
        else
            shown.append(path, i, length);
        i += length;
    }
    return shown;
}

#endif
