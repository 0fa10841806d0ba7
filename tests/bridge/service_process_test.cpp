// lumiquad-bridge as a service, between a real Mosquitto broker and simulated
// sensors: what it tells the service manager, how SIGHUP reloads the
// configuration, Home Assistant discovery, and the bridge's own topics.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/un.h>

#include <atomic>
#include <set>
#include <string>

#include "tests/bridge/bridge_world.h"
#include "tests/bridge/json_schema.h"

namespace lq::bridge::test {
namespace {

// The reason the bridge puts in the last status of a sensor dropped from the file.
constexpr const char* kRemoved = "removed from the configuration";
// The seven fields announced for each sensor; each gets its own discovery config topic.
const char* const kFields[] = {"r", "g", "b", "x", "y", "int", "c_no"};

// Monotonic time in seconds, used to stamp notifications so the gaps between them can be measured.
double Seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Parses without throwing: with false as the third argument, invalid text gives a discarded value
// that is not an object, so Status yields an empty string instead of an exception.
json Parse(const std::string& text) {
    return json::parse(text, nullptr, false);
}

// A datagram socket standing in for systemd's notification socket: every
// message with the time it arrived.
class NotifySocket {
  public:
    // Binds a datagram socket at the path and starts a thread that collects every datagram; Bound
    // reports whether the bind worked, and the tests check it before handing the path to the
    // bridge.
    explicit NotifySocket(const std::string& path) : path_(path) {
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
        bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        reader_ = std::thread([this] { Read(); });
    }
    // Setting stop_ lets the reader leave its loop within one 50 ms poll, so the join returns, and
    // the socket is closed only after the thread is done with it.
    ~NotifySocket() {
        stop_ = true;
        reader_.join();
        close(fd_);
    }
    bool Bound() const { return bound_; }
    const std::string& Path() const { return path_; }

    // One datagram's text, with the monotonic second it was received.
    struct Message {
        std::string text;
        double at;
    };
    // Returns a copy taken under the lock, so callers can scan it while the reader goes on
    // appending.
    std::vector<Message> Messages() {
        std::lock_guard<std::mutex> lock(mu_);
        return messages_;
    }
    // The index of the first message from `from` on that holds `line`, or -1.
    int Find(const std::string& line, size_t from = 0) {
        // Wrapping both the message and the line in newlines matches whole lines only: READY=1 is
        // found in "STATUS=x\nREADY=1" but not in "READY=10".
        const std::vector<Message> all = Messages();
        for (size_t i = from; i < all.size(); ++i)
            if (("\n" + all[i].text + "\n").find("\n" + line + "\n") != std::string::npos)
                return static_cast<int>(i);
        return -1;
    }
    // Polls Find until the line shows up at or after index from, or until the seconds run out, and
    // returns its index or -1.
    int WaitFor(const std::string& line, size_t from, double seconds) {
        int at = -1;
        test::WaitFor([&] { return (at = Find(line, from)) >= 0; }, seconds);
        return at;
    }

  private:
    void Read() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // The 50 ms timeout keeps stop_ checked; a timeout or an error just goes round again.
            if (poll(&p, 1, 50) <= 0) continue;
            char buf[4096];
            const ssize_t n = recv(fd_, buf, sizeof buf, 0);
            // Empty or failed receives are dropped.
            if (n <= 0) continue;
            std::lock_guard<std::mutex> lock(mu_);
            messages_.push_back({std::string(buf, static_cast<size_t>(n)), Seconds()});
        }
    }

    std::string path_;
    int fd_ = -1;
    bool bound_ = false;
    std::atomic<bool> stop_{false};
    std::thread reader_;
    std::mutex mu_;
    std::vector<Message> messages_;
};

// The parts of the bridge's configuration that the tests vary: which sensors, and whether
// discovery and commands are on.
struct Options {
    std::vector<int> sensors;  // indexes into the farm, in the order of the file
    bool homeassistant = false;
    bool commands = false;
};

