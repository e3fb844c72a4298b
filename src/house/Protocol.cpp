// Protocol.cpp: rendering the upload message.

#include "house/Protocol.h"

#include "house/NumberText.h"
#include "house/Prvek.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace protocol
{

// Renders the actuators' records as one fixed-width line and reads such a line back into blocks.
// RenderMessage hands each record to RenderBlock, which places the fields by the column table, and
// RenderFloat fits a number to its width by rounding decimal digits, not the binary value. Carried
// goes through the same rendering and reads the text back, so its numbers match the upload's. The
// separator is asked of the locale at each call, while DecodeMessage takes either one.
char DecimalSeparator()
{
    const char* point = std::localeconv()->decimal_point;
    return point != nullptr && point[0] == ',' && point[1] == '\0' ? ',' : '.';
}

namespace
{

// The shortest text that reads back to `value` under the C locale, without
// an exponent: "102.2", "-0", "0.0001".
std::string ShortestFixed(float value)
{
    char text[64];   // the longest is the least subnormal's, 47 characters
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    return std::string(text, result.ptr);
}

std::string WithSeparator(std::string text)
{
    const char separator = DecimalSeparator();
    for (char& c : text)
        if (c == '.')
            c = separator;
    return text;
}

// The digits of a finite value's shortest text, split at the point.
struct Decimal
{
    bool negative;
    std::string whole;      // at least one digit
    std::string fraction;   // possibly none
};

// Takes the sign from the text rather than by comparing with zero, so -0 keeps its minus: "-0"
// gives negative, whole "0" and no fraction. Expects a finite value.
Decimal Split(float value)
{
    const std::string text = ShortestFixed(value);
    Decimal d;
    d.negative = !text.empty() && text[0] == '-';
    const size_t from = d.negative ? 1 : 0;
    const size_t point = text.find('.');
    d.whole = text.substr(from, point == std::string::npos ? std::string::npos : point - from);
    if (point != std::string::npos)
        d.fraction = text.substr(point + 1);
    return d;
}

// The digits of `d` rounded to `decimals` decimals, halves away from zero,
// as whole digits and decimal digits.
void Round(const Decimal& d, size_t decimals, std::string& whole, std::string& fraction)
{
    std::string digits = d.whole + d.fraction.substr(0, std::min(decimals, d.fraction.size()));
    if (d.fraction.size() < decimals)
        digits.append(decimals - d.fraction.size(), '0');
    // The first dropped digit alone decides, since this is decimal text: 9.99996 at 4 decimals
    // drops the 6 and rounds up.
    const bool up = decimals < d.fraction.size() && d.fraction[decimals] >= '5';
    if (up)
    {
        // Trailing nines turn to zeros as the carry moves left; with no other digit it adds a
        // leading 1, which the split from the right gives to the whole part: "99999" with 4
        // decimals becomes "10" and "0000".
        size_t i = digits.size();
        while (i > 0 && digits[i - 1] == '9')
            digits[--i] = '0';
        if (i == 0)
            digits.insert(0, 1, '1');
        else
            ++digits[i - 1];
    }
    whole = digits.substr(0, digits.size() - decimals);
    fraction = digits.substr(digits.size() - decimals);
}

}  // namespace

std::string FieldText(float value)
{
    std::string text = ShortestFixed(value);
    if (text.size() > 16)
    {
        char shortest[64];
        const auto result = std::to_chars(shortest, shortest + sizeof shortest, value);
        text.assign(shortest, result.ptr);
    }
    return WithSeparator(text);
}

void RenderFloat(float value, int width, char* out)
{
    const size_t w = static_cast<size_t>(width);
    if (!std::isfinite(value))
    {
        std::string text = ShortestFixed(value);
        if (text.size() < w)
            text.insert(0, w - text.size(), ' ');
        std::memcpy(out, text.data(), std::min(text.size(), w));
        return;
    }

    const Decimal d = Split(value);
    const size_t sign = d.negative ? 1 : 0;
    const std::string minus = d.negative ? "-" : "";
    std::string whole;
    std::string fraction;
    std::string text;
    // The separator and as many decimals as fit, one fewer after a carry
    // that widened the whole part.
    if (sign + d.whole.size() + 1 <= w)
        for (size_t decimals = w - sign - d.whole.size() - 1;; --decimals)
        {
            Round(d, decimals, whole, fraction);
            // Measured again after rounding, because a carry may have added a digit: "10.0000" is
            // 7 characters, so at width 6 the next pass tries 3 decimals.
            if (sign + whole.size() + 1 + decimals <= w)
            {
                text = minus + whole + "." + fraction;
                break;
            }
            // The counter is unsigned, so the loop must stop at 0 before the decrement would wrap.
            if (decimals == 0)
                break;
        }
    // The integer alone.
    if (text.empty())
    {
        // Also reached when a carry at 0 decimals leaves no room for the separator: 99999.7 at 6
        // becomes "100000".
        Round(d, 0, whole, fraction);
        if (sign + whole.size() <= w)
            text = minus + whole;
    }
    // Too large for the field: the nearest value it can carry.
    if (text.empty())
        text = minus + std::string(w - sign, '9');
    text = WithSeparator(text);
    // Each finite case above leaves exactly w characters, which this copy relies on; no NUL is
    // written.
    std::memcpy(out, text.data(), w);
}

float CarriedValue(float value, int width)
{
    // The upper limit keeps the text within the 33 characters below; a width outside 1 to 32
    // returns the value unrounded.
    if (!std::isfinite(value) || width <= 0 || width > 32)
        return value;
    char text[33];
    RenderFloat(value, width, text);
    double wide = 0.0;
    float narrow = value;
    if (!ReadNumberText(std::string(text, static_cast<size_t>(width)), NumberSource::Stored, wide, narrow))
        return value;
    return narrow;
}

Prvek Carried(const Prvek& record)
{
    Prvek carried = record;
    for (const Column& column : kColumns)
        if (column.kind == ColumnKind::Float)
            carried.*column.number = CarriedValue(record.*column.number, column.width);
    return carried;
}

void RenderBlock(const Prvek& record, char* out)
{
    // Blanks the block first: the fields write just their own width, so the spaces between them
    // come from here.
    std::memset(out, ' ', kBlockLength);
    for (const Column& column : kColumns)
    {
        char* field = out + column.offset;
        if (column.kind == ColumnKind::Float)
            RenderFloat(record.*column.number, column.width, field);
        else
        {
            // "%i" cut to its first characters.
            char digits[16];
            const int value = record.*column.digit;
            const size_t length = static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
            // The cut keeps a longer number out of the space that follows: at width 1, 12 sends
            // "1".
            std::memcpy(field, digits, std::min(length, static_cast<size_t>(column.width)));
        }
    }
}

// Looks at every record before rendering one, so `out` holds either the empty text or the whole
// message.
bool RenderMessage(const Prvek* const records[kBlocks], char* out)
{
    out[0] = '\0';
    for (int k = 0; k < kBlocks; ++k)
        if (records[k] == nullptr)
            return false;

    for (int k = 0; k < kBlocks; ++k)
        RenderBlock(*records[k], out + k * kBlockLength);
    // Block 7 ends at index 195, so the line feed lands at 196 and the NUL at 197.
    out[kMessageLength - 1] = '\n';
    out[kMessageLength] = '\0';
    return true;
}

namespace
{

// A float field is a cut of "%f": an optional minus, digits, and from the
// separator on (if it made the cut) more digits.
bool ParseFloatField(std::string text, double& value)
{
    size_t i = text[0] == '-' ? 1 : 0;
    const size_t digitsFrom = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i;
    // At least one digit must stand before the separator, so "-", ".5" and the right-aligned "
    // inf" are refused.
    if (i == digitsFrom)
        return false;
    if (i < text.size())
    {
        if (text[i] != '.' && text[i] != ',')
            return false;
        text[i++] = '.';
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        if (i != text.size())
            return false;
    }
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}

// Shows a control or non-ASCII byte in hexadecimal, so the message stays on one line; the cast
// keeps byte 0xE9 from widening to a negative number.
std::string Printable(char c)
{
    char text[8];
    if (c >= 0x20 && c < 0x7f)
        std::snprintf(text, sizeof text, "'%c'", c);
    else
        std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned char>(c));
    return text;
}

}  // namespace

