// FieldInput.h: reading and checking one number typed into a settings field.

#ifndef VELMO_FIELDINPUT_H
#define VELMO_FIELDINPUT_H

#include <wx/string.h>

// The rule of one numeric field of the settings: its accepted range, bounds
// included, and the two messages that refuse a text.
struct FieldRule
{
    double lo;
    double hi;
    const char* formatError;
    const char* rangeError;
};

// The four numeric fields, in the order the save checks them.
extern const FieldRule kZpozdeniRule;
extern const FieldRule kTrvaniRule;
extern const FieldRule kRozsahOdRule;
extern const FieldRule kRozsahDoRule;
// The sensor number, checked after the four; it has no format to refuse.
extern const FieldRule kSenzorRule;

enum class FieldCheck { Accepted, FormatError, RangeError };

// Reads `text` as a number: every "," becomes ".", then the C-locale
// conversion must consume the whole text. The value must lie within the
// rule's range; not-a-number is refused like a value out of range. On
// acceptance `value` receives the number narrowed to single precision and is
// otherwise left alone.
FieldCheck CheckField(const wxString& text, const FieldRule& rule, float& value);

// The message for a refused check (empty for Accepted).
wxString FieldMessage(FieldCheck check, const FieldRule& rule);

#endif
