// lumiquad-bridge as a process between a real Mosquitto broker and five
// simulated sensors: what it publishes, how it rides out a silent sensor and
// a lost broker, its commands, and how it stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "bridge/messages.h"
#include "tests/bridge/bridge_world.h"

namespace lq::bridge::test {
namespace {

constexpr int kSensors = 5;
// The offline reason exactly as published. In the log the line breaks are gone, as the search for
// the one-line form below expects.
constexpr const char* kTimeoutText =
    "TIMEOUT! \nNO DATA RECEIVED! \nCOMMUNICATION ERROR! \nCHECK POWER SUPPLY AND COM SETTINGS. "
    "\nTRY TO CONNECT AGAIN!";

// A TCP listener on a free loopback port that nobody accepts from.
struct Listener {
    // A zeroed sockaddr_in has port 0, so bind lets the kernel pick a free port. getsockname then
    // writes the chosen port back into a for Port() and for connect.
    explicit Listener(int backlog) {
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // ok is false if socket, bind or listen failed. Callers assert it before using the
        // listener.
        ok = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
             listen(fd, backlog) == 0;
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    }
    ~Listener() { close(fd); }
    int Port() const { return ntohs(a.sin_port); }

    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    bool ok = false;
};

class BridgeProcess : public BridgeWorld {
  protected:
    BridgeProcess() : BridgeWorld(kSensors, "lumiquad/#") {}

    // `lines(i)`: the settings of sensor i besides its address.
    void StartBridge(bool commands, const std::function<std::string(int)>& lines = {}) {
        // One [broker] section, one [bridge] section with commands on or off, and a [sensor]
        // section per simulated sensor at its loopback port. lines(i) replaces the default "rate =
        // 20".
        std::string ini = "[broker]\nhost = 127.0.0.1\nport = " + std::to_string(broker_.Port()) +
                          "\nkeepalive = 5\n[bridge]\ncommands = " + (commands ? "on" : "off") +
                          "\n";
        for (int i = 0; i < farm_.Size(); ++i)
            ini += "[sensor " + Label(i) +
                   "]\naddress = tcp 127.0.0.1:" + std::to_string(farm_.Server(i).Port()) + "\n" +
                   (lines ? lines(i) : std::string("rate = 20\n"));
        WriteWhole(dir_.File("bridge.ini"), ini);
        ASSERT_TRUE(
            bridge_.Start({BridgePath(), dir_.File("bridge.ini")}, dir_.File("bridge.log")));
    }

    // Reads the status member of the last payload seen on sensor i's status topic.
    std::string Status(int i) { return Member(sub_->Last(Topic(i, "status")), "status"); }

    // Every sensor online and sending live records.
    void WaitAllLive() {
        for (int i = 0; i < farm_.Size(); ++i) {
            ASSERT_TRUE(WaitFor(
                [&] { return Status(i) == "online" && sub_->Count(Topic(i, "live")) >= 3; }, 30))
                << Label(i) << "\n"
                << Log();
        }
    }

