/*
 * Reads the bridge's INI configuration into a BridgeConfig and collects every problem found, each
 * with its line. ReadBridgeConfig reads the file once with ReadSmallFile, hands that text both to
 * the INI store and to LintLines, then walks the store's sections with a Reader that looks values
 * up by section and key and appends problems to one shared vector, which is sorted by line at the
 * end. The password and CA files named in [broker] are read through the same size- and
 * type-checked ReadSmallFile. ValidUtf8, ValidTopicLevel and ValidPrefix decide which labels and
 * prefixes may become MQTT topic parts, and IsLoopbackHost decides whether commands = on also
 * needs TLS and a username.
 */
#include "bridge/config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

#include "data/ini.h"

namespace lq::bridge {
namespace {

constexpr const char* kBroker = "broker";
constexpr const char* kBridge = "bridge";
constexpr const char* kSensorPrefix = "sensor ";

// The keys each section accepts, compared without regard to ASCII case by CheckKeys; any other key
// in that section is reported as unknown.
const char* const kBrokerKeys[] = {"host",     "port",          "client_id", "keepalive",
                                   "username", "password_file", "tls",       "ca_file"};
const char* const kBridgeKeys[] = {"prefix", "commands"};
const char* const kSensorKeys[] = {"label", "address", "rate", "poll"};

// ASCII-only lowering, independent of the locale, so bytes of UTF-8 names are compared unchanged.
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Equal when only ASCII case differs: "Broker" matches "broker", but "broker " does not, since
// sizes are compared first.
bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// For example "Sensor desk" starts with "sensor "; a name shorter than the prefix never does.
bool StartsWithNoCase(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && SameName(s.substr(0, prefix.size()), prefix);
}

// Blanks and tabs are stripped at both ends, a CR only at the end: "  a\r" becomes "a".
std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

// The largest password file and certificate file the configuration may name:
// a password is a line, a CA bundle a few hundred kilobytes at most.
constexpr size_t kMaxPasswordFile = 4096;
constexpr size_t kMaxCertificateFile = 1 << 20;
constexpr size_t kMaxValue = 1023;  // the longest line the INI store keeps whole

// Lowers the first letter so the system text reads inside a sentence, as in "cannot read the file:
// no such file or directory".
std::string ErrnoWords(int err) {
    std::string text = std::strerror(err);
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] += 'a' - 'A';
    return text;
}

// Called only for modes that are not regular files; a mode outside the listed kinds gets the
// general wording.
std::string KindOfFile(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a plain file";
}

// Whole MiB from 1 MiB up, otherwise whole KiB rounded down: 4096 gives "4 KiB", 1 << 20 gives "1
// MiB", 1500 gives "1 KiB".
std::string SizeWords(size_t bytes) {
    return bytes >= (1 << 20) ? std::to_string(bytes >> 20) + " MiB"
                              : std::to_string(bytes >> 10) + " KiB";
}

// A byte string with everything but printable ASCII as \xNN, to quote text
// that may not be valid UTF-8 in a message.
std::string Escaped(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            // %02X writes two upper-case hex digits, so byte 9 becomes \x09; the 8-byte buffer
            // holds those 4 characters and the NUL.
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

}  // namespace

// `text` is cleared on entry and again on every failure, so a caller never sees part of a file;
// `why` is set only when false is returned.
bool ReadSmallFile(const std::string& path, size_t maxBytes, std::string& text, std::string& why) {
    text.clear();
    // The type is looked at before the open, so that a FIFO or a device is
    // never opened (no wait for a writer), and again on the descriptor, in
    // case the name was replaced in between.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        why = ErrnoWords(errno);
        return false;
    }
    // Shared by the check on the path and the check on the opened descriptor; it sets `why` and
    // returns true for a non-regular or too large file.
    auto refused = [&](const struct stat& s) {
        if (!S_ISREG(s.st_mode)) {
            why = KindOfFile(s.st_mode) + ", not a regular file";
            return true;
        }
        // With maxBytes 4096, a 5000-byte file is refused here with "larger than 4 KiB", before
        // any byte is read.
        if (static_cast<unsigned long long>(s.st_size) > maxBytes) {
            why = "larger than " + SizeWords(maxBytes);
            return true;
        }
        return false;
    };
    if (refused(st)) return false;
    int fd;
    // Retried when a signal interrupts it; O_NONBLOCK keeps the open from waiting if the name
    // became a FIFO after the stat, O_NOCTTY keeps a terminal from becoming the controlling one,
    // and O_CLOEXEC keeps the descriptor out of child processes.
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        why = ErrnoWords(errno);
        return false;
    }
    // Checking the descriptor covers a name that was replaced by another kind of file or a larger
    // file between the stat and the open.
    bool ok = ::fstat(fd, &st) == 0 && !refused(st);
    if (ok) {
        // At most one byte more than allowed: a file that grew is refused too.
        text.resize(maxBytes + 1);
        size_t have = 0;
        // Short reads are continued until end of file or until maxBytes + 1 bytes are held.
        while (have < text.size()) {
            const ssize_t n = ::read(fd, text.data() + have, text.size() - have);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                why = ErrnoWords(errno);
                ok = false;
                break;
            }
            if (n == 0) break;
            have += static_cast<size_t>(n);
        }
        text.resize(have);
        // With maxBytes 4096 and a file that grew to 5000 bytes after the fstat, the loop stops at
        // 4097 bytes and the file is refused.
        if (ok && have > maxBytes) {
            why = "larger than " + SizeWords(maxBytes);
            ok = false;
        }
    }
    ::close(fd);
    if (!ok) text.clear();
    return ok;
}

