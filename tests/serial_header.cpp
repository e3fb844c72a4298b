// Serial.h stands on its own and gives its users no header of the system's
// serial interface: this file includes nothing before it, and fails to
// compile if such a header came with it.
#include "serial/Serial.h"

#if defined(_WINDOWS_) || defined(TCSANOW) || defined(LIBSERIALPORT_LIBSERIALPORT_H)
#error "Serial.h brings in a header of the system's serial interface"
#endif
