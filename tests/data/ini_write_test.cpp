// Puts, the written text and the replacement of the target file.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "data/ini.h"
#include "data/ini_detail.h"
#include "tests/data/ini_test_util.h"

namespace lq {
namespace {

using ini_test::Exists;
using ini_test::IniFileTest;
using ini_test::ListDir;
using ini_test::ReadBytes;
using ini_test::WriteBytes;

constexpr char kTen[] = "0123456789";

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST(IniFormat, WholeTextOfASmallDocument) {
    IniHandle doc = Ini_NewHandle();
    ASSERT_EQ(Ini_PutString(doc.get(), "GENERAL INFO", "FILE TYPE:", "Parameter File"), 0);
    ASSERT_EQ(Ini_PutString(doc.get(), "GENERAL INFO", "PATH", "C:\\Sensor\\Data\\"), 0);
    ASSERT_EQ(Ini_PutString(doc.get(), "GENERAL INFO", "LONG", Repeat(kTen, 9)), 0);
    ASSERT_EQ(Ini_PutInt(doc.get(), "PARAMETER", "POWER", 500), 0);
    ASSERT_EQ(Ini_PutInt(doc.get(), "PARAMETER", "OFFSET", -12), 0);
    ASSERT_EQ(Ini_PutString(doc.get(), "EMPTY", "NOTHING", ""), 0);

    // Section headers and item lines end in CRLF, and a blank CRLF line follows each section.
    // Strings are quoted and integers bare, and each backslash is written doubled. The
    // 90-character LONG value is over the 80-character limit, so it becomes "LONG Line0001" with
    // 80 characters and "LONG Line0002" with the last 10. An empty string is still written as a
    // pair of quotes.
    const std::string expected =
        "[GENERAL INFO]\r\n"
        "FILE TYPE: = \"Parameter File\"\r\n"
        R"(PATH = "C:\\Sensor\\Data\\")"
        "\r\n"
        "LONG Line0001 = "
        "\"01234567890123456789012345678901234567890123456789012345678901234567890123456789\"\r\n"
        "LONG Line0002 = \"0123456789\"\r\n"
        "\r\n"
        "[PARAMETER]\r\n"
        "POWER = 500\r\n"
        "OFFSET = -12\r\n"
        "\r\n"
        "[EMPTY]\r\n"
        "NOTHING = \"\"\r\n"
        "\r\n";
    EXPECT_EQ(Ini_Format(doc.get()), expected);
}

// An empty document formats to an empty string. A section with no items still gets its header and
// the blank line after it.
TEST(IniFormat, SectionWithoutItemsAndEmptyDocument) {
    IniHandle doc = Ini_NewHandle();
    EXPECT_EQ(Ini_Format(doc.get()), "");
    // The section is appended straight into the struct so that it has no items, which no Put call
    // can produce.
    doc->sections.push_back(IniSection{"ALONE", {}, {}});
    EXPECT_EQ(Ini_Format(doc.get()), "[ALONE]\r\n\r\n");
}

// Tab, newline, CR, quote and backslash get two-character escapes. Other bytes below 0x20, and
// 0x7f, become \x plus two lower-case hex digits. Bytes from 0x80 up and the INI punctuation ;=[]
// are kept as they are.
TEST(IniFormat, EscapeTable) {
    struct Case {
        std::string text;
        std::string stored;
    };
    const Case cases[] = {
        {"a\tb", "a\\tb"},
        {"a\nb", "a\\nb"},
        {"a\rb", "a\\rb"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"C:\\Data\\", "C:\\\\Data\\\\"},
        {std::string("\0", 1), "\\x00"},
        {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
        {"\x1b[0m", "\\x1b[0m"},
        {"\x80\xe4\xff ;=[]", "\x80\xe4\xff ;=[]"},  // other bytes stay as they are
    };
    for (const Case& c : cases) {
        IniHandle doc = Ini_NewHandle();
        ASSERT_EQ(Ini_PutString(doc.get(), "S", "T", c.text), 0);
        ASSERT_EQ(doc->sections.size(), 1u);
        ASSERT_EQ(doc->sections[0].items.size(), 1u);
        // The stored value is checked, not the formatted text, so escaping already happens when
        // the value is put. Every string put is marked quoted.
        EXPECT_EQ(doc->sections[0].items[0].value, c.stored) << c.stored;
        EXPECT_TRUE(doc->sections[0].items[0].quoted);
    }
}

TEST(IniFormat, PathStoredAsTenCharactersBetweenQuotes) {
    IniHandle doc = Ini_NewHandle();
    ASSERT_EQ(Ini_PutString(doc.get(), "S", "PATH", "C:\\Data\\"), 0);
    // "C:\Data\" is 8 characters, and doubling its two backslashes gives 10 stored characters. The
    // formatted line adds only the quotes around them.
    EXPECT_EQ(doc->sections[0].items[0].value.size(), 10u);
    EXPECT_EQ(Ini_Format(doc.get()), "[S]\r\nPATH = \"C:\\\\Data\\\\\"\r\n\r\n");
}

// The limit counts stored characters. Exactly 80 stays on one line under the plain tag. 81 splits
// into 80 + 1, and 161 into 80 + 80 + 1, with tags numbered in four digits from Line0001.
TEST(IniFormat, ValueLengthsAroundTheLineLimit) {
    const std::string v80 = Repeat(kTen, 8);
    const std::string v81 = v80 + "X";
    const std::string v161 = v80 + v80 + "Y";
    struct Case {
        std::string value;
        std::string lines;
    };
    const Case cases[] = {
        {v80, "T = \"" + v80 + "\"\r\n"},
        {v81, "T Line0001 = \"" + v80 + "\"\r\nT Line0002 = \"X\"\r\n"},
        {v161,
         "T Line0001 = \"" + v80 + "\"\r\nT Line0002 = \"" + v80 + "\"\r\nT Line0003 = \"Y\"\r\n"},
    };
    for (const Case& c : cases) {
        IniHandle doc = Ini_NewHandle();
        ASSERT_EQ(Ini_PutString(doc.get(), "S", "T", c.value), 0);
        EXPECT_EQ(Ini_Format(doc.get()), "[S]\r\n" + c.lines + "\r\n") << c.value.size();
    }
}

// Unquoted values are split too, with no quotes added to the pieces (85 ones become 80 + 5). A
// maxValueLineLength of 0 turns splitting off, so the whole value stays on one line.
TEST(IniFormat, UnquotedLongValueAndDisabledSplitting) {
    IniHandle doc = Ini_NewHandle();
    doc->sections.push_back(IniSection{"S", {IniItem{"N", Repeat("1", 85), false, {}}}, {}});
    EXPECT_EQ(Ini_Format(doc.get()),
              "[S]\r\nN Line0001 = " + Repeat("1", 80) + "\r\nN Line0002 = 11111\r\n\r\n");
    doc->maxValueLineLength = 0;
    EXPECT_EQ(Ini_Format(doc.get()), "[S]\r\nN = " + Repeat("1", 85) + "\r\n\r\n");
}

// Tags over 255 characters are cut to 255 on output. For a split item, the base tag is cut to 246
// so that adding " Line0001" (9 characters) still gives 255.
TEST(IniFormat, LongTagsAreCut) {
    const std::string tag(300, 'T');
    IniHandle doc = Ini_NewHandle();
    ASSERT_EQ(Ini_PutInt(doc.get(), "S", tag, 1), 0);
    ASSERT_EQ(Ini_PutString(doc.get(), "S", tag + "L", Repeat(kTen, 9)), 0);
    const std::string text = Ini_Format(doc.get());
    EXPECT_NE(text.find("\r\n" + std::string(255, 'T') + " = 1\r\n"), std::string::npos);
    // No run of 256 T's may appear anywhere, so neither the plain tag nor a split tag escapes the
    // cut.
    EXPECT_EQ(text.find(std::string(256, 'T')), std::string::npos);
    EXPECT_NE(text.find("\r\n" + std::string(246, 'T') + " Line0001 = "), std::string::npos);
    EXPECT_NE(text.find("\r\n" + std::string(246, 'T') + " Line0002 = \"0123456789\"\r\n"),
              std::string::npos);
}

// Integers are stored as unquoted decimal text. INT32_MIN checks the one value whose negation
// overflows.
TEST(IniPut, IntegersInDecimal) {
    const std::pair<int32_t, std::string> cases[] = {
        {0, "0"}, {500, "500"}, {-1, "-1"}, {2147483647, "2147483647"}, {INT32_MIN, "-2147483648"}};
    for (const auto& [value, text] : cases) {
        IniHandle doc = Ini_NewHandle();
        ASSERT_EQ(Ini_PutInt(doc.get(), "S", "N", value), 0);
        EXPECT_EQ(doc->sections[0].items[0].value, text);
        EXPECT_FALSE(doc->sections[0].items[0].quoted);
    }
}

// Section names and tags are stored trimmed of blanks and tabs. Ini_GetInt trims its arguments and
// compares without case, so each of the four spellings finds GROUP and returns 1.
TEST(IniPut, TrimsNamesAndFindsEitherSpelling) {
    IniHandle doc = Ini_NewHandle();
    ASSERT_EQ(Ini_PutInt(doc.get(), "  TEACH VECTOR 0\t", "GROUP ", 3), 0);
    ASSERT_EQ(Ini_PutInt(doc.get(), "TEACH VECTOR 0", " HOLD ", 10), 0);
    ASSERT_EQ(doc->sections.size(), 1u);
    EXPECT_EQ(doc->sections[0].name, "TEACH VECTOR 0");
    EXPECT_EQ(doc->sections[0].items[0].tag, "GROUP");
    EXPECT_EQ(Ini_Format(doc.get()), "[TEACH VECTOR 0]\r\nGROUP = 3\r\nHOLD = 10\r\n\r\n");
    for (const char* tag : {"GROUP", "GROUP ", "group", " Group\t"}) {
        int32_t v = 0;
        EXPECT_EQ(Ini_GetInt(doc.get(), "teach vector 0", tag, &v), 1) << tag;
        EXPECT_EQ(v, 3);
    }
}

// New sections go to the end in order of their first put, and items stay in put order within their
// section, not sorted.
TEST(IniPut, SectionsAndItemsKeepInsertionOrder) {
    IniHandle doc = Ini_NewHandle();
    Ini_PutInt(doc.get(), "B", "Z", 1);
    Ini_PutInt(doc.get(), "A", "Y", 2);
    Ini_PutInt(doc.get(), "B", "A", 3);
    EXPECT_EQ(Ini_Format(doc.get()), "[B]\r\nZ = 1\r\nA = 3\r\n\r\n[A]\r\nY = 2\r\n\r\n");
}

// With duplicate checking on, a put removes every item whose trimmed tag matches without case
// ("A", "a" and " A"). The new item takes the place of the first one removed.
TEST(IniPut, ReplacesEveryItemOfTheTagAtThePlaceOfTheFirst) {
    IniHandle doc = Ini_NewHandle();
    doc->sections.push_back(IniSection{
        "S",
        {IniItem{"A", "1", false, {}}, IniItem{"X", "2", false, {}}, IniItem{"a", "3", false, {}},
         IniItem{"Y", "4", false, {}}, IniItem{" A", "5", false, {}}},
        {}});
    ASSERT_EQ(Ini_PutString(doc.get(), "S", "A ", "new"), 0);
    EXPECT_EQ(Ini_Format(doc.get()), "[S]\r\nA = \"new\"\r\nX = 2\r\nY = 4\r\n\r\n");

    // With duplicate checking off, the put appends a second A after Y instead of replacing the
    // first.
    doc->duplicateChecking = false;
    ASSERT_EQ(Ini_PutInt(doc.get(), "S", "A", 9), 0);
    EXPECT_EQ(Ini_Format(doc.get()), "[S]\r\nA = \"new\"\r\nX = 2\r\nY = 4\r\nA = 9\r\n\r\n");
}

// A null document makes the puts and the write return INI_NULL_ARGUMENT and Format return an empty
// string. Ini_Dispose accepts null.
TEST(IniPut, NoDocument) {
    EXPECT_EQ(Ini_PutInt(nullptr, "S", "T", 1), INI_NULL_ARGUMENT);
    EXPECT_EQ(Ini_PutString(nullptr, "S", "T", "x"), INI_NULL_ARGUMENT);
    EXPECT_EQ(Ini_WriteToFile(nullptr, "/tmp/x.ini"), INI_NULL_ARGUMENT);
    EXPECT_EQ(Ini_Format(nullptr), "");
    Ini_Dispose(nullptr);
}

// ---- file replacement ----------------------------------------------------

class IniWriteFile : public IniFileTest {
  protected:
    // Two sections, one string and one integer. The Put results are ignored here.
    IniHandle SmallDocument() {
        IniHandle doc = Ini_NewHandle();
        Ini_PutString(doc.get(), "GENERAL INFO", "FILE TYPE:", "Parameter File");
        Ini_PutInt(doc.get(), "PARAMETER", "POWER", 500);
        return doc;
    }
    // Looks for any name in the test directory that starts with "ini$$", the prefix of the
    // writer's temporary files. rfind at position 0 is a prefix test.
    bool TempFilesLeft() const {
        for (const std::string& n : ListDir(dir_)) {
            if (n.rfind("ini$$", 0) == 0) return true;
        }
        return false;
    }
};

TEST_F(IniWriteFile, CreatesANewFileWithTheFormattedText) {
    IniHandle doc = SmallDocument();
    const std::string target = Path("Parameter.ini");
    ASSERT_EQ(Ini_WriteToFile(doc.get(), target), 0);
    EXPECT_EQ(ReadBytes(target), Ini_Format(doc.get()));
    // Only the target remains in the directory, so the temporary file did not stay behind.
    EXPECT_EQ(ListDir(dir_), std::vector<std::string>{"Parameter.ini"});
}

// The old 50000 bytes are longer than the new text, so any old bytes left after the new text would
// show. Mode 0640 must survive the replacement.
TEST_F(IniWriteFile, ReplacesAnExistingFileAndKeepsItsPermissions) {
    const std::string target = Path("PanelSettings.cfg");
    WriteBytes(target, std::string(50000, 'o'));  // longer than the new text
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    IniHandle doc = SmallDocument();
    ASSERT_EQ(Ini_WriteToFile(doc.get(), target), 0);
    EXPECT_EQ(ReadBytes(target), Ini_Format(doc.get()));
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_FALSE(TempFilesLeft());
}

// 2000 sections give text of tens of kilobytes, which must arrive byte for byte.
TEST_F(IniWriteFile, LargeDocumentGoesThroughInPieces) {
    IniHandle doc = Ini_NewHandle();
    for (int i = 0; i < 2000; ++i) Ini_PutString(doc.get(), "S" + std::to_string(i), "T", kTen);
    const std::string target = Path("big.ini");
    ASSERT_EQ(Ini_WriteToFile(doc.get(), target), 0);
    EXPECT_EQ(ReadBytes(target), Ini_Format(doc.get()));
}

// Temporary names are ini$$N.CVI, tried from N = 0 upward. Held 0, 1 and 3 are skipped, so 2 is
// taken and is gone after the rename. That leaves 3 held files plus p.ini.
TEST_F(IniWriteFile, TakesTheFirstFreeTemporaryName) {
    // Names in use by live writers are skipped; the one taken is gone after
    // the rename.
    ini_test::HeldFiles held;
    held.Hold(Path("ini$$0.CVI"), "keep 0");
    held.Hold(Path("ini$$1.CVI"), "keep 1");
    held.Hold(Path("ini$$3.CVI"), "keep 3");
    IniHandle doc = SmallDocument();
    ASSERT_EQ(Ini_WriteToFile(doc.get(), Path("p.ini")), 0);
    EXPECT_EQ(ReadBytes(Path("ini$$0.CVI")), "keep 0");
    EXPECT_EQ(ReadBytes(Path("ini$$1.CVI")), "keep 1");
    EXPECT_FALSE(Exists(Path("ini$$2.CVI")));
    EXPECT_EQ(ReadBytes(Path("ini$$3.CVI")), "keep 3");
    EXPECT_EQ(ListDir(dir_).size(), 4u);
}

// All 1000 names from 0 to 999 are held, so the writer gives up without touching the target. The
// directory holds 1000 held files plus the target.
TEST_F(IniWriteFile, AllTemporaryNamesInUseLeavesTheOldFile) {
    ini_test::HeldFiles held;
    for (int n = 0; n <= 999; ++n) held.Hold(Path("ini$$" + std::to_string(n) + ".CVI"));
    const std::string target = Path("p.ini");
    WriteBytes(target, "old");
    IniHandle doc = SmallDocument();
    EXPECT_EQ(Ini_WriteToFile(doc.get(), target), INI_TOO_MANY_TEMP_FILES);
    EXPECT_EQ(ReadBytes(target), "old");
    EXPECT_EQ(ListDir(dir_).size(), 1001u);
}

TEST_F(IniWriteFile, TargetThatCannotBeAFileIsNotWritable) {
    // These hold for root as well: a directory never opens for writing, and
    // nothing can be created below a regular file or a missing directory.
    ASSERT_EQ(::mkdir(Path("adir").c_str(), 0755), 0);
    WriteBytes(Path("afile"), "plain");
    // A directory, a path below a regular file, a path below a missing directory and the empty
    // string must each give INI_NOT_WRITABLE.
    const std::string targets[] = {Path("adir"), Path("afile/p.ini"), Path("missing/p.ini"), ""};
    for (const std::string& target : targets) {
        IniHandle doc = SmallDocument();
        EXPECT_EQ(Ini_WriteToFile(doc.get(), target), INI_NOT_WRITABLE) << target;
    }
    EXPECT_EQ(ReadBytes(Path("afile")), "plain");
    EXPECT_TRUE(ListDir(Path("adir")).empty());
    // Only adir and afile remain, so no attempt created a file.
    EXPECT_EQ(ListDir(dir_).size(), 2u);
}

TEST_F(IniWriteFile, ProbeOfAMissingTargetLeavesNoFileBehind) {
    // The directory refuses new files, so the probe fails before anything
    // else is tried. Checked through a process without privileges, since
    // root would pass the permission check.
    const std::string sub = Path("ro");
    ASSERT_EQ(::mkdir(sub.c_str(), 0555), 0);
    // The unprivileged child must be able to search dir_ to reach ro.
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    const std::string target = sub + "/p.ini";
    IniHandle doc = SmallDocument();
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Root drops to user 65534. Exit code 2 means the drop failed and 1 means the wrong
        // result, and the child uses its forked copy of doc.
        if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(2);
        ::_exit(Ini_WriteToFile(doc.get(), target) == INI_NOT_WRITABLE ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The failed probe may not leave even an empty p.ini in ro.
    EXPECT_TRUE(ListDir(sub).empty());
}

// Runs the write in a child process without privileges (when the test runs
// as root) and returns its result.
int WriteAsUnprivileged(IniDocument* doc, const std::string& target) {
    // The whole int result goes back through a pipe because an exit status holds only 0 to 255.
    // The result stays 1 if the pipe, fork, setuid or read fails.
    int fds[2];
    if (::pipe(fds) != 0) return 1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        int r = 1;
        if (::geteuid() != 0 || ::setuid(65534) == 0) r = Ini_WriteToFile(doc, target);
        (void)!::write(fds[1], &r, sizeof r);
        ::_exit(0);
    }
    ::close(fds[1]);
    int r = 1;
    if (pid < 0 || ::read(fds[0], &r, sizeof r) != sizeof r) r = 1;
    ::close(fds[0]);
    // Reaps the child so that no zombie is left.
    if (pid > 0) ::waitpid(pid, nullptr, 0);
    return r;
}

TEST_F(IniWriteFile, ReadOnlyTargetIsLeftUntouched) {
    // The directory is open to everyone, so only the target's 0444 mode stops the unprivileged
    // child.
    ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
    const std::string target = Path("p.ini");
    WriteBytes(target, "old contents");
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    IniHandle doc = SmallDocument();
    EXPECT_EQ(WriteAsUnprivileged(doc.get(), target), INI_NOT_WRITABLE);
    EXPECT_EQ(ReadBytes(target), "old contents");
    // The refused write must leave no temporary file and no other new file.
    EXPECT_FALSE(TempFilesLeft());
    EXPECT_EQ(ListDir(dir_).size(), 1u);
}

TEST_F(IniWriteFile, DirectoryRefusingTemporaryFilesLeavesTheOldFile) {
    // The target itself is writable, the directory takes no new file.
    ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
    const std::string sub = Path("ro");
    ASSERT_EQ(::mkdir(sub.c_str(), 0777), 0);
    const std::string target = sub + "/p.ini";
    WriteBytes(target, "old contents");
    ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
    // The directory goes read-only only after the target is written, so the target stays writable.
    // The temporary file is what gets refused, and the target may not be written in place instead.
    ASSERT_EQ(::chmod(sub.c_str(), 0555), 0);
    IniHandle doc = SmallDocument();
    EXPECT_EQ(WriteAsUnprivileged(doc.get(), target), INI_NOT_WRITABLE);
    EXPECT_EQ(ReadBytes(target), "old contents");
    EXPECT_EQ(ListDir(sub).size(), 1u);
}

TEST_F(IniWriteFile, FailedWriteRemovesTheTemporaryFileAndKeepsTheOldOne) {
    // A file size limit makes the write of the temporary file fail part-way,
    // for root too.
    const std::string target = Path("p.ini");
    WriteBytes(target, "old contents");
    IniHandle doc = Ini_NewHandle();
    for (int i = 0; i < 500; ++i) Ini_PutString(doc.get(), "S" + std::to_string(i), "T", kTen);
    // The text must be well past the 4096-byte limit set below.
    ASSERT_GT(Ini_Format(doc.get()).size(), 8192u);

    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    // With SIGXFSZ ignored, passing the limit makes the write fail instead of killing the test
    // process.
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &old), 0);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Limit and handler are restored at once, before any check, so the checks and later tests run
    // with the old limit.
    const int r = Ini_WriteToFile(doc.get(), target);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &old, nullptr);

    EXPECT_EQ(r, INI_IO_ERROR);
    EXPECT_EQ(ReadBytes(target), "old contents");
    // Only p.ini remains, so the partly written temporary file was removed.
    EXPECT_EQ(ListDir(dir_), std::vector<std::string>{"p.ini"});
}

TEST_F(IniWriteFile, BareFileNameGoesToTheCurrentDirectory) {
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
    IniHandle doc = SmallDocument();
    const int r = Ini_WriteToFile(doc.get(), "bare.ini");
    // The working directory is restored before the result is checked, so a failure does not leave
    // the process in dir_.
    ASSERT_EQ(::chdir(cwd), 0);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(ReadBytes(Path("bare.ini")), Ini_Format(doc.get()));
    // The temporary file for a bare name is made in the current directory too, and is gone
    // afterwards.
    EXPECT_EQ(ListDir(dir_).size(), 1u);
}

}  // namespace
}  // namespace lq
