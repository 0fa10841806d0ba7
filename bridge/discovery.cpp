/*
 * Builds the retained MQTT discovery messages that describe the bridge and each sensor as devices
 * with measurement entities. SensorDiscovery makes one config message per entry of kFields, each
 * reading one key of the sensor's live JSON topic, tied to a device named from the sensor's serial
 * and linked through via_device to the bridge device that BridgeDeviceId names from the client id.
 * ClearSensorDiscovery sends empty payloads to the same topics, which depend only on the discovery
 * prefix and the serial, so announcing and clearing must use the same DiscoveryContext.
 * BridgeDiscovery announces a single diagnostic entity fed from the bridge's health topic.
 */
#include "bridge/discovery.h"

#include <nlohmann/json.hpp>

#include "data/text1252.h"

namespace lq::bridge {
namespace {

using json = nlohmann::ordered_json;

// One announced measurement: `key` is the field name in the live JSON, `objectId` a lower-case
// form safe for topics and ids.
struct Field {
    const char* key;       // in the live payload
    const char* objectId;  // in the discovery topic and the unique id
};
// Their order is the order of the messages SensorDiscovery and ClearSensorDiscovery return.
constexpr Field kFields[] = {{"R", "r"}, {"G", "g"},     {"B", "b"},      {"X", "x"},
                             {"Y", "y"}, {"INT", "int"}, {"C-No", "c_no"}};

std::string Dump(const json& j) {
    // Texts from the sensor are converted before; replace guards the rest.
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

// With discovery prefix "homeassistant", node "lumiquad_1234" and object "r" this gives
// "homeassistant/sensor/lumiquad_1234/r/config".
std::string ConfigTopic(const DiscoveryContext& c, const std::string& node, const char* object) {
    return c.discoveryPrefix + "/sensor/" + node + "/" + object + "/config";
}

json Origin(const DiscoveryContext& c) {
    return {{"name", "lumiquad-bridge"}, {"sw_version", c.version}};
}

// A sensor text without the line ends and blanks it may carry at its end.
std::string SensorText(const std::string& bytes) {
    // Sensor texts arrive as Windows-1252 bytes and are converted before they enter the JSON.
    std::string t = Cp1252ToUtf8(bytes);
    while (!t.empty() &&
           (t.back() == '\r' || t.back() == '\n' || t.back() == ' ' || t.back() == '\0'))
        t.pop_back();
    return t;
}

}  // namespace

// Each byte outside letters, digits, '_' and '-' becomes '_', so client id "my bridge.1" gives
// "lumiquad_bridge_my_bridge_1", and each byte of a multi-byte UTF-8 character becomes its own
// '_'.
std::string BridgeDeviceId(const DiscoveryContext& c) {
    std::string id = "lumiquad_bridge_";
    for (char ch : c.clientId) {
        const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                        (ch >= '0' && ch <= '9') || ch == '_' || ch == '-';
        id += ok ? ch : '_';
    }
    return id;
}

std::string SensorDeviceId(unsigned serial) {
    return "lumiquad_" + std::to_string(serial);
}

std::vector<RetainedMessage> SensorDiscovery(const DiscoveryContext& c, const std::string& label,
                                             const SensorIdentity& id) {
    const std::string node = SensorDeviceId(id.serial);
    const std::string base = c.prefix + "/" + label + "/";
    const json device = {
        {"identifiers", json::array({node})},    {"name", label},
        {"model", SensorText(id.model)},         {"manufacturer", "LUMIQUAD"},
        {"sw_version", SensorText(id.firmware)}, {"serial_number", std::to_string(id.serial)},
        {"via_device", BridgeDeviceId(c)}};
    // Both the bridge's state topic and the sensor's own status topic are listed, and
    // availability_mode "all" below asks that both report available.
    const json availability =
        json::array({{{"topic", c.prefix + "/bridge/state"}},
                     {{"topic", base + "status"}, {"value_template", "{{ value_json.status }}"}}});
    std::vector<RetainedMessage> out;
    for (const Field& f : kFields) {
        // The unique id joins node and object id, as in "lumiquad_1234_c_no", so it stays the same
        // for a serial whatever the label.
        const json entity = {{"name", f.key},
                             {"unique_id", node + "_" + f.objectId},
                             {"state_topic", base + "live"},
                             {"value_template", std::string("{{ value_json['") + f.key + "'] }}"},
                             {"state_class", "measurement"},
                             {"availability", availability},
                             {"availability_mode", "all"},
                             {"device", device},
                             {"origin", Origin(c)}};
        out.push_back({ConfigTopic(c, node, f.objectId), Dump(entity)});
    }
    return out;
}

// Empty retained payloads at the topics SensorDiscovery used for this serial; the label is not
// needed because it never enters these topics.
std::vector<RetainedMessage> ClearSensorDiscovery(const DiscoveryContext& c, unsigned serial) {
    std::vector<RetainedMessage> out;
    for (const Field& f : kFields)
        out.push_back({ConfigTopic(c, SensorDeviceId(serial), f.objectId), ""});
    return out;
}

// A single entity whose value is sensors_online from the bridge's health JSON, marked as
// diagnostic.
std::vector<RetainedMessage> BridgeDiscovery(const DiscoveryContext& c) {
    const std::string node = BridgeDeviceId(c);
    const json entity = {{"name", "Sensors online"},
                         {"unique_id", node + "_sensors_online"},
                         {"state_topic", c.prefix + "/bridge/health"},
                         {"value_template", "{{ value_json.sensors_online }}"},
                         {"state_class", "measurement"},
                         {"entity_category", "diagnostic"},
                         {"availability_topic", c.prefix + "/bridge/state"},
                         {"device",
                          {{"identifiers", json::array({node})},
                           {"name", "LUMIQUAD bridge " + c.clientId},
                           {"model", "lumiquad-bridge"},
                           {"manufacturer", "LUMIQUAD"},
                           {"sw_version", c.version}}},
                         {"origin", Origin(c)}};
    return {{ConfigTopic(c, node, "sensors_online"), Dump(entity)}};
}

}  // namespace lq::bridge
