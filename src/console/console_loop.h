// The event loop without a screen, for the command-line tool, the fleet
// runner and the bridge: poll() over descriptor watches, the real monotonic
// clock and a sleep that dispatches nothing.
#pragma once

#include <poll.h>

#include <functional>

#include "core/event_loop.h"

namespace lq {

class ConsoleLoop final : public EventLoop {
  public:
    ConsoleLoop();

    int RunUserInterface() override;
    void QuitUserInterface(int code) override;
    void ProcessSystemEvents() override;
    void WaitForEvents(double maxSeconds) override;
    int AddFdWatch(int fd, std::function<void()> onReadable) override;
    void RemoveFdWatch(int watchId) override;
    double Timer() override;
    void Sleep(int milliseconds) override;

    int quitRequested = 0;  // QuitUserInterface was called

  private:
    struct Watch {
        int id = 0;
        int fd = -1;
        std::function<void()> fn;
        int running = 0;  // calls of fn under way
        bool terminal = false;
    };

    // Polls the watched descriptors for at most `ms` (-1: no limit) and runs
    // the callbacks of the ready ones.
    void Dispatch(int ms);

    static constexpr int kMaxWatches = 8;

    Watch watches_[kMaxWatches];
    // The poll set of the live watches, with each entry's watch id and slot.
    pollfd pollFds_[kMaxWatches] = {};
    int pollIds_[kMaxWatches] = {};
    int pollSlots_[kMaxWatches] = {};
    int pollCount_ = 0;
    bool allTerminals_ = false;  // every watched descriptor is a terminal
    bool pollStale_ = true;
    int nextWatchId_ = 0;
    int quitCode_ = 0;
};

}  // namespace lq
