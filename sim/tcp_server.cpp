// Serves one TCP client at a time; further clients wait in the listen queue
// until the current one has gone. Late frames (Repeat, Unsolicited) are
// written when due, between the answers to the requests that come meanwhile.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "sim/io.h"
#include "sim/simulator.h"

namespace lqsim {

// State shared between callers and the serving thread. The atomics carry requests and status
// across threads. listenFd and clientFd are touched only by the serving thread once Start has
// launched it; Stop closes listenFd only after the join.
struct TcpServer::Impl {
    Sensor& sensor;
    int requestedPort;
    std::string bindAddress;
    int listenFd = -1;
    int clientFd = -1;
    std::atomic<int> port{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> drop{false};
    std::atomic<bool> hasClient{false};
    std::atomic<int> connections{0};
    // Start refuses to run when wake is not Ok. Its descriptor is polled beside the socket so that
    // Stop, DropClient and SendUnsolicited can interrupt a blocking ppoll.
    io::Wake wake;
    io::Outbox outbox{true};
    io::Errand unsolicited;
    std::thread thread;
    std::mutex startMu;

    Impl(Sensor& s, int p, std::string addr)
        : sensor(s), requestedPort(p), bindAddress(std::move(addr)) {}

    // Callable with no client open. It also empties the outbox, so late frames meant for one
    // client never reach the next, and drops the sensor's partial request.
    void CloseClient() {
        if (clientFd >= 0) close(clientFd);
        clientFd = -1;
        hasClient = false;
        outbox.Clear();
        sensor.ResetInput();
    }

    // Writes a reply to the client; false when the connection broke.
    bool Write(const Reply& r, size_t requestBytes) {
        // The rate is read from the sensor at each write rather than kept here.
        io::Pace pace;
        pace.baud = sensor.Baud();
        pace.drip = r.drip;
        pace.requestBytes = requestBytes;
        // Woken: the loop picks up the stop or drop request.
        return outbox.Send(clientFd, r, pace, wake.Fd()) != io::WriteResult::Failed;
    }

    void Accept(Reply& reply) {
        // The client socket is non-blocking, so a spurious wake-up makes recv fail with EAGAIN
        // instead of stalling the loop. TCP_NODELAY sends small frames without coalescing.
        const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        clientFd = fd;
        hasClient = true;
        ++connections;
        reply.Clear();
        // Under Fault::Unsolicited this fills reply with the live frame sent before any request;
        // otherwise reply stays empty.
        sensor.Connected(reply);
        if (!Write(reply, 0)) CloseClient();
    }

    void Serve() {
        std::vector<uint8_t> in(4096);
        Reply reply;
        while (!stop) {
            // The second slot watches the client while one is connected and the listening socket
            // otherwise. So one client is served at a time and others wait in the backlog of 4.
            pollfd p[2] = {{wake.Fd(), POLLIN, 0},
                           {clientFd >= 0 ? clientFd : listenFd, POLLIN, 0}};
            timespec left{};
            // With a client and a late frame queued, ppoll times out when that frame falls due;
            // otherwise it blocks until the wake or the socket is ready.
            const bool timed = clientFd >= 0 && outbox.NextDue(left);
            const int ready = ppoll(p, 2, timed ? &left : nullptr, nullptr);
            if (ready < 0) {
                if (errno == EINTR) continue;
                break;
            }
            // Runs after every wake-up, timeouts included, so due late frames go out before the
            // next request is answered.
            if (clientFd >= 0 &&
                outbox.SendDue(clientFd, sensor.Baud(), wake.Fd()) == io::WriteResult::Failed)
                CloseClient();
            if (ready == 0) continue;
            if (p[0].revents & POLLIN) {
                wake.Drain();
                if (stop) break;
                if (drop.exchange(false)) {
                    // A client whose connection is still waiting to be accepted
                    // counts as the current one.
                    if (clientFd < 0) clientFd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
                    CloseClient();
                }
                // The errand is finished on every path. Without a client, Done(false) tells the
                // waiting caller that nothing was written.
                if (unsolicited.Pending()) {
                    reply.Clear();
                    if (clientFd >= 0) sensor.AppendLiveFrame(reply.bytes);
                    const bool ok = clientFd >= 0 && Write(reply, 0);
                    if (clientFd >= 0 && !ok) CloseClient();
                    unsolicited.Done(ok);
                }
                continue;
            }
            // POLLHUP and POLLERR lead on to recv, whose 0 or error result closes a peer that went
            // away.
            if (!(p[1].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            if (clientFd < 0) {
                Accept(reply);
                continue;
            }
            const ssize_t n = recv(clientFd, in.data(), in.size(), 0);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n <= 0) {
                CloseClient();
                continue;
            }
            reply.Clear();
            // Under Fault::Close keep is false, but any reply is still written before the
            // connection closes.
            const bool keep = sensor.Feed(in.data(), static_cast<size_t>(n), reply);
            if (!Write(reply, static_cast<size_t>(n))) {
                CloseClient();
                continue;
            }
            if (!keep) CloseClient();
        }
        CloseClient();
    }
};

TcpServer::TcpServer(Sensor& sensor, int port, const std::string& bindAddress)
    : impl_(std::make_unique<Impl>(sensor, port, bindAddress)) {}

TcpServer::~TcpServer() {
    Stop();
}

bool TcpServer::Start() {
    Impl& d = *impl_;
    std::lock_guard<std::mutex> lock(d.startMu);
    // A second Start while serving returns true and changes nothing. startMu orders it against
    // Stop.
    if (d.thread.joinable()) return true;
    if (!d.wake.Ok()) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(d.requestedPort));
    if (inet_pton(AF_INET, d.bindAddress.c_str(), &a.sin_addr) != 1) return false;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 4) != 0) {
        close(fd);
        return false;
    }
    socklen_t len = sizeof a;
    // With port 0 the system picks a port, and this reads it back for Port().
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    d.port = ntohs(a.sin_port);
    d.listenFd = fd;
    // Cleared so a stopped server can start again.
    d.stop = false;
    d.unsolicited.Open();
    d.thread = std::thread([&d] { d.Serve(); });
    return true;
}

void TcpServer::Stop() {
    Impl& d = *impl_;
    std::lock_guard<std::mutex> lock(d.startMu);
    if (!d.thread.joinable()) return;
    d.stop = true;
    d.wake.Signal();
    // Joining before closing listenFd keeps the thread from polling a closed descriptor; Serve
    // closes the client itself on its way out.
    d.thread.join();
    d.unsolicited.Close();
    if (d.listenFd >= 0) close(d.listenFd);
    d.listenFd = -1;
}

int TcpServer::Port() const {
    return impl_->port;
}

void TcpServer::DropClient() {
    // Set before the signal, so the woken thread sees the request when it drains the wake.
    impl_->drop = true;
    impl_->wake.Signal();
}

bool TcpServer::HasClient() const {
    return impl_->hasClient;
}

int TcpServer::Connections() const {
    return impl_->connections;
}

bool TcpServer::SendUnsolicited() {
    // The serving thread writes the frame; the result it passes to Done becomes the return value.
    return impl_->unsolicited.Ask(impl_->wake);
}

}  // namespace lqsim
