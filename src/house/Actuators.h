// Actuators.h: the names of the house's actuators and sensors.
//
// Actuator k (1 to 7) is button k of the window and block k of the upload
// message; sensor s (1 to 4) is entry s - 1 of the sensor list and the digit
// s in the message. The names are UTF-8, as the window and the house show
// them.

#ifndef VELMO_ACTUATORS_H
#define VELMO_ACTUATORS_H

#include "house/HouseTexts.h"

constexpr int kActuatorCount = 7;
constexpr int kSensorCount = 4;

inline constexpr const char* const (&kActuatorNames)[kActuatorCount] = housetexts::kActuators;
inline constexpr const char* const (&kSensorNames)[kSensorCount] = housetexts::kSensors;

#endif
