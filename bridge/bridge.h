// The bridge daemon: one sensor worker and one MQTT session per configured
// sensor, and a main session of the bridge's own, published from one poll()
// loop until SIGTERM or SIGINT; SIGHUP reloads the configuration.
#pragma once

#include "bridge/config.h"

namespace lq::bridge {

// Runs until a termination signal; SIGHUP reads `path` again. Returns the
// process exit status.
int RunBridge(const BridgeConfig& config, const std::string& path);

// The command line: `lumiquad-bridge [--check] [--version] CONFIG`.
int BridgeMain(int argc, const char* const* argv);

}  // namespace lq::bridge
