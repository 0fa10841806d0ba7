// The device layer on its own: the session operations against the simulator
// over TCP and over a pseudo-terminal, with no panel loaded, reporting to a
// recording implementation of the events. What the caller learns comes from
// the operations' results and the recording, never from a control.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/session_events.h"
#include "core/session_state.h"
#include "data/para.h"
#include "link/link.h"
#include "session/identify.h"
#include "session/session.h"
#include "sim/simulator.h"
#include "tests/link/link_world.h"
#include "tests/support/test_platform.h"

namespace lq::test {
namespace {

// Every call as one line ("StatusShown TRY TO CONNECT!"), in order; the
// questions are answered from `defaults` and `connection`.
struct RecordingEvents : SessionEvents {
    std::vector<std::string> calls;
    bool defaults = false;
    ConnectionAnswer connection = ConnectionAnswer::Offline;
    bool hasChoice = false;
    LinkSettings choice;  // what ReadLinkChoice hands over when hasChoice

    // Joins the name and the text with one space only when the text is non-empty, so "ShowGraphs"
    // carries no trailing blank while "StatusAppended TRY TO CONNECT!\n" keeps the newline the
    // session passed in.
    void Add(const char* what, std::string_view text = {}) {
        std::string line = what;
        if (!text.empty()) line += " " + std::string(text);
        calls.push_back(line);
    }
    void StatusShown(std::string_view t) override { Add("StatusShown", t); }
    void FirmwareRead(std::string_view t) override { Add("FirmwareRead", t); }
    void StatusAppended(std::string_view t) override { Add("StatusAppended", t); }
    void FailureReported(std::string_view t) override { Add("FailureReported", t); }
    void InfoReported(std::string_view t) override { Add("InfoReported", t); }
    // The four lines map the (keep, dimmed) pairs one to one, so a test can tell a full dim from
    // one that keeps some buttons usable, and a dim from a release.
    void ButtonsDimmed(bool keep, bool dimmed) override {
        Add(dimmed ? (keep ? "ButtonsDimmed keep" : "ButtonsDimmed all")
                   : (keep ? "ButtonsReleased keep" : "ButtonsReleased all"));
    }
    void ConnectionEstablished() override { Add("ConnectionEstablished"); }
    void WentOffline() override { Add("WentOffline"); }
    // With hasChoice false the caller's settings stay as they were. With comPortOnly only the port
    // number is copied; otherwise the whole choice replaces the link, which makes the comPort copy
    // above redundant in that case.
    void ReadLinkChoice(LinkSettings& link, bool comPortOnly) override {
        Add(comPortOnly ? "ReadLinkChoice port" : "ReadLinkChoice all");
        if (!hasChoice) return;
        link.comPort = choice.comPort;
        if (comPortOnly) return;
        link = choice;
    }
    void LinkChosen(const LinkSettings& link) override {
        // Records protocol and tcpPort as numbers, so the expectation can check which transport
        // and which port the session settled on after parsing the choice.
        Add("LinkChosen", std::to_string(link.protocol) + " " + std::to_string(link.tcpPort));
    }
    void ShowConfiguration() override { Add("ShowConfiguration"); }
    void ShowTolerances() override { Add("ShowTolerances"); }
    void ShowLiveRecord(const LiveRecord&) override { Add("ShowLiveRecord"); }
    void ShowGraphs() override { Add("ShowGraphs"); }
    void CycleTimeMeasured(double) override { Add("CycleTimeMeasured"); }
    bool AskDefaultParameters(std::string_view q) override {
        Add("AskDefaultParameters", q);
        return defaults;
    }
    ConnectionAnswer AskConnection(std::string_view t) override {
        Add("AskConnection", t);
        return connection;
    }

    // The calls whose line starts with `what`.
    std::vector<std::string> Of(const std::string& what) const {
        std::vector<std::string> out;
        for (const std::string& c : calls)
            if (c.compare(0, what.size(), what) == 0) out.push_back(c);
        return out;
    }
};

enum class Transport { Tcp, Serial };

// Supplies the suffix that gtest appends to each instantiated test name, so a failure report says
// which transport it came from.
std::string Name(const testing::TestParamInfo<Transport>& p) {
    return p.param == Transport::Tcp ? "Tcp" : "Serial";
}

// (order, argument) of each request the sensor received.
using Requests = std::vector<std::pair<int, int>>;

// Every TEST_P below runs twice, once per Transport, against the same expectations. That makes the
// session's behaviour identical over TCP and over the pseudo-terminal.
class DeviceLayer : public testing::TestWithParam<Transport> {
  protected:
    void SetUp() override { StartSensor({}); }

