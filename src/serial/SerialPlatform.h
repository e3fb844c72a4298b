// SerialPlatform.h: what each platform's serial file gives the code that all
// platforms share (Serial.cpp). Not for callers of the port: they use Serial.h.

#ifndef VELMO_SERIALPLATFORM_H
#define VELMO_SERIALPLATFORM_H

#include "serial/Serial.h"

#include <string>
#include <vector>

namespace serialplatform
{

// True where port n stands for the n-th of the machine's ports unless
// VELMO_COM<n> names its device (POSIX); false where the system numbers its
// ports itself and port n is always its own port n (Windows).
extern const bool kPortsByPosition;

// Where the system numbers its ports: the name of its port `nPort` ("COM3").
std::string PortName(int nPort);

// The machine's serial ports, in any order; empty if there are none or the
// system cannot list them.
std::vector<SerialPortInfo> SystemPorts();

// Where the system numbers its ports: its port `nPort` (1 or more), with an
// empty device if it is not present.
SerialPortInfo NumberedPort(int nPort);

// The device that `path` stands for, links resolved; empty if there is none.
std::string RealDevice(const std::string& path);

// The device Open opens for port `nPort`: the one the system opens its port
// `device` by (on Windows "\\.\COMn", which COM10 and above need).
std::string OpenName(const std::string& device);

// Shared by all platforms (Serial.cpp): the name of the environment variable
// that names port `nPort`'s device, "VELMO_COM<n>".
std::string PortVariable(int nPort);

}  // namespace serialplatform

#endif
