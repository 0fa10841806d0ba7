// Where the settings file and the default parameter file live: beside a
// program whose folder may be written, else in the per-user folder, which
// the first store creates; an installed program always uses the per-user
// folder and starts its file dialogues in the documents folder.
#include "core/program_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "app/winmain.h"
#include "data/ini.h"
#include "data/settings_doc.h"
#include "tests/support/program_fixture.h"
#include "ui/settings.h"

namespace lq {
namespace {

// The folder's writability and the environment, and the folder chosen.
struct Case {
    const char* name;
    bool writable;
    const char* xdg;
    const char* home;
    const char* want;
};

TEST(ChooseProgramDir, Rule) {
    const Case cases[] = {
        {"writable folder wins over the environment", true, "/x/cfg", "/home/op", "/opt/lq"},
        {"XDG_CONFIG_HOME", false, "/x/cfg", "/home/op", "/x/cfg/lumiquad"},
        {"XDG_CONFIG_HOME with a trailing slash", false, "/x/cfg//", "/home/op", "/x/cfg/lumiquad"},
        {"unset XDG_CONFIG_HOME", false, nullptr, "/home/op", "/home/op/.config/lumiquad"},
        {"empty XDG_CONFIG_HOME", false, "", "/home/op", "/home/op/.config/lumiquad"},
        {"relative XDG_CONFIG_HOME is ignored", false, "cfg", "/home/op/",
         "/home/op/.config/lumiquad"},
        {"home is the root", false, nullptr, "/", "/.config/lumiquad"},
        {"no usable home: beside the program", false, nullptr, "", "/opt/lq"},
        {"no home at all", false, nullptr, nullptr, "/opt/lq"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChooseProgramDir("/opt/lq", c.writable, c.xdg, c.home), c.want);
    }
}

// Root may write /usr/bin: an installed program must not take that as leave.
TEST(ChooseProgramDir, AnInstalledProgramNeverKeepsItsFilesBesideItself) {
    const Case cases[] = {
        {"writable as root", true, "/root/.cfg", "/root", "/root/.cfg/lumiquad"},
        {"writable, no XDG_CONFIG_HOME", true, nullptr, "/root", "/root/.config/lumiquad"},
        {"not writable", false, nullptr, "/home/op", "/home/op/.config/lumiquad"},
        {"no usable home: nowhere", true, "rel", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChooseProgramDir("/usr/bin", c.writable, c.xdg, c.home, true), c.want);
    }
}

struct DocumentsCase {
    const char* name;
    const char* userDirs;  // null: no user-dirs.dirs
    const char* env;       // XDG_DOCUMENTS_DIR, null: unset
    const char* want;      // with $HOME = /home/op
};
const DocumentsCase kDocumentsCases[] = {
    {"no file, no variable", nullptr, nullptr, "/home/op"},
    {"the usual file",
     "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
     "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\n",
     nullptr, "/home/op/Documents"},
    {"an absolute folder with a blank", "XDG_DOCUMENTS_DIR=\"/srv/shared docs\"\n", nullptr,
     "/srv/shared docs"},
    {"the last line wins", "XDG_DOCUMENTS_DIR=\"$HOME/A\"\nXDG_DOCUMENTS_DIR=\"$HOME/B\"\n",
     nullptr, "/home/op/B"},
    {"the file wins over the variable", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", "/elsewhere",
     "/home/op/Docs"},
    {"the variable when the file does not say", "XDG_MUSIC_DIR=\"$HOME/Music\"\n", "/elsewhere",
     "/elsewhere"},
    {"a commented line does not count", "#XDG_DOCUMENTS_DIR=\"$HOME/Old\"\n", nullptr, "/home/op"},
    {"disabled: the home folder", "XDG_DOCUMENTS_DIR=\"$HOME/\"\n", nullptr, "/home/op"},
    {"an escaped quote", "XDG_DOCUMENTS_DIR=\"$HOME/say \\\"hi\\\"\"\n", nullptr,
     "/home/op/say \"hi\""},
};

TEST(ChooseDocumentsDir, AsXdgUserDirNamesIt) {
    for (const DocumentsCase& c : kDocumentsCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChooseDocumentsDir(c.userDirs ? c.userDirs : "", c.env, "/home/op"), c.want);
    }
}

// The same cases through the real `xdg-user-dir DOCUMENTS`, so that the rule
// above is the tool's and not a guess of it.
TEST(ChooseDocumentsDir, AgreesWithXdgUserDir) {
    if (std::system("command -v xdg-user-dir >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdg-user-dir is not installed";
    std::string tmpl = (std::filesystem::temp_directory_path() / "lq_docs_XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    for (const DocumentsCase& c : kDocumentsCases) {
        SCOPED_TRACE(c.name);
        const std::string file = tmpl + "/user-dirs.dirs";
        std::filesystem::remove(file);
        if (c.userDirs) {
            std::FILE* f = std::fopen(file.c_str(), "w");
            ASSERT_NE(f, nullptr);
            std::fputs(c.userDirs, f);
            std::fclose(f);
        }
        std::string cmd = "env -u XDG_DOCUMENTS_DIR HOME=/home/op XDG_CONFIG_HOME='" + tmpl + "'";
        if (c.env) cmd += std::string(" XDG_DOCUMENTS_DIR='") + c.env + "'";
        cmd += " xdg-user-dir DOCUMENTS";
        std::FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        char buf[512] = {};
        const size_t n = std::fread(buf, 1, sizeof buf - 1, p);
        pclose(p);
        std::string out(buf, n);
        while (!out.empty() && out.back() == '\n') out.pop_back();
        while (out.size() > 1 && out.back() == '/') out.pop_back();
        EXPECT_EQ(ChooseDocumentsDir(c.userDirs ? c.userDirs : "", c.env, "/home/op"), out);
    }
    std::filesystem::remove_all(tmpl);
}

// Sets an environment variable for one test and restores it afterwards.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* v = getenv(name)) saved_ = v;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (saved_)
            setenv(name_, saved_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> saved_;
};

class ProgramDirTest : public ProgramTest {
  protected:
    std::optional<ScopedEnv> xdg, home, docs;

    void SetUp() override {
        ProgramTest::SetUp();
        xdg.emplace("XDG_CONFIG_HOME", (dir + "/config").c_str());
        home.emplace("HOME", (dir + "/home").c_str());
        docs.emplace("XDG_DOCUMENTS_DIR", nullptr);
    }
    void TearDown() override {
        docs.reset();
        home.reset();
        xdg.reset();
        ProgramTest::TearDown();
    }

    // An installed tree under `dir`: usr/bin (writable, as /usr/bin is for
    // root) and the resource in usr/share/lumiquad.
    std::string Install() {
        const std::string data = dir + "/usr/share/lumiquad";
        std::filesystem::create_directories(data);
        std::filesystem::create_directories(dir + "/usr/bin");
        std::filesystem::copy_file(TestUirPath(), data + "/" + kUirFileName);
        return dir + "/usr/bin";
    }
};

TEST_F(ProgramDirTest, AWritableProgramFolderKeepsTheFiles) {
    EXPECT_EQ(ProgramDir(dir), dir);
}

// A folder the program may not write, as for an installed program; root may
// write every existing folder, so a missing one stands in for it here.
TEST_F(ProgramDirTest, AnInstalledProgramUsesThePerUserFolderCreatedOnTheFirstStore) {
    LoadPanels();
    tp.projectDir = dir + "/usr/libexec/lumiquad";
    const std::string user = dir + "/config/lumiquad";
    InitAll(a);
    EXPECT_EQ(std::string(a.s.programDir), user);
    EXPECT_EQ(std::string(a.s.settingsPath), user + "/PanelSettings.cfg");
    EXPECT_EQ(std::string(a.s.paraFilePath), user + "/Parameter.ini");
    EXPECT_FALSE(std::filesystem::exists(dir + "/config"));  // nothing stored yet

    tp.SetCtrlVal(a.s.mainPanel, EDIT_SELECT_LANGUAGE, 3);
    StorePanelSettings(a);
    struct stat st {};
    ASSERT_EQ(stat(user.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    PanelSettingsData d;
    ASSERT_TRUE(ReadPanelSettingsFile(user + "/PanelSettings.cfg", d));
    ASSERT_TRUE(d.language);
    EXPECT_EQ(*d.language, 3);
    EXPECT_FALSE(std::filesystem::exists(tp.projectDir));
}

TEST_F(ProgramDirTest, TheResourceLiesBesideTheExecutableOrInTheInstalledDataFolder) {
    EXPECT_EQ(ResourceDir(dir), dir);
    EXPECT_FALSE(IsInstalledProgram(dir));
    const std::string bin = Install();
    EXPECT_TRUE(IsInstalledProgram(bin));
    EXPECT_EQ(std::filesystem::canonical(ResourceDir(bin)), dir + "/usr/share/lumiquad");
    // A copy of the resource beside the executable makes it a build tree again.
    std::filesystem::copy_file(TestUirPath(), bin + "/" + kUirFileName);
    EXPECT_EQ(ResourceDir(bin), bin);
    EXPECT_EQ(ProgramDir(bin), bin);
}

TEST_F(ProgramDirTest, AnInstalledProgramWritesOnlyInThePerUserFolder) {
    tp.projectDir = Install();
    const std::string user = dir + "/config/lumiquad";
    std::filesystem::create_directories(dir + "/home/Papers");
    {
        std::filesystem::create_directories(dir + "/config");
        std::FILE* f = std::fopen((dir + "/config/user-dirs.dirs").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n", f);
        std::fclose(f);
    }
    ASSERT_EQ(LoadProgramPanels(a, ResourceDir(tp.projectDir) + "/" + kUirFileName), 0);
    InitAll(a);
    EXPECT_EQ(std::string(a.s.programDir), user);
    EXPECT_EQ(std::string(a.s.settingsPath), user + "/PanelSettings.cfg");
    EXPECT_EQ(std::string(a.s.paraFilePath), dir + "/home/Papers/Parameter.ini");

    StorePanelSettings(a);
    EXPECT_TRUE(std::filesystem::exists(user + "/PanelSettings.cfg"));
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir + "/usr"))
        EXPECT_NE(e.path().filename(), "PanelSettings.cfg") << e.path();

    // Settings without a parameter file: the dialogue starts in the documents
    // folder, not in the parent of the per-user folder.
    IniHandle doc = BuildLinkSettingsDocument(PanelSettingsData{});
    ASSERT_TRUE(doc);
    ASSERT_EQ(Ini_WriteToFile(doc.get(), user + "/PanelSettings.cfg"), INI_OK);
    LoadPanelSettings(a);
    EXPECT_EQ(std::string(a.s.paraFilePath), dir + "/home/Papers/Parameter.ini");
}

TEST_F(ProgramDirTest, AMissingDocumentsFolderLeavesTheHomeFolder) {
    tp.projectDir = Install();
    ScopedEnv gone("XDG_DOCUMENTS_DIR", (dir + "/home/Nowhere").c_str());
    EXPECT_EQ(ParameterDir(tp.projectDir, "/unused"), dir + "/home");
    // A build tree keeps its own folder.
    EXPECT_EQ(ParameterDir(dir, "/the/program/dir"), "/the/program/dir");
}

TEST(MakeProgramDir, CreatesMissingParentsAndAcceptsAnExistingFolder) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "lq_mkdir_XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    const std::string deep = tmpl + "/a/b/lumiquad";
    EXPECT_TRUE(MakeProgramDir(deep));
    EXPECT_TRUE(std::filesystem::is_directory(deep));
    EXPECT_TRUE(MakeProgramDir(deep));
    // A file where the folder should be is no folder.
    const std::string file = tmpl + "/a/plain";
    {
        std::FILE* f = std::fopen(file.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    EXPECT_FALSE(MakeProgramDir(file));
    EXPECT_FALSE(MakeProgramDir(file + "/lumiquad"));
    std::filesystem::remove_all(tmpl);
}

}  // namespace
}  // namespace lq
