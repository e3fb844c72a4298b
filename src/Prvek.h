// Prvek.h: the settings record of one actuator of the house.

#ifndef VELMO_PRVEK_H
#define VELMO_PRVEK_H

#include <cstdint>

// A plain record; the window edits its fields directly, the upload renders
// them. Every run starts from these defaults.
class Prvek
{
public:
    Prvek()
        : zpozdeni(0.0f), trvani(-1.0f), senzor(4), rozsahOd(20.0f), rozsahDo(25.0f)
    {
    }

    float zpozdeni;   // delay, 0 to 300
    float trvani;     // duration, -1 to 300
    int32_t senzor;   // sensor number 1 to 4 (entry senzor - 1 of the sensor list)
    float rozsahOd;   // lower bound of the range, -50 to 100
    float rozsahDo;   // upper bound of the range, -50 to 100
};

static_assert(sizeof(float) == 4, "the record holds single-precision floats");

#endif
