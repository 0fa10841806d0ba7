#include "bridge/bridge.h"

#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include "bridge/main_session.h"
#include "bridge/mqtt.h"
#include "bridge/notify.h"
#include "bridge/socket_set.h"
#include "bridge/worker.h"

namespace lq::bridge {
namespace {

constexpr const char* kWillReason = "BRIDGE CONNECTION LOST";
constexpr const char* kStopReason = "BRIDGE STOPPED";
constexpr const char* kRemovedReason = "removed from the configuration";
constexpr double kShutdownSeconds = 3.0;
// The shortest turn of the publishing loop: half the shortest interval
// between two publications of a sensor, from 5 to 20 ms. Records of many
// sensors arrive one by one; a turn takes every one that came during it,
// instead of one pass over all sensors and their sockets per record.
constexpr double kMinTurnSeconds = 0.005;
constexpr double kMaxTurnSeconds = 0.02;
// How late a rate-limited record may go out after it was read, at most.
constexpr double kLookAgainSeconds = 0.02;
constexpr double kMaxSensorTurnSeconds = 0.01;

double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// One sensor's publishing side.
struct Channel {
    std::unique_ptr<SensorWorker> worker;
    std::unique_ptr<MqttClient> mqtt;
    std::string base;     // PREFIX/LABEL/
    double interval = 0;  // seconds between two live publications
    double nextLive = 0;
    uint64_t liveSent = 0;    // liveSeq last published
    uint64_t changeSent = 0;  // changeCount last published
    uint64_t statusSent = 0;
    uint64_t configSent = 0;
    uint64_t published = 0;       // live records published
    uint64_t identitySeen = 0;    // identityVersion last handed to the main session
    uint64_t brokerSessions = 0;  // broker sessions made
    bool online = false;          // as the mailbox last said
    double retireDeadline = 0;    // removed: the time its last words may take
    SessionAttempts attempts;
    SocketSet::Entry watch;     // its broker socket in the loop's set
    uint64_t servicedTurn = 0;  // the last turn its socket had something
};

class Bridge {
  public:
    Bridge(const BridgeConfig& c, std::string path) : config_(c), path_(std::move(path)) {}
    int Run();

  private:
    std::unique_ptr<Channel> MakeChannel(const SensorConfig& sc);
    void NewSession(Channel& ch);
    void Reload(double now);
    // Publishes the sensor's last words and clears its retained topics; the
    // channel is dropped once they are out and its worker has ended.
    void Retire(std::unique_ptr<Channel> ch, double now);
    void ServiceRetired(double now);
    BridgeHealth Health() const;
    // The shortest turn of the loop and of the sensor threads, from the
    // sensors' rates.
    void UpdateTurn();
    // The sensor thread with the fewest sensors.
    FiberScheduler& SchedulerForNewSensor();
    std::string StatusLine(size_t online) const;
    // Tells the service manager it is ready, with the sensors online now.
    void TellReady();
    void Wake();
    void ConnectionLost(Channel& ch, const std::string& why, double now);
    void OnConnected(Channel& ch);
    void OnCommand(Channel& ch, const std::string& topic, std::string_view payload);
    // Publishes what is new in the mailbox; returns the time the next live
    // record may go out when one waits for it (0: none waits).
    double Flush(Channel& ch, double now);
    void Shutdown();

