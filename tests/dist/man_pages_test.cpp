// The manual pages against the programs' own --help: every option, every
// listed term (a command, a fault, a value with a description of its own) and
// every exit status that --help names must be in the page, a term as the tag
// of a paragraph and an exit status under EXIT STATUS. Every page of
// dist/man is checked against the program of the same name, so a new program
// is covered as soon as its page is there.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct ProgramRun {
    int status = -1;
    std::string out;
};

// Runs a program without a display, as from a console or over ssh.
ProgramRun RunProgram(const std::string& program, const std::string& args) {
    const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 30 '" +
                            program + "' " + args + " 2>&1 </dev/null";
    ProgramRun r;
    std::FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

bool OptionChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-';
}

// Options as written: -x or --name, not inside a word (RS-232, C-No).
std::set<std::string> Options(const std::string& text) {
    std::set<std::string> found;
    static const std::regex option("--?[A-Za-z][A-Za-z0-9-]*");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
         it != std::sregex_iterator(); ++it) {
        const size_t at = static_cast<size_t>(it->position());
        if (at > 0 && OptionChar(text[at - 1])) continue;
        std::string o = it->str();
        while (o.back() == '-') o.pop_back();
        found.insert(o);
    }
    return found;
}

// A term: an indented line that begins with a lower-case word and has a
// description column (two or more blanks) after it.
std::set<std::string> Terms(const std::string& help) {
    std::set<std::string> found;
    static const std::regex term("^ {2,}([a-z][a-z0-9-]*)(\\s.*)?$");
    for (const std::string& l : Lines(help)) {
        std::smatch m;
        if (!std::regex_match(l, m, term)) continue;
        const std::string rest = m[2].str();
        if (rest.find("  ") != std::string::npos) found.insert(m[1].str());
    }
    return found;
}

// The exit statuses of the paragraphs that begin "Exit status": each number
// followed by its meaning.
std::set<std::string> ExitStatuses(const std::string& help) {
    std::set<std::string> found;
    static const std::regex code("(^|[\\s,:;(])([0-9]{1,3})\\s+[a-z]");
    bool in = false;
    std::string para;
    for (const std::string& l : Lines(help)) {
        if (l.rfind("Exit status", 0) == 0) in = true;
        if (l.empty()) in = false;
        if (in) para += l + "\n";
    }
    for (auto it = std::sregex_iterator(para.begin(), para.end(), code);
         it != std::sregex_iterator(); ++it)
        found.insert((*it)[2].str());
    return found;
}

// The commands of a "Commands:" section: the terms up to the next blank line.
std::vector<std::string> Commands(const std::string& help) {
    std::vector<std::string> found;
    bool in = false;
    std::string section;
    for (const std::string& l : Lines(help)) {
        if (std::regex_match(l, std::regex("^[Cc]ommands.*:$"))) {
            in = true;
            continue;
        }
        if (l.empty()) in = false;
        if (in) section += l + "\n";
    }
    for (const std::string& t : Terms(section)) found.push_back(t);
    return found;
}

// Roff source as the reader sees it: escapes and font changes resolved,
// macro names and quotes gone.
std::string PlainRoff(std::string line) {
    static const std::regex font("\\\\f(\\[[^\\]]*\\]|\\(..|.)");
    static const std::regex special("\\\\(\\(..|\\[[^\\]]*\\])");
    line = std::regex_replace(line, font, "");
    line = std::regex_replace(line, special, " ");
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
            const char c = line[++i];
            if (c == '-' || c == 'e') out += c == '-' ? '-' : '\\';
            if (c == ' ' || c == '~') out += ' ';
            continue;  // \& \| \/ \, and the like print nothing
        }
        out += line[i] == '"' ? ' ' : line[i];
    }
    if (!out.empty() && out[0] == '.') {
        const size_t sp = out.find(' ');
        out = sp == std::string::npos ? "" : out.substr(sp + 1);
    }
    return out;
}

struct ManPage {
    std::string text;                  // the whole page, plain
    std::set<std::string> tags;        // first word of each paragraph tag
    std::set<std::string> exitStatus;  // the tags under EXIT STATUS
};

ManPage ReadManPage(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> src;
    for (std::string l; std::getline(in, l);) src.push_back(l);
    ManPage page;
    std::string section;
    for (size_t i = 0; i < src.size(); ++i) {
        const std::string& l = src[i];
        if (l.rfind(".SH", 0) == 0) section = PlainRoff(l);
        std::string tag;
        if ((l == ".TP" || l.rfind(".TP ", 0) == 0) && i + 1 < src.size())
            tag = PlainRoff(src[i + 1]);
        else if (l.rfind(".IP ", 0) == 0)
            tag = PlainRoff(l);
        std::istringstream words(tag);
        std::string first;
        if (words >> first) {
            page.tags.insert(first);
            if (section.find("EXIT STATUS") != std::string::npos) page.exitStatus.insert(first);
        }
        if (l.rfind(".\\\"", 0) != 0) page.text += PlainRoff(l) + "\n";
    }
    return page;
}

