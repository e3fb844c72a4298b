// The chips: descriptors as the real parts give them, and the requests their
// drivers make (drivers/usb/serial/ftdi_sio.c, ch341.c, cp210x.c, pl2303.c,
// drivers/usb/class/cdc-acm.c).

#include "usb_chips.h"

#include <initializer_list>

namespace
{

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kClassRequest = 0x20;
constexpr uint8_t kVendorRequest = 0x40;
constexpr uint8_t kKindMask = 0x60;

enum EndpointType : uint8_t { kBulk = 2, kInterrupt = 3 };

uint8_t Lo(unsigned v) { return static_cast<uint8_t>(v & 0xff); }
uint8_t Hi(unsigned v) { return static_cast<uint8_t>((v >> 8) & 0xff); }

// A full-speed device with one configuration and strings 1 to 3
// (manufacturer, product, serial number).
Bytes Device(unsigned usb, uint8_t deviceClass, uint8_t packet0, unsigned vendor, unsigned product, unsigned release)
{
    return {18, 1, Lo(usb), Hi(usb), deviceClass, 0, 0, packet0, Lo(vendor), Hi(vendor), Lo(product), Hi(product),
            Lo(release), Hi(release), 1, 2, 3, 1};
}

Bytes Interface(uint8_t number, uint8_t endpoints, uint8_t cls, uint8_t subclass, uint8_t protocol)
{
    return {9, 4, number, 0, endpoints, cls, subclass, protocol, 0};
}

Bytes Endpoint(uint8_t address, EndpointType type, unsigned packet, uint8_t interval = 0)
{
    return {7, 5, address, type, Lo(packet), Hi(packet), interval};
}

// The configuration descriptor around `parts`, bus powered, `mA` at most.
Bytes Config(uint8_t interfaces, unsigned mA, std::initializer_list<Bytes> parts)
{
    Bytes d = {9, 2, 0, 0, interfaces, 1, 0, 0x80, static_cast<uint8_t>(mA / 2)};
    for (const Bytes& p : parts)
        d.insert(d.end(), p.begin(), p.end());
    d[2] = Lo(static_cast<unsigned>(d.size()));
    d[3] = Hi(static_cast<unsigned>(d.size()));
    return d;
}

// One vendor interface (class 0xff) with a bulk pair of 64-byte packets,
// IN at 0x81.
Bytes VendorBulkPair(unsigned mA, uint8_t subclass, uint8_t protocol, uint8_t out)
{
    return Config(1, mA,
                  {Interface(0, 2, 0xff, subclass, protocol), Endpoint(0x81, kBulk, 64), Endpoint(out, kBulk, 64)});
}

bool IsKind(const ControlSetup& s, uint8_t kind)
{
    return (s.requestType & kKindMask) == kind;
}

bool IsRequest(const ControlSetup& s, uint8_t kind, uint8_t request)
{
    return IsKind(s, kind) && s.request == request;
}

// A chip that answers vendor IN requests only, each of them.
class VendorChip : public UsbChip
{
public:
    using UsbChip::UsbChip;
    bool ControlIn(const ControlSetup& s, size_t held, Bytes& answer) final
    {
        if (!IsKind(s, kVendorRequest))
            return false;
        VendorIn(s, held, answer);
        return true;
    }

protected:
    virtual void VendorIn(const ControlSetup& s, size_t held, Bytes& answer) = 0;
};

// The line coding of CDC's GET/SET_LINE_CODING, which the PL2303 shares:
// speed (little endian), stop bits, parity, data bits.
class LineCoding
{
public:
    void Set(const uint8_t* data, int len)
    {
        if (data && len >= 7)
            m_coding.assign(data, data + 7);
    }
    const Bytes& Get() const { return m_coding; }

private:
    Bytes m_coding = {0x80, 0x25, 0, 0, 0, 0, 8};   // 9600 8N1
};

constexpr uint8_t kSetLineCoding = 0x20;
constexpr uint8_t kGetLineCoding = 0x21;
constexpr uint8_t kSetControlLineState = 0x22;

// FTDI FT232R: one vendor interface. Every IN packet starts with the modem
// and line status (CTS and DSR up; the transmitter empty unless it holds
// bytes), sent alone whenever the latency timer (16 ms) runs out.
class Ftdi : public VendorChip
{
public:
    Ftdi()
        : VendorChip({"Ftdi", "ftdi_sio", Device(0x0200, 0, 8, 0x0403, 0x6001, 0x0600),
                      VendorBulkPair(90, 0xff, 0xff, 0x02), "FTDI", "FT232R USB UART"})
    {
    }
    void VendorIn(const ControlSetup& s, size_t held, Bytes& answer) override
    {
        if (s.request == 0x05)   // modem and line status
            answer = InHeader(held);
        else if (s.request == 0x0a)   // latency timer
            answer = {16};
        else   // EEPROM words, bit mode: zero
            answer.assign(s.length, 0);
    }
    Bytes InHeader(size_t held) const override { return {0x31, static_cast<uint8_t>(held ? 0x00 : 0x60)}; }
    int StatusEveryMs() const override { return 16; }
};

// An Arduino Uno R3 (its ATmega16U2 as a CDC ACM modem): the communication
// interface with its functional descriptors and the notification endpoint,
// and the data interface with the bulk pair.
class CdcAcm : public UsbChip
{
public:
    CdcAcm()
        : UsbChip({"CdcAcm", "cdc_acm", Device(0x0110, 0x02, 8, 0x2341, 0x0043, 0x0001),
                   Config(2, 100,
                          {Interface(0, 1, 0x02, 0x02, 0x01),
                           {5, 0x24, 0x00, 0x10, 0x01},   // header, CDC 1.10
                           {4, 0x24, 0x02, 0x06},         // ACM: line coding and state, break
                           {5, 0x24, 0x06, 0x00, 0x01},   // union: control 0, data 1
                           Endpoint(0x82, kInterrupt, 8, 0xff),
                           Interface(1, 2, 0x0a, 0x00, 0x00),
                           Endpoint(0x04, kBulk, 64), Endpoint(0x83, kBulk, 64)}),
                   "Arduino (www.arduino.cc)", "Arduino Uno"})
    {
    }
    bool ControlIn(const ControlSetup& s, size_t, Bytes& answer) override
    {
        if (!IsRequest(s, kClassRequest, kGetLineCoding))
            return false;
        answer = m_line.Get();
        return true;
    }
    // SET_CONTROL_LINE_STATE: DTR is bit 0 of the value. On the Uno it
    // pulls the reset line of the ATmega328P.
    void ControlOut(const ControlSetup& s, const uint8_t* data, int len) override
    {
        if (IsRequest(s, kClassRequest, kSetLineCoding))
            m_line.Set(data, len);
        if (IsRequest(s, kClassRequest, kSetControlLineState))
            Dtr((s.value & 0x01) != 0);
    }

private:
    LineCoding m_line;
};

// WCH CH340G: one vendor interface with a bulk pair and a status interrupt
// endpoint; the version, serial init, register reads and writes and modem
// control are vendor requests.
class Ch341 : public UsbChip
{
public:
    Ch341()
        : UsbChip({"Ch341", "ch341", Device(0x0110, 0xff, 8, 0x1a86, 0x7523, 0x0254),
                   Config(1, 98,
                          {Interface(0, 3, 0xff, 0x01, 0x02), Endpoint(0x82, kBulk, 32), Endpoint(0x02, kBulk, 32),
                           Endpoint(0x81, kInterrupt, 8, 1)}),
                   "QinHeng Electronics", "USB Serial"})
    {
    }
    bool ControlIn(const ControlSetup& s, size_t, Bytes& answer) override
    {
        if (IsRequest(s, kVendorRequest, 0x5f))   // version
            answer = {0x31, 0x00};
        else if (IsRequest(s, kVendorRequest, 0x95) && s.value == 0x0706)   // modem status, inverted: CTS, DSR, DCD up
            answer = {0xf4, 0xee};
        else if (IsRequest(s, kVendorRequest, 0x95))   // other registers
            answer.assign(s.length, 0);
        else
            return false;
        return true;
    }
    // Modem control (0xa4) carries the lines inverted: DTR is bit 5. On a
    // Nano clone it pulls the reset line through a capacitor.
    void ControlOut(const ControlSetup& s, const uint8_t*, int) override
    {
        if (IsRequest(s, kVendorRequest, 0xa4))
            Dtr((s.value & 0x20) == 0);
    }
};

// Silicon Labs CP2102: one vendor interface; the UART is driven with
// interface requests, and the chip reports how many bytes it holds.
class Cp210x : public VendorChip
{
public:
    Cp210x()
        : VendorChip({"Cp210x", "cp210x", Device(0x0110, 0, 64, 0x10c4, 0xea60, 0x0100),
                      VendorBulkPair(100, 0x00, 0x00, 0x01), "Silicon Labs", "CP2102 USB to UART Bridge Controller"})
    {
    }
    void VendorIn(const ControlSetup& s, size_t held, Bytes& answer) override
    {
        answer.assign(s.length, 0);
        if (s.request == 0xff && s.value == 0x370b && !answer.empty())   // part number
            answer[0] = 0x02;
        else if (s.request == 0x08 && !answer.empty())   // modem status: CTS, DSR, DCD
            answer[0] = 0xb0;
        else if (s.request == 0x10 && answer.size() >= 16)   // communication status: bytes held for the wire
        {
            for (int i = 0; i < 4; ++i)
                answer[12 + i] = static_cast<uint8_t>(held >> (8 * i));
        }
    }
};

// Prolific PL2303HX (bcdDevice 3.00 on USB 1.1): one vendor interface with
// the status interrupt endpoint, the bulk pair, one-byte vendor register
// reads, and the line coding as CDC has it.
class Pl2303 : public UsbChip
{
public:
    Pl2303()
        : UsbChip({"Pl2303", "pl2303", Device(0x0110, 0, 64, 0x067b, 0x2303, 0x0300),
                   Config(1, 100, {Interface(0, 3, 0xff, 0x00, 0x00), Endpoint(0x81, kInterrupt, 10, 1),
                                   Endpoint(0x02, kBulk, 64), Endpoint(0x83, kBulk, 64)}),
                   "Prolific Technology Inc.", "USB-Serial Controller"})
    {
    }
    bool ControlIn(const ControlSetup& s, size_t, Bytes& answer) override
    {
        if (IsRequest(s, kClassRequest, kGetLineCoding))
            answer = m_line.Get();
        else if (IsRequest(s, kVendorRequest, 0x01))   // a register
            answer = {0x00};
        else
            return false;
        return true;
    }
    void ControlOut(const ControlSetup& s, const uint8_t* data, int len) override
    {
        if (IsRequest(s, kClassRequest, kSetLineCoding))
            m_line.Set(data, len);
    }

private:
    LineCoding m_line;
};

}  // namespace

std::vector<std::string> ChipNames()
{
    return {"Ftdi", "CdcAcm", "Ch341", "Cp210x", "Pl2303"};
}

std::unique_ptr<UsbChip> MakeChip(const std::string& name)
{
    if (name == "Ftdi")
        return std::make_unique<Ftdi>();
    if (name == "CdcAcm")
        return std::make_unique<CdcAcm>();
    if (name == "Ch341")
        return std::make_unique<Ch341>();
    if (name == "Cp210x")
        return std::make_unique<Cp210x>();
    if (name == "Pl2303")
        return std::make_unique<Pl2303>();
    return nullptr;
}
