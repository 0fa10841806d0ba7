/*
 * Reads the command line in Main, ignores SIGPIPE, and hands the options to Run. Run handles
 * fleet, diff and ports without opening a sensor link. For every other command it builds one
 * SensorTool, loads or checks any file before the link opens, then calls Open and runs the
 * command. The helpers in the unnamed namespace each print one command's result on `out`, as text
 * or JSON, and return its exit status. LoadCommandFile is shared with the fleet code and decides
 * whether items that took their fallback value refuse a send.
 */
#include "cli/tool.h"

#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "cli/fleet.h"
#include "cli/json.h"
#include "cli/options.h"
#include "cli/ports.h"
#include "cli/sensor_tool.h"
#include "data/paramfile_doc.h"
#include "data/text1252.h"

namespace lq::cli {
namespace {

// Prints only what Open already read, so it sends nothing to the sensor. The JSON form passes the
// texts through Text1252, and the text form converts them to UTF-8.
int Identify(const SensorTool& tool, const Options& o, FILE* out) {
    const Identification& id = tool.Id();
    if (o.json) {
        Json j;
        j["model"] = Text1252(id.model);
        j["sensorType"] = id.sensorType;
        j["firmware"] = Text1252(id.firmware);
        j["name"] = Text1252(id.name);
        j["serialNumber"] = id.serialNumber;
        std::fputs(JsonDocument(j).c_str(), out);
        return EXIT_OK;
    }
    // The sensor's texts are Windows-1252; the tool writes UTF-8.
    std::fprintf(out, "model: %s\n", Cp1252ToUtf8(id.model).c_str());
    std::fprintf(out, "sensor type: %d\n", id.sensorType);
    std::fprintf(out, "firmware: %s\n", Cp1252ToUtf8(id.firmware).c_str());
    std::fprintf(out, "sensor name: %s\n", Cp1252ToUtf8(id.name).c_str());
    // The cast matches %u whatever width serialNumber is declared with.
    std::fprintf(out, "serial number: %u\n", static_cast<unsigned>(id.serialNumber));
    return EXIT_OK;
}

// Any failure of tool.Send becomes EXIT_LINK. On success the two plausibility counts come from the
// TransferResult that Send filled.
int Send(SensorTool& tool, const Options& o, FILE* out) {
    TransferResult r;
    if (tool.Send(o.eeprom, r) != EXIT_OK) return EXIT_LINK;
    std::fprintf(out, "parameter block written to RAM, plausibility count %d\n", r.paraCount);
    std::fprintf(out, "teach table written to RAM, plausibility count %d\n", r.teachCount);
    if (o.eeprom) std::fprintf(out, "stored in EEPROM\n");
    std::fflush(out);
    return EXIT_OK;
}

// `first` and `second` name the keys for d.sensor and d.file: verify passes "sensor" and "file",
// and diff passes "first" and "second". For example, {name, 10, 12} becomes {"name": name,
// "first": 10, "second": 12}.
Json DifferencesJson(const std::vector<Difference>& differences, const char* first,
                     const char* second) {
    Json list = Json::array();
    for (const Difference& d : differences)
        list.push_back({{"name", d.name}, {first, d.sensor}, {second, d.file}});
    return list;
}

int Verify(SensorTool& tool, const Options& o, const std::vector<std::string>& fallbacks,
           FILE* out) {
    std::vector<Difference> differences;
    const int r = tool.Verify(o.eeprom, differences);
    if (o.json) {
        // A document is printed only for equal or differing results, so a link failure leaves
        // `out` without partial JSON.
        if (r != EXIT_OK && r != EXIT_DIFFERS) return r;
        Json j;
        j["file"] = o.file;
        j["equal"] = differences.empty();
        j["differences"] = DifferencesJson(differences, "sensor", "file");
        j["fallbacks"] = fallbacks;
        std::fputs(JsonDocument(j).c_str(), out);
        std::fflush(out);
        return r;
    }
    // The agreement line appears only on EXIT_OK, and any other failure prints nothing here.
    for (const Difference& d : differences) std::fprintf(out, "%s\n", FormatDifference(d).c_str());
    if (r == EXIT_OK) std::fprintf(out, "sensor and %s agree\n", o.file.c_str());
    std::fflush(out);
    return r;
}

// send --dry-run: the sensor's RAM against the file, nothing written.
int DryRun(SensorTool& tool, const Options& o, FILE* out) {
    // These copies are taken before Get, because Get replaces the working configuration with the
    // sensor's RAM. The copies hold the file's values. Get(false) reads RAM without order 4.
    const ParaBlock para = tool.Para();
    const TeachTable teach = tool.Teach();
    if (tool.Get(false) != EXIT_OK) return EXIT_LINK;
    // The sensor comes first and the file second, matching the sensor and file fields of
    // Difference.
    const std::vector<Difference> differences =
        CompareConfiguration(tool.Para(), tool.Teach(), para, teach);
    for (const Difference& d : differences) std::fprintf(out, "%s\n", FormatDifference(d).c_str());
    // With one difference this prints "1 word would change", and with none it prints "0 words
    // would change".
    std::fprintf(out, "dry run: %zu word%s would change%s; nothing was written\n",
                 differences.size(), differences.size() == 1 ? "" : "s",
                 o.eeprom ? " in RAM (and the RAM would be stored in the EEPROM)" : "");
    std::fflush(out);
    return EXIT_OK;
}

// Compares two files without any link. Each file needs its own SensorTool because a tool holds a
// single working configuration. Fallback items in either file are only reported, since the command
// is not a send.
int Diff(const Options& o, FILE* out, FILE* err) {
    SensorTool first(out, err);
    SensorTool second(out, err);
    // The copy keeps every other option while the second load reads file2.
    Options a = o;
    if (const int r = LoadCommandFile(first, a, err); r != EXIT_OK) return r;
    a.file = o.file2;
    if (const int r = LoadCommandFile(second, a, err); r != EXIT_OK) return r;
    const std::vector<Difference> differences = CompareConfiguration(
        first.Para(), first.Teach(), second.Para(), second.Teach(), kTeachVectors);
    if (o.json) {
        Json j;
        j["first"] = o.file;
        j["second"] = o.file2;
        j["equal"] = differences.empty();
        j["differences"] = DifferencesJson(differences, "first", "second");
        std::fputs(JsonDocument(j).c_str(), out);
    } else {
        for (const Difference& d : differences)
            std::fprintf(out, "%s: first %u, second %u\n", d.name.c_str(),
                         static_cast<unsigned>(d.sensor), static_cast<unsigned>(d.file));
    }
    std::fflush(out);
    // The exit status depends only on the difference list: EXIT_DIFFERS when it is not empty.
    return differences.empty() ? EXIT_OK : EXIT_DIFFERS;
}

// Lists the serial ports found under o.deviceDir without opening them. An empty list is still
// EXIT_OK: it gives "[]" in JSON and a note on `err` in text.
int Ports(const Options& o, FILE* out, FILE* err) {
    const std::vector<SerialPort> ports = ListSerialPorts(o.deviceDir);
    if (o.json) {
        Json list = Json::array();
        for (const SerialPort& p : ports) {
            Json j;
            j["device"] = p.device;
            j["byId"] = p.byId;
            // An empty driver or a non-USB port gives JSON null instead of an empty string or an
            // empty object.
            j["driver"] = p.driver.empty() ? Json(nullptr) : Json(p.driver);
            if (p.usb) {
                j["usb"] = {{"vendorId", p.vendorId},
                            {"productId", p.productId},
                            {"serialNumber", p.serialNumber},
                            {"manufacturer", p.manufacturer},
                            {"product", p.product}};
            } else {
                j["usb"] = nullptr;
            }
            list.push_back(j);
        }
        std::fputs(JsonDocument(list).c_str(), out);
        return EXIT_OK;
    }
    if (ports.empty()) std::fprintf(err, "lumiquad-cli: no serial port found\n");
    for (const SerialPort& p : ports) {
        std::fprintf(out, "%s  %s", p.device.c_str(), p.driver.empty() ? "-" : p.driver.c_str());
        if (p.usb)
            std::fprintf(out, "  usb %s:%s  serial %s  %s %s", p.vendorId.c_str(),
                         p.productId.c_str(), p.serialNumber.empty() ? "-" : p.serialNumber.c_str(),
                         p.manufacturer.c_str(), p.product.c_str());
        std::fputc('\n', out);
        for (const std::string& name : p.byId) std::fprintf(out, "  %s\n", name.c_str());
    }
    std::fflush(out);
    return EXIT_OK;
}

// get --json: the configuration the sensor holds.
int GetJson(const SensorTool& tool, FILE* out) {
    Json parameters;
    // Parameters are keyed by ParaName(i). The teach table becomes an array of kSensorTeachVectors
    // objects keyed by TeachWordName(j).
    for (int i = 0; i < kParaWords; ++i) parameters[std::string(ParaName(i))] = tool.Para()[i];
    Json vectors = Json::array();
    for (int n = 0; n < kSensorTeachVectors; ++n) {
        Json v;
        for (int j = 0; j < kTeachWords; ++j) v[std::string(TeachWordName(j))] = tool.Teach()[n][j];
        vectors.push_back(v);
    }
    Json j;
    j["parameters"] = parameters;
    j["teachVectors"] = vectors;
    const std::string text = JsonDocument(j);
    // A short write or a failed flush gives EXIT_FILE. With SIGPIPE ignored, this includes EPIPE
    // from a closed pipe.
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0)
        return EXIT_FILE;
    return EXIT_OK;
}

}  // namespace