    // The reply that carries `id`, after waiting for it.
    std::string Reply(int i, const std::string& id) {
        // Scans every reply seen for sensor i and keeps the last one whose id matches. If none
        // arrives in time it returns an empty string, which callers assert against.
        std::string found;
        WaitFor(
            [&] {
                for (const std::string& p : sub_->Topic(Topic(i, "reply")).payloads)
                    if (Member(p, "id") == id) found = p;
                return !found.empty();
            },
            30);
        return found;
    }
};

TEST_F(BridgeProcess, EverySensorOnlineWithItsIdentityConfigAndLiveRecords) {
    StartBridge(false);
    WaitAllLive();
    for (int i = 0; i < kSensors; ++i) {
        const std::string status = sub_->Last(Topic(i, "status"));
        EXPECT_EQ(Member(status, "model"), "LUMIQUAD QX V1.") << status;
        EXPECT_EQ(Member(status, "name"), "SENSOR " + std::to_string(i)) << status;
        // Sensor i is expected to report serial 1000 + i.
        EXPECT_EQ(Member(status, "serial"), std::to_string(1000 + i)) << status;
        EXPECT_EQ(Member(status, "firmware"), farm_.Sensor(i).FirmwareText()) << status;
        // The configuration is the sensor's RAM.
        Json config;
        std::string error;
        ASSERT_TRUE(ReadJson(sub_->Last(Topic(i, "config")), config, error)) << error;
        ParaBlock para;
        TeachTable teach;
        ASSERT_TRUE(ConfigFromJson(config, para, teach, error)) << error;
        // The published config must equal the sensor's RAM word for word, for the parameters and
        // for every teach vector.
        EXPECT_EQ(para.w, farm_.Sensor(i).Ram().w);
        for (int v = 0; v < kSensorTeachVectors; ++v)
            EXPECT_EQ(teach[v].w, farm_.Sensor(i).RamTeach()[v].w);
        // Live records carry all their fields.
        const std::string live = sub_->Last(Topic(i, "live"));
        for (const char* key : {"R", "G", "B", "X", "Y", "INT", "C-No"})
            EXPECT_FALSE(Member(live, key).empty()) << key << " in " << live;
        // Only the length of an ISO 8601 UTC stamp with milliseconds is compared, not its value.
        EXPECT_EQ(Member(live, "time").size(), std::string("2026-12-11T16:20:13.123Z").size())
            << live;
    }
    // A subscriber that comes later finds status and config retained.
    Subscriber late(broker_.Port(), "lumiquad/+/status");
    ASSERT_TRUE(late.WaitConnected());
    ASSERT_TRUE(WaitFor([&] { return late.Count(Topic(kSensors - 1, "status")) > 0; }, 10));
    // The last status message delivered to the late subscriber must carry the retained flag.
    EXPECT_TRUE(late.Topic(Topic(kSensors - 1, "status")).retained.back());
}

TEST_F(BridgeProcess,
       SilentSensorGoesOfflineWithTheTimeOutTextAndComesBackWithoutDisturbingTheOthers) {
    StartBridge(false);
    WaitAllLive();
    size_t before[kSensors];
    // Baselines taken before the fault, so the counts below measure only what arrived during and
    // after the outage.
    for (int i = 0; i < kSensors; ++i) before[i] = sub_->Count(Topic(i, "live"));

    farm_.Sensor(2).SetFault(lqsim::Fault::Silent);
    ASSERT_TRUE(WaitFor([&] { return Status(2) == "offline"; }, 30)) << Log();
    EXPECT_EQ(Member(sub_->Last(Topic(2, "status")), "reason"), kTimeoutText);
    const size_t offlineAt = sub_->Count(Topic(2, "live"));

    farm_.Sensor(2).SetFault(lqsim::Fault::None);
    ASSERT_TRUE(WaitFor([&] { return Status(2) == "online"; }, 60)) << Log();
    ASSERT_TRUE(WaitFor([&] { return sub_->Count(Topic(2, "live")) > offlineAt; }, 30));

    // The others kept publishing and never left online.
    for (int i = 0; i < kSensors; ++i) {
        if (i == 2) continue;
        // At least eleven more records per healthy sensor, so their publishing carried on while
        // sensor 2 was silent.
        EXPECT_GT(sub_->Count(Topic(i, "live")), before[i] + 10) << Label(i);
        for (const std::string& s : sub_->Topic(Topic(i, "status")).payloads)
            EXPECT_EQ(Member(s, "status"), "online") << Label(i) << ": " << s;
    }
    // One log line per change of the silent sensor: offline once, online again.
    const std::string log = Log();
    EXPECT_NE(log.find("s2: offline: TIMEOUT! NO DATA RECEIVED! COMMUNICATION ERROR!"),
              std::string::npos)
        << log;
    size_t offlineLines = 0;
    // Counts each occurrence by searching again one character past the previous hit.
    for (size_t at = log.find("s2: offline"); at != std::string::npos;
         at = log.find("s2: offline", at + 1))
        ++offlineLines;
    EXPECT_EQ(offlineLines, 1u) << log;
}

TEST_F(BridgeProcess, BrokerRestartIsRiddenOutAndTheRetainedTopicsArePublishedAgain) {
    StartBridge(false);
    WaitAllLive();
    // The subscriber is dropped before the broker dies, and a new one is made after the restart.
    sub_.reset();
    broker_.Kill();
    // While the broker is away the sensors stay connected.
    ASSERT_TRUE(WaitFor(
        [&] {
            return Log().find("broker 127.0.0.1:" + std::to_string(broker_.Port()) +
                              " unreachable") != std::string::npos;
        },
        30));
    // The bridge's TCP links to the sensors are still open while the broker is gone.
    for (int i = 0; i < kSensors; ++i) EXPECT_TRUE(farm_.Server(i).HasClient()) << Label(i);

    ASSERT_TRUE(broker_.Start());  // the same port, nothing retained
    sub_ = std::make_unique<Subscriber>(broker_.Port(), "lumiquad/#");
    ASSERT_TRUE(sub_->WaitConnected());
    for (int i = 0; i < kSensors; ++i) {
        ASSERT_TRUE(WaitFor(
            [&] {
                return Status(i) == "online" && sub_->Count(Topic(i, "config")) > 0 &&
                       sub_->Count(Topic(i, "live")) > 0;
            },
            60))
            << Label(i) << "\n"
            << Log();
    }
    // The sensors were never taken offline by the broker's absence.
    EXPECT_EQ(Log().find(": offline"), std::string::npos) << Log();
}

TEST_F(BridgeProcess, WhileTheBrokerIsAwayOnlyTheLatestStateIsKeptForIt) {
    StartBridge(false);
    WaitAllLive();
    sub_.reset();
    broker_.Kill();
    // Sensor 4 goes offline and comes back while nobody can be told.
    farm_.Sensor(4).SetFault(lqsim::Fault::Silent);
    ASSERT_TRUE(WaitFor([&] { return Log().find("s4: offline") != std::string::npos; }, 30))
        << Log();
    farm_.Sensor(4).SetFault(lqsim::Fault::None);
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::string log = Log();
            // The online line is searched for only after the offline line, so the first online
            // line in the log does not count.
            return log.find("s4: online", log.find("s4: offline")) != std::string::npos;
        },
        60))
        << Log();

    ASSERT_TRUE(broker_.Start());
    sub_ = std::make_unique<Subscriber>(broker_.Port(), "lumiquad/#");
    ASSERT_TRUE(sub_->WaitConnected());
    ASSERT_TRUE(WaitFor([&] { return sub_->Count(Topic(4, "live")) > 0; }, 60)) << Log();
    // The offline spell was never queued for the broker: only the state now.
    for (const std::string& s : sub_->Topic(Topic(4, "status")).payloads)
        EXPECT_EQ(Member(s, "status"), "online") << s;
    EXPECT_EQ(Status(4), "online");
}

