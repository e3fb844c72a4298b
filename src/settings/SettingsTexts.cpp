// SettingsTexts.cpp: what the settings file says to the user, in Czech.

#include "settings/SettingsTexts.h"

#include "settings/SettingsFile.h"

namespace settingstexts
{

// Builds the Czech sentences and fragments about the settings file from values the caller passes
// in; nothing here reads the file or checks a value. The small fragments (a range, a pair of
// lines, a place, a quoted value) fit the string parameters of the sentence builders, which join
// them with fixed words and punctuation. No state is kept, so calls may come in any order, but a
// caller must build the fragments before the sentence that takes them. Inserted text goes in as it
// is, without escaping or trimming.
std::string Range(const std::string& lo, const std::string& hi)
{
    return lo + " až " + hi;
}

std::string ComPorts(int count)
{
    return "COM 1 až COM " + std::to_string(count);
}

// Each line of the text starts with ";" and the last ends with a line feed, so groups can follow
// directly. An argument containing a line feed would push its remainder out of the comment. The
// COM range is worded here separately from ComPorts, and [house1] to [house7] is fixed text, so a
// change to either must be made here too.
std::string FileHeader(const std::string& delay, const std::string& duration, const std::string& sensor,
                       const std::string& sensors, const std::string& range, int ports)
{
    return "; Nastavení ovládacího panelu Velmo (UTF-8). Čísla se píší s desetinnou tečkou.\n"
           "; Každý prvek: delay (zpoždění) " + delay + ", duration (trvání) " + duration + ",\n"
           "; sensor " + sensor + " (" + sensors + "),\n"
           "; range_from a range_to (rozsah od, do) " + range + ".\n"
           "; [general]: port je COM 1 až " + std::to_string(ports) +
           "; house je defaults (nic nenahráno), changed (stav domku\n"
           "; neznámý) nebo uploaded: pak house_date, house_time a house_port říkají, kdy a kam se\n"
           "; nahrávalo naposledy, a skupiny [house1] až [house7] drží hodnoty, které domek dostal.\n";
}

std::string Lines(int first, int second)
{
    return "řádky " + std::to_string(first) + " a " + std::to_string(second);
}

// Where("house1", "delay", 12) gives "[house1] delay (řádek 12)". Passed to NotNumber with
// QuotedValue("abc"), it becomes "[house1] delay (řádek 12): hodnota „abc“ není číslo".
std::string Where(const std::string& group, const std::string& key, int line)
{
    return "[" + group + "] " + key + " (řádek " + std::to_string(line) + ")";
}

// A const array at namespace scope would be local to this file; the extern declaration in the
// included header gives it external linkage.
const char kEmptyValue[] = "prázdná hodnota";
const char kValue[] = "hodnota";

std::string QuotedValue(const std::string& value)
{
    return "hodnota „" + value + "“";
}

// The limit counts bytes, not characters: an accented Czech letter takes two bytes in UTF-8.
std::string LineTooLong(int line, std::size_t limit)
{
    return "řádek " + std::to_string(line) + " je delší než " + std::to_string(limit) + " bajtů";
}

std::string NeitherGroupNorKey(int line)
{
    return "řádek " + std::to_string(line) + " není ani skupina, ani klíč = hodnota";
}

std::string GroupMissing(const std::string& group)
{
    return "[" + group + "]: skupina chybí";
}

// Unlike KeyTwice, this sentence also tells the user that defaults apply, so it must stay in step
// with what the reader does with a repeated group.
std::string GroupTwice(const std::string& group, const std::string& lines)
{
    return "[" + group + "]: skupina je tam vícekrát (" + lines + "); platí výchozí hodnoty";
}

std::string KeyMissing(const std::string& group, const std::string& key)
{
    return "[" + group + "] " + key + ": klíč chybí";
}

std::string KeyTwice(const std::string& group, const std::string& key, const std::string& lines)
{
    return "[" + group + "] " + key + ": klíč je tam vícekrát (" + lines + ")";
}

std::string NotNumber(const std::string& where, const std::string& value)
{
    return where + ": " + value + " není číslo";
}

std::string OutOfRange(const std::string& where, const std::string& value, const std::string& range)
{
    return where + ": " + value + " je mimo rozsah " + range;
}

std::string NotSensor(const std::string& where, const std::string& value, const std::string& range)
{
    return where + ": " + value + " není senzor " + range;
}

std::string NotPort(const std::string& where, const std::string& value, const std::string& ports)
{
    return where + ": " + value + " není port " + ports;
}

// The lower bound 0 is part of the text; just the upper one follows the argument.
std::string NotWait(const std::string& where, const std::string& value, int maxMs)
{
    return where + ": " + value + " není čekání 0 až " + std::to_string(maxMs) + " ms";
}

std::string NotDevice(const std::string& where, const std::string& value)
{
    return where + ": " + value + " není cesta k zařízení (například /dev/serial/by-id/... nebo /dev/ttyUSB0)";
}

std::string NotUsbId(const std::string& where, const std::string& value)
{
    return where + ": " + value + " není výrobce a výrobek USB ve tvaru 0403:6001";
}

std::string NotHouseKind(const std::string& where, const std::string& value)
{
    return where + ": " + value + " není defaults, changed ani uploaded";
}

std::string NotTime(const std::string& where, const std::string& value)
{
    return where + ": " + value + " není čas HH:MM:SS";
}

std::string NotDate(const std::string& where, const std::string& value)
{
    return where + ": " + value + " není datum RRRR-MM-DD";
}

const char kVersionMissing[] = "klíč version chybí";

std::string VersionTwice(const std::string& lines)
{
    return "klíč version je tam vícekrát (" + lines + ")";
}

std::string UnknownVersion(int line, const std::string& value, int version)
{
    return "version (řádek " + std::to_string(line) + "): " + value + " není známá verze " +
           std::to_string(version);
}

// Takes the count of all faults, not of those left out: with 10 listed out of 12, pass 12.
std::string AndMore(std::size_t total)
{
    return "a další (celkem " + std::to_string(total) + ")";
}

const char kLeftAlone[] = "Soubor zůstává, jak je, a nic se do něj neuloží, dokud ho neopravíte nebo neodstraníte.";
// The space at the end lets kLeftAlone follow directly.
const char kDefaultsApply[] = "Platí výchozí nastavení. ";

std::string Unreadable(const std::string& file, const std::string& reason)
{
    return "Soubor nastavení " + file + " nelze přečíst: " + reason + ".\n";
}

std::string TooLarge(const std::string& file, std::size_t mebibytes)
{
    return "Soubor nastavení " + file + " je větší než " + std::to_string(mebibytes) +
           " MiB, takže se nečte ani neuschovává.\n";
}

// Ends with a colon and a line feed because the list of faults comes next.
std::string Damaged(const std::string& file)
{
    return "V souboru nastavení " + file + " je chyba. Chybné hodnoty mají výchozí nastavení, ostatní platí:\n";
}

std::string KeptAs(const std::string& copy, bool already)
{
    // The parentheses are needed: + binds tighter than ?:, so without them the copy's name and the
    // full stop would join the second wording alone.
    return (already ? "Původní soubor už je uschován jako " : "Původní soubor je uschován jako ") + copy + ".";
}

std::string NotKept(const std::string& reason)
{
    // The full stop after the reason is added here, so the reason must come without one.
    return "Původní soubor nešlo uschovat: " + reason + ". " + kLeftAlone;
}

std::string RefusedUnreadable(const std::string& reason)
{
    return "soubor nelze přečíst: " + reason;
}

// Lower case and no full stop, so that it fits as the reason in WriteFailed: "...: soubor je větší
// než 4 MiB."
std::string RefusedTooLarge(std::size_t mebibytes)
{
    return "soubor je větší než " + std::to_string(mebibytes) + " MiB";
}

std::string RefusedDamaged(const std::string& reason)
{
    return "soubor je poškozený a nešlo ho uschovat: " + reason;
}

std::string WriteFailed(const std::string& file, const std::string& reason)
{
    return "Nastavení nelze uložit do souboru " + file + ": " + reason + ".";
}

}  // namespace settingstexts

