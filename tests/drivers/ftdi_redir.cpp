// An FTDI FT232R imitated over usbredir: descriptors, the vendor requests
// ftdi_sio makes, and bulk transfers completed as the line is set.

#include "ftdi_redir.h"

#include <usbredirparser.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

using Clock = std::chrono::steady_clock;

constexpr uint16_t kVendor = 0x0403;     // FTDI
constexpr uint16_t kProduct = 0x6001;    // FT232R
constexpr uint16_t kRelease = 0x0600;    // FT232R in ftdi_sio's reckoning
constexpr uint8_t kBulkIn = 0x81;
constexpr uint8_t kBulkOut = 0x02;
constexpr uint16_t kPacket = 64;
constexpr std::chrono::milliseconds kLatency(16);   // the chip's default latency timer

// Two-byte fields are sent low byte first, so 0x0403 becomes 3, 4. The closing 1, 2, 3 are string
// indexes and must match the ones ControlCb answers; the last 1 is the number of configurations.
const uint8_t kDeviceDescriptor[18] = {
    18, 1, 0x00, 0x02, 0, 0, 0, 8, kVendor & 0xff, kVendor >> 8, kProduct & 0xff, kProduct >> 8,
    kRelease & 0xff, kRelease >> 8, 1, 2, 3, 1,
};

// The third byte is the length of the whole block: 9 + 9 + 7 + 7 = 32. It has to change, along
// with the array size, when an interface or endpoint is added. Current is given in units of 2 mA,
// so 45 stands for 90 mA.
const uint8_t kConfigDescriptor[32] = {
    9, 2, 32, 0, 1, 1, 0, 0xa0, 45,              // one interface, bus powered, 90 mA
    9, 4, 0, 0, 2, 0xff, 0xff, 0xff, 2,          // vendor-specific, two endpoints
    7, 5, kBulkIn, 2, kPacket, 0, 0,             // bulk IN
    7, 5, kBulkOut, 2, kPacket, 0, 0,            // bulk OUT
};

// Each char is widened to a two-byte unit with a zero high byte, which suits plain ASCII text.
// "FTDI" gives length 2 + 2 * 4 = 10, type 3, then eight bytes. The length must fit in one byte,
// so the text may have at most 126 characters.
std::vector<uint8_t> StringDescriptor(const std::string& text)
{
    std::vector<uint8_t> d = {static_cast<uint8_t>(2 + 2 * text.size()), 3};
    for (char c : text)
    {
        d.push_back(static_cast<uint8_t>(c));
        d.push_back(0);
    }
    return d;
}

FtdiRedir* Self(void* priv)
{
    return static_cast<FtdiRedir*>(priv);
}

}  // namespace

// Takes over fd, which the destructor closes. After construction the parser belongs to the loop
// thread: the public methods change state under m_mutex, queue an action and write a wake byte,
// and Loop does all the sending.
FtdiRedir::FtdiRedir(int fd, std::string serial) : m_fd(fd), m_serial(std::move(serial))
{
    // Both ends are non-blocking: Loop drains the pipe until a read fails, and the public methods
    // write to it while holding m_mutex, where a full pipe must not stop them.
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        m_wake[0] = m_wake[1] = -1;
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);

    m_parser = usbredirparser_create();
    m_parser->priv = this;
    m_parser->log_func = LogCb;
    m_parser->read_func = ReadCb;
    m_parser->write_func = WriteCb;
    m_parser->hello_func = HelloCb;
    m_parser->reset_func = ResetCb;
    m_parser->set_configuration_func = SetConfigurationCb;
    m_parser->get_configuration_func = GetConfigurationCb;
    m_parser->set_alt_setting_func = SetAltSettingCb;
    m_parser->get_alt_setting_func = GetAltSettingCb;
    m_parser->cancel_data_packet_func = CancelCb;
    m_parser->control_packet_func = ControlCb;
    m_parser->bulk_packet_func = BulkCb;
    // These capabilities back fields used further on: the device version and the endpoint packet
    // sizes sent on Plug, the 64-bit transfer ids, and length_high in Complete.
    uint32_t caps[USB_REDIR_CAPS_SIZE] = {};
    usbredirparser_caps_set_cap(caps, usb_redir_cap_connect_device_version);
    usbredirparser_caps_set_cap(caps, usb_redir_cap_ep_info_max_packet_size);
    usbredirparser_caps_set_cap(caps, usb_redir_cap_64bits_ids);
    usbredirparser_caps_set_cap(caps, usb_redir_cap_32bits_bulk_length);
    // The usb_host flag puts this parser on the side that owns the device. The init call also
    // queues our hello, which goes out when Loop first flushes.
    usbredirparser_init(m_parser, "velmo ftdi imitation", caps, USB_REDIR_CAPS_SIZE, usbredirparser_fl_usb_host);

    // Started last, since Loop uses the parser, the callbacks and the wake pipe from its first
    // round.
    m_thread = std::thread(&FtdiRedir::Loop, this);
}

