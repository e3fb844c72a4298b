// HouseTexts.h: the house's texts in UTF-8: the names of its actuators and
// sensors, what the panel calls each value of their settings, and the
// messages that refuse a value, kept exactly as the panel has always shown
// them (without diacritics). Actuators.h and FieldRules.h put them into
// their tables.

#ifndef VELMO_HOUSETEXTS_H
#define VELMO_HOUSETEXTS_H

namespace housetexts
{

// Actuator k (1 to 7) and sensor s (1 to 4), in their order.
inline constexpr const char* kActuators[] = {
    "Světlo č. 1", "Světlo č. 2", "Světlo č. 3", "Světlo č. 4", "Ventilátor", "Topení", "Roletka",
};
inline constexpr const char* kSensors[] = {
    "Teploměr 1", "Teploměr 2", "Pohybový snímač", "Infra snímač",
};

// Each value's name in a sentence, and the messages that refuse it: a text
// that is no number, and a value out of its range.
inline constexpr const char* kDelay = "zpoždění";
inline constexpr const char* kDelayFormat = "Byl zadan spatny format cisla Zpozdeni !";
inline constexpr const char* kDelayRange = "Byl zadan spatny rozsah cisla Zpozdeni !";
inline constexpr const char* kDuration = "trvání";
inline constexpr const char* kDurationFormat = "Byl zadan spatny format cisla Trvani !";
inline constexpr const char* kDurationRange = "Byl zadan spatny rozsah cisla Trvani !";
inline constexpr const char* kSensor = "senzor";
inline constexpr const char* kSensorRange = "Spatne nastaveny senzor !";
inline constexpr const char* kRangeFrom = "rozsah od";
inline constexpr const char* kRangeFromFormat = "Byl zadan spatny format cisla Rozsah od !";
inline constexpr const char* kRangeFromRange = "Byl zadan spatny rozsah cisla Rozsah od !";
inline constexpr const char* kRangeTo = "rozsah do";
inline constexpr const char* kRangeToFormat = "Byl zadan spatny format cisla Rozsah do !";
inline constexpr const char* kRangeToRange = "Byl zadan spatny rozsah cisla Rozsah do !";

}  // namespace housetexts

#endif
