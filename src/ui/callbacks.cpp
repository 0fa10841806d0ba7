// The callbacks of the panels themselves, the page switch, the memory
// selection, the language choice and the display-only controls, and the
// table that binds the resource's callback names to every callback.
#include "ui/callbacks.h"

#include <string_view>

#include "core/ids.h"
#include "core/session_state.h"
#include "data/program.h"
#include "ui/help.h"
#include "ui/settings.h"

namespace lq {
namespace {

// Callback data is the App the panels were given. It is cast back unchecked, so every callback
// using it must be registered with an App as its data.
App& AppOf(void* callbackData) {
    return *static_cast<App*>(callbackData);
}

}  // namespace

// On close the order matters. Clearing running ends a live loop or assistant that is still
// running, then the panel settings are stored, and only then is the user interface told to quit.
// Events other than these two change nothing.
int CBF_MAINP(int panel, int event, void* callbackData, int, int) {
    App& a = AppOf(callbackData);
    switch (event) {
        case EVENT_CLOSE:
            a.s.running = 0;
            StorePanelSettings(a);
            a.ui->QuitUserInterface(0);
            break;
        // A right double click restores the design size and centres the panel again.
        case EVENT_RIGHT_DOUBLE_CLICK:
            // A maximised window would ignore the size; bring it back first.
            if (a.ui->GetPanelZoomState(panel) != ZOOM_NORMAL)
                a.ui->SetPanelZoomState(panel, ZOOM_NORMAL);
            a.ui->SetPanelSize(panel, kMainPanelHeight, kMainPanelWidth);
            a.ui->CenterPanel(panel);
            break;
        default:
            break;
    }
    return 0;
}

// Takes every event and does nothing; it exists so that the name CBF_DATAP resolves through
// kPanelCallbacks.
int CBF_DATAP(int, int, void*, int, int) {
    return 0;
}

// Help comes first: when HandleHelp reports it took the event, the page switch is not looked at.
// Only a change of the active tab counts, and only the CONNECT page (recognised by its panel
// handle, tpConnect) has an effect; any other page leaves running and the buttons as they are.
int CBF_TabMain1(int panel, int control, int event, void* callbackData, int, int) {
    if (HandleHelp(callbackData, event, __func__)) return 0;
    if (event != EVENT_ACTIVE_TAB_CHANGE) return 0;
    App& a = AppOf(callbackData);
    const int page = a.ui->GetActiveTabPage(panel, control);
    const int pagePanel = a.ui->GetPanelHandleFromTabPage(panel, control, page);
    if (pagePanel == a.s.tpConnect) {
        // Entering CONNECT stops a running live loop or assistant.
        a.s.running = 0;
        a.ui->SetCtrlDimmed(a.s.tpConnect, BUTTON_ACCEPT, true);
    }
    return 0;
}

// The two radio buttons are kept exclusive by hand. SendPara and GetPara read transferTarget, and
// only TARGET_EEPROM makes them store or load the EEPROM, so TARGET_FILE means RAM only for both.
// A change from any other control leaves the target alone.
int CBF_ButtonSelectMem(int panel, int control, int event, void* callbackData, int, int) {
    if (HandleHelp(callbackData, event, __func__)) return 0;
    if (event != EVENT_VAL_CHANGED) return 0;
    App& a = AppOf(callbackData);
    // The clicked button always ends up on, also when it already was.
    if (control == RADIO_BTN_FILE) {
        a.ui->SetCtrlVal(panel, RADIO_BTN_FILE, 1.0);
        a.ui->SetCtrlVal(panel, RADIO_BTN_EEPROM, 0.0);
        a.s.transferTarget = TARGET_FILE;
    } else if (control == RADIO_BTN_EEPROM) {
        a.ui->SetCtrlVal(panel, RADIO_BTN_EEPROM, 1.0);
        a.ui->SetCtrlVal(panel, RADIO_BTN_FILE, 0.0);
        a.s.transferTarget = TARGET_EEPROM;
    }
    return 0;
}

// The value is taken as the control gives it, with no range check here. It is the language index
// that later goes to code such as DefaultParaQuestion.
int CBF_EditSelectLanguage(int panel, int control, int event, void* callbackData, int, int) {
    if (HandleHelp(callbackData, event, __func__)) return 0;
    if (event != EVENT_COMMIT) return 0;
    App& a = AppOf(callbackData);
    a.s.language = a.ui->GetCtrlValInt(panel, control);
    return 0;
}

// This callback offers no help. Only a right double click is handled, and it clears the status box
// on the CONNECT page, whichever panel the event came from.
int CBF_DispStatus(int, int, int event, void* callbackData, int, int) {
    if (event != EVENT_RIGHT_DOUBLE_CLICK) return 0;
    App& a = AppOf(callbackData);
    a.ui->ResetTextBox(a.s.tpConnect, EDIT_TEXT_BOX_STATUS, "");
    return 0;
}

// The controls that only show their help.
int CBF_EditAverage(int, int, int event, void* callbackData, int, int) {
    HandleHelp(callbackData, event, __func__);
    return 0;
}

int CBF_DispScanFreq(int, int, int event, void* callbackData, int, int) {
    HandleHelp(callbackData, event, __func__);
    return 0;
}

int CBF_DispX(int, int, int event, void* callbackData, int, int) {
    HandleHelp(callbackData, event, __func__);
    return 0;
}

int CBF_DispY(int, int, int event, void* callbackData, int, int) {
    HandleHelp(callbackData, event, __func__);
    return 0;
}

int CBF_DispINT(int, int, int event, void* callbackData, int, int) {
    HandleHelp(callbackData, event, __func__);
    return 0;
}

int CBF_DispRGB(int, int, int event, void* callbackData, int, int) {
    HandleHelp(callbackData, event, __func__);
    return 0;
}

int CBF_DispCOL(int, int, int event, void* callbackData, int, int) {
    HandleHelp(callbackData, event, __func__);
    return 0;
}

int CBF_Graph3D(int, int, int event, void* callbackData, int, int) {
    HandleHelp(callbackData, event, __func__);
    return 0;
}

namespace {

// A resource callback name paired with its function. The names are string literals, so the views
// stay valid for the whole run.
struct NamedCtrlCb {
    std::string_view name;
    CtrlCallbackFn fn;
};
struct NamedPanelCb {
    std::string_view name;
    PanelCallbackFn fn;
};

// Looked up by exact, case-sensitive name in a linear scan. The first entry with a matching name
// wins, and a name absent here resolves to nullptr. A control callback the resource names must be
// entered here as well as declared in callbacks.h.
constexpr NamedCtrlCb kControlCallbacks[] = {
    {"CBF_TabMain1", CBF_TabMain1},
    {"CBF_ButtonSend", CBF_ButtonSend},
    {"CBF_ButtonGet", CBF_ButtonGet},
    {"CBF_ButtonGo", CBF_ButtonGo},
    {"CBF_ButtonStop", CBF_ButtonStop},
    {"CBF_ButtonSelectMem", CBF_ButtonSelectMem},
    {"CBF_EditAverage", CBF_EditAverage},
    {"CBF_ButtonFREQ", CBF_ButtonFREQ},
    {"CBF_DispScanFreq", CBF_DispScanFreq},
    {"CBF_EditSelectLanguage", CBF_EditSelectLanguage},
    {"CBF_ButtonStart", CBF_ButtonStart},
    {"CBF_EditCommunicationProtocol", CBF_EditCommunicationProtocol},
    {"CBF_EditSelectComPort", CBF_EditSelectComPort},
    {"CBF_EditSelectBaudrate", CBF_EditSelectBaudrate},
    {"CBF_StringIpAdress", CBF_StringIpAdress},
    {"CBF_StringPortNumber", CBF_StringPortNumber},
    {"CBF_ButtonTryToConnect", CBF_ButtonTryToConnect},
    {"CBF_ButtonDisconnect", CBF_ButtonDisconnect},
    {"CBF_ButtonAccept", CBF_ButtonAccept},
    {"CBF_ButtonFindComPorts", CBF_ButtonFindComPorts},
    {"CBF_DispX", CBF_DispX},
    {"CBF_DispY", CBF_DispY},
    {"CBF_DispINT", CBF_DispINT},
    {"CBF_DispRGB", CBF_DispRGB},
    {"CBF_DispCOL", CBF_DispCOL},
    {"CBF_Graph3D", CBF_Graph3D},
    {"CBF_DispStatus", CBF_DispStatus},
};
// Panel callbacks take no control argument, so they have their own function type and table.
constexpr NamedPanelCb kPanelCallbacks[] = {
    {"CBF_MAINP", CBF_MAINP},
    {"CBF_DATAP", CBF_DATAP},
};

// Answers the resolver's two lookups from the tables above and returns nullptr for an unknown
// name.
class ProgramCallbackTable final : public CallbackResolver {
  public:
    CtrlCallbackFn Control(std::string_view name) const override {
        for (const auto& c : kControlCallbacks)
            if (c.name == name) return c.fn;
        return nullptr;
    }
    PanelCallbackFn Panel(std::string_view name) const override {
        for (const auto& p : kPanelCallbacks)
            if (p.name == name) return p.fn;
        return nullptr;
    }
};

}  // namespace

// One table for the whole program, built on the first call (a function-local static, so its
// initialisation is thread-safe). The returned reference stays valid until exit.
const CallbackResolver& ProgramCallbacks() {
    static const ProgramCallbackTable table;
    return table;
}

}  // namespace lq
