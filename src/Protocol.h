// Protocol.h: the upload message that carries the seven actuators to the house.
//
// One line of 197 ASCII characters: seven blocks of 28 characters, one per
// actuator in actuator-number order, then a line feed. Each block holds five
// fixed-width fields, each followed by one space. The column table below is
// the one definition of that layout; the renderer and the house emulator's
// decoder both read it.

#ifndef VELMO_PROTOCOL_H
#define VELMO_PROTOCOL_H

#include "Actuators.h"
#include "Prvek.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace protocol
{

constexpr int kBlocks = kActuatorCount;

enum ColumnId { ColZpozdeni, ColTrvani, ColSenzor, ColRozsahOd, ColRozsahDo, ColumnCount };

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

// A float field is a cut of "%f"; the sensor field is one digit.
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

// The fields of a block in the order they stand, each followed by one space.
constexpr Column kColumns[ColumnCount] = {
    {"zpozdeni", 0, 6, ColumnKind::Float, &Prvek::zpozdeni, &DecodedBlock::zpozdeni, nullptr, nullptr},
    {"trvani", 7, 6, ColumnKind::Float, &Prvek::trvani, &DecodedBlock::trvani, nullptr, nullptr},
    {"senzor", 14, 1, ColumnKind::Digit, nullptr, nullptr, &Prvek::senzor, &DecodedBlock::senzor},
    {"rozsahOd", 16, 5, ColumnKind::Float, &Prvek::rozsahOd, &DecodedBlock::rozsahOd, nullptr, nullptr},
    {"rozsahDo", 22, 5, ColumnKind::Float, &Prvek::rozsahDo, &DecodedBlock::rozsahDo, nullptr, nullptr},
};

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

// `value` as "%f" renders it in the C locale (six decimals, no grouping),
// with DecimalSeparator() for the point.
std::string FormatFixed(double value);

// Renders a float the way the upload carries it: FormatFixed cut (not
// rounded) to the first `width` characters. A value that is not finite
// renders right-aligned in the same width ("   inf", "  -nan"), so the
// columns hold whatever the record contains.
void RenderFloat(double value, int width, char* out);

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
