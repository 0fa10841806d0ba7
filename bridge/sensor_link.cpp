/*
 * Turns the program's session calls into operations that each return an Outcome. Every operation
 * starts with Impl::Begin, which clears the outcome and records the device's failure counter.
 * LinkEvents then collects the session's reports, and a report that raised that counter is the
 * operation's failure. Impl::Fail adds failures from result codes, and Impl::End marks the session
 * connected again when nothing failed. Impl owns the event loop and the App built on it, and the
 * App refers to the events object, so the order of Impl's members matters.
 */
#include "bridge/sensor_link.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "console/console_loop.h"
#include "core/session_events.h"
#include "link/link.h"
#include "session/identify.h"
#include "session/session.h"

namespace lq::bridge {
namespace {

// The bridge's side of the session events: every failure report and piece
// of information becomes a message of the running operation; a report that
// came with a counted link failure is the operation's failure. The
// connection question is answered "offline" (the link is closed) and its
// text kept.
class LinkEvents final : public SessionEvents {
  public:
    // Only failures counted from here on mark this operation failed; failures counted earlier are
    // never seen.
    void Begin(uint32_t failures) {
        outcome = Outcome{};
        failuresSeen = failures;
    }

    void FailureReported(std::string_view text) override {
        // A report is the failure only when dev.failures moved since the last look; each such
        // report replaces the failure text, and every non-empty text is also kept as a message.
        if (app->dev.failures != failuresSeen) {
            failuresSeen = app->dev.failures;
            outcome.failed = true;
            outcome.failure.assign(text);
        }
        if (!text.empty()) outcome.messages.emplace_back(text);
    }
    void InfoReported(std::string_view text) override {
        if (!text.empty()) outcome.messages.emplace_back(text);
    }
    ConnectionAnswer AskConnection(std::string_view text) override {
        connectionMessage.assign(text);
        // The text is kept aside and does not enter the outcome's messages.
        return ConnectionAnswer::Offline;
    }

    App* app = nullptr;
    Outcome outcome;
    uint32_t failuresSeen = 0;
    std::string connectionMessage;
};

}  // namespace

struct SensorLink::Impl {
    Impl(const SensorAddress& address, std::unique_ptr<EventLoop> ownLoop)
        : address(address), loop(ownLoop ? std::move(ownLoop) : std::make_unique<ConsoleLoop>()) {
        events.app = &a;
    }

    void Begin() { events.Begin(a.dev.failures); }
    Outcome End() {
        // A plausibility count goes through the failure report too, which
        // marks the session unconnected; the link itself is fine, so the
        // session stays usable.
        if (!events.outcome.failed) a.s.connected = 1;
        // The outcome is moved out; the next Begin resets it before it is used again.
        return std::move(events.outcome);
    }
    void Fail(const std::string& text) {
        Outcome& o = events.outcome;
        // The first failure wins: a later Fail changes nothing, so the earliest text stays the
        // operation's failure.
        if (o.failed) return;
        o.failed = true;
        o.failure = text;
        o.messages.push_back(text);
    }

    // IdentifySensor on the open link, failures and refusals as outcomes.
    void RunIdentify(SensorIdentity& id) {
        Identification found;
        const int r = IdentifySensor(a, &found);
        // A counted link failure during identification overrides a result of 1.
        if (r == 1 && !events.outcome.failed) {
            const FirmwareInfo fw = ParseFirmware(found.firmware);
            id.model = found.model;
            id.display = fw.display;
            id.firmware = found.firmware;
            id.name = found.name;
            id.serial = found.serialNumber;
            id.sensorType = found.sensorType;
            return;
        }
        // Unsupported firmware: the program's own message, as its connection
        // popup shows it; the popup's OFFLINE closed the link.
        Fail(found.message);
    }

