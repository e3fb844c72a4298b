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

// How long, in ms, the close of a port may take after a confirmed send (see
// AfterDrainFor), where the driver's queue is empty and the chip has had its
// time, or after a send that lost the line, where nothing more can leave:
// any sleep of the driver's at the close (pl2303's drain delay) is cut short
// this soon.
constexpr int kConfirmedCloseMs = 3;

// What the port does after the drain, before the bytes count as sent.
// When a USB cable is pulled, the adapter's transfers fail (EPROTO) until
// its hub reports the port change, which a USB 2 hub does only at its next
// status poll (every 256 ms) and a hub may take longer; the drivers drop
// each failed transfer's bytes, so the queue empties and the drain returns
// as if the line had taken them. Three ways to tell:
// - ftdi_sio and cp210x ask the adapter itself whether its transmitter is
//   empty and what its modem lines are, so a pulled cable fails the drain
//   or the check after it at once: nothing more to do;
// - on ch341 and pl2303 the modem status comes from what the driver last
//   heard, but setting the modem lines (TIOCMSET) is a control request to
//   the adapter whose error the caller gets, and it fails as soon as the
//   adapter's transfers do. So the port watches the line for as long as
//   the bytes the chip may still hold take on the wire (HoldMs), then
//   writes back the lines it reads (TIOCMGET, then TIOCMSET of the same
//   value, which changes nothing on the wire), and an error is a lost line
//   (confirm);
// - cdc_acm skips the request when the lines do not change, and has no
//   other request without an effect on the line, so only the disconnect
//   that follows tells, by hanging the terminal up: the line must stay up
//   long enough for a disconnect up to 500 ms after the last byte left to
//   be seen, with 200 ms more for the hub's report to reach the terminal
//   (settleMs); so do the USB drivers not named in the table.
// On-board UARTs and pseudo-terminals do neither.
struct AfterDrain
{
    int settleMs = 0;          // watch the line this long, in ms
    bool confirm = false;      // ask the adapter, after HoldMs
    int chipBufferBytes = 0;   // with confirm: the most the chip holds after the drain; -1 when not known
};

// What the port does after the drain on the terminal whose device's
// subsystem is `bus` ("usb-serial", "usb", "platform"; empty when it has
// none, as a pseudo-terminal) and whose driver is `driver` ("ftdi_sio";
// the ch341 module's is "ch341-uart").
AfterDrain AfterDrainFor(const std::string& bus, const std::string& driver);

// How long, in ms, the line of that terminal is watched after the drain
// without asking the adapter: AfterDrainFor's settleMs.
int SettleMs(const std::string& bus, const std::string& driver);

// How long, in ms rounded up, the chip may still be putting out what it
// holds once the driver's queue has drained `written` bytes: the wire time
// of its buffer, of all `written` when that is less or the buffer's size
// is not known (`bufferBytes` -1), at `baud` with `charBits` bits a
// character.
long long HoldMs(int written, int bufferBytes, int charBits, int baud);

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
