// Protocol.cpp: rendering the upload message.

#include "Protocol.h"

#include "Prvek.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace protocol
{

// The cut is the point of these calls, so their truncation is no warning.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-truncation"

void RenderFloat(double value, int width, char* out)
{
    // snprintf writes at most width characters and a NUL: the cut itself.
    char text[16];
    if (std::isfinite(value))
        std::snprintf(text, static_cast<size_t>(width) + 1, "%f", value);
    else
        std::snprintf(text, static_cast<size_t>(width) + 1, "%*f", width, value);
    std::memcpy(out, text, static_cast<size_t>(width));
}

#pragma GCC diagnostic pop

void RenderBlock(const Prvek& record, char* out)
{
    std::memset(out, ' ', kBlockLength);
    RenderFloat(record.zpozdeni, kColumns[ColZpozdeni].width, out + kColumns[ColZpozdeni].offset);
    RenderFloat(record.trvani, kColumns[ColTrvani].width, out + kColumns[ColTrvani].offset);

    char sensor[2];
    std::snprintf(sensor, sizeof sensor, "%i", static_cast<int>(record.senzor));
    out[kColumns[ColSenzor].offset] = sensor[0];

    RenderFloat(record.rozsahOd, kColumns[ColRozsahOd].width, out + kColumns[ColRozsahOd].offset);
    RenderFloat(record.rozsahDo, kColumns[ColRozsahDo].width, out + kColumns[ColRozsahDo].offset);
}

bool RenderMessage(const Prvek* const records[kBlocks], char* out)
{
    // The text is emptied and all records are checked before the first block is rendered, so a
    // missing record cannot leave half a message behind.
    out[0] = '\0';
    for (int k = 0; k < kBlocks; ++k)
        if (records[k] == nullptr)
            return false;

    for (int k = 0; k < kBlocks; ++k)
        RenderBlock(*records[k], out + k * kBlockLength);
    // Block k starts at k * 28, so the seventh ends at offset 195, the line feed stands at 196 and
    // the NUL at 197.
    out[kMessageLength - 1] = '\n';
    out[kMessageLength] = '\0';
    return true;
}

}  // namespace protocol