// Decodes each multi-byte sequence to its code point to catch overlong and out-of-range forms: "é"
// as C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9, which is accepted.
bool ValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len;
        uint32_t cp;
        // Lead bytes C0 and C1 are left out because they could only start an overlong two-byte
        // form of an ASCII character.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1Fu;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0Fu;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07u;
        } else {
            return false;  // a continuation byte, an overlong lead, or beyond U+10FFFF
        }
        // A sequence cut off by the end of the text is rejected rather than read past the end.
        if (i + static_cast<size_t>(len) > s.size()) return false;
        for (int k = 1; k < len; ++k) {
            const unsigned char cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3Fu);
        }
        // E0 80 80 decodes to 0, below 0x800, so it is an overlong form; ED A0 80 decodes to
        // 0xD800, a surrogate; both return false.
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += static_cast<size_t>(len);
    }
    return true;
}

namespace {

// Binds the INI store and the shared problem list without owning either, so both must outlive it;
// each setter leaves its output untouched when the key is absent or invalid, so BridgeConfig's
// defaults survive.
class Reader {
  public:
    Reader(IniDocument* doc, std::vector<ConfigProblem>& problems)
        : doc_(doc), problems_(problems) {}

    void Problem(int line, std::string text) { problems_.push_back({line, std::move(text)}); }

    // Checks the keys of a section: known, not repeated.
    void CheckKeys(const IniSection& s, const char* const* keys, size_t count) {
        // Compares each key with every earlier one, so each repeat is reported once, against the
        // first earlier copy; a key can be reported both as unknown and as repeated.
        for (size_t i = 0; i < s.items.size(); ++i) {
            const IniItem& item = s.items[i];
            bool known = false;
            for (size_t k = 0; k < count; ++k) known = known || SameName(item.tag, keys[k]);
            if (!known) Problem(item.line, "unknown key '" + item.tag + "' in [" + s.name + "]");
            for (size_t j = 0; j < i; ++j) {
                if (SameName(s.items[j].tag, item.tag)) {
                    Problem(item.line, "key '" + item.tag + "' repeated (first on line " +
                                           std::to_string(s.items[j].line) + ")");
                    break;
                }
            }
        }
    }

    // The first item whose tag matches without regard to case, or null; callers take ->line from
    // it only after a lookup has shown that the key exists.
    const IniItem* Item(const IniSection& s, const char* key) {
        for (const IniItem& i : s.items)
            if (SameName(i.tag, key)) return &i;
        return nullptr;
    }

