/*
 * Keeps one epoll set plus, for each descriptor number, the owner that registered it last. Watch
 * compares the wanted descriptor, generation and events with the owner's entry and calls epoll_ctl
 * only when they differ. Wait passes epoll_wait through, with EINTR reported as zero ready events.
 */
#include "bridge/socket_set.h"

#include <unistd.h>

#include <cerrno>

namespace lq::bridge {

SocketSet::SocketSet() : ep_(epoll_create1(EPOLL_CLOEXEC)) {}

SocketSet::~SocketSet() {
    if (ep_ >= 0) close(ep_);
}

void SocketSet::Watch(Entry& entry, void* owner, int fd, uint64_t generation, uint32_t events) {
    // Any invalid request is normalized to "watch nothing", so it matches an empty entry.
    if (fd < 0 || events == 0) {
        fd = -1;
        generation = 0;
        events = 0;
    }
    if (fd == entry.fd && generation == entry.generation && events == entry.events) return;
    // Same socket: only the event mask changed, so a MOD is enough.
    const bool sameSocket = fd >= 0 && fd == entry.fd && generation == entry.generation;
    if (entry.fd >= 0 && !sameSocket) {
        // The old socket may be closed and its number another owner's by now.
        const auto it = owners_.find(entry.fd);
        if (it != owners_.end() && it->second == owner) {
            epoll_ctl(ep_, EPOLL_CTL_DEL, entry.fd, nullptr);  // gone with a close already: fine
            owners_.erase(it);
        }
        entry = Entry{};
    }
    if (fd < 0) return;
    epoll_event ev{};
    ev.events = events;
    ev.data.ptr = owner;
    if (sameSocket) {
        // A closed descriptor leaves the epoll set by itself, so a MOD can find nothing; it is
        // then added again.
        if (epoll_ctl(ep_, EPOLL_CTL_MOD, fd, &ev) != 0 && errno == ENOENT)
            epoll_ctl(ep_, EPOLL_CTL_ADD, fd, &ev);
    } else if (epoll_ctl(ep_, EPOLL_CTL_ADD, fd, &ev) != 0 && errno == EEXIST) {
        // Registered by an owner whose socket this number was.
        epoll_ctl(ep_, EPOLL_CTL_MOD, fd, &ev);
    }
    // The new registration now belongs to this owner, even if another owner had the number before.
    owners_[fd] = owner;
    entry = Entry{fd, generation, events};
}

int SocketSet::Wait(epoll_event* events, int capacity, int timeoutMs) {
    const int n = epoll_wait(ep_, events, capacity, timeoutMs);
    if (n < 0 && errno == EINTR) return 0;
    return n;
}

}  // namespace lq::bridge
