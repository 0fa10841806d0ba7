// One line of `live` output, formatted without stdio: the loop writes a line
// per record, and printf's general machinery cost more than the exchange.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cli/options.h"

namespace lq::cli {

constexpr size_t kLiveLineMax = 160;

// Writes the line for `time` and the record's seven values (R, G, B, X, Y,
// INT, C-No), newline included, into `out` (kLiveLineMax bytes) and returns
// its length. The bytes are those of "%.6f,%d,...\n" (CSV) or
// "%10.4f %6d ... %5d\n" (table).
// With `stamp` (at most kLiveStampMax characters), the time field is that
// text instead, padded to kLiveStampMax in a table.
size_t FormatLiveLine(char* out, LiveFormat format, double time, const int values[7],
                      const char* stamp = nullptr);

constexpr size_t kLiveStampMax = 24;
// "2026-12-13T13:24:09.123Z" for a time in milliseconds since 1970 (UTC);
// `out` holds kLiveStampMax + 1 bytes. Returns the length.
size_t FormatUtcStamp(char* out, int64_t unixMillis);

}  // namespace lq::cli