TEST_F(BridgeProcess, GetAndSendRoundTripWithCorrelationIds) {
    StartBridge(true);
    WaitAllLive();
    sub_->Publish(Topic(1, "cmd/get"), R"({"id":"get-1"})");
    const std::string got = Reply(1, "get-1");
    ASSERT_FALSE(got.empty()) << Log();
    EXPECT_EQ(Member(got, "result"), "ok") << got;
    EXPECT_EQ(Member(got, "command"), "get");
    Json v;
    std::string error;
    ASSERT_TRUE(ReadJson(got, v, error));
    ParaBlock para;
    TeachTable teach;
    ASSERT_TRUE(ConfigFromJson(v["config"], para, teach, error)) << error;
    EXPECT_EQ(para.w, farm_.Sensor(1).Ram().w);

    // Send a changed configuration, stored in the EEPROM.
    para[POWER] = 777;
    teach[3][CELL0] = 1234;
    sub_->Publish(Topic(1, "cmd/send"),
                  R"({"id":"send-1","eeprom":true,"config":)" + ConfigJson(para, teach) + "}");
    const std::string sent = Reply(1, "send-1");
    ASSERT_FALSE(sent.empty()) << Log();
    EXPECT_EQ(Member(sent, "result"), "ok") << sent;
    EXPECT_EQ(farm_.Sensor(1).Ram()[POWER], 777);
    EXPECT_EQ(farm_.Sensor(1).Eeprom()[POWER], 777);
    EXPECT_EQ(farm_.Sensor(1).RamTeach()[3][CELL0], 1234);
    // The retained config follows the change.
    ASSERT_TRUE(WaitFor(
        [&] {
            Json c;
            std::string e;
            // Waits until the retained config carries the new POWER.
            return ReadJson(sub_->Last(Topic(1, "config")), c, e) &&
                   c["parameters"]["POWER"] == 777;
        },
        10));
    // The other sensors were not touched.
    EXPECT_NE(farm_.Sensor(0).Ram()[POWER], 777);

    sub_->Publish(Topic(1, "cmd/freq"), R"({"id":7})");
    // A numeric id is answered too. Member returns its text form, so the match is on "7".
    const std::string freq = Reply(1, "7");
    EXPECT_EQ(Member(freq, "result"), "ok") << freq;
    EXPECT_NE(Member(freq, "text").find(" Hz"), std::string::npos) << freq;

    sub_->Publish(Topic(1, "cmd/identify"), R"({"id":"who"})");
    const std::string who = Reply(1, "who");
    EXPECT_EQ(Member(who, "result"), "ok") << who;
    EXPECT_NE(who.find("\"serial\":1001"), std::string::npos) << who;
    EXPECT_EQ(Status(1), "online");
}

