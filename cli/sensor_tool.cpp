#include "cli/sensor_tool.h"

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string_view>

#include "cli/file_errors.h"
#include "cli/json.h"
#include "cli/live_line.h"
#include "console/console_loop.h"
#include "core/session_events.h"
#include "core/session_state.h"
#include "data/ini.h"
#include "data/para.h"
#include "data/paramfile_doc.h"
#include "data/paramfile_load.h"
#include "link/link.h"

namespace lq::cli {
namespace {

// Set by the SIGINT handler while `live` runs; the live observer ends the
// loop after the exchange that is running. The one piece of process-wide
// state of the tool: only Live touches it, and a fleet never runs Live.
volatile std::sig_atomic_t interrupted = 0;

extern "C" void OnInterrupt(int) {
    interrupted = 1;
}

// The tool's side of the session events: the failure report and the
// sensor's information print statusText on the error stream, the
// connection question is answered "offline" and its text kept, and each live
// record goes to the output as one line.
class ConsoleEvents final : public SessionEvents {
  public:
    ConsoleEvents(FILE* out, FILE* err) : out_(out), err_(err) {}

    void FailureReported(std::string_view text) override { Print(text); }
    void InfoReported(std::string_view text) override { Print(text); }
    ConnectionAnswer AskConnection(std::string_view text) override {
        connectionMessage.assign(text);
        return ConnectionAnswer::Offline;
    }
    void ShowLiveRecord(const LiveRecord& r) override;

    std::string connectionMessage;
    // live
    App* app = nullptr;
    const Options* liveOptions = nullptr;
    double liveStart = 0;
    long liveRecords = 0;
    bool liveOutputFailed = false;
    int liveOutputErrno = 0;

  private:
    void Print(std::string_view text) {
        if (text.empty()) return;
        std::fwrite(text.data(), 1, text.size(), err_);
        if (text.back() != '\n') std::fputc('\n', err_);
        std::fflush(err_);
    }

