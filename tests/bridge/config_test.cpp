// The bridge configuration: a complete file read into its fields, and each
// kind of mistake reported with its line.
#include "bridge/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/mqtt_world.h"

namespace lq::bridge {
namespace {

// Each test gets its own fresh directory, made here and removed in TearDown; Write puts files into
// it. Tests that start the bridge as a child process read its output from a file in the same
// directory.
class BridgeConfigFile : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the trailing XXXXXX in place, so the template must be a writable array
        // and not a string literal. The directory name is only kept once the call has succeeded.
        char tmpl[] = "/tmp/lq_bridge_config_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    // The shell's result is dropped, so a failed removal never fails the test.
    void TearDown() override { (void)std::system(("rm -rf '" + dir_ + "'").c_str()); }
    // Writes in binary mode so that CR LF and bare CR reach the reader unchanged. It replaces any
    // earlier file of the same name and returns the full path. It uses EXPECT and not ASSERT
    // because gtest allows ASSERT only in functions that return void.
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = dir_ + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        return path;
    }
    std::string dir_;
};

TEST_F(BridgeConfigFile, CompleteFileFillsEveryField) {
    const std::string pw = Write("pw", "s3cret\nignored\n");
    // PEM armour around a short body: enough for the reader, which rejects a ca_file that "holds
    // no PEM certificate" in the mistakes below.
    const std::string ca =
        Write("ca.pem", "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n");
    BridgeConfig c;
    const auto problems = ReadBridgeConfig(Write("b.ini",
                                                 "; plant bridge\r\n"
                                                 "[broker]\r\n"
                                                 "host = broker.plant\r\n"
                                                 "port = 8883\r\n"
                                                 "client_id = hall-2\r\n"
                                                 "keepalive = 15\r\n"
                                                 "username = bridge\r\n"
                                                 "password_file = " +
                                                     pw +
                                                     "\r\n"
                                                     "tls = on\r\n"
                                                     "ca_file = " +
                                                     ca +
                                                     "\r\n"
                                                     "[bridge]\r\n"
                                                     "prefix = plant/hall2\r\n"
                                                     "commands = on\r\n"
                                                     "[sensor one]\r\n"
                                                     "address = tcp 10.0.0.7\r\n"
                                                     "[Sensor 2]\r\n"
                                                     "label = line-2\r\n"
                                                     "address = com 3 921600\r\n"
                                                     "rate = 0.5\r\n"),
                                           c);
    // gtest builds the streamed message only when the assertion fails, so problems[0] is read only
    // when at least one problem exists.
    ASSERT_TRUE(problems.empty()) << problems[0].line << ": " << problems[0].text;
    EXPECT_EQ(c.broker.host, "broker.plant");
    EXPECT_EQ(c.broker.port, 8883);
    EXPECT_EQ(c.broker.clientId, "hall-2");
    EXPECT_EQ(c.broker.keepalive, 15);
    EXPECT_EQ(c.broker.username, "bridge");
    EXPECT_EQ(c.broker.password, "s3cret");
    EXPECT_TRUE(c.broker.tls);
    EXPECT_EQ(c.broker.caFile, ca);
    EXPECT_EQ(c.prefix, "plant/hall2");
    EXPECT_TRUE(c.commands);
    // Sensors keep the order of their sections in the file.
    ASSERT_EQ(c.sensors.size(), 2u);
    // With no label key, the label is the section name after "sensor". The second section's label
    // key replaces its name "2", and "[Sensor 2]" shows that the section word is matched without
    // regard to case.
    EXPECT_EQ(c.sensors[0].label, "one");
    EXPECT_EQ(c.sensors[0].address.host, "10.0.0.7");
    EXPECT_EQ(c.sensors[0].address.tcpPort, 5000);
    EXPECT_EQ(c.sensors[0].rate, 10);
    EXPECT_EQ(c.sensors[0].line, 14);
    EXPECT_EQ(c.sensors[1].label, "line-2");
    EXPECT_EQ(c.sensors[1].address.kind, SensorAddress::Kind::Com);
    // The baud rate is kept as an index; this test expects 7 for 921600.
    EXPECT_EQ(c.sensors[1].address.baudIndex, 7);
    EXPECT_EQ(c.sensors[1].rate, 0.5);
}

