// Writing and reading parameter files through the file dialogue.
#include "data/paramfile_doc.h"
#include "files_fixture.h"
#include "ui/paramfile.h"
#include "ui/settings.h"

namespace lq {
namespace {

using testing_files::FilesTest;
using testing_files::ReadFile;
using testing_files::Replace;
using testing_files::WriteFile;

// These are the headings that each Attention! report starts with; the names of the failed words or
// vectors follow, one per line.
const std::string kParaHeading =
    "Following parameter could not be read \nand where set to default value:\n\n";
const std::string kTeachHeading =
    "Following teach vectors could not be read \nand where set to default value:\n\n";

// Distinct values in every word, so a fallback can never pass for a value.
void FillDistinct(ParaBlock& p, TeachTable& t) {
    // Parameter word i gets 1000 + i, and teach word j of vector n gets 2000 + 8 * n + j, so
    // vector 5 word 7 is 2047. A word that fell back, or was read from the wrong key, then shows
    // up as a mismatch.
    for (int i = 0; i < kParaWords; ++i) p[i] = static_cast<uint16_t>(1000 + i);
    for (int n = 0; n < kTeachVectors; ++n)
        for (int j = 0; j < kTeachWords; ++j) t[n][j] = static_cast<uint16_t>(2000 + 8 * n + j);
}

class ParamFileTest : public FilesTest {
  protected:
    std::string file = dir / "Parameter.ini";
    // The current parameter file path decides the directory the dialogue opens in; setting it here
    // points every dialogue at the temporary directory.
    void SetUp() override { CopyText(a().s.paraFilePath, dir / "Parameter.ini"); }

