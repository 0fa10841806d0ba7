/*
 * Reads JSON payloads strictly and writes JSON out. ReadJson runs the library parser with a
 * callback that tracks the open objects and arrays. The callback throws to refuse a key given
 * twice or nesting too deep; library errors are reduced to a short text by Describe. Small helpers
 * build JSON strings from Windows-1252 text, test integer ranges and quote names for error texts.
 */
#include "bridge/json.h"

#include <algorithm>
#include <vector>

#include "data/text1252.h"

namespace lq::bridge {
namespace {

// Thrown from the parser's callback to stop at the first structural fault.
struct Refused {
    std::string what;
};

// The text of a library error without its code, and without the "last read"
// excerpt, which may hold the very bytes that were refused.
std::string Describe(const nlohmann::json::exception& e) {
    std::string w = e.what();
    const size_t code = w.find("] ");
    // Drops the bracketed prefix up to "] ". Then cutting at "; last read" and keeping what
    // follows " - " turns "[x] A - B; last read: ..." into "B".
    if (code != std::string::npos) w.erase(0, code + 2);
    const size_t lastRead = w.find("; last read");
    if (lastRead != std::string::npos) w.resize(lastRead);
    if (w.find("ill-formed UTF-8") != std::string::npos) return "invalid UTF-8";
    const size_t dash = w.find(" - ");
    if (dash != std::string::npos) w.erase(0, dash + 3);
    return w;
}

}  // namespace

bool ReadJson(std::string_view text, Json& out, std::string& error) {
    // One set of keys per open object (empty for an array), to find a key
    // given twice at any level.
    std::vector<std::vector<std::string>> open;
    auto check = [&open](int, Json::parse_event_t event, Json& parsed) {
        switch (event) {
            case Json::parse_event_t::object_start:
            case Json::parse_event_t::array_start:
                // With 8 levels already open, a ninth opening is refused.
                if (static_cast<int>(open.size()) >= kMaxJsonDepth)
                    throw Refused{"nesting deeper than " + std::to_string(kMaxJsonDepth) +
                                  " levels"};
                open.emplace_back();
                break;
            case Json::parse_event_t::object_end:
            case Json::parse_event_t::array_end:
                if (!open.empty()) open.pop_back();
                break;
            case Json::parse_event_t::key: {
                const std::string& key = parsed.get_ref<const std::string&>();
                // A key event comes only inside an object, so open is not empty here.
                auto& keys = open.back();
                if (std::find(keys.begin(), keys.end(), key) != keys.end())
                    throw Refused{"key '" + ShownName(key) + "' given twice"};
                keys.push_back(key);
                break;
            }
            case Json::parse_event_t::value:
                break;
        }
        // Returning true keeps every parsed value.
        return true;
    };
    try {
        out = Json::parse(text.begin(), text.end(), check);
        return true;
    } catch (const Refused& r) {
        error = r.what;
    } catch (const nlohmann::json::parse_error& e) {
        error = Describe(e) + " at byte " + std::to_string(e.byte);
    } catch (const nlohmann::json::exception& e) {
        error = Describe(e);
    }
    // On any failure, out is reset to null rather than left partly filled.
    out = Json();
    return false;
}

std::string WriteJson(const Json& value) {
    // -1 gives compact output; replace puts U+FFFD for an invalid byte instead of throwing.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json ProgramText(std::string_view cp1252Text) {
    return Json(Cp1252ToUtf8(cp1252Text));
}

bool IsWholeNumber(const Json& v, int64_t lo, int64_t hi) {
    // Non-negative integers are stored as unsigned. A negative hi admits none of them; lo <= 0
    // admits all of them on the lower side. Example: lo 1, hi 10 and a value 0 fail. A float such
    // as 3.0 fails both branches.
    if (v.is_number_unsigned()) {
        const uint64_t u = v.get<uint64_t>();
        return hi >= 0 && u <= static_cast<uint64_t>(hi) &&
               (lo <= 0 || u >= static_cast<uint64_t>(lo));
    }
    if (v.is_number_integer()) {
        const int64_t i = v.get<int64_t>();
        return i >= lo && i <= hi;
    }
    return false;
}

std::string ShownName(std::string_view name) {
    std::string out;
    // Example: "a\tb" becomes "a?b". A 41-character name keeps its first 40 characters followed by
    // "...".
    for (const char c : name.substr(0, 40)) out += (c >= 0x20 && c < 0x7F) ? c : '?';
    if (name.size() > 40) out += "...";
    return out;
}

}  // namespace lq::bridge
