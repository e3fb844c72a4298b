// SerialTexts.cpp: what the serial port says to the user, in Czech.

#include "serial/SerialTexts.h"

const char* serialtexts::FaultReason(SerialFault fault)
{
    switch (fault)
    {
    case SerialFault::None:
        return "";
    case SerialFault::NoDevice:
        return "Port nebyl nalezen: zařízení neexistuje.";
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
    case SerialFault::Unsupported:
        return "Port nepodporuje rychlost 9600 Bd s 8 datovými bity.";
    case SerialFault::TimedOut:
        return "Domek nepřijímá data: linka je zastavena řízením toku (XOFF).";
    case SerialFault::LineLost:
        return "Spojení s domkem se přerušilo: kabel byl odpojen nebo zařízení přestalo pracovat.";
    case SerialFault::Other:
        return "Chyba systému při práci s portem.";
    }
    return "";
}

std::string serialtexts::EmptyVariable(const std::string& variable)
{
    return "Proměnná prostředí " + variable +
           " je nastavená, ale prázdná: nastavte v ní zařízení portu, nebo ji zrušte";
}
