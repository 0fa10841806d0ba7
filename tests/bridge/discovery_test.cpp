// Home Assistant discovery, the health payload and the journal's log prefix,
// and the payload schemas of bridge/README.md: that they catch what they
// should, and that what the bridge writes passes them.
#include "bridge/discovery.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <set>

#include "bridge/health.h"
#include "bridge/log.h"
#include "bridge/messages.h"
#include "tests/bridge/json_schema.h"

namespace lq::bridge::test {
namespace {

// The schemas are parsed from bridge/README.md once, on first use, into a function-local static,
// and are kept by payload name.
const std::map<std::string, json>& Schemas() {
    static const std::map<std::string, json> s =
        SchemasFromReadme(LQ_SOURCE_DIR "/bridge/README.md");
    return s;
}

// An empty result means the text passes. A schema name that is not known gives a message, so a
// misspelt name fails the test instead of passing it.
std::string Valid(const std::string& name, const std::string& text) {
    if (!Schemas().count(name)) return "no schema " + name;
    return ValidateText(Schemas().at(name), text);
}

// Every field is the same for every serial, so two identities differ only in the serial, and
// topics that differ come from the serial alone.
SensorIdentity Identity(unsigned serial) {
    SensorIdentity id;
    id.model = "LUMIQUAD QX V1.";
    id.firmware = "QX V1.5 \xB5m\r\n";  // a Windows-1252 micro sign and the line end
    id.name = "LINE 1";
    id.serial = serial;
    return id;
}

// Each payload name the bridge uses must have its own schema in the README.
TEST(PayloadSchemas, EveryPayloadHasOne) {
    for (const char* name : {"status", "live", "config", "cmd-get", "cmd-send", "cmd-freq", "reply",
                             "health", "discovery-sensor", "discovery-bridge"})
        EXPECT_TRUE(Schemas().count(name)) << name;
}

// A payload text, the schema it is checked against, and whether that schema must accept it.
struct Sample {
    const char* schema;
    const char* text;
    bool valid;
};

// The validator must turn down what the schemas forbid, or the checks of
// the bridge's own payloads prove nothing.
TEST(PayloadSchemas, FaultsAreCaught) {
    // Each refused sample breaks one rule: offline without a reason, an unknown status, a negative
    // serial, a time without ISO form and Z, a fractional or too large value, a missing field,
    // neither or both of file and config, a non-boolean or unknown key, an unknown result, and a
    // negative or missing counter.
    const Sample cases[] = {
        {"status", R"({"status":"offline","reason":"TIMEOUT"})", true},
        {"status", R"({"status":"offline"})", false},
        {"status", R"({"status":"gone","reason":"x"})", false},
        {"status",
         R"({"status":"online","model":"m","firmware":"f","name":"n","serial":-1,)"
         R"("address":"tcp h:1"})",
         false},
        {"live",
         R"({"time":"2026-12-11T16:20:13.123Z","R":1,"G":2,"B":3,"X":4,"Y":5,"INT":6,"C-No":255})",
         true},
        {"live", R"({"time":"2026-12-11 16:20:13","R":1,"G":2,"B":3,"X":4,"Y":5,"INT":6,"C-No":1})",
         false},
        {"live",
         R"({"time":"2026-12-11T16:20:13.123Z","R":1.5,"G":2,"B":3,"X":4,"Y":5,"INT":6,"C-No":1})",
         false},
        {"live",
         R"({"time":"2026-12-11T16:20:13.123Z","R":40000,"G":2,"B":3,"X":4,"Y":5,"INT":6,"C-No":1})",
         false},
        {"live", R"({"time":"2026-12-11T16:20:13.123Z","G":2,"B":3,"X":4,"Y":5,"INT":6,"C-No":1})",
         false},
        {"cmd-send", R"({"id":1,"file":"[x]"})", true},
        {"cmd-send", R"({"id":1})", false},
        {"cmd-send", R"({"id":1,"file":"x","config":{"parameters":{},"teach":[]}})", false},
        {"cmd-get", R"({"id":"a","eeprom":true})", true},
        {"cmd-get", R"({"id":"a","eeprom":"yes"})", false},
        {"cmd-get", R"({"id":"a","ram":true})", false},
        {"reply", R"({"id":null,"command":"get","result":"error","messages":["x"]})", true},
        {"reply", R"({"id":null,"command":"get","result":"maybe","messages":[]})", false},
        {"health",
         R"({"sensors_online":1,"sensors_offline":0,"records_read":5,)"
         R"("records_published":5,"sensor_reconnects":0,"broker_reconnects":0,)"
         R"("commands_carried_out":0,"payloads_refused":-1,"uptime":3})",
         false},
        {"health", R"({"sensors_online":1})", false},
    };
    for (const Sample& c : cases)
        EXPECT_EQ(Valid(c.schema, c.text).empty(), c.valid) << c.schema << ": " << c.text;
    // A keyword the validator does not know fails rather than passes.
    EXPECT_NE(ValidateText(json::parse(R"({"uniqueItems":true})"), "[1,1]"), "");
}

TEST(PayloadSchemas, WhatTheBridgeWritesPasses) {
    LiveRecord r;
    // -5 checks that negative values pass the schema; w[7] = 255 matches "C-No":255 in the
    // accepted sample above.
    r.w[0] = -5;
    r.w[7] = 255;
    // The time has half a second, so the fractional part of the time is checked as well.
    EXPECT_EQ(Valid("live", LiveJson(r, 1797168173.5)), "");
    EXPECT_EQ(Valid("status", StatusOnline(Identity(7), "tcp 10.0.0.1:5000")), "");
    EXPECT_EQ(Valid("status", StatusOffline("removed from the configuration")), "");
    ParaBlock para;
    // Every parameter word at the top of the 16-bit range.
    for (int i = 0; i < kParaWords; ++i) para[i] = 65535;
    EXPECT_EQ(Valid("config", ConfigJson(para, TeachTable{})), "");
    BridgeHealth h;
    h.sensorsOnline = 2;
    // 1 << 40 is more than 32 bits can hold, so the counter schema must allow large integers.
    h.recordsRead = 1ull << 40;
    h.uptime = 12.9;
    EXPECT_EQ(Valid("health", HealthJson(h)), "");
    // 12.9 s is published as 12: the uptime is cut to whole seconds, not rounded.
    EXPECT_EQ(json::parse(HealthJson(h))["uptime"], 12);
}

// The command schemas say what the bridge takes: a payload they accept is
// accepted by the bridge, and one they refuse is refused.
TEST(PayloadSchemas, CommandSchemasAgreeWithTheBridge) {
    const std::string config = ConfigJson(ParaBlock{}, TeachTable{});
    struct Case {
        CommandKind kind;
        const char* schema;
        std::string text;
    };
    // The cases mix payloads that are accepted and refused. Only agreement between schema and
    // parser is required, never a particular verdict.
    const Case cases[] = {
        {CommandKind::Get, "cmd-get", R"({"id":"g","eeprom":true})"},
        {CommandKind::Get, "cmd-get", R"({"id":"g","eeprom":1})"},
        {CommandKind::Get, "cmd-get", R"({"id":"g","force":true})"},
        {CommandKind::Freq, "cmd-freq", R"({"id":3})"},
        {CommandKind::Freq, "cmd-freq", R"({"id":3,"eeprom":false})"},
        {CommandKind::Send, "cmd-send", R"({"id":"s","eeprom":true,"config":)" + config + "}"},
        {CommandKind::Send, "cmd-send", R"({"id":"s"})"},
        {CommandKind::Send, "cmd-send", R"({"id":"s","config":)" + config + R"(,"file":"x"})"},
    };
    for (const Case& c : cases) {
        Command cmd;
        std::string error;
        // ParseCommand returns true when it accepts the payload, so this compares the two verdicts
        // directly. The parser's error text is printed when they disagree.
        EXPECT_EQ(Valid(c.schema, c.text).empty(), ParseCommand(c.kind, c.text, cmd, error))
            << c.text << "\n"
            << error;
    }
}

DiscoveryContext Context() {
    DiscoveryContext c;
    c.prefix = "plant/hall2";
    // The space and slash show the device id's form: "hall 2/gw" becomes "hall_2_gw" in
    // BridgeDeviceId.
    c.clientId = "hall 2/gw";
    c.version = "1.2.0";
    return c;
}

TEST(Discovery, ASensorIsADeviceOfSevenEntitiesReachedThroughTheBridge) {
    const DiscoveryContext c = Context();
    const auto messages = SensorDiscovery(c, "line-1", Identity(4711));
    ASSERT_EQ(messages.size(), 7u);
    EXPECT_EQ(BridgeDeviceId(c), "lumiquad_bridge_hall_2_gw");
    // A live record as the bridge publishes it: every value template must find its value.
    LiveRecord r;
    // Values 10 to 17 are set in all eight words before the record is turned into JSON.
    for (int i = 0; i < 8; ++i) r.w[static_cast<size_t>(i)] = static_cast<int16_t>(10 + i);
    const json live = json::parse(LiveJson(r, 0));
    std::set<std::string> names, ids;
    for (const RetainedMessage& m : messages) {
        EXPECT_EQ(Valid("discovery-sensor", m.payload), "") << m.topic;
        const json e = json::parse(m.payload);
        // substr(14) drops a 14-character prefix, the length of "lumiquad_4711_". The remainder of
        // unique_id must be the topic's object id.
        EXPECT_EQ(m.topic, "homeassistant/sensor/lumiquad_4711/" +
                               e["unique_id"].get<std::string>().substr(14) + "/config");
        const std::string t = e["value_template"];
        // The key is taken from between [' and '] in the template, e.g. "INT" from a template
        // containing ['INT']. It must equal the entity name and be present in a real live payload.
        const std::string key = t.substr(t.find("['") + 2, t.find("']") - t.find("['") - 2);
        EXPECT_EQ(key, e["name"]);
        EXPECT_TRUE(live.contains(key)) << t;
        EXPECT_EQ(e["state_topic"], "plant/hall2/line-1/live");
        // Availability lists the bridge's state first and the sensor's status second, so an entity
        // is available only while both report.
        EXPECT_EQ(e["availability"][0]["topic"], "plant/hall2/bridge/state");
        EXPECT_EQ(e["availability"][1]["topic"], "plant/hall2/line-1/status");
        EXPECT_EQ(e["device"]["via_device"], BridgeDeviceId(c));
        EXPECT_EQ(e["device"]["name"], "line-1");
        // The firmware's byte B5 comes out as UTF-8 C2 B5, and the trailing CR LF is removed.
        EXPECT_EQ(e["device"]["sw_version"], "QX V1.5 \xC2\xB5m");
        names.insert(e["name"].get<std::string>());
        ids.insert(e["unique_id"].get<std::string>());
    }
    EXPECT_EQ(names, (std::set<std::string>{"R", "G", "B", "X", "Y", "INT", "C-No"}));
    // Seven different unique ids, so no entity replaces another.
    EXPECT_EQ(ids.size(), 7u);
    const auto bridge = BridgeDiscovery(c);
    ASSERT_EQ(bridge.size(), 1u);
    EXPECT_EQ(Valid("discovery-bridge", bridge[0].payload), "");
    EXPECT_EQ(json::parse(bridge[0].payload)["device"]["identifiers"][0], BridgeDeviceId(c));
}

TEST(Discovery, ClearingEmptiesExactlyTheTopicsOfThatSerial) {
    const DiscoveryContext c = Context();
    const auto published = SensorDiscovery(c, "a", Identity(12));
    // In MQTT a retained message with an empty payload removes the retained message on that topic,
    // so clearing uses the same topics with empty payloads.
    const auto cleared = ClearSensorDiscovery(c, 12);
    ASSERT_EQ(cleared.size(), published.size());
    for (size_t i = 0; i < cleared.size(); ++i) {
        // The clearing list matches the published list topic for topic, in the same order.
        EXPECT_EQ(cleared[i].topic, published[i].topic);
        EXPECT_TRUE(cleared[i].payload.empty());
    }
    // Another sensor under the same label is another device on other topics.
    const auto swapped = SensorDiscovery(c, "a", Identity(13));
    // The topics follow the serial and not the label, so serial 13 under label "a" touches none of
    // serial 12's topics.
    for (size_t i = 0; i < swapped.size(); ++i) EXPECT_NE(swapped[i].topic, published[i].topic);
}

TEST(JournalLog, PrefixOnlyWhenStandardErrorIsTheNamedStream) {
    char path[] = "/tmp/lqjournal-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // fstat gives the device and inode of the temporary file, from which the matching
    // "device:inode" string is built.
    struct stat st {};
    ASSERT_EQ(fstat(fd, &st), 0);
    const std::string dev = std::to_string(st.st_dev);
    const std::string ino = std::to_string(st.st_ino);
    // Only the exact "device:inode" of the descriptor matches. One more inode or device, trailing
    // characters, the device alone, or nothing at all does not.
    const struct {
        std::string value;
        bool journal;
    } cases[] = {
        {dev + ":" + ino, true},
        {dev + ":" + std::to_string(st.st_ino + 1), false},
        {std::to_string(st.st_dev + 1) + ":" + ino, false},
        {dev + ":" + ino + "x", false},
        {dev, false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StreamIsJournal(c.value.c_str(), fd), c.journal) << c.value;
    // A null value, with no stream named, is never taken as the journal.
    EXPECT_FALSE(StreamIsJournal(nullptr, fd));
    // The temporary file is closed and removed so that nothing is left in /tmp.
    close(fd);
    unlink(path);
}

}  // namespace
}  // namespace lq::bridge::test
