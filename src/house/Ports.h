// Ports.h: the COM entries the panel offers for the house, the device the
// house was last reached on, and the longest wait after opening a port that
// can be asked for.

#ifndef VELMO_PORTS_H
#define VELMO_PORTS_H

#include <string>

// The COM entries there are: COM 1 to COM kComPortCount.
constexpr int kComPortCount = 9;

// The longest wait after opening a port that can be asked for, in ms.
constexpr int kMaxOpenWaitMs = 5000;

// The device the house is on, as the settings file remembers it: by its most
// stable name, with what tells its adapter from another of the same kind.
// An empty path remembers none: the COM entry's number then stands for the
// port.
struct HouseDevice
{
    std::string path;          // "/dev/serial/by-id/usb-FTDI_...-port0", "/dev/ttyS0"; "COM3" on Windows
    std::string description;   // what the system calls it ("FT232R USB UART", UTF-8); may be empty
    int usbVendor = 0;         // the USB vendor and product numbers; 0 when not USB or not known
    int usbProduct = 0;
    std::string usbSerial;     // the adapter's USB serial number; empty when it has none or not USB

    bool Remembered() const { return !path.empty(); }
};

inline bool operator==(const HouseDevice& a, const HouseDevice& b)
{
    return a.path == b.path && a.description == b.description && a.usbVendor == b.usbVendor &&
           a.usbProduct == b.usbProduct && a.usbSerial == b.usbSerial;
}

inline bool operator!=(const HouseDevice& a, const HouseDevice& b)
{
    return !(a == b);
}

// True if `text` can name a device in the settings file: an absolute path
// ("/dev/ttyUSB0"), a Windows device path ("\\.\COM3") or a Windows port name
// ("COM3").
inline bool DevicePathText(const std::string& text)
{
    if (text.empty())
        return false;
    if (text[0] == '/')
        return true;
    if (text.compare(0, 4, "\\\\.\\") == 0)
        return text.size() > 4;
    if (text.size() > 3 && text.compare(0, 3, "COM") == 0 && text[3] != '0')
    {
        for (std::size_t i = 3; i < text.size(); ++i)
            if (text[i] < '0' || text[i] > '9')
                return false;
        return true;
    }
    return false;
}

#endif
