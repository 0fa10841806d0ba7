// lumiquad-cli on a production line, as processes against the simulator:
// nothing touches a sensor before its outputs are known to be writable,
// killed writers leave no temporary file behind, a parameter file that was
// not read whole is not sent, serial devices are named by their paths, and
// link failures name the address and the operating system's reason.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "data/para.h"
#include "data/paramfile_doc.h"
#include "sim/simulator.h"
#include "tests/cli/cli_run.h"
#include "tests/cli/cli_sim.h"

namespace lq::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Opens the file in binary mode and replaces any earlier content, so bytes such as the \r\n
// written for other.ini reach the tool unchanged.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The names "ini$$*" in `dir`.
std::vector<std::string> TempFiles(const std::string& dir) {
    // Only names that begin with the prefix count: rfind from position 0 can match nowhere else,
    // so "ini$$a1" is listed and "p.ini" is not.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        if (n.rfind("ini$$", 0) == 0) names.push_back(n);
    }
    return names;
}

// A parameter file as the sensor's get writes it, or none at all: never a
// part of one.
void ExpectWholeOrAbsent(const std::string& path) {
    // A missing target passes, because a run killed before its result is in place leaves no target
    // at all.
    if (!fs::exists(path)) return;
    const std::string text = ReadWhole(path);
    // find returns 0 only when the header opens the text; a header further down or no header both
    // fail.
    EXPECT_EQ(0u, text.find("[GENERAL INFO]")) << path;
    // A file that get wrote whole has 672 lines, so a file cut short anywhere fails here even if
    // its header survived.
    EXPECT_EQ(672u, Lines(text).size()) << path;
}

// Kills `runs` starts of the tool with `args`, each at a random moment of its
// run (seeded, so every run of the test kills at the same fractions of a
// typical run). Returns how many were killed before they finished.
int KillAtRandomMoments(TempDir& dir, const std::vector<std::string>& args, int runs) {
    // The length of one whole run sets the range of the moments.
    const Clock::time_point start = Clock::now();
    // This uninterrupted run must succeed, and its length sets the range of the kill moments.
    const CliResult whole = RunCli(dir, args);
    EXPECT_EQ(0, whole.exitCode) << whole.err;
    // Measured in microseconds, the unit of the sleep in the loop below.
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    // The fixed seed gives the same sequence of delays on every run of the test.
    std::mt19937 random(27);
    // At most 120 ms, so that 300 runs stay within the test's time on a
    // loaded machine too.
    std::uniform_int_distribution<long> moment(0, std::min<long>(span.count() * 6 / 5, 120000));
    // For example, a whole run of 50 ms gives 50000 * 6 / 5 = 60000, so moments fall between 0 and
    // 60 ms; a 200 ms run would give 240000, capped at 120000.
    int killed = 0;
    for (int i = 0; i < runs; ++i) {
        CliProcess p(dir, args);
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        // Counts each start that the signal reached.
        killed += kill(p.pid(), SIGKILL) == 0 ? 1 : 0;
        // Reaping each child before the next start means no two writers ever run over the same
        // output at once.
        p.Wait();
    }
    return killed;
}

// The tests below use the fixture's dir, link and sensor members, which come from CliSimTest.
class CliLine : public CliSimTest {};

TEST_F(CliLine, KilledGetLeavesNoTemporaryFile) {
    const std::string out = dir.File("out");
    // The folder exists before any run, so TempFiles can list it even if every run died before
    // writing.
    fs::create_directory(out);
    const std::string target = out + "/p.ini";
    const std::vector<std::string> args = {"--tcp", link, "get", "-o", target};
    // At least one kill must land while the tool is still running; otherwise nothing about killed
    // writers would be tested.
    EXPECT_GT(KillAtRandomMoments(dir, args, 300), 0);
    ExpectWholeOrAbsent(target);
    // The next write succeeds and clears whatever the killed ones left.
    const CliResult r = RunCli(dir, args);
    EXPECT_EQ(0, r.exitCode) << r.err;
    // An empty list means no file with the temporary prefix is left beside the target.
    EXPECT_EQ(std::vector<std::string>{}, TempFiles(out));
    ExpectWholeOrAbsent(target);
}

