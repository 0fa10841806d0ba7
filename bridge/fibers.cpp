/*
 * Runs cooperative fibers on one scheduler thread, switching with ucontext, each on its own mmap'd
 * stack with a guard page. Spawn and Poke may be called from any thread: they queue the fiber in a
 * mutex-guarded inbox and write the eventfd. Loop takes the inbox, resumes runnable fibers, then
 * blocks in epoll_wait until a descriptor is ready or the earliest timer is due. A fiber gives the
 * thread back through Suspend, which records what may wake it and switches to the scheduler.
 * FiberLoop registers its descriptors' Watch records in the scheduler's epoll set; OnReady marks
 * them and wakes their fiber.
 */
#include "bridge/fibers.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <ctime>
#include <exception>
#include <limits>
#include <new>
#include <system_error>

#if defined(__SANITIZE_ADDRESS__)
#define LQ_FIBER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LQ_FIBER_ASAN 1
#endif
#endif
#ifdef LQ_FIBER_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

namespace lq::bridge {
namespace {

// Set only on the scheduler thread while Loop runs, and read by Entry, Suspend and FiberLoop's
// constructor.
thread_local FiberScheduler* t_scheduler = nullptr;
// Set by Resume for exactly the time a fiber runs, so Suspend called outside a fiber sees nullptr
// and returns at once.
thread_local Fiber* t_fiber = nullptr;

// The device layer's deepest calls use a few kilobytes; the mapping is
// committed only as far as it is touched. The sanitizer's frames are larger.
#ifdef LQ_FIBER_ASAN
constexpr size_t kStackSize = 1024 * 1024;
#else
constexpr size_t kStackSize = 256 * 1024;
#endif

size_t PageSize() {
    // Queried once; a function-local static is initialised once even when several threads arrive
    // together.
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return page;
}

// A deadline Suspend takes as "none": it pushes no timer for it.
constexpr double kNever = std::numeric_limits<double>::infinity();

}  // namespace

// --- Fiber -------------------------------------------------------------------

Fiber::~Fiber() {
    // Ended sets stack_ to null after unmapping, so this frees the mapping only when Ended has not
    // already done so.
    if (stack_) munmap(stack_, mapped_);
}

// ss_sp is the lowest address of the usable area, one page above the mapping's start, past the
// guard page.
char* Fiber::StackBottom() const {
    return static_cast<char*>(stack_) + PageSize();
}

size_t Fiber::StackSize() const {
    return mapped_ - PageSize();
}

// The flag is set first, so a fiber not yet waiting finds it in its next Suspend with onPoke and
// returns at once. TakeInbox wakes it only if it is still waiting for pokes and the flag is still
// set.
void Fiber::Poke() {
    poked_ = true;
    if (finished_) return;
    FiberScheduler& s = *scheduler_;
    {
        std::lock_guard<std::mutex> lock(s.inboxMu_);
        s.pokes_.push_back(shared_from_this());
    }
    s.Notify();
}

// Ended sets finished_ under joinMu_ before notifying, so the predicate check and the wait cannot
// miss it. Only the scheduler thread runs Ended, so waiting on that thread would never return.
void Fiber::Join() {
    std::unique_lock<std::mutex> lock(joinMu_);
    joinCv_.wait(lock, [this] { return finished_.load(); });
}

// --- FiberScheduler ------------------------------------------------------------

FiberScheduler::FiberScheduler(double minTurnSeconds) : minTurn_(minTurnSeconds) {
    ep_ = epoll_create1(EPOLL_CLOEXEC);
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.ptr = nullptr;  // the wake-up descriptor
    // The eventfd's data pointer is null, which is how Loop tells it from Watch pointers. errno is
    // saved before close can change it.
    if (ep_ < 0 || wakeFd_ < 0 || epoll_ctl(ep_, EPOLL_CTL_ADD, wakeFd_, &ev) != 0) {
        const int err = errno;
        if (ep_ >= 0) close(ep_);
        if (wakeFd_ >= 0) close(wakeFd_);
        throw std::system_error(err, std::generic_category(), "cannot set up a sensor thread");
    }
    // Started last, once both descriptors exist, because Loop uses them at once.
    thread_ = std::thread([this] { Loop(); });
}

FiberScheduler::~FiberScheduler() {
    // Loop leaves only once this is set and fibers_ is empty, so the join waits for every fiber to
    // end.
    stopping_ = true;
    Notify();
    thread_.join();
    close(wakeFd_);
    close(ep_);
}

double FiberScheduler::Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    // For example, tv_sec 5 and tv_nsec 250000000 give 5.25.
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

Fiber* FiberScheduler::Current() {
    return t_fiber;
}

void FiberScheduler::Notify() {
    const uint64_t one = 1;
    // The nonblocking write fails only when the counter is at its maximum, and the descriptor is
    // readable then anyway.
    const ssize_t n = write(wakeFd_, &one, sizeof one);
    (void)n;  // a full counter wakes the thread as well
}

std::shared_ptr<Fiber> FiberScheduler::Spawn(std::function<void()> body) {
    std::shared_ptr<Fiber> f(new Fiber());
    f->scheduler_ = this;
    f->body_ = std::move(body);
    // With 4096-byte pages and a 256 KiB stack, 262144 + 4096 = 266240 bytes. MAP_NORESERVE means
    // untouched pages cost no commitment.
    f->mapped_ = kStackSize + PageSize();
    void* map = mmap(nullptr, f->mapped_, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (map == MAP_FAILED) throw std::bad_alloc();
    f->stack_ = map;
    // A fiber that overruns its stack stops at the guard page instead of
    // writing over another's.
    mprotect(map, PageSize(), PROT_NONE);
    // makecontext needs a context that getcontext has filled. Entry takes no arguments and finds
    // its fiber through the thread-locals Resume sets. With uc_link null, Entry must never return;
    // it switches out instead.
    getcontext(&f->context_);
    f->context_.uc_stack.ss_sp = f->StackBottom();
    f->context_.uc_stack.ss_size = f->StackSize();
    f->context_.uc_link = nullptr;
    makecontext(&f->context_, &FiberScheduler::Entry, 0);
    // Counts the fiber from this call on, before the scheduler has taken it; Ended takes it off.
    ++load_;
    {
        std::lock_guard<std::mutex> lock(inboxMu_);
        spawned_.push_back(f);
    }
    Notify();
    return f;
}

void FiberScheduler::SwitchIn(Fiber& f) {
#ifdef LQ_FIBER_ASAN
    void* fake = nullptr;
    __sanitizer_start_switch_fiber(&fake, f.StackBottom(), f.StackSize());
    // Saves the scheduler's context in context_ and runs the fiber until the fiber calls
    // SwitchOut.
    swapcontext(&context_, &f.context_);
    __sanitizer_finish_switch_fiber(fake, nullptr, nullptr);
#else
    swapcontext(&context_, &f.context_);
#endif
}

void FiberScheduler::SwitchOut(Fiber& f) {
#ifdef LQ_FIBER_ASAN
    // An ended fiber's frames go with it.
    __sanitizer_start_switch_fiber(f.state_ == Fiber::State::Done ? nullptr : &f.fakeStack_,
                                   threadStack_, threadStackSize_);
    swapcontext(&f.context_, &context_);
    __sanitizer_finish_switch_fiber(f.fakeStack_, &threadStack_, &threadStackSize_);
#else
    swapcontext(&f.context_, &context_);
#endif
}

void FiberScheduler::Entry() {
    FiberScheduler& s = *t_scheduler;
    Fiber& f = *t_fiber;
#ifdef LQ_FIBER_ASAN
    // Completes the switch that SwitchIn started for this fiber's first run.
    __sanitizer_finish_switch_fiber(nullptr, &s.threadStack_, &s.threadStackSize_);
#endif
    try {
        f.body_();
    } catch (...) {
        // As on a thread of its own: an escaped exception ends the program.
        std::terminate();
    }
    f.body_ = nullptr;  // what it holds goes while its stack is still there
    // Resume checks this after the switch returns and then calls Ended.
    f.state_ = Fiber::State::Done;
    s.SwitchOut(f);  // never comes back
}

void FiberScheduler::MakeRunnable(Fiber& f) {
    // Only a Waiting fiber is queued, so a fiber woken by a timer, an event and a poke in the same
    // turn enters runnable_ once.
    if (f.state_ != Fiber::State::Waiting) return;
    f.state_ = Fiber::State::Runnable;
    runnable_.push_back(&f);
}

void FiberScheduler::Resume(Fiber& f) {
    t_fiber = &f;
    f.state_ = Fiber::State::Running;
    SwitchIn(f);
    t_fiber = nullptr;
    // Ended runs here on the scheduler's stack, after the fiber's last switch, where its stack is
    // no longer in use and can be unmapped.
    if (f.state_ == Fiber::State::Done) Ended(f);
}

void FiberScheduler::Ended(Fiber& f) {
    // Holds a reference so that taking the fiber out of fibers_ does not destroy it while this
    // function still uses it. A Timer in the heap may hold one too until it is popped.
    std::shared_ptr<Fiber> keep = f.shared_from_this();
    munmap(f.stack_, f.mapped_);
    f.stack_ = nullptr;
    const auto it = std::find(fibers_.begin(), fibers_.end(), keep);
    if (it != fibers_.end()) {
        *it = std::move(fibers_.back());
        fibers_.pop_back();
    }
    --load_;
    {
        std::lock_guard<std::mutex> lock(f.joinMu_);
        f.finished_ = true;
    }
    f.joinCv_.notify_all();
}

void FiberScheduler::Suspend(double deadline, bool onEvents, bool onPoke) {
    Fiber* f = t_fiber;
    if (!f) return;  // not on a fiber: nothing to hand the thread to
    if (onPoke && f->poked_.exchange(false)) return;
    FiberScheduler& s = *f->scheduler_;
    // Each wait gets a new number. A Timer left from an earlier wait is stale: Loop checks the
    // number and ignores it. Example: a wait with seq 3 and deadline 10.0 ends by an event at 9.0;
    // the next wait has seq 4, so the timer popped at 10.0 wakes nothing.
    ++f->waitSeq_;
    f->waitEvents_ = onEvents;
    f->waitPoke_ = onPoke;
    f->state_ = Fiber::State::Waiting;
    if (deadline < kNever) {
        s.timers_.push_back(Timer{deadline, f->shared_from_this(), f->waitSeq_});
        std::push_heap(s.timers_.begin(), s.timers_.end(), std::greater<>());
    }
    s.SwitchOut(*f);
    // Cleared once the fiber runs again, so readiness seen before its next wait goes to OnReady's
    // other branch.
    f->waitEvents_ = false;
    f->waitPoke_ = false;
}

void FiberScheduler::TakeInbox() {
    std::vector<std::shared_ptr<Fiber>> spawned, pokes;
    {
        std::lock_guard<std::mutex> lock(inboxMu_);
        // The lock is held only for the swaps. Spawn and Poke may push meanwhile; those go into
        // the next turn.
        spawned.swap(spawned_);
        pokes.swap(pokes_);
    }
    for (std::shared_ptr<Fiber>& f : spawned) {
        runnable_.push_back(f.get());
        fibers_.push_back(std::move(f));
    }
    for (const std::shared_ptr<Fiber>& f : pokes) {
        // A poke whose flag a Suspend has already taken, or whose fiber no longer waits for pokes,
        // is dropped here.
        if (f->state_ == Fiber::State::Waiting && f->waitPoke_ && f->poked_.exchange(false))
            MakeRunnable(*f);
    }
}

void FiberScheduler::OnReady(Watch& w) {
    // The flag stays on the Watch until Dispatch consumes it, whichever branch follows.
    w.ready = true;
    Fiber& f = *w.fiber;
    if (f.state_ == Fiber::State::Waiting && f.waitEvents_) {
        MakeRunnable(f);
    } else if (w.armed) {
        // Nobody waits for it now: out of the set until its fiber waits
        // again, so that a descriptor left readable (or hung up) does not
        // wake every turn. The readiness is kept for its next dispatch.
        epoll_ctl(ep_, EPOLL_CTL_DEL, w.fd, nullptr);
        w.armed = false;
    }
}

void FiberScheduler::Loop() {
    t_scheduler = this;
    std::vector<epoll_event> events(256);
    // Starting at minus infinity means the first turn never sleeps.
    double lastTurn = -kNever;
    for (;;) {
        TakeInbox();
        while (!runnable_.empty()) {
            // Each pass moves the whole list into running_, so the list being iterated is never
            // appended to.
            running_.swap(runnable_);
            for (Fiber* f : running_) Resume(*f);
            running_.clear();
        }
        if (stopping_ && fibers_.empty()) break;

        double now = Now();
        const double minTurn = minTurn_;
        // Example: minTurn 0.05, last turn at 10.00 and now 10.02 give a sleep of 0.03 s, timespec
        // {0, 30000000}.
        if (now < lastTurn + minTurn) {
            // What becomes ready meanwhile is taken in one turn.
            const double rest = lastTurn + minTurn - now;
            const timespec pause{static_cast<time_t>(rest),
                                 static_cast<long>((rest - std::floor(rest)) * 1e9)};
            nanosleep(&pause, nullptr);
            now = Now();
        }
        int timeoutMs = -1;
        if (!timers_.empty()) {
            const double left = timers_.front().deadline - now;
            // Rounds up so the wait does not end just before the deadline and spin. Example:
            // 0.0023456 s left gives 3 ms. The cap of 1e9 ms keeps the value within an int. With
            // no timers, -1 waits until the eventfd or a watch is ready.
            timeoutMs = left <= 0 ? 0 : static_cast<int>(std::min(std::ceil(left * 1000), 1e9));
        }
        const int n = epoll_wait(ep_, events.data(), static_cast<int>(events.size()), timeoutMs);
        // Timers due by the end of the wait fire in this same turn.
        lastTurn = Now();
        for (int i = 0; i < n; ++i) {
            void* ptr = events[static_cast<size_t>(i)].data.ptr;
            if (ptr == nullptr) {
                uint64_t count;
                // Reading resets the counter, so the eventfd stops reporting readable.
                const ssize_t r = read(wakeFd_, &count, sizeof count);
                (void)r;
            } else {
                OnReady(*static_cast<Watch*>(ptr));
            }
        }
        // Descriptors beyond the buffer are still reported by the next epoll_wait, because EPOLLIN
        // without EPOLLET is level-triggered. A larger buffer takes them in fewer calls.
        if (n == static_cast<int>(events.size())) events.resize(events.size() * 2);
        while (!timers_.empty() && timers_.front().deadline <= lastTurn) {
            std::pop_heap(timers_.begin(), timers_.end(), std::greater<>());
            const Timer t = std::move(timers_.back());
            timers_.pop_back();
            // Only a timer whose seq matches the fiber's current wait wakes it.
            if (t.fiber->waitSeq_ == t.seq) MakeRunnable(*t.fiber);
        }
    }
    t_scheduler = nullptr;
}

// --- FiberLoop -------------------------------------------------------------------

FiberLoop::FiberLoop() : scheduler_(*t_scheduler), fiber_(*t_fiber) {}

// Removing each watch takes armed ones out of the epoll set before the Watch they point at is
// freed.
FiberLoop::~FiberLoop() {
    while (!entries_.empty()) RemoveFdWatch(entries_.back().id);
}

// Waits at most one second at a time until QuitUserInterface sets a nonzero code.
int FiberLoop::RunUserInterface() {
    while (quitCode_ == 0) WaitForEvents(1.0);
    return quitCode_;
}

void FiberLoop::QuitUserInterface(int code) {
    // Code 0 becomes -1 so that quitting with 0 still ends RunUserInterface, which then returns
    // -1.
    quitCode_ = code == 0 ? -1 : code;
}

int FiberLoop::Dispatch() {
    // Callbacks may add or remove watches, their own too.
    int ready[8];
    // Takes at most 8 ids, then looks each one up again, because a callback may erase entries or
    // reallocate entries_. An id removed by an earlier callback finds no entry and is skipped.
    // Unpolled watches count as ready on every call.
    int count = 0;
    for (const Entry& e : entries_)
        if ((e.watch->ready || !e.watch->polled) && count < 8) ready[count++] = e.id;
    int ran = 0;
    for (int i = 0; i < count; ++i) {
        for (Entry& e : entries_) {
            if (e.id != ready[i]) continue;
            if (e.watch->polled) e.watch->ready = false;
            // The copy keeps the callable alive even if the callback removes its own entry.
            const std::function<void()> fn = e.fn;
            fn();
            ++ran;
            break;
        }
    }
    return ran;
}

// Puts back the watches OnReady took out of the set; without this, the suspended fiber would not
// wake for them.
void FiberLoop::Rearm() {
    for (Entry& e : entries_) {
        FiberScheduler::Watch& w = *e.watch;
        if (!w.polled || w.armed) continue;
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.ptr = &w;
        epoll_ctl(scheduler_.ep_, EPOLL_CTL_ADD, w.fd, &ev);
        w.armed = true;
    }
}

void FiberLoop::ProcessSystemEvents() {
    Dispatch();
}

void FiberLoop::WaitForEvents(double maxSeconds) {
    // Returns at once when pending callbacks ran. Otherwise it suspends until an event or
    // maxSeconds, a negative value counting as 0, and then runs whatever woke it.
    if (Dispatch() > 0) return;
    Rearm();
    FiberScheduler::Suspend(FiberScheduler::Now() + std::max(0.0, maxSeconds), true, false);
    Dispatch();
}

int FiberLoop::AddFdWatch(int fd, std::function<void()> onReadable) {
    // 0 means failure. Ids start at 1, so 0 never names a watch.
    if (fd < 0) return 0;
    auto w = std::make_unique<FiberScheduler::Watch>();
    w->fd = fd;
    w->fiber = &fiber_;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.ptr = w.get();
    if (epoll_ctl(scheduler_.ep_, EPOLL_CTL_ADD, fd, &ev) != 0) {
        // EPERM is epoll's answer for a descriptor it does not support, such as a regular file.
        if (errno != EPERM) return 0;
        // A regular file: always readable, as poll() says of it.
        w->polled = false;
        w->armed = false;
    }
    entries_.push_back(Entry{++nextId_, std::move(w), std::move(onReadable)});
    return nextId_;
}

// An id that matches no entry changes nothing.
void FiberLoop::RemoveFdWatch(int watchId) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->id != watchId) continue;
        if (it->watch->polled && it->watch->armed)
            epoll_ctl(scheduler_.ep_, EPOLL_CTL_DEL, it->watch->fd, nullptr);
        entries_.erase(it);
        return;
    }
}

