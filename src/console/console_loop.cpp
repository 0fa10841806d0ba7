#include "console/console_loop.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>

namespace lq {

ConsoleLoop::ConsoleLoop() = default;

int ConsoleLoop::RunUserInterface() {
    while (quitRequested == 0) Dispatch(-1);
    quitRequested = 0;
    return quitCode_;
}

void ConsoleLoop::QuitUserInterface(int code) {
    quitCode_ = code;
    quitRequested = 1;
}

void ConsoleLoop::ProcessSystemEvents() {
    Dispatch(0);
}

void ConsoleLoop::WaitForEvents(double maxSeconds) {
    if (!(maxSeconds > 0.0)) maxSeconds = 0.0;
    if (maxSeconds > 3600.0) maxSeconds = 3600.0;
    // Rounded up, so that a wait never ends just before its limit.
    Dispatch(static_cast<int>(maxSeconds * 1000.0 + 0.999));
}

int ConsoleLoop::AddFdWatch(int fd, std::function<void()> onReadable) {
    for (Watch& w : watches_) {
        // A slot whose function is running (its watch removed by itself) is
        // not reused until that function has returned.
        if (w.id != 0 || w.running > 0) continue;
        w.id = ++nextWatchId_;
        w.fd = fd;
        w.fn = std::move(onReadable);
        w.terminal = isatty(fd) == 1;
        pollStale_ = true;
        return w.id;
    }
    return 0;
}

void ConsoleLoop::RemoveFdWatch(int watchId) {
    if (watchId <= 0) return;
    for (Watch& w : watches_) {
        if (w.id != watchId) continue;
        // The function itself stays until the slot is reused: it may be the
        // one that is running.
        w.id = 0;
        w.fd = -1;
        pollStale_ = true;
    }
}

double ConsoleLoop::Timer() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void ConsoleLoop::Sleep(int milliseconds) {
    if (milliseconds <= 0) return;
    timespec ts{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    // Sleeps the whole time, also when a signal interrupts it.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

void ConsoleLoop::Dispatch(int ms) {
    // The poll set is rebuilt only when a watch was added or removed, so a
    // pass of the live loop costs one poll() and the ready callbacks.
    if (pollStale_) {
        pollCount_ = 0;
        allTerminals_ = true;
        for (int i = 0; i < kMaxWatches; ++i) {
            if (watches_[i].id == 0) continue;
            pollFds_[pollCount_] = pollfd{watches_[i].fd, POLLIN, 0};
            pollIds_[pollCount_] = watches_[i].id;
            pollSlots_[pollCount_++] = i;
            allTerminals_ = allTerminals_ && watches_[i].terminal;
        }
        pollStale_ = false;
    }
    const nfds_t n = static_cast<nfds_t>(pollCount_);
    if (ms == 0 && n > 0 && allTerminals_) {
        // A pass that must not wait asks a terminal how many bytes it holds:
        // poll() on a terminal first waits for the kernel to hand over bytes
        // still on their way, which costs a serial exchange about 5 % of its
        // rate at 921600 baud. Those bytes count at the next pass, as bytes
        // arriving just after a poll would. A terminal that cannot be asked
        // (hung up) counts as ready: its callback learns why.
        for (nfds_t i = 0; i < n; ++i) {
            int waiting = 0;
            const bool ready = ioctl(pollFds_[i].fd, FIONREAD, &waiting) != 0 || waiting > 0;
            pollFds_[i].revents = ready ? POLLIN : 0;
        }
    } else if (poll(n > 0 ? pollFds_ : nullptr, n, ms) <= 0) {
        // A signal ends the wait early (poll fails with EINTR); the caller's
        // clock decides whether to wait on.
        return;
    }
    // Copied: a callback may change the watches and so the cached set, and
    // may dispatch again itself.
    int ready[kMaxWatches];
    int readyIds[kMaxWatches];
    int count = 0;
    for (nfds_t i = 0; i < n; ++i) {
        if (pollFds_[i].revents == 0) continue;
        ready[count] = pollSlots_[i];
        readyIds[count++] = pollIds_[i];
    }
    for (int k = 0; k < count; ++k) {
        Watch& w = watches_[ready[k]];
        // Removed (or removed and replaced) by an earlier callback of this pass.
        if (w.id != readyIds[k]) continue;
        ++w.running;
        w.fn();
        --w.running;
    }
}

}  // namespace lq
