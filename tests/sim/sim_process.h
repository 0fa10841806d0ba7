// lumiquad-sim as a process with a command pipe, for the tests that run the
// executable (the simulator's own and the command-line tool's).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "peer.h"

namespace simtest {

inline std::string Exe() {
    return std::string(LQ_RUNTIME_DIR) + "/lumiquad-sim";
}

// A running lumiquad-sim with a command pipe; stopped by `quit`.
class SimProcess {
  public:
    explicit SimProcess(std::vector<std::string> args) {
        args.insert(args.begin(), Exe());
        c_ = Spawn(args, true);
    }
    ~SimProcess() {
        if (c_.pid > 0) {
            Say("quit");
            waitpid(c_.pid, nullptr, 0);
        }
        if (c_.out) fclose(c_.out);
        if (c_.in >= 0) close(c_.in);
    }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;
    void Say(const std::string& cmd) {
        const std::string line = cmd + "\n";
        [[maybe_unused]] const ssize_t w = write(c_.in, line.data(), line.size());
    }
    // The next output line that starts with `prefix` ("" at end of output).
    std::string LineStartingWith(const std::string& prefix) {
        char buf[8192];
        while (fgets(buf, sizeof buf, c_.out)) {
            const std::string line = buf;
            if (line.rfind(prefix, 0) == 0) return line;
        }
        return "";
    }
    // The first port, from the first line.
    int Port() {
        int port = 0;
        sscanf(LineStartingWith("lumiquad-sim: listening").c_str(),
               "lumiquad-sim: listening on 127.0.0.1:%d", &port);
        return port;
    }

  private:
    Child c_;
};

// The numbers after the colon of an `eeprom` or `ram` line.
inline std::vector<long> Numbers(const std::string& line) {
    std::istringstream in(line.substr(line.find(':') + 1));
    std::vector<long> v;
    for (long x; in >> x;) v.push_back(x);
    return v;
}

}  // namespace simtest
