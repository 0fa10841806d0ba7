// What the bridge tells its service manager (systemd's notification socket,
// through libsystemd): ready, reloading, stopping, a status line, and the
// watchdog's keep-alive. Without NOTIFY_SOCKET every call does nothing;
// without WATCHDOG_USEC (or when it is meant for another process) there is
// no keep-alive to send.
#pragma once

#include <string>

namespace lq::bridge {

class ServiceNotifier {
  public:
    // Reads WATCHDOG_USEC once; `now` is the monotonic clock in seconds.
    explicit ServiceNotifier(double now);

    // READY=1 with a status line.
    void Ready(const std::string& status);
    // RELOADING=1 (with the time, as newer service managers ask for it).
    void Reloading();
    // STOPPING=1.
    void Stopping();
    // STATUS=, sent only when it differs from the last one.
    void Status(const std::string& status);
    // WATCHDOG=1 when half the watchdog interval has passed since the last one.
    void Tick(double now);
    // When Tick must run next (a large value when there is no watchdog).
    double NextTick() const { return nextPing_; }

  private:
    void Send(const std::string& state);

    double interval_ = 0;  // seconds between two keep-alives; 0: no watchdog
    double nextPing_ = 0;
    std::string status_;
};

}  // namespace lq::bridge
