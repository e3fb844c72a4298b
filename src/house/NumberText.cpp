// NumberText.cpp: reading a number as text, for the fields and the settings
// file alike.

#include "house/NumberText.h"

#include <charconv>
#include <system_error>

namespace
{

bool IsBlank(char c)
{
    // What the C library's reading of a number skips in the C locale.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Reads [begin, end) in full as an unsigned number of `format` into `value`.
template <typename Number>
bool ReadAll(const char* begin, const char* end, std::chars_format format, Number& value)
{
    const std::from_chars_result result = std::from_chars(begin, end, value, format);
    return result.ec == std::errc() && result.ptr == end;
}

}  // namespace

bool ReadNumberText(const std::string& text, NumberSource source, double& wide, float& narrow)
{
    std::string number(text);
    for (char& c : number)
        if (c == ',')
            c = '.';
    const char* begin = number.data();
    const char* end = begin + number.size();

    if (source == NumberSource::Typed)
        while (begin != end && IsBlank(*begin))
            ++begin;
    bool negative = false;
    if (begin != end && (*begin == '+' || *begin == '-'))
    {
        negative = *begin == '-';
        ++begin;
    }
    std::chars_format format = std::chars_format::general;
    if (source == NumberSource::Typed && end - begin > 2 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X'))
    {
        format = std::chars_format::hex;
        begin += 2;
    }
    // One sign only, and before the number (from_chars would take a "-" of
    // its own); after "0x" a hexadecimal digit or the point (from_chars
    // would take "inf" or "nan" there).
    if (begin == end || *begin == '+' || *begin == '-')
        return false;
    if (format == std::chars_format::hex && !IsHexDigit(*begin) && *begin != '.')
        return false;

    double read = 0.0;
    if (!ReadAll(begin, end, format, read))
        return false;
    // Reading the text into single precision at once rounds it once; a
    // value below single precision's least one becomes the double narrowed.
    float single = 0.0f;
    if (!ReadAll(begin, end, format, single))
        single = static_cast<float>(read);
    wide = negative ? -read : read;
    narrow = negative ? -single : single;
    return true;
}
