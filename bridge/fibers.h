// Many sensors on a few threads. Each sensor's work runs as a fiber (a stack
// of its own, switched cooperatively) on a scheduler thread that waits for
// every fiber's descriptors and deadlines at once, with epoll. The device
// layer's blocking code stays as it is: a fiber's event loop (FiberLoop)
// hands the thread to the other fibers wherever that code would wait.
//
// A turn of a scheduler takes every descriptor that became ready and every
// deadline that passed since the turn before. Turns can be held at least
// `minTurn` apart: a few hundred sensors' answers and schedules then cost a
// few wake-ups of the thread a second instead of two per record, and each
// waits at most that long longer.
#pragma once

#include <ucontext.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/event_loop.h"

namespace lq::bridge {

class FiberScheduler;

// One fiber: its body, stack and state, shared by its owner and its scheduler.
class Fiber : public std::enable_shared_from_this<Fiber> {
  public:
    ~Fiber();
    Fiber(const Fiber&) = delete;
    Fiber& operator=(const Fiber&) = delete;

    // Ends an interruptible wait of the fiber now, or its next one at once
    // (any thread may call).
    void Poke();
    // The body has returned and the fiber's stack is no longer in use.
    bool Finished() const { return finished_; }
    // Waits for that (from any thread but the scheduler's).
    void Join();

  private:
    friend class FiberScheduler;
    friend class FiberLoop;
    Fiber() = default;
    // The usable stack, above the guard page.
    char* StackBottom() const;
    size_t StackSize() const;

    enum class State { Runnable, Running, Waiting, Done };

    FiberScheduler* scheduler_ = nullptr;
    std::function<void()> body_;
    ucontext_t context_{};
    void* stack_ = nullptr;  // the whole mapping, guard page first
    size_t mapped_ = 0;
    // The scheduler thread's own state of the fiber.
    State state_ = State::Runnable;
    uint64_t waitSeq_ = 0;  // the wait a deadline belongs to
    bool waitEvents_ = false;
    bool waitPoke_ = false;
    void* fakeStack_ = nullptr;  // address sanitizer's bookkeeping of a switch
    std::atomic<bool> poked_{false};
    std::atomic<bool> finished_{false};
    std::mutex joinMu_;
    std::condition_variable joinCv_;
};

class FiberScheduler {
  public:
    explicit FiberScheduler(double minTurnSeconds = 0);
    // Every fiber must have ended.
    ~FiberScheduler();
    FiberScheduler(const FiberScheduler&) = delete;
    FiberScheduler& operator=(const FiberScheduler&) = delete;

    // Runs `body` as a fiber on this scheduler's thread (any thread may call).
    std::shared_ptr<Fiber> Spawn(std::function<void()> body);
    // Fibers spawned and not yet ended.
    size_t Load() const { return load_; }
    void SetMinTurn(double seconds) { minTurn_ = seconds; }

    // Inside a fiber: suspends it until `deadline` (Now() seconds), an event
    // on one of its loop's descriptors (`onEvents`) or a poke (`onPoke`),
    // whichever comes first.
    static void Suspend(double deadline, bool onEvents, bool onPoke);
    // The fiber running on this thread (nullptr: none).
    static Fiber* Current();
    // The monotonic clock, in seconds.
    static double Now();

  private:
    friend class Fiber;
    friend class FiberLoop;
    struct Timer {
        double deadline;
        std::shared_ptr<Fiber> fiber;
        uint64_t seq;
        bool operator>(const Timer& o) const { return deadline > o.deadline; }
    };
    // A descriptor a fiber's loop watches; the epoll set points at it.
    struct Watch {
        int fd = -1;
        Fiber* fiber = nullptr;
        bool ready = false;  // readiness seen and not yet dispatched
        bool armed = true;   // in the epoll set with EPOLLIN
        bool polled = true;  // epoll takes it (a regular file does not: always ready)
    };

    void Loop();
    void TakeInbox();
    void MakeRunnable(Fiber& f);
    void Resume(Fiber& f);
    void Ended(Fiber& f);
    void OnReady(Watch& w);
    void Notify();
    static void Entry();
    // The switches between the scheduler's context and a fiber's.
    void SwitchIn(Fiber& f);
    void SwitchOut(Fiber& f);

    int ep_ = -1;
    int wakeFd_ = -1;
    std::atomic<double> minTurn_;
    std::atomic<size_t> load_{0};
    std::atomic<bool> stopping_{false};
    std::mutex inboxMu_;
    std::vector<std::shared_ptr<Fiber>> spawned_;
    std::vector<std::shared_ptr<Fiber>> pokes_;
    // The scheduler thread's own.
    ucontext_t context_{};
    const void* threadStack_ = nullptr;  // for the address sanitizer
    size_t threadStackSize_ = 0;
    std::vector<std::shared_ptr<Fiber>> fibers_;
    std::vector<Fiber*> runnable_;
    std::vector<Fiber*> running_;  // this pass's, kept for its buffer
    std::vector<Timer> timers_;    // a heap, earliest first
    std::thread thread_;
};

// The event loop of a fiber: the device layer's waits suspend the fiber
// instead of blocking the thread. Made and used inside the fiber.
class FiberLoop final : public EventLoop {
  public:
    FiberLoop();
    ~FiberLoop() override;

    int RunUserInterface() override;
    void QuitUserInterface(int code) override;
    void ProcessSystemEvents() override;
    void WaitForEvents(double maxSeconds) override;
    int AddFdWatch(int fd, std::function<void()> onReadable) override;
    void RemoveFdWatch(int watchId) override;
    double Timer() override;
    void Sleep(int milliseconds) override;
    void RunBlocking(const std::function<void()>& step) override;

  private:
    struct Entry {
        int id = 0;
        std::unique_ptr<FiberScheduler::Watch> watch;
        std::function<void()> fn;
    };
    // Runs the callbacks of the descriptors found ready; how many ran.
    int Dispatch();
    // Puts the descriptors taken out of the set while no wait wanted them back.
    void Rearm();
    bool AnyReady() const;

    FiberScheduler& scheduler_;
    Fiber& fiber_;
    std::vector<Entry> entries_;
    int nextId_ = 0;
    int quitCode_ = 0;
};

}  // namespace lq::bridge