TEST_F(BridgeProcess, MalformedCommandsGetAnErrorReplyAndChangeNothing) {
    StartBridge(true);
    WaitAllLive();
    const ParaBlock ram = farm_.Sensor(3).Ram();
    const ParaBlock eeprom = farm_.Sensor(3).Eeprom();
    std::string config = sub_->Last(Topic(3, "config"));
    // Replaces the 8 characters of the POWER key. For example, "POWER":123 becomes
    // "POWER":-5,"X":123, which gives a negative value plus an unknown parameter.
    config.replace(config.find("\"POWER\":"), 8, "\"POWER\":-5,\"X\":");
    // In order: an out-of-range POWER, a payload cut off mid-document, a non-boolean eeprom flag,
    // and a command the bridge does not know.
    const char* const payloads[][2] = {
        {"cmd/send", R"({"id":"bad-1","eeprom":true,"config":{"parameters":{"POWER":70000}}})"},
        {"cmd/send", "{\"id\":\"bad-2\",\"eeprom\":true,\"config\":"},
        {"cmd/get", R"({"id":"bad-3","eeprom":"yes"})"},
        {"cmd/reset", R"({"id":"bad-4"})"},
    };
    // Requests are cleared so that only those caused by the bad commands are inspected.
    farm_.Sensor(3).ClearRequests();
    for (const auto& p : payloads) sub_->Publish(Topic(3, p[0]), p[1]);
    sub_->Publish(Topic(3, "cmd/send"), R"({"id":"bad-5","config":)" + config + "}");
    // bad-2 is left out because its payload is cut off before any id can be read. It is checked
    // separately below.
    for (const char* id : {"bad-1", "bad-3", "bad-4", "bad-5"}) {
        const std::string r = Reply(3, id);
        EXPECT_EQ(Member(r, "result"), "error") << id << ": " << r;
        EXPECT_NE(r.find("\"messages\":[\""), std::string::npos) << r;
    }
    // The payload cut short has no id to answer with; its reply has none.
    ASSERT_TRUE(WaitFor(
        [&] {
            for (const std::string& p : sub_->Topic(Topic(3, "reply")).payloads)
                if (Member(p, "id") == "null" && Member(p, "result") == "error") return true;
            return false;
        },
        10));
    // Nothing was written to the sensor.
    for (const lqsim::SeenRequest& r : farm_.Sensor(3).Requests()) {
        // The check fails on any write (order 1) or EEPROM store (order 3) recorded after the
        // clear.
        EXPECT_NE(r.order, 1) << "a write reached the sensor";
        EXPECT_NE(r.order, 3) << "an EEPROM store reached the sensor";
    }
    EXPECT_EQ(farm_.Sensor(3).Ram().w, ram.w);
    EXPECT_EQ(farm_.Sensor(3).Eeprom().w, eeprom.w);
    EXPECT_EQ(Status(3), "online");
}

