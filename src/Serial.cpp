// Serial.cpp: what the serial link says of itself on every platform.

#include "Serial.h"

namespace
{

const char* StepName(SerialStep step)
{
    // Without a default label, compilers can warn when a new SerialStep has no case here.
    switch (step)
    {
    case SerialStep::None: break;
    case SerialStep::Open: return "open";
    case SerialStep::Lock: return "lock";
    case SerialStep::Configure: return "line settings";
    case SerialStep::Write: return "write";
    case SerialStep::Drain: return "drain";
    }
    return "";
}

}  // namespace

// Empty parts get fixed words, and the step None is left out. Port 3 on /dev/ttyS2 failing in Open
// without detail gives "COM 3 (/dev/ttyS2): open: failed".
std::string DescribeFailure(const SerialFailure& failure)
{
    std::string text = "COM " + std::to_string(failure.port);
    text += " (" + (failure.device.empty() ? std::string("no device") : failure.device) + ")";
    if (failure.step != SerialStep::None)
        text += std::string(": ") + StepName(failure.step);
    text += ": " + (failure.detail.empty() ? std::string("failed") : failure.detail);
    return text;
}