class BridgeService : public BridgeWorld {
  protected:
    BridgeService() : BridgeWorld(4, "#") {}
    // The schemas are read from the bridge's README, so payloads are checked against the
    // documented formats.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(BridgeWorld::SetUp());
        schemas_ = SchemasFromReadme(LQ_SOURCE_DIR "/bridge/README.md");
    }

    // Builds the ini text: the broker at the test broker's port with keepalive 5, the two switches
    // as on or off, then one [sensor <label>] section per listed index, in the given order, with
    // its TCP address and rate 20.
    std::string Config(const Options& o) {
        std::string ini = "[broker]\nhost = 127.0.0.1\nport = " + std::to_string(broker_.Port()) +
                          "\nkeepalive = 5\n[bridge]\ncommands = " + (o.commands ? "on" : "off") +
                          "\nhomeassistant = " + (o.homeassistant ? "on" : "off") + "\n";
        for (int i : o.sensors)
            ini += "[sensor " + Label(i) +
                   "]\naddress = tcp 127.0.0.1:" + std::to_string(farm_.Server(i).Port()) +
                   "\nrate = 20\n";
        return ini;
    }
    void WriteConfig(const Options& o) { WriteWhole(dir_.File("bridge.ini"), Config(o)); }
    // The env entries go to bridge_.Start together with the binary, the config path and the log
    // file.
    void StartBridge(const Options& o, const std::vector<std::string>& env = {}) {
        WriteConfig(o);
        ASSERT_TRUE(
            bridge_.Start({BridgePath(), dir_.File("bridge.ini")}, dir_.File("bridge.log"), env));
    }
    // waitpid with WNOHANG returns 0 while the child has not exited, so this is true only while
    // the bridge is running.
    bool BridgeRunning() { return waitpid(bridge_.Pid(), nullptr, WNOHANG) == 0; }

    // Discovery topic for one field of sensor i; its device part is 1000 + i, so sensor 2's r
    // field gives homeassistant/sensor/lumiquad_1002/r/config.
    static std::string Discovery(int i, const char* field) {
        return "homeassistant/sensor/lumiquad_" + std::to_string(1000 + i) + "/" + field +
               "/config";
    }
    static constexpr const char* kBridgeDiscovery =
        "homeassistant/sensor/lumiquad_bridge_lumiquad-bridge/sensors_online/config";

    // The status field of sensor i's last status payload; an empty or unparsable payload gives an
    // empty string.
    std::string Status(int i) {
        const json s = Parse(sub_->Last(Topic(i, "status")));
        return s.is_object() ? s.value("status", "") : "";
    }
    // Waits up to 30 s until sensor i is online and has published at least `records` more live
    // payloads than when the wait began; on failure it prints the label and the bridge log.
    void WaitLive(int i, size_t records = 3) {
        const size_t from = sub_->Count(Topic(i, "live"));
        ASSERT_TRUE(WaitFor(
            [&] {
                return Status(i) == "online" && sub_->Count(Topic(i, "live")) >= from + records;
            },
            30))
            << Label(i) << "\n"
            << Log();
    }
    // Overlapping matches are counted too, since each search resumes one character after the
    // previous hit.
    size_t Occurrences(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }
    // Sessions the broker accepted for a client id.
    size_t BrokerSessions(const std::string& clientId) {
        // Counts each place in the broker's log that holds " as <id> (", so a second session of
        // the same client raises the count.
        return Occurrences(ReadWhole(dir_.File("mosquitto.log")), " as " + clientId + " (");
    }
    // Every payload seen on `topic` is valid against the schema `name`
    // (empty payloads, which clear a retained topic, are passed over).
    void ExpectAllValid(const std::string& topic, const std::string& name) {
        ASSERT_TRUE(schemas_.count(name)) << "no schema " << name << " in bridge/README.md";
        for (const std::string& p : sub_->Topic(topic).payloads)
            if (!p.empty()) {
                EXPECT_EQ(ValidateText(schemas_[name], p), "") << topic;
            }
    }

    // Schema documents by name, filled in by SetUp.
    std::map<std::string, json> schemas_;
};

