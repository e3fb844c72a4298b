// FieldInput.cpp: reading and checking one number typed into a settings field.

#include "FieldInput.h"

#include <wx/defs.h>

#include <clocale>

namespace
{

// Reads a number written with a decimal point, under any process locale.
bool ReadCNumber(const wxString& number, double* parsed)
{
#if wxUSE_XLOCALE
    return number.ToCDouble(parsed);
#else
    // Without its own C locale (wxMSW built with MinGW) wxWidgets takes the
    // separator from its UI locale, which stays "C", and then reads with the
    // C runtime's locale: under Czech settings that refuses "12.5". Write
    // the number with the runtime's separator instead.
    const char* point = std::localeconv()->decimal_point;
    if (point == NULL || wxString(point) == ".")
        return number.ToDouble(parsed);
    wxString local(number);
    local.Replace(".", wxString(point), true);
    return local.ToDouble(parsed);
#endif
}

}  // namespace

FieldCheck CheckField(const wxString& text, const FieldRule& rule, float& value)
{
    wxString number(text);
    number.Replace(",", ".", true);

    double parsed = 0.0;
    if (!ReadCNumber(number, &parsed))
        return FieldCheck::FormatError;

    if (!InRange(parsed, rule))
        return FieldCheck::RangeError;

    value = static_cast<float>(parsed);
    return FieldCheck::Accepted;
}

wxString FieldMessage(FieldCheck check, const FieldRule& rule)
{
    switch (check)
    {
    case FieldCheck::FormatError:
        return rule.formatError;
    case FieldCheck::RangeError:
        return rule.rangeError;
    case FieldCheck::Accepted:
        break;
    }
    return wxString();
}
