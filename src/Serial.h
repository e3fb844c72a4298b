// Serial.h: the serial link to the house, on POSIX terminals.
//
// Port number n ("COM n" in the window) is the device named by the
// environment variable VELMO_COM<n> when that is set, otherwise /dev/ttyS<n-1>.
// The port is held exclusively while open. Every write is bounded: one byte
// that the device does not take within 1000 ms ends the write.

#ifndef VELMO_SERIAL_H
#define VELMO_SERIAL_H

#include <string>

class CSerial
{
public:
    CSerial();
    ~CSerial();

    CSerial(const CSerial&) = delete;
    CSerial& operator=(const CSerial&) = delete;

    // Opens port `nPort` at `nBaud` with 8 data bits; parity, stop bits and
    // flow control stay as the device has them. True if the port is open on
    // return; an open object stays as it is, whatever is asked.
    bool Open(int nPort, int nBaud);
    // Always true; closing a closed object does nothing.
    bool Close();

    // Hands one byte to the device, waiting at most 1000 ms for it to be
    // taken. False if it was not taken or the line failed.
    bool WriteCommByte(unsigned char ucByte);
    // Writes `nLength` bytes in order, stopping at the first that fails, and
    // waits (bounded) for the driver to put them on the wire. Returns the
    // number of bytes sent; 0 on a closed object.
    int SendData(const char* szBuffer, int nLength);
    // Received bytes waiting to be read; 0 on a closed object.
    int ReadDataWaiting();
    // Reads at most `nLimit` of the bytes already received, never waiting.
    int ReadData(void* pBuffer, int nLimit);

    bool IsOpened() const { return m_bPortOpen; }

    // The device that port `nPort` stands for; empty if there is none.
    static std::string DevicePath(int nPort);

    static constexpr int kByteTimeoutMs = 1000;

private:
    bool WaitForDrain();

    int m_hComm;        // the open device, -1 when closed
    int m_nBaud;        // speed set by Open, for the drain wait
    int m_nCharBits;    // bits per character on the wire, start and stop bits included
    bool m_bPortOpen;
};

#endif