FtdiRedir::~FtdiRedir()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    // Without the wake byte the thread would notice m_stop only when its poll timed out.
    if (m_wake[1] >= 0)
        (void)!::write(m_wake[1], "x", 1);
    // The join has to come before the parser is destroyed and the descriptors are closed, because
    // Loop uses them until it returns.
    if (m_thread.joinable())
        m_thread.join();
    usbredirparser_destroy(m_parser);
    ::close(m_fd);
    if (m_wake[0] >= 0)
        ::close(m_wake[0]);
    if (m_wake[1] >= 0)
        ::close(m_wake[1]);
}

void FtdiRedir::Plug()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_actions.push_back(Action::Plug);
    (void)!::write(m_wake[1], "x", 1);
}

void FtdiRedir::Unplug()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_actions.push_back(Action::Unplug);
    (void)!::write(m_wake[1], "x", 1);
}

// For failingMs the adapter is still present but its transfers end in I/O errors; then Loop
// unplugs it. PullCable(2000) therefore gives two seconds of errors followed by a disconnect.
void FtdiRedir::PullCable(int failingMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failing = true;
    m_failUntil = Clock::now() + std::chrono::milliseconds(failingMs);
    m_actions.push_back(Action::Fail);
    (void)!::write(m_wake[1], "x", 1);
}

void FtdiRedir::SetLine(Line line, int bytesPerSecond)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_line = line;
    // The rate is a divisor in the pacing sums, so zero and negative values become 1.
    m_rate = bytesPerSecond > 0 ? bytesPerSecond : 1;
    m_actions.push_back(Action::Line);
    (void)!::write(m_wake[1], "x", 1);
}

// The bytes wait in m_rx until the peer has a bulk IN transfer pending. Unplugging discards those
// not yet sent.
void FtdiRedir::Receive(const std::string& bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rx.insert(m_rx.end(), bytes.begin(), bytes.end());
    m_actions.push_back(Action::Receive);
    (void)!::write(m_wake[1], "x", 1);
}

// A copy of the bytes from OUT transfers that completed with success; held, failed and cancelled
// transfers do not count.
std::vector<unsigned char> FtdiRedir::Taken() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_taken;
}

size_t FtdiRedir::TakenCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_taken.size();
}

void FtdiRedir::ClearTaken()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_taken.clear();
}

int FtdiRedir::HeldTransfers() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_out.size());
}

// n is a total since the last ClearTaken, not a number of further bytes. Complete wakes the wait
// after adding to m_taken; false means the time ran out first.
bool FtdiRedir::WaitTaken(size_t n, int ms) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_taken.size() >= n; });
}

// Meant for a stalled or paced line: on a running one BulkCb completes the transfer straight after
// queuing it, so the wait may never see it held.
bool FtdiRedir::WaitHeld(int ms) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return !m_out.empty(); });
}

std::string FtdiRedir::Log() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_log;
}

// Takes no lock itself: its callers hold m_mutex already, and locking it again would deadlock.
// Once the log has reached 64 KiB, further entries are dropped.
void FtdiRedir::Note(const std::string& text)
{
    // Called with m_mutex held or from the loop; the log only grows.
    if (m_log.size() < 64 * 1024)
        m_log += text + "\n";
}

