// The usb-redir device core: plugging, the standard requests, the chip's
// requests, and bulk transfers completed as the line is set.

#include "redir_adapter.h"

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

// Builds a USB string descriptor: a length byte, type 3, then each character as two bytes, low
// byte first with a zero high byte. "AB" becomes 6, 3, 0x41, 0, 0x42, 0. The length must fit one
// byte, so the text may have at most 126 characters (2 + 2 * 126 = 254), and plain ASCII is what
// comes out right.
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

// The parser's callbacks are static and get back the pointer the constructor stored in priv; this
// turns it into the object again.
RedirAdapter* Self(void* priv)
{
    return static_cast<RedirAdapter*>(priv);
}

}  // namespace

RedirAdapter::RedirAdapter(int fd, std::unique_ptr<UsbChip> chip, std::string serial)
    : m_fd(fd), m_chip(std::move(chip)), m_serial(std::move(serial))
{
    // Needs m_chip, and must run before the thread starts, since the loop announces what it finds
    // here when the adapter is plugged.
    FindEndpoints();
    // Non-blocking at both ends: the loop drains the pipe until a read finds it empty, and a
    // caller holding m_mutex never waits on a full pipe. If the pipe can't be made, both ends are
    // -1, which poll skips, and the loop then wakes by its time-outs.
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        m_wake[0] = m_wake[1] = -1;
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);

    // No lock functions are given to the parser, so after this setup it may be used from the
    // loop's thread alone. The public methods therefore just change state under m_mutex or queue
    // an Action, and leave the sending to the loop.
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
    m_parser->start_interrupt_receiving_func = StartInterruptCb;
    m_parser->stop_interrupt_receiving_func = StopInterruptCb;
    m_parser->bulk_packet_func = BulkCb;
    uint32_t caps[USB_REDIR_CAPS_SIZE] = {};
    usbredirparser_caps_set_cap(caps, usb_redir_cap_connect_device_version);
    usbredirparser_caps_set_cap(caps, usb_redir_cap_ep_info_max_packet_size);
    usbredirparser_caps_set_cap(caps, usb_redir_cap_64bits_ids);
    usbredirparser_caps_set_cap(caps, usb_redir_cap_32bits_bulk_length);
    usbredirparser_init(m_parser, "velmo adapter imitation", caps, USB_REDIR_CAPS_SIZE, usbredirparser_fl_usb_host);

    // Started last, because the loop uses the parser, the pipe and the endpoint tables at once.
    m_thread = std::thread(&RedirAdapter::Loop, this);
}

RedirAdapter::~RedirAdapter()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    // Wakes the loop out of poll so that it sees m_stop. The parser, the socket and the pipe are
    // released only after the join, as the loop uses them until it returns.
    if (m_wake[1] >= 0)
        (void)!::write(m_wake[1], "x", 1);
    if (m_thread.joinable())
        m_thread.join();
    usbredirparser_destroy(m_parser);
    ::close(m_fd);
    if (m_wake[0] >= 0)
        ::close(m_wake[0]);
    if (m_wake[1] >= 0)
        ::close(m_wake[1]);
}

void RedirAdapter::Plug()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The plug is just a request here: the loop carries it out once the peer's hello has come, so
    // a test that needs the device must still wait for the guest to find it.
    m_actions.push_back(Action::Plug);
    (void)!::write(m_wake[1], "x", 1);
}

void RedirAdapter::Unplug()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Bytes whose time on the wire has already passed count as taken, so they are settled before
    // the buffer is emptied. In the other order they would be lost with the rest.
    PutOnWire();
    m_chipHeld.clear();   // lost with the adapter
    m_actions.push_back(Action::Unplug);
    (void)!::write(m_wake[1], "x", 1);
}

void RedirAdapter::PullCable(int failingMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    PutOnWire();
    m_chipHeld.clear();   // lost with the cable
    // Set here rather than in the loop, so requests arriving before the queued Fail action is
    // handled fail as well. The action itself makes the loop fail the transfers already held.
    m_failing = true;
    m_failUntil = Clock::now() + std::chrono::milliseconds(failingMs);
    m_actions.push_back(Action::Fail);
    (void)!::write(m_wake[1], "x", 1);
}

