// The bridge's sensor link against a simulated sensor over TCP: what each
// operation reports to the worker, without a broker.
#include "bridge/sensor_link.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "bridge/fibers.h"
#include "link/link.h"
#include "session/sensor_address.h"
#include "sim/simulator.h"

namespace lq::bridge {
namespace {

// Each test builds its own simulated sensor behind a local TCP server and a SensorLink aimed at
// it; Start must run before any member is used, since all three pointers stay null until then.
class SensorLinkTest : public ::testing::Test {
  protected:
    // The server picks its own port, so the address text is built from Port() only after Start()
    // succeeds; a parse failure prints the parser's error text.
    void Start(lqsim::SimConfig config = {}) {
        sensor = std::make_unique<lqsim::Sensor>(config);
        server = std::make_unique<lqsim::TcpServer>(*sensor);
        ASSERT_TRUE(server->Start());
        SensorAddress address;
        std::string error;
        ASSERT_TRUE(
            ParseSensorAddress("tcp 127.0.0.1:" + std::to_string(server->Port()), address, error))
            << error;
        link = std::make_unique<SensorLink>(address);
    }

    std::unique_ptr<lqsim::Sensor> sensor;
    std::unique_ptr<lqsim::TcpServer> server;
    std::unique_ptr<SensorLink> link;
    // Filled in by Connect and then checked field by field by the tests.
    SensorIdentity id;
};

TEST_F(SensorLinkTest, ConnectIdentifiesAndTransfersReportNothingWhenAllIsWell) {
    Start();
    const Outcome c = link->Connect(id);
    ASSERT_FALSE(c.failed) << c.failure;
    EXPECT_TRUE(c.messages.empty());
    EXPECT_EQ(id.model, "LUMIQUAD QX V1.");
    // Only a prefix is compared: the identity may hold fewer characters than the simulator's
    // firmware text.
    EXPECT_EQ(id.firmware, sensor->FirmwareText().substr(0, id.firmware.size()));
    EXPECT_EQ(id.name, "LUMIQUAD SIMULATOR");
    EXPECT_EQ(id.serial, 4711u);
    EXPECT_NE(id.sensorType, 0);

    ParaBlock para;
    TeachTable teach;
    ASSERT_FALSE(link->Get(false, para, teach).failed);
    EXPECT_EQ(para.w, sensor->Ram().w);
    // Toggling the first value between 500 and 600 makes the sent block differ from what the
    // sensor holds, so the send really writes something.
    para[0] = static_cast<uint16_t>(para[0] == 500 ? 600 : 500);
    SendCounts counts;
    const Outcome s = link->Send(para, teach, false, counts);
    ASSERT_FALSE(s.failed) << s.failure;
    EXPECT_TRUE(s.messages.empty());
    // With plausibility left at its default, both counts stay zero and the send produces no
    // message.
    EXPECT_EQ(counts.parameterBlock, 0u);
    EXPECT_EQ(counts.teachTable, 0u);
    EXPECT_EQ(sensor->Ram().w, para.w);
}

// The sensor's plausibility counts come through the failure report, but they
// are results: the operation succeeds, the texts are its messages and the
// link stays usable.
TEST_F(SensorLinkTest, PlausibilityCountsAreResultsNotFailures) {
    Start();
    ASSERT_FALSE(link->Connect(id).failed);
    // From here the simulator reports 3, which the link turns into a count of 3 for the block and
    // for the table, and into two message texts.
    sensor->SetPlausibility(3);
    ParaBlock para = sensor->Ram();
    TeachTable teach;
    SendCounts counts;
    const Outcome s = link->Send(para, teach, false, counts);
    ASSERT_FALSE(s.failed) << s.failure;
    EXPECT_EQ(counts.parameterBlock, 3u);
    EXPECT_EQ(counts.teachTable, 3u);
    ASSERT_EQ(s.messages.size(), 2u);
    // rfind(prefix, 0) == 0 is a starts-with test, so only the opening of the message is fixed.
    EXPECT_EQ(s.messages[0].rfind("INFO!\n3 PARAMETER IN RAM", 0), 0u) << s.messages[0];

    const Outcome g = link->Get(true, para, teach);
    ASSERT_FALSE(g.failed) << g.failure;
    ASSERT_EQ(g.messages.size(), 1u);
    EXPECT_EQ(g.messages[0].rfind("INFO!\n3 PARAMETER FROM EEPROM", 0), 0u) << g.messages[0];

    LiveRecord record;
    // A live read after operations that carried counts shows the link is still usable.
    EXPECT_FALSE(link->Live(record).failed);
}

TEST_F(SensorLinkTest, ASilentSensorFailsWithTheTimeOutTextAndCanBeConnectedAgain) {
    Start();
    ASSERT_FALSE(link->Connect(id).failed);
    sensor->SetFault(lqsim::Fault::Silent);
    LiveRecord record;
    const Outcome o = link->Live(record);
    // With no answer the operation fails, and the timeout text is both its failure and its only
    // message.
    EXPECT_TRUE(o.failed);
    EXPECT_EQ(o.failure, kTextTimeout);
    ASSERT_EQ(o.messages.size(), 1u);
    EXPECT_EQ(o.messages[0], kTextTimeout);

    sensor->SetFault(lqsim::Fault::None);
    // The same link object connects again once the fault is cleared; no new link is built.
    const Outcome again = link->Connect(id);
    EXPECT_FALSE(again.failed) << again.failure;
    EXPECT_FALSE(link->Live(record).failed);
}

TEST_F(SensorLinkTest, AnUnsupportedSensorFailsWithTheProgramsMessage) {
    lqsim::SimConfig config;
    config.model = "unsupported";
    Start(config);
    const Outcome o = link->Connect(id);
    EXPECT_TRUE(o.failed);
    // Only the start of the failure text is fixed, while the single message must repeat the whole
    // failure text.
    EXPECT_EQ(o.failure.rfind("Lumiquad Talvern Kelvo doesn't support the connected sensor!", 0),
              0u)
        << o.failure;
    ASSERT_EQ(o.messages.size(), 1u);
    EXPECT_EQ(o.messages[0], o.failure);
}

// A link that does not open: the program's text, then the address and the
// system's reason; a serial address opens its device by path.
TEST(SensorLinkAddress, FailuresNameTheCauseAndSerialPathsOpen) {
    int port = 0;
    {
        lqsim::Sensor gone;
        lqsim::TcpServer server(gone);
        ASSERT_TRUE(server.Start());
        port = server.Port();
    }
    SensorAddress address;
    std::string error;
    const std::string host = "127.0.0.1:" + std::to_string(port);
    ASSERT_TRUE(ParseSensorAddress("tcp " + host, address, error)) << error;
    SensorIdentity id;
    Outcome o = SensorLink(address).Connect(id);
    EXPECT_TRUE(o.failed);
    EXPECT_EQ(o.failure, std::string(TcpErrorText(-4)) + "\ncannot connect to " + host +
                             ": connection refused");

    lqsim::Sensor sensor;
    lqsim::PtyServer pty(sensor);
    ASSERT_TRUE(pty.Start());
    // The same parser takes a serial device path and the rate 921600; the pseudo-terminal's path
    // leads to a second simulated sensor.
    ASSERT_TRUE(ParseSensorAddress("serial " + pty.SlavePath() + " 921600", address, error));
    o = SensorLink(address).Connect(id);
    EXPECT_FALSE(o.failed) << o.failure;
    EXPECT_EQ(id.model, "LUMIQUAD QX V1.");
}

// The bridge runs each link on a fiber: every operation goes through the
// fiber's event loop, over TCP and over a serial line, while another fiber
// of the same thread keeps running.
TEST(SensorLinkOnAFiber, EveryOperationWorksOverTcpAndASerialLine) {
    lqsim::Sensor tcpSensor, serialSensor;
    lqsim::TcpServer server(tcpSensor);
    lqsim::PtyServer pty(serialSensor);
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(pty.Start());
    // Each address is paired with the sensor behind it, so the RAM that sensor ends with can be
    // checked after the send.
    const std::vector<std::pair<std::string, lqsim::Sensor*>> links = {
        {"tcp 127.0.0.1:" + std::to_string(server.Port()), &tcpSensor},
        {"serial " + pty.SlavePath() + " 921600", &serialSensor}};
    // Both fibers run on this scheduler and share its thread.
    FiberScheduler scheduler(0.002);
    std::atomic<bool> done{false};
    std::atomic<int> ticks{0};
    // The ticker counts its wake-ups until done is set; it can only advance while a link fiber
    // gives up the thread as it waits.
    auto ticker = scheduler.Spawn([&] {
        FiberLoop loop;
        while (!done) {
            loop.Sleep(1);
            ++ticks;
        }
    });
    for (const auto& [text, sensor] : links) {
        SCOPED_TRACE(text);
        SensorAddress address;
        std::string error;
        ASSERT_TRUE(ParseSensorAddress(text, address, error)) << error;
        std::vector<std::string> failures;
        SensorIdentity id;
        ParaBlock sent;
        ParaBlock read;
        int lives = 0;
        double hz = 0;
        // ticks is read before the link fiber starts and again after its last operation, so
        // ticksDuring counts only the ticks during this link's work.
        const int ticksBefore = ticks;
        int ticksDuring = 0;
        auto f = scheduler.Spawn([&] {
            // Built with a FiberLoop, the link waits through the fiber's event loop instead of
            // blocking the shared thread.
            SensorLink link(address, std::make_unique<FiberLoop>());
            // Records each failure text and tells the caller whether to go on; a failed Connect,
            // Get or Send ends the fiber early.
            auto check = [&](const Outcome& o) {
                if (o.failed) failures.push_back(o.failure);
                return !o.failed;
            };
            TeachTable teach;
            if (!check(link.Connect(id)) || !check(link.Get(false, sent, teach))) return;
            sent[0] = static_cast<uint16_t>(sent[0] == 500 ? 600 : 500);
            SendCounts counts;
            if (!check(link.Send(sent, teach, false, counts))) return;
            if (!check(link.Get(false, read, teach))) return;
            for (int i = 0; i < 3; ++i) {
                LiveRecord r;
                if (check(link.Live(r))) ++lives;
            }
            std::string shown;
            check(link.Freq(hz, shown));
            ticksDuring = ticks - ticksBefore;
        });
        f->Join();
        // failures.front() is evaluated only when the expectation fails, which means the list has
        // an entry.
        EXPECT_TRUE(failures.empty()) << failures.front();
        EXPECT_EQ(id.model, "LUMIQUAD QX V1.");
        // Reading back after the send must give the block that was sent, and the simulator's RAM
        // must hold it too.
        EXPECT_EQ(read.w, sent.w);
        EXPECT_EQ(sensor->Ram().w, sent.w);
        EXPECT_EQ(lives, 3);
        EXPECT_GT(hz, 0);
        // A positive count shows the ticker ran while this link was waiting for its sensor.
        EXPECT_GT(ticksDuring, 0) << "the other fiber did not run meanwhile";
    }
    // The ticker stops only after both links are done, and its fiber is then joined.
    done = true;
    ticker->Join();
}

}  // namespace
}  // namespace lq::bridge
