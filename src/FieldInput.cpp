// FieldInput.cpp: reading and checking one number typed into a settings field.

#include "FieldInput.h"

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

FieldCheck CheckField(const wxString& text, const FieldRule& rule, float& value)
{
    wxString number(text);
    number.Replace(",", ".", true);

    double parsed = 0.0;
    if (!number.ToCDouble(&parsed))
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