void RedirAdapter::SetLine(Line line, int bytesPerSecond)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_line = line;
    // At least 1, because the rate is a divisor wherever a byte's or a transfer's time is worked
    // out. Bytes still in the chip's buffer go on leaving after a change of line, at the new rate.
    m_rate = bytesPerSecond > 0 ? bytesPerSecond : 1;
    m_actions.push_back(Action::Line);
    (void)!::write(m_wake[1], "x", 1);
}

void RedirAdapter::Receive(const std::string& bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The bytes wait in m_rx until the guest has a read pending; ServeIn joins the two. An unplug
    // throws away what is still waiting.
    m_rx.insert(m_rx.end(), bytes.begin(), bytes.end());
    m_actions.push_back(Action::Receive);
    (void)!::write(m_wake[1], "x", 1);
}

std::vector<unsigned char> RedirAdapter::Taken() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_taken;
}

size_t RedirAdapter::TakenCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_taken.size();
}

void RedirAdapter::ClearTaken()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // TakenCount, WaitTaken and WaitDone count from here on, so their `n` is relative to the last
    // call of this method, not to the life of the adapter.
    m_taken.clear();
    m_dropped = 0;
}

void RedirAdapter::SetRestart(int ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_chip->SetRestartMs(ms);
}

size_t RedirAdapter::DroppedCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dropped;
}

int RedirAdapter::HeldTransfers() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_out.size());
}

bool RedirAdapter::WaitTaken(size_t n, int ms) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The condition is tested under m_mutex before the first wait and after each wake-up, so bytes
    // taken before the call count too. The result is the condition's value at the end: false means
    // the time ran out first.
    return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_taken.size() >= n; });
}

bool RedirAdapter::WaitDone(size_t n, int ms) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_taken.size() + m_dropped >= n; });
}

bool RedirAdapter::WaitHeld(int ms) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return !m_out.empty(); });
}

std::string RedirAdapter::Log() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_log;
}

void RedirAdapter::Note(const std::string& text)
{
    // Called with m_mutex held or from the loop; the log only grows.
    if (m_log.size() < 64 * 1024)
        m_log += text + "\n";
}

// The one thread that drives the parser. Each pass applies queued actions, completes what is due,
// sends a status packet if its time has come, works out how long it may sleep, writes what is
// queued, and then polls. Requests from the guest come in through do_read, which calls the
// callbacks on this same thread.
void RedirAdapter::Loop()
{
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
            // Taken out in one go so that the actions run without the lock: Apply and what it
            // calls lock m_mutex themselves, and it is not recursive.
            actions.swap(m_actions);
        }
        char drain[64];
        while (::read(m_wake[0], drain, sizeof drain) > 0)
        {
        }
        for (Action a : actions)
        {
            // Held back until the peer's hello, which carries the peer's capabilities; the form of
            // some packets sent at plugging depends on them.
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
            PutOnWire();
            // Decided under the lock but applied after it is released, as Apply locks m_mutex
            // again. Clearing m_failing first makes the end of a pulled cable happen once.
            if (m_failing && Clock::now() >= GoneAt())
            {
                m_failing = false;
                unplugNow = true;
            }
        }
        if (unplugNow)
            Apply(Action::Unplug);
        const auto now = Clock::now();
        const int statusMs = m_chip->StatusEveryMs();
        if (statusMs > 0 && now >= nextStatus)
        {
            ServeIn(true);
            nextStatus = now + std::chrono::milliseconds(statusMs);
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The sleep ends at the earliest of the next status packet (or one second when the
            // chip has no status timer), the end of a pulled cable, the first paced transfer's due
            // time, and the moment the next buffered byte leaves.
            auto wake = statusMs > 0 ? nextStatus : now + std::chrono::seconds(1);
            if (m_failing)
                wake = std::min(wake, GoneAt());
            if (m_line == Line::Paced && !m_out.empty())
                wake = std::min(wake, m_out.front().due);
            if (!m_chipHeld.empty())
                wake = std::min(wake, m_wireFree + std::chrono::microseconds(1000000LL / m_rate));
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now());
            // The cast to milliseconds cuts off the fraction, so one is added: 2.7 ms becomes 2
            // and then 3. Without it a wait of 0.4 ms would become 0, and the loop would spin
            // until the moment came.
            timeoutMs = static_cast<int>(std::max<long long>(0, wait.count()) + 1);
        }
        while (!m_closed && usbredirparser_has_data_to_write(m_parser) > 0)
        {
            if (usbredirparser_do_write(m_parser) != 0)
                break;
            // A full socket: wait for room below, with the rest still queued.
            pollfd p = {m_fd, POLLOUT, 0};
            if (::poll(&p, 1, 0) == 0)
                break;
        }

        pollfd fds[2] = {{m_wake[0], POLLIN, 0}, {m_fd, 0, 0}};
        int count = 1;
        // Once the connection has closed, the socket is left out of the poll: its hang-up would
        // otherwise be reported at once on each pass and keep the loop busy. Actions are still
        // served through the pipe.
        if (!m_closed)
        {
            fds[1].events = POLLIN;
            // Asked for only while something is queued, since a socket with room is nearly always
            // writable and poll would return immediately.
            if (usbredirparser_has_data_to_write(m_parser) > 0)
                fds[1].events |= POLLOUT;
            count = 2;
        }
        if (::poll(fds, count, timeoutMs) < 0 && errno != EINTR)
            return;
        if (count == 2 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
        {
            if (usbredirparser_do_read(m_parser) == usbredirparser_read_io_error)
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_closed = true;
                Note("connection closed");
            }
            if (plugWanted && m_helloSeen)
            {
                plugWanted = false;
                Apply(Action::Plug);
            }
        }
    }
}