TEST_F(BridgeProcess, HostilePayloadsGetAnErrorReplyNamingTheFaultAndChangeNothing) {
    StartBridge(true);
    WaitAllLive();
    const ParaBlock ram = farm_.Sensor(3).Ram();
    const std::string config = sub_->Last(Topic(3, "config"));
    const size_t power = config.find("\"POWER\":");
    ASSERT_NE(power, std::string::npos);
    // A key twice at each level of a send that would otherwise be carried out.
    std::string twiceParameter = config;
    twiceParameter.insert(power, "\"POWER\":800,");
    std::string twiceConfig = config;
    // Inserts a second parameters key just before the config's closing brace.
    twiceConfig.insert(twiceConfig.size() - 1, ",\"parameters\":{}");
    std::string twiceInTeach = config;
    // "teach":[ is 9 characters, so the object goes after the outer bracket, as the first element
    // of the teach array.
    twiceInTeach.replace(twiceInTeach.find("\"teach\":[[") + 9, 0, "{\"a\":1,\"a\":2},");
    struct Case {
        std::string topic;
        std::string payload;
        std::string says;
    };
    // These are invalid UTF-8 in an id, a duplicated key at each level, 100 nested arrays against
    // a limit of 8, and 300 KiB against 262144 bytes.
    const Case cases[] = {
        {"cmd/get", "{\"id\":\"\xC3\x28\"}", "invalid UTF-8"},
        {"cmd/identify", "{\"id\":\"ok\xF0\x9F\x98\"}", "invalid UTF-8"},
        {"cmd/send", "{\"id\":1,\"config\":" + config + ",\"config\":" + config + "}",
         "key 'config' given twice"},
        {"cmd/send", "{\"id\":2,\"config\":" + twiceConfig + "}", "key 'parameters' given twice"},
        {"cmd/send", "{\"id\":3,\"config\":" + twiceParameter + "}", "key 'POWER' given twice"},
        {"cmd/send", "{\"id\":4,\"config\":" + twiceInTeach + "}", "key 'a' given twice"},
        {"cmd/get", std::string(100, '[') + std::string(100, ']'), "nesting deeper than 8"},
        {"cmd/send", std::string(300 * 1024, ' '), "larger than the 262144 bytes"},
    };
    farm_.Sensor(3).ClearRequests();
    for (const Case& c : cases) sub_->Publish(Topic(3, c.topic), c.payload);
    // Each reply is found by its message text. Every one is expected to carry a null id, even
    // those whose payload had an id.
    for (const Case& c : cases) {
        std::string reply;
        EXPECT_TRUE(WaitFor(
            [&] {
                for (const std::string& p : sub_->Topic(Topic(3, "reply")).payloads)
                    if (p.find(c.says) != std::string::npos) reply = p;
                return !reply.empty();
            },
            10))
            << c.says << "\n"
            << Log();
        EXPECT_EQ(Member(reply, "result"), "error") << reply;
        EXPECT_EQ(Member(reply, "id"), "null") << reply;
    }
    for (const lqsim::SeenRequest& r : farm_.Sensor(3).Requests())
        EXPECT_NE(r.order, 1) << "a write reached the sensor";
    EXPECT_EQ(farm_.Sensor(3).Ram().w, ram.w);
    EXPECT_EQ(Status(3), "online");
}

