// The bridge's own MQTT session (client id CLIENT_ID): its retained
// PREFIX/bridge/state ("online", and "offline" as its last will), its
// PREFIX/bridge/health every 30 seconds, and, with homeassistant = on, the
// discovery topics of the bridge and of every identified sensor, published
// again whenever Home Assistant announces DISCOVERY/status "online".
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "bridge/config.h"
#include "bridge/discovery.h"
#include "bridge/health.h"
#include "bridge/mqtt.h"
#include "bridge/worker.h"

namespace lq::bridge {

// The options of a session with the configured broker.
MqttOptions BrokerOptions(const BrokerConfig& broker, const std::string& clientId,
                          const std::string& willTopic, const std::string& willPayload);

// Whether two configurations talk to the broker in the same way (the same
// broker section and prefix): only then may sessions be kept across a reload.
bool SameBrokerSession(const BridgeConfig& a, const BridgeConfig& b);

// How every broker session of the bridge is kept up: one attempt at a time;
// an attempt with no answer within its deadline (a silent network) counts as
// unreachable; each failure is retried with back-off and logged once per
// loss, and again when its cause changes. `who` begins the log lines (a
// sensor's label, or the bridge's own).
class SessionAttempts {
  public:
    // Starts an attempt when one is due and gives up one that had no answer
    // in time. Returns when it must run again (a large value while connected).
    double Tick(MqttClient& m, const BrokerConfig& b, const std::string& who, double now);
    // The session failed or was lost: the next attempt after the back-off.
    void Lost(MqttClient& m, const BrokerConfig& b, const std::string& who, const std::string& why,
              double now);
    // The broker took the session.
    void Connected(const BrokerConfig& b, const std::string& who);
    // A new session: its first attempt at once.
    void Reset() { *this = SessionAttempts(); }
    // An attempt is under way (its socket is to be watched).
    bool Connecting() const { return connecting_; }

  private:
    bool connecting_ = false;
    bool lossReported_ = false;
    std::string lossLine_;  // logged again when the cause changes
    double connectDeadline_ = 0;
    double nextAttempt_ = 0;
    Backoff backoff_;
};

class MainSession {
  public:
    static constexpr double kHealthSeconds = 30;

    // `health` gathers the figures when health is due.
    MainSession(const BridgeConfig& config, std::function<BridgeHealth()> health);

    // Starts connection attempts, gives up unanswered ones, publishes health
    // when due. Returns when it needs to run again.
    double Tick(double now);
    // The socket to poll (-1: none) and whether output waits.
    int Socket() const;
    bool WantWrite() const { return mqtt_->WantWrite(); }
    void Service(bool readable, bool writable, double now);
    MqttClient& Client() { return *mqtt_; }

    // A sensor is identified (again): its discovery is published when it is
    // new or another sensor now answers under its label.
    void SensorIdentified(const std::string& label, const SensorIdentity& id);
    // The sensor left the configuration: its discovery topics are cleared.
    void SensorRemoved(const std::string& label);
    // Takes a new configuration. A changed broker section or prefix ends this
    // session (state offline first) and starts a new one; changed discovery
    // settings clear the old topics and publish the new ones.
    void Reconfigure(const BridgeConfig& config);
    // Publishes state offline before a clean end of the session.
    void PublishOffline();

  private:
    void Create();
    void OnConnected();
    void OnMessage(const std::string& topic, std::string_view payload);
    void PublishAll(const std::vector<RetainedMessage>& messages);
    void PublishDiscovery();
    void ClearDiscovery();
    DiscoveryContext Context() const;

    BridgeConfig config_;  // the sensors are not used here
    std::function<BridgeHealth()> health_;
    std::unique_ptr<MqttClient> mqtt_;
    std::map<std::string, SensorIdentity> sensors_;  // by label, as published
    SessionAttempts attempts_;
    double nextHealth_ = 0;
};

}  // namespace lq::bridge
