/*
 * Turns the bridge's data into the JSON it publishes and checks incoming command payloads.
 * ParseCommand enforces the order: size, JSON parse, object check, id, allowed members per command
 * kind, the eeprom flag, then for send exactly one source of configuration. That source is a
 * config object checked by ConfigFromJson or a parameter file's text checked by
 * ConfigFromFileText. Every failure returns false and leaves one message in error. Texts from the
 * program pass through ProgramText before they enter JSON, and WriteJson gives the final strings.
 */
#include "bridge/messages.h"

#include <cstdio>
#include <ctime>

#include "data/paramfile_load.h"

namespace lq::bridge {
namespace {

// The longest string id accepted, in bytes, as the error text of ReadId says.
constexpr size_t kMaxIdLength = 256;
// The largest integer a double holds exactly: what any JSON reader takes back.
constexpr int64_t kMaxExactInteger = 9007199254740991LL;

// Returns nullptr when the key is absent, so callers tell "missing" from any value.
const Json* Find(const Json& object, std::string_view key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// An absent id leaves id as it was; ParseCommand has reset it to null by then. A string of 300
// bytes or a whole number above 2^53 − 1 is refused.
bool ReadId(const Json& v, Json& id, std::string& error) {
    const Json* given = Find(v, "id");
    if (!given) return true;
    if ((given->is_string() && given->get_ref<const std::string&>().size() <= kMaxIdLength) ||
        IsWholeNumber(*given, -kMaxExactInteger, kMaxExactInteger)) {
        id = *given;
        return true;
    }
    error = "id must be a string of at most 256 bytes or a whole number";
    return false;
}

// An absent key keeps out at its default; 1 or "true" is refused, as only a JSON boolean counts.
bool ReadBool(const Json& v, const char* key, bool& out, std::string& error) {
    const Json* b = Find(v, key);
    if (!b) return true;
    if (!b->is_boolean()) {
        error = std::string(key) + " must be true or false";
        return false;
    }
    out = b->get<bool>();
    return true;
}

// Compares by content, so the key must match one of the names exactly, case included.
bool KnownKey(const std::string& key, std::initializer_list<const char*> keys) {
    for (const char* k : keys)
        if (key == k) return true;
    return false;
}

// A command has no operator to ask the panel's questions: `force` answers
// them, and without it the question is the error.
bool ConfigFromFileText(const std::string& text, bool force, Command& cmd, std::string& error) {
    // An unreadable text fails even with force. Each later check is a question that force answers
    // yes: not a parameter file, a version mismatch, items left at their defaults.
    ParameterFileLoad f = LoadParameterText(text);
    if (f.readResult < 0) {
        error = "the parameter file text cannot be read";
        return false;
    }
    if (!force && !f.isParameterFile) {
        error = kTextNotParameterFile;
        return false;
    }
    if (!force && !f.versionMatches) {
        error = kTextVersionMismatch;
        return false;
    }
    // Defaults and an emptied teach table must not reach a sensor unnoticed.
    if (const std::vector<std::string> items = DefaultedItems(f); !force && !items.empty()) {
        error = "the file was not read whole; these items would be sent as their defaults:";
        // Items "A" and "B" give "...defaults: A, B (force sends it anyway)".
        for (size_t i = 0; i < items.size(); ++i) error += (i == 0 ? " " : ", ") + items[i];
        error += " (force sends it anyway)";
        return false;
    }
    cmd.para = f.para;
    cmd.teach = f.teach;
    // The load's reports go back to the requester in the reply's messages.
    if (!f.paraReport.empty()) cmd.messages.push_back(std::move(f.paraReport));
    if (!f.teachReport.empty()) cmd.messages.push_back(std::move(f.teachReport));
    cmd.hasConfig = true;
    return true;
}

}  // namespace

Json StatusOnlineValue(const SensorIdentity& id, const std::string& address) {
    Json j = Json::object();
    j["status"] = "online";
    j["model"] = ProgramText(id.model);
    j["firmware"] = ProgramText(id.firmware);
    j["name"] = ProgramText(id.name);
    j["serial"] = id.serial;
    j["address"] = ProgramText(address);
    return j;
}

std::string StatusOnline(const SensorIdentity& id, const std::string& address) {
    return WriteJson(StatusOnlineValue(id, address));
}

std::string StatusOffline(std::string_view reason) {
    Json j = Json::object();
    j["status"] = "offline";
    j["reason"] = ProgramText(reason);
    return WriteJson(j);
}

// Example: 1.5 seconds gives whole second 1 and 500 ms, "1970-01-01T00:00:01.500Z". The
// milliseconds are truncated, and the clamps hold them within 000..999 whatever the subtraction
// yields.
std::string LiveJson(const LiveRecord& r, double unixSeconds) {
    const time_t secs = static_cast<time_t>(unixSeconds);
    int ms = static_cast<int>((unixSeconds - static_cast<double>(secs)) * 1000.0);
    if (ms < 0) ms = 0;
    if (ms > 999) ms = 999;
    tm utc{};
    gmtime_r(&secs, &utc);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, ms);
    Json j = Json::object();
    j["time"] = stamp;
    j["R"] = r.R();
    j["G"] = r.G();
    j["B"] = r.B();
    j["X"] = r.X();
    j["Y"] = r.Y();
    j["INT"] = r.INT();
    j["C-No"] = r.ColorNo();
    return WriteJson(j);
}

// Writes parameters by name and only the first kSensorTeachVectors vectors of the teach table, the
// count ConfigFromJson reads back.
Json ConfigValue(const ParaBlock& para, const TeachTable& teach) {
    Json parameters = Json::object();
    for (int i = 0; i < kParaWords; ++i) parameters[ParaName(i)] = para[i];
    Json vectors = Json::array();
    for (int v = 0; v < kSensorTeachVectors; ++v) {
        Json words = Json::array();
        for (int k = 0; k < kTeachWords; ++k) words.push_back(teach[v][k]);
        vectors.push_back(std::move(words));
    }
    Json j = Json::object();
    j["parameters"] = std::move(parameters);
    j["teach"] = std::move(vectors);
    return j;
}

std::string ConfigJson(const ParaBlock& para, const TeachTable& teach) {
    return WriteJson(ConfigValue(para, teach));
}

// Checks go into copies, so a failure leaves para and teach unchanged. newTeach starts from teach,
// which keeps the vectors past kSensorTeachVectors. Every parameter word must be present.
bool ConfigFromJson(const Json& v, ParaBlock& para, TeachTable& teach, std::string& error) {
    if (!v.is_object()) {
        error = "config must be an object with parameters and teach";
        return false;
    }
    const Json* p = Find(v, "parameters");
    const Json* t = Find(v, "teach");
    if (!p || !p->is_object()) {
        error = "config.parameters must be an object";
        return false;
    }
    if (!t || !t->is_array() || t->size() != kSensorTeachVectors) {
        error = "config.teach must be an array of 32 teach vectors";
        return false;
    }
    ParaBlock newPara;
    TeachTable newTeach = teach;
    for (const auto& m : p->items()) {
        bool known = false;
        // Unknown names are checked before missing ones, so a misspelt name is reported as unknown
        // rather than as the absence of the right one.
        for (int i = 0; i < kParaWords; ++i) known = known || m.key() == ParaName(i);
        if (!known) {
            error = "unknown parameter '" + ShownName(m.key()) + "'";
            return false;
        }
    }
    for (int i = 0; i < kParaWords; ++i) {
        const Json* word = Find(*p, ParaName(i));
        if (!word || !IsWholeNumber(*word, 0, 65535)) {
            error = "parameter '" + std::string(ParaName(i)) +
                    "' must be a whole number from 0 to 65535";
            return false;
        }
        newPara[i] = word->get<uint16_t>();
    }
    for (int vi = 0; vi < kSensorTeachVectors; ++vi) {
        const Json& vec = (*t)[static_cast<size_t>(vi)];
        if (!vec.is_array() || vec.size() != kTeachWords) {
            error = "teach vector " + std::to_string(vi) + " must be an array of 8 words";
            return false;
        }
        for (int k = 0; k < kTeachWords; ++k) {
            const Json& word = vec[static_cast<size_t>(k)];
            if (!IsWholeNumber(word, 0, 65535)) {
                error = "teach vector " + std::to_string(vi) + " word " + std::to_string(k) +
                        " must be a whole number from 0 to 65535";
                return false;
            }
            newTeach[vi][k] = word.get<uint16_t>();
        }
    }
    para = newPara;
    teach = newTeach;
    return true;
}

// A name must match CommandName's text exactly; on false, kind is left unchanged.
bool CommandFromName(std::string_view name, CommandKind& kind) {
    for (CommandKind k :
         {CommandKind::Get, CommandKind::Send, CommandKind::Freq, CommandKind::Identify}) {
        if (name == CommandName(k)) {
            kind = k;
            return true;
        }
    }
    return false;
}

const char* CommandName(CommandKind kind) {
    switch (kind) {
        case CommandKind::Get:
            return "get";
        case CommandKind::Send:
            return "send";
        case CommandKind::Freq:
            return "freq";
        case CommandKind::Identify:
            return "identify";
    }
    return "?";
}

// cmd is reset first, so nothing from an earlier command survives a failure. An empty payload
// means all defaults except for send, which must carry a configuration. Send allows id, eeprom,
// config, file and force; get allows id and eeprom; freq and identify allow only id.
bool ParseCommand(CommandKind kind, std::string_view payload, Command& cmd, std::string& error) {
    cmd = Command{};
    cmd.kind = kind;
    if (payload.size() > kMaxCommandPayload) {
        error = "payload of " + std::to_string(payload.size()) + " bytes is larger than the " +
                std::to_string(kMaxCommandPayload) + " bytes a command may have";
        return false;
    }
    Json v;
    if (payload.empty() && kind != CommandKind::Send) {
        v = Json::object();  // nothing to say: all defaults
    } else if (!ReadJson(payload, v, error)) {
        error = "payload is not JSON: " + error;
        return false;
    }
    if (!v.is_object()) {
        error = "payload must be a JSON object";
        return false;
    }
    // The id is read before the member check, so the error reply can still carry it.
    if (!ReadId(v, cmd.id, error)) return false;
    for (const auto& m : v.items()) {
        const bool ok = kind == CommandKind::Send
                            ? KnownKey(m.key(), {"id", "eeprom", "config", "file", "force"})
                        : kind == CommandKind::Get ? KnownKey(m.key(), {"id", "eeprom"})
                                                   : KnownKey(m.key(), {"id"});
        if (!ok) {
            error = "unknown member '" + ShownName(m.key()) + "' for " + CommandName(kind);
            return false;
        }
    }
    if (!ReadBool(v, "eeprom", cmd.eeprom, error)) return false;
    if (kind != CommandKind::Send) return true;

    bool force = false;
    // force only matters for file; with config it is read and ignored.
    if (!ReadBool(v, "force", force, error)) return false;
    const Json* config = Find(v, "config");
    const Json* file = Find(v, "file");
    // Both members, or neither, is the same error.
    if ((config != nullptr) == (file != nullptr)) {
        error =
            "send needs exactly one of config (the JSON of config) and file (a parameter file's "
            "text)";
        return false;
    }
    if (config) {
        if (!ConfigFromJson(*config, cmd.para, cmd.teach, error)) return false;
        cmd.hasConfig = true;
        return true;
    }
    if (!file->is_string()) {
        error = "file must be the text of a parameter file";
        return false;
    }
    return ConfigFromFileText(file->get_ref<const std::string&>(), force, cmd, error);
}

// The extra members are written after the fixed ones, so an extra member named like one of them
// replaces it.
std::string ReplyJson(const Json& id, std::string_view command, std::string_view result,
                      const std::vector<std::string>& messages, const Json& extra) {
    Json j = Json::object();
    j["id"] = id;
    j["command"] = ProgramText(command);
    j["result"] = ProgramText(result);
    Json texts = Json::array();
    for (const std::string& m : messages) texts.push_back(ProgramText(m));
    j["messages"] = std::move(texts);
    for (const auto& m : extra.items()) j[m.key()] = m.value();
    return WriteJson(j);
}

}  // namespace lq::bridge
