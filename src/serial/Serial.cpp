// Serial.cpp: what the serial link says of itself on every platform.

#include "serial/Serial.h"
#include "serial/SerialPlatform.h"
#include "serial/SerialTexts.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace
{

const char* StepName(SerialStep step)
{
    switch (step)
    {
    case SerialStep::None: break;
    case SerialStep::Open: return "open";
    case SerialStep::Lock: return "lock";
    case SerialStep::Configure: return "line settings";
    case SerialStep::Wait: return "wait after open";
    case SerialStep::Write: return "write";
    case SerialStep::Drain: return "drain";
    }
    return "";
}

// Compares names piece by piece: runs of digits by their value, the rest
// character by character, so that "ttyS2" comes before "ttyS10".
bool NameBefore(const std::string& a, const std::string& b)
{
    const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size())
    {
        if (digit(a[i]) && digit(b[j]))
        {
            size_t ei = i;
            size_t ej = j;
            while (ei < a.size() && digit(a[ei]))
                ++ei;
            while (ej < b.size() && digit(b[ej]))
                ++ej;
            // Leading zeros aside, the longer run is the larger number.
            std::string x = a.substr(i, ei - i);
            std::string y = b.substr(j, ej - j);
            x.erase(0, std::min(x.find_first_not_of('0'), x.size()));
            y.erase(0, std::min(y.find_first_not_of('0'), y.size()));
            if (x.size() != y.size())
                return x.size() < y.size();
            if (x != y)
                return x < y;
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j];
        ++i;
        ++j;
    }
    return a.size() - i < b.size() - j;
}

// USB adapters by their kind of name: ttyUSB (USB-serial chips), ttyACM
// (boards that show up as a modem), then any other.
int UsbNameRank(const std::string& device)
{
    const std::string name = device.substr(device.find_last_of('/') + 1);
    if (name.rfind("ttyUSB", 0) == 0)
        return 0;
    if (name.rfind("ttyACM", 0) == 0)
        return 1;
    return 2;
}

int TransportRank(SerialTransport transport)
{
    switch (transport)
    {
    case SerialTransport::OnBoard: return 0;
    case SerialTransport::Usb: return 1;
    case SerialTransport::Bluetooth: return 2;
    case SerialTransport::Other: break;
    }
    return 3;
}

}  // namespace

std::vector<SerialPortInfo> OrderSerialPorts(std::vector<SerialPortInfo> ports)
{
    std::stable_sort(ports.begin(), ports.end(), [](const SerialPortInfo& a, const SerialPortInfo& b) {
        const int ta = TransportRank(a.transport);
        const int tb = TransportRank(b.transport);
        if (ta != tb)
            return ta < tb;
        if (a.transport == SerialTransport::Usb)
        {
            const int ua = UsbNameRank(a.device);
            const int ub = UsbNameRank(b.device);
            if (ua != ub)
                return ua < ub;
        }
        return NameBefore(a.device, b.device);
    });
    return ports;
}

std::string DescribeFailure(const SerialFailure& failure)
{
    std::string text = "COM " + std::to_string(failure.port);
    text += " (" + (failure.device.empty() ? std::string("no device") : failure.device) + ")";
    if (failure.step != SerialStep::None)
        text += std::string(": ") + StepName(failure.step);
    text += ": " + (failure.system.empty() ? std::string("failed") : failure.system);
    return text;
}

bool RestartsOnOpen(const SerialPortInfo& port)
{
    return port.usbVendor == 0x2341 || port.usbVendor == 0x2A03;
}

int OpenWaitMs(const SerialPortInfo& port, int chosen)
{
    if (chosen >= 0 && chosen <= kMaxOpenWaitMs)
        return chosen;
    return RestartsOnOpen(port) ? kBoardRestartWaitMs : 0;
}

void CSerial::Record(const SerialError& error)
{
    m_failure = SerialFailure();
    static_cast<SerialError&>(m_failure) = error;
    if (m_failure.reason.empty())
        m_failure.reason = serialtexts::FaultReason(error.fault);
    m_failure.port = m_nPort;
    m_failure.device = m_device;
}

