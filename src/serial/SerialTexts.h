// SerialTexts.h: what the serial port says to the user, in Czech (UTF-8).
// The English lines for a log are DescribeFailure's (Serial.h).

#ifndef VELMO_SERIALTEXTS_H
#define VELMO_SERIALTEXTS_H

#include "serial/Serial.h"

#include <string>

namespace serialtexts
{

// Why the port failed, as its failure's reason says it: a sentence that
// ends with a full stop; empty for SerialFault::None. What to do about it
// is the caller's to add.
const char* FaultReason(SerialFault fault);

// A port whose variable `variable` ("VELMO_COM2") is set but empty: why it
// has no device, for the window's tooltip.
std::string EmptyVariable(const std::string& variable);

// The reason of an upload that found the house's remembered `device`
// missing: the adapter, and what COM `entry` stands for now (`atEntry`,
// no device when nothing).
std::string MissingDevice(const HouseDevice& device, int entry, const SerialPortInfo& atEntry);

}  // namespace serialtexts

#endif
