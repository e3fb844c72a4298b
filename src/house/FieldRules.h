// FieldRules.h: the five values of an actuator's settings, without the
// toolkit. One table says for each of them which field of the record holds
// it, its key in the settings file, its Czech name, its width in the upload
// message, the accepted range and the messages that refuse a value; the
// save, the settings file and the upload message all read it.

#ifndef VELMO_FIELDRULES_H
#define VELMO_FIELDRULES_H

#include "house/HouseTexts.h"
#include "house/Prvek.h"

#include <cstdint>

// The rule of one value of the settings: its accepted range, bounds
// included, and the two messages that refuse a text.
struct FieldRule
{
    double lo;
    double hi;
    const char* formatError;   // empty for the sensor, which is not typed
    const char* rangeError;
};

// The values in the order of the record and of the upload message.
enum FieldId { FieldZpozdeni, FieldTrvani, FieldSenzor, FieldRozsahOd, FieldRozsahDo, FieldCount };

struct RecordField
{
    const char* name;          // the record's member
    const char* settingsKey;   // its key in an actuator's group of the settings file
    const char* label;         // what the panel calls it in a sentence (UTF-8)
    int width;                 // characters in the upload message; one space follows
    FieldRule rule;
    float Prvek::*number;      // the record's field of a number, or null
    int32_t Prvek::*digit;     // the record's field of the sensor, or null
};

inline constexpr RecordField kRecordFields[FieldCount] = {
    {"zpozdeni", "delay", housetexts::kDelay, 6,
     {0.0, 300.0, housetexts::kDelayFormat, housetexts::kDelayRange}, &Prvek::zpozdeni, nullptr},
    {"trvani", "duration", housetexts::kDuration, 6,
     {-1.0, 300.0, housetexts::kDurationFormat, housetexts::kDurationRange}, &Prvek::trvani, nullptr},
    {"senzor", "sensor", housetexts::kSensor, 1, {1.0, 4.0, "", housetexts::kSensorRange}, nullptr, &Prvek::senzor},
    {"rozsahOd", "range_from", housetexts::kRangeFrom, 5,
     {-50.0, 100.0, housetexts::kRangeFromFormat, housetexts::kRangeFromRange}, &Prvek::rozsahOd, nullptr},
    {"rozsahDo", "range_to", housetexts::kRangeTo, 5,
     {-50.0, 100.0, housetexts::kRangeToFormat, housetexts::kRangeToRange}, &Prvek::rozsahDo, nullptr},
};

constexpr bool EachFieldIsOneKind()
{
    for (const RecordField& field : kRecordFields)
        if ((field.number == nullptr) == (field.digit == nullptr))
            return false;
    return true;
}
static_assert(EachFieldIsOneKind(), "a field is either a number or the sensor");

// The rules by name. The save checks the four numbers in the order of the
// table, then the sensor, which has no format to refuse.
inline constexpr const FieldRule& kZpozdeniRule = kRecordFields[FieldZpozdeni].rule;
inline constexpr const FieldRule& kTrvaniRule = kRecordFields[FieldTrvani].rule;
inline constexpr const FieldRule& kRozsahOdRule = kRecordFields[FieldRozsahOd].rule;
inline constexpr const FieldRule& kRozsahDoRule = kRecordFields[FieldRozsahDo].rule;
inline constexpr const FieldRule& kSenzorRule = kRecordFields[FieldSenzor].rule;

// Whether `value` lies within the rule's range; not-a-number does not.
bool InRange(double value, const FieldRule& rule);

// Whether two values of a record are the same to the last bit: a value
// saved again unchanged is no change, 0 and -0 differ (the file and the
// fields show them apart), and a not-a-number equals only the same bits
// (neither the save nor the settings file lets one into a record).
bool SameNumber(float a, float b);

// Whether two records hold the same five values, each compared as
// SameNumber compares it.
bool SameRecord(const Prvek& a, const Prvek& b);

#endif
