// Feeds arbitrary bytes to the bridge as a command payload: the first byte
// picks the command (get, send, freq, identify), the rest is the payload.
// Whatever the payload, the command is accepted or refused with a reason in
// plain ASCII, and the reply the bridge would publish is JSON that reads back
// with the same id. An accepted configuration survives its JSON round trip,
// and any JSON the strict reader takes is written and read back unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bridge/json.h"
#include "bridge/messages.h"

namespace {

using namespace lq;
using namespace lq::bridge;

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const CommandKind kinds[] = {CommandKind::Get, CommandKind::Send, CommandKind::Freq,
                                 CommandKind::Identify};
    const CommandKind kind = kinds[data[0] & 3];
    const std::string_view payload(reinterpret_cast<const char*>(data + 1), size - 1);

    Command cmd;
    std::string error;
    const bool accepted = ParseCommand(kind, payload, cmd, error);
    if (!accepted) {
        Check(!error.empty() && !cmd.hasConfig);
        for (const unsigned char c : error) Check(c == '\n' || (c >= 0x20 && c < 0x7F));
    }
    Check(cmd.id.is_null() || cmd.id.is_string() || cmd.id.is_number_integer());

    // The reply as the bridge publishes it.
    const std::string reply = ReplyJson(cmd.id, CommandName(kind), accepted ? "ok" : "error",
                                        accepted ? cmd.messages : std::vector<std::string>{error});
    Json back;
    std::string readError;
    Check(ReadJson(reply, back, readError));
    Check(back.is_object() && back["id"] == cmd.id);

    if (accepted && cmd.hasConfig) {
        ParaBlock para;
        TeachTable teach = cmd.teach;
        Json config;
        Check(ReadJson(ConfigJson(cmd.para, cmd.teach), config, readError));
        Check(ConfigFromJson(config, para, teach, readError));
        Check(para.w == cmd.para.w);
        for (int v = 0; v < kSensorTeachVectors; ++v) Check(teach[v].w == cmd.teach[v].w);
    }

    // Whatever the strict reader takes, written again, reads back the same.
    Json any;
    if (ReadJson(payload, any, readError)) {
        Json again;
        Check(ReadJson(WriteJson(any), again, readError));
        Check(again == any);
    }
    return 0;
}