int LoadCommandFile(SensorTool& tool, const Options& o, FILE* err,
                    std::vector<std::string>* fallbacksOut) {
    // The local list lets fallbacks be checked even when the caller passes no vector.
    std::vector<std::string> local;
    std::vector<std::string>& fallbacks = fallbacksOut ? *fallbacksOut : local;
    const int r = tool.LoadFile(o.file, o.force, &fallbacks);
    // A failed read, or a file read whole, returns unchanged without any message.
    if (r != EXIT_OK || fallbacks.empty()) return r;
    std::string items;
    // Joins the items with ", ": {"A", "B"} gives "A, B".
    for (const std::string& item : fallbacks) items += (items.empty() ? "" : ", ") + item;
    // A dry run refuses as the send would.
    const bool sends = SensorCommand(o) == Command::Send;
    if (sends && !o.force) {
        // Defaults and an emptied teach table must not reach a sensor unnoticed.
        std::fprintf(err,
                     "lumiquad-cli: %s was not read whole; these items would be sent as their "
                     "defaults: %s\nNothing was sent (--force sends the file anyway).\n",
                     o.file.c_str(), items.c_str());
        return EXIT_REFUSED;
    }
    // Verify, diff and other non-send commands only warn and go on with EXIT_OK.
    std::fprintf(err, "lumiquad-cli: %s was not read whole; these items took their defaults: %s\n",
                 o.file.c_str(), items.c_str());
    return EXIT_OK;
}