    // SetUp calls this with a default config, and a test may call it again with another config.
    // Any running server is stopped first, because each server was built on a reference to the
    // sensor that is about to be replaced.
    void StartSensor(lqsim::SimConfig config) {
        if (tcp) tcp->Stop();
        if (pty) pty->Stop();
        sensor = std::make_unique<lqsim::Sensor>(config);
        // The link settings go into the recording's choice, not into the App. A connect therefore
        // only learns them through ReadLinkChoice, and Open copies them over by hand.
        LinkSettings& link = events.choice;
        if (GetParam() == Transport::Serial) {
            pty = std::make_unique<lqsim::PtyServer>(*sensor);
            ASSERT_TRUE(pty->Start());
            ASSERT_TRUE(pty->Link(dev / "ttyS2"));  // COM3
            // Points the session's device directory at the temporary one, so port 3 resolves to
            // the ttyS2 link made just above rather than to a real device.
            CopyText(a.dev.deviceDir, dev.path());
            link.protocol = PROTOCOL_RS232;
            link.comPort = 3;
            link.baudIndex = 4;
        } else {
            tcp = std::make_unique<lqsim::TcpServer>(*sensor);
            ASSERT_TRUE(tcp->Start());
            link.protocol = PROTOCOL_TCPIP;
            // Host and port are stored as text, the form in which a front end hands them over. The
            // port is the one the server actually got from Start, not a fixed number.
            CopyText(link.host, "127.0.0.1");
            CopyText(link.tcpPortText, std::to_string(tcp->Port()));
        }
    }

    // Opens the link the way a front end without a connection sequence does.
    void Open() {
        // tcpPort is filled in numerically here because Open skips the step that would derive it
        // from tcpPortText. Over serial it becomes 0.
        a.s.link = events.choice;
        a.s.link.tcpPort = tcp ? tcp->Port() : 0;
        if (a.s.link.protocol == PROTOCOL_TCPIP)
            InitTCP_IP(a);
        else
            InitRS232(a);
        ASSERT_EQ(a.s.linkResult, 0);
        // The flag is set by hand because no connect sequence ran. ClearRequests then drops the
        // opening traffic, so Seen() shows only what the test itself triggers.
        a.s.connected = 1;
        sensor->ClearRequests();
    }

    void TearDown() override {
        // Both link kinds are closed whichever one was opened, and this happens before the servers
        // stop, so the session never outlives its peer.
        DisconnectFromTCPServer(a);
        CloseCom(a, a.s.link.comPort);
        if (tcp) tcp->Stop();
        if (pty) pty->Stop();
        // Nothing was ever shown on a screen: no panel, no popup.
        EXPECT_TRUE(tp.popups.empty());
        EXPECT_EQ(tp.PanelOf(1), nullptr);
    }

    // Reduces each recorded request to its order and argument and keeps them in arrival order, so
    // an expectation fixes both the content and the sequence.
    Requests Seen() const {
        Requests out;
        for (const lqsim::SeenRequest& r : sensor->Requests())
            out.emplace_back(r.order, r.argument);
        return out;
    }

    // A configuration the sensor accepts, different from its defaults.
    void Configure(int power) {
        // Starts from the defaults and changes POWER and the first teach entry. A transfer that
        // moved nothing would then leave a visible difference, and 1234 is the value checked on
        // the receiving side.
        LoadDefaultParaValues(a.para, a.teach, 1);
        a.para[POWER] = static_cast<uint16_t>(power);
        a.teach[0][0] = 1234;
    }

