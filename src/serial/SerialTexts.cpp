// SerialTexts.cpp: what the serial port says to the user, in Czech.

#include "serial/SerialTexts.h"

// Turns serial port faults into Czech text for the user. Fixed reasons are string literals, so the
// caller never frees them; texts that name a variable or an adapter are built as new strings. No
// state is kept between calls.
const char* serialtexts::FaultReason(SerialFault fault)
{
    switch (fault)
    {
    case SerialFault::None:
        return "";
    case SerialFault::NoDevice:
        return "Port nebyl nalezen: zařízení neexistuje.";
    // On Windows, FaultOf reports access denied while opening as InUse, and as NoAccess in later
    // steps.
    case SerialFault::NoAccess:
#ifdef _WIN32
        return "Přístup k portu byl odepřen: port používá jiný program, nebo k němu nemáte oprávnění.";
#else
        return "Nemáte oprávnění používat tento port.";
#endif
    case SerialFault::InUse:
        return "Port používá jiný program.";
    case SerialFault::NotSerial:
        return "Zařízení není sériový port.";
    case SerialFault::Missing:
        return "Adaptér, přes který byl domek naposledy dosažen, není připojen.";
    case SerialFault::Unsupported:
        return "Port nepodporuje rychlost 9600 Bd s 8 datovými bity.";
    case SerialFault::TimedOut:
        return "Domek nepřijímá data: linka je zastavena řízením toku (XOFF).";
    case SerialFault::LineLost:
        return "Spojení s domkem se přerušilo: kabel byl odpojen nebo zařízení přestalo pracovat.";
    case SerialFault::Other:
        return "Chyba systému při práci s portem.";
    }
    // Reached only by a value that no case names; it reads like None.
    return "";
}

std::string serialtexts::EmptyVariable(const std::string& variable)
{
    return "Proměnná prostředí " + variable +
           " je nastavená, ale prázdná: nastavte v ní zařízení portu, nebo ji zrušte";
}

namespace
{

// "„FT232R USB UART“ (/dev/serial/by-id/...)", or the path alone.
std::string Named(const std::string& description, const std::string& path)
{
    if (description.empty())
        return path;
    // The escapes are the Czech quotation marks; the narrow literal holds them as UTF-8 only if
    // the execution character set is UTF-8.
    return "\u201e" + description + "\u201c (" + path + ")";
}

}  // namespace

std::string serialtexts::MissingDevice(const HouseDevice& device, int entry, const SerialPortInfo& atEntry)
{
    std::string text = "Adaptér domku " + Named(device.description, device.path) + " není připojen";
    const std::string com = "COM " + std::to_string(entry);
    // An empty device, not an empty description, means nothing is there: entry 2 then gives "; COM
    // 2 teď neodpovídá žádné zařízení".
    if (atEntry.device.empty())
        text += "; " + com + " teď neodpovídá žádné zařízení";
    else
        text += "; " + com + " je teď " + Named(atEntry.description, atEntry.device);
    return text + ".";
}
