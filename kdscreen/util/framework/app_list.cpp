/*
 * Keeps the screen table and moves the unit from one screen to another. The public switches go
 * through Enter, which checks the id, logs, exits the old screen and sets the new id; the caller
 * must then reload the screen it returns, as SetAppID does. The returns from touch calibration
 * partly bypass this: two post a request with GuiCommand instead of entering a screen here.
 */
#include "app_list.h"

#include <cstdio>

#include "gui.h"
#include "gui_ipc.h"
#include "touch.h"

GUI_APP_LIST appList = {{nullptr}, -1, nullptr};

namespace {

// While kdmain's GPS-sensitivity service flag is set the reception page
// stands in for the live screen.
bool GpsSenseService()
{
    return GetBlackBoxAppInfo()->gpsSenseShow != 0;
}

// The range test comes before the table lookup, and a refusal comes before any change, so the
// current screen stays active. The result can differ from `id`: entering 1 while the GPS flag is
// set logs "-> 1" but leaves 10 active.
CApplicationBase* Enter(int id, const char* what, const char* detail)
{
    if (id < 0 || id >= GUI_APP_COUNT || appList.app[id] == nullptr) {
        GuiDebug(-1, "%s - no screen with id %d. Refused\n", what, id);
        return nullptr;
    }
    GuiAppLogChange(id, detail);
    // Exit runs while activeId still names the old screen.
    if (appList.activeId >= 0 && appList.activeId < GUI_APP_COUNT && appList.app[appList.activeId] != nullptr)
        appList.app[appList.activeId]->Exit();
    appList.activeId = id;
    if (id == GUI_APP_RECORDING && GpsSenseService()) appList.activeId = GUI_APP_GPS_SENSE;
    return appList.app[appList.activeId];
}

}  // namespace

void GuiAppLogChange(int to, const char* detail)
{
    GuiDebug(0, "Active App ID Changed. %d -> %d%s\n", appList.activeId.load(), to, detail);
}

void GuiAppInitTouchDrviver()
{
    appList.touch = new CTouch(9, "Touch Driver", 480, 800, 800, 480);
    appList.touch->Enable();
}

void GuiAppDestroyTouchDrviver()
{
    delete appList.touch;
    appList.touch = nullptr;
}

CApplicationBase* GuiAppEnter(int id, const char* what)
{
    return Enter(id, what, "");
}

CApplicationBase* GuiAppEnter(int id, const char* what, int loadType)
{
    char detail[32];
    snprintf(detail, sizeof(detail), ". loadType:%d", loadType);
    return Enter(id, what, detail);
}

CApplicationBase* GuiAppEnter(int id, const char* what, int loadType, int param)
{
    char detail[48];
    snprintf(detail, sizeof(detail), ". loadType:%d, param:%d", loadType, param);
    return Enter(id, what, detail);
}

int SetAppID(int id)
{
    CApplicationBase* app = GuiAppEnter(id, "SetAppID");
    if (app == nullptr) return 0;
    app->Reload();
    return 1;
}

int GetAppID()
{
    return appList.activeId;
}

CApplicationBase* GuiGetActiveApp()
{
    // One read of the atomic, so the value checked is also the value used as index.
    int id = appList.activeId;
    if (id < 0 || id >= GUI_APP_COUNT) return nullptr;
    return appList.app[id];
}

void GotoAppFromTouchCalibration()
{
    // Only the id changes here; neither Exit nor Reload is called.
    appList.activeId = GUI_APP_NOTIFICATION;
    GuiCommand(GUI_MSG_ID_UI_CALIBRATION_DONE);
}

void GotoRecordingtAppFromTouchCalibration()
{
    // The numbers are fixed text: activeId is not changed here.
    GuiDebug(0, "Active App ID Changed. %d -> %d\n", 2, 1);
    GuiDebug(0, "Calibration ------> Record Start Request.\n");
    GuiCommand(GUI_MSG_ID_UI_CALIBRATION_DONE_RECORD_START);
}

void GotoFactoryAppFromTouchCalibration()
{
    GuiAppLogChange(GUI_APP_FACTORY);
    // With the id already set, SetAppID logs 7 -> 7 and calls Exit on the factory screen, not on
    // the calibration screen, before reloading it.
    appList.activeId = GUI_APP_FACTORY;
    SetAppID(GUI_APP_FACTORY);
}
