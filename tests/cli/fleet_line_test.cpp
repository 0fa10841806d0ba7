// lumiquad-cli fleet and verify as processes against a line of simulated
// sensors on TCP loopback (and one pseudo-terminal for the COM port rule).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "data/para.h"
#include "data/paramfile_doc.h"
#include "sim/simulator.h"
#include "tests/cli/cli_run.h"
#include "tests/sim/sim_process.h"

namespace lq::test {
namespace {

// The station count; the "/20]" progress text and the "20 of 20" and "18 of 20" summaries below
// assume it is 20.
constexpr int kLine = 20;

// An approved configuration the sensors accept as it is.
void Approved(ParaBlock& p, TeachTable& t) {
    // POWER 800 is inside the range the sensor accepts, and teach word [n][j] is 3000 + 8n + j, so
    // [4][2] is 3034; vectors from kSensorTeachVectors upward stay 0.
    LoadDefaultParaValues(p, t, 1);
    p[POWER] = 800;
    p[AVERAGE] = 8;
    p[GAIN] = 2;
    p[INTEGRAL] = 40;
    p[MAX_VEC_NO] = 4;
    for (int n = 0; n < kTeachVectors; ++n)
        for (int j = 0; j < kTeachWords; ++j)
            t[n][j] = n < kSensorTeachVectors ? static_cast<uint16_t>(3000 + n * 8 + j) : 0;
}

void WriteText(const std::string& path, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // CLI reads it.
    std::ofstream(path, std::ios::binary) << text;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    // Searching resumes one character after each hit, so overlapping matches count: "aa" occurs
    // twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The sensor list's line of station `i` (0-based) at `port`.
std::string StationLine(int port, int i) {
    return "tcp 127.0.0.1:" + std::to_string(port) + " station-" + std::to_string(i + 1) + "\n";
}

bool SensorHolds(const ParaBlock& p, const TeachTable& t, const ParaBlock& held,
                 const TeachTable& heldTeach) {
    // Only the first kSensorTeachVectors teach vectors are compared, because the sensor holds no
    // more than that.
    return std::memcmp(&p, &held, sizeof p) == 0 &&
           std::memcmp(&t[0], &heldTeach[0], sizeof(TeachVector) * kSensorTeachVectors) == 0;
}

class FleetLine : public ::testing::Test {
  protected:
    void SetUp() override {
        line = std::make_unique<lqsim::SensorLine>(kLine);
        ASSERT_TRUE(line->Start(0));
        // The list opens with a comment and an empty line, so every run also checks that the
        // parser skips them.
        std::string text = "# line 3, all stations\n\n";
        for (int i = 0; i < kLine; ++i) text += StationLine(line->Port(i), i);
        sensors = dir.File("sensors.txt");
        WriteText(sensors, text);
        Approved(para, teach);
        approved = dir.File("approved.ini");
        // The approved file is in the format the CLI writes, produced by FormatParameterFile.
        WriteText(approved, FormatParameterFile(para, teach));
    }

    TempDir dir;
    std::unique_ptr<lqsim::SensorLine> line;
    std::string sensors;
    std::string approved;
    ParaBlock para;
    TeachTable teach;
};

TEST_F(FleetLine, CommissionsTheLineAndVerifiesEverySensor) {
    const std::string report = dir.File("send.json");
    // Sends the file to every sensor with --eeprom and writes the JSON report.
    CliResult r = RunCli(dir, {"fleet", sensors, "send", approved, "--eeprom", "--report", report});
    ASSERT_EQ(0, r.exitCode) << r.err;
    for (int i = 0; i < kLine; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(SensorHolds(para, teach, line->At(i).Eeprom(), line->At(i).EepromTeach()));
    }
    // One progress line per sensor on standard error, the summary on standard output.
    EXPECT_EQ(static_cast<size_t>(kLine), Count(r.err, "/20] station-"));
    EXPECT_NE(std::string::npos, r.out.find("20 of 20 sensors succeeded"));
    const std::string json = ReadWhole(report);
    EXPECT_EQ(static_cast<size_t>(kLine), Count(json, "\"result\": \"ok\""));
    EXPECT_NE(std::string::npos, json.find("\"serialNumber\": 4730"));  // the 20th sensor
    EXPECT_EQ(static_cast<size_t>(kLine), Count(json, "\"parameterBlock\": 0"));
    EXPECT_EQ(static_cast<size_t>(kLine), Count(json, "\"teachTable\": 0"));

    // The RAM no longer matters: verify --eeprom loads the EEPROM first.
    ParaBlock scratch;
    TeachTable scratchTeach;
    LoadDefaultParaValues(scratch, scratchTeach, 1);
    for (int i = 0; i < kLine; ++i) line->At(i).SetRam(scratch, scratchTeach);
    r = RunCli(dir, {"fleet", sensors, "verify", approved, "--eeprom", "--jobs", "5"});
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
    EXPECT_NE(std::string::npos, r.out.find("20 of 20 sensors succeeded"));

    // A backup of the line: one file per sensor, named by its label.
    const std::string backup = dir.File("backup");
    // Each backup file is named after its sensor's label, from station-1.ini to station-20.ini.
    r = RunCli(dir, {"fleet", sensors, "get", "--eeprom", "--out-dir", backup});
    ASSERT_EQ(0, r.exitCode) << r.err;
    for (int i = 0; i < kLine; ++i)
        EXPECT_EQ(FormatParameterFile(para, teach),
                  ReadWhole(backup + "/station-" + std::to_string(i + 1) + ".ini"));
}

TEST_F(FleetLine, VerifyPrintsExactlyTheChangedWords) {
    for (int i = 0; i < kLine; ++i) line->At(i).SetEeprom(para, teach);
    // Only GAIN (2 to 3) and teach word [4][2] (3034 to 77) change, so verify must print exactly
    // two difference lines.
    ParaBlock changed = para;
    TeachTable changedTeach = teach;
    changed[GAIN] = 3;
    changedTeach[4][2] = 77;
    const std::string file = dir.File("changed.ini");
    WriteText(file, FormatParameterFile(changed, changedTeach));
    const std::vector<std::string> two = {
        "GAIN: sensor 2, file 3",
        "TEACH VECTOR 4 / CELL 2: sensor " + std::to_string(teach[4][2]) + ", file 77",
    };

    const std::string link = "127.0.0.1:" + std::to_string(line->Port(0));
    CliResult r = RunCli(dir, {"--tcp", link, "verify", file, "--eeprom"});
    // Status 5 marks differences, unlike usage and link errors; the unchanged approved file gives
    // 0.
    EXPECT_EQ(5, r.exitCode) << r.err;
    EXPECT_EQ(two, Lines(r.out));
    r = RunCli(dir, {"--tcp", link, "verify", approved, "--eeprom"});
    EXPECT_EQ(0, r.exitCode) << r.err;

    r = RunCli(dir, {"fleet", sensors, "verify", file, "--eeprom"});
    EXPECT_EQ(5, r.exitCode) << r.err;
    std::vector<std::string> listed;
    // Only difference lines contain ": sensor ", which drops the summary; each line must carry its
    // station label, in station order.
    for (const std::string& l : Lines(r.out))
        if (l.find(": sensor ") != std::string::npos) listed.push_back(l);
    std::vector<std::string> expected;
    for (int i = 0; i < kLine; ++i)
        for (const std::string& d : two)
            expected.push_back("station-" + std::to_string(i + 1) + ": " + d);
    EXPECT_EQ(expected, listed);
}

TEST_F(FleetLine, SilentAndLaggingSensorsAreReportedWhileTheOthersSucceed) {
    for (int i = 0; i < kLine; ++i) line->At(i).SetEeprom(para, teach);
    // At(6) and At(11) are the list's station-7 and station-12, since labels are 1-based.
    line->At(6).SetFault(lqsim::Fault::Silent);
    line->At(11).SetFault(lqsim::Fault::Lag);
    const std::string report = dir.File("verify.json");
    const CliResult r =
        RunCli(dir, {"fleet", sensors, "verify", approved, "--eeprom", "--report", report});
    EXPECT_NE(0, r.exitCode);
    EXPECT_NE(std::string::npos, r.out.find("18 of 20 sensors succeeded")) << r.out;
    // Summary rows start with the label and contain " tcp "; only the two faulty stations may lack
    // "  ok  ".
    for (const std::string& l : Lines(r.out)) {
        if (l.rfind("station-", 0) != 0 || l.find(" tcp ") == std::string::npos) continue;
        const bool faulty = l.rfind("station-7 ", 0) == 0 || l.rfind("station-12 ", 0) == 0;
        EXPECT_EQ(faulty, l.find("  ok  ") == std::string::npos) << l;
    }
    EXPECT_NE(std::string::npos, r.err.find("station-7: link failure")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("NO DATA RECEIVED!")) << r.err;
    // The lagging sensor must never be reported ok.
    EXPECT_EQ(std::string::npos, r.err.find("station-12: ok")) << r.err;
    const std::string json = ReadWhole(report);
    EXPECT_EQ(18u, Count(json, "\"result\": \"ok\""));
    EXPECT_NE(std::string::npos, json.find("\"succeeded\": 18"));
}

// The same commissioning against the simulator program serving the line
// (`lumiquad-sim --sensors 20`): afterwards every sensor's EEPROM, as the
// simulator prints it, holds the file's words.
TEST(FleetProgramLine, CommissionsAndVerifiesTheSimulatorProgramsLine) {
    TempDir dir;
    // Port 0 lets the simulator program choose; its sensors are listed on consecutive ports from
    // the one it reports.
    simtest::SimProcess sim({"--tcp", "0", "--sensors", std::to_string(kLine)});
    const int port = sim.Port();
    ASSERT_GT(port, 0);
    std::string text;
    for (int i = 0; i < kLine; ++i) text += StationLine(port + i, i);
    const std::string sensors = dir.File("sensors.txt");
    WriteText(sensors, text);
    ParaBlock para;
    TeachTable teach;
    Approved(para, teach);
    const std::string approved = dir.File("approved.ini");
    WriteText(approved, FormatParameterFile(para, teach));

    // The program's line is commissioned and verified through the CLI first, then checked against
    // the program's own printout.
    CliResult r = RunCli(dir, {"fleet", sensors, "send", approved, "--eeprom"});
    ASSERT_EQ(0, r.exitCode) << r.err;
    r = RunCli(dir, {"fleet", sensors, "verify", approved, "--eeprom"});
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
    EXPECT_NE(std::string::npos, r.out.find("20 of 20 sensors succeeded")) << r.out;

    // Asks the program to print every EEPROM; sensor k's lines start with "eeprom k para:" and
    // "eeprom k teach:", with k counted from 1.
    sim.Say("eeprom");
    for (int k = 1; k <= kLine; ++k) {
        SCOPED_TRACE(k);
        const std::string prefix = "eeprom " + std::to_string(k);
        const std::vector<long> words = simtest::Numbers(sim.LineStartingWith(prefix + " para:"));
        ASSERT_EQ(words.size(), static_cast<size_t>(kParaWords));
        for (int i = 0; i < kParaWords; ++i) EXPECT_EQ(words[static_cast<size_t>(i)], para[i]) << i;
        const std::vector<long> vectors =
            simtest::Numbers(sim.LineStartingWith(prefix + " teach:"));
        // The teach line holds the vectors in row order, so word j of vector n sits at n *
        // kTeachWords + j.
        ASSERT_EQ(vectors.size(), static_cast<size_t>(kSensorTeachVectors * kTeachWords));
        for (int n = 0; n < kSensorTeachVectors; ++n)
            for (int j = 0; j < kTeachWords; ++j)
                EXPECT_EQ(vectors[static_cast<size_t>(n * kTeachWords + j)], teach[n][j]);
    }
}

TEST_F(FleetLine, AnInvalidLineIsAUsageErrorThatNamesIt) {
    WriteText(sensors, "tcp 127.0.0.1:5000 one\n# two\ncom 0 backup\n");
    const CliResult r = RunCli(dir, {"fleet", sensors, "identify"});
    EXPECT_EQ(2, r.exitCode);
    EXPECT_NE(std::string::npos, r.err.find("line 3")) << r.err;
    EXPECT_EQ(0u, line->At(0).RequestCount());
}

TEST_F(FleetLine, ARefusedFileContactsNoSensor) {
    const std::string other = dir.File("other.ini");
    WriteText(other, "[GENERAL INFO]\r\nFILE TYPE: = \"Panel Settings\"\r\n");
    const CliResult r = RunCli(dir, {"fleet", sensors, "send", other, "--eeprom"});
    // The file is refused with status 3 before any of the 20 sensors gets a request.
    EXPECT_EQ(3, r.exitCode);
    for (int i = 0; i < kLine; ++i) EXPECT_EQ(0u, line->At(i).RequestCount());
}

TEST_F(FleetLine, TwoSensorsOfOneNameForGetAreRefused) {
    // The labels a/b and a_b count as one name for get's output files, so the run must refuse with
    // status 2 and name both lines.
    WriteText(sensors, "tcp 127.0.0.1:" + std::to_string(line->Port(0)) + " a/b\n" +
                           "tcp 127.0.0.1:" + std::to_string(line->Port(1)) + " a_b\n");
    const CliResult r = RunCli(dir, {"fleet", sensors, "get", "--out-dir", dir.File("d")});
    EXPECT_EQ(2, r.exitCode);
    EXPECT_NE(std::string::npos, r.err.find("lines 1 and 2")) << r.err;
}

// One serial line listed three times: opened by one sensor job at a time, so
// every job gets its own answers.
TEST(FleetCom, APortListedTwiceIsNeverOpenedTwiceAtOnce) {
    TempDir dir;
    lqsim::Sensor sensor;
    lqsim::PtyServer server{sensor};
    ASSERT_TRUE(server.Start());
    // The pseudo-terminal is linked as ttyS2 in the test folder, which --device-dir makes the
    // device of COM 3.
    ASSERT_TRUE(server.Link(dir.File("ttyS2")));  // COM 3
    const std::string sensors = dir.File("sensors.txt");
    // Three lines name COM 3, one with its own baud rate; with three jobs they must still take
    // turns on the port.
    WriteText(sensors, "com 3 a\ncom 3 921600 b\ncom 3 c\n");
    const CliResult r =
        RunCli(dir, {"fleet", sensors, "identify", "--jobs", "3", "--device-dir", dir.path()});
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
    // Each identify makes two requests, so six in total means every job got its own complete
    // exchange.
    EXPECT_EQ(3u * 2u, sensor.RequestCount());
    server.Stop();
}

}  // namespace
}  // namespace lq::test
