// Save.cpp: storing edited settings into the selected record.

#include "Save.h"

#include "FieldInput.h"
#include "Prvek.h"
#include "Protocol.h"

#include <charconv>
#include <cstring>
#include <string>

namespace
{

// One number field of the save, in the order the save checks them.
struct Step
{
    // Member pointers, so one table serves whatever texts and record the caller passes in.
    const wxString SaveTexts::*text;
    const FieldRule& rule;
    float Prvek::*value;
    const char* name;   // in the box's account of what was stored (UTF-8)
};

// The order matters: RefusalDetail takes the first `count` entries as the ones already stored.
const Step kSteps[] = {
    {&SaveTexts::zpozdeni, kZpozdeniRule, &Prvek::zpozdeni, "zpoždění"},
    {&SaveTexts::trvani, kTrvaniRule, &Prvek::trvani, "trvání"},
    {&SaveTexts::rozsahOd, kRozsahOdRule, &Prvek::rozsahOd, "rozsah od"},
    {&SaveTexts::rozsahDo, kRozsahDoRule, &Prvek::rozsahDo, "rozsah do"},
};

// The shortest text that reads back to `value`, with the separator the
// fields show.
std::string NumberText(double value)
{
    char text[64];
    // The cast back to float keeps the digits short: 0.1f widened to double would otherwise print
    // as 0.10000000149011612. Fixed notation rules out an exponent, and any finite float fits in
    // 64 characters this way.
    const auto result = std::to_chars(text, text + sizeof text, static_cast<float>(value), std::chars_format::fixed);
    std::string number(text, result.ptr);
    const char separator = protocol::DecimalSeparator();
    for (char& c : number)
        if (c == '.')
            c = separator;
    return number;
}

// Unlike ==, this tells 0.0 from -0.0 and finds a NaN equal to itself when the bits match.
bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// What the box says under a refusal of `rule` after `count` steps stored
// their values into `record`.
wxString RefusalDetail(const FieldRule& rule, bool sensor, const Prvek& record, int count)
{
    std::string detail =
        sensor ? std::string("Vyberte senzor ze seznamu.")
               : "Povolený rozsah: " + NumberText(rule.lo) + " až " + NumberText(rule.hi) + ".";
    if (count == 0)
        return wxString::FromUTF8(detail + " Nic nebylo uloženo, hodnoty zůstaly beze změny.");
    detail += " Uloženo: ";
    // The values are read back from the record, so the box shows what it now holds. A refused
    // sensor comes after all four steps and lists them all.
    for (int k = 0; k < count; ++k)
        detail += std::string(k > 0 ? ", " : "") + kSteps[k].name + " " + NumberText(record.*kSteps[k].value);
    detail += ". Ostatní hodnoty zůstaly beze změny.";
    return wxString::FromUTF8(detail);
}

}  // namespace

// Not all or nothing: fields accepted before a refusal stay stored. If the third field is refused,
// `*stored` is 2 and the first two keep their new values. An empty result means everything was
// stored, with `*stored` at 5.
wxString SaveSettings(Prvek* selected, const SaveTexts& texts, int sensorSelection, int* stored, wxString* detail)
{
    int count = 0;
    if (stored == nullptr)
        stored = &count;
    *stored = 0;
    wxString unused;
    if (detail == nullptr)
        detail = &unused;
    detail->clear();
    if (selected == nullptr)
        return wxT("Neni vybran zadny prvek !");

    for (const Step& step : kSteps)
    {
        // The record's own field is the output, so an accepted value is stored at once.
        const FieldCheck check = CheckField(texts.*step.text, step.rule, selected->*step.value);
        if (check != FieldCheck::Accepted)
        {
            *detail = RefusalDetail(step.rule, false, *selected, *stored);
            return FieldMessage(check, step.rule);
        }
        ++*stored;
    }

    // List entry 0 is sensor 1. With nothing selected, wxWidgets gives -1, which becomes 0,
    // outside the record's 1 to 4.
    const int senzor = sensorSelection + 1;
    if (senzor < kSenzorRule.lo || senzor > kSenzorRule.hi)
    {
        *detail = RefusalDetail(kSenzorRule, true, *selected, *stored);
        return kSenzorRule.rangeError;
    }
    selected->senzor = senzor;
    ++*stored;
    return wxString();
}

// Also true when a text or the sensor would be refused, not just when a value differs.
bool WouldChange(const Prvek& record, const SaveTexts& texts, int sensorSelection)
{
    for (const Step& step : kSteps)
    {
        // Parsed into a local, so asking leaves the record untouched.
        float value = 0.0f;
        if (CheckField(texts.*step.text, step.rule, value) != FieldCheck::Accepted ||
            !SameBits(value, record.*step.value))
            return true;
    }
    return sensorSelection + 1 != record.senzor || sensorSelection + 1 < kSenzorRule.lo ||
           sensorSelection + 1 > kSenzorRule.hi;
}
