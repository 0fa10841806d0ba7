// The bridge's JSON: what it writes for the program's texts and numbers, and
// what the strict reader accepts from the network and what it refuses.
#include "bridge/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "data/text1252.h"

namespace lq::bridge {
namespace {

TEST(JsonWrite, ProgramTextsBecomeEscapedUtf8) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"TIMEOUT! \nNO DATA RECEIVED! ", R"("TIMEOUT! \nNO DATA RECEIVED! ")"},
        {"a\"b\\c\td\r", R"("a\"b\\c\td\r")"},
        {std::string("x\x01y", 3), R"("x\u0001y")"},
        // Windows-1252: Latin-1 letters, the euro sign and an unassigned byte.
        {"Voulez-vous envoyer les param\xE8tres par d\xE9"
         "faut",
         "\"Voulez-vous envoyer les param\xC3\xA8tres par d\xC3\xA9"
         "faut\""},
        {"\x80 \x81", "\"\xE2\x82\xAC \xEF\xBF\xBD\""},
        {"\xBF"
         "Desea",
         "\"\xC2\xBF"
         "Desea\""},
    };
    for (const Case& c : cases) {
        const std::string text = WriteJson(ProgramText(c.in));
        EXPECT_EQ(text, c.out);
        // What is written reads back as the UTF-8 of the text.
        Json v;
        std::string error;
        ASSERT_TRUE(ReadJson(text, v, error)) << error;
        EXPECT_EQ(v.get<std::string>(), Cp1252ToUtf8(c.in));
    }
}

TEST(JsonWrite, MembersInTheOrderGivenAndNumbersReadBackExactly) {
    Json j = Json::object();
    j["z"] = 1;
    j["a"] = Json::array({true, nullptr});
    j["nan"] = std::nan("");
    EXPECT_EQ(WriteJson(j), R"({"z":1,"a":[true,null],"nan":null})");
    for (double d : {0.0, 390.5882352941176, 1e-7, 123456789.125, -2.5, 5000.0}) {
        Json v;
        std::string error;
        ASSERT_TRUE(ReadJson(WriteJson(Json(d)), v, error)) << d;
        EXPECT_EQ(v.get<double>(), d);
    }
    // A string that holds invalid UTF-8 cannot stop the writer.
    EXPECT_EQ(WriteJson(Json(std::string("a\xFF"))), "\"a\xEF\xBF\xBD\"");
}

TEST(JsonRead, AcceptsStrictJson) {
    Json v;
    std::string error;
    ASSERT_TRUE(ReadJson(
        R"( {"id":"a\u00e9\ud83d\ude00","n":-0.5e+2,"l":[1,2,{"x":null}],"t":true} )", v, error))
        << error;
    EXPECT_EQ(v["id"], "a\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(v["n"].get<double>(), -50);
    EXPECT_EQ(v["l"].size(), 3u);
    EXPECT_TRUE(v["l"][2]["x"].is_null());
    // The same key in different objects is no repetition.
    EXPECT_TRUE(ReadJson(R"({"a":{"a":1},"b":[{"a":1},{"a":2}]})", v, error)) << error;
}

TEST(JsonRead, RefusesMalformedTextAndSaysWhere) {
    const char* bad[] = {
        "",          "   ",     "{",          "{\"a\":}",    "{\"a\" 1}",   "{a:1}",
        "[1,]",      "[1 2]",   "{\"a\":1,}", "01",          "1.",          ".5",
        "-",         "1e",      "+1",         "tru",         "nul",         "\"abc",
        "\"a\x01\"", "\"\\x\"", "\"\\u12\"",  "\"\\ud800\"", "\"\\udc00\"", "{} {}",
        "NaN",       "'a'",
    };
    for (const char* text : bad) {
        Json v;
        std::string error;
        EXPECT_FALSE(ReadJson(text, v, error)) << text;
        EXPECT_NE(error.find("at byte"), std::string::npos) << text << " -> " << error;
    }
}

TEST(JsonRead, RefusesWhatALenientReaderWouldTake) {
    struct Case {
        std::string text;
        const char* says;
    };
    const Case cases[] = {
        // Invalid UTF-8 in a value and in a key: a stray continuation byte, a
        // byte that never occurs, an overlong form, an encoded surrogate, a
        // sequence cut short.
        {"{\"id\":\"a\x80\"}", "invalid UTF-8"},
        {"{\"id\":\"\xFF\"}", "invalid UTF-8"},
        {"{\"id\":\"\xC0\xAF\"}", "invalid UTF-8"},
        {"{\"id\":\"\xED\xA0\x80\"}", "invalid UTF-8"},
        {"{\"id\":\"\xE2\x82\"}", "invalid UTF-8"},
        {"{\"\xFE\":1}", "invalid UTF-8"},
        // A key twice, at the top, inside an object, inside an array's object.
        {R"({"id":1,"id":2})", "key 'id' given twice"},
        {R"({"c":{"p":{"POWER":800,"POWER":900}}})", "key 'POWER' given twice"},
        {R"({"t":[[1],{"x":1,"y":2,"x":3}]})", "key 'x' given twice"},
        // Too deep, in arrays and in objects.
        {std::string(9, '[') + std::string(9, ']'), "nesting deeper than 8"},
        {R"({"a":{"a":{"a":{"a":{"a":{"a":{"a":{"a":{}}}}}}}}})", "nesting deeper than 8"},
        {std::string(100000, '['), "nesting deeper than 8"},
        {"1e999", "number overflow"},
    };
    for (const Case& c : cases) {
        Json v;
        std::string error;
        EXPECT_FALSE(ReadJson(c.text, v, error)) << c.text;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.text << " -> " << error;
        // The error text never carries the refused bytes.
        for (unsigned char ch : error) EXPECT_LT(ch, 0x80) << error;
    }
    Json v;
    std::string error;
    EXPECT_TRUE(ReadJson(std::string(8, '[') + std::string(8, ']'), v, error)) << error;
}

TEST(JsonRead, WholeNumbersOnlyWrittenAsIntegers) {
    Json v;
    std::string error;
    ASSERT_TRUE(
        ReadJson("[0, 65535, 65536, -1, 1.5, 800.0, 8e2, \"7\", true, null, 18446744073709551615]",
                 v, error));
    const bool expected[] = {true,  true,  false, false, false, false,
                             false, false, false, false, false};
    ASSERT_EQ(v.size(), std::size(expected));
    for (size_t i = 0; i < v.size(); ++i)
        EXPECT_EQ(IsWholeNumber(v[i], 0, 65535), expected[i]) << v[i].dump();
    EXPECT_TRUE(IsWholeNumber(v[3], -1, 0));
}

TEST(JsonRead, ShownNamesAreShortPrintableAscii) {
    EXPECT_EQ(ShownName("POWER"), "POWER");
    EXPECT_EQ(ShownName("a\xC3\xA9\n"), "a???");
    EXPECT_EQ(ShownName(std::string(50, 'k')), std::string(40, 'k') + "...");
}

}  // namespace
}  // namespace lq::bridge