TEST(CliLineFleet, KilledFleetGetLeavesNoTemporaryFile) {
    TempDir dir;
    // A line of five simulated sensors, each listening on its own TCP port.
    lqsim::SensorLine line(5);
    ASSERT_TRUE(line.Start(0));
    std::string list;
    for (int i = 0; i < line.Size(); ++i)
        list += "tcp 127.0.0.1:" + std::to_string(line.Port(i)) + " s" + std::to_string(i) + "\n";
    WriteText(dir.File("sensors.txt"), list);
    const std::string out = dir.File("out");
    const std::vector<std::string> args = {"fleet", dir.File("sensors.txt"), "get", "--out-dir",
                                           out};
    EXPECT_GT(KillAtRandomMoments(dir, args, 300), 0);
    // Every sensor's file is checked on its own, because a kill can land between two sensors'
    // writes.
    for (int i = 0; i < line.Size(); ++i)
        ExpectWholeOrAbsent(out + "/s" + std::to_string(i) + ".ini");
    const CliResult r = RunCli(dir, args);
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ(std::vector<std::string>{}, TempFiles(out));
}

TEST_F(CliLine, FleetGetIntoAnUnwritableOutputSendsNoRequest) {
    WriteText(dir.File("sensors.txt"), "tcp " + link + " station-1\n");
    const std::string out = dir.File("out");
    fs::create_directories(out + "/station-1.ini");  // a folder where the file would go
    const std::string report = dir.File("report.json");
    // Requests are cleared so that only this run's traffic is judged.
    sensor->ClearRequests();
    CliResult r = RunCli(dir, {"fleet", dir.File("sensors.txt"), "get", "--eeprom", "--out-dir",
                               out, "--report", report});
    // Exit code 4 is the file-error code, the same one diff gives for a missing file below.
    EXPECT_EQ(4, r.exitCode) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("not a regular file")) << r.err;
    // No request at all means the output was checked before the tool contacted any sensor.
    EXPECT_TRUE(sensor->Requests().empty());
    // The report is still written even though the fleet stopped at its output folder.
    EXPECT_TRUE(fs::exists(report));

    // A report that cannot be written stops the fleet before any sensor.
    fs::remove_all(out);
    r = RunCli(dir, {"fleet", dir.File("sensors.txt"), "get", "--eeprom", "--out-dir", out,
                     "--report", dir.File("no-such-folder/report.json")});
    EXPECT_EQ(4, r.exitCode) << r.err;
    EXPECT_TRUE(sensor->Requests().empty());
}

TEST_F(CliLine, AFileNotReadWholeIsSentOnlyWhenForced) {
    ParaBlock p;
    TeachTable t;
    LoadDefaultParaValues(p, t, 1);
    // A known value gives the POWER line a known text that can be found and spoiled.
    p[POWER] = 800;
    std::string text = FormatParameterFile(p, t);
    const size_t at = text.find("POWER = 800");
    ASSERT_NE(std::string::npos, at);
    // The 11 characters replaced are the whole of "POWER = 800" (5 + 1 + 1 + 1 + 3), leaving
    // "POWER = abc", which cannot be read as a number.
    text.replace(at, 11, "POWER = abc");
    const std::string file = dir.File("broken.ini");
    WriteText(file, text);
    WriteText(dir.File("sensors.txt"), "tcp " + link + " station-1\n");

    struct Case {
        std::vector<std::string> args;
        int exitCode;
        bool sends;
    };
    // Every variant without --force must refuse with exit code 3 and send nothing; the forced
    // variants must exit 0 and send.
    const Case cases[] = {
        {{"--tcp", link, "send", file}, 3, false},
        {{"--tcp", link, "send", file, "--eeprom"}, 3, false},
        {{"fleet", dir.File("sensors.txt"), "send", file}, 3, false},
        {{"--tcp", link, "send", file, "--force"}, 0, true},
        {{"fleet", dir.File("sensors.txt"), "send", file, "--force"}, 0, true},
    };
    for (const Case& c : cases) {
        // The trace names the command and the last argument, for example "send --force", so a
        // failing case can be told apart.
        SCOPED_TRACE(c.args[2] + " " + c.args.back());
        sensor->ClearRequests();
        const CliResult r = RunCli(dir, c.args);
        EXPECT_EQ(c.exitCode, r.exitCode) << r.err;
        // The warning and the item name appear whether or not the send goes ahead.
        EXPECT_NE(std::string::npos, r.err.find("not read whole")) << r.err;
        EXPECT_NE(std::string::npos, r.err.find(": POWER")) << r.err;
        // A request of order 1 is taken as the sign that a send reached the sensor.
        EXPECT_EQ(c.sends, sensor->RequestCount(1) > 0);
        if (!c.sends) {
            // A refused send may not even read from the sensor.
            EXPECT_TRUE(sensor->Requests().empty());
        }
    }
    // verify names the same items and compares.
    const CliResult r = Cli({"verify", file});
    // verify reports that the unreadable POWER fell back to its default.
    EXPECT_NE(std::string::npos, r.err.find("took their defaults: POWER")) << r.err;
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;  // the forced send wrote the fallback
}

