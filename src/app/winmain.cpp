// Start-up, the event loop and the orderly shutdown.
#include "app/winmain.h"

#include <string>

#include "core/ids.h"
#include "core/platform.h"
#include "core/program_dir.h"
#include "data/program.h"
#include "link/link.h"
#include "session/session.h"
#include "ui/callbacks.h"
#include "ui/combo.h"
#include "ui/connect_tab.h"
#include "ui/logo.h"
#include "ui/settings.h"

namespace lq {

namespace {

// Where SetPanelPos places DATAP, top then left, inside MAINP, the panel it is loaded into.
constexpr int kDataTop = 63;
constexpr int kDataLeft = 385;

// Handles of pages 0 (connect) and 1 (assistant) of TAB_MAIN1; LoadProgramPanels treats a negative
// handle as a failed load.
void ObtainTabPages(App& a) {
    a.s.tpConnect = a.ui->GetPanelHandleFromTabPage(a.s.mainPanel, TAB_MAIN1, 0);
    a.s.tpAssist = a.ui->GetPanelHandleFromTabPage(a.s.mainPanel, TAB_MAIN1, 1);
}

}  // namespace

int LoadProgramPanels(App& a, const std::string& uirPath) {
    a.ui->SetCallbackResolver(&ProgramCallbacks(), &a);
    const int main = a.ui->LoadPanel(0, uirPath, MAINP);
    if (main < 0) return -1;
    const int data = a.ui->LoadPanel(main, uirPath, DATAP);
    // MAINP is discarded before any handle is stored, so a failed load leaves the session's panel
    // fields untouched.
    if (data < 0) {
        a.ui->DiscardPanel(main);
        return -1;
    }
    a.s.mainPanel = main;
    a.s.dataPanel = data;
    a.ui->SetPanelTitle(main, kProgramTitle);
    a.ui->SetPanelPos(data, kDataTop, kDataLeft);
    ObtainTabPages(a);
    if (a.s.tpConnect < 0 || a.s.tpAssist < 0) {
        a.ui->DiscardPanel(main);
        // All four handles are reset to 0 so the session keeps none of the discarded panels.
        a.s.mainPanel = a.s.dataPanel = a.s.tpConnect = a.s.tpAssist = 0;
        return -1;
    }
    return 0;
}

// Expects LoadProgramPanels to have set mainPanel and dataPanel; it fetches the tab-page handles
// again from them.
void InitAll(App& a) {
    SessionState& s = a.s;
    s.tcpOpen = 0;
    s.transferTarget = TARGET_EEPROM;
    s.running = 0;
    s.sendPending = 0;
    s.getPending = 0;
    s.language = 0;

    ObtainTabPages(a);
    ShowLogo(a);

    // The settings path is the program directory, a slash, then kSettingsFileName.
    CopyText(s.programDir, ProgramDir(a.ui->GetProjectDir()));
    CopyText(s.settingsPath, s.programDir);
    AppendText(s.settingsPath, "/");
    AppendText(s.settingsPath, kSettingsFileName);

    // The history must exist before the settings put the stored hosts into it.
    Combo_NewComboBox(a, s.tpConnect, STRING_IP_ADRESS);
    Combo_SetComboAttribute(a, s.tpConnect, STRING_IP_ADRESS, ATTR_COMBO_FRAME_COLOR,
                            static_cast<int>(COLOR_FRAME_GRAY));
    LoadPanelSettings(a);
    PrepareTeachGrid(a);
    // Only a successful connect sequence releases ACCEPT SETTINGS; until the
    // first one has run, there are no proven settings to accept.
    a.ui->SetCtrlDimmed(s.tpConnect, BUTTON_ACCEPT, true);
    // Page 1 is the assistant page, the one tpAssist holds.
    a.ui->SetActiveTabPage(s.mainPanel, TAB_MAIN1, 1);
    a.ui->DisplayPanel(s.dataPanel);
    a.ui->DisplayPanel(s.mainPanel);

    GetConnectionSettingsFromFile(a);
    InitConnectPanel(a);
    // Buttons stay as dimmed here unless TryToConnect leaves connected at 1.
    SetButtonsDimmed(a, 0, 1);
    TryToConnect(a);
    if (s.connected == 1) SetButtonsDimmed(a, 0, 0);
}

int WinMain(App& a) {
    const std::string uir = a.ui->GetProjectDir() + "/" + kUirFileName;
    if (LoadProgramPanels(a, uir) < 0) return -1;
    InitAll(a);
    // Blocks until the event loop ends; shutdown follows.
    a.ui->RunUserInterface();

    // The TCP link is closed only if open, while the COM port is closed either way.
    if (a.s.tcpOpen) DisconnectFromTCPServer(a);
    CloseCom(a, a.s.link.comPort);
    Combo_DiscardComboBox(a, a.s.tpConnect, STRING_IP_ADRESS);
    a.ui->DiscardPanel(a.s.mainPanel);
    return 0;
}

}  // namespace lq