// On a refusal the blocks before the bad one stay filled and the bad one may be filled in part, so
// `blocks` counts only when the result is empty.
std::string DecodeMessage(const std::string& line, DecodedBlock (&blocks)[kBlocks])
{
    const size_t cr = line.find('\r');
    if (cr != std::string::npos)
        return "carriage return at offset " + std::to_string(cr) + " (the line ends with a line feed alone)";
    const size_t lf = line.find('\n');
    if (lf == std::string::npos)
        return "no line feed after " + std::to_string(line.size()) + " bytes";
    if (lf + 1 != line.size())
        return "extra line feed at offset " + std::to_string(lf) + " of " + std::to_string(line.size()) + " bytes";
    // The slicing below indexes by the column table without further checks and relies on this
    // exact length.
    if (line.size() != static_cast<size_t>(kMessageLength))
        return "the line is " + std::to_string(line.size()) + " bytes long with its line feed, not " +
               std::to_string(kMessageLength);

    for (int k = 0; k < kBlocks; ++k)
    {
        const std::string block = line.substr(static_cast<size_t>(k * kBlockLength), kBlockLength);
        DecodedBlock& decoded = blocks[k];
        const std::string where = "block " + std::to_string(k + 1) + ": ";
        for (int c = 0; c < ColumnCount; ++c)
        {
            const Column& column = kColumns[c];
            const char after = block[static_cast<size_t>(column.offset + column.width)];
            if (after != ' ')
                return where + Printable(after) + " where a space must follow " + column.name;
            decoded.text[c] = block.substr(static_cast<size_t>(column.offset), static_cast<size_t>(column.width));
        }

        // Runs after all the block's spaces were checked, so a shifted field is reported as a
        // misplaced character rather than as a bad number.
        for (int c = 0; c < ColumnCount; ++c)
        {
            const Column& column = kColumns[c];
            const std::string& text = decoded.text[c];
            if (column.kind == ColumnKind::Float)
            {
                if (!ParseFloatField(text, decoded.*column.decodedNumber))
                    return where + column.name + " \"" + text + "\" is not a number";
                continue;
            }
            const char sensor = text[0];
            if (sensor < '1' || sensor > '0' + kSensorCount)
                return where + "sensor " + Printable(sensor) + " is not 1 to " + std::to_string(kSensorCount);
            decoded.*column.decodedDigit = sensor - '0';
        }
    }
    return std::string();
}

}  // namespace protocol
