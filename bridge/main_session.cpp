/*
 * Keeps the bridge's own MQTT session up and feeds it. SessionAttempts decides when a connection
 * attempt starts, gives up an attempt whose deadline passes, and spaces failures with its
 * back-off. It also logs each loss once. MainSession owns one MqttClient built from the
 * configuration and hands Tick, Service and failures to SessionAttempts. Once connected, it
 * publishes the retained state, health on a timer and the Home Assistant discovery of the bridge
 * and of every sensor recorded in sensors_. The caller is expected to call Tick for the next
 * wake-up time, poll Socket() (for writing when WantWrite()), then call Service; OnConnected and
 * OnMessage run from inside Service through the client's callbacks.
 */
#include "bridge/main_session.h"

#include <algorithm>
#include <limits>

#include "bridge/messages.h"

namespace lq::bridge {
namespace {

constexpr const char* kOnline = "online";
constexpr const char* kOffline = "offline";

// Gives "host:port" for log lines, e.g. host "mq" and port 1883 give "mq:1883".
std::string BrokerName(const BrokerConfig& b) {
    return b.host + ":" + std::to_string(b.port);
}

}  // namespace

// Copies the broker section into client options, with the caller's will. The packet bound is
// 262144 + 65536 + 1024 = 328704 bytes.
MqttOptions BrokerOptions(const BrokerConfig& b, const std::string& clientId,
                          const std::string& willTopic, const std::string& willPayload) {
    MqttOptions o;
    o.host = b.host;
    o.port = b.port;
    o.clientId = clientId;
    o.keepalive = b.keepalive;
    o.username = b.username;
    o.password = b.password;
    o.tls = b.tls;
    o.caFile = b.caFile;
    o.willTopic = willTopic;
    o.willPayload = willPayload;
    // Room for a command payload of the largest size the bridge reads, the
    // longest topic MQTT allows and the packet's own fields: a larger
    // payload gets an error reply, one that does not fit never arrives.
    o.maxPacket = kMaxCommandPayload + 65536 + 1024;
    return o;
}

// With keepalive 60 and now 100 an attempt's deadline is 160; with keepalive 5 it is 110, as no
// attempt gets less than 10 seconds.
double SessionAttempts::Tick(MqttClient& m, const BrokerConfig& b, const std::string& who,
                             double now) {
    // Abort replaces the client with a fresh one; Lost then moves nextAttempt_ on by the back-off,
    // which the check below compares against now.
    if (connecting_ && now >= connectDeadline_) {
        m.Abort();
        Lost(m, b, who, "no answer to the connection request", now);
    }
    if (!m.Connected() && !connecting_ && now >= nextAttempt_) {
        std::string error;
        // A failure to even start (no client, a TLS setup error, the library's refusal) is a loss
        // like any other and waits for the back-off.
        if (m.StartConnect(error)) {
            connecting_ = true;
            connectDeadline_ = now + std::max(10, b.keepalive);
        } else {
            Lost(m, b, who, error, now);
        }
    }
    // The caller's wait: the attempt's deadline, the next attempt, or no wake-up of its own while
    // connected.
    if (connecting_) return connectDeadline_;
    if (!m.Connected()) return nextAttempt_;
    return std::numeric_limits<double>::max();
}

// The first loss after a connection is always logged; later losses are logged only when their line
// differs. Two "connection lost" failures in a row log once, and a following "the host name cannot
// be resolved" logs again.
void SessionAttempts::Lost(MqttClient& m, const BrokerConfig& b, const std::string& who,
                           const std::string& why, double now) {
    connecting_ = false;
    nextAttempt_ = now + backoff_.Next();
    const std::string where = who + ": broker " + BrokerName(b);
    const std::string line =
        m.LastFailureWasNetwork() ? where + " unreachable (" + why + ")" : where + ": " + why;
    if (!lossReported_ || line != lossLine_)
        LogLine(LogLevel::Warning, line + ", retrying with back-off");
    lossReported_ = true;
    lossLine_ = line;
}

// Clearing lossReported_ makes the next loss log even with the same text as the last one; the
// back-off starts again from its beginning.
void SessionAttempts::Connected(const BrokerConfig& b, const std::string& who) {
    connecting_ = false;
    lossReported_ = false;
    backoff_.Reset();
    LogLine(who + ": broker " + BrokerName(b) + " connected");
}

// The prefix counts because Create builds the will topic from it, and a live session cannot change
// its will.
bool SameBrokerSession(const BridgeConfig& a, const BridgeConfig& b) {
    const BrokerConfig& x = a.broker;
    const BrokerConfig& y = b.broker;
    return x.host == y.host && x.port == y.port && x.clientId == y.clientId &&
           x.keepalive == y.keepalive && x.username == y.username && x.password == y.password &&
           x.tls == y.tls && x.caFile == y.caFile && a.prefix == b.prefix;
}

MainSession::MainSession(const BridgeConfig& config, std::function<BridgeHealth()> health)
    : config_(config), health_(std::move(health)) {
    // Sensor identities reach this session only through SensorIdentified. The first Tick makes the
    // first attempt.
    config_.sensors.clear();
    Create();
}

// The will is the retained state topic with "offline", which the broker publishes if the session
// dies without a clean disconnect. Replacing mqtt_ destroys the previous client, and the callbacks
// capture this, which owns the client. Resetting attempts_ makes the first attempt due at once.
void MainSession::Create() {
    const std::string state = config_.prefix + "/" + kBridgeLabel + "/state";
    mqtt_ = std::make_unique<MqttClient>(
        BrokerOptions(config_.broker, config_.broker.clientId, state, kOffline));
    mqtt_->onConnect = [this] { OnConnected(); };
    mqtt_->onMessage = [this](const std::string& topic, std::string_view payload) {
        OnMessage(topic, payload);
    };
    attempts_.Reset();
}

DiscoveryContext MainSession::Context() const {
    DiscoveryContext c;
    c.discoveryPrefix = config_.discoveryPrefix;
    c.prefix = config_.prefix;
    c.clientId = config_.broker.clientId;
    c.version = LQ_VERSION;
    return c;
}

// -1 when neither connected nor connecting, so the caller does not poll a socket the client
// closed.
int MainSession::Socket() const {
    if (!mqtt_->Connected() && !attempts_.Connecting()) return -1;
    return mqtt_->Socket();
}

// Example: a connection at now 100 sets nextHealth_ to 0, so a Tick at 100 publishes health and
// returns 130.
double MainSession::Tick(double now) {
    const double again = attempts_.Tick(*mqtt_, config_.broker, kBridgeLabel, now);
    if (!mqtt_->Connected()) return again;
    if (now >= nextHealth_) {
        mqtt_->Publish(config_.prefix + "/" + kBridgeLabel + "/health", HealthJson(health_()), 0,
                       false);
        nextHealth_ = now + kHealthSeconds;
    }
    return nextHealth_;
}

void MainSession::Service(bool readable, bool writable, double now) {
    std::string error;
    // A failed Service has already closed the client's socket; Lost only schedules the next
    // attempt.
    if (!mqtt_->Service(readable, writable, error))
        attempts_.Lost(*mqtt_, config_.broker, kBridgeLabel, error, now);
}

// The retained "online" replaces the will's "offline" on the state topic.
void MainSession::OnConnected() {
    attempts_.Connected(config_.broker, kBridgeLabel);
    mqtt_->Publish(config_.prefix + "/" + kBridgeLabel + "/state", kOnline, 1, true);
    if (config_.homeassistant) {
        mqtt_->Subscribe(config_.discoveryPrefix + "/status", 1);
        // The broker may have lost the retained discovery: publish it again.
        PublishDiscovery();
    }
    nextHealth_ = 0;  // at once
}

void MainSession::OnMessage(const std::string& topic, std::string_view payload) {
    // Home Assistant's birth message: it (re)started and wants the devices again.
    if (config_.homeassistant && topic == config_.discoveryPrefix + "/status" && payload == kOnline)
        PublishDiscovery();
}

// Every message goes out retained with QoS 1. A publish while disconnected returns false and is
// dropped, which the reconnect's PublishDiscovery makes good.
void MainSession::PublishAll(const std::vector<RetainedMessage>& messages) {
    for (const RetainedMessage& m : messages) mqtt_->Publish(m.topic, m.payload, 1, true);
}

void MainSession::PublishDiscovery() {
    if (!mqtt_->Connected()) return;
    const DiscoveryContext c = Context();
    PublishAll(BridgeDiscovery(c));
    for (const auto& [label, id] : sensors_) PublishAll(SensorDiscovery(c, label, id));
}

// An empty retained payload removes the retained message from the broker. Callers check the
// connection first.
void MainSession::ClearDiscovery() {
    const DiscoveryContext c = Context();
    std::vector<RetainedMessage> bridge = BridgeDiscovery(c);
    for (RetainedMessage& m : bridge) m.payload.clear();
    PublishAll(bridge);
    for (const auto& entry : sensors_) PublishAll(ClearSensorDiscovery(c, entry.second.serial));
}

// A re-identification with the same serial, model and firmware publishes nothing. The map is
// updated even while disconnected, so the next PublishDiscovery includes the sensor.
void MainSession::SensorIdentified(const std::string& label, const SensorIdentity& id) {
    auto it = sensors_.find(label);
    if (it != sensors_.end() && it->second.serial == id.serial && it->second.model == id.model &&
        it->second.firmware == id.firmware)
        return;
    const DiscoveryContext c = Context();
    // Another sensor at the same place is another device: the old one goes.
    if (config_.homeassistant && it != sensors_.end() && it->second.serial != id.serial &&
        mqtt_->Connected())
        PublishAll(ClearSensorDiscovery(c, it->second.serial));
    sensors_[label] = id;
    if (config_.homeassistant && mqtt_->Connected()) PublishAll(SensorDiscovery(c, label, id));
}

// The entry goes even when nothing could be cleared (disconnected, or homeassistant off).
void MainSession::SensorRemoved(const std::string& label) {
    auto it = sensors_.find(label);
    if (it == sensors_.end()) return;
    if (config_.homeassistant && mqtt_->Connected())
        PublishAll(ClearSensorDiscovery(Context(), it->second.serial));
    sensors_.erase(it);
}

// ClearDiscovery runs before config_ is replaced because Context takes the old discovery prefix.
// The new subscription and discovery come after, under the new prefix. A broker change while
// disconnected clears nothing; Create makes the new session's first attempt due at once.
void MainSession::Reconfigure(const BridgeConfig& config) {
    BridgeConfig next = config;
    next.sensors.clear();
    const bool discoveryChanged = next.homeassistant != config_.homeassistant ||
                                  next.discoveryPrefix != config_.discoveryPrefix;
    if (!SameBrokerSession(config_, next)) {
        // Clears what this session published where it published it, then leaves.
        if (mqtt_->Connected()) {
            if (config_.homeassistant) ClearDiscovery();
            PublishOffline();
            mqtt_->Disconnect();
        }
        config_ = next;
        Create();  // connects on the next Tick
        return;
    }
    if (discoveryChanged && config_.homeassistant && mqtt_->Connected()) ClearDiscovery();
    config_ = next;
    if (discoveryChanged && config_.homeassistant && mqtt_->Connected()) {
        mqtt_->Subscribe(config_.discoveryPrefix + "/status", 1);
        PublishDiscovery();
    }
}

// Sent before a clean disconnect, which the broker answers without publishing the will.
void MainSession::PublishOffline() {
    mqtt_->Publish(config_.prefix + "/" + kBridgeLabel + "/state", kOffline, 1, true);
}

}  // namespace lq::bridge