// A simulated sensor on a pseudo-terminal, reached through a link named as
// udev names a USB adapter under serial/by-id.
struct SensorBehindByIdLink {
    SensorBehindByIdLink(TempDir& dir, const std::string& name)
        : byId(dir.File("serial/by-id/" + name)) {
        fs::create_directories(dir.File("serial/by-id"));
        // Link is only tried after a successful Start; started stays false if either one fails,
        // and the tests assert on it before going on.
        started = server.Start() && server.Link(byId);
    }
    // The sensor is declared before the server that is built around it, so it is constructed first
    // and destroyed last.
    lqsim::Sensor sensor;
    lqsim::PtyServer server{sensor};
    const std::string byId;
    bool started = false;
};

TEST(CliLineSerial, DevicePathsOfPseudoTerminals) {
    TempDir dir;
    SensorBehindByIdLink adapter(dir, "usb-FTDI_FT232R_A10K1234-if00-port0");
    ASSERT_TRUE(adapter.started);
    const std::string& byId = adapter.byId;

    // The device is named by the link's path, not by the pseudo-terminal behind it.
    CliResult r = RunCli(dir, {"--device", byId, "--baud", "921600", "identify"});
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ("model: LUMIQUAD QX V1.", Lines(r.out).at(0));

    // A serial line in the sensor list has the form "serial <path> <baud> <name>".
    WriteText(dir.File("sensors.txt"), "serial " + byId + " 921600 pty-1\n");
    r = RunCli(dir, {"fleet", dir.File("sensors.txt"), "identify"});
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
    EXPECT_NE(std::string::npos, r.out.find("pty-1")) << r.out;
    // The fleet's output repeats the path as it was given, not the resolved pseudo-terminal.
    EXPECT_NE(std::string::npos, r.out.find("serial " + byId + " 921600")) << r.out;
}

