// FieldRules.cpp: the range check of the settings' values.

#include "house/FieldRules.h"

#include <cmath>
#include <cstring>

bool InRange(double value, const FieldRule& rule)
{
    // NaN compares false both ways, so it is refused explicitly.
    return !std::isnan(value) && value >= rule.lo && value <= rule.hi;
}

bool SameNumber(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool SameRecord(const Prvek& a, const Prvek& b)
{
    for (const RecordField& field : kRecordFields)
        if (field.number != nullptr ? !SameNumber(a.*field.number, b.*field.number) : a.*field.digit != b.*field.digit)
            return false;
    return true;
}
