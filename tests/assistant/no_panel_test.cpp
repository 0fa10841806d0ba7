// The teach procedure with no panel: the assistant on an event loop alone,
// every message, question and grid row coming through its interface.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assistant/assistant.h"
#include "console/console_loop.h"
#include "core/assistant_events.h"
#include "core/session_state.h"
#include "data/language_texts.h"
#include "link/link.h"
#include "session/identify.h"
#include "sim/simulator.h"

namespace lq::test {
namespace {

// Writes down what the assistant shows and answers as a script says.
class Recorder final : public AssistantEvents {
  public:
    void Tell(const std::string& title, const std::string& text) override {
        log.push_back("tell " + title + ": " + text);
    }
    bool Confirm(const std::string& text, ConfirmReflex) override {
        log.push_back("confirm: " + text);
        // Every confirmation gets the same answer and the reflex argument is ignored. The expected
        // log shows only the direct-output question, so declining it is what steers this run.
        return false;  // no direct output, not too bright
    }
    bool Prompt(const std::string& title, const std::string& text, std::string* entry) override {
        log.push_back("prompt " + title + ": " + text);
        // Any prompt that passes an entry buffer gets colourCount written into it. Every prompt
        // returns true, so none is cancelled.
        if (entry != nullptr) *entry = colourCount;
        return true;
    }
    void RowSelected(int row) override { log.push_back("select " + std::to_string(row)); }
    void RowMarked(int row, TeachRowMark mark) override {
        log.push_back("mark " + std::to_string(row) +
                      (mark == TeachRowMark::Current ? " current" : " left"));
    }
    // Logs the first four cells of the taught vector. For the record {1000, 1000, 1000, 5000,
    // 3333, 2400}, the last three words become the first three cells, and the fourth cell reads
    // 500, which the record does not supply.
    void RowTaught(int row, const TeachVector& v) override {
        log.push_back("taught " + std::to_string(row) + ": " + std::to_string(v[CELL0]) + " " +
                      std::to_string(v[CELL1]) + " " + std::to_string(v[CELL2]) + " " +
                      std::to_string(v[CELL3]));
    }

    // The answer to the colour-count prompt. With "2" the log holds exactly TEACH COLOR 0 and 1,
    // and para[MAX_VEC_NO] ends at 2.
    std::string colourCount = "2";
    std::vector<std::string> log;
};

TEST(AssistantWithoutPanel, TeachesTwoColoursReportingEveryStep) {
    lqsim::Sensor sensor;
    lqsim::TcpServer server(sensor);
    ASSERT_TRUE(server.Start());
    // The sweep's first step is bright enough; then the two colours.
    sensor.QueueLiveRecord({3300, 1000, 500, 5000, 3000, 1600});
    // Each of these records fills one colour in queue order. Its last three words appear as cells
    // 0 to 2 of taught rows 1 and 2.
    sensor.QueueLiveRecord({1000, 1000, 1000, 5000, 3333, 2400});
    sensor.QueueLiveRecord({1000, 1000, 1000, 2500, 5833, 1600});

    ConsoleLoop loop;
    App a(loop);
    Recorder screenless;
    // With the recorder set as the assistant, every message, question and row change lands in
    // screenless.log.
    a.assistant = &screenless;
    a.s.link.protocol = PROTOCOL_TCPIP;
    CopyText(a.s.link.host, "127.0.0.1");
    CopyText(a.s.link.tcpPortText, std::to_string(server.Port()));
    a.s.link.tcpPort = server.Port();
    InitTCP_IP(a);
    // The test connects over TCP and requires IdentifySensor to return 1 before connected is set
    // by hand and the assistant started.
    ASSERT_EQ(IdentifySensor(a), 1);
    a.s.connected = 1;

    // StartAssistant has run the whole procedure by the time it returns, because the log is
    // checked straight after it.
    StartAssistant(a);

    // Takes entry 0 of a per-language table, so each expectation matches the text the assistant
    // produced in language 0.
    const auto text = [](const char* const(&table)[kLanguages]) {
        return std::string(AssistText(table, 0));
    };
    EXPECT_EQ(screenless.log,
              (std::vector<std::string>{
                  "prompt Parameter MAXCOL-No.: " + text(AssistTextAskColorCount),
                  "confirm: " + text(AssistTextAskDirectOutput),
                  "prompt Parameter POWER, GAIN, INTEGRAL: " + text(AssistTextPlaceBrightest),
                  "tell : " + text(AssistTextAutoAdjust),
                  "select 1",
                  "mark 1 current",
                  "tell TEACH COLOR 0: " + text(AssistTextPlaceColor),
                  "taught 1: 5000 3333 2400 500",
                  "mark 1 left",
                  "select 2",
                  "mark 2 current",
                  "tell TEACH COLOR 1: " + text(AssistTextPlaceColor),
                  "taught 2: 2500 5833 1600 500",
                  "mark 2 left",
                  "tell : " + text(AssistTextSavedToEeprom),
              }));
    EXPECT_EQ(a.para[MAX_VEC_NO], 2);
    // Index 1 of the sensor's EEPROM teach table holds the second colour's first cell, which shows
    // that the final save reached the sensor.
    EXPECT_EQ(sensor.EepromTeach()[1][CELL0], 2500);
    // Disconnects the client before the server stops.
    DisconnectFromTCPServer(a);
    server.Stop();
}

}  // namespace
}  // namespace lq::test