    // The decoded text of a key; false when it is missing.
    bool Text(const IniSection& s, const char* key, std::string& out) {
        // The item check makes a missing key return false without asking the store; the buffer
        // holds the longest kept value plus its NUL, and any store result other than 1 counts as
        // missing.
        if (!Item(s, key)) return false;
        char buf[kMaxValue + 1];
        if (Ini_GetStringIntoBuffer(doc_, s.name, key, buf, sizeof buf) != 1) return false;
        out = buf;
        return true;
    }

    // For example keepalive = 3 with the range 5 to 65535 reports "keepalive must be a whole
    // number from 5 to 65535" and keeps the default of 30.
    void Int(const IniSection& s, const char* key, int lo, int hi, int& out) {
        const IniItem* item = Item(s, key);
        if (!item) return;
        int32_t v = 0;
        if (Ini_GetInt(doc_, s.name, key, &v) != 1 || v < lo || v > hi) {
            Problem(item->line, std::string(key) + " must be a whole number from " +
                                    std::to_string(lo) + " to " + std::to_string(hi));
            return;
        }
        out = v;
    }

    void Switch(const IniSection& s, const char* key, bool& out) {
        std::string v;
        if (!Text(s, key, v)) return;
        // The words are matched without regard to case, so "Yes" gives true; "1" and "0" must be
        // exact, and any other text is reported while `out` keeps its default.
        if (SameName(v, "on") || SameName(v, "yes") || SameName(v, "true") || v == "1")
            out = true;
        else if (SameName(v, "off") || SameName(v, "no") || SameName(v, "false") || v == "0")
            out = false;
        else
            Problem(Item(s, key)->line, std::string(key) + " must be on or off, not '" + v + "'");
    }

    // A file the configuration names: a regular file of at most `maxBytes`.
    bool SmallFile(const IniSection& s, const char* key, const std::string& path, size_t maxBytes,
                   std::string& text) {
        // Only called after Text has found the key, so Item cannot return null in the report
        // below.
        std::string why;
        if (ReadSmallFile(path, maxBytes, text, why)) return true;
        Problem(Item(s, key)->line, std::string(key) + ": cannot read '" + path + "': " + why);
        return false;
    }

  private:
    IniDocument* doc_;
    std::vector<ConfigProblem>& problems_;
};

// Lines the INI store would pass over without a word: text that is neither a
// section header, a "key = value" pair nor a comment, and keys without a
// value. In a configuration they are mistakes, so they are named.
void LintLines(const std::string& text, std::vector<ConfigProblem>& problems) {
    auto isEnd = [](char c) { return c == '\r' || c == '\n' || c == '\0'; };
    int number = 0;
    size_t pos = 0;
    char previousEnd = 0;
    bool inSection = false;
    while (pos < text.size()) {
        // The store's line rule: CR, LF and NUL end a line, and a line end
        // that differs from the one before it is the second half of a pair.
        if (isEnd(text[pos]) && text[pos] != previousEnd && ++pos == text.size()) break;
        size_t end = pos;
        while (end < text.size() && !isEnd(text[end])) ++end;
        ++number;
        // The length is measured on the raw line, before trimming, since that is what the store
        // would cut.
        if (end - pos > kMaxValue)
            problems.push_back({number, "line longer than " + std::to_string(kMaxValue) +
                                            " characters (the rest would be cut off)"});
        const std::string line = Trim(text.substr(pos, end - pos));
        // The end character is remembered for the pair check on the next pass, and pos moves past
        // it.
        if (end < text.size()) previousEnd = text[end];
        pos = end < text.size() ? end + 1 : end;
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            // "[]", "[ ]" and a header without a closing bracket are reported; the line still
            // counts as opening a section, so the keys after it are not also reported as outside
            // any section.
            if (line.back() != ']' || Trim(line.substr(1, line.size() - 2)).empty())
                problems.push_back({number, "malformed section header '" + line + "'"});
            inSection = true;
            continue;
        }
        // The first '=' splits the line, so "a = b = c" has the key "a" and the value "b = c".
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            problems.push_back({number, "expected 'key = value', found '" + line + "'"});
        } else if (Trim(line.substr(0, eq)).empty()) {
            problems.push_back({number, "missing key before '='"});
        } else if (Trim(line.substr(eq + 1)).empty()) {
            problems.push_back({number, "key '" + Trim(line.substr(0, eq)) + "' has no value"});
        } else if (!inSection) {
            problems.push_back(
                {number, "key '" + Trim(line.substr(0, eq)) + "' is outside any section"});
        }
    }
}

