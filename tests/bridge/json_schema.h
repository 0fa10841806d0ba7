// A small JSON Schema validator for the tests: the keywords the bridge's
// README uses (type, const, enum, properties, required, additionalProperties,
// items, minItems, maxItems, minimum, maximum, minLength, pattern, oneOf,
// anyOf, $ref to "#/$defs/..."), and the schemas themselves read from the
// README's "<!-- schema: NAME -->" blocks. A keyword it does not know is a
// failure, so that a schema never passes by being half understood.
#pragma once

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>

namespace lq::bridge::test {

using nlohmann::json;

// Every "<!-- schema: NAME -->" followed by a ```json block, by name.
inline std::map<std::string, json> SchemasFromReadme(const std::string& path) {
    std::ifstream in(path);
    std::map<std::string, json> out;
    std::string line, name, body;
    // A line-driven state machine: a marker line records a name, and a "```json" line opens a
    // block only while a name is pending. Lines inside the block are collected until a bare "```"
    // line closes it.
    bool inBlock = false;
    const std::string marker = "<!-- schema: ";
    while (std::getline(in, line)) {
        if (inBlock) {
            if (line == "```") {
                // The body is parsed under the recorded name, so a later block with the same name
                // replaces an earlier one. nlohmann's parse throws on a malformed body, which ends
                // the whole read.
                out[name] = json::parse(body);
                inBlock = false;
                // Clearing the name means a "```json" block with no fresh marker in front of it is
                // never collected.
                name.clear();
            } else {
                body += line + "\n";
            }
        } else if (line.rfind(marker, 0) == 0) {
            // The name lies between the marker and " -->". For "<!-- schema: status -->" the
            // marker is 13 bytes long and " -->" is found at byte 19, so substr(13, 6) gives
            // "status".
            name = line.substr(marker.size(), line.find(" -->") - marker.size());
        } else if (!name.empty() && line == "```json") {
            inBlock = true;
            body.clear();
        }
    }
    return out;
}

// Validates by walking the keywords of a schema object and recursing into subschemas with a JSON
// pointer that grows by "/member" or "/index". It stops at the first fault.
class SchemaValidator {
  public:
    // Only a reference is kept, so `root` must outlive the validator. It is also where each "$ref"
    // is resolved.
    explicit SchemaValidator(const json& root) : root_(root) {}

    // "" when `value` is valid, else the first fault with its JSON pointer.
    std::string Check(const json& value) const { return Check(root_, value, ""); }

  private:
    // Maps a JSON Schema type name to nlohmann's predicates. Any other name matches nothing.
    static bool HasType(const json& v, const std::string& type) {
        if (type == "object") return v.is_object();
        if (type == "array") return v.is_array();
        if (type == "string") return v.is_string();
        if (type == "boolean") return v.is_boolean();
        if (type == "null") return v.is_null();
        if (type == "number") return v.is_number();
        // A float with no fractional part counts as an integer. 800.0 casts to 800 and back to
        // 800.0, which is equal, so it passes. 800.5 becomes 800, which differs, so it fails.
        if (type == "integer")
            return v.is_number_integer() ||
                   (v.is_number_float() &&
                    v.get<double>() ==
                        static_cast<double>(static_cast<long long>(v.get<double>())));
        return false;
    }