void RedirAdapter::Apply(Action action)
{
    switch (action)
    {
    case Action::Plug:
    {
        if (m_plugged)
            return;
        // The interfaces and endpoints go out before the connect packet, so the other side knows
        // them when the device appears. The sends come before the lock is taken, because the
        // parser may call LogCb, which locks m_mutex.
        usbredirparser_send_interface_info(m_parser, &m_interfaceInfo);
        usbredirparser_send_ep_info(m_parser, &m_endpointInfo);
        const std::vector<uint8_t> d = m_chip->DeviceDescriptor();
        usb_redir_device_connect_header connect{};
        connect.speed = usb_redir_speed_full;
        connect.device_class = d[4];
        connect.device_subclass = d[5];
        connect.device_protocol = d[6];
        // The descriptor holds 16-bit fields low byte first: bytes 0x34, 0x12 make 0x1234.
        connect.vendor_id = static_cast<uint16_t>(d[8] | d[9] << 8);
        connect.product_id = static_cast<uint16_t>(d[10] | d[11] << 8);
        connect.device_version_bcd = static_cast<uint16_t>(d[12] | d[13] << 8);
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
    case Action::Line:
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Transfers held while stalled go out at the pace set now.
        auto due = Clock::now();
        // Due times are added up along the queue, so transfers follow one another on the line. At
        // 960 bytes per second, two held transfers of 96 bytes fall due 100 ms and 200 ms from
        // now. On the other lines they are due now, though a stalled line still holds them. The
        // loop's CompleteDue, right after the actions, does the completing.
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

// Moves the transfers to finish into a local list under the lock and completes them after
// releasing it, because Complete both calls the parser and locks m_mutex. While the cable is
// failing, all held transfers end in an I/O error, whatever the line is set to.
void RedirAdapter::CompleteDue(bool all)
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
        if (!m_plugged || (m_line == Line::Stalled && !all))
            return;
        const auto now = Clock::now();
        // Due times never fall along the queue, so looking at the front is enough and transfers
        // complete in order of arrival. Buffered needs no case of its own: its transfers are due
        // on arrival and pass the time test.
        while (!m_out.empty() && (all || m_line == Line::Running || m_out.front().due <= now))
        {
            done.push_back(std::move(m_out.front()));
            m_out.pop_front();
        }
    }
    for (const Transfer& t : done)
        Complete(t, usb_redir_success);
}

// Each IN packet starts with the chip's header, then as many bytes as fit the
// packet. A chip with a status timer sends the header alone when it runs out
// (`status`).
void RedirAdapter::ServeIn(bool status)
{
    for (;;)
    {
        Transfer t;
        std::vector<uint8_t> packet;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_plugged || m_failing || m_in.empty() || (m_rx.empty() && !status))
                return;
            // A header may go alone just once per call; further rounds need waiting bytes.
            // Otherwise one status tick would use up all the pending reads.
            status = false;
            packet = m_chip->InHeader(HeldBytes());
            t = std::move(m_in.front());
            m_in.erase(m_in.begin());
            // The header takes part of the packet's room. With 64-byte packets and a 2-byte
            // header, 100 bytes go as 62 and then 38, which uses two pending reads; if just one is
            // pending, the 38 stay in m_rx for the next.
            while (!m_rx.empty() && packet.size() < m_packet)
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

void RedirAdapter::Complete(const Transfer& t, uint8_t status)
{
    usb_redir_bulk_packet_header h{};
    h.endpoint = t.endpoint;
    h.status = status;
    const uint32_t length = status == usb_redir_success ? static_cast<uint32_t>(t.data.size()) : 0;
    // The length is split over two 16-bit fields: 70000 bytes go as high 1 and low 4464 (65536 +
    // 4464). A transfer that failed or was cancelled reports 0, and its bytes are not counted as
    // taken.
    h.length = static_cast<uint16_t>(length & 0xffff);
    h.length_high = static_cast<uint16_t>(length >> 16);
    usbredirparser_send_bulk_packet(m_parser, t.id, &h, nullptr, 0);
    if (status == usb_redir_success && t.endpoint == m_bulkOut)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_line == Line::Buffered)
        {
            // Settles the bytes already due first. If the buffer is then empty, the wire was idle,
            // and its clock restarts now; without that, the idle time would count as sending time
            // and the new bytes would leave at once.
            PutOnWire();
            if (m_chipHeld.empty())
                m_wireFree = Clock::now();
            m_chipHeld.insert(m_chipHeld.end(), t.data.begin(), t.data.end());
        }
        else if (m_chip->Restarting())
            m_dropped += t.data.size();   // the chip took them, the restarting board did not
        else
            m_taken.insert(m_taken.end(), t.data.begin(), t.data.end());
        m_changed.notify_all();
    }
}

