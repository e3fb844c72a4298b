// The test guest under QEMU (TCG): its console with the case program, its
// monitor (QMP), and the host ends of its serial ports.
//
//   ttyS0   the console: kernel messages and the case program's lines
//   ttyS1   16550A, host end a socket (Guest::uart)
//   ttyS2   16550A, host end a pipe pair in the run's folder (Guest::pipe*)
//   ttyS3   a port without hardware behind it
//   ttyUSB  QEMU's usb-serial (an FTDI FT232BM, serial kUsbSerial), host end
//           a socket (Guest::usbSerial)
//   ttyUSB, ttyACM
//           one adapter imitated over usb-redir for each of ChipNames()
//           (Guest::adapter): an FT232R, an Arduino Uno R3, a CH340G, a
//           CP2102 and a PL2303HX

#ifndef VELMO_GUEST_H
#define VELMO_GUEST_H

#include "redir_adapter.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <sys/types.h>

// Bytes arriving on one descriptor, gathered by a thread of its own.
class Stream
{
public:
    explicit Stream(int fd, bool reading = true);
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    bool Write(const std::string& bytes);
    std::string Data() const;
    size_t Size() const;
    void Clear();
    // Waits (at most `ms`) until every byte already in the descriptor is in
    // Data.
    void Settle(int ms = 2000);
    // Stops or resumes taking bytes from the descriptor.
    void SetReading(bool reading);
    bool WaitSize(size_t n, int ms) const;
    // Waits, at most `ms`, until `ready` holds for the bytes so far.
    bool WaitUntil(const std::function<bool(const std::string&)>& ready, int ms) const;
    // The next complete line after `cursor` (an offset into Data) that starts
    // with `prefix`; the cursor moves past it. Empty if none came within `ms`.
    std::string WaitLine(const std::string& prefix, size_t& cursor, int ms) const;
    int fd() const { return m_fd; }

private:
    void Loop();

    int m_fd;
    int m_wake[2];
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::string m_data;
    bool m_reading;
    bool m_stop = false;
    bool m_eof = false;
    std::thread m_thread;
};

class Guest
{
public:
    static constexpr const char* kUsbSerial = "VELMOQS1";

    // Starts QEMU on the kernel and initramfs in `guestDir` and waits for the
    // case program's first line. ok() tells whether it came.
    explicit Guest(const std::string& guestDir);
    ~Guest();   // QEMU is killed, whatever state it is in
    Guest(const Guest&) = delete;
    Guest& operator=(const Guest&) = delete;

    bool ok() const { return m_ok; }
    double bootSeconds() const { return m_bootSeconds; }

    // One command to the case program.
    void Send(const std::string& command);
    // The next "@@ " line of the case program starting with `prefix` (after
    // the "@@ "), without the "@@ "; empty if none came within `ms`.
    std::string Expect(const std::string& prefix, int ms);
    // The whole console so far, for a failure's report.
    std::string Console() const;

    // A QMP command; its answer line (empty if none came within `ms`).
    std::string Qmp(const std::string& json, int ms = 10000);
    // Waits for the QMP event DEVICE_DELETED of device `id`.
    bool WaitDeviceDeleted(const std::string& id, int ms);

    Stream& uart() { return *m_uart; }
    Stream& usbSerial() { return *m_usbSerial; }
    // The imitated adapter of chip `name` (one of ChipNames()).
    RedirAdapter& adapter(const std::string& name) { return *m_adapters.at(name); }

    // The 16550 behind the pipe: the host end of its output, read or not, and
    // the way in to fill it.
    Stream& pipeOut() { return *m_pipeOut; }
    // Fills the pipe from the host side until it takes no more; the count.
    size_t FillPipe();

    std::string log() const;

private:
    pid_t m_qemu = -1;
    std::string m_dir;
    std::unique_ptr<Stream> m_console;
    std::unique_ptr<Stream> m_qmp;
    std::unique_ptr<Stream> m_uart;
    std::unique_ptr<Stream> m_usbSerial;
    std::unique_ptr<Stream> m_pipeOut;
    std::map<std::string, std::unique_ptr<RedirAdapter>> m_adapters;
    int m_pipeIn = -1;
    size_t m_consoleCursor = 0;
    size_t m_qmpCursor = 0;
    std::map<std::string, int> m_deletedTaken;
    bool m_ok = false;
    double m_bootSeconds = 0;
};

#endif
