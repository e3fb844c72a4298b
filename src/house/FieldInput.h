// FieldInput.h: reading and checking one number typed into a settings field.

#ifndef VELMO_FIELDINPUT_H
#define VELMO_FIELDINPUT_H

#include "house/FieldRules.h"

#include <string>

enum class FieldCheck { Accepted, FormatError, RangeError };

// Reads `text` (UTF-8) as a typed number (ReadNumberText with NumberSource::Typed:
// the settings file's reading, and blanks before the number and hexadecimal
// besides), whatever the locale. A text it refuses is a format error. The
// value must lie within the rule's range; not-a-number is refused like a
// value out of range. On acceptance `value` receives the single-precision
// value nearest to the text and is otherwise left alone.
FieldCheck CheckField(const std::string& text, const FieldRule& rule, float& value);

// The message for a refused check (empty for Accepted).
std::string FieldMessage(FieldCheck check, const FieldRule& rule);

#endif