// The bytes of the chip's buffer whose time on the wire has passed are
// taken, one each 1/m_rate s after the one before.
void RedirAdapter::PutOnWire()
{
    const auto byteTime = std::chrono::microseconds(1000000LL / m_rate);
    const auto now = Clock::now();
    bool moved = false;
    while (!m_chipHeld.empty() && m_wireFree + byteTime <= now)
    {
        // Moves on by one byte's time rather than to `now`, so the remainder carries over. At 960
        // bytes per second a byte takes 1041 us: after 10 ms nine bytes have left (9369 us), and
        // the other 631 us count towards the tenth.
        m_wireFree += byteTime;
        m_taken.push_back(m_chipHeld.front());
        m_chipHeld.pop_front();
        moved = true;
    }
    if (moved)
        m_changed.notify_all();
}

// When the pulled adapter is gone. A real host controller fails a request
// to a device that has gone; QEMU's drops one that is under way as the
// device is detached, unanswered, and the guest's driver waits for it until
// its time-out (5 s). So the adapter goes only once no control request has
// come for a while, as a hub's report comes at a time of its own anyway,
// and at most 200 ms late.
Clock::time_point RedirAdapter::GoneAt() const
{
    constexpr auto kQuiet = std::chrono::milliseconds(50);
    // With T as m_failUntil: a last failed request at T - 20 ms gives T + 30 ms, and one at T +
    // 180 ms gives T + 200 ms, the upper limit. If no request failed, m_lastFailed lies far back
    // and the result is T.
    return std::min(std::max(m_failUntil, m_lastFailed + kQuiet), m_failUntil + std::chrono::milliseconds(200));
}

size_t RedirAdapter::HeldBytes() const
{
    // What the chip would report as not yet sent: the bytes in its buffer and those of OUT
    // transfers not yet completed. Both the IN header and the chip's control requests are given
    // this sum.
    size_t held = m_chipHeld.size();
    for (const Transfer& t : m_out)
        held += t.data.size();
    return held;
}

