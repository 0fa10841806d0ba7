/*
 * Turns the command line into an Options value and holds the help texts the tool prints. ParseArgs
 * makes one pass from left to right: options are matched by exact text, and an option that belongs
 * to some commands checks the command seen so far, so it must come after the command word. Bare
 * words fill, in turn, the command, for fleet the SENSORS file and the fleet command, the
 * parameter file, and diff's second file. Checks that need the whole line run after the pass.
 * Closest offers a near command or option name for an unknown word.
 */
#include "cli/options.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

#include "link/link.h"

namespace lq::cli {
namespace {

// General usage, which HelpText returns when no command is known; each help text below goes with
// one Command.
constexpr const char* kToolHelp =
    "usage: lumiquad-cli [--tcp HOST[:PORT] | --com N [--baud RATE]] COMMAND [options]\n"
    "       lumiquad-cli --device PATH [--baud RATE] COMMAND [options]\n"
    "       lumiquad-cli fleet SENSORS COMMAND [options]\n"
    "       lumiquad-cli diff FILE1 FILE2 | ports | --version\n"
    "\n"
    "Sensor operations of the LUMIQUAD TALVERN Kelvo program without a window.\n"
    "\n"
    "Link (one of them is needed):\n"
    "  --tcp HOST[:PORT]   the sensor's TCP server (port 5000 when omitted;\n"
    "                      an IPv6 address with a port is written [ADDR]:PORT)\n"
    "  --com N             serial port COM N (1-32 ttyS, 33-64 ttyUSB, 65-96 ttyACM)\n"
    "  --device PATH       the serial device at PATH (symlinks such as\n"
    "                      /dev/serial/by-id/... are followed)\n"
    "  --baud RATE         9600, 19200, 38400, 57600, 115200 (default), 230400,\n"
    "                      460800 or 921600\n"
    "\n"
    "Commands:\n"
    "  identify            model, sensor type, firmware, name and serial number\n"
    "  get                 read the configuration into a parameter file\n"
    "  send FILE           write a parameter file into the sensor\n"
    "  verify FILE         compare the sensor's configuration with a parameter file\n"
    "  defaults            write the connection defaults into the sensor\n"
    "  live                stream live measurements\n"
    "  freq                measure the cycle frequency\n"
    "  fleet SENSORS CMD   run identify, get, send, verify or defaults on every\n"
    "                      sensor listed in the file SENSORS, several at a time\n"
    "  diff FILE1 FILE2    compare two parameter files word by word (no link)\n"
    "  ports               list the serial ports present (no link)\n"
    "\n"
    "`lumiquad-cli COMMAND --help` describes a command; `lumiquad-cli --version`\n"
    "prints the version.\n"
    "\n"
    "Exit status: 0 success, 1 link or sensor failure, 2 usage error,\n"
    "3 unsupported sensor or refused file, 4 file cannot be read or written,\n"
    "5 verify or diff found differences, 6 fleet: sensors failed for different\n"
    "reasons.\n";

constexpr const char* kIdentifyHelp =
    "usage: lumiquad-cli LINK identify\n"
    "\n"
    "Asks the sensor for its firmware text (order 7) and its name and serial\n"
    "number (order 15) and prints the model string, the sensor type (1 V4,\n"
    "2 QX, 3 QXR), the firmware text, the name and the serial number. Nothing\n"
    "in the sensor's RAM or EEPROM changes. An unsupported sensor ends with\n"
    "exit status 3 and the program's message on standard error.\n"
    "\n"
    "  --json              one JSON document: model, sensorType, firmware, name,\n"
    "                      serialNumber\n";

constexpr const char* kGetHelp =
    "usage: lumiquad-cli LINK get [--ram | --eeprom] -o FILE | --json\n"
    "\n"
    "Reads the parameter block and the 32 teach vectors of the sensor and\n"
    "writes them as a parameter file, exactly as the panel's SEND to FILE does\n"
    "(vectors 32 to 63, which the sensor does not hold, are written as 0).\n"
    "\n"
    "  --ram               read the sensor's RAM as it is (default)\n"
    "  --eeprom            load the EEPROM into the RAM first, then read\n"
    "  -o, --output FILE   the file to write; - writes to standard output\n"
    "  --json              the configuration as one JSON document on standard\n"
    "                      output (parameters by name, the 32 teach vectors)\n";

constexpr const char* kSendHelp =
    "usage: lumiquad-cli LINK send FILE [--ram | --eeprom] [--force] [--dry-run]\n"
    "\n"
    "Reads the parameter file with the panel's rules (a missing or unreadable\n"
    "value takes its fallback; both reports go to standard error) and writes\n"
    "the parameter block and the 32 sensor teach vectors into the sensor's RAM.\n"
    "Prints the sensor's plausibility count of each write. A file in which an\n"
    "item took its fallback is refused with exit status 3, its items listed,\n"
    "and nothing is sent.\n"
    "\n"
    "  --ram               write the RAM only (default)\n"
    "  --eeprom            store the RAM in the EEPROM afterwards\n"
    "  --force             take a file whose FILE TYPE: or KELVO VERSION: differs,\n"
    "                      or one not read whole (refused with exit status 3\n"
    "                      otherwise)\n"
    "  --dry-run           read the sensor's RAM (orders 2 only) and print what\n"
    "                      would change, as verify does; nothing is written\n";

constexpr const char* kDefaultsHelp =
    "usage: lumiquad-cli LINK defaults [--ram | --eeprom]\n"
    "\n"
    "Writes the connection defaults (one colour) into the sensor's RAM and\n"
    "prints the sensor's plausibility count of each write.\n"
    "\n"
    "  --ram               write the RAM only (default)\n"
    "  --eeprom            store the RAM in the EEPROM afterwards\n";

constexpr const char* kLiveHelp =
    "usage: lumiquad-cli LINK live [--count N] [--seconds S] [--format csv|table]\n"
    "                              [--time relative|iso]\n"
    "\n"
    "Streams live measurements, one line per record, flushed at once. CSV has\n"
    "the header line time,R,G,B,X,Y,INT,C-No; time is in seconds since the\n"
    "start. Runs until the count or the time is reached (whichever comes\n"
    "first) or Ctrl-C, which ends it after the current exchange.\n"
    "\n"
    "  --count N           stop after N records\n"
    "  --seconds S         stop after S seconds\n"
    "  --format csv|table  output format (default csv)\n"
    "  --time relative|iso seconds since the start (default), or the UTC date and\n"
    "                      time of each record (2026-12-13T13:24:09.123Z)\n";

constexpr const char* kVerifyHelp =
    "usage: lumiquad-cli LINK verify FILE [--ram | --eeprom] [--force] [--json]\n"
    "\n"
    "Reads the parameter file with the panel's rules (as send does), reads the\n"
    "sensor's parameter block and 32 teach vectors (as get does) and compares\n"
    "them word by word. Prints one line per difference on standard output:\n"
    "\n"
    "  POWER: sensor 700, file 701\n"
    "  TEACH VECTOR 3 / CELL 2: sensor 12, file 13\n"
    "\n"
    "and ends with exit status 5 when there is one, 0 when they are equal.\n"
    "Nothing is written to the sensor. The items of the file that took their\n"
    "fallback are listed on standard error.\n"
    "\n"
    "  --ram               compare the sensor's RAM as it is (default)\n"
    "  --eeprom            load the EEPROM into the RAM first (order 4)\n"
    "  --force             take a file whose FILE TYPE: or KELVO VERSION: differs\n"
    "                      (refused with exit status 3 otherwise)\n"
    "  --json              one JSON document: file, equal, differences, fallbacks\n";

constexpr const char* kFleetHelp =
    "usage: lumiquad-cli fleet SENSORS COMMAND [options] [--jobs N] [--report FILE.json]\n"
    "\n"
    "Runs one command on every sensor listed in the text file SENSORS, one\n"
    "sensor a line:\n"
    "\n"
    "  tcp HOST[:PORT] [LABEL]\n"
    "  com N [BAUD] [LABEL]\n"
    "  serial PATH [BAUD] [LABEL]\n"
    "\n"
    "Blank lines and lines starting with # are ignored. COMMAND is one of\n"
    "\n"
    "  identify\n"
    "  get --out-dir DIR [--ram | --eeprom]   one parameter file per sensor,\n"
    "                                         named LABEL.ini (or by host/COM)\n"
    "  send FILE [--ram | --eeprom] [--force] [--dry-run]\n"
    "  verify FILE [--ram | --eeprom] [--force]\n"
    "  defaults [--ram | --eeprom]\n"
    "\n"
    "Each sensor has a connection of its own; a COM port (or TCP address)\n"
    "listed twice is never opened twice at the same time. fleet get checks\n"
    "that every sensor's file can be written before it contacts any sensor;\n"
    "fleet send refuses a file not read whole, as send does. A line on standard\n"
    "error tells as each sensor finishes; a table on standard output sums up.\n"
    "\n"
    "  --jobs N            sensors at the same time (default 16, at most 256)\n"
    "  --report FILE.json  a machine-readable report of every sensor, with the\n"
    "                      date, the tool's version and the SHA-256 of the file\n"
    "\n"
    "Exit status 0 when every sensor succeeded; otherwise the status the\n"
    "single-sensor command gives, when every failing sensor has the same one,\n"
    "else 6. An invalid line of SENSORS is a usage error (2) that names it.\n";

constexpr const char* kFreqHelp =
    "usage: lumiquad-cli LINK freq [--json]\n"
    "\n"
    "Asks the sensor for its cycle count (order 105) and prints the cycle\n"
    "frequency in Hz: no decimals above 1000 Hz, one above 1 Hz, two below.\n"
    "\n"
    "  --json              one JSON document: frequencyHz\n";

constexpr const char* kDiffHelp =
    "usage: lumiquad-cli diff FILE1 FILE2 [--force] [--json]\n"
    "\n"
    "Reads both parameter files with the panel's rules (as send does) and\n"
    "compares them word by word, all 64 teach vectors included. Prints one line\n"
    "per difference on standard output:\n"
    "\n"
    "  POWER: first 700, second 701\n"
    "\n"
    "and ends with exit status 5 when there is one, 0 when they are equal. No\n"
    "sensor is involved. Items that took their fallback are listed on\n"
    "standard error.\n"
    "\n"
    "  --force             take files whose FILE TYPE: or KELVO VERSION: differs\n"
    "  --json              one JSON document: first, second, equal, differences\n";

constexpr const char* kPortsHelp =
    "usage: lumiquad-cli ports [--json]\n"
    "\n"
    "Lists the serial ports present, one a line: the device, its\n"
    "/dev/serial/by-id names, the driver, and for USB adapters the vendor and\n"
    "product ids, the serial number, the maker and the product. Any of these\n"
    "can be given to --device or to serial in a fleet list.\n"
    "\n"
    "  --json              one JSON document: an array of ports\n";

struct CommandEntry {
    const char* name;
    Command command;
};
// The single name table behind FindCommand, CommandName and command suggestions; its order decides
// which name is offered when two are equally close, since Closest keeps the first.
constexpr CommandEntry kCommands[] = {
    {"identify", Command::Identify}, {"get", Command::Get},     {"send", Command::Send},
    {"defaults", Command::Defaults}, {"live", Command::Live},   {"freq", Command::Freq},
    {"verify", Command::Verify},     {"fleet", Command::Fleet}, {"diff", Command::Diff},
    {"ports", Command::Ports},
};

// ParseArgs stores the index into this list as baudIndex, not the rate: 115200 is stored as 4.
constexpr int kBaudRates[] = {9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};
// Longest path taken by --device and --device-dir.
constexpr size_t kMaxDeviceDir = 255;

// Accepts only text that strtol consumes to its end, so "12x" fails at the x; errno is cleared
// first so an ERANGE left by an earlier call is not read as this one's. A null or empty text
// fails, and v may be changed even when the result is false.
bool ParseLong(const char* s, long lo, long hi, long& v) {
    if (s == nullptr || *s == '\0') return false;
    char* end = nullptr;
    errno = 0;
    v = std::strtol(s, &end, 10);
    return errno == 0 && *end == '\0' && v >= lo && v <= hi;
}

// strtod accepts exponents, so "1e3" gives 1000 seconds; NaN, infinities, zero and negative times
// are refused.
bool ParseSeconds(const char* s, double& v) {
    if (s == nullptr || *s == '\0') return false;
    char* end = nullptr;
    errno = 0;
    v = std::strtod(s, &end);
    return errno == 0 && *end == '\0' && std::isfinite(v) && v > 0.0;
}

// HOST, HOST:PORT, [ADDR] or [ADDR]:PORT; a bare IPv6 address has no port.
bool ParseTcp(std::string_view text, std::string& host, int& port, std::string& error) {
    // An empty portText means no port was written; the default is applied further down.
    std::string_view portText;
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find(']');
        if (close == std::string_view::npos) {
            error = "--tcp: missing ']' in " + std::string(text);
            return false;
        }
        // The host is the text between the brackets; "[]" leaves it empty and is refused below.
        host = std::string(text.substr(1, close - 1));
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') {
                error = "--tcp: unexpected text after ']' in " + std::string(text);
                return false;
            }
            portText = rest.substr(1);
            // A trailing colon with nothing after it becomes "?", which ParseLong refuses, so
            // "[::1]:" is an error naming "?" rather than taking the default port.
            if (portText.empty()) portText = "?";
        }
    } else {
        const size_t colon = text.find(':');
        // Only text with exactly one colon is split: "host:80" gives host and port, while
        // "fe80::1", with two colons, is taken whole as the host with the default port.
        if (colon != std::string_view::npos &&
            text.find(':', colon + 1) == std::string_view::npos) {
            host = std::string(text.substr(0, colon));
            portText = text.substr(colon + 1);
            // As with brackets, "host:" is refused instead of falling back to the default port.
            if (portText.empty()) portText = "?";
        } else {
            host = std::string(text);
        }
    }
    if (host.empty()) {
        error = "--tcp: no host given";
        return false;
    }
    if (host.size() > 255) {
        error = "--tcp: host name longer than 255 characters";
        return false;
    }
    // Set before the port is parsed, so it holds whenever no port was written.
    port = kDefaultTcpPort;
    if (!portText.empty()) {
        long v = 0;
        const std::string p(portText);
        if (!ParseLong(p.c_str(), 1, 65535, v)) {
            error = "--tcp: port must be a number from 1 to 65535, not " + p;
            return false;
        }
        port = static_cast<int>(v);
    }
    return true;
}

