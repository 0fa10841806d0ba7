// Home Assistant MQTT discovery: the retained configuration topics that make
// each identified sensor a device with seven measurement entities, and the
// bridge a device of its own through which they are reached.
//
//   DISCOVERY/sensor/lumiquad_SERIAL/FIELD/config   one per R, G, B, X, Y, INT, C-No
//   DISCOVERY/sensor/BRIDGE_ID/sensors_online/config
//
// The device's identifier comes from the sensor's serial number, so a sensor
// swapped at the same address becomes a new device. An entity is available
// when both the bridge (PREFIX/bridge/state) and the sensor
// (PREFIX/LABEL/status) say online.
#pragma once

#include <string>
#include <vector>

#include "bridge/sensor_link.h"

namespace lq::bridge {

struct DiscoveryContext {
    std::string discoveryPrefix = "homeassistant";
    std::string prefix = "lumiquad";  // the bridge's topic prefix
    std::string clientId = "lumiquad-bridge";
    std::string version;  // the bridge's own, for the origin
};

// One retained publication; an empty payload removes the topic.
struct RetainedMessage {
    std::string topic;
    std::string payload;
};

// The bridge's device identifier ("lumiquad_bridge_" and the client id with
// every character Home Assistant does not take in an identifier as '_').
std::string BridgeDeviceId(const DiscoveryContext& c);
// The sensor's device identifier.
std::string SensorDeviceId(unsigned serial);

std::vector<RetainedMessage> SensorDiscovery(const DiscoveryContext& c, const std::string& label,
                                             const SensorIdentity& id);
// Empty payloads for every topic SensorDiscovery publishes for `serial`.
std::vector<RetainedMessage> ClearSensorDiscovery(const DiscoveryContext& c, unsigned serial);
std::vector<RetainedMessage> BridgeDiscovery(const DiscoveryContext& c);

}  // namespace lq::bridge