// One round takes the queued actions, completes what is due, ends an expired failure window, sends
// a status packet if the timer has run out, flushes the parser and then sleeps in poll. The
// parser's read callbacks run on this thread too, so parser calls need no lock of their own.
void FtdiRedir::Loop()
{
    // Remembers a Plug asked for before the peer's hello has arrived; the device is announced only
    // after the hello.
    bool plugWanted = false;
    auto nextStatus = Clock::now();
    for (;;)
    {
        std::deque<Action> actions;
        int timeoutMs = -1;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop)
                return;
            // The queue is swapped out so that the actions run with m_mutex free; Apply takes it
            // itself.
            actions.swap(m_actions);
        }
        char drain[64];
        while (::read(m_wake[0], drain, sizeof drain) > 0)
        {
        }
        for (Action a : actions)
        {
            if (a == Action::Plug && !m_helloSeen)
                plugWanted = true;
            else
                Apply(a);
        }
        if (plugWanted && m_helloSeen)
        {
            plugWanted = false;
            Apply(Action::Plug);
        }
        CompleteDue(false);
        bool unplugNow = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_failing && Clock::now() >= m_failUntil)
            {
                // Cleared before the unplug, so that a later Plug starts with a working adapter.
                // The unplug itself waits until the lock is released, because Apply locks again.
                m_failing = false;
                unplugNow = true;
            }
        }
        if (unplugNow)
            Apply(Action::Unplug);
        const auto now = Clock::now();
        if (now >= nextStatus)
        {
            ServeIn(true);
            // Counted from now rather than from the last deadline, so a late round does not cause
            // a burst of status packets.
            nextStatus = now + kLatency;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto wake = nextStatus;
            if (m_failing)
                wake = std::min(wake, m_failUntil);
            // Looking at the front alone is enough: due times never decrease along m_out, since
            // BulkCb starts each one from the last.
            if (m_line == Line::Paced && !m_out.empty())
                wake = std::min(wake, m_out.front().due);
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now());
            // The cast drops fractions, so 3.7 ms would become 3 and poll would return early and
            // spin; adding 1 makes it 4. As nextStatus is at most 16 ms away, the sleep stays
            // within 17 ms.
            timeoutMs = static_cast<int>(std::max<long long>(0, wait.count()) + 1);
        }
        while (!m_closed && usbredirparser_has_data_to_write(m_parser) > 0)
        {
            // An error here only ends the flush. Whether the connection is closed is decided by
            // the read further down.
            if (usbredirparser_do_write(m_parser) != 0)
                break;
            // A full socket: wait for room below, with the rest still queued.
            pollfd p = {m_fd, POLLOUT, 0};
            if (::poll(&p, 1, 0) == 0)
                break;
        }

        pollfd fds[2] = {{m_wake[0], POLLIN, 0}, {m_fd, 0, 0}};
        int count = 1;
        // A closed socket is left out of the poll set, since its hang-up would make poll return at
        // once every time.
        if (!m_closed)
        {
            fds[1].events = POLLIN;
            // Asked for only while output is queued; a socket with room is always writable and
            // would keep the loop busy.
            if (usbredirparser_has_data_to_write(m_parser) > 0)
                fds[1].events |= POLLOUT;
            count = 2;
        }
        if (::poll(fds, count, timeoutMs) < 0 && errno != EINTR)
            return;
        if (count == 2 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
        {
            // This call runs HelloCb, ControlCb, BulkCb and the rest. The replies they send are
            // only queued, and are flushed in the next round before poll.
            if (usbredirparser_do_read(m_parser) == usbredirparser_read_io_error)
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_closed = true;
                Note("connection closed");
            }
            // The hello may have come in the read just done, so a waiting Plug is carried out now
            // rather than a round later.
            if (plugWanted && m_helloSeen)
            {
                plugWanted = false;
                Apply(Action::Plug);
            }
        }
    }
}

