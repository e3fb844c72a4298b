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
    if (IsOpened())
        return true;
    m_port = PortFor(nPort);
    m_nPort = nPort;
    m_device = serialplatform::kPortsByPosition ? m_port.device : serialplatform::PortName(nPort);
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

SerialPortInfo PortFor(int nPort)
{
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
        const std::vector<SerialPortInfo> ports = ListSerialPorts();
        return static_cast<size_t>(nPort) <= ports.size() ? ports[nPort - 1] : SerialPortInfo();
    }

    // A device named by hand, perhaps through a link: say what it is if it
    // is one of the machine's ports (only then is the list read).
    SerialPortInfo named;
    named.device = path;
    named.description = variable;
    const std::string real = serialplatform::RealDevice(path);
    if (!real.empty())
        for (const SerialPortInfo& port : ListSerialPorts())
            if (port.device == real)
            {
                named.description = port.description;
                named.transport = port.transport;
                named.usbVendor = port.usbVendor;
            }
    return named;
}

SerialPortInfo CSerial::PortInfo(int nPort)
{
    return PortFor(nPort);
}
