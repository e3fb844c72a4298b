// FieldRules.cpp: the range check of the settings' values.

#include "house/FieldRules.h"

#include <cmath>

bool InRange(double value, const FieldRule& rule)
{
    // NaN compares false both ways, so it is refused explicitly.
    return !std::isnan(value) && value >= rule.lo && value <= rule.hi;
}