// Runs on the loop thread and must be entered with m_mutex free. It locks the mutex itself, and a
// parser call may log through LogCb, which locks it as well; that is why the sends come before the
// lock.
void FtdiRedir::Apply(Action action)
{
    switch (action)
    {
    case Action::Plug:
    {
        if (m_plugged)
            return;
        // The protocol wants interface and endpoint information ahead of the device connect
        // message, so that the peer knows the layout when the device appears.
        usb_redir_interface_info_header info{};
        info.interface_count = 1;
        info.interface[0] = 0;
        info.interface_class[0] = 0xff;
        info.interface_subclass[0] = 0xff;
        info.interface_protocol[0] = 0xff;
        usbredirparser_send_interface_info(m_parser, &info);

        usb_redir_ep_info_header ep{};
        // Endpoints have 32 slots, OUT at 0 to 15 and IN at 16 to 31. All start as invalid, then
        // the control pair at 0 and 16 and the two bulk endpoints are filled in.
        std::memset(ep.type, usb_redir_type_invalid, sizeof ep.type);
        ep.type[0] = ep.type[16] = usb_redir_type_control;
        ep.max_packet_size[0] = ep.max_packet_size[16] = 8;
        // Moves the direction bit from 0x80 to 0x10 and keeps the endpoint number: 0x81 becomes
        // 0x10 | 1 = 17, while OUT endpoint 2 stays in slot 2.
        const int in = ((kBulkIn & 0x80) >> 3) | (kBulkIn & 0x0f);
        const int out = kBulkOut & 0x0f;
        ep.type[in] = ep.type[out] = usb_redir_type_bulk;
        ep.max_packet_size[in] = ep.max_packet_size[out] = kPacket;
        usbredirparser_send_ep_info(m_parser, &ep);

        usb_redir_device_connect_header connect{};
        connect.speed = usb_redir_speed_full;
        connect.vendor_id = kVendor;
        connect.product_id = kProduct;
        connect.device_version_bcd = kRelease;
        usbredirparser_send_device_connect(m_parser, &connect);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_plugged = true;
        Note("plugged");
        m_changed.notify_all();
        return;
    }
    case Action::Unplug:
    {
        if (!m_plugged)
            return;
        usbredirparser_send_device_disconnect(m_parser);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_plugged = false;
        // Whatever was in flight is lost with the adapter.
        Note("unplugged with " + std::to_string(m_out.size()) + " OUT transfers held");
        // Dropped without a completion, since the disconnect already told the peer that the device
        // is gone. Bytes not yet delivered to it go too.
        m_out.clear();
        m_in.clear();
        m_rx.clear();
        m_changed.notify_all();
        return;
    }
    case Action::Receive:
        ServeIn(false);
        return;
    case Action::Fail:
        CompleteDue(false);
        return;
    // Due times are rebuilt from now, one after another. At 1000 bytes per second, two held
    // transfers of 100 bytes fall due after 100 and 200 ms. For a running line they are all due
    // now, and the CompleteDue call that follows in Loop sends them.
    case Action::Line:
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Transfers held while stalled go out at the pace set now.
        auto due = Clock::now();
        for (Transfer& t : m_out)
        {
            if (m_line == Line::Paced)
                due += std::chrono::microseconds(1000000LL * static_cast<long long>(t.data.size()) / m_rate);
            t.due = due;
        }
        return;
    }
    }
}

// Moves transfers out of m_out under the lock and completes them after releasing it, because
// Complete sends through the parser and locks m_mutex. During a failure window everything held
// ends in an I/O error, whatever the line setting.
void FtdiRedir::CompleteDue(bool all)
{
    std::vector<Transfer> done;
    bool failing;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        failing = m_failing;
        if (m_plugged && failing)
        {
            done.assign(std::make_move_iterator(m_out.begin()), std::make_move_iterator(m_out.end()));
            m_out.clear();
            m_changed.notify_all();
        }
    }
    if (failing)
    {
        for (const Transfer& t : done)
            Complete(t, usb_redir_ioerror);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // On a stalled line transfers simply stay in m_out, which is what HeldTransfers and
        // WaitHeld report.
        if (!m_plugged || (m_line == Line::Stalled && !all))
            return;
        const auto now = Clock::now();
        // Taken from the front only, so completions keep the order in which the transfers arrived.
        while (!m_out.empty() && (all || m_line == Line::Running || m_out.front().due <= now))
        {
            done.push_back(std::move(m_out.front()));
            m_out.pop_front();
        }
    }
    for (const Transfer& t : done)
        Complete(t, usb_redir_success);
}

