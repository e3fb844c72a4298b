// SettingsTexts.h: what the settings file says to the user, in Czech
// (UTF-8): the comment at the top of the file, the report of a damaged or
// refused file, and why a write failed.

#ifndef VELMO_SETTINGSTEXTS_H
#define VELMO_SETTINGSTEXTS_H

#include <cstddef>
#include <string>

namespace settingstexts
{

// "LO až HI", as the file's comment and the report give a range.
std::string Range(const std::string& lo, const std::string& hi);
// The range of the COM entries: "COM 1 až COM N".
std::string ComPorts(int count);

// The comment at the top of a new file: the ranges of the five values (the
// sensors as "1 NAME, 2 NAME, ..."), and the COM entries.
std::string FileHeader(const std::string& delay, const std::string& duration, const std::string& sensor,
                       const std::string& sensors, const std::string& range, int ports);

// Where a fault is, and what was found there.
std::string Lines(int first, int second);
std::string Where(const std::string& group, const std::string& key, int line);
// A value as the report quotes it: the empty one, one it does not show,
// and a short printable one.
extern const char kEmptyValue[];
extern const char kValue[];
std::string QuotedValue(const std::string& value);

// The faults the reader reports, one line of the report each.
std::string LineTooLong(int line, std::size_t limit);
std::string NeitherGroupNorKey(int line);
std::string GroupMissing(const std::string& group);
std::string GroupTwice(const std::string& group, const std::string& lines);
std::string KeyMissing(const std::string& group, const std::string& key);
std::string KeyTwice(const std::string& group, const std::string& key, const std::string& lines);
std::string NotNumber(const std::string& where, const std::string& value);
std::string OutOfRange(const std::string& where, const std::string& value, const std::string& range);
std::string NotSensor(const std::string& where, const std::string& value, const std::string& range);
std::string NotPort(const std::string& where, const std::string& value, const std::string& ports);
std::string NotWait(const std::string& where, const std::string& value, int maxMs);
std::string NotDevice(const std::string& where, const std::string& value);
std::string NotUsbId(const std::string& where, const std::string& value);
std::string NotHouseKind(const std::string& where, const std::string& value);
std::string NotTime(const std::string& where, const std::string& value);
std::string NotDate(const std::string& where, const std::string& value);
extern const char kVersionMissing[];
std::string VersionTwice(const std::string& lines);
std::string UnknownVersion(int line, const std::string& value, int version);
// After the listed faults, how many there are in all.
std::string AndMore(std::size_t total);

// The report of the whole file, `file` as DisplayPath shows it, each
// ending with its full stop or line feed as the report puts them together.
// What a box adds when the file is refused.
extern const char kLeftAlone[];
extern const char kDefaultsApply[];   // before kLeftAlone
std::string Unreadable(const std::string& file, const std::string& reason);
std::string TooLarge(const std::string& file, std::size_t mebibytes);
std::string Damaged(const std::string& file);
std::string KeptAs(const std::string& copy, bool already);
std::string NotKept(const std::string& reason);

// Why the file must not be written over (SettingsRead::refused).
std::string RefusedUnreadable(const std::string& reason);
std::string RefusedTooLarge(std::size_t mebibytes);
std::string RefusedDamaged(const std::string& reason);

// A failed write (`reason`: a fault's text and the system's) and a write
// refused for a file left as it is (`refused` as above).
std::string WriteFailed(const std::string& file, const std::string& reason);

}  // namespace settingstexts

#endif
