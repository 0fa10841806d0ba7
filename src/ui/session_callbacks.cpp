// Callbacks of the buttons that start sensor operations: SEND, GET, GO, STOP,
// FREQ, TRY TO CONNECT and DISCONNECT.
#include "core/platform.h"
#include "core/session_state.h"
#include "data/para.h"
#include "session/session.h"
#include "ui/callbacks.h"
#include "ui/help.h"
#include "ui/paramfile.h"
#include "view/view.h"

namespace lq {
namespace {

App& AppOf(void* callbackData) {
    return *static_cast<App*>(callbackData);
}

// Right click shows the help; anything but a commit is ignored.
bool IsCommit(void* callbackData, int event, const char* name) {
    if (HandleHelp(callbackData, event, name)) return false;
    return event == EVENT_COMMIT;
}

}  // namespace

int CBF_ButtonSend(int, int, int event, void* callbackData, int, int) {
    if (!IsCommit(callbackData, event, __func__)) return 0;
    App& a = AppOf(callbackData);
    // The ring's value goes into the block for every target, also when deferred.
    a.para[AVERAGE] = static_cast<uint16_t>(a.ui->GetCtrlValInt(a.s.mainPanel, EDIT_AVERAGE));
    if (a.s.transferTarget == TARGET_FILE) {
        SendParaToFile(a);
    } else if (a.s.running != 0) {
        a.s.sendPending = 1;
    } else {
        SetButtonsDimmed(a, 0, 1);
        SendPara(a);
        SetButtonsDimmed(a, 0, 0);
    }
    return 0;
}

int CBF_ButtonGet(int, int, int event, void* callbackData, int, int) {
    if (!IsCommit(callbackData, event, __func__)) return 0;
    App& a = AppOf(callbackData);
    if (a.s.transferTarget == TARGET_FILE) {
        ReadParaFromFile(a);
    } else if (a.s.running != 0) {
        a.s.getPending = 1;
    } else {
        SetButtonsDimmed(a, 0, 1);
        GetPara(a);
        SetButtonsDimmed(a, 0, 0);
    }
    return 0;
}

int CBF_ButtonGo(int, int, int event, void* callbackData, int, int) {
    if (!IsCommit(callbackData, event, __func__)) return 0;
    App& a = AppOf(callbackData);
    SetButtonsDimmed(a, 1, 1);  // SEND, GET and the memory choice stay usable
    InitGraphs(a);
    GetData(a);
    SetButtonsDimmed(a, 0, 0);
    return 0;
}

int CBF_ButtonStop(int, int, int event, void* callbackData, int, int) {
    if (!IsCommit(callbackData, event, __func__)) return 0;
    AppOf(callbackData).s.running = 0;
    return 0;
}

int CBF_ButtonFREQ(int, int, int event, void* callbackData, int, int) {
    if (!IsCommit(callbackData, event, __func__)) return 0;
    App& a = AppOf(callbackData);
    SetButtonsDimmed(a, 0, 1);
    GetCycleTime(a);
    SetButtonsDimmed(a, 0, 0);
    return 0;
}

int CBF_ButtonTryToConnect(int, int, int event, void* callbackData, int, int) {
    if (!IsCommit(callbackData, event, __func__)) return 0;
    App& a = AppOf(callbackData);
    SetButtonsDimmed(a, 0, 1);
    TryToConnect(a);
    if (a.s.connected == 1) SetButtonsDimmed(a, 0, 0);
    return 0;
}

int CBF_ButtonDisconnect(int, int, int event, void* callbackData, int, int) {
    if (!IsCommit(callbackData, event, __func__)) return 0;
    Disconnect(AppOf(callbackData));
    return 0;
}

}  // namespace lq
