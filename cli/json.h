// The tool's JSON documents (the fleet report and the --json outputs), built
// with nlohmann::json. The program's texts are Windows-1252 (the sensor's
// name, its firmware text); they become UTF-8 strings here, so a document is
// valid JSON whatever bytes a sensor sends.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace lq::cli {

// Members keep the order in which they are added.
using Json = nlohmann::ordered_json;

// `text` (Windows-1252) as a JSON string value.
Json Text1252(std::string_view text);
// `text` (Windows-1252) as a quoted JSON string in UTF-8.
std::string JsonQuote(std::string_view text);
// A time in seconds, to the millisecond.
Json Seconds(double seconds);
// The document as the tool writes it: two-blank indentation, a line break at
// the end.
std::string JsonDocument(const Json& document);

}  // namespace lq::cli
