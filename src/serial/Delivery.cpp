// Delivery.cpp: when bytes handed to the serial port count as sent.

#include "serial/Delivery.h"

namespace delivery
{

namespace
{

// The drivers of USB adapters that ask the adapter itself, so that a pulled
// cable fails the drain or the check after it at once.
const char* const kAskTheAdapter[] = {"ftdi_sio", "cp210x"};

}  // namespace

int SettleMs(const std::string& bus, const std::string& driver)
{
    if (bus != "usb" && bus != "usb-serial")
        return 0;
    for (const char* asks : kAskTheAdapter)
        if (driver == asks)
            return 0;
    return kUsbSettleMs;
}

long long DrainBudgetMs(int queued, int charBits, int baud, int byteTimeoutMs)
{
    return static_cast<long long>(queued) * charBits * 1000 / (baud > 0 ? baud : 1) + byteTimeoutMs;
}

int Sent(const SendFacts& facts)
{
    if (facts.lineLost)
        return 0;
    if (facts.drained)
        return facts.written;
    if (facts.transmitterHolds)
        return 0;
    return facts.outOfQueue < 0 ? 0 : facts.outOfQueue > facts.written ? facts.written : facts.outOfQueue;
}

bool NeedsAnswer(const SendFacts& facts)
{
    return !facts.drained && Sent(facts) > 0;
}

}  // namespace delivery