    SensorAddress address;
    std::unique_ptr<EventLoop> loop;
    LinkEvents events;
    // Declared last, so it is built after the loop and the events object that its constructor
    // takes.
    App a{*loop, events};
};

SensorLink::SensorLink(const SensorAddress& address, std::unique_ptr<EventLoop> loop)
    : impl_(std::make_unique<Impl>(address, std::move(loop))) {}

SensorLink::~SensorLink() {
    Close();
}

Outcome SensorLink::Connect(SensorIdentity& id) {
    Impl& m = *impl_;
    App& a = m.a;
    SessionState& s = a.s;
    m.Begin();
    // Closes any previous link before the session is set up for this address.
    Close();
    const bool tcp = m.address.kind == SensorAddress::Kind::Tcp;
    s.link.protocol = tcp ? PROTOCOL_TCPIP : PROTOCOL_RS232;
    s.link.comPort =
        static_cast<uint16_t>(m.address.kind == SensorAddress::Kind::Com ? m.address.comPort : 1);
    s.link.baudIndex = static_cast<uint16_t>(m.address.baudIndex);
    CopyText(s.link.host, m.address.host);
    a.dev.devicePath = m.address.kind == SensorAddress::Kind::Serial ? m.address.device : "";
    CopyText(s.link.tcpPortText, std::to_string(m.address.tcpPort));
    s.link.tcpPort = m.address.tcpPort;
    // Connect reads into the file target; Get and Send set the target themselves.
    s.transferTarget = TARGET_FILE;

    if (tcp)
        InitTCP_IP(a);
    else
        InitRS232(a);
    // The attempt failed if linkResult is negative or a counted failure was reported during the
    // set-up.
    if (s.linkResult < 0 || m.events.outcome.failed) {
        m.Fail(s.statusText);
        // The program's text, then the address and the system's reason.
        if (!a.dev.failureCause.empty()) {
            // Example: the status text "X" and the cause "Y" make the failure text "X\nY", and
            // both are messages.
            m.events.outcome.failure += "\n" + a.dev.failureCause;
            m.events.outcome.messages.push_back(a.dev.failureCause);
        }
        Close();
        return std::move(m.events.outcome);
    }
    m.RunIdentify(id);
    // An identification failure leaves the link closed, as an unsupported sensor must.
    if (m.events.outcome.failed) Close();
    return m.End();
}

Outcome SensorLink::Identify(SensorIdentity& id) {
    impl_->Begin();
    impl_->RunIdentify(id);
    return impl_->End();
}

Outcome SensorLink::Get(bool eeprom, ParaBlock& para, TeachTable& teach) {
    Impl& m = *impl_;
    m.Begin();
    m.a.s.transferTarget = eeprom ? TARGET_EEPROM : TARGET_FILE;
    if (!GetPara(m.a).ok) m.Fail(m.a.s.statusText);
    if (!m.events.outcome.failed) {
        // Copied only on success, so the caller's blocks stay untouched when the read fails.
        para = m.a.para;
        teach = m.a.teach;
    }
    return m.End();
}

Outcome SensorLink::Send(const ParaBlock& para, const TeachTable& teach, bool eeprom,
                         SendCounts& counts) {
    Impl& m = *impl_;
    m.Begin();
    m.a.para = para;
    m.a.teach = teach;
    m.a.s.transferTarget = eeprom ? TARGET_EEPROM : TARGET_FILE;
    const TransferResult r = SendPara(m.a);
    if (!r.ok) m.Fail(m.a.s.statusText);
    // Negative counts become 0.
    counts.parameterBlock = r.paraCount > 0 ? static_cast<unsigned>(r.paraCount) : 0;
    counts.teachTable = r.teachCount > 0 ? static_cast<unsigned>(r.teachCount) : 0;
    counts.stored = eeprom;
    return m.End();
}

Outcome SensorLink::Live(LiveRecord& record) {
    Impl& m = *impl_;
    m.Begin();
    if (RequestLiveRecord(m.a) == 1)
        record = m.a.s.liveRecord;
    else
        m.Fail(m.a.s.statusText);
    return m.End();
}

Outcome SensorLink::Freq(double& hz, std::string& text) {
    Impl& m = *impl_;
    m.Begin();
    if (!GetCycleTime(m.a)) m.Fail(m.a.s.statusText);
    // hz and text are set even when the request failed, from whatever cycleFrequency holds.
    hz = m.a.s.cycleFrequency;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f Hz", CyclePrecision(hz), hz);
    text = buf;
    return m.End();
}

void SensorLink::Close() {
    App& a = impl_->a;
    // The TCP side is disconnected only when it is open, while CloseCom is called every time with
    // the configured port; connected is cleared last.
    if (a.s.tcpOpen != 0) DisconnectFromTCPServer(a);
    a.s.tcpOpen = 0;
    CloseCom(a, a.s.link.comPort);
    a.s.connected = 0;
}

}  // namespace lq::bridge