// Splits the prefix at each '/' and requires every level to pass ValidTopicLevel, so
// "home/lumiquad" passes while "a//b", "/a" and "a/" each contain an empty level and fail.
bool ValidPrefix(const std::string& prefix) {
    // "$" topics are the broker's own ($SYS): a client cannot publish there.
    if (prefix.empty() || prefix[0] == '$') return false;
    size_t start = 0;
    for (;;) {
        const size_t slash = prefix.find('/', start);
        const std::string level =
            prefix.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!ValidTopicLevel(level)) return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

}  // namespace

bool ValidTopicLevel(const std::string& level) {
    // The 128 limit counts bytes, not characters, and the UTF-8 check comes first so the byte scan
    // below can rely on well-formed sequences.
    if (level.empty() || level.size() > 128 || !ValidUtf8(level)) return false;
    for (size_t i = 0; i < level.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(level[i]);
        // Bytes below 0x21 cover the space and the first set of control characters; 0x7F is DEL.
        if (c == '/' || c == '+' || c == '#' || c < 0x21 || c == 0x7F) return false;
        // U+0080..U+009F, the second set of control characters.
        if (c == 0xC2 && i + 1 < level.size() && static_cast<unsigned char>(level[i + 1]) < 0xA0)
            return false;
    }
    return true;
}

bool IsLoopbackHost(const std::string& host) {
    if (SameName(host, "localhost") || host == "::1" || host == "[::1]") return true;
    // 127.0.0.0/8 written as a dotted quad.
    int parts = 0;
    int first = -1;
    size_t i = 0;
    // The bound includes the end of the string, so after a trailing dot the next part is empty (j
    // == i) and the host is refused.
    while (i <= host.size()) {
        size_t j = i;
        int v = 0;
        while (j < host.size() && host[j] >= '0' && host[j] <= '9' && j - i < 3)
            v = v * 10 + (host[j++] - '0');
        if (j == i || v > 255) return false;
        if (parts == 0) first = v;
        ++parts;
        if (j == host.size()) break;
        if (host[j] != '.') return false;
        i = j + 1;
    }
    return parts == 4 && first == 127;
}

std::string FormatProblem(const std::string& path, const ConfigProblem& p) {
    if (p.line > 0) return path + ":" + std::to_string(p.line) + ": " + p.text;
    return path + ": " + p.text;
}

