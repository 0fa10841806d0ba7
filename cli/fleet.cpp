/*
 * Reads a sensor list with one link per line and runs one command on every sensor from a pool of
 * threads. Everything that can fail without a sensor is checked first: the list, the configuration
 * file, clashing output file names, the output folder and the report path. A Scheduler hands out
 * list indices so that no two sensors sharing a port key run at once. Each worker calls RunSensor,
 * which uses its own SensorTool whose streams go to memory, and fills the Outcome slot of that
 * index. After every thread has joined, a table goes to `out`, an optional JSON report replaces
 * its file whole, and the exit code is the one failure code found or EXIT_MIXED.
 */
#include "cli/fleet.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "cli/file_errors.h"
#include "cli/json.h"
#include "cli/sensor_tool.h"
#include "cli/tool.h"

namespace lq::cli {
namespace {

// A newline is not a blank because lines are split before words. A '\r' left by CRLF line ends
// counts as a blank.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// The position after the first `words` words of `s` (and the blanks after them).
size_t AfterWords(std::string_view s, int words) {
    size_t i = 0;
    // Example: for "com 3 9600 Left" with words 2, the loop stops after "3", then the blank is
    // skipped, giving index 6, the start of "9600".
    for (int w = 0; w < words; ++w) {
        while (i < s.size() && IsBlank(s[i])) ++i;
        while (i < s.size() && !IsBlank(s[i])) ++i;
    }
    while (i < s.size() && IsBlank(s[i])) ++i;
    return i;
}

// Words count from 0. Past the last word the result is empty, because start and end both stop at
// the end of s.
std::string_view Word(std::string_view s, int index) {
    const size_t start = AfterWords(s, index);
    size_t end = start;
    while (end < s.size() && !IsBlank(s[end])) ++end;
    return s.substr(start, end - start);
}

// An empty word is not all digits, so a missing third word never counts as a rate.
bool AllDigits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string LinkName(const SensorAddress& address) {
    if (address.kind == SensorAddress::Kind::Com) return "COM" + std::to_string(address.comPort);
    if (address.kind == SensorAddress::Kind::Serial) return address.device;
    // A host containing ':' is taken as IPv6 and bracketed so the port stays separable: host "::1"
    // with port 502 gives "[::1]:502".
    const bool v6 = address.host.find(':') != std::string::npos;
    return (v6 ? "[" + address.host + "]" : address.host) + ":" + std::to_string(address.tcpPort);
}

}  // namespace

// Builds a local list and assigns it to `sensors` only on full success, so the caller's vector is
// untouched on any error. `number` counts every physical line, blank and comment lines included,
// so error messages and FleetSensor::line match the file.
bool ParseSensorList(std::string_view text, std::vector<FleetSensor>& sensors, std::string& error) {
    std::vector<FleetSensor> out;
    int number = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = Trim(text.substr(pos, end - pos));
        // When the last line has no newline, end is text.size() and pos passes it, which ends the
        // loop.
        pos = end + 1;
        ++number;
        if (line.empty() || line.front() == '#') continue;

        // The link is two words (tcp HOST[:PORT], com N, serial PATH), a
        // serial rate a third.
        std::string keyword(Word(line, 0));
        // Setting bit 0x20 folds ASCII capitals to lower case, so "COM" and "Serial" match. Only
        // the copy used for these comparisons changes; the line passed on keeps its case.
        for (char& c : keyword) c = static_cast<char>(c | 0x20);
        int linkWords = 2;
        // Example: "com 3 9600 Left" has an all-digit third word, so the rate joins the link and
        // the label is "Left"; "com 3 Left" keeps two link words. A tcp line never takes a third
        // word, and a label made only of digits after a com or serial link is read as a rate.
        if ((keyword == "com" || keyword == "serial") && AllDigits(Word(line, 2))) linkWords = 3;
        const size_t labelAt = AfterWords(line, linkWords);

        FleetSensor s;
        s.line = number;
        std::string why;
        // The whole link part, rate included, goes to ParseSensorAddress. The first bad line ends
        // the parse, and the error gives its number, the reason and the line itself.
        if (!ParseSensorAddress(line.substr(0, labelAt), s.address, why)) {
            error = "line " + std::to_string(number) + ": " + why + ": " + std::string(line);
            return false;
        }
        // The label is everything after the link words, with inner blanks kept, since the line was
        // trimmed at both ends. Without a label the sensor is named after its link, for example
        // "COM3".
        s.label = std::string(line.substr(labelAt));
        s.name = s.label.empty() ? LinkName(s.address) : s.label;
        out.push_back(std::move(s));
    }
    // A file holding only blank and comment lines is an error, not an empty fleet.
    if (out.empty()) {
        error = "no sensor listed";
        return false;
    }
    sensors = std::move(out);
    return true;
}

