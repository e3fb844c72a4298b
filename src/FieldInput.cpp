// FieldInput.cpp: reading and checking one number typed into a settings field.

#include "FieldInput.h"

#include <wx/defs.h>

#include <clocale>
#include <cmath>

const FieldRule kZpozdeniRule = {0.0, 300.0, "Byl zadan spatny format cisla Zpozdeni !",
                                 "Byl zadan spatny rozsah cisla Zpozdeni !"};
const FieldRule kTrvaniRule = {-1.0, 300.0, "Byl zadan spatny format cisla Trvani !",
                               "Byl zadan spatny rozsah cisla Trvani !"};
const FieldRule kRozsahOdRule = {-50.0, 100.0, "Byl zadan spatny format cisla Rozsah od !",
                                 "Byl zadan spatny rozsah cisla Rozsah od !"};
const FieldRule kRozsahDoRule = {-50.0, 100.0, "Byl zadan spatny format cisla Rozsah do !",
                                 "Byl zadan spatny rozsah cisla Rozsah do !"};
const FieldRule kSenzorRule = {1.0, 4.0, "", "Spatne nastaveny senzor !"};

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

    // NaN compares false both ways, so it is refused explicitly.
    if (std::isnan(parsed) || parsed > rule.hi || parsed < rule.lo)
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