// The interfaces and endpoints of the chip's configuration, as usbredir
// announces them to QEMU, and the bulk pair.
void RedirAdapter::FindEndpoints()
{
    // Endpoints the chip doesn't describe stay marked invalid. Entries 0 to 15 of the tables are
    // OUT endpoints and 16 to 31 are IN, so the control endpoint takes both 0 and 16.
    std::memset(m_endpointInfo.type, usb_redir_type_invalid, sizeof m_endpointInfo.type);
    m_endpointInfo.type[0] = m_endpointInfo.type[16] = usb_redir_type_control;
    m_endpointInfo.max_packet_size[0] = m_endpointInfo.max_packet_size[16] = m_chip->DeviceDescriptor()[7];
    const std::vector<uint8_t> config = m_chip->ConfigDescriptor();
    uint8_t interface = 0;
    // Steps from descriptor to descriptor by the length in each one's first byte. A length below 2
    // ends the walk; a zero would otherwise keep it in place for ever.
    for (size_t at = 0; at + 2 <= config.size() && config[at] >= 2; at += config[at])
    {
        const uint8_t* d = &config[at];
        if (d[1] == 4 && m_interfaceInfo.interface_count < 32)
        {
            const uint32_t n = m_interfaceInfo.interface_count++;
            interface = d[2];
            m_interfaceInfo.interface[n] = d[2];
            m_interfaceInfo.interface_class[n] = d[5];
            m_interfaceInfo.interface_subclass[n] = d[6];
            m_interfaceInfo.interface_protocol[n] = d[7];
        }
        else if (d[1] == 5)
        {
            const uint8_t address = d[2];
            const uint8_t type = d[3] & 3;
            // The direction bit 0x80 moves down to 16 and the endpoint number is added: address
            // 0x81 gives 17, address 0x02 gives 2.
            const int index = ((address & 0x80) >> 3) | (address & 0x0f);
            m_endpointInfo.type[index] = type;
            m_endpointInfo.interval[index] = d[6];
            m_endpointInfo.interface[index] = interface;
            m_endpointInfo.max_packet_size[index] = static_cast<uint16_t>(d[4] | d[5] << 8);
            // The first bulk endpoint in each direction is kept and later ones are ignored. Zero
            // means none found yet, which works because address 0 belongs to the control endpoint.
            if (type == usb_redir_type_bulk && (address & 0x80) && !m_bulkIn)
            {
                m_bulkIn = address;
                m_packet = m_endpointInfo.max_packet_size[index];
            }
            if (type == usb_redir_type_bulk && !(address & 0x80) && !m_bulkOut)
                m_bulkOut = address;
        }
    }
}

int RedirAdapter::ReadCb(void* priv, uint8_t* data, int count)
{
    const ssize_t n = ::read(Self(priv)->m_fd, data, static_cast<size_t>(count));
    if (n > 0)
        return static_cast<int>(n);
    // Nothing to read now is 0, and the parser tries again later. End of file gives n == 0 and
    // falls through to -1, which do_read reports as an I/O error, and the loop then marks the
    // connection closed.
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return 0;
    return -1;
}

int RedirAdapter::WriteCb(void* priv, uint8_t* data, int count)
{
    // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising SIGPIPE,
    // which would by default end the whole test process.
    const ssize_t n = ::send(Self(priv)->m_fd, data, static_cast<size_t>(count), MSG_NOSIGNAL);
    if (n >= 0)
        return static_cast<int>(n);
    if (errno == EAGAIN || errno == EINTR)
        return 0;
    return -1;
}

void RedirAdapter::LogCb(void* priv, int level, const char* msg)
{
    if (level > usbredirparser_warning)
        return;
    RedirAdapter* self = Self(priv);
    // The parser can log from inside its own calls, so no parser function may be called with
    // m_mutex held: this lock would then wait for its own thread.
    std::lock_guard<std::mutex> lock(self->m_mutex);
    self->Note(std::string("usbredir: ") + msg);
}

void RedirAdapter::HelloCb(void* priv, usb_redir_hello_header*)
{
    Self(priv)->m_helloSeen = true;
}

