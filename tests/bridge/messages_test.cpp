// What the bridge publishes and how it reads commands: the configuration's
// JSON round trip, and every way a command payload can be wrong.
#include "bridge/messages.h"

#include <gtest/gtest.h>

#include <string>

#include "data/paramfile_doc.h"

namespace lq::bridge {
namespace {

// Word i holds 100 + 7i, so every word differs. Word 0 is set to 65535, the uint16_t maximum, and
// the config shows it as "POWER":65535, the text the malformed-payload cases replace.
ParaBlock SomePara() {
    ParaBlock p;
    for (int i = 0; i < kParaWords; ++i) p[i] = static_cast<uint16_t>(100 + i * 7);
    p[0] = 65535;
    return p;
}

// t[v][k] = 8v + k makes every word distinct; vector 3 word 2 is 26, for example. Vector 0 is
// [0,1,...,7], the text the malformed-payload cases look for.
TeachTable SomeTeach() {
    TeachTable t;
    for (int v = 0; v < kTeachVectors; ++v)
        for (int k = 0; k < kTeachWords; ++k) t[v][k] = static_cast<uint16_t>(v * 8 + k);
    return t;
}

TEST(ConfigJson, RoundTripKeepsEveryWordAndLeavesTheUpperVectors) {
    const ParaBlock p = SomePara();
    const TeachTable t = SomeTeach();
    Json v;
    std::string error;
    ASSERT_TRUE(ReadJson(ConfigJson(p, t), v, error)) << error;
    EXPECT_EQ(v["parameters"]["POWER"], 65535);
    ParaBlock p2;
    TeachTable t2;
    // Vector 40 is preset to 9 so that the check below can tell ConfigFromJson left it alone. Only
    // the first kSensorTeachVectors vectors are compared with the sent table.
    for (int k = 0; k < kTeachWords; ++k) t2[40][k] = 9;
    ASSERT_TRUE(ConfigFromJson(v, p2, t2, error)) << error;
    EXPECT_EQ(p2.w, p.w);
    for (int i = 0; i < kSensorTeachVectors; ++i) EXPECT_EQ(t2[i].w, t[i].w) << i;
    EXPECT_EQ(t2[40][0], 9);  // never sent to the sensor, never touched
}

TEST(LiveJson, RecordFieldsAndUtcTime) {
    LiveRecord r;
    // The negative Y shows the words are signed. Word 6 (0) has no field in the output, and word 7
    // (3) is written as "C-No".
    const int16_t words[] = {100, 200, 300, 1500, -20, 4000, 0, 3};
    for (int i = 0; i < 8; ++i) r.w[static_cast<size_t>(i)] = words[i];
    // The .25 of the epoch-seconds time comes out as .250 milliseconds with a Z suffix.
    EXPECT_EQ(
        LiveJson(r, 1765470013.25),
        R"({"time":"2025-12-11T16:20:13.250Z","R":100,"G":200,"B":300,"X":1500,"Y":-20,"INT":4000,"C-No":3})");
}

TEST(StatusJson, OnlineAndOffline) {
    SensorIdentity id;
    id.model = "LUMIQUAD QX V1.";
    id.firmware = "LUMIQUAD QX V1.5.7 ABC";
    // The name's Windows-1252 byte E9 is written as UTF-8 C3 A9, and the serial is written as a
    // bare number.
    id.name = "N\xE9";
    id.serial = 65535;
    EXPECT_EQ(StatusOnline(id, "tcp 127.0.0.1:5000"),
              "{\"status\":\"online\",\"model\":\"LUMIQUAD QX V1.\",\"firmware\":\"LUMIQUAD QX "
              "V1.5.7 ABC\","
              "\"name\":\"N\xC3\xA9\",\"serial\":65535,\"address\":\"tcp 127.0.0.1:5000\"}");
    EXPECT_EQ(StatusOffline("TIMEOUT! \nNO DATA"),
              R"({"status":"offline","reason":"TIMEOUT! \nNO DATA"})");
}

TEST(Commands, WellFormedPayloads) {
    Command c;
    std::string error;
    // For get an empty payload is accepted, leaving the id null and eeprom false; for send the
    // same empty payload is refused as not JSON.
    ASSERT_TRUE(ParseCommand(CommandKind::Get, "", c, error)) << error;
    EXPECT_EQ(WriteJson(c.id), "null");
    EXPECT_FALSE(c.eeprom);
    ASSERT_TRUE(ParseCommand(CommandKind::Get, R"({"id":"g-1","eeprom":true})", c, error)) << error;
    EXPECT_EQ(WriteJson(c.id), "\"g-1\"");
    EXPECT_TRUE(c.eeprom);
    // A whole-number id is kept as a number, while 1.5 is refused below.
    ASSERT_TRUE(ParseCommand(CommandKind::Freq, R"({"id":42})", c, error)) << error;
    EXPECT_EQ(WriteJson(c.id), "42");

    const std::string config = ConfigJson(SomePara(), SomeTeach());
    ASSERT_TRUE(ParseCommand(CommandKind::Send,
                             R"({"id":"s","eeprom":true,"config":)" + config + "}", c, error))
        << error;
    EXPECT_TRUE(c.hasConfig);
    EXPECT_TRUE(c.eeprom);
    EXPECT_EQ(c.para.w, SomePara().w);

    // A parameter file's text, as the program writes it.
    Json file = Json::object();
    // The parameter file's text, passed through ProgramText as a string member, is parsed into the
    // same para and teach words, and a file read whole adds no messages.
    file["file"] = ProgramText(FormatParameterFile(SomePara(), SomeTeach()));
    ASSERT_TRUE(ParseCommand(CommandKind::Send, WriteJson(file), c, error)) << error;
    EXPECT_EQ(c.para.w, SomePara().w);
    EXPECT_EQ(c.teach[31].w, SomeTeach()[31].w);
    EXPECT_TRUE(c.messages.empty());
}

TEST(Commands, ParameterFileWithGapsIsSentOnlyWhenForcedAndSaysSo) {
    Command c;
    std::string error;
    // The file has its header but only one parameter, so every other item would fall back to its
    // default.
    const std::string text =
        "[GENERAL INFO]\r\nFILE TYPE: = \"Parameter File\"\r\nKELVO VERSION: = \"LUMIQUAD TALVERN "
        "Kelvo V1.2\"\r\n"
        "[PARAMETER]\r\nPOWER = 321\r\n";
    // Not read whole: refused with the items, unless forced.
    Json refused = Json::object();
    refused["file"] = ProgramText(text);
    EXPECT_FALSE(ParseCommand(CommandKind::Send, WriteJson(refused), c, error));
    // The error must begin with this fixed text naming the defaulted items, starting with POWER
    // MODE and AVERAGE.
    EXPECT_EQ(error.rfind("the file was not read whole; these items would be sent as their "
                          "defaults: POWER MODE, AVERAGE,",
                          0),
              0u)
        << error;
    EXPECT_NE(error.find("TEACH VECTOR 63 (force sends it anyway)"), std::string::npos) << error;
    Json file = Json::object();
    file["file"] = ProgramText(text);
    file["force"] = true;
    // With force the same file is taken: POWER is 321, and two messages follow, the parameter
    // report first and the teach report second.
    ASSERT_TRUE(ParseCommand(CommandKind::Send, WriteJson(file), c, error)) << error;
    EXPECT_EQ(c.para[POWER], 321);
    ASSERT_EQ(c.messages.size(), 2u);
    EXPECT_EQ(c.messages[0].rfind(kParaReportHeading, 0), 0u);
    EXPECT_EQ(c.messages[1].rfind(kTeachReportHeading, 0), 0u);
}

// One refused payload: the command kind, the payload text, a piece the error must contain, and the
// expected WriteJson of the id after refusal.
struct BadPayload {
    CommandKind kind;
    std::string payload;
    const char* says;
    const char* id;  // the id the reply can still carry
};

TEST(Commands, MalformedPayloadsAreRefusedWithAReason) {
    const std::string config = ConfigJson(SomePara(), SomeTeach());
    // The config with its first `what` replaced by `with`.
    auto changed = [&config](const std::string& what, const std::string& with) {
        std::string c = config;
        return c.replace(c.find(what), what.size(), with);
    };
    const std::string power = "\"POWER\":65535", vector0 = "[0,1,2,3,4,5,6,7]";
    const std::string tooBig = changed(power, "\"POWER\":65536");
    const std::string unknown = changed("\"POWER\"", "\"POWAR\"");
    const std::string shortTeach = changed(vector0, "[0,1,2,3,4,5,6]");
    // Renaming GAIN is reported as an unknown parameter 'gain' rather than as a missing GAIN.
    const std::string missing = changed("\"GAIN\":", "\"gain\":");
    const std::string fraction = changed(power, "\"POWER\":800.5");
    // 800.0 and 8e2 are whole in value but not written as integers, so both are refused as POWER.
    const std::string fractionZero = changed(power, "\"POWER\":800.0");
    const std::string exponent = changed(power, "\"POWER\":8e2");
    const std::string teachFraction = changed(vector0, "[0,1,2,3,4,5,6,7.5]");
    // A key twice at each level of a send: the payload, config, parameters,
    // and an object where a teach vector belongs.
    const std::string twiceParameter = changed(power, "\"POWER\":800,\"POWER\":900");
    std::string twiceConfig = config;
    // Inserting before the config's closing brace adds a second "teach" member to the config
    // object.
    twiceConfig.insert(twiceConfig.size() - 1, ",\"teach\":[]");
    const std::string twiceInTeach = changed(vector0, "{\"a\":1,\"a\":2}");
    // Payloads the strict reader refuses (a repeated key, invalid UTF-8, deep nesting, excess
    // size) leave the id null even when one was given. A payload refused after reading keeps its
    // id, unless the id itself is invalid.
    const BadPayload cases[] = {
        {CommandKind::Get, "get please", "payload is not JSON", "null"},
        {CommandKind::Get, "[1]", "payload must be a JSON object", "null"},
        {CommandKind::Get, R"({"id":"x","eeprom":"yes"})", "eeprom must be true or false", "\"x\""},
        {CommandKind::Get, R"({"id":"x","store":true})", "unknown member 'store' for get", "\"x\""},
        {CommandKind::Freq, R"({"id":[1]})", "id must be a string", "null"},
        {CommandKind::Freq, R"({"id":1.5})", "id must be a string", "null"},
        {CommandKind::Freq, R"({"id":"f","eeprom":true})", "unknown member 'eeprom' for freq",
         "\"f\""},
        {CommandKind::Send, "", "payload is not JSON", "null"},
        {CommandKind::Send, R"({"id":"s"})", "exactly one of config", "\"s\""},
        {CommandKind::Send, R"({"id":"s","config":{},"file":""})", "exactly one of config",
         "\"s\""},
        {CommandKind::Send, R"({"id":"s","config":[]})", "config must be an object", "\"s\""},
        {CommandKind::Send, R"({"id":"s","config":{"parameters":{}}})",
         "config.teach must be an array", "\"s\""},
        {CommandKind::Send, R"({"id":"s","config":)" + tooBig + "}",
         "parameter 'POWER' must be a whole number", "\"s\""},
        {CommandKind::Send, R"({"id":"s","config":)" + unknown + "}", "unknown parameter 'POWAR'",
         "\"s\""},
        {CommandKind::Send, R"({"id":"s","config":)" + missing + "}", "unknown parameter 'gain'",
         "\"s\""},
        {CommandKind::Send, R"({"id":"s","config":)" + shortTeach + "}",
         "teach vector 0 must be an array of 8", "\"s\""},
        {CommandKind::Send, R"({"id":"s","config":)" + fraction + "}",
         "parameter 'POWER' must be a whole number", "\"s\""},
        {CommandKind::Send, R"({"id":"s","config":)" + fractionZero + "}",
         "parameter 'POWER' must be a whole number", "\"s\""},
        {CommandKind::Send, R"({"id":"s","config":)" + exponent + "}",
         "parameter 'POWER' must be a whole number", "\"s\""},
        {CommandKind::Send, R"({"id":"s","config":)" + teachFraction + "}",
         "teach vector 0 word 7 must be a whole number", "\"s\""},
        {CommandKind::Send, R"({"id":"s","eeprom":false,"eeprom":true,"config":)" + config + "}",
         "key 'eeprom' given twice", "null"},
        {CommandKind::Send, R"({"id":"s","config":)" + twiceConfig + "}", "key 'teach' given twice",
         "null"},
        {CommandKind::Send, R"({"id":"s","config":)" + twiceParameter + "}",
         "key 'POWER' given twice", "null"},
        {CommandKind::Send, R"({"id":"s","config":)" + twiceInTeach + "}", "key 'a' given twice",
         "null"},
        {CommandKind::Get, "{\"id\":\"g\xC3\"}", "payload is not JSON: invalid UTF-8", "null"},
        {CommandKind::Get, "{\"id\":\"ok\",\"\xFF\":1}", "invalid UTF-8", "null"},
        {CommandKind::Identify, R"({"id":[[[[[[[[[]]]]]]]]]})", "nesting deeper", "null"},
        {CommandKind::Freq, std::string(kMaxCommandPayload + 1, ' '), "larger than the 262144",
         "null"},
        {CommandKind::Send, R"({"id":"s","file":17})", "file must be the text of a parameter file",
         "\"s\""},
        {CommandKind::Send, R"({"id":"s","file":"[X]\r\nA = 1\r\n"})",
         "Selected file is not a parameter file! \nDo you want to proceed anyway?", "\"s\""},
        {CommandKind::Send,
         R"({"id":"s","file":"[GENERAL INFO]\r\nFILE TYPE: = \"Parameter File\"\r\n"})",
         "Selected file and kelvo version do not match!", "\"s\""},
    };
    for (const BadPayload& b : cases) {
        Command c;
        std::string error;
        // Every refusal must return false, give a reason, leave the expected id and never set
        // hasConfig.
        EXPECT_FALSE(ParseCommand(b.kind, b.payload, c, error)) << b.payload;
        EXPECT_NE(error.find(b.says), std::string::npos) << b.payload << " -> " << error;
        EXPECT_EQ(WriteJson(c.id), b.id) << b.payload;
        EXPECT_FALSE(c.hasConfig) << b.payload;
    }
}

TEST(Commands, ForceTakesAFileOfAnotherKind) {
    Command c;
    std::string error;
    // With force, a file lacking the "[GENERAL INFO]" header, otherwise refused as not a parameter
    // file, is read for its parameters.
    ASSERT_TRUE(ParseCommand(CommandKind::Send,
                             R"({"file":"[PARAMETER]\r\nPOWER = 9\r\n","force":true})", c, error))
        << error;
    EXPECT_EQ(c.para[POWER], 9);
}

TEST(Replies, CarryIdResultMessagesAndExtras) {
    // The members come in a fixed order (id, command, result, messages), followed by the extras. A
    // nullptr id is written as null.
    EXPECT_EQ(ReplyJson(Json("a"), "freq", "ok", {}, {{"frequency", 5}}),
              R"({"id":"a","command":"freq","result":"ok","messages":[],"frequency":5})");
    EXPECT_EQ(ReplyJson(nullptr, "get", "failed", {"TIMEOUT! \n"}),
              R"({"id":null,"command":"get","result":"failed","messages":["TIMEOUT! \n"]})");
}

}  // namespace
}  // namespace lq::bridge
