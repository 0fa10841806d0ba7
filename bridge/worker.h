// One sensor's side of the bridge: a fiber that keeps the sensor connected
// (reconnecting with back-off), reads live records at the sensor's `poll`
// rate (or one after another with `poll = max`) and carries out commands
// between two of them, at once when they arrive. It talks to the publishing side
// only through its mailbox, which keeps the latest state, never a queue of
// records.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "bridge/config.h"
#include "bridge/fibers.h"
#include "bridge/log.h"
#include "bridge/messages.h"
#include "core/session_state.h"

namespace lq::bridge {

// Back-off of reconnection attempts: 1 s, doubling to 60 s, back to 1 s after
// a success.
class Backoff {
  public:
    double Next() {
        const double d = delay_;
        delay_ = delay_ * 2 > kMax ? kMax : delay_ * 2;
        return d;
    }
    void Reset() { delay_ = 1; }

  private:
    static constexpr double kMax = 60;
    double delay_ = 1;
};

struct Mailbox {
    static constexpr size_t kMaxCommands = 8;
    static constexpr size_t kMaxReplies = 16;

    std::mutex mu;
    bool online = false;
    std::string status;  // JSON; empty until the first attempt ended
    uint64_t statusVersion = 0;
    std::string config;  // JSON; empty until read once
    uint64_t configVersion = 0;
    LiveRecord live;  // the newest record and when it was read
    double liveTime = 0;
    uint64_t liveSeq = 0;
    bool wakeOnLive = true;  // the publisher waits for a record
    // The latest record whose colour number differs from the one read before
    // it: published at once, whatever the rate.
    LiveRecord change;
    double changeTime = 0;
    uint64_t changeSeq = 0;    // the liveSeq it had
    uint64_t changeCount = 0;  // changes seen
    std::deque<std::string> replies;
    std::deque<Command> commands;
    uint64_t recordsRead = 0;
    SensorIdentity identity;  // of the sensor last connected or identified
    uint64_t identityVersion = 0;
    uint64_t links = 0;  // links made (the first and every reconnection)
    uint64_t commandsCarriedOut = 0;
};

class SensorWorker {
  public:
    // Runs on `scheduler`. `wake` is called (from the scheduler's thread)
    // when the mailbox has news for the publisher.
    SensorWorker(const SensorConfig& config, FiberScheduler& scheduler, std::function<void()> wake);
    ~SensorWorker();
    SensorWorker(const SensorWorker&) = delete;
    SensorWorker& operator=(const SensorWorker&) = delete;

    void Start();
    void RequestStop();
    // A command is waiting in the mailbox: it runs before the next live read.
    void CommandWaiting();
    void Join();
    // The fiber has ended (after RequestStop): Join will not wait.
    bool Finished() const { return !fiber_ || fiber_->Finished(); }

    const SensorConfig& Config() const { return config_; }
    Mailbox box;

  private:
    void Run();
    // Waits `seconds` or until stopped; false when stopped.
    bool Pause(double seconds);
    void Post(std::function<void(Mailbox&)> change);
    void GoOffline(const std::string& reason);
    // Carries out one command; false when the link failed on it.
    bool Execute(class SensorLink& link, Command& cmd);

    SensorConfig config_;
    FiberScheduler& scheduler_;
    std::function<void()> wake_;
    std::atomic<bool> stop_{false};
    std::shared_ptr<Fiber> fiber_;
    std::string lastLogged_;  // the last state line, so that only changes are logged
};

}  // namespace lq::bridge