// A reset changes nothing here: the adapter stays plugged, and held transfers and waiting bytes
// are kept.
void RedirAdapter::ResetCb(void*)
{
}

void RedirAdapter::SetConfigurationCb(void* priv, uint64_t id, usb_redir_set_configuration_header* h)
{
    usb_redir_configuration_status_header s{};
    s.status = usb_redir_success;
    s.configuration = h->configuration;
    usbredirparser_send_configuration_status(Self(priv)->m_parser, id, &s);
}

void RedirAdapter::GetConfigurationCb(void* priv, uint64_t id)
{
    usb_redir_configuration_status_header s{};
    s.status = usb_redir_success;
    // A fixed answer: the value given to SetConfigurationCb is echoed back there but not stored.
    s.configuration = 1;
    usbredirparser_send_configuration_status(Self(priv)->m_parser, id, &s);
}

void RedirAdapter::SetAltSettingCb(void* priv, uint64_t id, usb_redir_set_alt_setting_header* h)
{
    usb_redir_alt_setting_status_header s{};
    s.status = usb_redir_success;
    s.interface = h->interface;
    s.alt = h->alt;
    usbredirparser_send_alt_setting_status(Self(priv)->m_parser, id, &s);
}

void RedirAdapter::GetAltSettingCb(void* priv, uint64_t id, usb_redir_get_alt_setting_header* h)
{
    usb_redir_alt_setting_status_header s{};
    s.status = usb_redir_success;
    s.interface = h->interface;
    s.alt = 0;
    usbredirparser_send_alt_setting_status(Self(priv)->m_parser, id, &s);
}

void RedirAdapter::CancelCb(void* priv, uint64_t id)
{
    RedirAdapter* self = Self(priv);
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
        self->m_changed.notify_all();
    }
    // Answered after the lock is released, since Complete may take it. An id found in neither
    // queue has already been completed, so no second answer is sent for it.
    if (found)
        self->Complete(cancelled, usb_redir_cancelled);
}

void RedirAdapter::ControlCb(void* priv, uint64_t id, usb_redir_control_packet_header* h, uint8_t* data, int len)
{
    RedirAdapter* self = Self(priv);
    usb_redir_control_packet_header reply = *h;
    reply.status = usb_redir_success;
    std::vector<uint8_t> answer;
    const bool in = (h->endpoint & 0x80) != 0;
    // The type bits of the request: zero is a standard request, answered here, and anything else
    // is a class or vendor request, passed on to the chip.
    const uint8_t kind = h->requesttype & 0x60;
    bool failing;
    {
        std::lock_guard<std::mutex> lock(self->m_mutex);
        failing = self->m_failing;
    }

    const ControlSetup setup = {h->requesttype, h->request, h->value, h->index, h->length};
    if (failing)   // a pulled cable answers nothing
    {
        reply.status = usb_redir_ioerror;
        std::lock_guard<std::mutex> lock(self->m_mutex);
        // Each control request that fails pushes back the moment the adapter goes, within the
        // limit GoneAt sets.
        self->m_lastFailed = Clock::now();
    }
    else if (in && kind == 0x00 && h->request == 6)   // GET_DESCRIPTOR
    {
        // The high byte of the value is the descriptor's type and the low byte its index: 0x0302
        // asks for string 2. String 0 lists languages; 1 to 3 are fixed here, so a chip's device
        // descriptor must use these same numbers.
        const int type = h->value >> 8;
        const int index = h->value & 0xff;
        if (type == 1)
            answer = self->m_chip->DeviceDescriptor();
        else if (type == 2)
            answer = self->m_chip->ConfigDescriptor();
        else if (type == 3 && index == 0)
            answer = {4, 3, 0x09, 0x04};
        else if (type == 3 && index == 1)
            answer = StringDescriptor(self->m_chip->Manufacturer());
        else if (type == 3 && index == 2)
            answer = StringDescriptor(self->m_chip->Product());
        else if (type == 3 && index == 3)
            answer = StringDescriptor(self->m_serial);
        else
            reply.status = usb_redir_stall;
    }
    else if (in && kind == 0x00 && h->request == 0)   // GET_STATUS
        answer = {0, 0};
    else if (in && kind != 0x00)
    {
        // The lock covers both HeldBytes and the chip's state, which SetRestart changes from
        // another thread.
        std::lock_guard<std::mutex> lock(self->m_mutex);
        if (!self->m_chip->ControlIn(setup, self->HeldBytes(), answer))
            reply.status = usb_redir_stall;
    }
    else if (in)
        reply.status = usb_redir_stall;
    else if (kind != 0x00)
    {
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_chip->ControlOut(setup, data, len);
    }
    // Every other OUT request (a feature, or what the chip takes as done:
    // reset, modem control, flow control, speed, line settings) succeeds.

    if (in && reply.status == usb_redir_success)
    {
        // The guest may ask for less than there is, as a host does when it reads the first 9 bytes
        // of a configuration to learn its full length. It must not get more than it asked for.
        if (answer.size() > h->length)
            answer.resize(h->length);
        reply.length = static_cast<uint16_t>(answer.size());
        usbredirparser_send_control_packet(self->m_parser, id, &reply, answer.empty() ? nullptr : answer.data(),
                                           static_cast<int>(answer.size()));
    }
    else
    {
        reply.length = static_cast<uint16_t>(reply.status == usb_redir_success && !in ? len : 0);
        usbredirparser_send_control_packet(self->m_parser, id, &reply, nullptr, 0);
    }
    // The callback owns the packet's data and must free it. This comes last because ControlOut
    // reads it, and no branch returns earlier.
    if (data)
        usbredirparser_free_packet_data(self->m_parser, data);
}

