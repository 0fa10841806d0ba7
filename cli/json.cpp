#include "cli/json.h"

#include <cmath>

#include "data/text1252.h"

namespace lq::cli {

Json Text1252(std::string_view text) {
    return Json(Cp1252ToUtf8(text));
}

std::string JsonQuote(std::string_view text) {
    return Text1252(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json Seconds(double seconds) {
    if (!std::isfinite(seconds)) return Json(nullptr);
    return Json(std::round(seconds * 1000.0) / 1000.0);
}

std::string JsonDocument(const Json& document) {
    // Paths and labels are the user's bytes: any that are not UTF-8 become
    // U+FFFD rather than an exception.
    return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace lq::cli