TEST(CliLineErrors, LinkFailuresNameTheAddressAndTheReason) {
    TempDir dir;
    // The server lives only inside this block, so once it ends the port is known and nothing
    // listens on it.
    int port = 0;
    {
        lqsim::Sensor gone;
        lqsim::TcpServer server(gone);
        ASSERT_TRUE(server.Start());
        port = server.Port();
    }  // nothing listens there any more
    const std::string refused = "127.0.0.1:" + std::to_string(port);
    struct Case {
        std::vector<std::string> args;
        std::string programText;
        std::string cause;  // the start of the cause line
    };
    // Each case pairs the link's own text, which becomes the first stderr line, with the start of
    // the cause line, which names the address.
    const Case cases[] = {
        {{"--tcp", refused, "identify"},
         "FailedToConnect",
         "cannot connect to " + refused + ": connection refused"},
        {{"--tcp", "no-such-host.invalid", "identify"},
         "UnableToEstablishConnection",
         "cannot connect to no-such-host.invalid:5000: "},
        {{"--device", dir.File("ttyUSB9"), "identify"},
         "Cannot open port",
         "cannot open " + dir.File("ttyUSB9") + ": no such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        const CliResult r = RunCli(dir, c.args);
        EXPECT_EQ(1, r.exitCode);
        const std::vector<std::string> lines = Lines(r.err);
        // Exactly two lines: the link's text first, the cause second.
        ASSERT_EQ(2u, lines.size()) << r.err;
        EXPECT_EQ(c.programText, lines[0]);
        // Position 0 means the cause line begins with the expected text.
        EXPECT_EQ(0u, lines[1].find(c.cause)) << lines[1];
        // A cause ending in a space must be followed by a reason: for "cannot connect to
        // no-such-host.invalid:5000: " the line must be longer than that text. The other causes
        // are complete, and size minus 1 lets a line of exactly that length pass.
        EXPECT_GT(lines[1].size(), c.cause.size() - (c.cause.back() == ' ' ? 0 : 1)) << lines[1];
    }
    // The fleet's report carries the same cause.
    WriteText(dir.File("sensors.txt"), "tcp " + refused + " s1\n");
    const CliResult r =
        RunCli(dir, {"fleet", dir.File("sensors.txt"), "identify", "--report", dir.File("r.json")});
    // Exit code 1, as for the single-sensor link failures above.
    EXPECT_EQ(1, r.exitCode);
    EXPECT_NE(std::string::npos,
              ReadWhole(dir.File("r.json"))
                  .find("cannot connect to " + refused + ": connection refused"));
}

// Every --json output is one document a JSON reader takes.
TEST_F(CliLine, JsonOutputsParse) {
    using nlohmann::json;
    ParaBlock p;
    TeachTable t;
    LoadDefaultParaValues(p, t, 1);
    p[POWER] = 812;
    t[3][CELL2] = 77;
    // Vectors from kSensorTeachVectors up are reset, so the file written from t agrees with the
    // sensor beyond the vectors it keeps, and verify can find them equal.
    for (int n = kSensorTeachVectors; n < kTeachVectors; ++n) t[n] = TeachVector{};
    sensor->SetRam(p, t);
    const std::string file = dir.File("p.ini");
    WriteText(file, FormatParameterFile(p, t));

    CliResult r = Cli({"identify", "--json"});
    ASSERT_EQ(0, r.exitCode) << r.err;
    // json::parse throws on anything that is not one whole JSON document, and the throw fails the
    // test.
    json j = json::parse(r.out);
    EXPECT_EQ("LUMIQUAD QX V1.", j["model"]);
    EXPECT_EQ(2, j["sensorType"]);
    EXPECT_EQ(4711, j["serialNumber"]);

    r = Cli({"get", "--json"});
    ASSERT_EQ(0, r.exitCode) << r.err;
    j = json::parse(r.out);
    EXPECT_EQ(812, j["parameters"]["POWER"]);
    // get reports 32 teach vectors.
    ASSERT_EQ(32u, j["teachVectors"].size());
    EXPECT_EQ(77, j["teachVectors"][3]["CELL 2"]);

    r = Cli({"verify", file, "--json"});
    ASSERT_EQ(0, r.exitCode) << r.err;
    j = json::parse(r.out);
    EXPECT_EQ(true, j["equal"]);
    EXPECT_TRUE(j["differences"].empty());

    r = Cli({"freq", "--json"});
    ASSERT_EQ(0, r.exitCode) << r.err;
    EXPECT_GT(json::parse(r.out)["frequencyHz"].get<double>(), 0.0);

    // Vector 40 was reset to TeachVector{} above, so this single change makes the diff report
    // exactly one item, from 0 to 3.
    t[40][HOLD] = 3;
    WriteText(dir.File("q.ini"), FormatParameterFile(p, t));
    r = RunCli(dir, {"diff", file, dir.File("q.ini"), "--json"});
    // diff exits 5 when the files differ and 0 when they are equal.
    EXPECT_EQ(5, r.exitCode) << r.err;
    j = json::parse(r.out);
    EXPECT_EQ(false, j["equal"]);
    ASSERT_EQ(1u, j["differences"].size());
    EXPECT_EQ("TEACH VECTOR 40 / HOLD", j["differences"][0]["name"]);
    EXPECT_EQ(0, j["differences"][0]["first"]);
    EXPECT_EQ(3, j["differences"][0]["second"]);
}

TEST(CliLineFiles, DiffPrintsExactlyTheChangedWords) {
    TempDir dir;
    ParaBlock p;
    TeachTable t;
    LoadDefaultParaValues(p, t, 1);
    WriteText(dir.File("a.ini"), FormatParameterFile(p, t));
    CliResult r = RunCli(dir, {"diff", dir.File("a.ini"), dir.File("a.ini")});
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ("", r.out);
    // The expected text is built before the edits, so "first" holds the defaults; the items appear
    // in this order, parameters before teach vectors.
    const std::string was = "POWER: first " + std::to_string(p[POWER]) + ", second 701\n" +
                            "GAIN: first " + std::to_string(p[GAIN]) + ", second 3\n" +
                            "TEACH VECTOR 2 / CELL 5: first " + std::to_string(t[2][CELL5]) +
                            ", second 9\n" + "TEACH VECTOR 63 / GROUP: first " +
                            std::to_string(t[63][GROUP]) + ", second 4\n";
    p[POWER] = 701;
    p[GAIN] = 3;
    t[2][CELL5] = 9;
    t[63][GROUP] = 4;
    WriteText(dir.File("b.ini"), FormatParameterFile(p, t));
    r = RunCli(dir, {"diff", dir.File("a.ini"), dir.File("b.ini")});
    EXPECT_EQ(5, r.exitCode) << r.err;
    EXPECT_EQ(was, r.out);
    // A file of another kind is refused unless forced; a missing one is a file error.
    WriteText(dir.File("other.ini"), "[PARAMETER]\r\nPOWER = 1\r\n");
    // Exit code 3 refuses the foreign file, 4 reports the missing file, and 2 a diff given only
    // one file.
    EXPECT_EQ(3, RunCli(dir, {"diff", dir.File("a.ini"), dir.File("other.ini")}).exitCode);
    EXPECT_EQ(4, RunCli(dir, {"diff", dir.File("a.ini"), dir.File("none.ini")}).exitCode);
    EXPECT_EQ(2, RunCli(dir, {"diff", dir.File("a.ini")}).exitCode);
}

TEST_F(CliLine, DryRunShowsWhatWouldChangeAndWritesNothing) {
    ParaBlock p;
    TeachTable t;
    LoadDefaultParaValues(p, t, 1);
    sensor->SetRam(p, t);
    // RAM and EEPROM both start from the defaults, so the file's POWER of 640 is the only word
    // that differs.
    sensor->SetEeprom(p, t);
    ParaBlock q = p;
    q[POWER] = 640;
    const std::string file = dir.File("new.ini");
    WriteText(file, FormatParameterFile(q, t));
    WriteText(dir.File("sensors.txt"), "tcp " + link + " station-1\n");

    CliResult r = Cli({"send", file, "--eeprom", "--dry-run"});
    EXPECT_EQ(0, r.exitCode) << r.err;
    // POWER is 500 in the sensor and 640 in the file.
    EXPECT_NE(std::string::npos, r.out.find("POWER: sensor 500, file 640\n")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("dry run: 1 word would change")) << r.out;
    // During a dry run only requests of orders 7, 15 and 2 may reach the sensor; any other order
    // fails the check.
    for (const lqsim::SeenRequest& s : sensor->Requests())
        EXPECT_TRUE(s.order == 7 || s.order == 15 || s.order == 2) << s.order;
    // Neither memory was changed by the dry run.
    EXPECT_EQ(500, sensor->Ram()[POWER]);
    EXPECT_EQ(500, sensor->Eeprom()[POWER]);

    sensor->ClearRequests();
    const std::string report = dir.File("dry.json");
    r = RunCli(dir,
               {"fleet", dir.File("sensors.txt"), "send", file, "--dry-run", "--report", report});
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("station-1: POWER: sensor 500, file 640")) << r.out;
    // In the fleet dry run, no request of order 1, 3 or 4 reached the sensor.
    EXPECT_EQ(0u, sensor->RequestCount(1) + sensor->RequestCount(3) + sensor->RequestCount(4));
    EXPECT_EQ(500, sensor->Ram()[POWER]);
    const nlohmann::json j = nlohmann::json::parse(ReadWhole(report));
    EXPECT_EQ(true, j["dryRun"]);
    // The report's difference carries the file's value, 640.
    EXPECT_EQ("640", std::to_string(j["sensors"][0]["differences"][0]["file"].get<int>()));
    // The report says when, with what, and which file exactly.
    EXPECT_EQ(LQ_VERSION, j["version"]);
    EXPECT_EQ(20u, j["date"].get<std::string>().size());  // 2026-12-13T13:24:09Z
    // A SHA-256 digest is 256 bits, and at 4 bits per hex digit that makes 64 characters.
    EXPECT_EQ(64u, j["sha256"].get<std::string>().size());
}