// The chip's interrupt endpoint has nothing to say: it is started and
// stopped, and stays silent.
void RedirAdapter::InterruptDone(uint64_t id, uint8_t endpoint)
{
    usb_redir_interrupt_receiving_status_header s{};
    s.status = usb_redir_success;
    s.endpoint = endpoint;
    usbredirparser_send_interrupt_receiving_status(m_parser, id, &s);
}

void RedirAdapter::StartInterruptCb(void* priv, uint64_t id, usb_redir_start_interrupt_receiving_header* h)
{
    Self(priv)->InterruptDone(id, h->endpoint);
}

void RedirAdapter::StopInterruptCb(void* priv, uint64_t id, usb_redir_stop_interrupt_receiving_header* h)
{
    Self(priv)->InterruptDone(id, h->endpoint);
}

void RedirAdapter::BulkCb(void* priv, uint64_t id, usb_redir_bulk_packet_header* h, uint8_t* data, int len)
{
    RedirAdapter* self = Self(priv);
    Transfer t;
    t.id = id;
    t.endpoint = h->endpoint;
    // Copied, because the parser's buffer is freed just below while the transfer may be held for
    // long. For a read there is no data to keep.
    if (h->endpoint == self->m_bulkOut && data && len > 0)
        t.data.assign(data, data + len);
    if (data)
        usbredirparser_free_packet_data(self->m_parser, data);

    std::unique_lock<std::mutex> lock(self->m_mutex);
    if (!self->m_plugged)
        return;
    if (h->endpoint != self->m_bulkOut)
    {
        // The read stays pending until the house sends something.
        self->m_in.push_back(std::move(t));
        lock.unlock();
        self->ServeIn(false);
        return;
    }
    // A transfer starts when the one before it ends, or now if the queue is empty. At 960 bytes
    // per second, two 48-byte transfers arriving together on an idle paced line fall due after 50
    // ms and 100 ms.
    auto due = Clock::now();
    if (!self->m_out.empty())
        due = std::max(due, self->m_out.back().due);
    if (self->m_line == Line::Paced)
        due += std::chrono::microseconds(1000000LL * static_cast<long long>(t.data.size()) / self->m_rate);
    t.due = due;
    self->m_out.push_back(std::move(t));
    self->m_changed.notify_all();
    // These cases finish at once, without waiting for the loop's next pass. A paced transfer waits
    // for its due time and a stalled one for a change of line. The lock is dropped first because
    // CompleteDue takes it.
    const bool now = self->m_line == Line::Running || self->m_line == Line::Buffered || self->m_failing;
    lock.unlock();
    if (now)
        self->CompleteDue(false);
}