// The config is reset to defaults first, so absent keys keep their defaults and a second call
// keeps nothing from the first; a failure to read or parse the file returns one whole-file problem
// and leaves those defaults.
std::vector<ConfigProblem> ReadBridgeConfig(const std::string& path, BridgeConfig& config) {
    std::vector<ConfigProblem> problems;
    // Swapped in rather than assigned from a temporary: GCC 12 at -O3 takes the
    // temporary's strings for uninitialised (a false -Wmaybe-uninitialized).
    {
        BridgeConfig fresh;
        std::swap(config, fresh);
    }
    // Read once, as a regular file of bounded size; the INI store and the
    // line check both work on that text.
    std::string text, why;
    if (!ReadSmallFile(path, static_cast<size_t>(kMaxIniFileSize), text, why))
        return {{0, "cannot read the file: " + why}};
    IniHandle doc = Ini_NewHandle();
    if (!doc) return {{0, "out of memory"}};
    // A negative result from the store means the text could not be taken in.
    if (Ini_ReadFromText(doc.get(), text) < 0) return {{0, "out of memory reading the file"}};
    // The line check runs on the same text the store read, and its problems are merged with the
    // others by the final sort.
    LintLines(text, problems);

    Reader rd(doc.get(), problems);
    const IniSection* broker = nullptr;
    const IniSection* bridge = nullptr;
    std::vector<const IniSection*> sensors;
    // Repeated sections are reported, only the first [broker] and [bridge] are used but the keys
    // of every copy are checked, and every [sensor NAME] section becomes a sensor.
    for (size_t i = 0; i < doc->sections.size(); ++i) {
        const IniSection& s = doc->sections[i];
        for (size_t j = 0; j < i; ++j) {
            if (SameName(doc->sections[j].name, s.name)) {
                rd.Problem(s.line, "section [" + s.name + "] repeated (first on line " +
                                       std::to_string(doc->sections[j].line) + ")");
                break;
            }
        }
        if (SameName(s.name, kBroker)) {
            if (!broker) broker = &s;
            rd.CheckKeys(s, kBrokerKeys, std::size(kBrokerKeys));
        } else if (SameName(s.name, kBridge)) {
            if (!bridge) bridge = &s;
            rd.CheckKeys(s, kBridgeKeys, std::size(kBridgeKeys));
        } else if (StartsWithNoCase(s.name, kSensorPrefix)) {
            sensors.push_back(&s);
            rd.CheckKeys(s, kSensorKeys, std::size(kSensorKeys));
        } else {
            rd.Problem(s.line, "unknown section [" + s.name +
                                   "] (expected [broker], [bridge] or [sensor NAME])");
        }
    }

    // A reference into `config`, so its defaults remain when [broker] is missing, and the commands
    // check below can read the final host and tls.
    BrokerConfig& b = config.broker;
    if (!broker) {
        rd.Problem(0, "missing section [broker]");
    } else {
        const IniSection& s = *broker;
        rd.Text(s, "host", b.host);
        // The host default is kept unless the key is present, so only a host written with empty
        // text is empty here.
        if (b.host.empty()) rd.Problem(s.line, "host must not be empty");
        rd.Int(s, "port", 1, 65535, b.port);
        // The limit counts bytes of the decoded value.
        if (rd.Text(s, "client_id", b.clientId) && (b.clientId.empty() || b.clientId.size() > 200))
            rd.Problem(rd.Item(s, "client_id")->line, "client_id must have 1 to 200 characters");
        rd.Int(s, "keepalive", 5, 65535, b.keepalive);
        rd.Text(s, "username", b.username);
        // The file is read even without a username, so both problems can be reported in one pass.
        if (rd.Text(s, "password_file", b.passwordFile)) {
            if (b.username.empty())
                rd.Problem(rd.Item(s, "password_file")->line, "password_file needs a username");
            std::string pw;
            if (rd.SmallFile(s, "password_file", b.passwordFile, kMaxPasswordFile, pw)) {
                // The first line is the password.
                b.password = pw.substr(0, pw.find('\n'));
                if (!b.password.empty() && b.password.back() == '\r') b.password.pop_back();
                if (b.password.find('\0') != std::string::npos)
                    rd.Problem(rd.Item(s, "password_file")->line,
                               "password_file: the password holds a NUL byte");
            }
        }
        // tls is read before ca_file so the ca_file checks see its final value.
        rd.Switch(s, "tls", b.tls);
        if (rd.Text(s, "ca_file", b.caFile)) {
            if (!b.tls) rd.Problem(rd.Item(s, "ca_file")->line, "ca_file is set but tls is off");
            std::string pem;
            // Only the presence of the PEM marker somewhere in the file is checked, not the
            // certificate itself.
            if (rd.SmallFile(s, "ca_file", b.caFile, kMaxCertificateFile, pem) &&
                pem.find("-----BEGIN CERTIFICATE-----") == std::string::npos)
                rd.Problem(rd.Item(s, "ca_file")->line,
                           "ca_file: '" + b.caFile +
                               "' holds no PEM certificate (-----BEGIN CERTIFICATE-----)");
        } else if (b.tls) {
            // tls defaults to off, so b.tls is on only when a tls key was found and Item cannot
            // return null here.
            rd.Problem(rd.Item(s, "tls")->line, "tls = on needs a ca_file");
        }
    }

    // Without [bridge], prefix and commands keep their defaults.
    if (bridge) {
        const IniSection& s = *bridge;
        if (rd.Text(s, "prefix", config.prefix) && !ValidPrefix(config.prefix))
            rd.Problem(rd.Item(s, "prefix")->line,
                       "prefix '" + Escaped(config.prefix) +
                           "' is not a topic: UTF-8 text without '+', '#', blanks, control "
                           "characters or empty levels, not beginning with '$'");
        rd.Switch(s, "commands", config.commands);
        if (config.commands && broker && !IsLoopbackHost(b.host) && (!b.tls || b.username.empty()))
            rd.Problem(rd.Item(s, "commands")->line,
                       "commands = on with the broker '" + b.host +
                           "' that is not on this machine needs tls = on and a username");
    }

    if (sensors.empty()) rd.Problem(0, "no [sensor NAME] section: nothing to publish");
    for (const IniSection* sp : sensors) {
        const IniSection& s = *sp;
        SensorConfig sc;
        sc.line = s.line;
        // The default label is the section name after "sensor ", trimmed: [sensor  Desk ] gives
        // "Desk"; a label key replaces it.
        sc.label = Trim(s.name.substr(std::string(kSensorPrefix).size()));
        rd.Text(s, "label", sc.label);
        // The final label is checked, and the problem points at the label key when there is one,
        // otherwise at the section header.
        if (!ValidTopicLevel(sc.label)) {
            const IniItem* li = rd.Item(s, "label");
            rd.Problem(
                li ? li->line : s.line,
                "label '" + Escaped(sc.label) +
                    "' cannot be a topic level: UTF-8 text of 1 to 128 bytes without '/', '+', "
                    "'#', blanks or control characters");
        }
        // Only sensors accepted so far are compared, exactly and with case, so the later section
        // is reported and names the line of the first.
        for (const SensorConfig& other : config.sensors) {
            if (other.label == sc.label) {
                rd.Problem(s.line, "label '" + sc.label +
                                       "' used twice (first in the section on line " +
                                       std::to_string(other.line) + ")");
                break;
            }
        }
        if (!rd.Text(s, "address", sc.addressText)) {
            rd.Problem(s.line, "[" + s.name + "] has no address");
        } else {
            std::string error;
            // The parser's own error text is appended to "address: ".
            if (!ParseSensorAddress(sc.addressText, sc.address, error))
                rd.Problem(rd.Item(s, "address")->line, "address: " + error);
        }
        std::string rate;
        if (rd.Text(s, "rate", rate)) {
            char* end = nullptr;
            const double v = std::strtod(rate.c_str(), &end);
            // The whole value must be a number: "2.5" is taken, "10 Hz" stops at " Hz" and is
            // refused, and the !(v >= 0) form also refuses NaN.
            if (end == rate.c_str() || *end != '\0' || !(v >= 0) || v > 100000)
                rd.Problem(
                    rd.Item(s, "rate")->line,
                    "rate must be a number of records per second from 0 (no limit) to 100000");
            else
                sc.rate = v;
        }
        // Reads follow the publications unless said otherwise: a sensor is
        // read as often as its records are wanted.
        sc.poll = sc.rate;
        std::string poll;
        if (rd.Text(s, "poll", poll)) {
            char* end = nullptr;
            const double v = std::strtod(poll.c_str(), &end);
            // "max" is matched before the number without regard to case; a written 0 is refused by
            // !(v > 0), so poll reaches 0 only through "max" or a rate of 0.
            if (SameName(poll, "max"))
                sc.poll = 0;
            else if (end == poll.c_str() || *end != '\0' || !(v > 0) || v > 100000)
                rd.Problem(rd.Item(s, "poll")->line,
                           "poll must be max or a number of reads per second above 0 (at most "
                           "100000)");
            else
                sc.poll = v;
        }
        // Every sensor section is appended, even one with problems; `config` is usable only when
        // the returned list is empty.
        config.sensors.push_back(std::move(sc));
    }
    // Problems in the order of the file.
    std::stable_sort(
        problems.begin(), problems.end(),
        [](const ConfigProblem& x, const ConfigProblem& y) { return x.line < y.line; });
    return problems;
}

}  // namespace lq::bridge