// Each IN packet starts with the chip's two status bytes (CTS and DSR up;
// the transmitter empty unless it holds bytes), then at most 62 bytes of
// data. Like the chip, the imitation sends the status alone when its latency
// timer runs out (`status`).
void FtdiRedir::ServeIn(bool status)
{
    // Each round answers one pending read with one packet. With 200 bytes waiting and five reads
    // pending, four packets carry 62, 62, 62 and 14 bytes, and the fifth read stays pending.
    for (;;)
    {
        Transfer t;
        std::vector<uint8_t> packet = {0x31, 0x60};
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Without data a packet goes out only when the timer asks for one. During a failure
            // window reads are left pending, and the unplug then drops them.
            if (!m_plugged || m_failing || m_in.empty() || (m_rx.empty() && !status))
                return;
            // Allows a single packet without data per call; otherwise one timer tick would use up
            // all the pending reads.
            status = false;
            if (!m_out.empty())
                packet[1] = 0x00;
            t = std::move(m_in.front());
            m_in.erase(m_in.begin());
            while (!m_rx.empty() && packet.size() < kPacket)
            {
                packet.push_back(m_rx.front());
                m_rx.pop_front();
            }
        }
        usb_redir_bulk_packet_header h{};
        h.endpoint = t.endpoint;
        h.status = usb_redir_success;
        h.length = static_cast<uint16_t>(packet.size());
        usbredirparser_send_bulk_packet(m_parser, t.id, &h, packet.data(), static_cast<int>(packet.size()));
    }
}

// Ends a transfer without sending data back. An OUT success reports its full length, anything else
// reports zero. Must be called with m_mutex free.
void FtdiRedir::Complete(const Transfer& t, uint8_t status)
{
    usb_redir_bulk_packet_header h{};
    h.endpoint = t.endpoint;
    h.status = status;
    const uint32_t length = status == usb_redir_success ? static_cast<uint32_t>(t.data.size()) : 0;
    // The length is split into 16-bit halves: 70000 bytes give length 4464 and length_high 1, as
    // 65536 + 4464 = 70000.
    h.length = static_cast<uint16_t>(length & 0xffff);
    h.length_high = static_cast<uint16_t>(length >> 16);
    usbredirparser_send_bulk_packet(m_parser, t.id, &h, nullptr, 0);
    // Bytes count as taken only here, so a transfer that was cancelled or failed leaves no trace
    // in Taken.
    if (status == usb_redir_success && t.endpoint == kBulkOut)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_taken.insert(m_taken.end(), t.data.begin(), t.data.end());
        m_changed.notify_all();
    }
}

// The parser expects a positive count, 0 for nothing to read yet, or -1 for an error. End of file
// is turned into -1, so that Loop sees a read error and marks the connection closed.
int FtdiRedir::ReadCb(void* priv, uint8_t* data, int count)
{
    const ssize_t n = ::read(Self(priv)->m_fd, data, static_cast<size_t>(count));
    if (n > 0)
        return static_cast<int>(n);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return 0;
    return -1;
}

// Returning 0 on a full socket keeps the rest queued in the parser. MSG_NOSIGNAL makes a closed
// peer an error return instead of a SIGPIPE that would end the test process.
int FtdiRedir::WriteCb(void* priv, uint8_t* data, int count)
{
    const ssize_t n = ::send(Self(priv)->m_fd, data, static_cast<size_t>(count), MSG_NOSIGNAL);
    if (n >= 0)
        return static_cast<int>(n);
    if (errno == EAGAIN || errno == EINTR)
        return 0;
    return -1;
}

void FtdiRedir::LogCb(void* priv, int level, const char* msg)
{
    // Higher levels are less serious, so only errors and warnings reach the log.
    if (level > usbredirparser_warning)
        return;
    FtdiRedir* self = Self(priv);
    std::lock_guard<std::mutex> lock(self->m_mutex);
    self->Note(std::string("usbredir: ") + msg);
}

