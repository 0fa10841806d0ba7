// A scripted stand-in for the sensor on 127.0.0.1: answers each order with a
// fixed response, for answers the simulator does not produce on demand (a
// given cycle count and time, an over-long sensor name).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/crc8.h"

namespace lq::test {

class ScriptPeer {
  public:
    struct Answer {
        uint16_t status = 0;
        std::vector<uint8_t> data;
        bool silent = false;  // no answer at all
        int order = -1;       // the answer's order byte, when not the request's
    };

    ScriptPeer() {
        listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel pick a free loopback port, which getsockname reads back into
        // port_, so several peers can run side by side.
        addr.sin_port = 0;
        ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        ::listen(listenFd_, 4);
        socklen_t len = sizeof(addr);
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // The server thread starts only after listenFd_ and port_ are set, because Serve reads the
        // listening socket from its first call on.
        thread_ = std::thread([this] { Serve(); });
    }
    // Setting stop_ ends every WaitReadable loop within one 20 ms poll slice. Join happens before
    // close, so Serve never polls a closed descriptor; an open client connection is closed by
    // Serve itself as it unwinds.
    ~ScriptPeer() {
        stop_ = true;
        thread_.join();
        ::close(listenFd_);
    }
    ScriptPeer(const ScriptPeer&) = delete;
    ScriptPeer& operator=(const ScriptPeer&) = delete;

    int Port() const { return port_; }

    // Replaces any earlier answer for the same order byte; the lock is needed because Serve reads
    // answers_ on its own thread while a test scripts it.
    void Set(int order, Answer answer) {
        std::lock_guard<std::mutex> lock(mu_);
        answers_[order] = std::move(answer);
    }
    // The string's bytes go out as they are, with no terminator, and the order stays -1 so the
    // reply echoes the request's order.
    static Answer Text(const std::string& text, uint16_t status = 0) {
        return Answer{status, std::vector<uint8_t>(text.begin(), text.end()), false};
    }
    // Count, then time, each as four bytes lowest first: a count of 0x01020304 becomes 04 03 02
    // 01, so the data is always 8 bytes.
    static Answer CycleTime(int32_t count, int32_t time) {
        Answer a;
        for (int32_t v : {count, time})
            for (int i = 0; i < 4; ++i)
                a.data.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
        return a;
    }
    // Returns a copy, in arrival order, of every request's order byte, including those answered
    // silently or not scripted.
    std::vector<int> Orders() const {
        std::lock_guard<std::mutex> lock(mu_);
        return orders_;
    }

  private:
    // Polls in 20 ms slices so a stop is noticed quickly; it returns false only once stop_ is set,
    // and a failing poll simply retries.
    bool WaitReadable(int fd) {
        while (!stop_) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) return true;
        }
        return false;
    }
    // Loops over short reads until n bytes are in; it gives up on stop, end of stream or read
    // error, leaving whatever part arrived in out.
    bool ReadAll(int fd, uint8_t* out, size_t n) {
        size_t got = 0;
        while (got < n) {
            if (!WaitReadable(fd)) return false;
            const ssize_t r = ::read(fd, out + got, n - got);
            if (r <= 0) return false;
            got += static_cast<size_t>(r);
        }
        return true;
    }
    // Serves one connection at a time: the next accept waits until the client closes, a read fails
    // or a write fails.
    void Serve() {
        while (WaitReadable(listenFd_)) {
            const int fd = ::accept(listenFd_, nullptr, nullptr);
            if (fd < 0) continue;
            uint8_t header[8];
            std::vector<uint8_t> data;
            while (ReadAll(fd, header, 8)) {
                // The data length is header bytes 4 and 5, low byte first: 0x34, 0x00 gives 52. No
                // other header byte but the order byte is looked at.
                const size_t length = header[4] | (header[5] << 8);
                data.resize(length);
                // A zero length skips the data read, so requests with no data are answered at
                // once.
                if (length > 0 && !ReadAll(fd, data.data(), length)) break;
                const int order = header[1];
                Answer answer;
                {
                    std::lock_guard<std::mutex> lock(mu_);
                    // The order is logged before the lookup, so requests with no scripted answer
                    // are recorded too.
                    orders_.push_back(order);
                    // The answer is copied under the lock, so a Set from the test thread cannot
                    // change it while the frame is sent. An unscripted order keeps the default:
                    // status 0, no data.
                    if (auto it = answers_.find(order); it != answers_.end()) answer = it->second;
                }
                // A silent answer writes nothing but keeps the connection, so the next request is
                // still read.
                if (answer.silent) continue;
                std::vector<uint8_t> frame(8 + answer.data.size());
                std::copy(answer.data.begin(), answer.data.end(), frame.begin() + 8);
                // The data goes in before the header is built. The answer's own order byte wins
                // when set, which lets a script reply with order 0 to any request.
                BuildFrameHeader(frame.data(), answer.order >= 0 ? answer.order : order,
                                 answer.status, static_cast<uint16_t>(answer.data.size()));
                // A failed write ends this connection; a short write is not retried.
                if (::write(fd, frame.data(), frame.size()) < 0) break;
            }
            ::close(fd);
        }
    }

    int listenFd_ = -1;
    int port_ = 0;
    // Atomic because the destructor sets it on the test thread while Serve reads it.
    std::atomic<bool> stop_{false};
    // Mutable so the const Orders can lock it.
    mutable std::mutex mu_;
    std::map<int, Answer> answers_;
    std::vector<int> orders_;
    std::thread thread_;
};

}  // namespace lq::test
