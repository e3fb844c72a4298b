// The USB serial chips the test guest's adapters imitate, each as its Linux
// driver meets it: the descriptors, the answers to the class and vendor
// requests the driver makes at probe and open, and the framing of the bytes
// in its IN packets. RedirAdapter carries one of them over usb-redir.

#ifndef VELMO_USB_CHIPS_H
#define VELMO_USB_CHIPS_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The setup packet of a control request.
struct ControlSetup
{
    uint8_t requestType;
    uint8_t request;
    uint16_t value;
    uint16_t index;
    uint16_t length;
};

// What a chip is: a name for test cases ("Ftdi"), the driver that binds to
// it, its device descriptor, its one configuration (with its interfaces and
// endpoints) and its strings.
struct ChipIdentity
{
    std::string name;
    std::string driver;
    std::vector<uint8_t> device;
    std::vector<uint8_t> config;
    std::string manufacturer;
    std::string product;
};

class UsbChip
{
public:
    explicit UsbChip(ChipIdentity identity) : m_identity(std::move(identity)) {}
    virtual ~UsbChip() = default;

    const std::string& Name() const { return m_identity.name; }
    const std::string& Driver() const { return m_identity.driver; }
    const std::vector<uint8_t>& DeviceDescriptor() const { return m_identity.device; }
    const std::vector<uint8_t>& ConfigDescriptor() const { return m_identity.config; }
    const std::string& Manufacturer() const { return m_identity.manufacturer; }
    const std::string& Product() const { return m_identity.product; }

    // The answer to a class or vendor IN request, at most setup.length
    // bytes; false stalls it. `held` is the count of bytes the chip holds
    // for the wire.
    virtual bool ControlIn(const ControlSetup& setup, size_t held, std::vector<uint8_t>& answer) = 0;
    // A class or vendor OUT request, taken as done.
    virtual void ControlOut(const ControlSetup&, const uint8_t*, int) {}

    // What starts every bulk IN packet before the data (ftdi: two status
    // bytes), and how often the chip sends such a packet without data when
    // nothing arrives (0: never).
    virtual std::vector<uint8_t> InHeader(size_t) const { return {}; }
    virtual int StatusEveryMs() const { return 0; }

    // The board behind the chip restarts when DTR goes up, as an Arduino's
    // auto-reset does, and takes nothing for `ms` after (0: it never
    // restarts).
    void SetRestartMs(int ms) { m_restartMs = ms; }
    // True while the board restarts: what arrives now is lost.
    bool Restarting() const { return m_restartMs > 0 && std::chrono::steady_clock::now() < m_restartEnd; }

protected:
    // The chip's DTR line as its driver set it.
    void Dtr(bool on)
    {
        if (on && !m_dtr)
            m_restartEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_restartMs);
        m_dtr = on;
    }

private:
    ChipIdentity m_identity;
    bool m_dtr = false;
    int m_restartMs = 0;
    std::chrono::steady_clock::time_point m_restartEnd;
};

// The chips by name: "Ftdi" (FT232R, ftdi_sio), "CdcAcm" (an Arduino Uno R3,
// cdc_acm), "Ch341" (CH340G), "Cp210x" (CP2102), "Pl2303" (PL2303HX).
std::vector<std::string> ChipNames();
std::unique_ptr<UsbChip> MakeChip(const std::string& name);

#endif
