// Save.h: storing edited settings into the selected record, without a window.

#ifndef VELMO_SAVE_H
#define VELMO_SAVE_H

#include <string>

class Prvek;

// The texts of the four number fields, as typed (UTF-8).
struct SaveTexts
{
    std::string zpozdeni;
    std::string trvani;
    std::string rozsahOd;
    std::string rozsahDo;
};

// Checks the texts in the order delay, duration, lower bound, upper bound,
// then the sensor (`sensorSelection` is the index of the chosen entry, -1
// for none). Each valid value is stored in `selected` at once, as the upload
// message carries it (protocol::CarriedValue: -49,99 as -50 in a range
// field, 123,456 as 123,46 in the delay or the duration); the first
// invalid one stops the save, and what was stored before it stays stored.
// Returns the message that refuses the save, or the empty text when all was
// stored. When `stored` is given it is set to the number of values stored,
// 0 to 5. When `detail` is given it is set, for a refused value, to what the
// box says under the message (Czech): the range the value allows and which
// values this save stored before it; otherwise to the empty text.
std::string SaveSettings(Prvek* selected, const SaveTexts& texts, int sensorSelection, int* stored = nullptr,
                         std::string* detail = nullptr);

// Whether a save of `texts` and `sensorSelection` would leave `record`
// other than it is: each text is read as the save reads it and the value it
// would store (as the message carries it) is compared with the record's
// bit for bit. A text the save
// would refuse counts as a change.
bool WouldChange(const Prvek& record, const SaveTexts& texts, int sensorSelection);

// What the number fields show after a save of `texts` that stored the
// first `stored` values into `record`: for each stored value that the
// message's rounding changed, its text (protocol::FieldText); the empty
// text for every field that keeps what was typed.
SaveTexts ShownAfterSave(const Prvek& record, const SaveTexts& texts, int stored);

#endif