    FILE* out_;
    FILE* err_;
};

void ConsoleEvents::ShowLiveRecord(const LiveRecord& r) {
    if (app == nullptr || liveOptions == nullptr) return;
    const Options& o = *liveOptions;
    const double time = app->loop.Timer() - liveStart;
    const int values[7] = {r.R(), r.G(), r.B(), r.X(), r.Y(), r.INT(), r.ColorNo()};
    char line[kLiveLineMax];
    char stamp[kLiveStampMax + 1];
    if (o.time == LiveTime::Iso)
        FormatUtcStamp(stamp, std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count());
    const size_t n =
        FormatLiveLine(line, o.format, time, values, o.time == LiveTime::Iso ? stamp : nullptr);
    // Flushed per line, so a reader of a pipe sees each record as it comes:
    // the whole line goes out in one write.
    if (std::fwrite(line, 1, n, out_) != n || std::fflush(out_) != 0) {
        liveOutputFailed = true;
        liveOutputErrno = errno;
    }
    ++liveRecords;
    if ((o.count > 0 && liveRecords >= o.count) || (o.seconds > 0 && time >= o.seconds) ||
        interrupted != 0 || liveOutputFailed)
        app->s.running = 0;
}

// A popup as the console shows it: the title, then the text on a line of its own.
void PrintPopup(FILE* err, std::string_view title, std::string_view text) {
    std::fprintf(err, "%.*s\n%.*s", static_cast<int>(title.size()), title.data(),
                 static_cast<int>(text.size()), text.data());
    if (text.empty() || text.back() != '\n') std::fputc('\n', err);
    std::fflush(err);
}

// One of the parameter file's questions, answered by `force`.
bool Ask(FILE* err, const char* question, bool force) {
    PrintPopup(err, kTitleParameterFileQuestion,
               std::string(question) + (force ? "\n-> YES" : "\n-> NO"));
    return force;
}

}  // namespace

struct SensorTool::Impl {
    Impl(FILE* o, FILE* e) : out(o), err(e), events(o, e) { events.app = &a; }
    FILE* out;
    FILE* err;
    ConsoleLoop loop;
    ConsoleEvents events;
    App a{loop, events};
};

SensorTool::SensorTool(FILE* out, FILE* err) : impl_(std::make_unique<Impl>(out, err)) {}

SensorTool::~SensorTool() {
    Close();
}

int SensorTool::Open(const LinkChoice& link) {
    App& a = impl_->a;
    SessionState& s = a.s;
    CopyText(a.dev.deviceDir, link.deviceDir);
    a.dev.devicePath = link.tcp ? std::string() : link.device;
    s.link.protocol = link.tcp ? PROTOCOL_TCPIP : PROTOCOL_RS232;
    s.link.comPort = static_cast<uint16_t>(link.tcp ? 1 : link.comPort);
    s.link.baudIndex = static_cast<uint16_t>(link.baudIndex);
    CopyText(s.link.host, link.host);
    CopyText(s.link.tcpPortText, std::to_string(link.port));
    s.link.tcpPort = link.port;

    if (link.tcp)
        InitTCP_IP(a);
    else
        InitRS232(a);
    if (s.linkResult < 0 || a.dev.failures > 0) {
        // The program's report is printed; the cause follows it.
        if (!a.dev.failureCause.empty())
            std::fprintf(impl_->err, "%s\n", a.dev.failureCause.c_str());
        return EXIT_LINK;
    }

    const int r = IdentifySensor(a, &id_);
    if (r == 0) {
        // The program's own message, as its connection popup shows it.
        std::fprintf(impl_->err, "%s\n", id_.message.c_str());
        return EXIT_REFUSED;
    }
    if (r < 0 || a.dev.failures > 0) return EXIT_LINK;
    s.connected = 1;
    return EXIT_OK;
}

void SensorTool::Close() {
    App& a = impl_->a;
    if (a.s.tcpOpen != 0) DisconnectFromTCPServer(a);
    CloseCom(a, a.s.link.comPort);
}

// Reads the parameter file with the panel's rules: its questions are
// answered by `force`; they and the reports go to the error stream as the
// panel's popups would show them.
int SensorTool::LoadFile(const std::string& path, bool force, std::vector<std::string>* fallbacks) {
    Impl& m = *impl_;
    const ParameterFileLoad f = LoadParameterFile(path);
    if (f.readResult < 0) {
        std::fprintf(m.err, "lumiquad-cli: cannot read %s: %s\n", path.c_str(),
                     FileErrorText(f.readResult, f.cause).c_str());
        return EXIT_FILE;
    }
    const bool refused = (!f.isParameterFile && !Ask(m.err, kTextNotParameterFile, force)) ||
                         (!f.versionMatches && !Ask(m.err, kTextVersionMismatch, force));
    if (refused) {
        PrintPopup(m.err, kTitleParameterFileQuestion, kTextNothingRead);
        std::fprintf(m.err, "lumiquad-cli: %s refused (--force takes it anyway)\n", path.c_str());
        return EXIT_REFUSED;
    }
    m.a.para = f.para;
    m.a.teach = f.teach;
    if (fallbacks != nullptr) *fallbacks = DefaultedItems(f);
    if (!f.paraReport.empty()) PrintPopup(m.err, kTitleParameterReport, f.paraReport);
    if (!f.teachReport.empty()) PrintPopup(m.err, kTitleParameterReport, f.teachReport);
    return EXIT_OK;
}

void SensorTool::LoadDefaults() {
    LoadDefaultParaValues(impl_->a.para, impl_->a.teach, 1);
}

void SensorTool::SetConfiguration(const ParaBlock& para, const TeachTable& teach) {
    impl_->a.para = para;
    impl_->a.teach = teach;
}

const ParaBlock& SensorTool::Para() const {
    return impl_->a.para;
}

const TeachTable& SensorTool::Teach() const {
    return impl_->a.teach;
}

int SensorTool::Get(bool eeprom, TransferResult* result) {
    App& a = impl_->a;
    a.s.transferTarget = eeprom ? TARGET_EEPROM : TARGET_FILE;
    const TransferResult r = GetPara(a);
    if (result != nullptr) *result = r;
    return r.ok ? EXIT_OK : EXIT_LINK;
}

int SensorTool::WriteFile(const std::string& path) {
    Impl& m = *impl_;
    if (path == "-") {
        const std::string text = FormatParameterFile(m.a.para, m.a.teach);
        if (std::fwrite(text.data(), 1, text.size(), m.out) != text.size() ||
            std::fflush(m.out) != 0) {
            std::fprintf(m.err, "lumiquad-cli: cannot write to standard output: %s\n",
                         ErrnoText(errno).c_str());
            return EXIT_FILE;
        }
        return EXIT_OK;
    }
    IniHandle doc = BuildParameterDocument(m.a.para, m.a.teach);
    IniFileCause cause;
    const int r = doc ? Ini_WriteToFile(doc.get(), path, &cause) : INI_OUT_OF_MEMORY;
    if (r < 0) return CannotWrite(path, r, cause);
    return EXIT_OK;
}

int SensorTool::CheckWritable(const std::string& path) {
    if (path == "-") return EXIT_OK;
    IniFileCause cause;
    const int r = Ini_CheckWritable(path, &cause);
    if (r < 0) return CannotWrite(path, r, cause);
    return EXIT_OK;
}

int SensorTool::CannotWrite(const std::string& path, int result, const IniFileCause& cause) {
    std::fprintf(impl_->err, "lumiquad-cli: cannot write %s: %s\n", path.c_str(),
                 FileErrorText(result, cause).c_str());
    return EXIT_FILE;
}

int SensorTool::Send(bool eeprom, TransferResult& result) {
    App& a = impl_->a;
    a.s.transferTarget = eeprom ? TARGET_EEPROM : TARGET_FILE;
    result = SendPara(a);
    return result.ok ? EXIT_OK : EXIT_LINK;
}

int SensorTool::Verify(bool eeprom, std::vector<Difference>& differences, TransferResult* result) {
    App& a = impl_->a;
    const ParaBlock filePara = a.para;
    const TeachTable fileTeach = a.teach;
    const int r = Get(eeprom, result);
    if (r != EXIT_OK) return r;
    differences = CompareConfiguration(a.para, a.teach, filePara, fileTeach);
    return differences.empty() ? EXIT_OK : EXIT_DIFFERS;
}

int SensorTool::Live(const Options& o) {
    Impl& m = *impl_;
    if (o.format == LiveFormat::Csv)
        std::fprintf(m.out, "time,R,G,B,X,Y,INT,C-No\n");
    else
        std::fprintf(m.out, "%*s %6s %6s %6s %6s %6s %6s %5s\n",
                     o.time == LiveTime::Iso ? static_cast<int>(kLiveStampMax) : 10, "time", "R",
                     "G", "B", "X", "Y", "INT", "C-No");
    std::fflush(m.out);

    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a waiting poll() returns at once
    interrupted = 0;
    sigaction(SIGINT, &action, &previous);

    m.events.liveOptions = &o;
    m.events.liveRecords = 0;
    m.events.liveStart = m.loop.Timer();
    const bool ok = GetData(m.a);
    m.events.liveOptions = nullptr;

    sigaction(SIGINT, &previous, nullptr);
    if (m.events.liveOutputFailed) {
        // A reader that has had enough (`live | head`) ends the stream as
        // the count would.
        if (m.events.liveOutputErrno == EPIPE) return ok ? EXIT_OK : EXIT_LINK;
        std::fprintf(m.err, "lumiquad-cli: cannot write the records: %s\n",
                     ErrnoText(m.events.liveOutputErrno).c_str());
        return EXIT_FILE;
    }
    return ok ? EXIT_OK : EXIT_LINK;
}

int SensorTool::Freq(bool json) {
    App& a = impl_->a;
    if (!GetCycleTime(a)) return EXIT_LINK;
    const double f = a.s.cycleFrequency;
    if (json) {
        Json j;
        j["frequencyHz"] = f;
        std::fputs(JsonDocument(j).c_str(), impl_->out);
    } else {
        std::fprintf(impl_->out, "%.*f Hz\n", CyclePrecision(f), f);
    }
    return EXIT_OK;
}

}  // namespace lq::cli