// Commands that accept --ram or --eeprom; ParseArgs tests it on SensorCommand(o).
bool TakesMemory(Command c) {
    return c == Command::Get || c == Command::Send || c == Command::Defaults ||
           c == Command::Verify;
}

// Commands that take a parameter FILE as a bare word, and so accept --force.
bool TakesFile(Command c) {
    return c == Command::Send || c == Command::Verify || c == Command::Diff;
}

// Fleet is not listed, and ParseArgs excludes it again, so --json is refused after fleet.
bool TakesJson(Command c) {
    return c == Command::Identify || c == Command::Get || c == Command::Verify ||
           c == Command::Diff || c == Command::Freq || c == Command::Ports;
}

// Commands that work without a sensor.
bool NeedsNoLink(Command c) {
    return c == Command::Diff || c == Command::Ports;
}

// The commands that may follow fleet SENSORS; Command::None, from an unknown name, is refused as
// well.
bool RunsInFleet(Command c) {
    return c == Command::Identify || c == Command::Get || c == Command::Send ||
           c == Command::Verify || c == Command::Defaults;
}

// Exact, case-sensitive match; any other word gives Command::None.
Command FindCommand(std::string_view name) {
    for (const CommandEntry& e : kCommands)
        if (name == e.name) return e.command;
    return Command::None;
}

}  // namespace

