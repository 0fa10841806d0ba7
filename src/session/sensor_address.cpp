/*
 * Turns a typed sensor address into a SensorAddress, and formats one back into text. The text is
 * split at blanks into words, and the first word, matched without regard to case, picks the tcp,
 * com or serial form. The remaining words go to ParseTcp or ParseCom. Each of these checks every
 * part before it writes `out`, so on any failure `out` is untouched and `error` holds a message
 * naming the bad part. FormatSensorAddress writes the same word forms, always with an explicit
 * port or baud.
 */
#include "session/sensor_address.h"

#include <iterator>
#include <vector>

namespace lq {
namespace {

// The link's baud rates in index order.
constexpr int kBaudRates[] = {9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Splits at runs of blanks, so "  tcp  host " gives "tcp" and "host", and an empty or all-blank
// text gives no words. The views point into `text`, which must outlive them.
std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsBlank(text[i])) ++i;
        const size_t start = i;
        while (i < text.size() && !IsBlank(text[i])) ++i;
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

// Only `a` is lowered, so `b` must already be lowercase. "TCP" matches "tcp", but an uppercase
// letter in `b` never matches.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != b[i]) return false;
    }
    return true;
}

// A decimal number of at most 9 digits, nothing else.
bool ParseNumber(std::string_view s, int& value) {
    // At most 9 digits keeps v at or below 999999999, inside int. Signs are rejected, so "-1" and
    // "+5" fail, while "08080" gives 8080.
    if (s.empty() || s.size() > 9) return false;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    value = v;
    return true;
}

bool ValidHostName(std::string_view host) {
    if (host.empty() || host.size() > 255) return false;
    for (char c : host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

bool ValidIpv6(std::string_view host) {
    if (host.empty() || host.size() > 45) return false;
    for (char c : host) {
        const bool ok = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ||
                        (c >= '0' && c <= '9') || c == ':' || c == '.';
        if (!ok) return false;
    }
    return host.find(':') != std::string_view::npos;
}

bool ParseTcp(const std::vector<std::string_view>& w, SensorAddress& out, std::string& error) {
    if (w.size() != 2) {
        error = "expected 'tcp HOST[:PORT]'";
        return false;
    }
    std::string_view address = w[1];
    std::string_view host;
    std::string_view port;
    bool bracketed = false;
    // front() is safe here because Words never yields an empty word.
    if (address.front() == '[') {
        const size_t close = address.find(']');
        if (close == std::string_view::npos) {
            error = "missing ']' after the IPv6 address";
            return false;
        }
        // "[::1]:5000" gives host "::1", rest ":5000" and port "5000". "[::1]" alone gives no
        // port, and the default applies.
        host = address.substr(1, close - 1);
        std::string_view rest = address.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') {
                error = "expected ':PORT' after ']'";
                return false;
            }
            port = rest.substr(1);
            if (port.empty()) {
                error = "missing port number after ':'";
                return false;
            }
        }
        bracketed = true;
    } else {
        const size_t colon = address.find(':');
        // An unbracketed address may hold at most one colon. "host:80" splits into "host" and
        // "80". With no colon, substr takes the whole word as the host.
        if (colon != std::string_view::npos &&
            address.find(':', colon + 1) != std::string_view::npos) {
            error = "an IPv6 address must be written in brackets: [ADDRESS]:PORT";
            return false;
        }
        host = address.substr(0, colon);
        if (colon != std::string_view::npos) {
            port = address.substr(colon + 1);
            if (port.empty()) {
                error = "missing port number after ':'";
                return false;
            }
        }
    }
    if (bracketed ? !ValidIpv6(host) : !ValidHostName(host)) {
        error = "invalid host '" + std::string(host) + "'";
        return false;
    }
    // Used when no port was written.
    int portNumber = 5000;
    // The range check rejects "0" and "65536" even though they parse as numbers.
    if (!port.empty() && (!ParseNumber(port, portNumber) || portNumber < 1 || portNumber > 65535)) {
        error = "invalid TCP port '" + std::string(port) + "' (1 to 65535)";
        return false;
    }
    out = SensorAddress{};
    out.kind = SensorAddress::Kind::Tcp;
    out.host = std::string(host);
    out.tcpPort = portNumber;
    return true;
}

// "com N [BAUD]", or with `serial` "serial PATH [BAUD]".
bool ParseCom(const std::vector<std::string_view>& w, SensorAddress& out, std::string& error,
              bool serial = false) {
    if (w.size() < 2 || w.size() > 3) {
        error = serial ? "expected 'serial PATH [BAUD]'" : "expected 'com N [BAUD]'";
        return false;
    }
    int port = 0;
    if (serial) {
        // A serial path is checked only for length, and comPort stays 0.
        if (w[1].size() > 255) {
            error = "device path longer than 255 characters";
            return false;
        }
    } else if (!ParseNumber(w[1], port) || port < 1 || port > 256) {
        error = "invalid COM port '" + std::string(w[1]) + "' (1 to 256)";
        return false;
    }
    int baud = 115200;
    // Index 4 of kBaudRates is 115200, the default rate.
    int index = 4;
    if (w.size() == 3) {
        // Stays -1 unless the number is one of the listed rates, so "com 3 57600" gives index 3,
        // while "com 3 fast" or "com 3 1200" fail.
        index = -1;
        if (ParseNumber(w[2], baud)) {
            for (int i = 0; i < static_cast<int>(std::size(kBaudRates)); ++i)
                if (kBaudRates[i] == baud) index = i;
        }
        if (index < 0) {
            error = "invalid baud rate '" + std::string(w[2]) +
                    "' (9600, 19200, 38400, 57600, 115200, 230400, 460800 or 921600)";
            return false;
        }
    }
    out = SensorAddress{};
    out.kind = serial ? SensorAddress::Kind::Serial : SensorAddress::Kind::Com;
    out.comPort = port;
    if (serial) out.device = std::string(w[1]);
    out.baud = baud;
    out.baudIndex = index;
    return true;
}

}  // namespace

bool ParseSensorAddress(std::string_view text, SensorAddress& out, std::string& error) {
    const std::vector<std::string_view> w = Words(text);
    if (w.empty()) {
        error = "empty sensor address: expected 'tcp HOST[:PORT]' or 'com N [BAUD]'";
        return false;
    }
    if (EqualsNoCase(w[0], "tcp")) return ParseTcp(w, out, error);
    if (EqualsNoCase(w[0], "com")) return ParseCom(w, out, error);
    if (EqualsNoCase(w[0], "serial")) return ParseCom(w, out, error, true);
    error = "unknown link '" + std::string(w[0]) +
            "': expected 'tcp HOST[:PORT]', 'com N [BAUD]' or 'serial PATH [BAUD]'";
    return false;
}

std::string FormatSensorAddress(const SensorAddress& out) {
    if (out.kind == SensorAddress::Kind::Com)
        return "com " + std::to_string(out.comPort) + " " + std::to_string(out.baud);
    if (out.kind == SensorAddress::Kind::Serial)
        return "serial " + out.device + " " + std::to_string(out.baud);
    // A host containing a colon is bracketed so that the port's colon stays separate, e.g. host
    // "::1" with port 5000 gives "tcp [::1]:5000".
    const bool v6 = out.host.find(':') != std::string::npos;
    return "tcp " + (v6 ? "[" + out.host + "]" : out.host) + ":" + std::to_string(out.tcpPort);
}

}  // namespace lq
