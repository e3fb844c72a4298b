// FieldInput.cpp: reading and checking one number typed into a settings field.

#include "house/FieldInput.h"

#include "house/NumberText.h"

// Turns typed text into a verdict, and a verdict into its message; `value` is written last, so a
// refusal keeps the old number.
FieldCheck CheckField(const std::string& text, const FieldRule& rule, float& value)
{
    double parsed = 0.0;
    float narrow = 0.0f;
    if (!ReadNumberText(text, NumberSource::Typed, parsed, narrow))
        return FieldCheck::FormatError;

    // Tested on the double, before narrowing: 300.000001 is refused at a bound of 300, though its
    // nearest float is 300.
    if (!InRange(parsed, rule))
        return FieldCheck::RangeError;

    value = narrow;
    return FieldCheck::Accepted;
}

std::string FieldMessage(FieldCheck check, const FieldRule& rule)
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
    return std::string();
}
