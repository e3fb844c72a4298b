// FieldRules.cpp: the accepted ranges of the settings and their messages.

#include "FieldRules.h"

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

bool InRange(double value, const FieldRule& rule)
{
    // NaN compares false both ways, so it is refused explicitly.
    return !std::isnan(value) && value >= rule.lo && value <= rule.hi;
}