    BridgeConfig config_;
    const std::string path_;
    // Declared before the workers, which run on them, so that they outlive them.
    std::vector<std::unique_ptr<FiberScheduler>> schedulers_;
    std::vector<std::unique_ptr<Channel>> channels_;
    std::vector<std::unique_ptr<Channel>> retired_;
    std::vector<std::unique_ptr<SensorWorker>> oldWorkers_;  // replaced, ending
    std::unique_ptr<MainSession> main_;
    std::unique_ptr<ServiceNotifier> notifier_;
    double start_ = 0;
    double turn_ = kMaxTurnSeconds;
    uint64_t payloadsRefused_ = 0;
    BridgeHealth former_;  // the counts of channels and workers that have gone
    int wakeFd_ = -1;
    int signalFd_ = -1;
    SocketSet sockets_;
    SocketSet::Entry mainWatch_, wakeWatch_, signalWatch_;
    double nextKeepAlive_ = 0;  // when every session's keep-alive work is due again
    uint64_t turns_ = 0;
    size_t statusOnline_ = 0;  // the sensors online the service manager was last told of
};

void Bridge::Wake() {
    const uint64_t one = 1;
    ssize_t n = write(wakeFd_, &one, sizeof one);
    (void)n;  // a full counter wakes the loop as well
}

void Bridge::ConnectionLost(Channel& ch, const std::string& why, double now) {
    ch.attempts.Lost(*ch.mqtt, config_.broker, ch.worker->Config().label, why, now);
}

void Bridge::OnConnected(Channel& ch) {
    ch.attempts.Connected(config_.broker, ch.worker->Config().label);
    ++ch.brokerSessions;
    ch.mqtt->Subscribe(ch.base + "cmd/+", 1);
    // The broker may have lost the retained topics: publish them again.
    ch.statusSent = 0;
    ch.configSent = 0;
}

void Bridge::OnCommand(Channel& ch, const std::string& topic, std::string_view payload) {
    const std::string prefix = ch.base + "cmd/";
    if (topic.compare(0, prefix.size(), prefix) != 0) {
        LogLine(ch.worker->Config().label + ": dropped a message of " +
                std::to_string(payload.size()) + " bytes on an unexpected topic");
        return;
    }
    const std::string name = topic.substr(prefix.size());
    // Every reply given here turns the payload down; accepted ones are answered by the worker.
    auto reply = [&](const std::string& json) {
        ++payloadsRefused_;
        ch.mqtt->Publish(ch.base + "reply", json, 1, false);
    };

    // Every payload is bounded before anything reads it, whatever the
    // command and whether commands are on.
    CommandKind kind = CommandKind::Freq;
    const bool known = CommandFromName(name, kind);
    const std::string shown = known ? name : ShownName(name);
    Command cmd;
    std::string error;
    if (payload.size() > kMaxCommandPayload) {
        ParseCommand(kind, payload, cmd, error);  // refuses by size alone
        reply(ReplyJson(nullptr, shown, "error", {error}));
        return;
    }
    if (!known) {
        // The id is answered even for an unknown command, when it can be read.
        ParseCommand(CommandKind::Freq, payload, cmd, error);
        reply(ReplyJson(cmd.id, shown, "error",
                        {"unknown command '" + shown + "' (get, send, freq or identify)"}));
        return;
    }
    const bool valid = ParseCommand(kind, payload, cmd, error);
    if (!config_.commands) {
        reply(ReplyJson(
            cmd.id, name, "refused",
            {"remote operations are off: set commands = on in the bridge configuration"}));
        return;
    }
    if (!valid) {
        reply(ReplyJson(cmd.id, name, "error", {error}));
        return;
    }
    Mailbox& b = ch.worker->box;
    std::string refusal;
    const Json id = cmd.id;
    {
        std::lock_guard<std::mutex> lock(b.mu);
        if (!b.online)
            refusal = "the sensor is offline";
        else if (b.commands.size() >= Mailbox::kMaxCommands)
            refusal = "too many commands waiting for this sensor";
        else
            b.commands.push_back(std::move(cmd));
    }
    if (refusal.empty())
        ch.worker->CommandWaiting();  // it may be waiting for its next read
    else
        reply(ReplyJson(id, name, "failed", {refusal}));
}

double Bridge::Flush(Channel& ch, double now) {
    Mailbox& b = ch.worker->box;
    MqttClient& m = *ch.mqtt;
    std::string status, config;
    std::vector<std::string> replies;
    LiveRecord live, change;
    double liveTime = 0, changeTime = 0;
    bool haveLive = false, haveChange = false;
    bool identified = false;
    SensorIdentity identity;
    const bool connected = m.Connected();
    {
        std::lock_guard<std::mutex> lock(b.mu);
        ch.online = b.online;
        if (b.identityVersion != ch.identitySeen) {
            ch.identitySeen = b.identityVersion;
            identity = b.identity;
            identified = true;
        }
        if (!connected) {
            // Nothing goes to the broker now; the latest state waits in the mailbox.
            b.wakeOnLive = true;
        } else {
            if (b.statusVersion != ch.statusSent && !b.status.empty()) {
                status = b.status;
                ch.statusSent = b.statusVersion;
            }
            if (b.configVersion != ch.configSent && !b.config.empty()) {
                config = b.config;
                ch.configSent = b.configVersion;
            }
            replies.assign(b.replies.begin(), b.replies.end());
            b.replies.clear();
            if (b.changeCount != ch.changeSent) {
                // A new colour number goes out at once, between two rate-limited
                // publications; when it is the newest record, it is not sent twice.
                ch.changeSent = b.changeCount;
                if (b.changeSeq != ch.liveSent) {
                    change = b.change;
                    changeTime = b.changeTime;
                    haveChange = true;
                    if (b.changeSeq == b.liveSeq) ch.liveSent = b.liveSeq;
                }
            }
            if (b.liveSeq != ch.liveSent) {
                // Newest wins: a record that could not go out is replaced, never queued.
                if (now >= ch.nextLive && !m.WantWrite()) {
                    live = b.live;
                    liveTime = b.liveTime;
                    ch.liveSent = b.liveSeq;
                    haveLive = true;
                }
            }
            // A sensor published often is woken for by its worker; for the
            // others the loop looks again when the next record is due, so that
            // a record costs its worker no second wake-up of this thread.
            b.wakeOnLive = b.liveSeq == ch.liveSent && ch.interval < kLookAgainSeconds;
        }
    }
    // Discovery goes through the main session, whatever this one's state.
    if (identified) main_->SensorIdentified(ch.worker->Config().label, identity);
    if (!connected) return 0;
    if (!status.empty()) m.Publish(ch.base + "status", status, 1, true);
    if (!config.empty()) m.Publish(ch.base + "config", config, 1, true);
    for (const std::string& r : replies) m.Publish(ch.base + "reply", r, 1, false);
    if (haveChange && m.Publish(ch.base + "live", LiveJson(change, changeTime), 0, false))
        ++ch.published;
    if (haveLive) {
        if (m.Publish(ch.base + "live", LiveJson(live, liveTime), 0, false)) ++ch.published;
        // On the schedule, not from this moment, so that a late turn of the
        // loop does not lower the rate; a long pause earns no burst.
        ch.nextLive = std::max(ch.nextLive + ch.interval, now);
    }
    std::lock_guard<std::mutex> lock(b.mu);
    if (b.liveSeq != ch.liveSent) return std::max(ch.nextLive, now + 0.001);
    if (b.online && ch.interval >= kLookAgainSeconds)
        return std::max(ch.nextLive, now + kLookAgainSeconds);
    return 0;
}

std::unique_ptr<Channel> Bridge::MakeChannel(const SensorConfig& sc) {
    auto ch = std::make_unique<Channel>();
    ch->worker = std::make_unique<SensorWorker>(sc, SchedulerForNewSensor(), [this] { Wake(); });
    ch->interval = sc.rate > 0 ? 1.0 / sc.rate : 0;
    NewSession(*ch);
    ch->worker->Start();
    return ch;
}

void Bridge::NewSession(Channel& ch) {
    const std::string& label = ch.worker->Config().label;
    ch.base = config_.prefix + "/" + label + "/";
    ch.mqtt = std::make_unique<MqttClient>(
        BrokerOptions(config_.broker, config_.broker.clientId + "-" + label, ch.base + "status",
                      StatusOffline(kWillReason)));
    Channel* raw = &ch;
    ch.mqtt->onConnect = [this, raw] { OnConnected(*raw); };
    ch.mqtt->onMessage = [this, raw](const std::string& topic, std::string_view payload) {
        OnCommand(*raw, topic, payload);
    };
    ch.attempts.Reset();
    // A new session publishes the retained topics again.
    ch.statusSent = 0;
    ch.configSent = 0;
}

void Bridge::Retire(std::unique_ptr<Channel> ch, double now) {
    const std::string& label = ch->worker->Config().label;
    LogLine(label + ": " + kRemovedReason);
    ch->worker->RequestStop();
    main_->SensorRemoved(label);
    MqttClient& m = *ch->mqtt;
    // Subscribers see the reason, then the retained topics go.
    m.Publish(ch->base + "status", StatusOffline(kRemovedReason), 1, true);
    m.Publish(ch->base + "status", "", 1, true);
    m.Publish(ch->base + "config", "", 1, true);
    ch->retireDeadline = now + kShutdownSeconds;
    retired_.push_back(std::move(ch));
}

void Bridge::ServiceRetired(double now) {
    // The counts of what is about to go, so that health keeps them.
    auto keepCounts = [this](SensorWorker& w) {
        std::lock_guard<std::mutex> lock(w.box.mu);
        former_.recordsRead += w.box.recordsRead;
        former_.commandsCarriedOut += w.box.commandsCarriedOut;
        former_.sensorReconnects += w.box.links > 0 ? w.box.links - 1 : 0;
    };
    for (size_t i = 0; i < retired_.size();) {
        Channel& ch = *retired_[i];
        const bool said = !ch.mqtt->Connected() || ch.mqtt->Unacknowledged() == 0;
        if ((said || now >= ch.retireDeadline) && ch.mqtt->Connected()) ch.mqtt->Disconnect();
        if (!ch.mqtt->Connected() && ch.worker->Finished()) {
            keepCounts(*ch.worker);
            former_.recordsPublished += ch.published;
            former_.brokerReconnects += ch.brokerSessions > 0 ? ch.brokerSessions - 1 : 0;
            sockets_.Forget(ch.watch, &ch);
            retired_.erase(retired_.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        ++i;
    }
    for (size_t i = 0; i < oldWorkers_.size();) {
        if (oldWorkers_[i]->Finished()) {
            keepCounts(*oldWorkers_[i]);
            oldWorkers_.erase(oldWorkers_.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        ++i;
    }
}

void Bridge::Reload(double now) {
    notifier_->Reloading();
    BridgeConfig fresh;
    const std::vector<ConfigProblem> problems = ReadBridgeConfig(path_, fresh);
    if (!problems.empty()) {
        for (const ConfigProblem& p : problems) LogLine(LogLevel::Error, FormatProblem(path_, p));
        LogLine(LogLevel::Error, "reload refused: the configuration stays as it was");
        TellReady();
        return;
    }
    const bool sameBroker = SameBrokerSession(config_, fresh);
    // Sensors that left, or whose section changed.
    std::vector<std::unique_ptr<Channel>> kept;
    for (auto& ch : channels_) {
        const SensorConfig& old = ch->worker->Config();
        const SensorConfig* now_ = nullptr;
        for (const SensorConfig& sc : fresh.sensors)
            if (sc.label == old.label) now_ = &sc;
        if (!now_) {
            Retire(std::move(ch), now);
            continue;
        }
        if (!SameSensor(old, *now_)) {
            // A new worker under the same session: the topics stay, the link is made again.
            LogLine(old.label + ": section changed, connecting again");
            ch->worker->RequestStop();
            oldWorkers_.push_back(std::move(ch->worker));
            ch->worker =
                std::make_unique<SensorWorker>(*now_, SchedulerForNewSensor(), [this] { Wake(); });
            ch->interval = now_->rate > 0 ? 1.0 / now_->rate : 0;
            ch->liveSent = ch->changeSent = ch->statusSent = ch->configSent = ch->identitySeen = 0;
            ch->online = false;
            ch->worker->Start();
        }
        kept.push_back(std::move(ch));
    }
    channels_ = std::move(kept);
    config_ = fresh;
    if (!sameBroker) {
        LogLine("broker section changed: the sessions start again with " + config_.broker.host +
                ":" + std::to_string(config_.broker.port));
        const std::string offline = StatusOffline(kStopReason);
        for (auto& ch : channels_) {
            if (ch->mqtt->Connected()) {
                ch->mqtt->Publish(ch->base + "status", offline, 1, true);
                ch->mqtt->Disconnect();
            }
            NewSession(*ch);
        }
    }
    main_->Reconfigure(config_);
    for (const SensorConfig& sc : config_.sensors) {
        bool known = false;
        for (auto& ch : channels_) known = known || ch->worker->Config().label == sc.label;
        if (!known) {
            LogLine(sc.label + ": added");
            channels_.push_back(MakeChannel(sc));
        }
    }
    // The order of the file.
    std::vector<std::unique_ptr<Channel>> ordered;
    for (const SensorConfig& sc : config_.sensors)
        for (auto& ch : channels_)
            if (ch && ch->worker->Config().label == sc.label) ordered.push_back(std::move(ch));
    channels_ = std::move(ordered);
    UpdateTurn();
    LogLine("reloaded: " + std::to_string(channels_.size()) + " sensors");
    TellReady();
}

void Bridge::UpdateTurn() {
    turn_ = kMaxTurnSeconds;
    for (auto& ch : channels_) turn_ = std::min(turn_, ch->interval / 2);
    turn_ = std::max(turn_, kMinTurnSeconds);
    // A sensor thread's turns: a tenth of the shortest interval between two
    // reads, at most 10 ms; none when a sensor is read as fast as it answers.
    double sensorTurn = kMaxSensorTurnSeconds;
    for (auto& ch : channels_) {
        const double poll = ch->worker->Config().poll;
        sensorTurn = std::min(sensorTurn, poll > 0 ? 0.1 / poll : 0.0);
    }
    for (auto& s : schedulers_) s->SetMinTurn(sensorTurn);
}

FiberScheduler& Bridge::SchedulerForNewSensor() {
    FiberScheduler* least = nullptr;
    for (auto& s : schedulers_)
        if (!least || s->Load() < least->Load()) least = s.get();
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    // One thread per core at most, shared evenly: a thread serves hundreds of
    // paced sensors, and sensors read as fast as they answer use every core.
    if (!least || (least->Load() > 0 && schedulers_.size() < cores)) {
        schedulers_.push_back(std::make_unique<FiberScheduler>(kMaxSensorTurnSeconds));
        least = schedulers_.back().get();
    }
    return *least;
}

BridgeHealth Bridge::Health() const {
    BridgeHealth h = former_;
    for (const auto& ch : channels_) {
        Mailbox& b = ch->worker->box;
        std::lock_guard<std::mutex> lock(b.mu);
        (b.online ? h.sensorsOnline : h.sensorsOffline)++;
        h.recordsRead += b.recordsRead;
        h.commandsCarriedOut += b.commandsCarriedOut;
        h.sensorReconnects += b.links > 0 ? b.links - 1 : 0;
        h.recordsPublished += ch->published;
        h.brokerReconnects += ch->brokerSessions > 0 ? ch->brokerSessions - 1 : 0;
    }
    h.payloadsRefused = payloadsRefused_;
    h.uptime = Now() - start_;
    return h;
}

void Bridge::TellReady() {
    size_t online = 0;
    for (const auto& ch : channels_) online += ch->online ? 1 : 0;
    notifier_->Ready(StatusLine(online));
    statusOnline_ = online;
}

std::string Bridge::StatusLine(size_t online) const {
    return std::to_string(online) + " of " + std::to_string(channels_.size()) + " sensors online";
}

void Bridge::Shutdown() {
    notifier_->Stopping();
    LogLine("stopping");
    for (auto& ch : channels_) ch->worker->RequestStop();
    // Offline goes out first, acknowledged by the broker, then the sessions end.
    const std::string offline = StatusOffline(kStopReason);
    for (auto& ch : channels_) ch->mqtt->Publish(ch->base + "status", offline, 1, true);
    main_->PublishOffline();
    std::vector<MqttClient*> clients;
    for (auto& ch : channels_) clients.push_back(ch->mqtt.get());
    for (auto& ch : retired_) clients.push_back(ch->mqtt.get());
    clients.push_back(&main_->Client());
    const double deadline = Now() + kShutdownSeconds;
    for (;;) {
        std::vector<pollfd> fds;
        std::vector<MqttClient*> owners;
        for (MqttClient* m : clients) {
            if (!m->Connected() || m->Unacknowledged() == 0 || m->Socket() < 0) continue;
            fds.push_back(
                {m->Socket(), static_cast<short>(POLLIN | (m->WantWrite() ? POLLOUT : 0)), 0});
            owners.push_back(m);
        }
        const double left = deadline - Now();
        if (fds.empty() || left <= 0) break;
        poll(fds.data(), fds.size(), static_cast<int>(std::ceil(std::min(left, 0.1) * 1000)));
        for (size_t i = 0; i < fds.size(); ++i) {
            std::string error;
            owners[i]->Service((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0,
                               (fds[i].revents & POLLOUT) != 0, error);
        }
    }
    for (MqttClient* m : clients) m->Disconnect();
    for (auto& ch : channels_) ch->worker->Join();
    for (auto& ch : retired_) ch->worker->Join();
    for (auto& w : oldWorkers_) w->Join();
    for (auto& ch : channels_) {
        std::lock_guard<std::mutex> lock(ch->worker->box.mu);
        LogLine(ch->worker->Config().label + ": " + std::to_string(ch->worker->box.recordsRead) +
                " records read, " + std::to_string(ch->published) + " published");
    }
    LogLine("stopped");
}

int Bridge::Run() {
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGTERM);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGHUP);
    // Blocked before any thread starts, so that every thread inherits it and
    // the signals arrive only through the descriptor.
    pthread_sigmask(SIG_BLOCK, &mask, nullptr);
    signal(SIGPIPE, SIG_IGN);
    // Two sockets per sensor and the descriptors of each sensor's link: a
    // few hundred sensors pass the usual soft limit of 1024.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    signalFd_ = signalfd(-1, &mask, SFD_CLOEXEC | SFD_NONBLOCK);
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (signalFd_ < 0 || wakeFd_ < 0) {
        LogLine(LogLevel::Error,
                std::string("cannot set up the event loop: ") + std::strerror(errno));
        return 1;
    }

    MqttLibrary library;
    start_ = Now();
    notifier_ = std::make_unique<ServiceNotifier>(start_);
    main_ = std::make_unique<MainSession>(config_, [this] { return Health(); });
    const BrokerConfig& bc = config_.broker;
    LogLine("started: " + std::to_string(config_.sensors.size()) + " sensors, broker " + bc.host +
            ":" + std::to_string(bc.port) + ", prefix " + config_.prefix + ", commands " +
            (config_.commands ? "on" : "off") +
            (config_.homeassistant ? ", discovery under " + config_.discoveryPrefix : ""));
    for (const SensorConfig& sc : config_.sensors) channels_.push_back(MakeChannel(sc));

    UpdateTurn();
    if (!sockets_.Ok()) {
        LogLine(LogLevel::Error,
                std::string("cannot set up the event loop: ") + std::strerror(errno));
        return 1;
    }
    sockets_.Watch(signalWatch_, &signalWatch_, signalFd_, 0, EPOLLIN);
    sockets_.Watch(wakeWatch_, &wakeWatch_, wakeFd_, 0, EPOLLIN);
    std::vector<epoll_event> events(64);
    bool ready = false;
    bool stop = false;
    while (!stop) {
        const double now = Now();
        double wakeAt = now + 1.0;  // keep-alive work at least once a second
        wakeAt = std::min(wakeAt, main_->Tick(now));
        size_t online = 0;
        for (auto& ch : channels_) {
            wakeAt = std::min(wakeAt, ch->attempts.Tick(*ch->mqtt, config_.broker,
                                                        ch->worker->Config().label, now));
            const double next = Flush(*ch, now);
            if (next > 0) wakeAt = std::min(wakeAt, next);
            online += ch->online ? 1 : 0;
        }
        ServiceRetired(now);
        // The configuration is read and every broker session is up or being tried.
        if (!ready) {
            TellReady();
            ready = true;
        } else if (online != statusOnline_) {
            // Only a change is worth telling; a reload tells its own count.
            notifier_->Status(StatusLine(online));
            statusOnline_ = online;
        }
        notifier_->Tick(now);
        wakeAt = std::min(wakeAt, notifier_->NextTick());
        if (!retired_.empty() || !oldWorkers_.empty()) wakeAt = std::min(wakeAt, now + 0.1);

        // Each socket as it is now: a new one, or one that has output waiting.
        auto interest = [](MqttClient& m) {
            return static_cast<uint32_t>(EPOLLIN) |
                   (m.WantWrite() ? static_cast<uint32_t>(EPOLLOUT) : 0u);
        };
        for (auto* list : {&channels_, &retired_}) {
            for (auto& ch : *list) {
                MqttClient& m = *ch->mqtt;
                const bool live = m.Connected() || ch->attempts.Connecting();
                sockets_.Watch(ch->watch, ch.get(), live ? m.Socket() : -1, m.SocketGeneration(),
                               interest(m));
            }
        }
        sockets_.Watch(mainWatch_, &mainWatch_, main_->Socket(), main_->Client().SocketGeneration(),
                       interest(main_->Client()));

        const int ms = std::max(0, static_cast<int>(std::ceil((wakeAt - Now()) * 1000)));
        ++turns_;
        const int n = sockets_.Wait(events.data(), static_cast<int>(events.size()), ms);
        if (n < 0) {
            LogLine(LogLevel::Error, std::string("epoll_wait failed: ") + std::strerror(errno));
            break;
        }
        const double after = Now();
        bool signalled = false;
        for (int i = 0; i < n; ++i) {
            const epoll_event& e = events[static_cast<size_t>(i)];
            const bool readable = (e.events & (EPOLLIN | EPOLLHUP | EPOLLERR)) != 0;
            const bool writable = (e.events & EPOLLOUT) != 0;
            if (e.data.ptr == &signalWatch_) {
                signalled = true;
            } else if (e.data.ptr == &wakeWatch_) {
                uint64_t count;
                ssize_t r = read(wakeFd_, &count, sizeof count);
                (void)r;
            } else if (e.data.ptr == &mainWatch_) {
                main_->Service(readable, writable, after);
            } else {
                Channel& ch = *static_cast<Channel*>(e.data.ptr);
                std::string error;
                ch.servicedTurn = turns_;
                if (!ch.mqtt->Service(readable, writable, error)) ConnectionLost(ch, error, after);
            }
        }
        if (static_cast<size_t>(n) == events.size()) events.resize(events.size() * 2);
        // Keep-alive and time-outs of the sessions that had nothing to do.
        if (after >= nextKeepAlive_) {
            nextKeepAlive_ = after + 1.0;
            for (auto* list : {&channels_, &retired_}) {
                for (auto& ch : *list) {
                    MqttClient& m = *ch->mqtt;
                    if (ch->servicedTurn == turns_ || m.Socket() < 0 ||
                        (!m.Connected() && !ch->attempts.Connecting()))
                        continue;
                    std::string error;
                    if (!m.Service(false, false, error)) ConnectionLost(*ch, error, after);
                }
            }
            if (main_->Socket() >= 0) main_->Service(false, false, after);
        }
        // Signals last: a reload replaces channels that the descriptors above belong to.
        if (signalled) {
            signalfd_siginfo si{};
            while (read(signalFd_, &si, sizeof si) == static_cast<ssize_t>(sizeof si)) {
                if (si.ssi_signo == SIGHUP)
                    Reload(after);
                else
                    stop = true;  // SIGTERM or SIGINT
            }
        }
        const double rest = turn_ - (Now() - now);
        if (rest > 0) {
            const timespec pause{0, static_cast<long>(rest * 1e9)};
            nanosleep(&pause, nullptr);
        }
    }
    Shutdown();
    close(wakeFd_);
    close(signalFd_);
    return 0;
}

const char* const kUsage =
    "Usage: lumiquad-bridge [--check] CONFIG\n"
    "Publishes the sensors named in CONFIG to an MQTT broker.\n"
    "  --check    only validate CONFIG and report what is wrong, with the line\n"
    "  --version  print the version\n"
    "SIGHUP reads CONFIG again; SIGTERM stops.\n";

}  // namespace

int RunBridge(const BridgeConfig& config, const std::string& path) {
    Bridge b(config, path);
    return b.Run();
}

int BridgeMain(int argc, const char* const* argv) {
    bool check = false;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--check") {
            check = true;
        } else if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--version") {
            std::printf("lumiquad-bridge %s\n", LQ_VERSION);
            return 0;
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "lumiquad-bridge: unknown option '%s'\n%s", a.c_str(), kUsage);
            return 2;
        } else if (path.empty()) {
            path = a;
        } else {
            std::fprintf(stderr, "lumiquad-bridge: more than one CONFIG\n%s", kUsage);
            return 2;
        }
    }
    if (path.empty()) {
        std::fprintf(stderr, "lumiquad-bridge: missing CONFIG\n%s", kUsage);
        return 2;
    }
    BridgeConfig config;
    const std::vector<ConfigProblem> problems = ReadBridgeConfig(path, config);
    for (const ConfigProblem& p : problems)
        std::fprintf(stderr, "%s\n", FormatProblem(path, p).c_str());
    if (!problems.empty()) return 1;
    if (check) {
        std::printf("%s: ok, %zu sensor%s, broker %s:%d\n", path.c_str(), config.sensors.size(),
                    config.sensors.size() == 1 ? "" : "s", config.broker.host.c_str(),
                    config.broker.port);
        return 0;
    }
    return RunBridge(config, path);
}

}  // namespace lq::bridge