void FtdiRedir::HelloCb(void* priv, usb_redir_hello_header*)
{
    Self(priv)->m_helloSeen = true;
}

// A reset leaves pending transfers, line settings and received bytes as they are.
void FtdiRedir::ResetCb(void*)
{
}

// Any configuration number is accepted and echoed as successful.
void FtdiRedir::SetConfigurationCb(void* priv, uint64_t id, usb_redir_set_configuration_header* h)
{
    usb_redir_configuration_status_header s{};
    s.status = usb_redir_success;
    s.configuration = h->configuration;
    usbredirparser_send_configuration_status(Self(priv)->m_parser, id, &s);
}

void FtdiRedir::GetConfigurationCb(void* priv, uint64_t id)
{
    usb_redir_configuration_status_header s{};
    s.status = usb_redir_success;
    // The only configuration kConfigDescriptor offers.
    s.configuration = 1;
    usbredirparser_send_configuration_status(Self(priv)->m_parser, id, &s);
}

void FtdiRedir::SetAltSettingCb(void* priv, uint64_t id, usb_redir_set_alt_setting_header* h)
{
    usb_redir_alt_setting_status_header s{};
    s.status = usb_redir_success;
    s.interface = h->interface;
    s.alt = h->alt;
    usbredirparser_send_alt_setting_status(Self(priv)->m_parser, id, &s);
}

void FtdiRedir::GetAltSettingCb(void* priv, uint64_t id, usb_redir_get_alt_setting_header* h)
{
    usb_redir_alt_setting_status_header s{};
    s.status = usb_redir_success;
    s.interface = h->interface;
    s.alt = 0;
    usbredirparser_send_alt_setting_status(Self(priv)->m_parser, id, &s);
}

// Looks for the id among the held writes first and then among the pending reads. An id found in
// neither gets no reply, since a transfer that has left the queues was completed or dropped
// already.
void FtdiRedir::CancelCb(void* priv, uint64_t id)
{
    FtdiRedir* self = Self(priv);
    Transfer cancelled{};
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(self->m_mutex);
        auto match = [id](const Transfer& t) { return t.id == id; };
        auto out = std::find_if(self->m_out.begin(), self->m_out.end(), match);
        if (out != self->m_out.end())
        {
            cancelled = std::move(*out);
            self->m_out.erase(out);
            found = true;
        }
        auto in = std::find_if(self->m_in.begin(), self->m_in.end(), match);
        if (!found && in != self->m_in.end())
        {
            cancelled = std::move(*in);
            self->m_in.erase(in);
            found = true;
        }
        // Removing a held write can change what waiters on m_out see.
        self->m_changed.notify_all();
    }
    if (found)
        self->Complete(cancelled, usb_redir_cancelled);
}