TEST_F(BridgeProcess, AHugePayloadOnAnUnknownCommandLeavesMemoryFlat) {
    StartBridge(false);
    WaitAllLive();
    // Reads VmHWM, the process's peak resident set in kB, from /proc. It returns -1 if the line is
    // missing.
    auto peakKb = [&] {
        std::istringstream status(ReadWhole("/proc/" + std::to_string(bridge_.Pid()) + "/status"));
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
        return -1L;
    };
    const long before = peakKb();
    ASSERT_GT(before, 0);
    size_t live[kSensors];
    for (int i = 0; i < kSensors; ++i) live[i] = sub_->Count(Topic(i, "live"));
    // Three 10 MiB payloads of '[' on a command that does not exist.
    for (int n = 0; n < 3; ++n) sub_->Publish(Topic(2, "cmd/nosuch"), std::string(10 << 20, '['));
    // The others, and the sensor itself, keep publishing.
    for (int i = 0; i < kSensors; ++i)
        EXPECT_TRUE(WaitFor([&] { return sub_->Count(Topic(i, "live")) > live[i] + 20; }, 30))
            << Label(i);
    // The peak may grow by less than 16 MiB, well under the 30 MiB published in total.
    EXPECT_LT(peakKb() - before, 16 * 1024) << "peak memory grew from " << before << " kB";
    EXPECT_TRUE(bridge_.Running());
}

TEST_F(BridgeProcess, SensorsAreReadAtTheirPollRateNotAsFastAsTheLinkAllows) {
    // Sensors 0-2 read and published twice a second (poll follows rate),
    // 3 and 4 read as fast as the link allows and published twice a second.
    StartBridge(false,
                [](int i) { return std::string("rate = 2\n") + (i >= 3 ? "poll = max\n" : ""); });
    for (int i = 0; i < kSensors; ++i)
        ASSERT_TRUE(WaitFor([&] { return sub_->Count(Topic(i, "live")) >= 2; }, 30)) << Log();
    uint64_t reads[kSensors];
    size_t published[kSensors];
    for (int i = 0; i < kSensors; ++i) {
        // Counts the live reads (order 8) each simulated sensor has served.
        reads[i] = farm_.Sensor(i).RequestCount(8);
        published[i] = sub_->Count(Topic(i, "live"));
    }
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(4));
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (int i = 0; i < kSensors; ++i) {
        const double read = static_cast<double>(farm_.Sensor(i).RequestCount(8) - reads[i]);
        const double got = static_cast<double>(sub_->Count(Topic(i, "live")) - published[i]);
        // However fast or slow the machine: never more than the limits allow
        // (one more for where the window falls).
        EXPECT_LE(got, 2 * took + 2) << Label(i);
        if (i < 3)
            EXPECT_LE(read, 2 * took + 2) << Label(i);
        else
            EXPECT_GT(read, 2 * took + 2) << Label(i) << ": poll = max reads as fast as it can";
    }
}