    std::string Check(const json& s, const json& v, const std::string& at) const {
        for (auto it = s.begin(); it != s.end(); ++it) {
            const std::string& k = it.key();
            const json& a = it.value();
            std::string fault;
            // These are skipped as annotations, so the contents of "$defs" are checked only when a
            // "$ref" reaches them.
            if (k == "$schema" || k == "$defs" || k == "title" || k == "description") {
                continue;
            } else if (k == "$ref") {
                const std::string ref = a.get<std::string>();
                // Only local definitions are followed. The 8 skipped bytes are "#/$defs/", so
                // "#/$defs/reply" looks up "reply", and .at throws if that definition is absent.
                if (ref.rfind("#/$defs/", 0) != 0) return at + ": unsupported $ref " + ref;
                fault = Check(root_.at("$defs").at(ref.substr(8)), v, at);
            } else if (k == "type") {
                bool ok = false;
                if (a.is_string()) ok = HasType(v, a);
                // "type" may be one name or an array of alternatives. For a single name the loop
                // runs over an empty array.
                for (const json& t : a.is_array() ? a : json::array()) ok = ok || HasType(v, t);
                if (!ok) fault = at + ": not of type " + a.dump();
            } else if (k == "const") {
                if (v != a) fault = at + ": not " + a.dump();
            } else if (k == "enum") {
                bool ok = false;
                for (const json& e : a) ok = ok || v == e;
                if (!ok) fault = at + ": not one of " + a.dump();
            } else if (k == "required") {
                // "required" only constrains objects; a value of another kind is left to "type" to
                // refuse.
                for (const json& r : a)
                    if (v.is_object() && !v.contains(r.get<std::string>()))
                        return at + ": missing " + r.get<std::string>();
            } else if (k == "properties") {
                // Only members that are present are checked against their subschemas, and the loop
                // stops at the first fault.
                for (auto p = a.begin(); p != a.end() && v.is_object() && fault.empty(); ++p)
                    if (v.contains(p.key()))
                        fault = Check(p.value(), v.at(p.key()), at + "/" + p.key());
            } else if (k == "additionalProperties") {
                if (!v.is_object()) continue;
                const json none = json::object();
                // The extra members are those not named in the sibling "properties". Without that
                // sibling, every member counts as extra.
                const json& props = s.contains("properties") ? s.at("properties") : none;
                for (auto m = v.begin(); m != v.end() && fault.empty(); ++m) {
                    if (props.contains(m.key())) continue;
                    // true admits any extra member and false refuses the first one. A schema is
                    // applied to each extra member's value.
                    if (a.is_boolean())
                        fault = a.get<bool>() ? "" : at + ": unexpected member " + m.key();
                    else
                        fault = Check(a, m.value(), at + "/" + m.key());
                }
            } else if (k == "items") {
                // "items" is treated as one schema that every element must satisfy.
                for (size_t i = 0; v.is_array() && i < v.size() && fault.empty(); ++i)
                    fault = Check(a, v[i], at + "/" + std::to_string(i));
            } else if (k == "minItems" || k == "maxItems") {
                if (v.is_array() &&
                    (k == "minItems" ? v.size() < a.get<size_t>() : v.size() > a.get<size_t>()))
                    fault = at + ": " + std::to_string(v.size()) + " items, " + k + " " + a.dump();
            } else if (k == "minimum" || k == "maximum") {
                if (v.is_number() && (k == "minimum" ? v.get<double>() < a.get<double>()
                                                     : v.get<double>() > a.get<double>()))
                    fault = at + ": " + v.dump() + " beyond " + k + " " + a.dump();
            } else if (k == "minLength") {
                // The length counted is in bytes of the string, so a two-byte UTF-8 letter counts
                // twice.
                if (v.is_string() && v.get<std::string>().size() < a.get<size_t>())
                    fault = at + ": shorter than " + a.dump();
            } else if (k == "pattern") {
                // regex_search matches anywhere in the string unless the pattern anchors itself
                // with ^ and $. The pattern is compiled anew on each check.
                if (v.is_string() &&
                    !std::regex_search(v.get<std::string>(), std::regex(a.get<std::string>())))
                    fault = at + ": " + v.dump() + " does not match " + a.dump();
            } else if (k == "oneOf" || k == "anyOf") {
                int matches = 0;
                // Every alternative is tried, with no early exit. oneOf needs exactly one match
                // and anyOf at least one; two matching subschemas give "2 of the oneOf match".
                for (const json& sub : a) matches += Check(sub, v, at).empty() ? 1 : 0;
                if (k == "oneOf" ? matches != 1 : matches == 0)
                    fault = at + ": " + std::to_string(matches) + " of the " + k + " match";
            } else {
                // Refusing unknown keywords keeps a schema from passing on keywords the validator
                // does not implement.
                return at + ": unsupported keyword " + k;
            }
            if (!fault.empty()) return fault;
        }
        return "";
    }

    const json& root_;
};

// "" when `text` is JSON and valid against `schema`.
inline std::string ValidateText(const json& schema, const std::string& text) {
    // With no callback and exceptions off, bad text yields a discarded value rather than a throw.
    const json v = json::parse(text, nullptr, false);
    if (v.is_discarded()) return "not JSON: " + text;
    const std::string fault = SchemaValidator(schema).Check(v);
    // The whole checked text is appended so that a failing test shows what was refused.
    return fault.empty() ? "" : fault + " in " + text;
}

}  // namespace lq::bridge::test
