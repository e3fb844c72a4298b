// Delivery.h: when bytes handed to the serial port count as sent, apart
// from the port itself. No port and no system header here: each platform's
// serial file (SerialPosix.cpp, SerialWin32.cpp) asks its driver for the
// facts and applies these rules to them.

#ifndef VELMO_DELIVERY_H
#define VELMO_DELIVERY_H

#include <string>

namespace delivery
{

// How long the line of a USB adapter whose driver cannot ask the adapter
// must stay up after the drain (see SettleMs), and how often it is looked
// at meanwhile, in ms.
constexpr int kUsbSettleMs = 700;
constexpr int kSettleLookMs = 25;

// How long, in ms, the line of a terminal must show no hang-up after the
// drain before the bytes count as sent: `bus` is the subsystem of the
// terminal's device ("usb-serial", "usb", "platform"; empty when it has
// none, as a pseudo-terminal), `driver` its driver ("ftdi_sio").
// When a USB cable is pulled, the adapter's transfers fail (EPROTO) until
// its hub reports the port change, which a USB 2 hub does only at its next
// status poll (every 256 ms) and a hub may take longer; the drivers drop
// each failed transfer's bytes, so the queue empties and the drain returns
// as if the line had taken them. Only the disconnect that follows tells, by
// hanging the terminal up, so the bytes count only once the line has
// stayed up long enough for a disconnect up to 500 ms after the last byte
// left to be seen, with 200 ms more for the hub's report to reach the
// terminal. ftdi_sio and cp210x ask the adapter itself whether its
// transmitter is empty and what its modem lines are, so a pulled cable
// fails the drain or the check after it at once: no wait there. On-board
// UARTs and pseudo-terminals do not wait either.
int SettleMs(const std::string& bus, const std::string& driver);

// The longest wait for the driver to put `queued` bytes on the wire at
// `baud` with `charBits` bits a character: their wire time plus
// `byteTimeoutMs`, in ms.
long long DrainBudgetMs(int queued, int charBits, int baud, int byteTimeoutMs);

// What the port knows of one send when it ends.
struct SendFacts
{
    int written = 0;      // the bytes the driver took
    int outOfQueue = 0;   // of them, the most that had provably left the driver's queue at any look
                          // (written minus what it still queued, less what it gave up)
    bool drained = false;           // the driver said its queue and its transmitter are empty, the line
                                    // stayed up for its settle time and the device still answers
    bool transmitterHolds = false;  // the transmitter still held bytes when the send ended short
    bool lineLost = false;          // the line failed: a hang-up, a queue the driver can no longer tell,
                                    // a device that no longer answers
};

// The bytes that provably left for the device, never more: all of them
// once drained; none once the line is lost (a USB adapter's driver drops
// what it held as the cable goes, and its queue then says nothing about
// what the line took); none of those out of the queue while the
// transmitter says it still holds some (they may be any of them); else
// those out of the queue.
int Sent(const SendFacts& facts);

// True if what Sent counts of a send that ended short still needs the
// device to answer: out of the queue is not yet on the wire, and a device
// that went away may have looked empty as it went.
bool NeedsAnswer(const SendFacts& facts);

}  // namespace delivery

#endif