namespace {

int Run(const Options& o, FILE* out, FILE* err) {
    if (o.command == Command::Fleet) return RunFleet(o, out, err);
    if (o.command == Command::Diff) return Diff(o, out, err);
    if (o.command == Command::Ports) return Ports(o, out, err);
    // The application object holds the link's fixed buffers: the tool keeps
    // it off the stack.
    SensorTool tool(out, err);
    // A file that is refused or unreadable never costs a connection.
    std::vector<std::string> fallbacks;
    if (o.command == Command::Send || o.command == Command::Verify) {
        const int r = LoadCommandFile(tool, o, err, &fallbacks);
        if (r != EXIT_OK) return r;
    }
    // Nor is a sensor read (or its RAM reloaded) for a file that cannot be kept.
    if (o.command == Command::Get && !o.output.empty()) {
        const int r = tool.CheckWritable(o.output);
        if (r != EXIT_OK) return r;
    }
    LinkChoice link;
    link.tcp = o.tcp;
    link.host = o.host;
    link.port = o.port;
    // The COM number is used only for a COM link with no device path; otherwise it stays 1, the
    // LinkChoice default. With o.com and device "/dev/ttyUSB0", comPort is 1 and the device path
    // is opened.
    link.comPort = o.com && o.device.empty() ? o.comPort : 1;
    link.device = o.device;
    link.baudIndex = o.baudIndex;
    link.deviceDir = o.deviceDir;
    // Every remaining command needs the open link. A failure code from Open (EXIT_LINK or
    // EXIT_REFUSED) is returned as it is.
    const int opened = tool.Open(link);
    if (opened != EXIT_OK) return opened;
    switch (o.command) {
        case Command::Identify:
            return Identify(tool, o, out);
        case Command::Get: {
            if (tool.Get(o.eeprom) != EXIT_OK) return EXIT_LINK;
            // If writing the file fails, its code is returned and no JSON is printed.
            const int r = o.output.empty() ? EXIT_OK : tool.WriteFile(o.output);
            return r == EXIT_OK && o.json ? GetJson(tool, out) : r;
        }
        case Command::Send:
            return o.dryRun ? DryRun(tool, o, out) : Send(tool, o, out);
        case Command::Verify:
            return Verify(tool, o, fallbacks, out);
        case Command::Defaults:
            // Replaces the working configuration with the connection defaults and then sends it
            // exactly like the send command.
            tool.LoadDefaults();
            return Send(tool, o, out);
        case Command::Live:
            return tool.Live(o);
        case Command::Freq:
            return tool.Freq(o.json);
        // These commands were dispatched before the tool was built, or there is no command at all,
        // so they end as EXIT_USAGE.
        case Command::Fleet:
        case Command::Diff:
        case Command::Ports:
        case Command::None:
            break;
    }
    return EXIT_USAGE;
}

}  // namespace

int Main(int argc, const char* const* argv, FILE* out, FILE* err) {
    Options o;
    std::string error;
    // Help prints the text for the parsed command; only Run goes on to Run.
    switch (ParseArgs(argc, argv, o, error)) {
        case ParseStatus::Help:
            std::fputs(HelpText(o.command), out);
            return EXIT_OK;
        case ParseStatus::Version:
            std::fprintf(out, "lumiquad-cli %s\n", LQ_VERSION);
            return EXIT_OK;
        case ParseStatus::Error:
            std::fprintf(err, "lumiquad-cli: %s\nTry 'lumiquad-cli --help'.\n", error.c_str());
            return EXIT_USAGE;
        case ParseStatus::Run:
            break;
    }
    // A closed output becomes a write error (EPIPE) that each command handles,
    // instead of a silent kill.
    std::signal(SIGPIPE, SIG_IGN);
    return Run(o, out, err);
}

}  // namespace lq::cli