// Every character other than letters, digits, '.', '-' and '_' becomes '_', so a name can never
// add a path separator. A leading '.' becomes '_' too. Example: "[::1]:502" gives "___1__502.ini".
// Different names can map to one file, which RunFleet refuses for get.
std::string SensorFileName(const FleetSensor& sensor) {
    std::string stem = sensor.name;
    for (char& c : stem) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (!ok) c = '_';
    }
    if (!stem.empty() && stem.front() == '.') stem.front() = '_';
    return stem + ".ini";
}

// The Scheduler never runs two sensors with equal keys at once. A tcp key is the host and port as
// written, so two spellings of one host count as different links.
std::string ExclusiveKey(const SensorAddress& address) {
    if (address.kind == SensorAddress::Kind::Com) return "com " + std::to_string(address.comPort);
    if (address.kind == SensorAddress::Kind::Serial) {
        // Two names of one device (a by-id link and the node) are one port.
        std::error_code ec;
        // Resolves symbolic links in the part of the path that exists. If that fails, the device
        // name as written is the key.
        const std::filesystem::path real = std::filesystem::weakly_canonical(address.device, ec);
        return "serial " + (ec ? address.device : real.string());
    }
    return "tcp " + LinkName(address);
}

namespace {

// A FILE* that collects what is written into memory.
class MemoryStream {
  public:
    // open_memstream can return nullptr; Text() then gives an empty string.
    MemoryStream() : f_(open_memstream(&buf_, &size_)) {}
    ~MemoryStream() {
        // The stream is closed before buf_ is freed, because open_memstream writes into that
        // buffer until fclose.
        if (f_ != nullptr) std::fclose(f_);
        std::free(buf_);
    }
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;
    FILE* get() const { return f_; }
    std::string Text() {
        if (f_ == nullptr) return {};
        // buf_ and size_ are only brought up to date by a flush, so the flush must come before the
        // copy.
        std::fflush(f_);
        return std::string(buf_, size_);
    }

