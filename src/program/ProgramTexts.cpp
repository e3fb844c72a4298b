// ProgramTexts.cpp: what the save, the upload, the session and the upload
// from the command line say to the user.

#include "program/ProgramTexts.h"

#include <cstdio>

namespace programtexts
{

// These stay plain literals because callers use them as whole messages: SaveSettings returns this
// one directly as its refusal.
const char kNothingSelected[] = "Neni vybran zadny prvek !";
const char kChooseSensor[] = "Vyberte senzor ze seznamu.";

// The bounds come already formatted; RefusalDetail makes them with protocol::FieldText, so they
// read like the values in the fields.
std::string AllowedRange(const std::string& lo, const std::string& hi)
{
    return "Povolený rozsah: " + lo + " až " + hi + ".";
}

// Both answers begin with a space because RefusalDetail appends them straight after a finished
// sentence. An empty list means the refused value was the first one checked.
std::string StoredBefore(const std::string& stored)
{
    if (stored.empty())
        return " Nic nebylo uloženo, hodnoty zůstaly beze změny.";
    return " Uloženo: " + stored + ". Ostatní hodnoty zůstaly beze změny.";
}

const char kCommunicationError[] = "Chyba komunikace s domkem !";
const char kMissingRecord[] = "Chyba: DataProtocol(): polozka = NULL !";
const char kNoMessage[] = "Chyba generovani datoveho ptotokolu: DataProtocol() vraci NULL !";
const char kNoNewline[] = "Chyba generovani datoveho ptotokolu: Chybi NEWLINE na konci !";
const char kNotWhole[] = "Domek nepřevzal celou zprávu.";
const char kDetailLabel[] = "Podrobnosti: ";

// The result is a literal on every path, never null, so FailureRemedy can build a std::string from
// it unchecked. An empty literal means there is nothing to add to the reason.
const char* Remedy(SerialFault fault)
{
    switch (fault)
    {
    case SerialFault::None:
        return "";
    case SerialFault::NoDevice:
#ifdef _WIN32
        return "Zkontrolujte, že je kabel (převodník USB) připojen a že je zvolen správný port (Správce zařízení, "
               "Porty (COM a LPT)).";
#else
        return "Zkontrolujte, že je kabel (převodník USB) připojen a že je zvolen správný port; jiné zařízení lze "
               "portu přiřadit proměnnou prostředí VELMO_COMn.";
#endif
    case SerialFault::NoAccess:
#ifdef _WIN32
        return "Zavřete ostatní programy a zkuste to znovu.";
#else
        // The %u is no printf conversion: FailureRemedy replaces the first one it finds with the
        // login name. A text with a second %u would show that one unreplaced.
        return "Přidejte se do skupiny dialout příkazem sudo usermod -aG dialout %u a pak se odhlaste a znovu "
               "přihlaste.";
#endif
    case SerialFault::InUse:
        return "Zavřete ho a zkuste to znovu.";
    case SerialFault::NotSerial:
        return "Zvolte jiný port.";
    case SerialFault::Missing:
        // Upload shows this for a house port marked missing and returns before any open, which is
        // why the text can say that nothing was sent.
        return "Připojte ho, nebo port domku zvolte znovu v seznamu COM portů (z příkazové řádky volbou --port N); "
               "nic nebylo odesláno.";
    case SerialFault::Unsupported:
        return "";
    case SerialFault::TimedOut:
        return "Zkontrolujte, že je domek zapnutý a připravený, a zkuste to znovu.";
    case SerialFault::LineLost:
        return "Připojte kabel a zkuste to znovu.";
    case SerialFault::Other:
        return "";
    }
    // Reached only by a value that matches no case above; it keeps the result non-null.
    return "";
}

std::string BoardRestartWait(const std::string& seconds)
{
    return "Arduino: čeká " + seconds + " s na restart desky";
}

std::string ChosenWait(const std::string& seconds)
{
    return "čeká " + seconds + " s po otevření portu (open_wait v nastavení)";
}

const char kRefusedStoreRemedy[] = "Soubor zůstává, jak je; až ho opravíte nebo odstraníte, spusťte Velmo znovu.";

std::string UploadedTitle(const std::string& when, int port)
{
    // HouseTitle appends this directly to the title, so the space before the dash belongs to the
    // text.
    return " \u2013 nahráno do domku " + when + " (COM " + std::to_string(port) + ")";
}

const char kNotUploadedTitle[] = " \u2013 změny nenahrány do domku";

std::string NothingSentAfter(const std::string& problems)
{
    return "velmo: " + problems + "\nNic nebylo odesláno.\n";
}

std::string UploadedLine(int port, const std::string& device, const std::string& description, int characters,
                         double seconds)
{
    // Hundredths of a second with a decimal comma, whatever the locale.
    const long hundredths = seconds > 0 ? static_cast<long>(seconds * 100 + 0.5) : 0;
    char time[32];
    // The time is split into whole seconds and a two-digit rest: 0.234 s becomes 23 hundredths and
    // "0,23 s", while 105 hundredths give "1,05 s", where %02ld keeps the zero. Zero or negative
    // seconds print "0,00 s".
    std::snprintf(time, sizeof time, "%ld,%02ld s", hundredths / 100, hundredths % 100);
    std::string line = "velmo: nahráno do domku: COM " + std::to_string(port) + " = " + device;
    if (!description.empty())
        line += " (" + description + ")";
    // "znak", "znaky", "znaků" as Czech counts them.
    const char* unit = characters == 1 ? "znak" : (characters >= 2 && characters <= 4 ? "znaky" : "znaků");
    // By the choice above, 1 takes "znak", 3 takes "znaky", and 0, 22 or 197 take "znaků".
    return line + ", " + std::to_string(characters) + " " + unit + ", " + time + "\n";
}

std::string NoSuchSettingsFile(const std::string& file, const std::string& reason)
{
    // A reason means the folder is the cause, so the text says the file cannot be read instead of
    // claiming that it does not exist.
    if (!reason.empty())
        return "velmo: soubor nastavení " + file + " nelze přečíst: " + reason + "; nic nebylo odesláno.\n";
    return "velmo: soubor nastavení " + file + " neexistuje; nic nebylo odesláno.\n";
}

}  // namespace programtexts
