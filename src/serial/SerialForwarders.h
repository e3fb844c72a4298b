// SerialForwarders.h: CSerial's calls handed to the platform's Impl. Included
// once by each platform's serial file, after its CSerial::Impl is defined.

#ifndef VELMO_SERIALFORWARDERS_H
#define VELMO_SERIALFORWARDERS_H

CSerial::CSerial() : m_impl(new Impl())
{
}

CSerial::~CSerial()
{
    Close();
}

bool CSerial::IsOpened() const { return m_impl->m_bPortOpen; }
SerialError CSerial::OpenDevice(int nPort, int nBaud) { return m_impl->Open(nPort, m_device, nBaud); }
bool CSerial::Close() { return m_impl->Close(); }
SerialError CSerial::WriteByte(unsigned char ucByte) { return m_impl->WriteCommByte(ucByte); }
SerialError CSerial::Send(const char* szBuffer, int nLength, int& nSent) { return m_impl->Send(szBuffer, nLength, nSent); }
SerialError CSerial::Wait(int nMs) { return m_impl->Wait(nMs); }
int CSerial::ReadDataWaiting() { return m_impl->ReadDataWaiting(); }
int CSerial::ReadData(void* pBuffer, int nLimit) { return m_impl->ReadData(pBuffer, nLimit); }

#endif
