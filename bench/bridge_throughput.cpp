// lumiquad-bridge under load: N simulated sensors (in this process, over TCP
// loopback, paced to BAUD or unpaced), a real Mosquitto broker on a free
// loopback port, the built bridge as a process with `rate = RATE` for every
// sensor, and a subscriber that counts each sensor's live records.
//
//   bench_bridge_throughput [SECONDS=60] [SENSORS=20] [RATE=0] [BAUD=0] [POLL]
//   (RATE: publications per second and sensor, 0 every record; BAUD: the
//   simulators' pacing, 0 none; POLL: the bridge's `poll`, default its rate)
//
// Prints how long until every sensor was online, the records read and
// received per second, each sensor's received rate (lowest, median), the
// bridge's CPU and resident memory over the run (sampled, to show whether it
// stays flat), and beside it, from the same run: a bare blocking client's
// CPU per exchange with one of the simulators, against the bridge's CPU per
// published record.
#include <mosquitto.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/bare_client.h"
#include "sim/simulator.h"
#include "tests/support/mqtt_world.h"

namespace {

using lq::bridge::test::Broker;
using lq::bridge::test::Child;
using lq::bridge::test::ReadWhole;
using lq::bridge::test::TempDir;
using lq::bridge::test::WaitFor;

// utime + stime of a process, in seconds.
double CpuSeconds(pid_t pid) {
    std::string stat = ReadWhole("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream in(stat.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && in >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long StatusKiB(pid_t pid, const char* field) {
    std::istringstream in(ReadWhole("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    return 0;
}

// What the subscriber counts: live records per sensor, and the sensors seen
// online.
struct Counts {
    std::mutex mu;
    std::vector<long long> live;
    std::vector<bool> online;
    int onlineCount = 0;
    std::atomic<long long> total{0};
};

int SensorIndex(const char* topic) {
    // lumiquad/sN/...
    const char* s = std::strstr(topic, "/s");
    return s ? std::atoi(s + 2) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const int sensors = argc > 2 ? std::atoi(argv[2]) : 20;
    const double rate = argc > 3 ? std::atof(argv[3]) : 0;
    const int baud = argc > 4 ? std::atoi(argv[4]) : 0;
    const std::string poll = argc > 5 ? argv[5] : "";
    TempDir dir;
    Broker broker(dir);
    if (!broker.Start()) {
        std::fprintf(stderr, "cannot start mosquitto\n");
        return 1;
    }
    const int brokerPort = broker.Port();

    std::vector<std::unique_ptr<lqsim::Sensor>> sims;
    std::vector<std::unique_ptr<lqsim::TcpServer>> servers;
    std::ofstream ini(dir.File("bridge.ini"));
    ini << "[broker]\nhost = 127.0.0.1\nport = " << brokerPort << "\n";
    for (int i = 0; i < sensors; ++i) {
        lqsim::SimConfig c;
        c.baud = baud;
        sims.push_back(std::make_unique<lqsim::Sensor>(c));
        servers.push_back(std::make_unique<lqsim::TcpServer>(*sims.back(), 0));
        if (!servers.back()->Start()) return 1;
        ini << "[sensor s" << i << "]\naddress = tcp 127.0.0.1:" << servers.back()->Port()
            << "\nrate = " << rate << "\n";
        if (!poll.empty()) ini << "poll = " << poll << "\n";
    }
    ini.close();

    Counts counts;
    counts.live.assign(static_cast<size_t>(sensors), 0);
    counts.online.assign(static_cast<size_t>(sensors), false);
    mosquitto_lib_init();
    mosquitto* sub = mosquitto_new(nullptr, true, &counts);
    mosquitto_message_callback_set(sub, [](mosquitto*, void* self, const mosquitto_message* m) {
        auto* c = static_cast<Counts*>(self);
        const int i = SensorIndex(m->topic);
        if (i < 0 || i >= static_cast<int>(c->live.size())) return;
        const std::string_view topic(m->topic);
        std::lock_guard<std::mutex> lock(c->mu);
        if (topic.size() >= 5 && topic.substr(topic.size() - 5) == "/live") {
            ++c->live[static_cast<size_t>(i)];
            ++c->total;
        } else if (!c->online[static_cast<size_t>(i)] &&
                   std::string_view(static_cast<const char*>(m->payload),
                                    static_cast<size_t>(m->payloadlen))
                           .find("\"online\"") != std::string_view::npos) {
            c->online[static_cast<size_t>(i)] = true;
            ++c->onlineCount;
        }
    });
    mosquitto_connect(sub, "127.0.0.1", brokerPort, 30);
    mosquitto_subscribe(sub, nullptr, "lumiquad/+/live", 0);
    mosquitto_subscribe(sub, nullptr, "lumiquad/+/status", 1);
    mosquitto_loop_start(sub);

    const std::string bridgeLog = dir.File("bridge.log");
    Child bridgeProcess;
    const auto started = std::chrono::steady_clock::now();
    if (!bridgeProcess.Start({lq::bridge::test::BridgePath(), dir.File("bridge.ini")}, bridgeLog))
        return 1;
    const pid_t bridge = bridgeProcess.Pid();
    WaitFor(
        [&] {
            std::lock_guard<std::mutex> lock(counts.mu);
            return counts.onlineCount >= sensors;
        },
        120);
    const double allOnline =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    int onlineNow;
    {
        std::lock_guard<std::mutex> lock(counts.mu);
        onlineNow = counts.onlineCount;
    }
    std::printf("sensors %d (simulators paced at %d baud%s), rate %g, poll %s, %d s\n", sensors,
                baud, baud == 0 ? ": unpaced" : "", rate,
                poll.empty() ? "(the rate)" : poll.c_str(), seconds);
    std::printf("online: %d of %d after %.1f s\n", onlineNow, sensors, allOnline);
    // A few seconds for the first records to settle, then the window.
    std::this_thread::sleep_for(std::chrono::seconds(2));

    const auto t0 = std::chrono::steady_clock::now();
    std::vector<long long> live0;
    {
        std::lock_guard<std::mutex> lock(counts.mu);
        live0 = counts.live;
    }
    const long long received0 = counts.total;
    const double cpu0 = CpuSeconds(bridge);
    std::vector<uint64_t> seen(sims.size());
    for (size_t i = 0; i < sims.size(); ++i) seen[i] = sims[i]->RequestCount(8);
    std::printf("%8s %12s %12s %12s %8s\n", "t [s]", "RSS [KiB]", "read/s", "received/s",
                "CPU [%]");
    const int every = seconds >= 300 ? 60 : 10;
    long long readTotal = 0, readSince = 0;
    long long receivedMark = received0;
    double cpuMark = cpu0;
    long rssMin = 0, rssMax = 0;
    for (int s = 1; s <= seconds; ++s) {
        std::this_thread::sleep_until(t0 + std::chrono::seconds(s));
        for (size_t i = 0; i < sims.size(); ++i) {
            const uint64_t n = sims[i]->RequestCount(8);
            readSince += static_cast<long long>(n - seen[i]);
            seen[i] = n;
        }
        const long rss = StatusKiB(bridge, "VmRSS:");
        rssMin = rssMin == 0 ? rss : std::min(rssMin, rss);
        rssMax = std::max(rssMax, rss);
        if (s % every == 0 || s == seconds) {
            const long long r = counts.total;
            const double cpu = CpuSeconds(bridge);
            const int span = s % every == 0 ? every : s % every;
            std::printf("%8d %12ld %12.0f %12.0f %8.1f\n", s, rss,
                        static_cast<double>(readSince) / span,
                        static_cast<double>(r - receivedMark) / span, 100 * (cpu - cpuMark) / span);
            std::fflush(stdout);
            readTotal += readSince;
            readSince = 0;
            receivedMark = r;
            cpuMark = cpu;
        }
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = CpuSeconds(bridge) - cpu0;
    const long peak = StatusKiB(bridge, "VmHWM:");
    const long long got = counts.total - received0;
    std::vector<double> perSensor;
    {
        std::lock_guard<std::mutex> lock(counts.mu);
        for (size_t i = 0; i < counts.live.size(); ++i)
            perSensor.push_back(static_cast<double>(counts.live[i] - live0[i]) / wall);
    }
    std::sort(perSensor.begin(), perSensor.end());

    bridgeProcess.Stop(SIGTERM, 60);
    mosquitto_loop_stop(sub, true);
    mosquitto_destroy(sub);
    mosquitto_lib_cleanup();
    broker.Kill();

    // The bare client on the first simulator, now that the bridge is gone.
    double bareCpu = 0, bareRate = 0;
    {
        lqbench::BareLiveClient bare;
        if (bare.Connect(servers[0]->Port())) bareRate = bare.Run(5, 0, &bareCpu);
    }
    for (auto& s : servers) s->Stop();

    std::printf("records read from the sensors per second: %.0f\n",
                static_cast<double>(readTotal) / wall);
    std::printf(
        "records received by the subscriber per second: %.0f (%.1f%% of those read)\n",
        static_cast<double>(got) / wall,
        readTotal > 0 ? 100.0 * static_cast<double>(got) / static_cast<double>(readTotal) : 0);
    if (!perSensor.empty())
        std::printf(
            "live records per second and sensor at the subscriber: lowest %.2f, median "
            "%.2f, highest %.2f\n",
            perSensor.front(), perSensor[perSensor.size() / 2], perSensor.back());
    std::printf("bridge CPU: %.2f s over %.1f s (%.1f%% of one core)\n", cpu, wall,
                100 * cpu / wall);
    std::printf("bridge resident memory: %ld to %ld KiB over the window, peak %ld KiB\n", rssMin,
                rssMax, peak);
    const double perPublished = got > 0 ? cpu / static_cast<double>(got) : 0;
    std::printf("bridge CPU per published record: %.1f us\n", 1e6 * perPublished);
    std::printf("bare client CPU per exchange: %.1f us (%.0f exchanges/s, same simulator)\n",
                1e6 * bareCpu, bareRate);
    if (bareCpu > 0) {
        std::printf("ratio bridge per published record / bare client per exchange: %.2f\n",
                    perPublished / bareCpu);
        // What the exchanges alone cost a plain client at this rate, before anything is
        // published: the yardstick for the bridge's own CPU figure on this machine.
        const double readRate = static_cast<double>(readTotal) / wall;
        std::printf("a bare client making the same %.0f exchanges/s: %.1f%% of one core\n",
                    readRate, 100 * bareCpu * readRate);
    }
    return 0;
}