// Command::None is not in the table, so it gives an empty name.
const char* CommandName(Command c) {
    for (const CommandEntry& e : kCommands)
        if (e.command == c) return e.name;
    return "";
}

// Command::None falls out of the switch to the general usage text.
const char* HelpText(Command c) {
    switch (c) {
        case Command::Identify:
            return kIdentifyHelp;
        case Command::Get:
            return kGetHelp;
        case Command::Send:
            return kSendHelp;
        case Command::Defaults:
            return kDefaultsHelp;
        case Command::Live:
            return kLiveHelp;
        case Command::Freq:
            return kFreqHelp;
        case Command::Verify:
            return kVerifyHelp;
        case Command::Fleet:
            return kFleetHelp;
        case Command::Diff:
            return kDiffHelp;
        case Command::Ports:
            return kPortsHelp;
        case Command::None:
            break;
    }
    return kToolHelp;
}

// Returns the candidate with the smallest edit distance to word, or an empty string when none is
// close enough or candidates is empty. Example: "idenitfy" against "identify" costs 2 (two swapped
// letters), and an 8-letter word allows 2, so "identify" is returned.
std::string Closest(std::string_view word, const std::vector<std::string_view>& candidates) {
    std::string best;
    size_t bestDistance = std::string::npos;
    for (const std::string_view c : candidates) {
        // Levenshtein distance over two rows.
        std::vector<size_t> row(c.size() + 1);
        for (size_t j = 0; j <= c.size(); ++j) row[j] = j;
        // row[j] holds the distance from word's first i letters to c's first j; diagonal keeps the
        // previous row's value at j - 1 before row[j - 1] is overwritten.
        for (size_t i = 1; i <= word.size(); ++i) {
            size_t diagonal = row[0];
            row[0] = i;
            for (size_t j = 1; j <= c.size(); ++j) {
                const size_t up = row[j];
                row[j] = std::min(
                    {row[j] + 1, row[j - 1] + 1, diagonal + (word[i - 1] == c[j - 1] ? 0 : 1)});
                diagonal = up;
            }
        }
        // A strictly smaller distance is needed, so on a tie the earlier candidate stays.
        if (row[c.size()] < bestDistance) {
            bestDistance = row[c.size()];
            best = std::string(c);
        }
    }
    // Close enough: a third of the word's letters, at least one, at most three.
    const size_t limit = std::clamp<size_t>(word.size() / 3, 1, 3);
    // "gte" is 2 edits from "get" but a 3-letter word allows only 1, so no suggestion is made.
    return bestDistance <= limit ? best : std::string();
}

