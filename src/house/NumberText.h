// NumberText.h: reading a number as text, for the fields and the settings
// file alike, without the toolkit and under any locale.

#ifndef VELMO_NUMBERTEXT_H
#define VELMO_NUMBERTEXT_H

#include <string>

// Where a number's text comes from, which is all that the reading of a typed
// number and of a stored one differs in.
// - Typed: a field's text as the user left it. Blanks before the number and
//   a hexadecimal number ("0x1A", "-0x1,8") are taken, as the save has always
//   taken them (the C library's reading of a number allows both).
// - Stored: a value of the settings file, which the panel writes in decimal.
//   It arrives trimmed by the file's line reader (so "delay = 12 " reads as
//   12 there); a blank or a hexadecimal number here is a hand edit that the
//   file's form does not allow.
enum class NumberSource { Typed, Stored };

// Reads `text` as a number: an optional sign, then a decimal number with a
// decimal comma or point and an optional exponent, "inf" or "nan" (in any
// case), and nothing after it. Every "," reads as ".". Returns false for
// anything else, and for a number beyond double precision's range (as
// "1e999" or "1e-400"). `wide` is the number as read (not-a-number and the
// infinities included: the caller's range check refuses them), `narrow` the
// single-precision value nearest to the text, or the double narrowed when the
// text lies beyond single precision's range. On false both are left alone.
bool ReadNumberText(const std::string& text, NumberSource source, double& wide, float& narrow);

#endif
