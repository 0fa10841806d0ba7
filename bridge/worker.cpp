/*
 * Runs one sensor on a fiber. Run connects, reads the configuration, publishes identity, status
 * and configuration into the mailbox, then alternates between queued commands and paced live reads
 * until the link fails or a stop is requested. After that it pauses with a backoff before the next
 * attempt. Other threads are reached only through the mailbox under box.mu: version counters rise
 * only when a value changes, and wake_ runs after the lock is released. A failed command or live
 * read sends the worker offline, which answers every queued command as failed.
 */
#include "bridge/worker.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "bridge/sensor_link.h"

namespace lq::bridge {
namespace {

// Used for the times stored with live records; pacing uses FiberScheduler::Now instead.
double WallClock() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// A program text on one line: its line breaks become blanks.
std::string OneLine(const std::string& text) {
    // Example: "a\r\nb\n" gives "a b": the '\r' adds a blank, the '\n' after it adds none, and the
    // trailing blank is removed.
    std::string out;
    for (char c : text) {
        if (c == '\n' || c == '\r') {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

}  // namespace

SensorWorker::SensorWorker(const SensorConfig& config, FiberScheduler& scheduler,
                           std::function<void()> wake)
    : config_(config), scheduler_(scheduler), wake_(std::move(wake)) {}

SensorWorker::~SensorWorker() {
    // Stops and joins first, so the fiber never runs against a destroyed worker.
    RequestStop();
    Join();
}

void SensorWorker::Start() {
    fiber_ = scheduler_.Spawn([this] { Run(); });
}

void SensorWorker::RequestStop() {
    stop_ = true;
    // Poking wakes the fiber from a pause or wait so that it sees stop_ at once.
    if (fiber_) fiber_->Poke();
}

void SensorWorker::CommandWaiting() {
    if (fiber_) fiber_->Poke();
}

void SensorWorker::Join() {
    if (fiber_) fiber_->Join();
}

bool SensorWorker::Pause(double seconds) {
    const double until = FiberScheduler::Now() + seconds;
    while (!stop_ && FiberScheduler::Now() < until) FiberScheduler::Suspend(until, false, true);
    return !stop_;
}

void SensorWorker::Post(std::function<void(Mailbox&)> change) {
    {
        std::lock_guard<std::mutex> lock(box.mu);
        // The change runs under the lock; wake_ is called after the lock is released.
        change(box);
    }
    wake_();
}

void SensorWorker::GoOffline(const std::string& reason) {
    const std::string line = config_.label + ": offline: " + OneLine(reason);
    // A sensor that stays unreachable for the same reason is logged once; the online line also
    // resets this memory.
    if (line != lastLogged_) LogLine(LogLevel::Warning, line);
    lastLogged_ = line;
    // The lambda runs inside Post before GoOffline returns, so capturing reason by reference
    // reaches it.
    Post([&](Mailbox& b) {
        const std::string status = StatusOffline(reason);
        if (b.status != status) {
            b.status = status;
            ++b.statusVersion;
        }
        b.online = false;
        // Commands that were waiting are answered: the sensor cannot take them now.
        while (!b.commands.empty()) {
            const Command& c = b.commands.front();
            // Replies beyond kMaxReplies are dropped, but each command is still removed.
            if (b.replies.size() < Mailbox::kMaxReplies)
                b.replies.push_back(ReplyJson(c.id, CommandName(c.kind), "failed", {reason}));
            b.commands.pop_front();
        }
    });
}

bool SensorWorker::Execute(SensorLink& link, Command& cmd) {
    Json extra = Json::object();
    std::string publishConfig;
    SensorIdentity identity;
    std::string identityStatus;  // the online status, when identified
    // The reply's messages start with those already on the command, followed by the operation's
    // own.
    std::vector<std::string> messages = cmd.messages;
    Outcome o;
    switch (cmd.kind) {
        case CommandKind::Get: {
            ParaBlock para;
            TeachTable teach;
            o = link.Get(cmd.eeprom, para, teach);
            if (!o.failed) {
                extra["config"] = ConfigValue(para, teach);
                publishConfig = WriteJson(extra["config"]);
            }
            break;
        }
        case CommandKind::Send: {
            SendCounts counts;
            o = link.Send(cmd.para, cmd.teach, cmd.eeprom, counts);
            if (!o.failed) {
                extra["plausibility"] = {{"parameters", counts.parameterBlock},
                                         {"teach", counts.teachTable}};
                extra["stored"] = counts.stored;
                // What the sensor holds now, after its own checks.
                ParaBlock para;
                TeachTable teach;
                // The read-back's messages are added to the send's messages, and a failed
                // read-back fails the whole command with its own text.
                Outcome read = link.Get(false, para, teach);
                for (std::string& m : read.messages) o.messages.push_back(std::move(m));
                if (read.failed) {
                    o.failed = true;
                    o.failure = read.failure;
                } else {
                    publishConfig = ConfigJson(para, teach);
                }
            }
            break;
        }
        case CommandKind::Freq: {
            double hz = 0;
            std::string text;
            o = link.Freq(hz, text);
            if (!o.failed) {
                extra["frequency"] = hz;
                extra["text"] = ProgramText(text);
            }
            break;
        }
        case CommandKind::Identify: {
            o = link.Identify(identity);
            if (!o.failed) {
                extra["identity"] =
                    StatusOnlineValue(identity, FormatSensorAddress(config_.address));
                identityStatus = WriteJson(extra["identity"]);
            }
            break;
        }
    }
    for (std::string& m : o.messages) messages.push_back(std::move(m));
    const std::string reply =
        ReplyJson(cmd.id, CommandName(cmd.kind), o.failed ? "failed" : "ok", messages, extra);
    Post([&](Mailbox& b) {
        ++b.commandsCarriedOut;
        if (b.replies.size() < Mailbox::kMaxReplies) b.replies.push_back(reply);
        // The configuration version rises only when the text differs.
        if (!publishConfig.empty() && b.config != publishConfig) {
            b.config = publishConfig;
            ++b.configVersion;
        }
        // The identity version rises on every successful identification, but the status version
        // only when the status text changes.
        if (!identityStatus.empty()) {
            b.identity = identity;
            ++b.identityVersion;
            if (b.status != identityStatus) {
                b.status = identityStatus;
                ++b.statusVersion;
            }
        }
    });
    // The command's own reply is posted before GoOffline answers the commands still queued.
    if (o.failed) GoOffline(o.failure);
    return !o.failed;
}

void SensorWorker::Run() {
    // The link lives on the fiber's stack, and its waits go through a FiberLoop.
    SensorLink link(config_.address, std::make_unique<FiberLoop>());
    Backoff backoff;
    const std::string address = FormatSensorAddress(config_.address);
    while (!stop_) {
        SensorIdentity id;
        Outcome o = link.Connect(id);
        ParaBlock para;
        TeachTable teach;
        // A connection counts only if reading the configuration also succeeds.
        if (!o.failed) o = link.Get(false, para, teach);
        if (o.failed) {
            link.Close();
            GoOffline(o.failure);
            // Pause returns false when a stop was requested; otherwise the next attempt follows.
            if (!Pause(backoff.Next())) break;
            continue;
        }
        // Reset only after a complete connect, so repeated failures keep lengthening the pause as
        // Backoff decides.
        backoff.Reset();
        const std::string line = config_.label + ": online: " + OneLine(id.display) + ", " +
                                 id.name + ", serial number " + std::to_string(id.serial) + " (" +
                                 address + ")";
        LogLine(line);
        lastLogged_ = line;
        const std::string status = StatusOnline(id, address);
        const std::string config = ConfigJson(para, teach);
        Post([&](Mailbox& b) {
            b.online = true;
            // links counts the connections that got this far.
            ++b.links;
            b.identity = id;
            ++b.identityVersion;
            if (b.status != status) {
                b.status = status;
                ++b.statusVersion;
            }
            if (b.config != config) {
                b.config = config;
                ++b.configVersion;
            }
        });

        bool linkUp = true;
        // Example: poll 4 gives reads every 0.25 s; a poll of 0 or less gives interval 0, so reads
        // follow each other without waiting.
        const double interval = config_.poll > 0 ? 1.0 / config_.poll : 0;
        double nextRead = FiberScheduler::Now();
        // Starting at -1 means the first record after a connect is never reported as a change.
        int lastColor = -1;  // none read yet on this connection
        while (linkUp && !stop_) {
            // Commands run here, between two live requests, never inside an exchange.
            for (;;) {
                Command cmd;
                {
                    std::lock_guard<std::mutex> lock(box.mu);
                    if (box.commands.empty()) break;
                    cmd = std::move(box.commands.front());
                    box.commands.pop_front();
                }
                if (!Execute(link, cmd)) {
                    linkUp = false;
                    break;
                }
            }
            if (!linkUp || stop_) break;
            if (interval > 0) {
                // Until the next read is due; a command that arrives meanwhile
                // runs at once.
                bool interrupted = false;
                for (;;) {
                    {
                        std::lock_guard<std::mutex> lock(box.mu);
                        // Checked under the lock because commands are queued from other threads.
                        interrupted = stop_ || !box.commands.empty();
                    }
                    if (interrupted || FiberScheduler::Now() >= nextRead) break;
                    FiberScheduler::Suspend(nextRead, false, true);
                }
                // Goes back to run the waiting commands before the next read.
                if (interrupted) continue;
            }
            LiveRecord r;
            o = link.Live(r);
            if (o.failed) {
                GoOffline(o.failure);
                linkUp = false;
                break;
            }
            if (interval > 0) {
                // A read that came late moves the schedule instead of bunching up.
                nextRead = std::max(nextRead + interval, FiberScheduler::Now());
            }
            const double now = WallClock();
            const bool colorChanged = lastColor >= 0 && r.ColorNo() != lastColor;
            lastColor = r.ColorNo();
            bool wake = false;
            {
                std::lock_guard<std::mutex> lock(box.mu);
                box.live = r;
                box.liveTime = now;
                ++box.liveSeq;
                ++box.recordsRead;
                if (colorChanged) {
                    box.change = r;
                    box.changeTime = now;
                    box.changeSeq = box.liveSeq;
                    ++box.changeCount;
                }
                // The consumer is woken only when it asked for the next record, which clears the
                // request, or when the colour number changed.
                wake = box.wakeOnLive || colorChanged;
                box.wakeOnLive = false;
            }
            if (wake) wake_();
        }
        // The link is closed before the backoff pause, so the next Connect starts from a closed
        // session.
        link.Close();
        if (stop_) break;
        if (!Pause(backoff.Next())) break;
    }
    link.Close();
}

}  // namespace lq::bridge
