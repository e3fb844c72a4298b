// FieldRules.h: the accepted ranges of the settings and the messages that
// refuse a value, without the toolkit: the save and the settings file share
// them.

#ifndef VELMO_FIELDRULES_H
#define VELMO_FIELDRULES_H

// The rule of one value of the settings: its accepted range, bounds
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

// Whether `value` lies within the rule's range; not-a-number does not.
bool InRange(double value, const FieldRule& rule);

#endif
