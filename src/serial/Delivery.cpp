// Delivery.cpp: when bytes handed to the serial port count as sent.

#include "serial/Delivery.h"

namespace delivery
{

namespace
{

// What each USB adapter's driver needs after the drain (see AfterDrain).
const struct
{
    const char* driver;
    AfterDrain after;
} kDrivers[] = {
    // They ask the adapter whether its transmitter is empty.
    {"ftdi_sio", {0, false, 0}},
    {"cp210x", {0, false, 0}},
    // The ch341 module's driver: TIOCMSET is a control request to the
    // adapter (ch341_set_handshake), sent even when the lines do not
    // change. The CH340's buffer is not documented: the whole message.
    {"ch341-uart", {0, true, -1}},
    // TIOCMSET is a control request (pl2303_set_control_lines), sent even
    // when the lines do not change; the chip holds up to 256 bytes, as the
    // driver's drain delay at the close has it.
    {"pl2303", {0, true, 256}},
};

}  // namespace

AfterDrain AfterDrainFor(const std::string& bus, const std::string& driver)
{
    if (bus != "usb" && bus != "usb-serial")
        return AfterDrain();
    for (const auto& known : kDrivers)
        if (driver == known.driver)
            return known.after;
    AfterDrain settle;
    settle.settleMs = kUsbSettleMs;
    return settle;
}

int SettleMs(const std::string& bus, const std::string& driver)
{
    return AfterDrainFor(bus, driver).settleMs;
}

long long HoldMs(int written, int bufferBytes, int charBits, int baud)
{
    const long long held = bufferBytes >= 0 && bufferBytes < written ? bufferBytes : written;
    const long long bits = (held > 0 ? held : 0) * charBits * 1000;
    const long long perSecond = baud > 0 ? baud : 1;
    return (bits + perSecond - 1) / perSecond;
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
