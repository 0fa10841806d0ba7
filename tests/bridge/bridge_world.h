// What the bridge's process tests share: simulated sensors, a Mosquitto
// broker on a free loopback port with a subscriber, and a place for the
// bridge as a child process, stopped when the test ends.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <string>
#include <utility>

#include "tests/support/mqtt_world.h"

namespace lq::bridge::test {

class BridgeWorld : public ::testing::Test {
  protected:
    // `sensors` simulated sensors; the subscriber takes the topics `pattern`.
    BridgeWorld(int sensors, std::string pattern) : farm_(sensors), pattern_(std::move(pattern)) {}

    void SetUp() override {
        ASSERT_FALSE(MosquittoPath().empty())
            << "mosquitto is not installed (scripts/install-deps installs it)";
        ASSERT_TRUE(farm_.Started());
        ASSERT_TRUE(broker_.Start()) << ReadWhole(dir_.File("mosquitto.log"));
        sub_ = std::make_unique<Subscriber>(broker_.Port(), pattern_);
        ASSERT_TRUE(sub_->WaitConnected());
    }
    void TearDown() override {
        bridge_.Kill(SIGKILL);
        sub_.reset();
        broker_.Kill();
    }

    static std::string Label(int i) { return "s" + std::to_string(i); }
    static std::string Topic(int i, const std::string& leaf) {
        return "lumiquad/" + Label(i) + "/" + leaf;
    }
    std::string Log() { return ReadWhole(dir_.File("bridge.log")); }

    TempDir dir_;
    SensorFarm farm_;
    Broker broker_{dir_};
    std::unique_ptr<Subscriber> sub_;
    Child bridge_;

  private:
    std::string pattern_;
};

}  // namespace lq::bridge::test
