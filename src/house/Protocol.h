// Protocol.h: the upload message that carries the seven actuators to the house.
//
// One line of 197 ASCII characters: seven blocks of 28 characters, one per
// actuator in actuator-number order, then a line feed. Each block holds five
// fixed-width fields, each followed by one space. The column table below,
// made from the fields of FieldRules.h, is the one definition of that
// layout; the renderer and the house emulator's decoder both read it.

#ifndef VELMO_PROTOCOL_H
#define VELMO_PROTOCOL_H

#include "house/Actuators.h"
#include "house/FieldRules.h"
#include "house/Prvek.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace protocol
{

constexpr int kBlocks = kActuatorCount;

// The columns are the fields of FieldRules.h, in the same order.
enum ColumnId {
    ColZpozdeni = FieldZpozdeni,
    ColTrvani = FieldTrvani,
    ColSenzor = FieldSenzor,
    ColRozsahOd = FieldRozsahOd,
    ColRozsahDo = FieldRozsahDo,
    ColumnCount = FieldCount
};

// One block as the house reads it back.
struct DecodedBlock
{
    std::string text[ColumnCount];   // each field as it stands in the line
    double zpozdeni;
    double trvani;
    int senzor;
    double rozsahOd;
    double rozsahDo;
};

// A float field is a number rounded to its width; the sensor field is one digit.
enum class ColumnKind { Float, Digit };

struct Column
{
    const char* name;
    int offset;    // from the start of the block
    int width;     // characters; one space follows
    ColumnKind kind;
    // The record's field and the decoded one: float and double for a Float
    // column, int32_t and int for a Digit column; the others are null.
    float Prvek::*number;
    double DecodedBlock::*decodedNumber;
    int32_t Prvek::*digit;
    int DecodedBlock::*decodedDigit;
};

// Field `id` of the table as a column: each field starts after the space
// that follows the one before.
constexpr Column MakeColumn(FieldId id, double DecodedBlock::*decodedNumber, int DecodedBlock::*decodedDigit)
{
    int offset = 0;
    for (int before = 0; before < id; ++before)
        offset += kRecordFields[before].width + 1;
    const RecordField& field = kRecordFields[id];
    return {field.name,   offset,        field.width, field.digit != nullptr ? ColumnKind::Digit : ColumnKind::Float,
            field.number, decodedNumber, field.digit, decodedDigit};
}

// The fields of a block in the order they stand, each followed by one space.
constexpr Column kColumns[ColumnCount] = {
    MakeColumn(FieldZpozdeni, &DecodedBlock::zpozdeni, nullptr),
    MakeColumn(FieldTrvani, &DecodedBlock::trvani, nullptr),
    MakeColumn(FieldSenzor, nullptr, &DecodedBlock::senzor),
    MakeColumn(FieldRozsahOd, &DecodedBlock::rozsahOd, nullptr),
    MakeColumn(FieldRozsahDo, &DecodedBlock::rozsahDo, nullptr),
};

constexpr bool ColumnsReadTheirFields()
{
    for (const Column& column : kColumns)
        if ((column.kind == ColumnKind::Float) != (column.decodedNumber != nullptr) ||
            (column.kind == ColumnKind::Digit) != (column.decodedDigit != nullptr))
            return false;
    return true;
}
static_assert(ColumnsReadTheirFields(), "a decoded field of the column's kind");

constexpr bool ColumnsFollowEachOther()
{
    for (int c = 1; c < ColumnCount; ++c)
        if (kColumns[c].offset != kColumns[c - 1].offset + kColumns[c - 1].width + 1)
            return false;
    return kColumns[0].offset == 0;
}
static_assert(ColumnsFollowEachOther(), "each field starts after the space of the one before");

constexpr int kBlockLength = kColumns[ColumnCount - 1].offset + kColumns[ColumnCount - 1].width + 1;   // 28
constexpr int kMessageLength = kBlocks * kBlockLength + 1;   // 197, line feed included
constexpr int kBufferLength = 200;                           // the array the message lives in

static_assert(kMessageLength < kBufferLength, "message fits its array");

// The decimal separator of numbers the panel shows and sends: the one of
// the current numeric locale when that is "," or ".", otherwise ".", so the
// message stays ASCII and the house and the fields can read it back.
char DecimalSeparator();

// The shortest text that reads back to the very same single-precision
// value, with DecimalSeparator() for the point: "107,2", "20", "-1", "0,1"
// under Czech settings. What a field of the window shows. Written without
// an exponent unless that is over 16 characters long ("1e+30"); a value
// that is not finite is "inf", "-inf", "nan" or "-nan".
std::string FieldText(float value);

// Renders a float the way the upload carries it, in exactly `width`
// characters: the value's shortest text (as FieldText, so that what was
// typed is what is rounded) rounded to nearest, halves away from zero, at
// the most decimals that fit; a carry that would widen the text takes one
// decimal fewer ("10.000" for 9.99996 at 6). With no room for a decimal the
// separator closes the field ("12345." at 6), with no room for it the field
// is the integer ("123457" for 123456.7 at 6), and an integer longer than
// the field gives the number of that sign with the most digits that fit
// ("999999", "-9999"), the nearest the field can carry. A value that is
// not finite renders right-aligned ("   inf", "  -nan").
void RenderFloat(float value, int width, char* out);

// The value the house gets for `value` in a field of `width` characters:
// RenderFloat's text read back as the nearest single-precision value
// (-50 for -49.99 at 5, 123.46 for 123.456 at 6). A value whose text fits
// comes back to the last bit; one that is not finite comes back as it is.
float CarriedValue(float value, int width);

// `record` with each number as its column carries it.
Prvek Carried(const Prvek& record);

// Writes the 28 characters of one block (no NUL).
void RenderBlock(const Prvek& record, char* out);

// Writes the whole message and its NUL into `out` (kBufferLength characters).
// Returns false, leaving `out` the empty text, if any record is missing.
bool RenderMessage(const Prvek* const records[kBlocks], char* out);

// Reads one received line, its line feed included, with either decimal
// separator. Returns an empty string when it is a valid upload message and
// fills `blocks`; otherwise says, in one line, what is wrong with it.
std::string DecodeMessage(const std::string& line, DecodedBlock (&blocks)[kBlocks]);

}  // namespace protocol

#endif