    linktest::TempDir dev;
    std::unique_ptr<lqsim::Sensor> sensor;
    std::unique_ptr<lqsim::TcpServer> tcp;
    std::unique_ptr<lqsim::PtyServer> pty;
    TestPlatform tp;
    RecordingEvents events;
    App a{tp, events};
};

TEST_P(DeviceLayer, ConnectTakesTheFrontEndsLinkIdentifiesAndReads) {
    events.hasChoice = true;  // a.s.link starts with nothing useful in it
    a.s.language = 1;
    // With defaults false the question is answered no. The expected sequence is status, firmware,
    // identification lines, the question, the three view refreshes and ConnectionEstablished last.
    TryToConnect(a);
    ASSERT_EQ(a.s.connected, 1);

    const std::string firmware = sensor->FirmwareText();
    const FirmwareInfo fw = ParseFirmware(firmware.c_str());
    // The session derives tcpPort itself from the chosen link. The expected port is the server's
    // own over TCP, and 5000 over serial, where StartSensor sets no port text.
    const std::string chosen =
        std::to_string(events.choice.protocol) + " " + std::to_string(tcp ? tcp->Port() : 5000);
    EXPECT_EQ(events.calls, (std::vector<std::string>{
                                "StatusShown TRY TO CONNECT!",
                                "StatusAppended TRY TO CONNECT!\n",
                                "ReadLinkChoice all",
                                "LinkChosen " + chosen,
                                "FirmwareRead " + firmware,
                                std::string("StatusShown ") + fw.display,
                                std::string("StatusAppended ") + fw.display,
                                "StatusAppended \nSENSOR: LUMIQUAD SIMULATOR",
                                "StatusAppended \nSERIAL NUMBER: 4711",
                                "StatusAppended \n\n",
                                "AskDefaultParameters "
                                "Do you want to send default parameters to the sensor?",
                                "ShowConfiguration",
                                "ShowTolerances",
                                "ShowGraphs",
                                "ConnectionEstablished",
                            }));
    // Without defaults: identification, then the EEPROM target's read.
    EXPECT_EQ(Seen(), (Requests{{ORDER_FIRMWARE, 0},
                                {ORDER_NAME, 0},
                                {ORDER_LOAD_EEPROM, 0},
                                {ORDER_READ, kArgParaBlock},
                                {ORDER_READ, kArgTeachTable}}));
    // After the read, the App's parameter words must equal the sensor's RAM, which shows that the
    // block really came across.
    EXPECT_EQ(a.para.w, sensor->Ram().w);
}

TEST_P(DeviceLayer, ConnectWithDefaultsSendsThemFirst) {
    events.hasChoice = true;
    events.defaults = true;
    TryToConnect(a);
    ASSERT_EQ(a.s.connected, 1);
    // Answering yes inserts two writes and an EEPROM store right after identification, before the
    // same load and reads as without defaults.
    EXPECT_EQ(Seen(), (Requests{{ORDER_FIRMWARE, 0},
                                {ORDER_NAME, 0},
                                {ORDER_WRITE, kArgParaBlock},
                                {ORDER_WRITE, kArgTeachTable},
                                {ORDER_STORE_EEPROM, 0},
                                {ORDER_LOAD_EEPROM, 0},
                                {ORDER_READ, kArgParaBlock},
                                {ORDER_READ, kArgTeachTable}}));
    ParaBlock defaults;
    TeachTable teach;
    // Builds the expected values with the same call the session's defaults are compared against,
    // so the check is word for word on the EEPROM.
    LoadDefaultParaValues(defaults, teach, 1);
    EXPECT_EQ(sensor->Eeprom().w, defaults.w);
}

TEST_P(DeviceLayer, IdentificationTellsTheCallerWhatIsConnected) {
    Open();
    Identification id;
    // The return value and id.result agree, and a success leaves message empty. Only the firmware
    // and name requests reach the sensor.
    EXPECT_EQ(IdentifySensor(a, &id), 1);
    EXPECT_EQ(id.result, 1);
    EXPECT_EQ(id.sensorType, 2);
    EXPECT_STREQ(id.model, "LUMIQUAD QX V1.");
    EXPECT_EQ(std::string(id.firmware), sensor->FirmwareText());
    EXPECT_STREQ(id.name, "LUMIQUAD SIMULATOR");
    EXPECT_EQ(id.serialNumber, 4711);
    EXPECT_EQ(id.message, "");
    EXPECT_EQ(Seen(), (Requests{{ORDER_FIRMWARE, 0}, {ORDER_NAME, 0}}));
}

TEST_P(DeviceLayer, UnsupportedSensorIsRefusedWithTheProgramsMessage) {
    lqsim::SimConfig config;
    config.model = "unsupported";
    // Restarts the sensor with a model the program refuses. Open then links to this new sensor.
    StartSensor(config);
    Open();
    Identification id;
    EXPECT_EQ(IdentifySensor(a, &id), 0);
    EXPECT_EQ(id.result, 0);
    EXPECT_EQ(id.sensorType, 0);
    // rfind with position 0 can only match at the start, so this is a starts-with test on the
    // fixed prefix, with the firmware text following it.
    EXPECT_EQ(id.message.rfind("Lumiquad Talvern Kelvo doesn't support the connected sensor! "
                               "\nFirmware of connected sensor is: ",
                               0),
              0u)
        << id.message;
    // The refusal text is handed to AskConnection unchanged. The recording's default answer,
    // Offline, decides everything checked below.
    EXPECT_EQ(events.Of("AskConnection"), std::vector<std::string>{"AskConnection " + id.message});
    // Offline was the answer: the session went offline, and the name was never asked.
    EXPECT_EQ(events.Of("WentOffline").size(), 1u);
    EXPECT_EQ(a.s.connected, 0);
    EXPECT_EQ(a.s.transferTarget, TARGET_FILE);
    // The refusal comes straight after the firmware answer, so the name request never goes out.
    EXPECT_EQ(Seen(), (Requests{{ORDER_FIRMWARE, 0}}));
}

// A flag selects SendPara or GetPara, together with the transfer target and the exact requests
// that target must produce.
struct TransferCase {
    const char* name;
    bool send;
    uint16_t target;
    Requests requests;
};

// The EEPROM target adds a store after the writes or a load before the reads. The TARGET_FILE
// cases, named Ram here, move only the parameter block and the teach table.
const TransferCase kTransfers[] = {
    {"SendEeprom",
     true,
     TARGET_EEPROM,
     {{ORDER_WRITE, kArgParaBlock}, {ORDER_WRITE, kArgTeachTable}, {ORDER_STORE_EEPROM, 0}}},
    {"SendRam", true, TARGET_FILE, {{ORDER_WRITE, kArgParaBlock}, {ORDER_WRITE, kArgTeachTable}}},
    {"GetEeprom",
     false,
     TARGET_EEPROM,
     {{ORDER_LOAD_EEPROM, 0}, {ORDER_READ, kArgParaBlock}, {ORDER_READ, kArgTeachTable}}},
    {"GetRam", false, TARGET_FILE, {{ORDER_READ, kArgParaBlock}, {ORDER_READ, kArgTeachTable}}},
};

TEST_P(DeviceLayer, TransfersMakeEachTargetsRequestsAndMoveTheConfiguration) {
    // The sensor is not restarted between cases, but each case opens its own link and closes it at
    // the end, and Open clears the request log.
    for (const TransferCase& c : kTransfers) {
        SCOPED_TRACE(c.name);
        ParaBlock configured;
        TeachTable configuredTeach;
        Open();
        // Drops whatever an earlier case or the opening reported, so the comparisons below see
        // only this transfer's events.
        events.calls.clear();
        a.s.transferTarget = c.target;
        Configure(700);
        configured = a.para;
        configuredTeach = a.teach;
        if (!c.send) {
            // The sensor holds the configuration; the App starts from other values.
            sensor->SetRam(configured, configuredTeach);
            sensor->SetEeprom(configured, configuredTeach);
            // Keeps Seen() limited to the transfer itself. Configure(900) then makes a successful
            // read visible, because it has to turn 900 back into 700.
            sensor->ClearRequests();
            Configure(900);
        }
        const TransferResult r = c.send ? SendPara(a) : GetPara(a);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(Seen(), c.requests);
        EXPECT_EQ(events.Of("FailureReported"), std::vector<std::string>{});
        if (c.send) {
            // A send without plausibility resets reports zero counts. stored is true exactly for
            // the EEPROM target.
            EXPECT_EQ(r.paraCount, 0);
            EXPECT_EQ(r.teachCount, 0);
            EXPECT_EQ(r.stored, c.target == TARGET_EEPROM);
            EXPECT_EQ(sensor->Ram().w, configured.w);
            EXPECT_EQ(sensor->RamTeach()[0][0], 1234);
            // A send refreshes no view. A get, below, refreshes configuration, tolerances and
            // graphs in that order.
            EXPECT_EQ(events.calls, std::vector<std::string>{});
        } else {
            // eepromCount is 0 when the EEPROM was loaded and -1 when no load was requested at
            // all.
            EXPECT_EQ(r.eepromCount, c.target == TARGET_EEPROM ? 0 : -1);
            EXPECT_EQ(a.para.w, configured.w);
            EXPECT_EQ(a.teach[0][0], 1234);
            EXPECT_EQ(events.calls, (std::vector<std::string>{"ShowConfiguration", "ShowTolerances",
                                                              "ShowGraphs"}));
        }
        // Closes this case's link so the next case's Open starts from a closed link.
        DisconnectFromTCPServer(a);
        CloseCom(a, a.s.link.comPort);
    }
}

struct FailureCase {
    const char* name;
    lqsim::Fault fault;
    const char* text;
};

const FailureCase kFailures[] = {
    {"Silent", lqsim::Fault::Silent, kTextTimeout},
    {"BadHeader", lqsim::Fault::BadHeader, kTextBadHeader},
    {"BadData", lqsim::Fault::BadData, kTextBadData},
    {"InvalidOrder", lqsim::Fault::Error1, kTextInvalidOrder},
};

// Each fault hits the first read. The result, a single FailureReported with the matching text, the
// status text, and the cleared running and connected flags all have to agree.
TEST_P(DeviceLayer, AFailedExchangeRaisesTheReportAndTheResultSaysSo) {
    for (const FailureCase& c : kFailures) {
        SCOPED_TRACE(c.name);
        Open();
        events.calls.clear();
        // Set beforehand so the expectation below proves that the failure path clears it.
        a.s.running = 1;
        a.s.transferTarget = TARGET_FILE;
        // The first read, the parameter block's, fails.
        sensor->SetFault(c.fault);
        const TransferResult r = GetPara(a);
        // The fault is removed before the checks, so the next case's Open is not affected even if
        // a check fails.
        sensor->SetFault(lqsim::Fault::None);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(events.calls, std::vector<std::string>{std::string("FailureReported ") + c.text});
        EXPECT_STREQ(a.s.statusText, c.text);
        EXPECT_EQ(a.s.running, 0);
        EXPECT_EQ(a.s.connected, 0);
        DisconnectFromTCPServer(a);
        CloseCom(a, a.s.link.comPort);
    }
}

TEST_P(DeviceLayer, PlausibilityCountsReachTheCaller) {
    Open();
    sensor->SetPlausibility(3);
    Configure(700);
    a.s.transferTarget = TARGET_EEPROM;
    const TransferResult sent = SendPara(a);
    // Resets by the sensor leave ok true. The count comes back as 3 for both the block and the
    // teach table, and the EEPROM store still happens.
    EXPECT_TRUE(sent.ok);  // information, not a link failure
    EXPECT_EQ(sent.paraCount, 3);
    EXPECT_EQ(sent.teachCount, 3);
    EXPECT_TRUE(sent.stored);
    const std::string ram =
        "FailureReported INFO!\n3 PARAMETER IN RAM DID NOT PASS PLAUSIBILITY CHECK AND WERE SET "
        "TO DEFAULT VALUE!";
    // The send reports the RAM message twice, identically, as a FailureReported line, while the
    // get below reports its EEPROM message as InfoReported with two trailing newlines.
    EXPECT_EQ(events.calls, (std::vector<std::string>{ram, ram}));

    events.calls.clear();
    const TransferResult got = GetPara(a);
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(got.eepromCount, 3);
    EXPECT_EQ(events.calls,
              (std::vector<std::string>{
                  "InfoReported INFO!\n3 PARAMETER FROM EEPROM DID NOT PASS PLAUSIBILITY CHECK AND "
                  "WERE SET TO DEFAULT VALUE!\n\n",
                  "ShowConfiguration", "ShowTolerances", "ShowGraphs"}));
}

TEST_P(DeviceLayer, LiveLoopHandsEachRecordToTheFrontEndUntilItStops) {
    Open();
    // Clears running from inside the third ShowLiveRecord, which is how the test stops GetData
    // without a STOP press.
    struct StopAfterThree : RecordingEvents {
        App* app = nullptr;
        int seen = 0;
        void ShowLiveRecord(const LiveRecord& r) override {
            RecordingEvents::ShowLiveRecord(r);
            // Because running is cleared inside the callback, the loop sees it before the next
            // request, and exactly three live requests go out.
            if (++seen == 3) app->s.running = 0;
        }
    } live;
    live.app = &a;
    a.events = &live;
    EXPECT_TRUE(GetData(a));
    // Restored before the test body ends, because live goes out of scope while the App in the
    // fixture lives on until TearDown.
    a.events = &events;
    EXPECT_EQ(live.calls,
              (std::vector<std::string>{"ShowLiveRecord", "ShowGraphs", "ShowLiveRecord",
                                        "ShowGraphs", "ShowLiveRecord", "ShowGraphs"}));
    // Each record is followed by a graph refresh, and no fourth ORDER_LIVE reaches the sensor.
    EXPECT_EQ(Seen(), (Requests{{ORDER_LIVE, 0}, {ORDER_LIVE, 0}, {ORDER_LIVE, 0}}));
}

INSTANTIATE_TEST_SUITE_P(Transports, DeviceLayer,
                         testing::Values(Transport::Tcp, Transport::Serial), Name);

}  // namespace
}  // namespace lq::test
