// Save.cpp: storing edited settings into the selected record.

#include "program/Save.h"

#include "house/FieldInput.h"
#include "house/FieldRules.h"
#include "house/Prvek.h"
#include "house/Protocol.h"
#include "program/ProgramTexts.h"

#include <string>

namespace
{

// The text typed for each number field of the table; the sensor is chosen.
struct Typed
{
    // Indexed by field id. The sensor's entry stays null, so a loop must skip fields without a
    // number before it dereferences one. The pointers refer to the caller's SaveTexts, which must
    // outlive this object.
    const std::string* text[FieldCount] = {};
    explicit Typed(const SaveTexts& texts)
    {
        text[FieldZpozdeni] = &texts.zpozdeni;
        text[FieldTrvani] = &texts.trvani;
        text[FieldRozsahOd] = &texts.rozsahOd;
        text[FieldRozsahDo] = &texts.rozsahDo;
    }
};

// What the box says under a refusal of `refused` after the first `count`
// number fields of the table stored their values into `record`.
std::string RefusalDetail(int refused, const Prvek& record, int count)
{
    const RecordField& field = kRecordFields[refused];
    // A field without a number member is the sensor, which has no range worth showing, only a
    // choice to make.
    const std::string detail = field.number == nullptr
                                   ? std::string(programtexts::kChooseSensor)
                                   : programtexts::AllowedRange(protocol::FieldText(static_cast<float>(field.rule.lo)),
                                                                protocol::FieldText(static_cast<float>(field.rule.hi)));
    std::string stored;
    // The count covers number fields, not ids. The sensor has the third id, so a count of 3 lists
    // ids 0, 1 and 3. The values are read back from the record and so appear as rounded, not as
    // typed.
    for (int id = 0; id < FieldCount && count > 0; ++id)
    {
        const RecordField& stepped = kRecordFields[id];
        if (stepped.number == nullptr)
            continue;
        stored += std::string(stored.empty() ? "" : ", ") + stepped.label + " " +
                  protocol::FieldText(record.*stepped.number);
        --count;
    }
    return detail + programtexts::StoredBefore(stored);
}

}  // namespace

std::string SaveSettings(Prvek* selected, const SaveTexts& texts, int sensorSelection, int* stored,
                         std::string* detail)
{
    int count = 0;
    // Missing out parameters are pointed at locals, so the code below can write through both
    // without testing for null.
    if (stored == nullptr)
        stored = &count;
    *stored = 0;
    std::string unused;
    if (detail == nullptr)
        detail = &unused;
    detail->clear();
    // Tested only after both outputs are reset, so a caller without a selected record still reads
    // 0 stored and an empty detail.
    if (selected == nullptr)
        return programtexts::kNothingSelected;

    // The numbers in the order of the table, then the sensor.
    const Typed typed(texts);
    for (int id = 0; id < FieldCount; ++id)
    {
        const RecordField& field = kRecordFields[id];
        if (field.number == nullptr)
            continue;
        // An accepted number goes straight into the record, and the rounding below reads it from
        // there. A later refusal does not undo it, which is why the count and the detail report
        // what was stored.
        const FieldCheck check = CheckField(*typed.text[id], field.rule, selected->*field.number);
        if (check != FieldCheck::Accepted)
        {
            *detail = RefusalDetail(id, *selected, *stored);
            return FieldMessage(check, field.rule);
        }
        // Kept as the house will get it.
        selected->*field.number = protocol::CarriedValue(selected->*field.number, field.width);
        ++*stored;
    }

    const RecordField& sensor = kRecordFields[FieldSenzor];
    // The list index counts from 0 and the record's digit from 1: index 0 is stored as 1, and -1
    // for no choice becomes 0 before the range check.
    const int senzor = sensorSelection + 1;
    if (!InRange(senzor, sensor.rule))
    {
        *detail = RefusalDetail(FieldSenzor, *selected, *stored);
        return sensor.rule.rangeError;
    }
    // The sensor comes last, so the count reaches 5 only when every value was accepted.
    selected->*sensor.digit = senzor;
    ++*stored;
    return std::string();
}

bool WouldChange(const Prvek& record, const SaveTexts& texts, int sensorSelection)
{
    const Typed typed(texts);
    for (int id = 0; id < FieldCount; ++id)
    {
        const RecordField& field = kRecordFields[id];
        if (field.number == nullptr)
            continue;
        // Parsed into a local, since this is only a question and the record must stay as it is.
        float value = 0.0f;
        // The typed value is rounded before the comparison: 123,456 typed in the delay over a
        // stored 123,46 is no change. Comparing it unrounded would report a change after every
        // such save.
        if (CheckField(*typed.text[id], field.rule, value) != FieldCheck::Accepted ||
            !SameNumber(protocol::CarriedValue(value, field.width), record.*field.number))
            return true;
    }
    const RecordField& sensor = kRecordFields[FieldSenzor];
    const int senzor = sensorSelection + 1;
    return !InRange(senzor, sensor.rule) || senzor != record.*sensor.digit;
}

SaveTexts ShownAfterSave(const Prvek& record, const SaveTexts& texts, int stored)
{
    SaveTexts shown;
    // The order must follow the field ids; the null stands at the sensor, which the loop skips.
    std::string* const out[FieldCount] = {&shown.zpozdeni, &shown.trvani, nullptr, &shown.rozsahOd, &shown.rozsahDo};
    const Typed typed(texts);
    for (int id = 0; id < FieldCount && stored > 0; ++id)
    {
        const RecordField& field = kRecordFields[id];
        if (field.number == nullptr)
            continue;
        // Counted down for each number field, rewritten or not, to match how SaveSettings counts.
        // A full save passes 5; the one left over is the sensor's, and the loop then ends with the
        // ids.
        --stored;
        float value = 0.0f;
        // Here the typed value is compared unrounded, so that the rounding shows: -49,99 typed in
        // a range field against a stored -50 yields the text of -50, while an exact value leaves
        // the entry empty.
        if (CheckField(*typed.text[id], field.rule, value) == FieldCheck::Accepted &&
            !SameNumber(value, record.*field.number))
            *out[id] = protocol::FieldText(record.*field.number);
    }
    return shown;
}