// An empty [broker] section and one sensor are the least the reader accepts. Every broker and
// bridge value then takes its default.
TEST_F(BridgeConfigFile, DefaultsForAMinimalFile) {
    BridgeConfig c;
    ASSERT_TRUE(
        ReadBridgeConfig(Write("b.ini", "[broker]\n[sensor s]\naddress = tcp localhost\n"), c)
            .empty());
    EXPECT_EQ(c.broker.host, "127.0.0.1");
    EXPECT_EQ(c.broker.port, 1883);
    EXPECT_EQ(c.broker.clientId, "lumiquad-bridge");
    EXPECT_EQ(c.prefix, "lumiquad");
    EXPECT_FALSE(c.commands);
    EXPECT_FALSE(c.broker.tls);
}

// One bad file, the line its problem must be reported on (0 for a whole-file problem), and a piece
// of text that the problem's message must contain.
struct Mistake {
    std::string text;
    int line;
    const char* says;
};

TEST_F(BridgeConfigFile, MistakesAreReportedWithTheirLine) {
    const Mistake cases[] = {
        {"[broker]\nport = 0\n[sensor a]\naddress = tcp h\n", 2,
         "port must be a whole number from 1 to 65535"},
        {"[broker]\nport = 18x3\n[sensor a]\naddress = tcp h\n", 2, "port must be a whole number"},
        {"[broker]\nkeepalive = 2\n[sensor a]\naddress = tcp h\n", 2, "keepalive"},
        {"[broker]\nhots = x\n[sensor a]\naddress = tcp h\n", 2, "unknown key 'hots' in [broker]"},
        {"[broker]\nport = 1\nport = 2\n[sensor a]\naddress = tcp h\n", 3,
         "key 'port' repeated (first on line 2)"},
        {"[broker]\ntls = maybe\n[sensor a]\naddress = tcp h\n", 2, "tls must be on or off"},
        {"[broker]\ntls = on\n[sensor a]\naddress = tcp h\n", 2, "tls = on needs a ca_file"},
        {"[broker]\nusername = u\npassword_file = /nonexistent/pw\n[sensor a]\naddress = tcp h\n",
         3, "password_file: cannot read '/nonexistent/pw'"},
        {"[broker]\npassword_file = /etc/hostname\n[sensor a]\naddress = tcp h\n", 2,
         "password_file needs a username"},
        {"[broker]\nhost = 192.168.1.5\n[bridge]\ncommands = on\n[sensor a]\naddress = tcp h\n", 4,
         "commands = on with the broker '192.168.1.5' that is not on this machine needs tls = on "
         "and a username"},
        {"[broker]\n[bridge]\nprefix = a/+/b\n[sensor a]\naddress = tcp h\n", 3,
         "prefix 'a/+/b' is not a topic"},
        {"[broker]\n[bridge]\nprefix = a//b\n[sensor a]\naddress = tcp h\n", 3, "is not a topic"},
        {"[broker]\n[bridge]\nprefix = $SYS/lq\n[sensor a]\naddress = tcp h\n", 3,
         "prefix '$SYS/lq' is not a topic"},
        {"[broker]\n[bridge]\nprefix = plant/\xE9\n[sensor a]\naddress = tcp h\n", 3,
         "prefix 'plant/\\xE9' is not a topic: UTF-8 text"},
        {"[broker]\n[sensor a]\nlabel = s\xFF\naddress = tcp h\n", 3,
         "label 's\\xFF' cannot be a topic level"},
        {"[broker]\n[sensor a]\nlabel = s\xC0\xAF\naddress = tcp h\n", 3,
         "cannot be a topic level"},
        {"[broker]\n[sensor a]\nlabel = s\xC2\x85\naddress = tcp h\n", 3,
         "cannot be a topic level"},
        {"[broker]\n[sensor s\xE9]\naddress = tcp h\n", 2,
         "label 's\\xE9' cannot be a topic level"},
        {"[broker]\nusername = u\npassword_file = /tmp\n[sensor a]\naddress = tcp h\n", 3,
         "password_file: cannot read '/tmp': a folder, not a regular file"},
        {"[broker]\ntls = on\nca_file = /etc/hostname\n[sensor a]\naddress = tcp h\n", 3,
         "ca_file: '/etc/hostname' holds no PEM certificate"},
        {"[broker]\n[sensor a]\naddress = tcp h\nlabel = " + std::string(1100, 'x') + "\n", 4,
         "line longer than 1023 characters"},
        {"[broker]\n[brdige]\n[sensor a]\naddress = tcp h\n", 2, "unknown section [brdige]"},
        {"[broker]\n[sensor a]\n", 2, "[sensor a] has no address"},
        {"[broker]\n[sensor a]\naddress = udp h\n", 3, "address: unknown link 'udp'"},
        {"[broker]\n[sensor a]\naddress = com 300\n", 3, "address: invalid COM port '300'"},
        {"[broker]\n[sensor a]\naddress = tcp h\nrate = fast\n", 4, "rate must be a number"},
        {"[broker]\n[sensor a]\naddress = tcp h\nrate = -1\n", 4, "rate must be a number"},
        {"[broker]\n[sensor a]\nlabel = a/b\naddress = tcp h\n", 3,
         "label 'a/b' cannot be a topic level"},
        {"[broker]\n[sensor a]\naddress = tcp h\n[sensor b]\nlabel = a\naddress = tcp h\n", 4,
         "label 'a' used twice (first in the section on line 2)"},
        {"[broker]\n[sensor a]\naddress = tcp h\n[sensor A]\naddress = tcp h\n", 4,
         "section [sensor A] repeated"},
        // Lines the INI store passes over are mistakes in a configuration.
        {"[broker]\nport 1883\n[sensor a]\naddress = tcp h\n", 2,
         "expected 'key = value', found 'port 1883'"},
        {"[broker]\nport =\n[sensor a]\naddress = tcp h\n", 2, "key 'port' has no value"},
        {"[broker\n[sensor a]\naddress = tcp h\n", 1, "malformed section header"},
        {"host = x\n[broker]\n[sensor a]\naddress = tcp h\n", 1,
         "key 'host' is outside any section"},
        // The line count follows CR LF and bare CR line ends.
        {"[broker]\r\n\r\nport = 0\r\n[sensor a]\r\naddress = tcp h\r\n", 3, "port must be"},
        {"[broker]\r\rport = 0\r[sensor a]\raddress = tcp h\r", 3, "port must be"},
        // Whole-file problems have no line.
        {"[sensor a]\naddress = tcp h\n", 0, "missing section [broker]"},
        {"[broker]\n", 0, "no [sensor NAME] section"},
    };
    // Every case rewrites the same bad.ini, so no file from an earlier case is left behind.
    for (const Mistake& m : cases) {
        BridgeConfig c;
        const std::string path = Write("bad.ini", m.text);
        const auto problems = ReadBridgeConfig(path, c);
        // A case passes when any one problem has both the expected line and the expected text.
        // Other problems that the same file causes do not fail it.
        bool found = false;
        for (const ConfigProblem& p : problems)
            found = found || (p.line == m.line && p.text.find(m.says) != std::string::npos);
        std::string all;
        // On failure, all problems are listed in FormatProblem's form to show what the reader
        // found instead.
        for (const ConfigProblem& p : problems) all += FormatProblem(path, p) + "\n";
        EXPECT_TRUE(found) << m.text << "\nexpected line " << m.line << ": " << m.says << "\ngot:\n"
                           << all;
    }
}

