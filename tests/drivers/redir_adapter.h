// A USB serial adapter imitated on the host, attached to the guest through
// QEMU's usb-redir device: it speaks the usbredir protocol on one end of a
// socket whose other end is the usb-redir chardev. What makes it one chip or
// another (descriptors, control requests, the framing of IN packets) is its
// UsbChip; the guest's driver for that chip binds to it. Each bulk OUT
// transfer (bytes the guest sends) is completed at once, held until
// released, completed at a given pace, or completed at once into the chip's
// buffer, from which the bytes leave at a given pace.

#ifndef VELMO_REDIR_ADAPTER_H
#define VELMO_REDIR_ADAPTER_H

#include "usb_chips.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <usbredirproto.h>

struct usbredirparser;

class RedirAdapter
{
public:
    enum class Line { Running, Stalled, Paced, Buffered };

    // `fd` is the host end of the socket; the object owns it and the chip.
    RedirAdapter(int fd, std::unique_ptr<UsbChip> chip, std::string serial);
    ~RedirAdapter();
    RedirAdapter(const RedirAdapter&) = delete;
    RedirAdapter& operator=(const RedirAdapter&) = delete;

    // The adapter plugged in (connected) or pulled out (disconnected).
    void Plug();
    void Unplug();
    // The cable pulled as the system meets it: for `failingMs` every bulk
    // OUT and control transfer fails (a transaction error, as on a real
    // unplug before the hub reports it), then the adapter is gone (a little
    // later while the driver's control requests keep failing).
    void PullCable(int failingMs);

    // Running completes each transfer at once; Stalled holds them (what was
    // held is completed when the line runs again); Paced completes them at
    // `bytesPerSecond`; Buffered completes them at once into the chip, which
    // holds their bytes (as many as come) and puts them on the wire at
    // `bytesPerSecond`: only then are they taken. The chip counts what it
    // holds as not yet sent when its driver asks, and loses it when the
    // adapter is unplugged or its cable pulled.
    void SetLine(Line line, int bytesPerSecond = 960);

    // Bytes from the house: handed to the guest in the adapter's packets.
    void Receive(const std::string& bytes);

    // The board behind the chip restarts for `ms` when DTR goes up (0:
    // never); what its transfers carry meanwhile completes but is lost.
    void SetRestart(int ms);
    // Bytes lost so to a restart since the last ClearTaken.
    size_t DroppedCount() const;

    // Bytes whose transfers completed: what the device took.
    std::vector<unsigned char> Taken() const;
    size_t TakenCount() const;
    void ClearTaken();
    // Bulk OUT transfers held now.
    int HeldTransfers() const;

    // Wait, at most `ms`, until the device took `n` bytes / holds a transfer.
    bool WaitTaken(size_t n, int ms) const;
    bool WaitHeld(int ms) const;
    // Wait, at most `ms`, until `n` bytes were taken or lost to a restart.
    bool WaitDone(size_t n, int ms) const;

    const std::string& serial() const { return m_serial; }
    const UsbChip& chip() const { return *m_chip; }
    std::string Log() const;

private:
    struct Transfer
    {
        uint64_t id;
        uint8_t endpoint;
        std::vector<unsigned char> data;
        std::chrono::steady_clock::time_point due;
    };
    enum class Action { Plug, Unplug, Line, Receive, Fail };

    void Loop();
    void Apply(Action action);
    void CompleteDue(bool all);
    void PutOnWire();   // with m_mutex held
    void ServeIn(bool status);
    void Complete(const Transfer& t, uint8_t status);
    size_t HeldBytes() const;   // with m_mutex held
    std::chrono::steady_clock::time_point GoneAt() const;   // with m_mutex held
    void FindEndpoints();
    void InterruptDone(uint64_t id, uint8_t endpoint);
    void Note(const std::string& text);

    // usbredirparser callbacks.
    static int ReadCb(void* priv, uint8_t* data, int count);
    static int WriteCb(void* priv, uint8_t* data, int count);
    static void LogCb(void* priv, int level, const char* msg);
    static void HelloCb(void* priv, struct usb_redir_hello_header* hello);
    static void ResetCb(void* priv);
    static void SetConfigurationCb(void* priv, uint64_t id, struct usb_redir_set_configuration_header* h);
    static void GetConfigurationCb(void* priv, uint64_t id);
    static void SetAltSettingCb(void* priv, uint64_t id, struct usb_redir_set_alt_setting_header* h);
    static void GetAltSettingCb(void* priv, uint64_t id, struct usb_redir_get_alt_setting_header* h);
    static void CancelCb(void* priv, uint64_t id);
    static void ControlCb(void* priv, uint64_t id, struct usb_redir_control_packet_header* h, uint8_t* data,
                          int len);
    static void StartInterruptCb(void* priv, uint64_t id, struct usb_redir_start_interrupt_receiving_header* h);
    static void StopInterruptCb(void* priv, uint64_t id, struct usb_redir_stop_interrupt_receiving_header* h);
    static void BulkCb(void* priv, uint64_t id, struct usb_redir_bulk_packet_header* h, uint8_t* data, int len);

    int m_fd;
    int m_wake[2];
    std::unique_ptr<UsbChip> m_chip;
    std::string m_serial;
    // From the chip's configuration: its interfaces and endpoints as
    // usbredir announces them, and the bulk pair.
    usb_redir_interface_info_header m_interfaceInfo{};
    usb_redir_ep_info_header m_endpointInfo{};
    uint8_t m_bulkIn = 0;
    uint8_t m_bulkOut = 0;
    uint16_t m_packet = 64;                 // the bulk IN endpoint's packet size
    usbredirparser* m_parser = nullptr;
    bool m_plugged = false;
    bool m_failing = false;                          // transfers fail until m_failUntil, then unplug
    std::chrono::steady_clock::time_point m_failUntil;
    std::chrono::steady_clock::time_point m_lastFailed;   // the last control request failed meanwhile
    bool m_helloSeen = false;
    bool m_closed = false;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::deque<Action> m_actions;
    Line m_line = Line::Running;
    int m_rate = 960;
    std::deque<Transfer> m_out;     // bulk OUT transfers not yet completed
    std::vector<Transfer> m_in;     // bulk IN transfers, held until there is something to receive
    std::deque<unsigned char> m_rx; // bytes from the house not yet handed over
    std::deque<unsigned char> m_chipHeld;   // bytes in the chip's buffer, Buffered
    std::chrono::steady_clock::time_point m_wireFree;   // when the byte on the wire now has left
    std::vector<unsigned char> m_taken;
    size_t m_dropped = 0;
    std::string m_log;
    bool m_stop = false;
    std::thread m_thread;
};

#endif