bool CSerial::Open(int nPort, int nBaud)
{
    return IsOpened() || Open(nPort, PortFor(nPort), nBaud);
}

bool CSerial::Open(int nPort, const SerialPortInfo& port, int nBaud)
{
    if (IsOpened())
        return true;
    m_port = port;
    m_nPort = nPort;
    // Where the system numbers its ports, its port n is opened even where
    // the device map does not hold it, so that the system says why not.
    m_device = port.device.empty() && !serialplatform::kPortsByPosition ? serialplatform::PortName(nPort)
                                                                         : port.device;
    Record(OpenDevice(nPort, nBaud));
    return IsOpened();
}

bool CSerial::WriteCommByte(unsigned char ucByte)
{
    const SerialError error = WriteByte(ucByte);
    if (error)
        Record(error);
    return !error;
}

int CSerial::SendData(const char* szBuffer, int nLength)
{
    if (!IsOpened())
        return 0;
    int sent = 0;
    Record(Send(szBuffer, nLength, sent));
    return sent;
}

bool CSerial::WaitAfterOpen(int nMs)
{
    if (!IsOpened())
        return false;
    const SerialError error = Wait(std::max(0, std::min(nMs, kMaxOpenWaitMs)));
    Record(error);
    return !error;
}

std::string serialplatform::PortVariable(int nPort)
{
    return "VELMO_COM" + std::to_string(nPort);
}

std::vector<SerialPortInfo> ListSerialPorts()
{
    return OrderSerialPorts(serialplatform::SystemPorts());
}

namespace
{

// What COM `nPort` stands for, with `ports` the machine's ports in COM
// order (read only when needed: `ports` is filled on first use).
SerialPortInfo EntryPort(int nPort, std::vector<SerialPortInfo>& ports, bool& listed)
{
    const auto list = [&ports, &listed]() -> const std::vector<SerialPortInfo>& {
        if (!listed)
            ports = ListSerialPorts();
        listed = true;
        return ports;
    };
    if (nPort < 1)
        return SerialPortInfo();
    if (!serialplatform::kPortsByPosition)
        return serialplatform::NumberedPort(nPort);

    const std::string variable = serialplatform::PortVariable(nPort);
    const char* path = std::getenv(variable.c_str());
    if (path != nullptr && *path == '\0')
    {
        // No device, and the reason for the window's tooltip.
        SerialPortInfo none;
        none.description = serialtexts::EmptyVariable(variable);
        return none;
    }
    if (path == nullptr)
    {
        const std::vector<SerialPortInfo>& all = list();
        return static_cast<size_t>(nPort) <= all.size() ? all[nPort - 1] : SerialPortInfo();
    }

    // A device named by hand, perhaps through a link: say what it is if it
    // is one of the machine's ports (only then is the list read).
    SerialPortInfo named;
    named.device = path;
    named.description = variable;
    const std::string real = serialplatform::RealDevice(path);
    if (!real.empty())
        for (const SerialPortInfo& port : list())
            if (port.device == real)
            {
                named = port;
                named.device = path;
            }
    return named;
}

bool HasVariable(int nPort)
{
    return serialplatform::kPortsByPosition && std::getenv(serialplatform::PortVariable(nPort).c_str()) != nullptr;
}

bool SameAdapter(const SerialPortInfo& port, const HouseDevice& device)
{
    return port.usbVendor == device.usbVendor && port.usbProduct == device.usbProduct &&
           (device.usbSerial.empty() || port.usbSerial == device.usbSerial);
}

}  // namespace

SerialPortInfo PortFor(int nPort)
{
    std::vector<SerialPortInfo> ports;
    bool listed = false;
    return EntryPort(nPort, ports, listed);
}

