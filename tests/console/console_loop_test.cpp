// The event loop without a screen, in-process.
#include "console/console_loop.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace lq::test {
namespace {

TEST(ConsoleLoop, WatchesRunFromDispatchUntilRemoved) {
    ConsoleLoop ui;
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    int calls = 0;
    const int id = ui.AddFdWatch(fds[0], [&] {
        char c;
        if (read(fds[0], &c, 1) == 1) ++calls;
    });
    ASSERT_GT(id, 0);
    ui.ProcessSystemEvents();
    EXPECT_EQ(0, calls);
    ASSERT_EQ(1, write(fds[1], "x", 1));
    ui.WaitForEvents(30.0);  // returns as soon as the byte is there
    EXPECT_EQ(1, calls);
    ui.RemoveFdWatch(id);
    ASSERT_EQ(1, write(fds[1], "y", 1));
    ui.ProcessSystemEvents();
    EXPECT_EQ(1, calls);
    close(fds[0]);
    close(fds[1]);
}

// A pass that must not wait asks a watched terminal for its byte count
// instead of polling it: bytes the terminal holds and its hang-up still reach
// the watch's callback in that pass.
TEST(ConsoleLoop, APassThatMustNotWaitDispatchesATerminalsBytesAndItsHangUp) {
    int master = -1, slave = -1;
    ASSERT_EQ(0, openpty(&master, &slave, nullptr, nullptr, nullptr));
    termios raw{};
    ASSERT_EQ(0, tcgetattr(slave, &raw));
    cfmakeraw(&raw);
    ASSERT_EQ(0, tcsetattr(slave, TCSANOW, &raw));
    ConsoleLoop ui;
    std::string got;
    int calls = 0, ends = 0;
    int id = 0;
    id = ui.AddFdWatch(slave, [&] {
        ++calls;
        char buf[16];
        const ssize_t n = read(slave, buf, sizeof buf);
        if (n > 0) {
            got.append(buf, static_cast<size_t>(n));
        } else {
            ++ends;  // hung up: as the serial port's watch does, stop watching
            ui.RemoveFdWatch(id);
        }
    });
    ASSERT_GT(id, 0);
    ui.ProcessSystemEvents();
    EXPECT_EQ(0, calls);

    ASSERT_EQ(2, write(master, "ab", 2));
    // Until the terminal has the bytes (the kernel hands them over on its own).
    int waiting = 0;
    for (int i = 0; i < 5000 && waiting < 2; ++i) {
        ASSERT_EQ(0, ioctl(slave, FIONREAD, &waiting));
        if (waiting < 2) usleep(1000);
    }
    ASSERT_EQ(2, waiting);
    ui.ProcessSystemEvents();
    EXPECT_EQ(1, calls);
    EXPECT_EQ("ab", got);
    ui.ProcessSystemEvents();
    EXPECT_EQ(1, calls) << "nothing left to dispatch";

    close(master);
    ui.ProcessSystemEvents();
    EXPECT_EQ(2, calls);
    EXPECT_EQ(1, ends);
    ui.ProcessSystemEvents();
    EXPECT_EQ(2, calls) << "the watch is gone";
    close(slave);
}

}  // namespace
}  // namespace lq::test
