// The CONNECT page: which fields the chosen protocol shows, the host history
// of the host field, the serial-port listing and ACCEPT SETTINGS.
#include "ui/connect_tab.h"

#include <array>
#include <cstdio>
#include <string>

#include "core/platform.h"
#include "data/settings_doc.h"
#include "link/link.h"
#include "ui/callbacks.h"
#include "ui/combo.h"
#include "ui/help.h"
#include "ui/settings.h"

namespace lq {
namespace {

// Upper bound on how many port numbers LocateCom may fill in; the array in ListComPorts has
// exactly this many slots.
constexpr int kMaxComPorts = 255;

App& AppOf(void* callbackData) {
    return *static_cast<App*>(callbackData);
}

// Every changed choice on the CONNECT page dims ACCEPT; ScreenEvents::ConnectionEstablished
// enables it again once a connection attempt succeeds.
void DimAccept(App& a) {
    a.ui->SetCtrlDimmed(a.s.tpConnect, BUTTON_ACCEPT, true);
}

// The committed host goes to the top of the history, once, and the history
// keeps at most ten hosts. Letter case counts: "Host" and "host" are two.
void UpdateHostHistory(App& a) {
    const int p = a.s.tpConnect;
    const std::string host = a.ui->GetCtrlValString(p, STRING_IP_ADRESS);
    CopyText(a.s.link.host, host);
    // Starts at -1 so that nothing is deleted unless the lookup reports a position for the host.
    int index = -1;
    Combo_GetIndexFromValue(a, p, STRING_IP_ADRESS, &index, host);
    // Example: history {"a", "host", "b"} and committed "host": index 1 is deleted, then inserting
    // at 0 gives {"host", "a", "b"}, so a host already present moves to the top instead of
    // appearing twice.
    if (index >= 0) Combo_DeleteComboItem(a, p, STRING_IP_ADRESS, index, 1);
    Combo_InsertComboItem(a, p, STRING_IP_ADRESS, 0, host);
    int count = 0;
    Combo_GetComboAttribute(a, p, STRING_IP_ADRESS, ATTR_COMBO_NUM_ITEMS, &count);
    // Count -1 removes every item from index kMaxHostHistory on, so the list is cut back to
    // kMaxHostHistory entries however many it held.
    if (count > kMaxHostHistory) Combo_DeleteComboItem(a, p, STRING_IP_ADRESS, kMaxHostHistory, -1);
}

void ListComPorts(App& a) {
    std::array<int, kMaxComPorts> ports{};
    const int n = LocateCom(a.dev.deviceDir, ports.data(), kMaxComPorts);
    // A count of zero or less prints nothing, not even the heading.
    if (n <= 0) return;
    AppendStatusBox(a, "Following COM PORTS are available:\n");
    // The second bound keeps the loop inside the array even if LocateCom reports more ports than
    // it was given room for.
    for (int i = 0; i < n && i < kMaxComPorts; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "COM%d\n", ports[static_cast<size_t>(i)]);
        AppendStatusBox(a, line);
    }
}

}  // namespace

void InitConnectPanel(App& a) {
    Platform& ui = *a.ui;
    const int p = a.s.tpConnect;
    const int protocol = ui.GetCtrlValInt(p, EDIT_COM_PROTOCOL);
    // The protocol is stored before the check, so an unknown value is still recorded while the
    // field layout is left as it was.
    a.s.link.protocol = static_cast<uint16_t>(protocol);
    bool tcp = false;
    if (protocol == PROTOCOL_TCPIP)
        tcp = true;
    else if (protocol != PROTOCOL_RS232)
        return;
    // Hidden, not dimmed: the values stay for when the protocol comes back.
    ui.SetCtrlVisible(p, EDIT_SELECT_COM_PORT, !tcp);
    ui.SetCtrlVisible(p, EDIT_SELECT_BAUDRATE, !tcp);
    ui.SetCtrlVisible(p, STRING_IP_ADRESS, tcp);
    // The drop-down list has its own visibility attribute and must follow the host field's, or it
    // would stay reachable on the RS232 layout.
    Combo_SetComboAttribute(a, p, STRING_IP_ADRESS, ATTR_COMBO_VISIBLE, tcp ? 1 : 0);
    ui.SetCtrlVisible(p, STRING_PORT_NUMBER, tcp);
}

int CBF_EditCommunicationProtocol(int, int, int event, void* callbackData, int, int) {
    // HandleHelp takes right clicks first; a callback with a help entry returns at once, and every
    // other event falls through to the commit test.
    if (HandleHelp(callbackData, event, __func__)) return 0;
    if (event != EVENT_COMMIT) return 0;
    App& a = AppOf(callbackData);
    InitConnectPanel(a);
    DimAccept(a);
    return 0;
}

int CBF_EditSelectComPort(int, int, int event, void* callbackData, int, int) {
    if (HandleHelp(callbackData, event, __func__)) return 0;
    if (event == EVENT_COMMIT) DimAccept(AppOf(callbackData));
    return 0;
}

int CBF_EditSelectBaudrate(int, int, int event, void* callbackData, int, int) {
    if (HandleHelp(callbackData, event, __func__)) return 0;
    if (event == EVENT_COMMIT) DimAccept(AppOf(callbackData));
    return 0;
}

int CBF_StringIpAdress(int, int, int event, void* callbackData, int, int) {
    if (HandleHelp(callbackData, event, __func__)) return 0;
    if (event != EVENT_COMMIT) return 0;
    App& a = AppOf(callbackData);
    DimAccept(a);
    // Dims first, then records the host; UpdateHostHistory also copies the field text into
    // a.s.link.host.
    UpdateHostHistory(a);
    return 0;
}

int CBF_StringPortNumber(int, int, int event, void* callbackData, int, int) {
    if (HandleHelp(callbackData, event, __func__)) return 0;
    if (event == EVENT_COMMIT) DimAccept(AppOf(callbackData));
    return 0;
}

int CBF_ButtonFindComPorts(int, int, int event, void* callbackData, int, int) {
    if (HandleHelp(callbackData, event, __func__)) return 0;
    if (event == EVENT_COMMIT) ListComPorts(AppOf(callbackData));
    return 0;
}

int CBF_ButtonAccept(int, int, int event, void* callbackData, int, int) {
    if (HandleHelp(callbackData, event, __func__)) return 0;
    if (event != EVENT_COMMIT) return 0;
    App& a = AppOf(callbackData);
    // StorePanelSettings reads the link choice back from the controls and writes the settings file
    // before the page switch.
    StorePanelSettings(a);
    a.ui->SetActiveTabPage(a.s.mainPanel, TAB_MAIN1, 1);  // ASSISTANT
    return 0;
}

}  // namespace lq
