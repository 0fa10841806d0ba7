// The descriptors the publishing loop waits on, in one epoll set, so that a
// turn costs the same for 5 or 500 broker sessions: a socket is told to the
// kernel again only when it, or its wish to write, has changed.
//
// A broker session's socket can be closed inside the MQTT library and its
// descriptor number handed to another session's new socket; closing already
// took it out of the set, so each registration remembers its owner, and a
// session lets go only of a registration that is still its own.
#pragma once

#include <sys/epoll.h>

#include <cstdint>
#include <unordered_map>

namespace lq::bridge {

class SocketSet {
  public:
    // One owner's registration.
    struct Entry {
        int fd = -1;
        uint64_t generation = 0;
        uint32_t events = 0;
    };

    SocketSet();
    ~SocketSet();
    SocketSet(const SocketSet&) = delete;
    SocketSet& operator=(const SocketSet&) = delete;

    bool Ok() const { return ep_ >= 0; }
    // Watches `fd` for `events` on behalf of `owner` (fd < 0 or no events:
    // watches nothing). `generation` tells a new socket from an earlier one
    // with the same number.
    void Watch(Entry& entry, void* owner, int fd, uint64_t generation, uint32_t events);
    // Lets go of whatever `entry` watches.
    void Forget(Entry& entry, void* owner) { Watch(entry, owner, -1, 0, 0); }
    // epoll_wait: the ready owners' events; -1 on an error other than EINTR.
    int Wait(epoll_event* events, int capacity, int timeoutMs);

  private:
    int ep_ = -1;
    std::unordered_map<int, void*> owners_;  // descriptor -> who registered it last
};

}  // namespace lq::bridge
