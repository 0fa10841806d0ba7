// Control and panel callbacks of the four panels, and the table that binds
// the callback names of the user-interface resource to them. Callback data
// is the App.
#pragma once

#include "core/platform.h"

namespace lq {

// Panel callback of the main panel: it gets the panel handle but no control. Closing the panel
// quits the user interface.
int CBF_MAINP(int panel, int event, void* callbackData, int eventData1, int eventData2);
// Panel callback of the data panel, which reacts to no event.
int CBF_DATAP(int panel, int event, void* callbackData, int eventData1, int eventData2);
// Control callbacks get the panel and control handles, the event and two event-dependent values.
// The definitions in callbacks.cpp and assistant_callback.cpp return 0 for every event.
int CBF_TabMain1(int panel, int control, int event, void* callbackData, int eventData1,
                 int eventData2);
int CBF_ButtonSend(int panel, int control, int event, void* callbackData, int eventData1,
                   int eventData2);
int CBF_ButtonGet(int panel, int control, int event, void* callbackData, int eventData1,
                  int eventData2);
int CBF_ButtonGo(int panel, int control, int event, void* callbackData, int eventData1,
                 int eventData2);
int CBF_ButtonStop(int panel, int control, int event, void* callbackData, int eventData1,
                   int eventData2);
// RADIO_BTN_FILE and RADIO_BTN_EEPROM share this callback, which sets the session's
// transferTarget.
int CBF_ButtonSelectMem(int panel, int control, int event, void* callbackData, int eventData1,
                        int eventData2);
// Shows help only; the value is not read here.
int CBF_EditAverage(int panel, int control, int event, void* callbackData, int eventData1,
                    int eventData2);
int CBF_ButtonFREQ(int panel, int control, int event, void* callbackData, int eventData1,
                   int eventData2);
int CBF_DispScanFreq(int panel, int control, int event, void* callbackData, int eventData1,
                     int eventData2);
// On commit, stores the chosen language index in the session state.
int CBF_EditSelectLanguage(int panel, int control, int event, void* callbackData, int eventData1,
                           int eventData2);
// On commit, dims the session buttons (keeping none for transfer), runs the teach assistant to its
// end, then undims them. Every other event goes to the help.
int CBF_ButtonStart(int panel, int control, int event, void* callbackData, int eventData1,
                    int eventData2);
int CBF_EditCommunicationProtocol(int panel, int control, int event, void* callbackData,
                                  int eventData1, int eventData2);
int CBF_EditSelectComPort(int panel, int control, int event, void* callbackData, int eventData1,
                          int eventData2);
int CBF_EditSelectBaudrate(int panel, int control, int event, void* callbackData, int eventData1,
                           int eventData2);
int CBF_StringIpAdress(int panel, int control, int event, void* callbackData, int eventData1,
                       int eventData2);
int CBF_StringPortNumber(int panel, int control, int event, void* callbackData, int eventData1,
                         int eventData2);
int CBF_ButtonTryToConnect(int panel, int control, int event, void* callbackData, int eventData1,
                           int eventData2);
int CBF_ButtonDisconnect(int panel, int control, int event, void* callbackData, int eventData1,
                         int eventData2);
int CBF_ButtonAccept(int panel, int control, int event, void* callbackData, int eventData1,
                     int eventData2);
int CBF_ButtonFindComPorts(int panel, int control, int event, void* callbackData, int eventData1,
                           int eventData2);
// DispX through Graph3D only show their help and have no other behaviour.
int CBF_DispX(int panel, int control, int event, void* callbackData, int eventData1,
              int eventData2);
int CBF_DispY(int panel, int control, int event, void* callbackData, int eventData1,
              int eventData2);
int CBF_DispINT(int panel, int control, int event, void* callbackData, int eventData1,
                int eventData2);
int CBF_DispRGB(int panel, int control, int event, void* callbackData, int eventData1,
                int eventData2);
int CBF_DispCOL(int panel, int control, int event, void* callbackData, int eventData1,
                int eventData2);
int CBF_Graph3D(int panel, int control, int event, void* callbackData, int eventData1,
                int eventData2);
// Offers no help. A right double click empties the status box on the CONNECT page.
int CBF_DispStatus(int panel, int control, int event, void* callbackData, int eventData1,
                   int eventData2);

// Binds the resource's callback names to the functions above.
const CallbackResolver& ProgramCallbacks();

}  // namespace lq
