// The bridge's JSON, on nlohmann::json. Objects keep the order their members
// were added in (ordered_json), so that what the bridge publishes reads in
// the documented order. Payloads from the network are read strictly: the
// library refuses malformed text and invalid UTF-8; ReadJson also refuses a
// key given twice in one object and nesting deeper than kMaxJsonDepth.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace lq::bridge {

using Json = nlohmann::ordered_json;

// Deepest nesting of objects and arrays a payload may have; the deepest the
// bridge takes (send with a config) has four levels.
constexpr int kMaxJsonDepth = 8;

// Parses a whole JSON text. false: `error` names the fault (and where the
// reader found it).
bool ReadJson(std::string_view text, Json& out, std::string& error);

// Compact JSON text; an invalid UTF-8 byte that reached a string (it cannot
// from ReadJson or ProgramText) becomes U+FFFD rather than an exception.
std::string WriteJson(const Json& value);

// A program text (Windows-1252 bytes) as a JSON string.
Json ProgramText(std::string_view cp1252Text);

// An integral number written without fraction or exponent, within [lo, hi].
bool IsWholeNumber(const Json& v, int64_t lo, int64_t hi);

// A name taken from a payload, fit to quote in an error text: at most 40
// characters, anything but printable ASCII shown as '?'.
std::string ShownName(std::string_view name);

}  // namespace lq::bridge