TEST_F(BridgeService, TheServiceManagerIsToldReadyWatchdogReloadingAndStopping) {
    // The bridge's notifications reach this socket through NOTIFY_SOCKET.
    NotifySocket notify(dir_.File("notify"));
    ASSERT_TRUE(notify.Bound());
    // A watchdog of 3 s: a keep-alive every 1.5 s.
    StartBridge({{0, 1}},
                {"NOTIFY_SOCKET=" + notify.Path(), "WATCHDOG_USEC=3000000", "WATCHDOG_PID"});
    // Index 0 means READY=1 is the very first message received.
    ASSERT_EQ(notify.WaitFor("READY=1", 0, 30), 0) << "READY=1 comes first\n" << Log();
    WaitLive(0);
    WaitLive(1);
    EXPECT_GE(notify.WaitFor("STATUS=2 of 2 sensors online", 0, 30), 0) << Log();

    // Keep-alives at half the interval: never early, never later than systemd allows.
    std::vector<double> pings;
    // Collects the arrival times of WATCHDOG=1 messages until five have come; with WATCHDOG_USEC
    // at 3000000 (3 s), the expected spacing is 1.5 s.
    ASSERT_TRUE(WaitFor(
        [&] {
            pings.clear();
            for (const auto& m : notify.Messages())
                if (m.text == "WATCHDOG=1") pings.push_back(m.at);
            return pings.size() >= 5;
        },
        30));
    // Each gap must lie between 1.4 s, which is 0.1 s below the half interval, and 3.0 s, the full
    // watchdog interval.
    for (size_t i = 1; i < pings.size(); ++i) {
        EXPECT_GE(pings[i] - pings[i - 1], 1.4) << "keep-alive " << i;
        EXPECT_LE(pings[i] - pings[i - 1], 3.0) << "keep-alive " << i;
    }

    // Only messages from this index on count, so the READY=1 sent at start cannot satisfy the
    // waits below.
    const size_t before = notify.Messages().size();
    kill(bridge_.Pid(), SIGHUP);
    const int reloading = notify.WaitFor("RELOADING=1", before, 30);
    ASSERT_GE(reloading, 0) << Log();
    // The reload message carries a monotonic timestamp.
    EXPECT_NE(notify.Messages()[static_cast<size_t>(reloading)].text.find("MONOTONIC_USEC="),
              std::string::npos);
    // A new READY=1 must come after the reload message, at a higher index.
    EXPECT_GT(notify.WaitFor("READY=1", static_cast<size_t>(reloading) + 1, 30), reloading);

    const size_t beforeStop = notify.Messages().size();
    EXPECT_EQ(bridge_.Stop(SIGTERM, 20), 0) << Log();
    EXPECT_GE(notify.WaitFor("STOPPING=1", beforeStop, 10), 0);
    // After a clean stop the bridge's state topic reads offline.
    EXPECT_TRUE(WaitFor([&] { return sub_->Last("lumiquad/bridge/state") == "offline"; }, 10));
}

TEST_F(BridgeService, WithoutNotifySocketTheBridgeRunsAsBefore) {
    // A watchdog interval alone (no socket to send to) must not disturb anything.
    StartBridge({{0}}, {"NOTIFY_SOCKET", "WATCHDOG_USEC=100000", "WATCHDOG_PID"});
    // Twenty live records show the bridge kept working through many watchdog intervals of 0.1 s.
    WaitLive(0, 20);
    EXPECT_TRUE(BridgeRunning());
    EXPECT_EQ(bridge_.Stop(SIGTERM, 20), 0) << Log();
}

