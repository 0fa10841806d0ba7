// lumiquad-cli as a process against the simulated sensor over TCP loopback.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/session_state.h"
#include "data/para.h"
#include "data/paramfile_doc.h"
#include "link/link.h"
#include "link/link_internal.h"
#include "session/session.h"
#include "sim/simulator.h"
#include "tests/cli/cli_run.h"
#include "tests/cli/cli_sim.h"
#include "tests/cli/lagging_sensor.h"
#include "tests/support/test_platform.h"
#include "ui/paramfile.h"

namespace lq::test {
namespace {

// Compares the raw bytes of the whole object, so a difference in any word, at any position, fails
// the match.
bool Same(const ParaBlock& x, const ParaBlock& y) {
    return std::memcmp(&x, &y, sizeof x) == 0;
}
bool Same(const TeachTable& x, const TeachTable& y) {
    return std::memcmp(&x, &y, sizeof x) == 0;
}

// Collects the order number of every request the simulator logged, as Requests() lists them; tests
// compare whole sequences, so an extra or missing request fails.
std::vector<int> Orders(const lqsim::Sensor& s) {
    std::vector<int> v;
    for (const lqsim::SeenRequest& r : s.Requests()) v.push_back(r.order);
    return v;
}

// A configuration that the sensor accepts as it is, and unlike its defaults.
void Configuration(ParaBlock& p, TeachTable& t, int seed) {
    // Seeds keep RAM and EEPROM contents apart: seed 3 gives POWER 703, INTEGRAL 23 and teach word
    // [2][1] = 3021, and vectors from kSensorTeachVectors upward stay 0. For every seed used here
    // (1 to 9), POWER stays inside the 500-1000 range the sensor accepts.
    LoadDefaultParaValues(p, t, 1);
    p[POWER] = static_cast<uint16_t>(700 + seed);
    p[AVERAGE] = 16;
    p[GAIN] = 3;
    p[INTEGRAL] = static_cast<uint16_t>(20 + seed);
    p[MAX_VEC_NO] = 5;
    p[CORRECTION_VALUE_X] = 100;
    for (int n = 0; n < kTeachVectors; ++n)
        for (int j = 0; j < kTeachWords; ++j)
            t[n][j] = n < kSensorTeachVectors ? static_cast<uint16_t>(seed * 1000 + n * 10 + j) : 0;
}

// Adds nothing to CliSimTest; sensor, server, dir, link, Start and Cli all come from it.
class CliTcp : public CliSimTest {};

// ---- identify -----------------------------------------------------------------------

struct ModelCase {
    const char* model;
    const char* modelString;
    int type;
};

// Each case restarts the simulator with its model; RAM and EEPROM hold different seeds, so any
// write or copy during identify would break one of the byte compares.
TEST_F(CliTcp, IdentifiesEverySupportedModelWithoutTouchingItsMemory) {
    const ModelCase cases[] = {
        {"v4", "LUMIQUAD V4.", 1},
        {"qx", "LUMIQUAD QX V1.", 2},
        {"qxr", "LUMIQUAD QXR V1.", 3},
    };
    for (const ModelCase& c : cases) {
        SCOPED_TRACE(c.model);
        lqsim::SimConfig config;
        config.model = c.model;
        config.name = "LINE 3 STATION 7";
        config.serial = 65535;
        Start(config);
        ParaBlock ram, eeprom;
        TeachTable ramTeach, eepromTeach;
        Configuration(ram, ramTeach, 1);
        Configuration(eeprom, eepromTeach, 2);
        sensor->SetRam(ram, ramTeach);
        sensor->SetEeprom(eeprom, eepromTeach);

        const CliResult r = Cli({"identify"});
        ASSERT_EQ(0, r.exitCode) << r.err;
        // identify must print exactly these five lines in this order, and the firmware line is the
        // simulator's own text.
        const std::vector<std::string> expected = {
            std::string("model: ") + c.modelString,
            "sensor type: " + std::to_string(c.type),
            "firmware: " + sensor->FirmwareText(),
            "sensor name: LINE 3 STATION 7",
            "serial number: 65535",
        };
        EXPECT_EQ(expected, Lines(r.out));
        // Exactly two requests; any read or write beyond them would lengthen this sequence.
        EXPECT_EQ((std::vector<int>{7, 15}), Orders(*sensor));
        EXPECT_TRUE(Same(ram, sensor->Ram()));
        EXPECT_TRUE(Same(eeprom, sensor->Eeprom()));
        EXPECT_TRUE(Same(ramTeach, sensor->RamTeach()));
    }
}

TEST_F(CliTcp, UnsupportedSensorEndsWithTheProgramsMessageAndStatus3) {
    struct Case {
        const char* firmware;  // "" : the simulator's unsupported model
        const char* shown;     // piece 1 "." piece 2
    };
    // The shown text keeps the firmware up to its second dot, with its case unchanged: "lumiquad
    // qx v1.5.7 abc" becomes "lumiquad qx v1.5". With no dot the second piece is empty, so the
    // whole text gets a trailing ".".
    const Case cases[] = {
        {"ACME COLOUR V2.3.1 X", "ACME COLOUR V2.3"},
        {"lumiquad qx v1.5.7 abc", "lumiquad qx v1.5"},
        {"NO DOTS AT ALL", "NO DOTS AT ALL."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        lqsim::SimConfig config;
        config.firmware = c.firmware;
        Start(config);
        // Both commands must stop at the same support check; get is given an -o file because
        // without one it would end at the usage check with status 2.
        for (const char* command : {"identify", "get"}) {
            std::vector<std::string> args = {command};
            if (std::string(command) == "get") args = {"get", "-o", dir.File("never.ini")};
            const CliResult r = Cli(args);
            EXPECT_EQ(3, r.exitCode);
            EXPECT_EQ("", r.out);
            EXPECT_NE(std::string::npos,
                      r.err.find(std::string("Lumiquad Talvern Kelvo doesn't support the connected "
                                             "sensor! \nFirmware of connected sensor is: ") +
                                 c.shown + "\n\nClose window or work in offline mode!"))
                << r.err;
            // Nothing beyond the firmware question reaches an unsupported sensor.
            EXPECT_EQ(std::vector<int>{7}, Orders(*sensor));
        }
    }
    // The simulator's own unsupported model, chosen by model rather than by firmware text, must
    // end the same way.
    lqsim::SimConfig config;
    config.model = "unsupported";
    Start(config);
    EXPECT_EQ(3, Cli({"identify"}).exitCode);
}

// ---- get and send -----------------------------------------------------------------

TEST_F(CliTcp, GetThenSendRestoresRamAndEepromByteForByte) {
    ParaBlock p;
    TeachTable t;
    Configuration(p, t, 3);
    sensor->SetRam(p, t);
    sensor->SetEeprom(p, t);
    // The snapshots are taken from the sensor after the writes, so the final checks compare
    // against what it actually held.
    const ParaBlock ramBefore = sensor->Ram(), eepromBefore = sensor->Eeprom();
    const TeachTable ramTeachBefore = sensor->RamTeach(), eepromTeachBefore = sensor->EepromTeach();

    const std::string file = dir.File("backup.ini");
    CliResult r = Cli({"get", "--eeprom", "-o", file});
    ASSERT_EQ(0, r.exitCode) << r.err;
    // The --eeprom get has one request more than the RAM-only get in
    // RamTargetsLeaveTheEepromAlone, placed before the two reads.
    EXPECT_EQ((std::vector<int>{7, 15, 4, 2, 2}), Orders(*sensor));

    // Another configuration in both memories, then the backup goes back.
    ParaBlock other;
    TeachTable otherTeach;
    // The defaults differ from seed 3, so the final compares prove that the send restored every
    // word.
    LoadDefaultParaValues(other, otherTeach, 1);
    sensor->SetRam(other, otherTeach);
    sensor->SetEeprom(other, otherTeach);

    r = Cli({"send", file, "--eeprom"});
    ASSERT_EQ(0, r.exitCode) << r.err;
    // Two writes match the two RAM lines of output, and one more request matches "stored in
    // EEPROM"; a --ram send stops after the writes.
    EXPECT_EQ((std::vector<int>{7, 15, 1, 1, 3}), Orders(*sensor));
    EXPECT_EQ((std::vector<std::string>{"parameter block written to RAM, plausibility count 0",
                                        "teach table written to RAM, plausibility count 0",
                                        "stored in EEPROM"}),
              Lines(r.out));
    // RAM and EEPROM both held the backed-up configuration, so all four memories must match their
    // snapshots.
    EXPECT_TRUE(Same(ramBefore, sensor->Ram()));
    EXPECT_TRUE(Same(eepromBefore, sensor->Eeprom()));
    EXPECT_TRUE(Same(ramTeachBefore, sensor->RamTeach()));
    EXPECT_TRUE(Same(eepromTeachBefore, sensor->EepromTeach()));
}

TEST_F(CliTcp, RamTargetsLeaveTheEepromAlone) {
    ParaBlock ram, eeprom;
    TeachTable ramTeach, eepromTeach;
    Configuration(ram, ramTeach, 4);
    Configuration(eeprom, eepromTeach, 5);
    sensor->SetRam(ram, ramTeach);
    sensor->SetEeprom(eeprom, eepromTeach);

    // With "-o -" the file text goes to stdout; it must be the RAM's seed-4 configuration, not the
    // EEPROM's seed 5.
    CliResult r = Cli({"get", "-o", "-"});  // the RAM is the default
    ASSERT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ((std::vector<int>{7, 15, 2, 2}), Orders(*sensor));
    EXPECT_EQ(FormatParameterFile(ram, ramTeach), r.out);

    const std::string file = dir.File("eeprom-image.ini");
    // The file is built here rather than by the CLI, so the send reads a file holding the EEPROM
    // configuration.
    ASSERT_TRUE(Ini_WriteToFile(BuildParameterDocument(eeprom, eepromTeach).get(), file) >= 0);
    r = Cli({"send", file, "--ram"});
    ASSERT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ((std::vector<int>{7, 15, 1, 1}), Orders(*sensor));
    // Two report lines, one per RAM write, and no "stored in EEPROM" line.
    EXPECT_EQ(2u, Lines(r.out).size());
    EXPECT_TRUE(Same(eeprom, sensor->Ram()));
    EXPECT_TRUE(Same(eeprom, sensor->Eeprom()));  // was already this; no store happened
}

TEST_F(CliTcp, GetWritesWhatThePanelsSendToFileWrites) {
    ParaBlock p;
    TeachTable t;
    Configuration(p, t, 6);
    p[POWER_MODE] = 0;
    sensor->SetRam(p, t);
    sensor->SetEeprom(p, t);
    const std::string cliFile = dir.File("cli.ini");
    const CliResult r = Cli({"get", "--eeprom", "-o", cliFile});
    ASSERT_EQ(0, r.exitCode) << r.err;

    // The panel's own SEND to FILE on the same data.
    TestPlatform ui;
    // The panel's path: App gets the EEPROM contents, and the file dialog is answered in advance,
    // so SendParaToFile writes panel.ini without waiting for input.
    App a(ui);
    a.para = sensor->Eeprom();
    a.teach = sensor->EepromTeach();  // the sensor's 32 vectors; the rest were never set
    ui.AnswerFileDialog(FILE_SELECT_NEW, dir.File("panel.ini"));
    SendParaToFile(a);

    const std::string written = ReadWhole(cliFile);
    EXPECT_EQ(ReadWhole(dir.File("panel.ini")), written);
    EXPECT_EQ(FormatParameterFile(p, t), written);
    // Lines splits on '\n' only, so the '\r' of the file's CRLF endings stays on the header line.
    EXPECT_EQ(672u, Lines(written).size());
    EXPECT_EQ("[GENERAL INFO]\r", Lines(written).front());
}

TEST_F(CliTcp, PlausibilityCountOfEachWriteIsPrinted) {
    ParaBlock p;
    TeachTable t;
    Configuration(p, t, 7);
    p[POWER] = 5;  // outside 500-1000: the sensor resets it
    const std::string file = dir.File("implausible.ini");
    // BuildParameterDocument writes POWER 5 into the file as it is, so the out-of-range value
    // reaches the sensor.
    ASSERT_TRUE(Ini_WriteToFile(BuildParameterDocument(p, t).get(), file) >= 0);

    const CliResult r = Cli({"send", file, "--eeprom"});
    ASSERT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ((std::vector<std::string>{"parameter block written to RAM, plausibility count 1",
                                        "teach table written to RAM, plausibility count 0",
                                        "stored in EEPROM"}),
              Lines(r.out));
    EXPECT_NE(std::string::npos,
              r.err.find("INFO!\n1 PARAMETER IN RAM DID NOT PASS PLAUSIBILITY CHECK AND WERE SET "
                         "TO DEFAULT VALUE!"));
    EXPECT_EQ((std::vector<int>{7, 15, 1, 1, 3}), Orders(*sensor));
    // The EEPROM holds the value the sensor reset POWER to, not the file's 5.
    EXPECT_EQ(ConnectionDefault(POWER), sensor->Eeprom()[POWER]);
}

TEST_F(CliTcp, DefaultsGoIntoTheSensor) {
    ParaBlock p;
    TeachTable t;
    Configuration(p, t, 8);
    sensor->SetRam(p, t);
    sensor->SetEeprom(p, t);
    const CliResult r = Cli({"defaults", "--eeprom"});
    ASSERT_EQ(0, r.exitCode) << r.err;
    ParaBlock d;
    TeachTable dt;
    LoadDefaultParaValues(d, dt, 1);
    // The sensor's tables are zero past kSensorTeachVectors, so the expected defaults are cleared
    // there before the byte compare.
    for (int n = kSensorTeachVectors; n < kTeachVectors; ++n) dt[n] = TeachVector{};
    // Both memories must hold the defaults, including the words that the seed-8 configuration had
    // changed.
    EXPECT_TRUE(Same(d, sensor->Ram()));
    EXPECT_TRUE(Same(d, sensor->Eeprom()));
    EXPECT_TRUE(Same(dt, sensor->EepromTeach()));
}

// ---- files that are refused or cannot be read or written ------------------------------

TEST_F(CliTcp, FilesOfAnotherKindAreRefusedUnlessForced) {
    struct Case {
        const char* name;
        const char* text;
        const char* question;
    };
    // Each text has only a header, so a forced read finds no parameter or teach vector and every
    // word falls back.
    const Case cases[] = {
        {"settings", "[GENERAL INFO]\r\nFILE TYPE: = \"Panel Settings\"\r\n",
         "Selected file is not a parameter file! \nDo you want to proceed anyway?"},
        {"old-version",
         "[GENERAL INFO]\r\nFILE TYPE: = \"Parameter File\"\r\nKELVO VERSION: = \"V1.1\"\r\n",
         "Selected file and kelvo version do not match! \nDo you want to proceed anyway?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.File(std::string(c.name) + ".ini");
        {
            std::ofstream f(file, std::ios::binary);
            f << c.text;
        }
        CliResult r = Cli({"send", file});
        EXPECT_EQ(3, r.exitCode);
        EXPECT_NE(std::string::npos, r.err.find(c.question));
        EXPECT_NE(std::string::npos, r.err.find("No parameter where read!"));
        EXPECT_TRUE(Orders(*sensor).empty());  // refused before connecting

        r = Cli({"send", file, "--force"});
        EXPECT_EQ(0, r.exitCode) << r.err;
        // Every word fell back, and both reports said so.
        EXPECT_NE(std::string::npos,
                  r.err.find("Following parameter could not be read \nand where set to default "
                             "value:\n\nPOWER\n"));
        EXPECT_NE(std::string::npos, r.err.find("Following teach vectors could not be read"));
        // A forced send still writes the RAM, the default target, with POWER at the file fallback.
        EXPECT_EQ(FileFallback(POWER), sensor->Ram()[POWER]);
    }
}

TEST_F(CliTcp, UnreadableAndUnwritableFilesEndWithStatus4) {
    EXPECT_EQ(4, Cli({"send", dir.File("missing.ini")}).exitCode);
    // A folder path fails in the same way as a missing file, and neither one opens the link.
    EXPECT_EQ(4, Cli({"send", dir.path()}).exitCode);  // a folder
    EXPECT_TRUE(Orders(*sensor).empty());
    // A file in a folder that does not exist cannot be created, and the error text names the
    // write.
    const CliResult r = Cli({"get", "-o", dir.File("no-such-folder/out.ini")});
    EXPECT_EQ(4, r.exitCode);
    EXPECT_NE(std::string::npos, r.err.find("cannot write"));
}

// ---- live and freq ---------------------------------------------------------------------

TEST_F(CliTcp, LiveCountGivesOneCsvLinePerRecord) {
    constexpr int kRecords = 100;
    // Each record sets words 0-5 and 7; word 6 stays 0 and is not printed. For i = 3 the CSV after
    // the time is 103,203,303,1503,-23,4003,3, and every even i gives 255 in the last column.
    for (int i = 0; i < kRecords; ++i) {
        int16_t w[21] = {};
        w[0] = static_cast<int16_t>(100 + i);
        w[1] = static_cast<int16_t>(200 + i);
        w[2] = static_cast<int16_t>(300 + i);
        w[3] = static_cast<int16_t>(1500 + i);
        w[4] = static_cast<int16_t>(-20 - i);
        w[5] = static_cast<int16_t>(4000 + i);
        w[7] = static_cast<int16_t>(i % 2 == 0 ? 255 : i % 32);
        sensor->QueueLiveRecord(w);
    }
    const CliResult r = Cli({"live", "--count", std::to_string(kRecords)});
    ASSERT_EQ(0, r.exitCode) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    // A header plus one line per record: no record may be dropped or repeated.
    ASSERT_EQ(static_cast<size_t>(kRecords + 1), lines.size());
    EXPECT_EQ("time,R,G,B,X,Y,INT,C-No", lines[0]);
    double lastTime = 0;
    for (int i = 0; i < kRecords; ++i) {
        SCOPED_TRACE(i);
        const std::string& line = lines[static_cast<size_t>(i + 1)];
        // The time column has no fixed value, so only its order is checked; the rest of each line
        // must match exactly.
        const size_t comma = line.find(',');
        ASSERT_NE(std::string::npos, comma);
        const double time = std::stod(line.substr(0, comma));
        EXPECT_GE(time, lastTime);
        lastTime = time;
        const std::string expected = std::to_string(100 + i) + "," + std::to_string(200 + i) + "," +
                                     std::to_string(300 + i) + "," + std::to_string(1500 + i) +
                                     "," + std::to_string(-20 - i) + "," +
                                     std::to_string(4000 + i) + "," +
                                     std::to_string(i % 2 == 0 ? 255 : i % 32);
        EXPECT_EQ(expected, line.substr(comma + 1));
    }
    // Exactly as many live requests as records: the loop stops at the count.
    const std::vector<int> orders = Orders(*sensor);
    EXPECT_EQ(kRecords, std::count(orders.begin(), orders.end(), 8));
}

TEST_F(CliTcp, LiveTableFormatAndTheModelsValues) {
    const CliResult r = Cli({"live", "--count", "3", "--format", "table"});
    ASSERT_EQ(0, r.exitCode) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    // A header and three rows; only the first row's R, G and B are checked.
    ASSERT_EQ(4u, lines.size());
    // The header must start the output, with the column names right-aligned in fixed widths.
    EXPECT_EQ(0u, lines[0].find("      time      R      G      B      X      Y    INT  C-No"));
    std::istringstream row(lines[1]);
    double time;
    int rgb[3];
    row >> time >> rgb[0] >> rgb[1] >> rgb[2];
    // The model's raw values for its default colour, give or take its noise.
    const std::array<int16_t, 21> m = sensor->Measure();
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(m[static_cast<size_t>(k)], rgb[k], 60);
}

TEST_F(CliTcp, CtrlCEndsLiveCleanlyAfterTheCurrentExchange) {
    // Started directly rather than through RunCli, so the test can send SIGINT while live runs
    // with no count.
    CliProcess p(dir, {"--tcp", link, "live"});
    // Wait for a few records (a safety limit only: no assertion on speed).
    for (int i = 0; i < 3000 && Lines(p.OutSoFar()).size() < 4; ++i) usleep(10000);
    ASSERT_GE(Lines(p.OutSoFar()).size(), 4u);
    kill(p.pid(), SIGINT);
    const CliResult r = p.Wait();
    EXPECT_EQ(0, r.exitCode) << r.err;
    // The output must end in a newline and every line must hold seven commas, so SIGINT left no
    // half-written record.
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ('\n', r.out.back());
    for (const std::string& line : Lines(r.out))
        EXPECT_EQ(7, std::count(line.begin(), line.end(), ','));
}

TEST_F(CliTcp, FreqPrintsWithThePanelsPrecision) {
    ParaBlock p;
    TeachTable t;
    Configuration(p, t, 9);
    p[AVERAGE] = 1;
    p[INTEGRAL] = 1;
    sensor->SetRam(p, t);
    const CliResult r = Cli({"freq"});
    ASSERT_EQ(0, r.exitCode) << r.err;
    ASSERT_GT(r.out.size(), 4u);
    // The output is one number followed by " Hz\n"; everything before the last four characters is
    // the number.
    ASSERT_EQ(" Hz\n", r.out.substr(r.out.size() - 4));
    const std::string number = r.out.substr(0, r.out.size() - 4);
    const size_t dot = number.find('.');
    // Decimals are the digits after the dot: "12.5" has its dot at 2 and size 4, so 4 - 2 - 1 = 1;
    // with no dot the count is 0.
    const int decimals = dot == std::string::npos ? 0 : static_cast<int>(number.size() - dot - 1);
    EXPECT_EQ(CyclePrecision(std::stod(number)), decimals) << number;
    // Exactly one request follows the two of identification.
    EXPECT_EQ((std::vector<int>{7, 15, 105}), Orders(*sensor));
}

// ---- link failures and usage ------------------------------------------------------------

TEST_F(CliTcp, LinkFailuresPrintTheLinksOwnText) {
    lqsim::SimConfig config;
    config.fault = lqsim::Fault::Silent;  // costs one 3 s wait
    Start(config);
    CliResult r = Cli({"identify"});
    EXPECT_EQ(1, r.exitCode);
    EXPECT_NE(std::string::npos, r.err.find(kTextTimeout)) << r.err;
    EXPECT_EQ("", r.out);

    // Nothing listens on the port of a stopped server.
    const std::string stopped = link;
    server->Stop();
    r = RunCli(dir, {"--tcp", stopped, "freq"});
    EXPECT_EQ(1, r.exitCode);
    EXPECT_NE(std::string::npos, r.err.find(TcpErrorText(kTcpFailedToConnect)));
}

TEST_F(CliTcp, SensorFaultsMidwayEndWithStatus1) {
    const struct {
        lqsim::Fault fault;
        const char* text;
    } cases[] = {
        {lqsim::Fault::BadData, kTextBadData},
        {lqsim::Fault::Error1, kTextInvalidOrder},
        {lqsim::Fault::BadHeader, kTextBadHeader},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(lqsim::FaultName(c.fault));
        Start();
        sensor->SetFault(c.fault, 3);  // identification passes, the third request fails
        const CliResult r = Cli({"get", "-o", dir.File("partial.ini")});
        EXPECT_EQ(1, r.exitCode);
        EXPECT_NE(std::string::npos, r.err.find(c.text)) << r.err;
        // A get that fails midway must leave no partial output file, so a failed backup is never
        // taken for a complete one.
        EXPECT_FALSE(std::filesystem::exists(dir.File("partial.ini")));
    }
}

TEST_F(CliTcp, LaggingAnswersFailEveryCommandAndWriteNoFile) {
    // The shared check runs each command through this fixture's Cli, so it uses this test's link
    // and sensor.
    ExpectLaggingAnswersFailEveryCommand(dir, *sensor,
                                         [this](std::vector<std::string> a) { return Cli(a); });
}

TEST_F(CliTcp, UsageErrorsEndWithStatus2) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--tcp", link},
        {"--tcp", link, "reboot"},
        {"identify"},                          // no link
        {"--tcp", "127.0.0.1:0", "identify"},  // port out of range
        {"--tcp", "127.0.0.1:50x", "identify"},
        {"--tcp", link, "--com", "1", "identify"},  // two links
        {"--tcp", link, "--baud", "115200", "identify"},
        {"--com", "1", "--baud", "12345", "identify"},
        {"--tcp", link, "get"},  // no -o
        {"--tcp", link, "get", "-o"},
        {"--tcp", link, "get", "--ram", "--eeprom", "-o", "x.ini"},
        {"--tcp", link, "send"},  // no file
        {"--tcp", link, "send", "a.ini", "b.ini"},
        {"--tcp", link, "live", "--count", "0"},
        {"--tcp", link, "live", "--seconds", "-1"},
        {"--tcp", link, "live", "--format", "json"},
        {"--tcp", link, "identify", "--count", "3"},  // option of another command
        {"--tcp", link, "identify", "--verbose"},
    };
    for (const auto& args : cases) {
        std::string joined;
        for (const std::string& a : args) joined += a + " ";
        SCOPED_TRACE(joined);
        const CliResult r = RunCli(dir, args);
        EXPECT_EQ(2, r.exitCode);
        EXPECT_NE(std::string::npos, r.err.find("Try 'lumiquad-cli --help'."));
        EXPECT_EQ("", r.out);
    }
    // Checked after all cases: no usage error reached the sensor, not even those that named a
    // valid link.
    EXPECT_TRUE(sensor->Requests().empty());
}

TEST_F(CliTcp, HelpForTheToolAndEachCommand) {
    CliResult r = RunCli(dir, {"--help"});
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ(0u, r.out.find("usage: lumiquad-cli [--tcp HOST[:PORT] | --com N [--baud RATE]]"));
    // Each command's help must start with its own usage line, after the LINK placeholder.
    for (const char* c : {"identify", "get", "send", "defaults", "live", "freq"}) {
        SCOPED_TRACE(c);
        r = RunCli(dir, {c, "--help"});
        EXPECT_EQ(0, r.exitCode);
        EXPECT_EQ(0u, r.out.find(std::string("usage: lumiquad-cli LINK ") + c));
    }
}

}  // namespace
}  // namespace lq::test
