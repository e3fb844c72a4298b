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

    const struct
    {
        const wxString& text;
        const FieldRule& rule;
        float Prvek::*value;
    } steps[] = {
        {texts.zpozdeni, kZpozdeniRule, &Prvek::zpozdeni},
        {texts.trvani, kTrvaniRule, &Prvek::trvani},
        {texts.rozsahOd, kRozsahOdRule, &Prvek::rozsahOd},
        {texts.rozsahDo, kRozsahDoRule, &Prvek::rozsahDo},
    };
    for (const auto& step : steps)
    {
        const FieldCheck check = CheckField(step.text, step.rule, selected->*step.value);
        if (check != FieldCheck::Accepted)
            return FieldMessage(check, step.rule);
        ++*stored;
    }

    const int senzor = sensorSelection + 1;
    if (senzor < kSenzorRule.lo || senzor > kSenzorRule.hi)
        return kSenzorRule.rangeError;
    selected->senzor = senzor;
    ++*stored;
    return wxString();
}
