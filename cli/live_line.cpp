/*
 * Writes one line of live output into a caller's buffer by chaining a pointer: each Put helper
 * writes a field right-aligned to a width and returns the position after it, so FormatLiveLine
 * strings fields together and takes the length as the distance from the start. Numbers go through
 * std::to_chars, which uses no locale; only a value to_chars cannot fit falls back to snprintf.
 * FormatUtcStamp produces the text that FormatLiveLine can take as its stamp in place of the
 * seconds.
 */
#include "cli/live_line.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace lq::cli {
namespace {

// Appends `text` right-aligned in `width` characters, as printf pads.
char* PutPadded(char* p, const char* text, size_t n, size_t width) {
    // A width of 0, or a text as long as the width or longer, adds no blanks, so CSV fields come
    // out unpadded and an oversized value widens its column rather than being cut.
    for (size_t k = n; k < width; ++k) *p++ = ' ';
    std::memcpy(p, text, n);
    return p + n;
}

char* PutInt(char* p, int v, size_t width) {
    char tmp[16];
    const auto r = std::to_chars(tmp, tmp + sizeof tmp, v);
    return PutPadded(p, tmp, static_cast<size_t>(r.ptr - tmp), width);
}

char* PutFixed(char* p, double v, int precision, size_t width) {
    char tmp[64];
    const auto r = std::to_chars(tmp, tmp + sizeof tmp, v, std::chars_format::fixed, precision);
    size_t n = static_cast<size_t>(r.ptr - tmp);
    if (r.ec != std::errc()) {  // too long for the field (not a time of this run)
        const int w = std::snprintf(tmp, sizeof tmp, "%.*e", precision, v);
        n = w > 0 ? static_cast<size_t>(w) : 0;
    }
    return PutPadded(p, tmp, n, width);
}

}  // namespace

size_t FormatLiveLine(char* out, LiveFormat format, double time, const int values[7],
                      const char* stamp) {
    char* p = out;
    if (stamp != nullptr) {
        // A longer stamp is cut to kLiveStampMax characters; strlen runs twice on the same text.
        const size_t n = std::strlen(stamp) < kLiveStampMax ? std::strlen(stamp) : kLiveStampMax;
        p = PutPadded(p, stamp, n, format == LiveFormat::Csv ? 0 : kLiveStampMax);
        for (int k = 0; k < 7; ++k) {
            *p++ = format == LiveFormat::Csv ? ',' : ' ';
            p = PutInt(p, values[k], format == LiveFormat::Csv ? 0 : k == 6 ? 5 : 6);
        }
    } else if (format == LiveFormat::Csv) {
        p = PutFixed(p, time, 6, 0);
        for (int k = 0; k < 7; ++k) {
            *p++ = ',';
            p = PutInt(p, values[k], 0);
        }
    } else {
        p = PutFixed(p, time, 4, 10);
        for (int k = 0; k < 7; ++k) {
            *p++ = ' ';
            // The last column, C-No, is one character narrower: 42 becomes four blanks and 42 in
            // the other columns, three blanks and 42 there.
            p = PutInt(p, values[k], k == 6 ? 5 : 6);
        }
    }
    *p++ = '\n';
    return static_cast<size_t>(p - out);
}

size_t FormatUtcStamp(char* out, int64_t unixMillis) {
    const time_t seconds = static_cast<time_t>(unixMillis / 1000);
    tm t{};
    gmtime_r(&seconds, &t);
    const int n = std::snprintf(out, kLiveStampMax + 1, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ",
                                t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                                t.tm_sec, static_cast<int>(unixMillis % 1000));
    return n > 0 ? static_cast<size_t>(n) : 0;
}

}  // namespace lq::cli
