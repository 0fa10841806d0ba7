/*
 * Closes an owned descriptor when it is replaced, and adds or removes an event-loop watch.
 */
#include "core/descriptors.h"

#include <unistd.h>

#include <utility>

#include "core/event_loop.h"

namespace lq {

void UniqueFd::Reset(int fd) {
    if (fd_ >= 0 && fd_ != fd) close(fd_);
    fd_ = fd;
}

void FdWatch::Start(EventLoop& loop, int fd, std::function<void()> onReadable) {
    Stop();
    loop_ = &loop;
    id_ = loop.AddFdWatch(fd, std::move(onReadable));
}

void FdWatch::Stop() {
    const int id = id_;
    // Cleared before removing, so a Stop reached again during RemoveFdWatch finds no watch.
    id_ = 0;
    if (id > 0 && loop_ != nullptr) loop_->RemoveFdWatch(id);
}

}  // namespace lq