TEST_F(BridgeService, ReloadKeepsUnchangedSensorsStartsAddedOnesAndRetiresRemovedOnes) {
    StartBridge({{0, 1, 2}});
    for (int i : {0, 1, 2}) WaitLive(i);
    // For each sensor, taken before the reload: its server's connection count, the number of
    // status payloads seen, and its client's broker sessions.
    int links[3];
    size_t statuses[3], sessions[3];
    for (int i : {0, 1, 2}) {
        links[i] = farm_.Server(i).Connections();
        statuses[i] = sub_->Count(Topic(i, "status"));
        sessions[i] = BrokerSessions("lumiquad-bridge-" + Label(i));
        ASSERT_EQ(sessions[i], 1u);
    }
    // s1 and s0 change places in the file but not in content; s2 goes, s3 comes.
    WriteConfig({{1, 0, 3}});
    kill(bridge_.Pid(), SIGHUP);

    // s3 must come online, and s2's status must end with an empty payload, which clears the
    // retained topic.
    WaitLive(3);
    ASSERT_TRUE(WaitFor(
        [&] {
            const TopicLog s2 = sub_->Topic(Topic(2, "status"));
            return s2.payloads.size() >= 2 && s2.payloads.back().empty();
        },
        30))
        << Log();
    const TopicLog s2 = sub_->Topic(Topic(2, "status"));
    // The payload before the clearing one is s2's final status: offline, with the removal reason.
    const json last = Parse(s2.payloads[s2.payloads.size() - 2]);
    EXPECT_EQ(last.value("status", ""), "offline");
    EXPECT_EQ(last.value("reason", ""), kRemoved);
    EXPECT_TRUE(WaitFor([&] { return sub_->Last(Topic(2, "config")).empty(); }, 10));
    // The bridge also drops its link to s2's simulated sensor.
    EXPECT_TRUE(WaitFor([&] { return !farm_.Server(2).HasClient(); }, 10));

    // The kept ones went on as if nothing happened.
    for (int i : {0, 1}) {
        // A kept sensor must neither reconnect to its sensor or to the broker nor publish a new
        // status, so all three counts equal those taken before the reload.
        WaitLive(i, 10);
        EXPECT_EQ(farm_.Server(i).Connections(), links[i]) << Label(i);
        EXPECT_EQ(sub_->Count(Topic(i, "status")), statuses[i]) << Label(i);
        EXPECT_EQ(BrokerSessions("lumiquad-bridge-" + Label(i)), sessions[i]) << Label(i);
    }
    // A subscriber that comes now finds nothing retained of s2.
    Subscriber late(broker_.Port(), "lumiquad/#");
    ASSERT_TRUE(late.WaitConnected());
    ASSERT_TRUE(WaitFor([&] { return late.Count(Topic(3, "config")) > 0; }, 10));
    EXPECT_EQ(late.Count(Topic(2, "status")), 0u);
    EXPECT_EQ(late.Count(Topic(2, "config")), 0u);
    const std::string log = Log();
    EXPECT_NE(log.find("s2: removed from the configuration"), std::string::npos) << log;
    EXPECT_NE(log.find("s3: added"), std::string::npos) << log;
    EXPECT_EQ(bridge_.Stop(SIGTERM, 20), 0) << Log();
}

TEST_F(BridgeService, ABrokenFileIsLoggedWithItsLineAndTheRunningConfigurationStays) {
    StartBridge({{0, 1}});
    WaitLive(0);
    WaitLive(1);
    // s0's connection count before the bad reload, to show its link is not reopened.
    const int links = farm_.Server(0).Connections();
    // Line 11 of the new file holds the mistake; its other changes must not apply.
    std::string broken = Config({{0}});
    broken += "colour = red\n";
    WriteWhole(dir_.File("bridge.ini"), broken);
    kill(bridge_.Pid(), SIGHUP);
    ASSERT_TRUE(WaitFor([&] { return Log().find("reload refused") != std::string::npos; }, 30))
        << Log();
    // The log names the file, the line and the key.
    EXPECT_NE(Log().find(dir_.File("bridge.ini") + ":11: unknown key 'colour' in [sensor s0]"),
              std::string::npos)
        << Log();
    EXPECT_TRUE(BridgeRunning());
    WaitLive(0, 10);
    WaitLive(1, 10);
    EXPECT_EQ(farm_.Server(0).Connections(), links);
    // Every status s1 ever published says online: the refused reload did not retire it, even
    // briefly.
    for (const std::string& s : sub_->Topic(Topic(1, "status")).payloads)
        EXPECT_EQ(Parse(s).value("status", ""), "online") << s;

    // The next good file is taken.
    WriteConfig({{0}});
    kill(bridge_.Pid(), SIGHUP);
    // Once a good file without s1 loads, its status is cleared with an empty payload.
    EXPECT_TRUE(WaitFor([&] { return sub_->Last(Topic(1, "status")).empty(); }, 30)) << Log();
    EXPECT_EQ(bridge_.Stop(SIGTERM, 20), 0) << Log();
}