TEST_F(BridgeConfigFile, ProblemsNameTheFileAndLine) {
    BridgeConfig c;
    // A problem is printed as "file:line: text", and the line is left out when it is 0.
    EXPECT_EQ(FormatProblem("b.ini", {7, "x"}), "b.ini:7: x");
    EXPECT_EQ(FormatProblem("b.ini", {0, "x"}), "b.ini: x");
    // dir_ is new and empty, so this file cannot exist. That gives exactly one whole-file problem,
    // with the system's cause in words.
    const auto problems = ReadBridgeConfig(dir_ + "/missing.ini", c);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].line, 0);
    EXPECT_NE(problems[0].text.find("cannot read"), std::string::npos);
    // Every cause in words, never a bare error number.
    EXPECT_NE(problems[0].text.find("no such file"), std::string::npos) << problems[0].text;
}

// Valid: ASCII, two- to four-byte sequences, and U+FFFF. Rejected: bytes that cannot start a
// sequence, a lone lead byte, overlong forms, UTF-16 surrogates, code points above U+10FFFF, and a
// sequence cut off by an ASCII byte.
TEST(BridgeConfigText, ValidUtf8) {
    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain", true},
        {"Halle S\xC3\xBC"
         "d",
         true},
        {"\xE2\x82\xAC \xF0\x9F\x98\x80", true},
        {"\xEF\xBF\xBF", true},
        {"\xFF", false},
        {"\x80", false},
        {"\xC3", false},
        {"\xC0\xAF", false},          // overlong '/'
        {"\xE0\x80\xAF", false},      // overlong '/'
        {"\xED\xA0\x80", false},      // a surrogate
        {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
        {"\xE2\x82x", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ValidUtf8(c.text), c.valid) << c.text;
}

// `--check` on files that a reader would wait for, or read without end,
// named as the password and as the CA: refused at once with a message.
TEST_F(BridgeConfigFile, CheckRefusesFilesThatAreNotSmallRegularFiles) {
    const std::string fifo = dir_ + "/fifo";
    // A FIFO with no writer blocks a plain open for reading, so reading it at all must be refused
    // first.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = Write("big", "");
    // truncate extends the empty file to 100 << 20 = 104857600 bytes without writing data. 100LL
    // keeps the shift in long long.
    ASSERT_EQ(truncate(big.c_str(), 100LL << 20), 0);  // 100 MB, sparse
    struct Case {
        std::string path;
        const char* says;
    };
    const Case files[] = {
        {fifo, "a FIFO, not a regular file"},
        {"/dev/zero", "a character device, not a regular file"},
        {big, "larger than"},
    };
    for (const Case& f : files) {
        // Each bad file is tried under both keys. The other key gets /etc/hostname so that "tls =
        // on" and the username rule are met; any problem that /etc/hostname causes itself is
        // ignored, because the check only looks for the expected message.
        for (const char* key : {"password_file", "ca_file"}) {
            const std::string ini = Write(
                "check.ini", std::string("[broker]\nusername = u\ntls = on\n") +
                                 (std::string(key) == "ca_file" ? "password_file = /etc/hostname\n"
                                                                : "ca_file = /etc/hostname\n") +
                                 key + " = " + f.path + "\n[sensor a]\naddress = tcp h\n");
            // Runs "lumiquad-bridge --check" on the file, with its messages going to check.err,
            // which is read below.
            test::Child check;
            const std::string err = dir_ + "/check.err";
            ASSERT_TRUE(check.Start({test::BridgePath(), "--check", ini}, err));
            // Time is measured from just after the start, so the 10 s bound below covers the whole
            // check.
            const auto start = std::chrono::steady_clock::now();
            // A reader that waited for a writer or read to the end would
            // still be at it; the bound is far above what reading the
            // configuration takes.
            EXPECT_EQ(check.Stop(0, 10), 1) << key << " = " << f.path;
            const double took =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            EXPECT_LT(took, 10) << key << " = " << f.path;
            const std::string said = test::ReadWhole(err);
            // The message names the key, the path as written and the kind of file, for example
            // "ca_file: cannot read '/dev/zero': a character device, not a regular file".
            EXPECT_NE(said.find(std::string(key) + ": cannot read '" + f.path + "': " + f.says),
                      std::string::npos)
                << said;
        }
    }
}

TEST_F(BridgeConfigFile, CheckRefusesLabelsAndPrefixesThatCannotBeTopics) {
    const std::pair<std::string, std::string> cases[] = {
        {"[broker]\n[sensor a]\nlabel = \xFF\xFE\naddress = tcp h\n",
         ":3: label '\\xFF\\xFE' cannot be a topic level"},
        {"[broker]\n[bridge]\nprefix = $SYS/lq\n[sensor a]\naddress = tcp h\n",
         ":3: prefix '$SYS/lq' is not a topic"},
    };
    for (const auto& [text, says] : cases) {
        test::Child check;
        const std::string err = dir_ + "/check.err";
        ASSERT_TRUE(check.Start({test::BridgePath(), "--check", Write("t.ini", text)}, err));
        EXPECT_EQ(check.Stop(0, 10), 1) << text;
        EXPECT_NE(test::ReadWhole(err).find(says), std::string::npos) << test::ReadWhole(err);
    }
}

// Expected loopback: "localhost" in any case, any 127.x.y.z, and ::1 with or without brackets.
// Rejected: addresses outside 127/8, dotted quads with too few or too many parts or a part above
// 255, names that only begin with "localhost", other IPv6 addresses, and an empty host.
TEST(BridgeConfigHosts, LoopbackHosts) {
    for (const char* h : {"localhost", "LOCALHOST", "127.0.0.1", "127.1.2.3", "::1", "[::1]"})
        EXPECT_TRUE(IsLoopbackHost(h)) << h;
    for (const char* h : {"128.0.0.1", "10.0.0.1", "127.0.0", "127.0.0.1.5", "127.0.0.256",
                          "localhost.example", "broker", "::2", ""})
        EXPECT_FALSE(IsLoopbackHost(h)) << h;
}

}  // namespace
}  // namespace lq::bridge