double FiberLoop::Timer() {
    return FiberScheduler::Now();
}

void FiberLoop::Sleep(int milliseconds) {
    // Example: 250 ms from a Now() of 3.0 gives until = 3.25. The loop suspends again until the
    // clock has passed that time.
    const double until = FiberScheduler::Now() + milliseconds / 1000.0;
    while (FiberScheduler::Now() < until) FiberScheduler::Suspend(until, false, false);
}

void FiberLoop::RunBlocking(const std::function<void()>& step) {
    // On a thread of its own, so that the other sensors of this thread go on.
    const int done = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (done < 0) {
        step();
        return;
    }
    // This Watch lives on the fiber's stack and is not in entries_, so Dispatch never sees it. It
    // is taken out of the epoll set before it goes out of scope.
    FiberScheduler::Watch w;
    w.fd = done;
    w.fiber = &fiber_;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.ptr = &w;
    if (epoll_ctl(scheduler_.ep_, EPOLL_CTL_ADD, done, &ev) != 0) {
        close(done);
        step();
        return;
    }
    std::thread aside;
    try {
        // Capturing step by reference is valid because the join comes before this function
        // returns.
        aside = std::thread([&step, done] {
            step();
            const uint64_t one = 1;
            const ssize_t n = write(done, &one, sizeof one);
            (void)n;
        });
    } catch (const std::system_error&) {
        epoll_ctl(scheduler_.ep_, EPOLL_CTL_DEL, done, nullptr);
        close(done);
        step();
        return;
    }
    // Readiness of another of this fiber's descriptors wakes it too; that
    // is kept for the next dispatch. This one is never taken out of the set:
    // its fiber waits for events all along.
    while (!w.ready) FiberScheduler::Suspend(kNever, true, false);
    aside.join();
    epoll_ctl(scheduler_.ep_, EPOLL_CTL_DEL, done, nullptr);
    close(done);
}

}  // namespace lq::bridge