// Returns string literals, which the caller must not free. They are fragments for use inside a
// sentence; None gives an empty one, which would leave nothing after the colon.
const char* settingsfile::FaultText(Fault fault)
{
    // With no default case, a compiler that warns about unhandled enumerators can point out a new
    // Fault that has no text yet.
    switch (fault)
    {
    case Fault::None: return "";
    case Fault::Denied: return "přístup odepřen";
    case Fault::ReadOnly: return "jen pro čtení";
    case Fault::FileReadOnly: return "soubor je jen pro čtení";
    case Fault::Full: return "na disku není místo";
    case Fault::Folder: return "na místě souboru je složka";
    case Fault::NoFolder: return "složka neexistuje";
    case Fault::NotFolder: return "část cesty není složka";
    case Fault::Device: return "na místě souboru je zařízení";
    case Fault::Pipe: return "na místě souboru je roura";
    case Fault::Socket: return "na místě souboru je socket";
    case Fault::Busy: return "soubor právě zapisuje jiný program";
    case Fault::Moved: return "cesta k souboru mezitím vede jinam";
    case Fault::ForeignLink: return "odkaz jiného uživatele ve sdílené složce se nenásleduje";
    case Fault::Refused: return "soubor zůstává, jak je";
    case Fault::Other: return "chyba systému";
    }
    // Reached when the value matches no case, such as a number cast to Fault; running off the end
    // without a return would be undefined behaviour.
    return "";
}
