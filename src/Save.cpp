// Save.cpp: storing edited settings into the selected record.

#include "Save.h"

#include "FieldInput.h"
#include "Prvek.h"

wxString SaveSettings(Prvek* selected, const SaveTexts& texts, int sensorSelection, int* stored)
{
    int count = 0;
    if (stored == nullptr)
        stored = &count;
    *stored = 0;
    if (selected == nullptr)
        return wxT("Neni vybran zadny prvek !");

    // The text typed for each field of the table; the sensor is chosen.
    const wxString* typed[FieldCount] = {};
    typed[FieldZpozdeni] = &texts.zpozdeni;
    typed[FieldTrvani] = &texts.trvani;
    typed[FieldRozsahOd] = &texts.rozsahOd;
    typed[FieldRozsahDo] = &texts.rozsahDo;

    // The numbers in the order of the table, then the sensor.
    for (int id = 0; id < FieldCount; ++id)
    {
        const RecordField& field = kRecordFields[id];
        if (field.number == nullptr)
            continue;
        const FieldCheck check = CheckField(*typed[id], field.rule, selected->*field.number);
        if (check != FieldCheck::Accepted)
            return FieldMessage(check, field.rule);
        ++*stored;
    }

    const RecordField& sensor = kRecordFields[FieldSenzor];
    const int senzor = sensorSelection + 1;
    if (!InRange(senzor, sensor.rule))
        return sensor.rule.rangeError;
    selected->*sensor.digit = senzor;
    ++*stored;
    return wxString();
}
