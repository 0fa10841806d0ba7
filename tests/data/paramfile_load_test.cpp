// The parameter-file loader: what each front end decides from must say
// exactly what the file is and which items fell back to default.
#include "data/paramfile_load.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/paramfile_doc.h"

namespace lq {
namespace {

// Only the first match is replaced. If from is not found, the text comes back unchanged.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST(ParameterFileLoad, JudgesTheFileAndNamesWhatFellBack) {
    ParaBlock p;
    TeachTable t;
    LoadDefaultParaValues(p, t, 1);
    // POWER and teach[5][0] are set away from their defaults so that loaded values can be told
    // from default ones.
    p[POWER] = 900;
    t[5][0] = 1234;
    const std::string whole = FormatParameterFile(p, t);

    struct Case {
        const char* name;
        std::string text;
        bool isParameterFile, versionMatches;
        std::vector<int> paraDefaulted, teachDefaulted;
    };
    // Each case breaks one thing: the file type text, the version text, one integer, or a section
    // name. Renaming TEACH VECTOR 7 leaves vector 7 missing, so it is listed as defaulted.
    const Case cases[] = {
        {"whole", whole, true, true, {}, {}},
        {"other type", Replace(whole, "Parameter File", "Settings File"), false, true, {}, {}},
        {"other version", Replace(whole, "Kelvo V1.2", "Kelvo V1.1"), true, false, {}, {}},
        {"a word not an integer",
         Replace(whole, "POWER = 900", "POWER = strong"),
         true,
         true,
         {POWER},
         {}},
        {"a teach vector cut short",
         Replace(whole, "[TEACH VECTOR 7]", "[TEACH VECTOR 7x]"),
         true,
         true,
         {},
         {7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParameterFileLoad f = LoadParameterText(c.text);
        ASSERT_TRUE(f.document);
        EXPECT_EQ(f.readResult, 0);
        EXPECT_EQ(f.isParameterFile, c.isParameterFile);
        EXPECT_EQ(f.versionMatches, c.versionMatches);
        EXPECT_EQ(f.paraDefaulted, c.paraDefaulted);
        EXPECT_EQ(f.teachDefaulted, c.teachDefaulted);
        // Whole() holds only when nothing fell back, and each report is non-empty exactly when its
        // list is.
        EXPECT_EQ(f.Whole(), c.paraDefaulted.empty() && c.teachDefaulted.empty());
        EXPECT_EQ(f.paraReport.empty(), c.paraDefaulted.empty());
        EXPECT_EQ(f.teachReport.empty(), c.teachDefaulted.empty());
        // Checked in every case, so none of the edits may disturb vector 5.
        EXPECT_EQ(f.teach[5][0], 1234);
        if (c.paraDefaulted.empty()) {
            EXPECT_EQ(f.para[POWER], 900);
        }
    }
}

// A file that cannot be read gives a negative readResult and a system cause. Every para word and
// every teach vector is listed as defaulted, and the para report starts with its heading.
TEST(ParameterFileLoad, AnUnreadableFileIsJudgedAsTheEmptyDocumentItLeaves) {
    const ParameterFileLoad f = LoadParameterFile("/nonexistent/Parameter.ini");
    ASSERT_TRUE(f.document);
    EXPECT_LT(f.readResult, 0);
    EXPECT_EQ(f.cause.kind, IniFileCause::kSystem);
    EXPECT_FALSE(f.isParameterFile);
    EXPECT_FALSE(f.versionMatches);
    EXPECT_EQ(f.paraDefaulted.size(), static_cast<size_t>(kParaWords));
    EXPECT_EQ(f.teachDefaulted.size(), static_cast<size_t>(kTeachVectors));
    EXPECT_EQ(f.paraReport.rfind(kParaReportHeading, 0), 0u);
}

}  // namespace
}  // namespace lq
