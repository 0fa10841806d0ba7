// Commissioning a line of simulated sensors with lumiquad-cli fleet: `send
// --eeprom` then `verify --eeprom` of one parameter file on 50 sensors served
// by one lumiquad-sim process. Compares --jobs 16 with one sensor after
// another (wall time ratio) and gives the tool's CPU per sensor; then, with
// the simulator paced at 115200 baud so that the wire dominates, the whole
// line with --jobs 50 against one sensor alone.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/beside.h"
#include "bench/spread.h"
#include "data/para.h"
#include "data/paramfile_doc.h"

namespace {

constexpr int kSensors = 50;
constexpr int kRounds = 7;

using lqbench::BesideThisProgram;
using lqbench::Max;
using lqbench::Median;
using lqbench::Min;

// A lumiquad-sim serving a line; stopped with the object.
class Line {
  public:
    // Starts one lumiquad-sim serving kSensors sensors and reads the port it prints. If anything
    // fails (pipe, fork, exec or the first line), port_ stays 0, and main checks this through
    // FirstPort().
    explicit Line(int baud) {
        const std::string exe = BesideThisProgram("lumiquad-sim");
        int out[2];
        // With no pipe, pid_ stays -1, so the destructor neither signals nor waits.
        if (pipe(out) != 0) return;
        const std::string sensors = std::to_string(kSensors);
        const std::string rate = std::to_string(baud);
        pid_ = fork();
        if (pid_ == 0) {
            // The child's stdout goes into the pipe, so the simulator's "listening on" line
            // reaches the parent. Its stdin and stderr go to /dev/null.
            dup2(out[1], STDOUT_FILENO);
            const int devnull = open("/dev/null", O_RDWR);
            dup2(devnull, STDIN_FILENO);
            dup2(devnull, STDERR_FILENO);
            // A baud of 0 leaves out --baud, which gives the unpaced line.
            if (baud > 0)
                execl(exe.c_str(), exe.c_str(), "--tcp", "0", "--sensors", sensors.c_str(),
                      "--baud", rate.c_str(), static_cast<char*>(nullptr));
            else
                execl(exe.c_str(), exe.c_str(), "--tcp", "0", "--sensors", sensors.c_str(),
                      static_cast<char*>(nullptr));
            // This is reached only if execl fails. _exit leaves the parent's copied stdio buffers
            // and exit handlers alone.
            _exit(127);
        }
        // The parent closes its write end so that fgets sees end of file if the child dies before
        // printing, instead of blocking.
        close(out[1]);
        f_ = fdopen(out[0], "r");
        char text[256] = {};
        if (f_ == nullptr || !fgets(text, sizeof text, f_) ||
            sscanf(text, "lumiquad-sim: listening on 127.0.0.1:%d", &port_) != 1)
            port_ = 0;
    }
    // Sends SIGTERM and reaps the simulator, so no child outlives the measurement block that made
    // it.
    ~Line() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (f_ != nullptr) fclose(f_);
    }
    int FirstPort() const { return port_; }

  private:
    pid_t pid_ = -1;
    FILE* f_ = nullptr;
    int port_ = 0;
};

// ok stays false unless the tool was reaped and exited with status 0.
struct Run {
    bool ok = false;
    double wall = 0;  // s
    double cpu = 0;   // s, user + system of the tool's process
};

// Runs lumiquad-cli from beside this program with every standard stream on /dev/null. Wall time
// runs from before fork until the child is reaped, and the CPU time is the child's own, taken from
// wait4.
Run Cli(const std::vector<std::string>& args) {
    const std::string exe = BesideThisProgram("lumiquad-cli");
    std::vector<std::string> all{exe};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings in `all`, which live until the function returns, past the
    // execv.
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    Run r;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, STDIN_FILENO);
        dup2(devnull, STDOUT_FILENO);
        dup2(devnull, STDERR_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // If wait4 fails, the Run comes back with ok false and both times at zero.
    if (wait4(pid, &status, 0, &usage) != pid) return r;
    r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Seconds and microseconds are summed separately, so a microsecond sum above a million still
    // comes out right. For example, 900000 us + 200000 us gives 1.1 s.
    r.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // A death by signal, or exit 127 from a failed exec, counts as a failed run.
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

std::string WriteSensors(const std::string& path, int port, int count) {
    std::ofstream f(path);
    for (int i = 0; i < count; ++i)
        f << "tcp 127.0.0.1:" << port + i << " station-" << i + 1 << "\n";
    return path;
}

// send --eeprom, then verify --eeprom: the two runs added.
Run Commission(const std::string& sensors, const std::string& file, int jobs) {
    const std::string j = std::to_string(jobs);
    // verify starts only after send has finished, so it checks what send wrote.
    const Run send = Cli({"fleet", sensors, "send", file, "--eeprom", "--jobs", j});
    const Run verify = Cli({"fleet", sensors, "verify", file, "--eeprom", "--jobs", j});
    // The pair succeeds only if both runs did. Times are summed, so they cover the whole
    // commissioning.
    return {send.ok && verify.ok, send.wall + verify.wall, send.cpu + verify.cpu};
}

}  // namespace

