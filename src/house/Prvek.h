// Prvek.h: the settings record of one actuator of the house.

#ifndef VELMO_PRVEK_H
#define VELMO_PRVEK_H

#include <cstdint>

// A plain record; the window edits its fields directly, the upload renders
// them (Protocol.h). Every run starts from these defaults. The values a save
// accepts are the rules of FieldRules.h.
class Prvek
{
public:
    Prvek()
        : zpozdeni(0.0f), trvani(-1.0f), senzor(4), rozsahOd(20.0f), rozsahDo(25.0f)
    {
    }

    float zpozdeni;   // delay
    float trvani;     // duration
    int32_t senzor;   // sensor number (Actuators.h)
    float rozsahOd;   // lower bound of the range
    float rozsahDo;   // upper bound of the range
};

static_assert(sizeof(float) == 4, "the record holds single-precision floats");

#endif