HouseDevice RememberedDevice(const SerialPortInfo& port)
{
    HouseDevice device;
    if (port.device.empty())
        return device;
    device.path = port.stableName.empty() ? port.device : port.stableName;
    device.description = port.description;
    if (port.transport == SerialTransport::Usb)
    {
        device.usbVendor = port.usbVendor;
        device.usbProduct = port.usbProduct;
        device.usbSerial = port.usbSerial;
    }
    return device;
}

int FindDevice(const std::vector<SerialPortInfo>& ports, const HouseDevice& device, const std::string& real)
{
    int atPath = -1;
    for (size_t i = 0; i < ports.size(); ++i)
        if (!real.empty() && ports[i].device == real)
            atPath = static_cast<int>(i);
    if (device.usbVendor == 0)
        return atPath;
    if (atPath >= 0 && SameAdapter(ports[atPath], device))
        return atPath;
    // The adapter elsewhere: by its serial number, or as the one of its kind.
    int found = -1;
    int count = 0;
    for (size_t i = 0; i < ports.size(); ++i)
        if (ports[i].usbVendor != 0 && SameAdapter(ports[i], device) &&
            (!device.usbSerial.empty() || ports[i].usbSerial.empty()))
        {
            if (found < 0)
                found = static_cast<int>(i);
            ++count;
        }
    return !device.usbSerial.empty() || count == 1 ? found : -1;
}

HousePort FindHousePort(int entry, const HouseDevice& remembered)
{
    HousePort house;
    house.entry = entry;
    std::vector<SerialPortInfo> ports;
    bool listed = false;
    const SerialPortInfo atEntry = EntryPort(entry, ports, listed);
    if (!remembered.Remembered() || HasVariable(entry))
    {
        house.port = atEntry;
        house.byNumber = true;
        house.remember = RememberedDevice(house.port);
        // A device named by hand that the system does not list has no name
        // but the variable's, which is no name of the adapter.
        if (HasVariable(entry) && house.remember.description == serialplatform::PortVariable(entry))
            house.remember.description.clear();
        return house;
    }

    if (!listed)
        ports = ListSerialPorts();
    const std::string real = serialplatform::RealDevice(remembered.path);
    const int at = FindDevice(ports, remembered, real);
    if (at >= 0)
        house.port = ports[at];
    else if (!real.empty() && remembered.usbVendor == 0)
    {
        // There, but not one of the machine's ports (a link to a
        // pseudo-terminal, a port the system does not list).
        house.port.device = remembered.path;
        house.port.description = remembered.description;
    }
    else
    {
        house.missing = true;
        house.remember = remembered;
        house.failure.Set(SerialStep::Open, SerialFault::Missing,
                          "the house's device is not there; COM " + std::to_string(entry) + " is now " +
                              (atEntry.device.empty() ? std::string("no device") : atEntry.device));
        house.failure.reason = serialtexts::MissingDevice(remembered, entry, atEntry);
        house.failure.port = entry;
        house.failure.device = remembered.path;
        return house;
    }

    // The remembered name stays: it is the user's or the stable one. What
    // the system says of the adapter now is kept with it.
    house.remember = remembered;
    if (at >= 0)
    {
        const HouseDevice now = RememberedDevice(house.port);
        if (!house.port.description.empty())
            house.remember.description = now.description;
        if (now.usbVendor != 0)
        {
            house.remember.usbVendor = now.usbVendor;
            house.remember.usbProduct = now.usbProduct;
            house.remember.usbSerial = now.usbSerial;
        }
    }

    // The COM entry that stands for it now, if one does.
    const std::string device = serialplatform::RealDevice(house.port.device);
    for (int n = 1; n <= kComPortCount; ++n)
    {
        const SerialPortInfo port = n == entry ? atEntry : EntryPort(n, ports, listed);
        if (!port.device.empty() && serialplatform::RealDevice(port.device) == device)
        {
            house.entry = n;
            break;
        }
    }
    return house;
}

SerialPortInfo CSerial::PortInfo(int nPort)
{
    return PortFor(nPort);
}