int main() {
    // mkdtemp rewrites the XXXXXX in tmpl itself, so dir points into tmpl.
    char tmpl[] = "/tmp/lqfleet-XXXXXX";
    const char* dir = mkdtemp(tmpl);
    if (dir == nullptr) return 1;
    const std::string base = dir;
    lq::ParaBlock p;
    lq::TeachTable t;
    lq::LoadDefaultParaValues(p, t, 1);
    // Default values with POWER set to 800, written as one parameter file that every send and
    // verify run reads.
    p[lq::POWER] = 800;
    const std::string file = base + "/approved.ini";
    std::ofstream(file, std::ios::binary) << lq::FormatParameterFile(p, t);
    bool ok = true;

    {
        Line line(0);
        if (line.FirstPort() == 0) {
            std::fprintf(stderr, "cannot start lumiquad-sim\n");
            return 1;
        }
        const std::string all = WriteSensors(base + "/line.txt", line.FirstPort(), kSensors);
        std::vector<double> parallel, serial, ratio, cpu;
        for (int round = 0; round < kRounds; ++round) {
            // The parallel and serial runs alternate within each round, so both see the same
            // machine state. For example, 10 s one by one against 1 s with 16 jobs gives a ratio
            // of 10.
            const Run a = Commission(all, file, 16);
            const Run b = Commission(all, file, 1);
            ok = ok && a.ok && b.ok;
            parallel.push_back(a.wall);
            serial.push_back(b.wall);
            ratio.push_back(b.wall / a.wall);
            // Each of the two runs commissions all sensors, hence the division by 2 × kSensors.
            // For example, 0.6 s + 0.4 s of CPU gives 1.0 / 100 = 10 ms per sensor.
            cpu.push_back((a.cpu + b.cpu) / (2.0 * kSensors));
        }
        std::printf(
            "commissioning %d sensors (send --eeprom + verify --eeprom), unpaced, "
            "median of %d rounds\n",
            kSensors, kRounds);
        std::printf("  --jobs 16:       %.3f s (best round %.3f s)\n", Median(parallel),
                    Min(parallel));
        std::printf("  one by one:      %.3f s (best round %.3f s)\n", Median(serial), Min(serial));
        std::printf("  ratio one by one / --jobs 16 per round pair: median %.2f, range %.2f-%.2f\n",
                    Median(ratio), Min(ratio), Max(ratio));
        std::printf("  tool CPU per sensor: %.2f ms (range %.2f-%.2f)\n", 1000 * Median(cpu),
                    1000 * Min(cpu), 1000 * Max(cpu));
    }
    {
        Line line(115200);
        if (line.FirstPort() == 0) return 1;
        const std::string all = WriteSensors(base + "/paced.txt", line.FirstPort(), kSensors);
        // one.txt lists only the first sensor of the same line.
        const std::string one = WriteSensors(base + "/one.txt", line.FirstPort(), 1);
        std::vector<double> alone, whole, ratio;
        for (int round = 0; round < kRounds; ++round) {
            const Run a = Commission(one, file, 1);
            // With as many jobs as sensors, all of them run at once. A ratio near 1 means the
            // whole line takes about as long as one sensor alone.
            const Run b = Commission(all, file, kSensors);
            ok = ok && a.ok && b.ok;
            alone.push_back(a.wall);
            whole.push_back(b.wall);
            ratio.push_back(b.wall / a.wall);
        }
        // Run a single time, outside the rounds, so it is printed without median or range.
        const Run serial = Commission(all, file, 1);
        ok = ok && serial.ok;
        const double r = Median(ratio);
        std::printf("paced at 115200 baud, median of %d rounds\n", kRounds);
        std::printf("  one sensor alone:       %.3f s (best round %.3f s)\n", Median(alone),
                    Min(alone));
        std::printf("  %d with --jobs %d:      %.3f s (best round %.3f s)\n", kSensors, kSensors,
                    Median(whole), Min(whole));
        std::printf("  %d one by one (once):   %.3f s\n", kSensors, serial.wall);
        std::printf("  ratio line / one alone per round pair: median %.2f, range %.2f-%.2f\n", r,
                    Min(ratio), Max(ratio));
    }
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing. Its result is not checked.
    std::filesystem::remove_all(base, ec);
    if (!ok) std::printf("a fleet run failed\n");
    return ok ? 0 : 1;
}
