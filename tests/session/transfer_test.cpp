// SEND and GET with the sensor: the exact requests, the plausibility counts
// and what is copied.
#include <gtest/gtest.h>

#include <string>

#include "data/para.h"
#include "session/session.h"
#include "tests/session/fixture.h"
#include "tests/session/script_peer.h"

namespace lq::test {
namespace {

using Requests = std::vector<std::vector<int>>;

class TransferTest : public SimTest {};

// With the EEPROM target a SEND writes the parameter block, then the teach table, then a store
// request with no data. Both the sensor's RAM and EEPROM must end up equal to the program's block.
TEST_F(TransferTest, SendWithEepromWritesBothImagesThenStores) {
    StartSim();
    ConnectOk();
    LoadDefaultParaValues(a.para, a.teach, 1);
    a.para[POWER] = 777;
    // Writing the highest vector that is checked shows that the whole written table reached the
    // sensor.
    a.teach[31][CELL0] = 4321;  // the last vector the sensor holds
    // The value comes from the control, not a.para, so the assertion below proves the control is
    // read before sending.
    ui.SetCtrlVal(a.s.mainPanel, EDIT_AVERAGE, 64.0);

    ui.Commit(a.s.mainPanel, BUTTON_SEND);
    EXPECT_EQ(Seen(), (Requests{{1, 0, 52}, {1, 2, 512}, {3, 0, 0}}));
    EXPECT_EQ(a.para[AVERAGE], 64);  // taken from the ring first
    EXPECT_EQ(sensor->Ram().w, a.para.w);
    EXPECT_EQ(sensor->Eeprom().w, a.para.w);
    EXPECT_EQ(sensor->RamTeach()[31][CELL0], 4321);
    EXPECT_EQ(a.s.connected, 1);
    EXPECT_FALSE(Dimmed(a.s.mainPanel, BUTTON_SEND));  // released afterwards
}

// With the EEPROM target a GET first sends a load request with no data, then reads the block and
// the table. Only the sensor's 32 vectors are replaced, and the panel and graphs are redrawn from
// the result.
TEST_F(TransferTest, GetWithEepromLoadsThenReadsAndShows) {
    StartSim();
    ConnectOk();
    ParaBlock p;
    TeachTable t;
    LoadDefaultParaValues(p, t, 1);
    p[POWER] = 900;
    p[GAIN] = 3;
    t[0][CELL0] = 2500;
    t[0][CELL1] = 2600;
    t[0][CELL3] = 100;
    sensor->SetEeprom(p, t);
    // Vectors beyond the sensor's 32 are the program's own.
    a.teach[40][CELL0] = 7;

    ui.Commit(a.s.mainPanel, BUTTON_GET);
    EXPECT_EQ(Seen(), (Requests{{4, 0, 0}, {2, 0, 0}, {2, 2, 0}}));
    EXPECT_EQ(a.para.w, p.w);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(a.teach[i].w, t[i].w) << i;
    EXPECT_EQ(a.teach[40][CELL0], 7);
    EXPECT_EQ(ui.Ctl(a.s.tpAssist, SLIDE_POWER).value, 900);
    EXPECT_EQ(ui.Ctl(a.s.tpAssist, EDIT_GAIN).value, 3);
    // Grid cell column 1, row 1 shows vector 0's first cell.
    EXPECT_EQ(ui.GetTableCellVal(a.s.tpAssist, GRID_CTT, MakePoint(1, 1)), 2500);
    // The graphs were rebuilt from the new table.
    EXPECT_EQ(a.ext.xMin, 2400);
    EXPECT_EQ(a.ext.xMax, 2600);
}

// Any other target drops the EEPROM steps: no load before the reads and no store after the writes.
TEST_F(TransferTest, RamOnlyWhenTheTargetIsNotTheEeprom) {
    StartSim();
    ConnectOk();
    a.s.transferTarget = TARGET_FILE;
    SendPara(a);
    GetPara(a);
    EXPECT_EQ(Seen(), (Requests{{1, 0, 52}, {1, 2, 512}, {2, 0, 0}, {2, 2, 0}}));
}

// A nonzero count from the sensor is shown once per written image. This run still ends with
// TIMEOUT! on the status line and the session disconnected, with Accept dimmed and the first tab
// shown.
TEST_F(TransferTest, RamPlausibilityCountIsReportedAndTheSendGoesOn) {
    lqsim::SimConfig cfg;
    cfg.plausibility = 3;
    StartSim(cfg);
    ConnectOk();

    ui.Commit(a.s.mainPanel, BUTTON_SEND);
    EXPECT_EQ(Seen(), (Requests{{1, 0, 52}, {1, 2, 512}, {3, 0, 0}}));
    const std::string message =
        "INFO!\n3 PARAMETER IN RAM DID NOT PASS PLAUSIBILITY CHECK AND WERE SET TO DEFAULT "
        "VALUE!\n\n";
    const std::string box = StatusBox();
    const size_t first = box.find(message);
    ASSERT_NE(first, std::string::npos) << box;
    EXPECT_NE(box.find(message, first + 1), std::string::npos);  // once per image
    EXPECT_EQ(StatusLine(), "TIMEOUT!");
    EXPECT_EQ(a.s.connected, 0);
    EXPECT_TRUE(Dimmed(a.s.tpConnect, BUTTON_ACCEPT));
    EXPECT_EQ(ui.GetActiveTabPage(a.s.mainPanel, TAB_MAIN1), 0);
}

TEST_F(TransferTest, EepromPlausibilityCountIsShownAndTheReadCompletes) {
    lqsim::SimConfig cfg;
    cfg.plausibility = 2;
    StartSim(cfg);
    ConnectOk();
    // The tab is moved to 1 and the status box is cleared first, so the switch to tab 0 and the
    // exact box text can be checked. The preset status line shows that it is left as it was.
    ui.SetActiveTabPage(a.s.mainPanel, TAB_MAIN1, 1);
    ui.Ctl(a.s.tpConnect, EDIT_TEXT_BOX_STATUS).text.clear();
    ui.Ctl(a.s.dataPanel, DISPS_STATUS).text = "SENSOR";

    ui.Commit(a.s.mainPanel, BUTTON_GET);
    EXPECT_EQ(Seen(), (Requests{{4, 0, 0}, {2, 0, 0}, {2, 2, 0}}));
    EXPECT_EQ(ui.GetActiveTabPage(a.s.mainPanel, TAB_MAIN1), 0);
    EXPECT_EQ(StatusBox(),
              "INFO!\n2 PARAMETER FROM EEPROM DID NOT PASS PLAUSIBILITY CHECK AND WERE SET TO "
              "DEFAULT VALUE!\n\n");
    // Not a failure: no flags change and the status line stays.
    EXPECT_EQ(a.s.connected, 1);
    EXPECT_EQ(StatusLine(), "SENSOR");
    EXPECT_EQ(a.para.w, sensor->Ram().w);
}

// A silent third request means the parameter block is already copied when the table read fails.
TEST_F(TransferTest, FailedReadKeepsWhatWasCopiedAndShowsNothing) {
    StartSim();
    ConnectOk();
    a.teach[0][CELL0] = 1111;
    // The grid cell is set apart from vector 0's value, so a redraw after the failure would show.
    ui.SetTableCellVal(a.s.tpAssist, GRID_CTT, MakePoint(1, 1), 5);
    sensor->SetFault(lqsim::Fault::Silent, 3);  // 4, 2/0 answered, 2/2 silent
    ui.Commit(a.s.mainPanel, BUTTON_GET);
    EXPECT_EQ(a.para.w, sensor->Ram().w);
    EXPECT_EQ(a.teach[0][CELL0], 1111);
    EXPECT_EQ(ui.GetTableCellVal(a.s.tpAssist, GRID_CTT, MakePoint(1, 1)), 5);
    EXPECT_EQ(a.s.connected, 0);
    // The button is enabled again even after the failure.
    EXPECT_FALSE(Dimmed(a.s.mainPanel, BUTTON_GET));  // released whatever the outcome
}

// An error response (order 0) to a read is judged by its status: 1 and 2
// keep their texts, any other status fails the read too; nothing of the
// response is copied, whatever length it announces.
TEST_F(TransferTest, ErrorResponseToAReadCopiesNothing) {
    // One scripted error reply and the status text it must leave behind.
    struct Case {
        uint16_t status;
        size_t length;
        std::string text;
    };
    const Case cases[] = {
        {1, 0, kTextInvalidOrder},
        {2, 0, kTextCommError},
        {3, 52, "ATTENTION! \nSENSOR ANSWERED WITH ERROR STATUS 3!"},
        {3, 0, "ATTENTION! \nSENSOR ANSWERED WITH ERROR STATUS 3!"},
        {200, 52, "ATTENTION! \nSENSOR ANSWERED WITH ERROR STATUS 200!"},
    };
    // A fresh peer for each case, so its order log starts empty and it listens on a new port.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        ScriptPeer peer;
        ScriptPeer::Answer error;
        // Order 0 overrides the echoed order, making this an error response to the read.
        error.order = 0;
        error.status = c.status;
        // Filler data of the announced length; it must not be copied whatever its size.
        error.data.assign(c.length, 0x11);
        peer.Set(2, error);
        a.s.link.protocol = PROTOCOL_TCPIP;
        CopyText(a.s.link.host, "127.0.0.1");
        a.s.link.tcpPort = peer.Port();
        InitTCP_IP(a);
        ASSERT_EQ(a.s.tcpOpen, 1);
        // The file target leaves out the load request, so the first request is the order-2 read
        // that the peer answers with the error.
        a.s.transferTarget = TARGET_FILE;
        LoadDefaultParaValues(a.para, a.teach, 1);
        const ParaBlock before = a.para;
        EXPECT_FALSE(GetPara(a).ok);
        EXPECT_EQ(a.para.w, before.w);
        EXPECT_EQ(std::string(a.s.statusText), c.text);
        EXPECT_EQ(peer.Orders(), std::vector<int>{2});  // the teach table is not asked for
        // The link is closed only if it is still open, so the next case connects from a clean
        // state.
        if (a.s.tcpOpen != 0) DisconnectFromTCPServer(a);
    }
}

}  // namespace
}  // namespace lq::test