TEST_F(BridgeProcess, ASensorWhoseConnectHangsDoesNotHoldUpTheOthers) {
    // A listener whose queue is full: the kernel drops further connection
    // requests, so a connect to it waits out its whole time limit.
    Listener full(0);
    // With backlog 0, the filler's connection fills the queue, so the stuck sensor's connect waits
    // out its full time limit.
    ASSERT_TRUE(full.ok);
    const int filler = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(connect(filler, reinterpret_cast<sockaddr*>(&full.a), sizeof full.a), 0);
    StartBridge(false, [&](int i) {
        std::string lines = "rate = 20\n";
        // The stuck sensor shares the others' thread.
        if (i == kSensors - 1)
            lines +=
                "[sensor stuck]\naddress = tcp 127.0.0.1:" + std::to_string(full.Port()) + "\n";
        return lines;
    });
    WaitAllLive();
    // For 6 s (at least one whole connect attempt of the stuck sensor) the
    // others' records keep coming.
    double longestGap = 0;
    // Samples sensor 0's live count every 20 ms and tracks the longest stretch with no new record.
    size_t seen = sub_->Count(Topic(0, "live"));
    auto since = std::chrono::steady_clock::now();
    const auto end = since + std::chrono::seconds(6);
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const auto now = std::chrono::steady_clock::now();
        const size_t count = sub_->Count(Topic(0, "live"));
        if (count != seen) {
            seen = count;
            since = now;
        }
        longestGap = std::max(longestGap, std::chrono::duration<double>(now - since).count());
    }
    EXPECT_LT(longestGap, 2.0) << Log();
    EXPECT_NE(Log().find("stuck: offline"), std::string::npos) << Log();
    close(filler);
}

TEST_F(BridgeProcess, ANewColourNumberIsPublishedAtOnceBetweenRateLimitedRecords) {
    // One publication every 30 s, reads five times a second.
    StartBridge(false, [](int) { return "rate = 0.0333\npoll = 5\n"; });
    ASSERT_TRUE(WaitFor([&] { return sub_->Count(Topic(1, "live")) >= 1; }, 30)) << Log();
    const std::string first = sub_->Last(Topic(1, "live"));
    std::array<int16_t, 21> words = farm_.Sensor(1).Measure();
    // Picks a colour number different from the one just published: 8 if it was 9, otherwise 9.
    const int16_t other = static_cast<int16_t>(std::stoi(Member(first, "C-No")) == 9 ? 8 : 9);
    words[7] = other;
    int16_t record[21];
    std::copy(words.begin(), words.end(), record);
    // The queued record is served at one of the next reads, with word 7 holding the new number.
    farm_.Sensor(1).QueueLiveRecord(record);
    // Long before the next publication the rate allows.
    ASSERT_TRUE(WaitFor(
        [&] {
            for (const std::string& p : sub_->Topic(Topic(1, "live")).payloads)
                if (Member(p, "C-No") == std::to_string(other)) return true;
            return false;
        },
        20))
        << Log();
    // And when the number goes back, that is a change too.
    ASSERT_TRUE(WaitFor(
        [&] {
            // Once the queued record is used up, the simulator's normal measurement returns. Its
            // number is published again well before the 30 s rate would allow.
            const std::string last = sub_->Last(Topic(1, "live"));
            return Member(last, "C-No") != std::to_string(other);
        },
        20));
}

TEST_F(BridgeProcess, CommandsAreRefusedWhenNotEnabled) {
    StartBridge(false);
    WaitAllLive();
    const ParaBlock ram = farm_.Sensor(0).Ram();
    farm_.Sensor(0).ClearRequests();
    ParaBlock para = ram;
    para[POWER] = 901;
    sub_->Publish(Topic(0, "cmd/send"),
                  R"({"id":"s-off","config":)" + ConfigJson(para, TeachTable{}) + "}");
    sub_->Publish(Topic(0, "cmd/get"), R"({"id":"g-off"})");
    for (const char* id : {"s-off", "g-off"}) {
        const std::string r = Reply(0, id);
        EXPECT_EQ(Member(r, "result"), "refused") << r;
        // A refused reply names the setting needed to accept commands.
        EXPECT_NE(r.find("commands = on"), std::string::npos) << r;
    }
    for (const lqsim::SeenRequest& r : farm_.Sensor(0).Requests()) EXPECT_NE(r.order, 1);
    EXPECT_EQ(farm_.Sensor(0).Ram().w, ram.w);
}