void FtdiRedir::ControlCb(void* priv, uint64_t id, usb_redir_control_packet_header* h, uint8_t* data, int len)
{
    FtdiRedir* self = Self(priv);
    // Starting from a copy of the request echoes its endpoint, request, value and index; only
    // status and length are set anew.
    usb_redir_control_packet_header reply = *h;
    reply.status = usb_redir_success;
    std::vector<uint8_t> answer;
    const bool in = (h->endpoint & 0x80) != 0;
    // These two bits give the request type: 0x00 is a standard request, 0x40 a vendor one.
    const uint8_t kind = h->requesttype & 0x60;
    bool failing;
    {
        std::lock_guard<std::mutex> lock(self->m_mutex);
        failing = self->m_failing;
    }

    if (failing)   // a pulled cable answers nothing
        reply.status = usb_redir_ioerror;
    else if (in && kind == 0x00 && h->request == 6)   // GET_DESCRIPTOR
    {
        // The high byte of value is the descriptor type and the low byte its index, so 0x0302 asks
        // for string 2, the product name.
        const int type = h->value >> 8;
        const int index = h->value & 0xff;
        if (type == 1)
            answer.assign(kDeviceDescriptor, kDeviceDescriptor + sizeof kDeviceDescriptor);
        else if (type == 2)
            answer.assign(kConfigDescriptor, kConfigDescriptor + sizeof kConfigDescriptor);
        else if (type == 3 && index == 0)
            answer = {4, 3, 0x09, 0x04};
        else if (type == 3 && index == 1)
            answer = StringDescriptor("FTDI");
        else if (type == 3 && index == 2)
            answer = StringDescriptor("FT232R USB UART");
        else if (type == 3 && index == 3)
            answer = StringDescriptor(self->m_serial);
        else
            reply.status = usb_redir_stall;
    }
    else if (in && kind == 0x00 && h->request == 0)   // GET_STATUS
        answer = {0, 0};
    else if (in && kind == 0x40)
    {
        switch (h->request)
        {
        case 0x05:   // modem and line status: CTS, DSR; transmitter empty unless holding
        {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            answer = {0x31, static_cast<uint8_t>(self->m_out.empty() ? 0x60 : 0x00)};
            break;
        }
        case 0x0a:   // latency timer
            answer = {16};
            break;
        default:     // EEPROM words, bit mode: zero
            answer.assign(h->length, 0);
            break;
        }
    }
    else if (in)
        reply.status = usb_redir_stall;
    // Every OUT request (reset, modem control, flow control, speed, line
    // settings, latency) is taken as done.

    if (in && reply.status == usb_redir_success)
    {
        // Hosts often ask for the first few bytes to learn the full size: a request for 9 bytes of
        // the configuration descriptor gets 9 of its 32.
        if (answer.size() > h->length)
            answer.resize(h->length);
        reply.length = static_cast<uint16_t>(answer.size());
        usbredirparser_send_control_packet(self->m_parser, id, &reply, answer.empty() ? nullptr : answer.data(),
                                           static_cast<int>(answer.size()));
    }
    else
    {
        // A successful OUT request reports all its bytes as accepted; a stall or an error reports
        // none.
        reply.length = static_cast<uint16_t>(reply.status == usb_redir_success && !in ? len : 0);
        usbredirparser_send_control_packet(self->m_parser, id, &reply, nullptr, 0);
    }
    // The callback owns the packet data and has to give it back through the parser.
    if (data)
        usbredirparser_free_packet_data(self->m_parser, data);
}

void FtdiRedir::BulkCb(void* priv, uint64_t id, usb_redir_bulk_packet_header* h, uint8_t* data, int len)
{
    FtdiRedir* self = Self(priv);
    Transfer t;
    t.id = id;
    t.endpoint = h->endpoint;
    // Copied before the packet is freed below, because a held transfer outlives this callback.
    if (h->endpoint == kBulkOut && data && len > 0)
        t.data.assign(data, data + len);
    if (data)
        usbredirparser_free_packet_data(self->m_parser, data);

    std::unique_lock<std::mutex> lock(self->m_mutex);
    if (!self->m_plugged)
        return;
    if (h->endpoint != kBulkOut)
    {
        // The read stays pending until the house sends something.
        self->m_in.push_back(std::move(t));
        // ServeIn locks m_mutex itself, so it is released first. Bytes that were already waiting
        // go out at once.
        lock.unlock();
        self->ServeIn(false);
        return;
    }
    // The line sends one transfer at a time, so a new one starts when the last one ends. At 1000
    // bytes per second, with 50 ms still to run, a further 100 bytes fall due in 150 ms.
    auto due = Clock::now();
    if (!self->m_out.empty())
        due = std::max(due, self->m_out.back().due);
    if (self->m_line == Line::Paced)
        due += std::chrono::microseconds(1000000LL * static_cast<long long>(t.data.size()) / self->m_rate);
    t.due = due;
    self->m_out.push_back(std::move(t));
    self->m_changed.notify_all();
    // A paced transfer is left to Loop, which works out its next wake time from the front of
    // m_out; a stalled one waits for SetLine. Failing counts as immediate so that the error is
    // returned without delay.
    const bool now = self->m_line == Line::Running || self->m_failing;
    lock.unlock();
    if (now)
        self->CompleteDue(false);
}
