// The bridge's own topics under PREFIX/bridge/: `state` (retained "online",
// "offline" as the last will of the bridge's main session) and `health`, a
// JSON summary published every 30 seconds for dashboards.
#pragma once

#include <cstdint>
#include <string>

namespace lq::bridge {

struct BridgeHealth {
    int sensorsOnline = 0;
    int sensorsOffline = 0;
    uint64_t recordsRead = 0;       // live records read from the sensors
    uint64_t recordsPublished = 0;  // live records handed to the broker
    uint64_t sensorReconnects = 0;  // sensor links made again after a loss
    uint64_t brokerReconnects = 0;  // broker sessions made again after a loss
    uint64_t commandsCarriedOut = 0;
    uint64_t payloadsRefused = 0;  // command payloads answered with error or refused
    double uptime = 0;             // seconds since the start
};

std::string HealthJson(const BridgeHealth& h);

}  // namespace lq::bridge