TEST_F(BridgeProcess, SigtermPublishesOfflineAndClosesTheLinks) {
    StartBridge(false);
    WaitAllLive();
    // After SIGTERM the bridge is expected to exit with status 0 within the limit.
    EXPECT_EQ(bridge_.Stop(SIGTERM, 20), 0) << Log();
    for (int i = 0; i < kSensors; ++i) {
        ASSERT_TRUE(WaitFor([&] { return Status(i) == "offline"; }, 10)) << Label(i);
        EXPECT_EQ(Member(sub_->Last(Topic(i, "status")), "reason"), "BRIDGE STOPPED");
        EXPECT_TRUE(WaitFor([&] { return !farm_.Server(i).HasClient(); }, 10)) << Label(i);
    }
    EXPECT_NE(Log().find("stopped"), std::string::npos);
}

TEST_F(BridgeProcess, TheBrokersLastWillSetsEverySensorOfflineWhenTheBridgeDies) {
    StartBridge(false);
    WaitAllLive();
    // SIGKILL gives the bridge no chance to publish anything, so the offline status can only come
    // from the broker's last will.
    bridge_.Kill(SIGKILL);
    // keepalive 5 s: the broker notices within one and a half of it.
    for (int i = 0; i < kSensors; ++i) {
        ASSERT_TRUE(WaitFor([&] { return Status(i) == "offline"; }, 30)) << Label(i);
        EXPECT_EQ(Member(sub_->Last(Topic(i, "status")), "reason"), "BRIDGE CONNECTION LOST");
    }
}

TEST_F(BridgeProcess, ABrokerThatNeverAnswersIsGivenUpAndTriedAgain) {
    // A listener that takes the connection but never speaks MQTT.
    Listener mute(16);
    ASSERT_TRUE(mute.ok);
    const int fd = mute.fd;
    const int port = mute.Port();
    // This ini has no host and no [bridge] section, only the mute port, a keepalive and one
    // sensor.
    WriteWhole(dir_.File("mute.ini"), "[broker]\nport = " + std::to_string(port) +
                                          "\nkeepalive = 5\n[sensor s0]\naddress = tcp 127.0.0.1:" +
                                          std::to_string(farm_.Server(0).Port()) + "\n");
    ASSERT_TRUE(bridge_.Start({BridgePath(), dir_.File("mute.ini")}, dir_.File("bridge.log")));
    // Every attempt is a new connection; the bridge gives each up and tries again.
    fcntl(fd, F_SETFL, O_NONBLOCK);
    std::vector<int> accepted;
    EXPECT_TRUE(WaitFor(
        [&] {
            // Three accepted connections show at least two retries after the first attempt.
            for (int c; (c = accept(fd, nullptr, nullptr)) >= 0;) accepted.push_back(c);
            return accepted.size() >= 3;
        },
        60))
        << Log();
    const std::string log = Log();
    EXPECT_NE(log.find("unreachable (no answer"), std::string::npos) << log;
    // Logged once for the whole outage by each session (the sensor's and the
    // bridge's own), not once per attempt.
    for (const std::string session : {"s0: broker", "bridge: broker"}) {
        const size_t first = log.find(session);
        ASSERT_NE(first, std::string::npos) << session << "\n" << log;
        EXPECT_NE(log.find("unreachable", first), std::string::npos) << log;
        // The first and last positions match, so this session's line appears exactly once.
        EXPECT_EQ(first, log.rfind(session)) << log;
    }
    size_t lines = 0;
    for (size_t at = log.find("unreachable"); at != std::string::npos;
         at = log.find("unreachable", at + 1))
        ++lines;
    // Across the whole log there are exactly two unreachable lines, one per session.
    EXPECT_EQ(lines, 2u) << log;
    for (int c : accepted) close(c);
    // The sensor side went on regardless.
    EXPECT_NE(Log().find("s0: online"), std::string::npos) << Log();
    EXPECT_EQ(bridge_.Stop(SIGTERM, 20), 0) << Log();
}

}  // namespace
}  // namespace lq::bridge::test