TEST(CliLineFiles, Sha256OfTheReportedFile) {
    // The digest of the bytes "abc" is the one every SHA-256 gives.
    TempDir dir;
    WriteText(dir.File("sensors.txt"), "tcp 127.0.0.1:1 s\n");
    WriteText(dir.File("abc.ini"), "abc");
    const CliResult r =
        RunCli(dir, {"fleet", dir.File("sensors.txt"), "verify", dir.File("abc.ini"), "--force",
                     "--report", dir.File("r.json")});
    EXPECT_EQ(1, r.exitCode) << r.err;
    EXPECT_EQ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
              nlohmann::json::parse(ReadWhole(dir.File("r.json")))["sha256"]);
}

TEST_F(CliLine, LiveIsoTimesAreUtc) {
    // Taken before the run, to give the UTC day that every sample must begin with.
    const auto before = std::chrono::system_clock::now();
    const CliResult r = Cli({"live", "--count", "3", "--time", "iso"});
    ASSERT_EQ(0, r.exitCode) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    // One header line and three samples.
    ASSERT_EQ(4u, lines.size());
    EXPECT_EQ("time,R,G,B,X,Y,INT,C-No", lines[0]);
    const std::time_t t = std::chrono::system_clock::to_time_t(before);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char day[16];
    // gmtime_r gives UTC, so the prefix has the form "YYYY-MM-DDT" for the current UTC day.
    std::strftime(day, sizeof day, "%Y-%m-%dT", &utc);
    for (size_t i = 1; i < lines.size(); ++i) {
        // 2026-12-13T13:24:09.123Z,R,...
        ASSERT_GT(lines[i].size(), 25u);
        EXPECT_EQ(0u, lines[i].find(day)) << lines[i];
        // "2026-12-13T13:24:09.123Z" is 24 characters (10 + 1 + 8 + 4 + 1), so the Z sits at index
        // 23 and the comma at 24; a local offset in place of the Z would move both.
        EXPECT_EQ(",", lines[i].substr(24, 1)) << lines[i];
        EXPECT_EQ("Z", lines[i].substr(23, 1)) << lines[i];
    }
}

