/*
 * Turns the counters of BridgeHealth into compact JSON. ordered_json keeps the keys in the order
 * they are listed here.
 */
#include "bridge/health.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace lq::bridge {

std::string HealthJson(const BridgeHealth& h) {
    const nlohmann::ordered_json j = {{"sensors_online", h.sensorsOnline},
                                      {"sensors_offline", h.sensorsOffline},
                                      {"records_read", h.recordsRead},
                                      {"records_published", h.recordsPublished},
                                      {"sensor_reconnects", h.sensorReconnects},
                                      {"broker_reconnects", h.brokerReconnects},
                                      {"commands_carried_out", h.commandsCarriedOut},
                                      {"payloads_refused", h.payloadsRefused},
                                      {"uptime", static_cast<int64_t>(std::floor(h.uptime))}};
    return j.dump();
}

}  // namespace lq::bridge