TEST_F(BridgeService, HomeAssistantFindsThreeSensorsAgainAfterItsRestartAndLosesARemovedOne) {
    ASSERT_TRUE(schemas_.count("discovery-sensor") && schemas_.count("discovery-bridge"));
    StartBridge({{0, 1, 2}, true});
    // True once the bridge's own discovery and all seven fields of each given sensor have each
    // been published at least `times` times.
    auto allPublished = [&](const std::vector<int>& sensors, size_t times) {
        if (sub_->Count(kBridgeDiscovery) < times) return false;
        for (int i : sensors)
            for (const char* f : kFields)
                if (sub_->Count(Discovery(i, f)) < times) return false;
        return true;
    };
    ASSERT_TRUE(WaitFor([&] { return allPublished({0, 1, 2}, 1); }, 30)) << Log();

    EXPECT_EQ(ValidateText(schemas_["discovery-bridge"], sub_->Last(kBridgeDiscovery)), "");
    // The bridge's device identifier, which every sensor entity must name as its via_device.
    const std::string bridgeId = Parse(sub_->Last(kBridgeDiscovery))["device"]["identifiers"][0];
    std::set<std::string> uniqueIds{Parse(sub_->Last(kBridgeDiscovery))["unique_id"]};
    for (int i : {0, 1, 2}) {
        for (const char* f : kFields) {
            const std::string text = sub_->Last(Discovery(i, f));
            ASSERT_EQ(ValidateText(schemas_["discovery-sensor"], text), "");
            const json e = Parse(text);
            uniqueIds.insert(e["unique_id"].get<std::string>());
            EXPECT_EQ(e["state_topic"], Topic(i, "live"));
            EXPECT_EQ(e["device"]["identifiers"][0], "lumiquad_" + std::to_string(1000 + i));
            EXPECT_EQ(e["device"]["name"], Label(i));
            EXPECT_EQ(e["device"]["model"], "LUMIQUAD QX V1.");
            EXPECT_EQ(e["device"]["sw_version"], farm_.Sensor(i).FirmwareText());
            EXPECT_EQ(e["device"]["via_device"], bridgeId);
            EXPECT_EQ(e["availability"][0]["topic"], "lumiquad/bridge/state");
            EXPECT_EQ(e["availability"][1]["topic"], Topic(i, "status"));
        }
    }
    // 3 sensors times 7 fields, plus the bridge's entity, gives 22 distinct unique ids.
    EXPECT_EQ(uniqueIds.size(), 3 * std::size(kFields) + 1);

    // Home Assistant restarts: everything is announced again.
    sub_->Publish("homeassistant/status", "online");
    EXPECT_TRUE(WaitFor([&] { return allPublished({0, 1, 2}, 2); }, 30)) << Log();

    // s1 leaves the configuration: its device goes.
    WriteConfig({{0, 2}, true});
    kill(bridge_.Pid(), SIGHUP);
    for (const char* f : kFields)
        EXPECT_TRUE(WaitFor(
            [&] {
                // Three publications are expected: the first, the one after the restart, and an
                // empty one that removes the retained entity.
                return sub_->Count(Discovery(1, f)) == 3 && sub_->Last(Discovery(1, f)).empty();
            },
            30))
            << f << "\n"
            << Log();
    // A late subscriber sees only retained discovery: s0, s2 and the bridge, but nothing of s1.
    Subscriber late(broker_.Port(), "homeassistant/#");
    ASSERT_TRUE(late.WaitConnected());
    ASSERT_TRUE(WaitFor(
        [&] {
            for (int i : {0, 2})
                for (const char* f : kFields)
                    if (late.Count(Discovery(i, f)) == 0) return false;
            return late.Count(kBridgeDiscovery) > 0;
        },
        10));
    for (const char* f : kFields) {
        EXPECT_EQ(late.Count(Discovery(1, f)), 0u) << f;
        // The last s0 entry this subscriber got is marked retained.
        EXPECT_TRUE(late.Topic(Discovery(0, f)).retained.back()) << f;
    }
    EXPECT_EQ(bridge_.Stop(SIGTERM, 20), 0) << Log();
}