TEST(CliLineSerial, PortsListsADeviceBehindAByIdLink) {
    TempDir dir;
    SensorBehindByIdLink adapter(dir, "usb-LUMIQUAD_Test_Adapter_0001-if00-port0");
    ASSERT_TRUE(adapter.started);
    const std::string& byId = adapter.byId;
    // canonical resolves the slave path to its real name, which is what ports reports as the
    // device.
    const std::string pts = fs::canonical(adapter.server.SlavePath()).string();

    // ports searches the test's folder, where the serial/by-id link to the pseudo-terminal lives.
    CliResult r = RunCli(dir, {"ports", "--device-dir", dir.path(), "--json"});
    ASSERT_EQ(0, r.exitCode) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    // Exactly one device is found: the pseudo-terminal reached through its by-id link.
    ASSERT_EQ(1u, j.size()) << r.out;
    EXPECT_EQ(pts, j[0]["device"]);
    EXPECT_EQ(nlohmann::json::array({byId}), j[0]["byId"]);
    // A pseudo-terminal has no USB details, so usb is null.
    EXPECT_TRUE(j[0]["usb"].is_null());

    r = RunCli(dir, {"ports", "--device-dir", dir.path()});
    EXPECT_EQ(0, r.exitCode);
    // In the text form, the device line ends in a dash, matching the null usb field of the JSON,
    // and each by-id link follows it, indented by two spaces.
    EXPECT_EQ(pts + "  -\n  " + byId + "\n", r.out);
}

