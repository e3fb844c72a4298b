// FieldInput.cpp: reading and checking one number typed into a settings field.

#include "house/FieldInput.h"

#include "house/NumberText.h"

FieldCheck CheckField(const wxString& text, const FieldRule& rule, float& value)
{
    double parsed = 0.0;
    float narrow = 0.0f;
    if (!ReadNumberText(text.utf8_string(), NumberSource::Typed, parsed, narrow))
        return FieldCheck::FormatError;

    if (!InRange(parsed, rule))
        return FieldCheck::RangeError;

    value = narrow;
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