std::vector<std::string> PagesInSource() {
    std::vector<std::string> pages;
    for (const auto& e : fs::directory_iterator(fs::path(LQ_SOURCE_DIR) / "dist/man"))
        if (e.path().extension() == ".1") pages.push_back(e.path().stem().string());
    std::sort(pages.begin(), pages.end());
    return pages;
}

class ManPageTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ManPageTest, HoldsWhatHelpLists) {
    const std::string name = GetParam();
    const std::string program = std::string(LQ_RUNTIME_DIR) + "/" + name;
    if (!fs::exists(program)) GTEST_SKIP() << name << " is not part of this build";
    const ProgramRun help = RunProgram(program, "--help");
    ASSERT_EQ(help.status, 0) << name << " --help:\n" << help.out;
    ASSERT_FALSE(help.out.empty());

    // Each command's own --help lists its options.
    std::string all = help.out;
    for (const std::string& command : Commands(help.out)) {
        const ProgramRun sub = RunProgram(program, command + " --help");
        EXPECT_EQ(sub.status, 0) << name << " " << command << " --help:\n" << sub.out;
        all += "\n" + sub.out;
    }

    const ManPage page = ReadManPage(std::string(LQ_SOURCE_DIR) + "/dist/man/" + name + ".1");
    const std::set<std::string> pageOptions = Options(page.text);
    for (const std::string& o : Options(all))
        EXPECT_TRUE(pageOptions.count(o)) << name << ".1 lacks the option " << o;
    for (const std::string& t : Terms(all))
        EXPECT_TRUE(page.tags.count(t)) << name << ".1 has no paragraph for " << t;
    for (const std::string& c : ExitStatuses(all))
        EXPECT_TRUE(page.exitStatus.count(c)) << name << ".1 lacks exit status " << c;
}

INSTANTIATE_TEST_SUITE_P(Dist, ManPageTest, ::testing::ValuesIn(PagesInSource()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string n = info.param;
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

// The readers of the help text itself: what they must find and what they must
// not take for an option, a term or an exit status.
TEST(HelpReaders, FindWhatTheyShouldAndNothingElse) {
    const std::string help =
        "usage: tool [--tcp HOST[:PORT] | --com N] COMMAND\n"
        "  -o, --output FILE   the file (RS-232, C-No, 1-32 are no options)\n"
        "                      a continuation line, not a term\n"
        "Commands:\n"
        "  identify            what is connected\n"
        "  fleet SENSORS CMD   many at once\n"
        "\n"
        "  --fault NAME        one of\n"
        "                      bad-sync     a wrong sync byte\n"
        "Exit status: 0 success, 1 link failure,\n"
        "5 verify found differences, usage error (2) that names it.\n"
        "\n"
        "Exit status 6 when sensors differ; else 7.\n";
    EXPECT_EQ(Options(help),
              (std::set<std::string>{"--tcp", "--com", "-o", "--output", "--fault"}));
    EXPECT_EQ(Terms(help), (std::set<std::string>{"identify", "fleet", "bad-sync"}));
    EXPECT_EQ(ExitStatuses(help), (std::set<std::string>{"0", "1", "5", "6"}));
    EXPECT_EQ(Commands(help), (std::vector<std::string>{"fleet", "identify"}));
}

TEST(HelpReaders, ReadTheManPageAsItPrints) {
    const fs::path file = fs::temp_directory_path() / "lq_man_reader_test.1";
    {
        std::ofstream out(file);
        out << ".TH X 1\n.SH OPTIONS\n.TP\n.BI \\-\\-after\\-ms \" N\"\ntext\n"
               ".TP\n.BR get \" [\" \\-\\-ram \" | \" \\-\\-eeprom ]\nmore \\fB\\-o\\fR\n"
               ".\\\" --hidden in a comment\n"
               ".SH \"EXIT STATUS\"\n.TP\n.B 4\nfile\n";
    }
    const ManPage page = ReadManPage(file.string());
    fs::remove(file);
    EXPECT_EQ(Options(page.text), (std::set<std::string>{"--after-ms", "--ram", "--eeprom", "-o"}));
    EXPECT_EQ(page.tags, (std::set<std::string>{"--after-ms", "get", "4"}));
    EXPECT_EQ(page.exitStatus, (std::set<std::string>{"4"}));
}

}  // namespace
