// Sensors as fibers on one thread: a fiber that waits (for a descriptor, a
// deadline, a blocking step run aside) lets the others run; a poke ends an
// interruptible wait; readiness that came while nobody waited is not lost.
// And the publishing loop's epoll set keeps each owner's registration apart
// when descriptor numbers are reused.
#include "bridge/fibers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "bridge/socket_set.h"

namespace lq::bridge {
namespace {

struct Pipe {
    Pipe() { EXPECT_EQ(pipe(fds), 0); }
    ~Pipe() { CloseBoth(); }
    void CloseBoth() {
        for (int& fd : fds)
            if (fd >= 0) close(fd), fd = -1;
    }
    void Put(char c) const { ASSERT_EQ(write(fds[1], &c, 1), 1); }
    int fds[2] = {-1, -1};
};

// Reads one byte of `fd` (-1: nothing there).
int Take(int fd) {
    char c;
    return read(fd, &c, 1) == 1 ? c : -1;
}

// A fiber that counts its turns until stopped: the thread's other fibers run.
struct Ticker {
    explicit Ticker(FiberScheduler& s)
        : fiber(s.Spawn([this] {
              FiberLoop loop;
              while (!stop) {
                  loop.Sleep(1);
                  ++ticks;
              }
          })) {}
    ~Ticker() {
        stop = true;
        fiber->Join();
    }
    std::atomic<int> ticks{0};
    std::atomic<bool> stop{false};
    std::shared_ptr<Fiber> fiber;
};

// Waits (on the test's thread) until `cond` holds, for 10 s at most.
template <typename Cond>
bool Eventually(Cond cond) {
    for (int i = 0; i < 2000 && !cond(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return cond();
}

TEST(Fibers, OneWaitsForItsDescriptorWhileAnotherRunsOnTheSameThread) {
    FiberScheduler scheduler(0.002);
    Pipe p;
    std::atomic<int> got{-1};
    std::atomic<bool> timedOut{false};
    auto waiter = scheduler.Spawn([&] {
        FiberLoop loop;
        loop.AddFdWatch(p.fds[0], [&] { got = Take(p.fds[0]); });
        const double start = loop.Timer();
        while (got < 0 && loop.Timer() - start < 10) loop.WaitForEvents(10);
        timedOut = got < 0;
    });
    Ticker ticker(scheduler);
    // The ticker goes on while the waiter waits.
    ASSERT_TRUE(Eventually([&] { return ticker.ticks >= 5; }));
    EXPECT_EQ(got, -1);
    p.Put('x');
    waiter->Join();
    EXPECT_EQ(got, 'x');
    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(waiter->Finished());
}

TEST(Fibers, AWaitForAQuietDescriptorEndsAtItsLimitWithoutACallback) {
    FiberScheduler scheduler;
    Pipe p;
    int calls = 0;
    double waited = 0;
    auto f = scheduler.Spawn([&] {
        FiberLoop loop;
        loop.AddFdWatch(p.fds[0], [&] { ++calls; });
        const double start = loop.Timer();
        loop.WaitForEvents(0.05);
        waited = loop.Timer() - start;
    });
    f->Join();
    EXPECT_EQ(calls, 0);
    EXPECT_GE(waited, 0.05);
}

TEST(Fibers, ReadinessThatCameWhileTheFiberSleptIsDispatchedAfterwards) {
    FiberScheduler scheduler;
    Pipe p;
    std::atomic<bool> armed{false}, written{false};
    int got = -1;
    int callsBefore = 0;
    auto f = scheduler.Spawn([&] {
        FiberLoop loop;
        loop.AddFdWatch(p.fds[0], [&] { got = Take(p.fds[0]); });
        armed = true;
        // Not waiting for events: the byte arrives meanwhile.
        while (!written) loop.Sleep(2);
        loop.Sleep(2);  // one more turn of the scheduler sees it
        callsBefore = got;
        loop.ProcessSystemEvents();
    });
    ASSERT_TRUE(Eventually([&] { return armed.load(); }));
    p.Put('y');
    written = true;
    f->Join();
    EXPECT_EQ(callsBefore, -1);  // nothing ran outside a dispatch
    EXPECT_EQ(got, 'y');
}

TEST(Fibers, APokeEndsAnInterruptibleWaitOrTheNextOne) {
    FiberScheduler scheduler;
    std::atomic<bool> waiting{false};
    double woke = 0, deadline = 0;
    auto f = scheduler.Spawn([&] {
        deadline = FiberScheduler::Now() + 30;
        waiting = true;
        FiberScheduler::Suspend(deadline, false, true);
        woke = FiberScheduler::Now();
    });
    ASSERT_TRUE(Eventually([&] { return waiting.load(); }));
    f->Poke();
    f->Join();
    EXPECT_LT(woke, deadline);

    // A poke during a wait that it may not end is kept for the next one.
    std::atomic<bool> sleeping{false}, poked{false};
    auto g = scheduler.Spawn([&] {
        FiberLoop loop;
        sleeping = true;
        while (!poked) loop.Sleep(2);
        deadline = FiberScheduler::Now() + 30;
        FiberScheduler::Suspend(deadline, false, true);
        woke = FiberScheduler::Now();
    });
    ASSERT_TRUE(Eventually([&] { return sleeping.load(); }));
    g->Poke();
    poked = true;
    g->Join();
    EXPECT_LT(woke, deadline);
}

TEST(Fibers, ABlockingStepRunsAsideWhileTheOthersGoOn) {
    FiberScheduler scheduler(0.002);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    bool releasedInTime = false;
    auto blocked = scheduler.Spawn([&] {
        FiberLoop loop;
        // Blocks its thread until the test sees the other fiber run.
        loop.RunBlocking([&] {
            releasedInTime =
                released.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        });
    });
    Ticker ticker(scheduler);
    EXPECT_TRUE(Eventually([&] { return ticker.ticks >= 5; }));
    release.set_value();
    blocked->Join();
    EXPECT_TRUE(releasedInTime);
}

TEST(SocketSet, ANumberReusedByAnotherOwnerStaysWatchedForIt) {
    SocketSet set;
    ASSERT_TRUE(set.Ok());
    int ownerA = 0, ownerB = 0;
    SocketSet::Entry a, b;
    auto first = std::make_unique<Pipe>();
    const int number = first->fds[0];
    set.Watch(a, &ownerA, number, 1, EPOLLIN);
    // A's socket is closed behind its back, and B's new one gets its number.
    first->CloseBoth();
    Pipe second;
    if (second.fds[0] != number) GTEST_SKIP() << "the descriptor number was not reused";
    set.Watch(b, &ownerB, second.fds[0], 2, EPOLLIN);
    set.Forget(a, &ownerA);  // must not take B's registration
    second.Put('z');
    epoll_event ev[4];
    ASSERT_EQ(set.Wait(ev, 4, 1000), 1);
    void* const ready = ev[0].data.ptr;  // a copy: the event is packed
    EXPECT_EQ(ready, &ownerB);
}

TEST(SocketSet, ANewSocketWithTheOldNumberIsWatchedAgain) {
    SocketSet set;
    int owner = 0;
    SocketSet::Entry e;
    auto first = std::make_unique<Pipe>();
    const int number = first->fds[0];
    set.Watch(e, &owner, number, 1, EPOLLIN);
    first->CloseBoth();  // out of the set with the close
    Pipe second;
    if (second.fds[0] != number) GTEST_SKIP() << "the descriptor number was not reused";
    set.Watch(e, &owner, second.fds[0], 2, EPOLLIN);
    second.Put('w');
    epoll_event ev[4];
    ASSERT_EQ(set.Wait(ev, 4, 1000), 1);
    void* const ready = ev[0].data.ptr;
    EXPECT_EQ(ready, &owner);
}

}  // namespace
}  // namespace lq::bridge