  private:
    char* buf_ = nullptr;
    size_t size_ = 0;
    FILE* f_;
};

// What became of one sensor.
struct Outcome {
    // Stays a link failure until RunSensor sets a code.
    int exitCode = EXIT_LINK;
    double seconds = 0;
    std::string model;
    std::string sensorName;
    bool identified = false;
    unsigned serialNumber = 0;
    std::string messages;  // everything the sensor's tool reported
    std::string file;      // get: the file written
    TransferResult transfer;
    // Set once an exchange with the sensor was attempted; only then does the report carry
    // plausibility counts.
    bool transferred = false;
    // Filled by verify, and by a send dry run.
    std::vector<Difference> differences;
};

const char* ResultName(int code) {
    switch (code) {
        case EXIT_OK:
            return "ok";
        case EXIT_LINK:
            return "link failure";
        case EXIT_REFUSED:
            return "refused";
        case EXIT_FILE:
            return "file error";
        case EXIT_DIFFERS:
            return "differs";
        default:
            return "failed";
    }
}

// A message on one line: line breaks and runs of blanks become one blank.
std::string OneLine(std::string_view text) {
    std::string out;
    bool blank = false;
    for (char c : text) {
        if (c == '\n' || c == '\r' || c == '\t' || c == ' ') {
            // A pending blank is only written before a following character, so blanks at either
            // end vanish: "\n  Error:\n\tno reply\n" gives "Error: no reply".
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

// The configuration every sensor gets (send) or is compared with (verify).
struct Job {
    const Options* o = nullptr;
    ParaBlock para;
    TeachTable teach;
    std::string sha256;  // of the file's bytes, in hex
    std::string date;    // the start, UTC, ISO 8601
};

// SHA-256 of the file at `path` in lower-case hex; "" when it cannot be read.
std::string FileSha256(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << f.rdbuf();
    // A file that failed to open has its failbit set by the constructor. An empty but readable
    // file passes this check and yields the digest of no bytes.
    if (!f) return {};
    const std::string text = bytes.str();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr) != 1) return {};
    std::string hex;
    // Each byte gives two hex digits, so the 32-byte SHA-256 digest becomes 64 characters.
    for (unsigned int i = 0; i < size; ++i) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

std::string UtcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    // gmtime_r fills the caller's struct rather than shared storage, which matters because this
    // runs alongside other threads. The formatted text is 20 characters, well inside the buffer.
    gmtime_r(&now, &t);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &t);
    return text;
}

// Runs on worker threads at the same time as other calls. It only reads the shared Job and writes
// only its own Outcome. The tool's normal output is collected and dropped; its error stream
// becomes r.messages.
void RunSensor(const Job& job, const FleetSensor& sensor, Outcome& r) {
    const Options& o = *job.o;
    const auto start = std::chrono::steady_clock::now();
    MemoryStream out;
    MemoryStream err;
    {
        SensorTool tool(out.get(), err.get());
        LinkChoice link;
        link.tcp = sensor.address.kind == SensorAddress::Kind::Tcp;
        link.host = sensor.address.host;
        link.port = sensor.address.tcpPort;
        link.comPort = sensor.address.kind == SensorAddress::Kind::Com ? sensor.address.comPort : 1;
        link.device = sensor.address.device;
        link.baudIndex = sensor.address.baudIndex;
        link.deviceDir = o.deviceDir;
        const std::string target =
            (std::filesystem::path(o.outDir) / SensorFileName(sensor)).string();
        if (o.fleetCommand == Command::Get) {
            // An output that cannot be kept costs the sensor nothing: no
            // request (order 4 would discard its unsaved RAM).
            r.exitCode = tool.CheckWritable(target);
        } else {
            r.exitCode = EXIT_OK;
        }
        // Open runs only if the output check passed. The model is taken from Id() either way, but
        // the name and serial number are kept only after a successful open.
        if (r.exitCode == EXIT_OK) r.exitCode = tool.Open(link);
        const Identification& id = tool.Id();
        r.model = id.model;
        if (r.exitCode == EXIT_OK) {
            r.identified = true;
            r.sensorName = id.name;
            r.serialNumber = id.serialNumber;
            switch (o.fleetCommand) {
                case Command::Get:
                    // The file is written only after the read completed, so a failed read leaves
                    // nothing at target.
                    r.exitCode = tool.Get(o.eeprom, &r.transfer);
                    r.transferred = true;
                    if (r.exitCode == EXIT_OK) {
                        r.file = target;
                        r.exitCode = tool.WriteFile(r.file);
                    }
                    break;
                case Command::Send:
                    if (o.dryRun) {
                        // What would change: the RAM read (orders 2 only), nothing written.
                        r.exitCode = tool.Get(false, &r.transfer);
                        // A dry run stays EXIT_OK; its differences are the words a send would
                        // change, and Message reports them that way.
                        if (r.exitCode == EXIT_OK)
                            r.differences = CompareConfiguration(tool.Para(), tool.Teach(),
                                                                 job.para, job.teach);
                        break;
                    }
                    [[fallthrough]];
                case Command::Defaults:
                    // A real send falls through to here. Send installs the job's configuration,
                    // Defaults the tool's defaults, and both are written with one Send to RAM or
                    // EEPROM as o.eeprom says.
                    if (o.fleetCommand == Command::Send)
                        tool.SetConfiguration(job.para, job.teach);
                    else
                        tool.LoadDefaults();
                    r.exitCode = tool.Send(o.eeprom, r.transfer);
                    r.transferred = true;
                    break;
                case Command::Verify:
                    tool.SetConfiguration(job.para, job.teach);
                    r.exitCode = tool.Verify(o.eeprom, r.differences, &r.transfer);
                    r.transferred = true;
                    break;
                default:
                    break;
            }
        }
    }  // the link is closed before the time is taken
    // Read after the tool is destroyed, so anything it wrote while closing the link is kept too.
    r.messages = err.Text();
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Hands out the sensors in list order, never two with the same key at once.
class Scheduler {
  public:
    explicit Scheduler(const std::vector<FleetSensor>& sensors) : sensors_(sensors) {
        for (size_t i = 0; i < sensors.size(); ++i) pending_.push_back(i);
    }
    // Scans the pending list from the front and takes the first sensor whose key is free. When
    // every pending key is busy, it waits for a Done and scans again. It returns false only when
    // nothing is pending, so a thread may wait while the last sensors finish elsewhere.
    bool Take(size_t& index) {
        std::unique_lock lock(m_);
        for (;;) {
            if (pending_.empty()) return false;
            for (auto it = pending_.begin(); it != pending_.end(); ++it) {
                const std::string key = ExclusiveKey(sensors_[*it].address);
                // Example: with A on com 3, B on com 3 and C on tcp, a second thread skips B while
                // A runs and takes C.
                if (busy_.count(key) != 0) continue;
                busy_.insert(key);
                index = *it;
                pending_.erase(it);
                return true;
            }
            cv_.wait(lock);
        }
    }
    void Done(size_t index) {
        {
            std::lock_guard lock(m_);
            busy_.erase(ExclusiveKey(sensors_[index].address));
        }
        // Every waiter is woken because any of them may be waiting for exactly the key just freed.
        // The notify happens after the lock is released.
        cv_.notify_all();
    }

  private:
    // Held by reference, so the list must outlive the Scheduler, as RunFleet's does.
    const std::vector<FleetSensor>& sensors_;
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<size_t> pending_;
    std::set<std::string> busy_;
};

std::string Message(const Outcome& r) {
    // A dry run is the only case with differences and EXIT_OK, since verify's differences come
    // with EXIT_DIFFERS.
    if (r.exitCode == EXIT_OK && !r.differences.empty())  // a dry run
        return std::to_string(r.differences.size()) +
               (r.differences.size() == 1 ? " word would change" : " words would change");
    if (r.exitCode == EXIT_DIFFERS)
        return std::to_string(r.differences.size()) +
               (r.differences.size() == 1 ? " difference" : " differences");
    std::string m = OneLine(r.messages);
    // A get that reported nothing shows the file it wrote.
    if (m.empty() && !r.file.empty()) m = r.file;
    return m;
}

// results[i] must belong to sensors[i]. Six columns are each padded to their widest cell or
// heading with two blanks between, and the message follows unpadded. Every difference is listed
// after the summary line, prefixed with its sensor's name.
void PrintTable(FILE* out, const std::vector<FleetSensor>& sensors,
                const std::vector<Outcome>& results) {
    const char* heads[] = {"SENSOR", "LINK", "MODEL", "SERIAL", "RESULT", "TIME"};
    std::vector<std::vector<std::string>> rows;
    for (size_t i = 0; i < sensors.size(); ++i) {
        const Outcome& r = results[i];
        char time[32];
        std::snprintf(time, sizeof time, "%.2f s", r.seconds);
        rows.push_back({sensors[i].name, FormatSensorAddress(sensors[i].address), r.model,
                        r.identified ? std::to_string(r.serialNumber) : "-", ResultName(r.exitCode),
                        time});
    }
    size_t width[6];
    for (int c = 0; c < 6; ++c) {
        // Example: the heading "SENSOR" is 6 wide, so names up to 9 characters give that column
        // width 9.
        width[c] = std::strlen(heads[c]);
        for (const auto& row : rows)
            width[c] = std::max(width[c], row[static_cast<size_t>(c)].size());
    }
    for (int c = 0; c < 6; ++c) std::fprintf(out, "%-*s  ", static_cast<int>(width[c]), heads[c]);
    std::fprintf(out, "MESSAGE\n");
    int ok = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        for (int c = 0; c < 6; ++c)
            std::fprintf(out, "%-*s  ", static_cast<int>(width[c]),
                         rows[i][static_cast<size_t>(c)].c_str());
        std::fprintf(out, "%s\n", Message(results[i]).c_str());
        if (results[i].exitCode == EXIT_OK) ++ok;
    }
    std::fprintf(out, "%d of %zu sensors succeeded\n", ok, sensors.size());
    for (size_t i = 0; i < sensors.size(); ++i)
        for (const Difference& d : results[i].differences)
            std::fprintf(out, "%s: %s\n", sensors[i].name.c_str(), FormatDifference(d).c_str());
    std::fflush(out);
}

std::string ReportText(const Options& o, const Job& job, const std::vector<FleetSensor>& sensors,
                       const std::vector<Outcome>& results, int exitCode) {
    Json report;
    report["date"] = job.date;
    report["version"] = LQ_VERSION;
    report["command"] = CommandName(o.fleetCommand);
    if (o.dryRun) report["dryRun"] = true;
    // Identify has no target; every other command names EEPROM or RAM from o.eeprom.
    report["target"] = o.fleetCommand == Command::Identify ? "" : o.eeprom ? "eeprom" : "ram";
    if (!o.file.empty()) {
        report["file"] = o.file;
        report["sha256"] = job.sha256;
    }
    // The fleet code RunFleet computed; succeeded and failed below are counted per sensor.
    report["exitCode"] = exitCode;
    int ok = 0;
    for (const Outcome& r : results) ok += r.exitCode == EXIT_OK ? 1 : 0;
    report["succeeded"] = ok;
    report["failed"] = static_cast<int64_t>(results.size()) - ok;
    Json list = Json::array();
    for (size_t i = 0; i < sensors.size(); ++i) {
        const FleetSensor& s = sensors[i];
        const Outcome& r = results[i];
        Json j;
        j["line"] = s.line;
        j["label"] = s.label;
        j["link"] = FormatSensorAddress(s.address);
        // Texts that come from the sensor pass through Text1252 before going into the JSON. The
        // label and paths are stored as they are.
        j["model"] = Text1252(r.model);
        if (r.identified) {
            j["name"] = Text1252(r.sensorName);
            j["serialNumber"] = r.serialNumber;
        } else {
            // Null rather than absent, so every entry carries the same keys.
            j["name"] = nullptr;
            j["serialNumber"] = nullptr;
        }
        j["result"] = ResultName(r.exitCode);
        j["exitCode"] = r.exitCode;
        j["message"] = Text1252(r.messages);
        j["seconds"] = Seconds(r.seconds);
        if (!r.file.empty()) j["file"] = r.file;
        if (r.transferred) {
            // -1: that exchange did not take place or did not complete.
            Json counts = Json::object();
            // Send and Defaults report the parameter-block and teach-table counts. The EEPROM
            // count appears for the other commands, and only when the target is EEPROM.
            if (o.fleetCommand == Command::Send || o.fleetCommand == Command::Defaults) {
                counts["parameterBlock"] = r.transfer.paraCount;
                counts["teachTable"] = r.transfer.teachCount;
            }
            if (o.eeprom && o.fleetCommand != Command::Send && o.fleetCommand != Command::Defaults)
                counts["eeprom"] = r.transfer.eepromCount;
            j["plausibility"] = counts;
        }
        // Verify and dry-run entries always carry the array, even an empty one, so an empty list
        // means checked and equal.
        if (o.fleetCommand == Command::Verify || o.dryRun) {
            Json differences = Json::array();
            for (const Difference& d : r.differences)
                differences.push_back({{"name", d.name}, {"sensor", d.sensor}, {"file", d.file}});
            j["differences"] = differences;
        }
        list.push_back(j);
    }
    report["sensors"] = list;
    return JsonDocument(report);
}

// Replaces `path` only with the complete report.
bool WriteReport(const std::string& path, const std::string& text) {
    // The temporary file sits beside the report and is named with the process id, so the rename
    // below replaces the report within one folder.
    const std::string temp = path + ".tmp" + std::to_string(getpid());
    {
        std::ofstream f(temp, std::ios::binary | std::ios::trunc);
        f << text;
        // Flushes before the check so that a failure to write the buffered text shows in the
        // stream state.
        f.flush();
        if (!f) {
            std::error_code ec;
            std::filesystem::remove(temp, ec);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) std::filesystem::remove(temp, ec);
    return !ec;
}

}  // namespace

// Every check that needs no sensor comes before the first connection, each with its own exit code,
// so a bad list, file, folder or report path costs no link.
int RunFleet(const Options& o, FILE* out, FILE* err) {
    std::ifstream list(o.sensorsFile, std::ios::binary);
    std::ostringstream text;
    text << list.rdbuf();
    // Checked after reading, because a file that cannot be opened leaves the stream failed.
    if (!list) {
        std::fprintf(err, "lumiquad-cli: cannot read %s\n", o.sensorsFile.c_str());
        return EXIT_FILE;
    }
    std::vector<FleetSensor> sensors;
    std::string error;
    if (!ParseSensorList(text.str(), sensors, error)) {
        std::fprintf(err, "lumiquad-cli: %s: %s\n", o.sensorsFile.c_str(), error.c_str());
        return EXIT_USAGE;
    }

    Job job;
    job.o = &o;
    job.date = UtcNow();
    if (o.fleetCommand == Command::Send || o.fleetCommand == Command::Verify) {
        // Read once, before any sensor is contacted: a refused or unreadable
        // file costs no connection, and its reports appear once.
        SensorTool reader(out, err);
        const int r = LoadCommandFile(reader, o, err);
        if (r != EXIT_OK) return r;
        job.para = reader.Para();
        job.teach = reader.Teach();
        // Reads the file a second time for the digest; a file that cannot be read then gives an
        // empty digest, not an error.
        job.sha256 = FileSha256(o.file);
    }
    if (o.fleetCommand == Command::Get) {
        // Two sensors must not write one file.
        std::map<std::string, int> names;
        for (const FleetSensor& s : sensors) {
            // Keyed by file name, not sensor name: "Left 1" and "Left_1" both become Left_1.ini,
            // and the run is refused with both line numbers.
            const auto [it, fresh] = names.emplace(SensorFileName(s), s.line);
            if (!fresh) {
                std::fprintf(err, "lumiquad-cli: %s: lines %d and %d both name the file %s\n",
                             o.sensorsFile.c_str(), it->second, s.line, it->first.c_str());
                return EXIT_USAGE;
            }
        }
        std::error_code ec;
        std::filesystem::create_directories(o.outDir, ec);
        // is_directory also refuses a path that exists but is not a folder.
        if (ec || !std::filesystem::is_directory(o.outDir)) {
            std::fprintf(err, "lumiquad-cli: cannot create the folder %s\n", o.outDir.c_str());
            return EXIT_FILE;
        }
    }

    if (!o.report.empty()) {
        // The report is checked before any sensor is contacted.
        IniFileCause cause;
        const int r = Ini_CheckWritable(o.report, &cause);
        if (r < 0) {
            std::fprintf(err, "lumiquad-cli: cannot write %s: %s\n", o.report.c_str(),
                         FileErrorText(r, cause).c_str());
            return EXIT_FILE;
        }
    }

    // One slot per sensor, filled by index, so results need no lock. Only the progress count and
    // its lines take one.
    std::vector<Outcome> results(sensors.size());
    Scheduler scheduler(sensors);
    std::mutex progress;
    size_t finished = 0;
    auto worker = [&] {
        size_t i = 0;
        while (scheduler.Take(i)) {
            RunSensor(job, sensors[i], results[i]);
            // Done comes before the progress lock, so a waiting thread can start the next sensor
            // on that port while this one prints.
            scheduler.Done(i);
            std::lock_guard lock(progress);
            ++finished;
            const Outcome& r = results[i];
            std::string why = r.exitCode == EXIT_OK ? std::string() : Message(r);
            // Example line: "[2/5] Left: link failure (3.10 s): no reply". Successful sensors get
            // no message.
            std::fprintf(err, "[%zu/%zu] %s: %s (%.2f s)%s%s\n", finished, sensors.size(),
                         sensors[i].name.c_str(), ResultName(r.exitCode), r.seconds,
                         why.empty() ? "" : ": ", why.c_str());
            std::fflush(err);
        }
    };
    // Never more threads than sensors, since extra threads would find nothing to take.
    const size_t threads = std::min(sensors.size(), static_cast<size_t>(o.jobs));
    std::vector<std::thread> pool;
    for (size_t t = 0; t < threads; ++t) pool.emplace_back(worker);
    for (std::thread& t : pool) t.join();

    // Collects the distinct failure codes: none gives EXIT_OK, one gives that code, and two or
    // more give EXIT_MIXED. Example: two link failures give EXIT_LINK, while a link failure plus a
    // refusal give EXIT_MIXED.
    std::set<int> codes;
    for (const Outcome& r : results)
        if (r.exitCode != EXIT_OK) codes.insert(r.exitCode);
    PrintTable(out, sensors, results);
    if (!o.report.empty()) {
        // The report's code is fixed before the write, so a failed report write adds EXIT_FILE to
        // the return code but not to the report.
        int code = codes.empty() ? EXIT_OK : codes.size() == 1 ? *codes.begin() : EXIT_MIXED;
        if (!WriteReport(o.report, ReportText(o, job, sensors, results, code))) {
            std::fprintf(err, "lumiquad-cli: cannot write %s\n", o.report.c_str());
            codes.insert(EXIT_FILE);
        }
    }
    if (codes.empty()) return EXIT_OK;
    return codes.size() == 1 ? *codes.begin() : EXIT_MIXED;
}

}  // namespace lq::cli
