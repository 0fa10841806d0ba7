/*
 * Passes the bridge's state lines to the service manager through sd_notify and paces the watchdog
 * keep-alive. The constructor sets the interval to half of WATCHDOG_USEC and makes the first
 * keep-alive due at once. Tick then sends one whenever its deadline has passed and moves the
 * deadline on by one interval.
 */
#include "bridge/notify.h"

#include <systemd/sd-daemon.h>
#include <time.h>

#include <cstdint>

namespace lq::bridge {
namespace {

// A deadline no clock reading reaches, so NextTick asks for no wake-up when there is no watchdog.
constexpr double kNever = 1e18;

}  // namespace

ServiceNotifier::ServiceNotifier(double now) {
    uint64_t usec = 0;
    // Checks WATCHDOG_PID against this process as well.
    if (sd_watchdog_enabled(0, &usec) > 0 && usec > 0) interval_ = static_cast<double>(usec) / 2e6;
    nextPing_ = interval_ > 0 ? now : kNever;
}

void ServiceNotifier::Send(const std::string& state) {
    // The environment stays: a reload notifies through the same socket.
    sd_notify(0, state.c_str());
}

void ServiceNotifier::Ready(const std::string& status) {
    status_ = status;
    Send("READY=1\nSTATUS=" + status);
}

void ServiceNotifier::Reloading() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint64_t usec =
        static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
    Send("RELOADING=1\nMONOTONIC_USEC=" + std::to_string(usec));
}

void ServiceNotifier::Stopping() {
    Send("STOPPING=1");
}

void ServiceNotifier::Status(const std::string& status) {
    // Ready also records its status, so a following Status with the same text sends nothing.
    if (status == status_) return;
    status_ = status;
    Send("STATUS=" + status);
}

void ServiceNotifier::Tick(double now) {
    if (interval_ <= 0 || now < nextPing_) return;
    Send("WATCHDOG=1");
    nextPing_ = now + interval_;
}

}  // namespace lq::bridge