namespace {

// Candidates for suggestions only: ParseArgs matches options by its own comparisons, so a new
// option goes into both places; "-h" and "-o" are not offered.
constexpr std::string_view kOptionNames[] = {
    "--help",   "--version", "--tcp",     "--com",   "--device",  "--baud",    "--device-dir",
    "--eeprom", "--ram",     "--output",  "--force", "--count",   "--seconds", "--format",
    "--jobs",   "--report",  "--out-dir", "--json",  "--dry-run", "--time",
};

// " (did you mean X?)" or "".
std::string Suggestion(std::string_view word, bool option) {
    // Option names keep their dashes, so "--jsn" is 1 edit from "--json" and is offered it, since
    // a 5-letter word allows 1.
    std::vector<std::string_view> candidates;
    if (option) {
        candidates.assign(std::begin(kOptionNames), std::end(kOptionNames));
    } else {
        for (const CommandEntry& e : kCommands) candidates.push_back(e.name);
    }
    // An empty result from Closest gives no suggestion text at all.
    const std::string best = Closest(word, candidates);
    return best.empty() ? std::string() : " (did you mean " + best + "?)";
}

}  // namespace

// ram is tracked only to detect it together with --eeprom; outputGiven tells a missing -o from an
// -o with an empty value. Errors met during the pass return at once, before --help is looked at.
ParseStatus ParseArgs(int argc, const char* const* argv, Options& o, std::string& error) {
    bool ram = false;
    bool outputGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // The value of an option: the next argument, which must exist.
        auto value = [&](const char*& v) {
            // The next argument is taken whatever it is: "-o --json" sets the output to "--json".
            if (i + 1 >= argc) {
                error = std::string(arg) + " needs a value";
                return false;
            }
            v = argv[++i];
            return true;
        };
        // An option given to a command it does not belong to: says where it belongs.
        auto misplaced = [&](bool belongs, const char* where) {
            // True means the caller must stop; error then says which commands take the option.
            if (!belongs) error = std::string(arg) + " belongs to " + where;
            return !belongs;
        };
        const char* v = nullptr;
        long n = 0;
        if (arg == "--help" || arg == "-h") {
            o.help = true;
        } else if (arg == "--version") {
            o.version = true;
        } else if (arg == "--device") {
            if (!value(v)) return ParseStatus::Error;
            // --device and --com both set o.com, so one flag marks any serial link; the --baud
            // check after the pass relies on this.
            if (o.tcp || o.com) {
                error = "give one link: --tcp, --com or --device, once";
                return ParseStatus::Error;
            }
            // An empty path or one longer than kMaxDeviceDir is refused.
            if (*v == '\0' || std::strlen(v) > kMaxDeviceDir) {
                error = "--device: an empty or too long path";
                return ParseStatus::Error;
            }
            o.com = true;
            o.device = v;
        } else if (arg == "--tcp") {
            if (!value(v)) return ParseStatus::Error;
            if (o.tcp || o.com) {
                error = "give one link: --tcp, --com or --device, once";
                return ParseStatus::Error;
            }
            if (!ParseTcp(v, o.host, o.port, error)) return ParseStatus::Error;
            o.tcp = true;
        } else if (arg == "--com") {
            if (!value(v)) return ParseStatus::Error;
            if (o.tcp || o.com) {
                error = "give one link: --tcp, --com or --device, once";
                return ParseStatus::Error;
            }
            char device[64];
            // ParseLong admits 1 to 256; ComDevicePath decides which numbers map to a device, and
            // its failure gives the same message as a bad number.
            if (!ParseLong(v, 1, 256, n) ||
                !ComDevicePath("/dev", static_cast<int>(n), device, sizeof device)) {
                error = std::string("--com: no serial device is mapped to COM ") + v +
                        " (COM 1-32 ttyS, 33-64 ttyUSB, 65-96 ttyACM)";
                return ParseStatus::Error;
            }
            o.com = true;
            o.comPort = static_cast<int>(n);
        } else if (arg == "--baud") {
            if (!value(v)) return ParseStatus::Error;
            bool found = false;
            // The range only filters the text before the table lookup; the rates in the table are
            // distinct, so at most one index matches.
            if (ParseLong(v, 1, 10000000, n)) {
                for (size_t k = 0; k < std::size(kBaudRates); ++k) {
                    if (kBaudRates[k] == n) {
                        o.baudIndex = static_cast<int>(k);
                        found = true;
                    }
                }
            }
            if (!found) {
                error = std::string("--baud: not a supported rate: ") + v;
                return ParseStatus::Error;
            }
            o.baudGiven = true;
        } else if (arg == "--device-dir") {
            if (!value(v)) return ParseStatus::Error;
            o.deviceDir = v;
            if (o.deviceDir.empty() || o.deviceDir.size() > kMaxDeviceDir) {
                error = "--device-dir: an empty or too long path";
                return ParseStatus::Error;
            }
        } else if (arg == "--eeprom" || arg == "--ram") {
            // Checked against the command already read, so "--eeprom get" is refused because no
            // command is known yet.
            if (misplaced(TakesMemory(SensorCommand(o)), "get, send, verify or defaults"))
                return ParseStatus::Error;
            (arg == "--eeprom" ? o.eeprom : ram) = true;
        } else if (arg == "-o" || arg == "--output") {
            // Tests o.command itself, so fleet get refuses -o and is pointed to --out-dir.
            if (misplaced(o.command == Command::Get, "get (fleet get takes --out-dir)"))
                return ParseStatus::Error;
            if (!value(v)) return ParseStatus::Error;
            o.output = v;
            outputGiven = true;
        } else if (arg == "--force") {
            if (misplaced(TakesFile(SensorCommand(o)), "send, verify or diff"))
                return ParseStatus::Error;
            o.force = true;
        } else if (arg == "--json") {
            // --json, --output, --time, --count, --seconds and --format test o.command itself,
            // while --eeprom, --ram, --force and --dry-run go through SensorCommand(o).
            if (misplaced(o.command != Command::Fleet && TakesJson(o.command),
                          "identify, get, verify, diff, freq or ports (fleet writes --report)"))
                return ParseStatus::Error;
            o.json = true;
        } else if (arg == "--dry-run") {
            if (misplaced(SensorCommand(o) == Command::Send, "send")) return ParseStatus::Error;
            o.dryRun = true;
        } else if (arg == "--time") {
            if (misplaced(o.command == Command::Live, "live")) return ParseStatus::Error;
            if (!value(v)) return ParseStatus::Error;
            if (std::strcmp(v, "relative") == 0) {
                o.time = LiveTime::Relative;
            } else if (std::strcmp(v, "iso") == 0) {
                o.time = LiveTime::Iso;
            } else {
                error = std::string("--time: relative or iso, not ") + v;
                return ParseStatus::Error;
            }
        } else if (arg == "--count") {
            if (misplaced(o.command == Command::Live, "live")) return ParseStatus::Error;
            if (!value(v)) return ParseStatus::Error;
            // The upper bound fits a 32-bit long.
            if (!ParseLong(v, 1, 2000000000L, n)) {
                error = std::string("--count: a number of records from 1, not ") + v;
                return ParseStatus::Error;
            }
            o.count = n;
        } else if (arg == "--seconds") {
            if (misplaced(o.command == Command::Live, "live")) return ParseStatus::Error;
            if (!value(v)) return ParseStatus::Error;
            if (!ParseSeconds(v, o.seconds)) {
                error = std::string("--seconds: a time in seconds above 0, not ") + v;
                return ParseStatus::Error;
            }
        } else if (arg == "--format") {
            if (misplaced(o.command == Command::Live, "live")) return ParseStatus::Error;
            if (!value(v)) return ParseStatus::Error;
            if (std::strcmp(v, "csv") == 0) {
                o.format = LiveFormat::Csv;
            } else if (std::strcmp(v, "table") == 0) {
                o.format = LiveFormat::Table;
            } else {
                error = std::string("--format: csv or table, not ") + v;
                return ParseStatus::Error;
            }
        } else if (arg == "--jobs" || arg == "--report" || arg == "--out-dir") {
            // All three must follow fleet; --out-dir must also follow the fleet command word, and
            // only get accepts it.
            if (misplaced(o.command == Command::Fleet, "fleet")) return ParseStatus::Error;
            if (misplaced(arg != "--out-dir" || o.fleetCommand == Command::Get, "fleet get"))
                return ParseStatus::Error;
            if (!value(v)) return ParseStatus::Error;
            if (arg == "--jobs") {
                if (!ParseLong(v, 1, kMaxJobs, n)) {
                    error = std::string("--jobs: a number from 1 to ") + std::to_string(kMaxJobs) +
                            ", not " + v;
                    return ParseStatus::Error;
                }
                o.jobs = static_cast<int>(n);
            } else if (*v == '\0') {
                error = std::string(arg) + " needs a path";
                return ParseStatus::Error;
            } else {
                (arg == "--report" ? o.report : o.outDir) = v;
            }
        } else if (arg.size() > 1 && arg.front() == '-' && arg != "-") {
            error = "unknown option " + std::string(arg) + Suggestion(arg, true);
            return ParseStatus::Error;
        } else if (o.command == Command::None) {
            o.command = FindCommand(arg);
            if (o.command == Command::None) {
                error = "unknown command " + std::string(arg) + Suggestion(arg, false);
                return ParseStatus::Error;
            }
        } else if (o.command == Command::Fleet && o.sensorsFile.empty()) {
            o.sensorsFile = std::string(arg);
        } else if (o.command == Command::Fleet && o.fleetCommand == Command::None) {
            o.fleetCommand = FindCommand(arg);
            if (!RunsInFleet(o.fleetCommand)) {
                error = "fleet runs identify, get, send, verify or defaults, not " +
                        std::string(arg) + Suggestion(arg, false);
                return ParseStatus::Error;
            }
        } else if (TakesFile(SensorCommand(o)) && o.file.empty()) {
            o.file = std::string(arg);
        } else if (o.command == Command::Diff && o.file2.empty()) {
            o.file2 = std::string(arg);
        } else {
            // Any further bare word, and any bare word for a command that takes none, is an error.
            error = "unexpected argument " + std::string(arg);
            return ParseStatus::Error;
        }
    }

    // Help and version win over the whole-line checks below, so "get --help" needs no link.
    if (o.help) return ParseStatus::Help;
    if (o.version) return ParseStatus::Version;
    if (o.command == Command::None) {
        error = "no command given";
        return ParseStatus::Error;
    }
    // Fleet reads its links from SENSORS, needs both its bare words, and fleet get needs a
    // directory for its files.
    if (o.command == Command::Fleet) {
        if (o.tcp || o.com) {
            error = "fleet takes the links from SENSORS, not from --tcp, --com or --device";
            return ParseStatus::Error;
        }
        if (o.sensorsFile.empty() || o.fleetCommand == Command::None) {
            error = "fleet needs SENSORS and a COMMAND";
            return ParseStatus::Error;
        }
        if (o.fleetCommand == Command::Get && o.outDir.empty()) {
            error = "fleet get needs --out-dir DIR";
            return ParseStatus::Error;
        }
    } else if (NeedsNoLink(o.command)) {
        if (o.tcp || o.com) {
            error = std::string(CommandName(o.command)) + " takes no link";
            return ParseStatus::Error;
        }
    } else if (!o.tcp && !o.com) {
        error = "no link given: use --tcp HOST[:PORT], --com N or --device PATH";
        return ParseStatus::Error;
    }
    // o.com covers both --com and --device, so --baud is accepted with either.
    if (o.baudGiven && !o.com) {
        error = "--baud belongs to --com or --device";
        return ParseStatus::Error;
    }
    // Both were recorded during the pass; refusing them only here keeps the order in which they
    // appear irrelevant.
    if (o.eeprom && ram) {
        error = "--ram and --eeprom exclude each other";
        return ParseStatus::Error;
    }
    // An output given as an empty string counts as missing.
    if (o.command == Command::Get && !o.json && (!outputGiven || o.output.empty())) {
        error = "get needs -o FILE (- for standard output) or --json";
        return ParseStatus::Error;
    }
    if (o.command == Command::Get && o.json && o.output == "-") {
        error = "get --json writes to standard output; -o - would write there too";
        return ParseStatus::Error;
    }
    // For example "send" with no file; the message names the command that lacks it.
    if (TakesFile(SensorCommand(o)) && o.file.empty()) {
        error = std::string(CommandName(SensorCommand(o))) + " needs a parameter FILE";
        return ParseStatus::Error;
    }
    // The first file was already checked above, so only the second can be missing here.
    if (o.command == Command::Diff && o.file2.empty()) {
        error = "diff needs two parameter files";
        return ParseStatus::Error;
    }
    return ParseStatus::Run;
}

}  // namespace lq::cli