// What the bash completion offers after the words of `line`.
std::string Completions(TempDir& dir, const std::string& line) {
    const std::string script = dir.File("complete.sh");
    // The script splits its argument into COMP_WORDS and adds an empty word after a trailing
    // space, so the completion applies to a new word. It points COMP_CWORD at the last word, runs
    // the completion function and prints COMPREPLY joined by spaces.
    WriteText(script,
              "source /usr/share/bash-completion/bash_completion\n"
              "source '" LQ_SOURCE_DIR
              "/dist/bash-completion/lumiquad-cli'\n"
              "read -ra COMP_WORDS <<< \"$1\"\n"
              "[[ $1 == *' ' ]] && COMP_WORDS+=('')\n"
              "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMP_LINE=$1; COMP_POINT=${#1}\n"
              "_lumiquad_cli\n"
              "echo \"${COMPREPLY[*]}\"\n");
    const std::string out = dir.File("complete.out");
    // The line is passed as $1 in single quotes, and the reply goes to a file because std::system
    // returns only the exit status.
    const std::string command = "bash " + script + " '" + line + "' > " + out;
    // A failed bash gives a marker that equals none of the expected replies, so the case fails
    // instead of passing silently.
    if (std::system(command.c_str()) != 0) return "(bash failed)";
    return ReadWhole(out);
}

TEST(CliLineTool, BashCompletion) {
    // The completion script needs the bash-completion library, so without it the test is skipped
    // rather than failed.
    if (!fs::exists("/usr/share/bash-completion/bash_completion"))
        GTEST_SKIP() << "bash-completion is not installed";
    TempDir dir;
    const struct {
        const char* line;
        const char* offered;
    } cases[] = {
        {"lumiquad-cli --tcp h ide", "identify\n"},
        {"lumiquad-cli di", "diff\n"},
        {"lumiquad-cli --tcp h get --e", "--eeprom\n"},
        {"lumiquad-cli --tcp h send f.ini --d", "--dry-run\n"},
        {"lumiquad-cli fleet s.txt ver", "verify\n"},
        {"lumiquad-cli --tcp h live --time ", "relative iso\n"},
        {"lumiquad-cli --com 3 --baud 92", "921600\n"},
    };
    // Several choices come back joined by spaces, as in "relative iso".
    for (const auto& c : cases) EXPECT_EQ(c.offered, Completions(dir, c.line)) << c.line;
}

TEST(CliLineTool, VersionAndSuggestions) {
    TempDir dir;
    CliResult r = RunCli(dir, {"--version"});
    EXPECT_EQ(0, r.exitCode);
    // The expected text is built by joining string literals with LQ_VERSION.
    EXPECT_EQ("lumiquad-cli " LQ_VERSION "\n", r.out);
    // The simulator's, run the same way.
    const std::string sim =
        std::string(LQ_RUNTIME_DIR) + "/lumiquad-sim --version > " + dir.File("sim.out");
    // The simulator is run through the shell so its output can be caught in a file.
    EXPECT_EQ(0, std::system(sim.c_str()));
    EXPECT_EQ("lumiquad-sim " LQ_VERSION "\n", ReadWhole(dir.File("sim.out")));

    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    // The last case ends in a newline, so no suggestion may follow a word that resembles no
    // command.
    const Case cases[] = {
        {{"--tcp", "h", "idenitfy"}, "unknown command idenitfy (did you mean identify?)"},
        {{"--tcp", "h", "identify", "--eprom"}, "unknown option --eprom (did you mean --eeprom?)"},
        {{"fleet", "s.txt", "verfy"}, "(did you mean verify?)"},
        {{"--tcp", "h", "xyzzy"}, "unknown command xyzzy\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        r = RunCli(dir, c.args);
        // Each unknown word is a usage error, exit code 2.
        EXPECT_EQ(2, r.exitCode);
        EXPECT_NE(std::string::npos, r.err.find(c.says)) << r.err;
    }
}

}  // namespace
}  // namespace lq::test