    // GET of `text` (written to a file first), with the given answers to questions.
    void ReadText(const std::string& text, std::vector<int> answers = {}) {
        // The file is written first, then the confirm answers are queued, then the dialogue's
        // answer, and GET runs once.
        WriteFile(file, text);
        for (int ans : answers) p().AnswerPopup(ans);
        p().AnswerFileDialog(FILE_SELECT_EXISTING, file);
        ReadParaFromFile(a());
    }
    std::vector<std::string> Reports() {
        std::vector<std::string> out;
        // Only the title Attention! counts as a report. The exact comparison leaves out the
        // ATTENTION! messages about a missing selection or a refused file.
        for (const auto& r : s->PopupsOf("message"))
            if (r.title == "Attention!") out.push_back(r.text);
        return out;
    }
    // This counts the SetCtrlVal calls on SLIDE_POWER, used as a sign that the screen was redrawn
    // after a read.
    int Redraws() { return p().Ctl(a().s.tpAssist, SLIDE_POWER).setCount; }
};

// SEND with defaults must match the golden file byte for byte. Reading it back into zeroed data
// must restore every word with no report and no question, and the chosen file becomes the new
// parameter file path.
TEST_F(ParamFileTest, DefaultsWriteTheReferenceFileAndReadBackWithoutReport) {
    LoadDefaultParaValues(a().para, a().teach, 1);
    const ParaBlock para = a().para;
    const TeachTable teach = a().teach;
    p().AnswerFileDialog(FILE_SELECT_NEW, file);
    SendParaToFile(a());
    ASSERT_EQ(ReadFile(file),
              ReadFile(std::string(LQ_SOURCE_DIR) + "/tests/ui/golden/Parameter_defaults.ini"));

    a().para = ParaBlock{};
    a().teach = TeachTable{};
    p().AnswerFileDialog(FILE_SELECT_EXISTING, file);
    ReadParaFromFile(a());
    EXPECT_EQ(a().para.w, para.w);
    for (int n = 0; n < kTeachVectors; ++n) EXPECT_EQ(a().teach[n].w, teach[n].w) << n;
    EXPECT_TRUE(Reports().empty());
    EXPECT_TRUE(s->PopupsOf("confirm").empty());
    EXPECT_EQ(std::string(a().s.paraFilePath), file);
}

TEST_F(ParamFileTest, DialogueStartsInTheDirectoryOfTheLastFile) {
    // The last file lies in sub, so both the save and the open dialogue start in dir/sub/, with
    // its trailing slash. The default file name stays Parameter.ini rather than Other.ini.
    CopyText(a().s.paraFilePath, dir / "sub/Other.ini");
    p().AnswerFileDialog(FILE_SELECT_CANCELLED, "");
    SendParaToFile(a());
    ASSERT_FALSE(s->PopupsOf("file").empty());
    const PopupRecord f = s->PopupsOf("file").back();
    EXPECT_EQ(f.file.title, "Parameter");
    EXPECT_EQ(f.file.defaultDirectory, dir / "sub/");
    EXPECT_EQ(f.file.defaultFileName, "Parameter.ini");
    EXPECT_EQ(f.file.filter, "*.ini");
    EXPECT_TRUE(f.file.save);
    p().AnswerFileDialog(FILE_SELECT_CANCELLED, "");
    ReadParaFromFile(a());
    EXPECT_FALSE(s->PopupsOf("file").back().file.save);
    EXPECT_EQ(s->PopupsOf("file").back().file.defaultDirectory, dir / "sub/");
}

TEST_F(ParamFileTest, AnUnsetUpperTeachTableIsWrittenAsZerosAndReadsBackCleanly) {
    FillDistinct(a().para, a().teach);
    // Vectors 32 and up are zeroed. The file must still hold every vector up to 63, with CRLF line
    // ends, and zero must read back as a value rather than as a failure.
    for (int n = 32; n < kTeachVectors; ++n) a().teach[n] = TeachVector{};
    p().AnswerFileDialog(FILE_SELECT_NEW, file);
    SendParaToFile(a());
    EXPECT_NE(ReadFile(file).find("[TEACH VECTOR 63]\r\nCELL 0 = 0\r\n"), std::string::npos);
    const TeachTable teach = a().teach;
    a().teach = TeachTable{};
    p().AnswerFileDialog(FILE_SELECT_EXISTING, file);
    ReadParaFromFile(a());
    for (int n = 0; n < kTeachVectors; ++n) EXPECT_EQ(a().teach[n].w, teach[n].w) << n;
    EXPECT_TRUE(Reports().empty());
}

// One edit applied to a file of distinct values: the text to replace, its replacement, and a
// heading the search starts from. Then come the words expected to change and the reports expected.
struct ReadCase {
    const char* name;
    std::string from, to, after;  // one edit of a file of distinct values
    int word;                     // parameter word to check (-1: none)
    uint16_t paraValue;
    int vector, teachWord;  // teach word to check (-1: none)
    uint16_t teachValue;
    std::vector<std::string> reports;
};

class ParamFileReadTest : public ParamFileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ParamFileReadTest, EachKeyTakesItsValueOrItsFallback) {
    const ReadCase& c = GetParam();
    ParaBlock para;
    TeachTable teach;
    FillDistinct(para, teach);
    // Replace acts only on the first match after c.after, so with a vector heading the edit hits
    // that vector's own line.
    const std::string text = Replace(FormatParameterFile(para, teach), c.from, c.to, c.after);
    ReadText(text);
    if (c.word >= 0) {
        EXPECT_EQ(a().para[c.word], c.paraValue);
    }
    if (c.vector >= 0) {
        EXPECT_EQ(a().teach[c.vector][c.teachWord], c.teachValue);
    }
    EXPECT_EQ(Reports(), c.reports);
    // Everything that was not edited was read.
    for (int i = 0; i < kParaWords; ++i) {
        if (i != c.word) {
            EXPECT_EQ(a().para[i], para[i]) << i;
        }
    }
    for (int n = 0; n < kTeachVectors; ++n) {
        for (int j = 0; j < kTeachWords; ++j) {
            if (n != c.vector || j != c.teachWord) {
                EXPECT_EQ(a().teach[n][j], teach[n][j]);
            }
        }
    }
}

// 2047 is 2000 + 40 + 7, vector 5's HOLD; without that line HOLD falls back to 10 and the vector
// is reported. EXTERN TEACH is reported under the name EXTEACH. The values 65536 and -1 give 0 and
// 65535 with no report, so values are cut to 16 bits. By contrast 4294967296, a blank value and
// 0x10 are rejected, reported and replaced by their fallbacks. In the last case 2510 is 2000 + 504
// + 6, vector 63's GROUP.
INSTANTIATE_TEST_SUITE_P(
    Edits, ParamFileReadTest,
    ::testing::Values(
        ReadCase{"HoldOfVector5Missing",
                 "HOLD = 2047\r\n",
                 "",
                 "[TEACH VECTOR 5]",
                 -1,
                 0,
                 5,
                 HOLD,
                 10,
                 {kTeachHeading + "TEACH VECTOR 5\n"}},
        ReadCase{"ExternTeachNotANumber",
                 "EXTERN TEACH = 1009",
                 "EXTERN TEACH = abc",
                 "",
                 EXTERN_TEACH,
                 0,
                 -1,
                 0,
                 0,
                 {kParaHeading + "EXTEACH\n"}},
        ReadCase{"PowerWrapsToZero", "POWER = 1000", "POWER = 65536", "", POWER, 0, -1, 0, 0, {}},
        ReadCase{
            "MinusOneIsTheTopWord", "POWER = 1000", "POWER = -1", "", POWER, 65535, -1, 0, 0, {}},
        ReadCase{"BlankValueFallsBack",
                 "GAIN = 1015",
                 "GAIN =    ",
                 "",
                 GAIN,
                 5,
                 -1,
                 0,
                 0,
                 {kParaHeading + "GAIN\n"}},
        ReadCase{"OutOfIntRangeFallsBack",
                 "INTEGRAL = 1016",
                 "INTEGRAL = 4294967296",
                 "",
                 INTEGRAL,
                 1,
                 -1,
                 0,
                 0,
                 {kParaHeading + "INTEGRAL\n"}},
        ReadCase{"GroupFallsBackToZero",
                 "GROUP = 2510",
                 "GROUP = 0x10",
                 "[TEACH VECTOR 63]",
                 -1,
                 0,
                 63,
                 GROUP,
                 0,
                 {kTeachHeading + "TEACH VECTOR 63\n"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ParamFileTest, SettingsFileReadAsParameterFileAsksOnceThenFallsBackEverywhere) {
    // A settings file is read as a parameter file with the type question accepted. Only that one
    // question is asked, and every word takes its fallback.
    StorePanelSettings(a());
    FillDistinct(a().para, a().teach);
    ReadText(ReadFile(a().s.settingsPath), {1});
    ASSERT_EQ(s->PopupsOf("confirm").size(), 1u);
    EXPECT_EQ(s->PopupsOf("confirm")[0].title, "ATTENTION!");
    EXPECT_EQ(s->PopupsOf("confirm")[0].text,
              "Selected file is not a parameter file! \nDo you want to proceed anyway?");
    std::string paraReport = kParaHeading, teachReport = kTeachHeading;
    for (int i = 0; i < kParaWords; ++i) {
        EXPECT_EQ(a().para[i], FileFallback(i)) << i;
        paraReport += std::string(ParaReportName(i)) + "\n";
    }
    for (int n = 0; n < kTeachVectors; ++n) {
        for (int j = 0; j < kTeachWords; ++j) EXPECT_EQ(a().teach[n][j], TeachFileFallback(j));
        teachReport += "TEACH VECTOR " + std::to_string(n) + "\n";
    }
    // The teach report is its 76-character heading plus one line per vector: 15 characters each
    // for vectors 0 to 9 and 16 for vectors 10 to 63. That gives 76 + 150 + 864 = 1090. The
    // parameter heading has 72 characters, which leaves 342 for the names.
    EXPECT_EQ(paraReport.size(), 414u);
    EXPECT_EQ(teachReport.size(), 1090u);
    EXPECT_EQ(Reports(), (std::vector<std::string>{paraReport, teachReport}));
}

TEST_F(ParamFileTest, CancellingTheDialogueLeavesTheScreenUntouched) {
    FillDistinct(a().para, a().teach);
    const int before = Redraws();
    // A cancelled dialogue and a FILE_SELECT_NEW answer both count as no selection for GET. Each
    // shows No file was selected!, nothing is redrawn and POWER keeps 1000.
    p().AnswerFileDialog(FILE_SELECT_CANCELLED, "");
    ReadParaFromFile(a());
    p().AnswerFileDialog(FILE_SELECT_NEW, dir / "new.ini");  // GET needs an existing file
    ReadParaFromFile(a());
    EXPECT_EQ(Redraws(), before);
    const auto msgs = s->PopupsOf("message");
    ASSERT_EQ(msgs.size(), 2u);
    for (const auto& m : msgs) {
        EXPECT_EQ(m.title, "ATTENTION!");
        EXPECT_EQ(m.text, "No file was selected!");
    }
    EXPECT_EQ(a().para[POWER], 1000);
}

TEST_F(ParamFileTest, CancellingSendWritesNothing) {
    // After a cancelled SEND no file appears on disk, and one message says so.
    p().AnswerFileDialog(FILE_SELECT_CANCELLED, "");
    SendParaToFile(a());
    EXPECT_FALSE(std::filesystem::exists(file));
    ASSERT_EQ(s->PopupsOf("message").size(), 1u);
    EXPECT_EQ(s->PopupsOf("message")[0].text, "No file was selected!");
}

// A header edit, the answers given to the confirm questions and how many questions must be asked.
struct RefuseCase {
    const char* name;
    std::string from, to;
    std::vector<int> answers;
    size_t questions;
};

class ParamFileRefuseTest : public ParamFileTest,
                            public ::testing::WithParamInterface<RefuseCase> {};

TEST_P(ParamFileRefuseTest, RefusingAQuestionKeepsTheDataButRedraws) {
    const RefuseCase& c = GetParam();
    ParaBlock other;
    TeachTable otherTeach;
    LoadDefaultParaValues(other, otherTeach, 1);
    // The file holds defaults, so a refused read shows as data that still carries FillDistinct
    // values, such as teach[40][HOLD] = 2000 + 320 + HOLD. The screen is still redrawn, and No
    // parameter where read! is shown.
    const std::string text = Replace(FormatParameterFile(other, otherTeach), c.from, c.to);
    FillDistinct(a().para, a().teach);
    const int before = Redraws();
    ReadText(text, c.answers);
    EXPECT_EQ(s->PopupsOf("confirm").size(), c.questions);
    ASSERT_EQ(s->PopupsOf("message").size(), 1u);
    EXPECT_EQ(s->PopupsOf("message")[0].title, "ATTENTION!");
    EXPECT_EQ(s->PopupsOf("message")[0].text, "No parameter where read!");
    EXPECT_EQ(a().para[POWER], 1000);
    EXPECT_EQ(a().teach[40][HOLD], 2000 + 8 * 40 + HOLD);
    EXPECT_GT(Redraws(), before);
}

// Removing both header lines asks the type question and then the version question. Accepting the
// first and refusing the second still refuses the read.
INSTANTIATE_TEST_SUITE_P(
    Questions, ParamFileRefuseTest,
    ::testing::Values(
        RefuseCase{"WrongFileType", "\"Parameter File\"", "\"Parameter Files\"", {0}, 1},
        RefuseCase{"WrongVersion", "Kelvo V1.2", "Kelvo V1.3", {0}, 1},
        RefuseCase{"BothWrongSecondRefused",
                   "FILE TYPE: = \"Parameter File\"\r\nKELVO VERSION: "
                   "= \"LUMIQUAD TALVERN Kelvo V1.2\"",
                   "",
                   {1, 0},
                   2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ParamFileTest, VersionQuestionAfterAcceptedTypeQuestion) {
    ParaBlock para;
    TeachTable teach;
    FillDistinct(para, teach);
    std::string text = Replace(FormatParameterFile(para, teach), "Parameter File", "Other");
    text = Replace(text, "Kelvo V1.2", "Kelvo V2");
    // Both questions are accepted, so the data is read as usual with no reports.
    ReadText(text, {1, 1});
    const auto q = s->PopupsOf("confirm");
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[1].text,
              "Selected file and kelvo version do not match! \nDo you want to proceed anyway?");
    // Enter and Escape refuse both questions.
    for (const auto& p : q) EXPECT_TRUE(p.enter == 0 && p.escape == 0) << p.text;
    EXPECT_EQ(a().para.w, para.w);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(ParamFileTest, GarbageFilesNeverCrashAndFallBackWordByWord) {
    std::string binary;
    for (int i = 0; i < 5000; ++i) binary += static_cast<char>((i * 37) & 0xFF);
    // The cases are binary bytes, a POWER of more than 5000 digits, NUL bytes and an empty file.
    // With both questions accepted, every parameter word and vector 17's HOLD take their
    // fallbacks, and each read gives exactly the two reports.
    const std::string huge = "[PARAMETER]\r\nPOWER = 7" + std::string(5000, '7') + "\r\n";
    for (const std::string& text : {binary, huge, std::string("\0\0\0[", 4), std::string()}) {
        FillDistinct(a().para, a().teach);
        // Cleared on each pass so Reports counts only this read.
        p().popups.clear();
        ReadText(text, {1, 1});
        for (int i = 0; i < kParaWords; ++i) EXPECT_EQ(a().para[i], FileFallback(i)) << i;
        EXPECT_EQ(a().teach[17][HOLD], 10);
        EXPECT_EQ(Reports().size(), 2u);
    }
}

TEST_F(ParamFileTest, AFileThatCannotBeWrittenIsNotReported) {
    // The chosen path lies in a directory that does not exist. The write fails with only the file
    // dialogue shown, and the directory is not created.
    p().AnswerFileDialog(FILE_SELECT_NEW, dir / "missing-dir/Parameter.ini");
    SendParaToFile(a());
    EXPECT_TRUE(p().popups.size() == 1u && p().popups[0].kind == "file");
    EXPECT_FALSE(std::filesystem::exists(dir / "missing-dir"));
}

}  // namespace
}  // namespace lq