TEST_F(BridgeService, StateAndHealthTopicsAndEveryPayloadFollowItsSchema) {
    // Commands on, discovery off.
    StartBridge({{0, 1}, false, true});
    WaitLive(0);
    WaitLive(1);
    ASSERT_TRUE(WaitFor([&] { return sub_->Count("lumiquad/bridge/health") >= 1; }, 10));
    // The first health payload is kept so that the second one's uptime can be compared with it.
    const json first = Parse(sub_->Topic("lumiquad/bridge/health").payloads[0]);
    {
        // This subscriber connects after the bridge went online, so it can see the state only
        // because it is retained.
        Subscriber late(broker_.Port(), "lumiquad/bridge/state");
        ASSERT_TRUE(late.WaitConnected());
        ASSERT_TRUE(WaitFor([&] { return late.Count("lumiquad/bridge/state") > 0; }, 10));
        EXPECT_EQ(late.Last("lumiquad/bridge/state"), "online");
        EXPECT_TRUE(late.Topic("lumiquad/bridge/state").retained.back());
    }
    // One command carried out, one payload turned down.
    const std::string freq = R"({"id":"f1"})";
    EXPECT_EQ(ValidateText(schemas_["cmd-freq"], freq), "");
    sub_->Publish(Topic(0, "cmd/freq"), freq);
    sub_->Publish(Topic(0, "cmd/nosuch"), R"({"id":"n1"})");
    ASSERT_TRUE(WaitFor([&] { return sub_->Count(Topic(0, "reply")) >= 2; }, 30)) << Log();

    // The next health comes 30 s after the first.
    ASSERT_TRUE(WaitFor([&] { return sub_->Count("lumiquad/bridge/health") >= 2; }, 45));
    const json h = Parse(sub_->Topic("lumiquad/bridge/health").payloads[1]);
    // The check allows one second less than the 30 s interval between the two uptimes.
    EXPECT_GE(h["uptime"].get<int64_t>() - first["uptime"].get<int64_t>(), 29) << h << first;
    EXPECT_EQ(h["sensors_online"], 2);
    EXPECT_EQ(h["sensors_offline"], 0);
    EXPECT_EQ(h["commands_carried_out"], 1);
    EXPECT_EQ(h["payloads_refused"], 1);
    EXPECT_EQ(h["sensor_reconnects"], 0);
    EXPECT_EQ(h["broker_reconnects"], 0);
    // The check allows records that were read but not published, never the reverse.
    EXPECT_GE(h["records_read"].get<int64_t>(), h["records_published"].get<int64_t>());
    EXPECT_GT(h["records_published"].get<int64_t>(), 0);

    for (int i : {0, 1}) {
        ExpectAllValid(Topic(i, "status"), "status");
        ExpectAllValid(Topic(i, "live"), "live");
        ExpectAllValid(Topic(i, "config"), "config");
    }
    ExpectAllValid(Topic(0, "reply"), "reply");
    ExpectAllValid("lumiquad/bridge/health", "health");

    // A bridge that vanishes is reported by the broker (keepalive 5 s).
    bridge_.Kill(SIGKILL);
    EXPECT_TRUE(WaitFor([&] { return sub_->Last("lumiquad/bridge/state") == "offline"; }, 30));
}

}  // namespace
}  // namespace lq::bridge::test
