/*
 * Builds the table of screen objects, tears it down and switches between its screens. GuiInit
 * calls GuiAppInit once the display is up and before the threads start; GuiDestroy calls
 * GuiAppDestroy after they have ended. Each switch asks GuiAppEnter for the target, returns 0 if
 * it gets null, and otherwise reloads that screen, through its concrete class where the load type
 * or parameter has to be passed on.
 */
#include "gui_apps.h"

#include "calibration.h"
#include "debug_setting.h"
#include "factory.h"
#include "gps_sense.h"
#include "gui.h"
#include "gui_player.h"
#include "guiapi.h"
#include "image_viewer.h"
#include "ks_integrity.h"
#include "notification.h"
#include "play_folder_menu.h"
#include "play_list.h"
#include "play_video.h"
#include "recording.h"
#include "setting.h"

void GuiAppInit()
{
    // The play state is zeroed here, before the threads that scan and read it start.
    GuiPlayerInit();
    // Slot 11 gets no object below, so it stays null; GuiAppReset has to pass over such slots.
    for (int i = 0; i < GUI_APP_COUNT; i++) appList.app[i] = nullptr;
    GuiAppInitTouchDrviver();
    // The screens share this one surface and font table, so SDLInit has to run earlier in GuiInit.
    void* surface = GuiGetSurface();
    void** fonts = GuiGetFont();
    appList.app[0] = new CNotification(0, "Notification App", surface, fonts);
    appList.app[1] = new CRecording(1, "Recording App", surface, fonts);
    appList.app[2] = new CCalibration(2, "Calibration App", surface, fonts, 480, 800, 800, 480);
    appList.app[3] = new CPlayFolderMenu(3, "PlayFolderMenuApp", surface, fonts);
    appList.app[4] = new CPlayList(4, "PlaylistApp", surface, fonts);
    appList.app[5] = new CPlayVideo(5, "PlayVideo App", surface, fonts);
    appList.app[6] = new CSetting(6, "Setting App", surface, fonts);
    appList.app[9] = new CKSIntegrity(6, "KS Integrity App", surface, fonts);
    appList.app[7] = new CFactory(7, "Factory App", surface, fonts);
    appList.app[8] = new CImageViewer(8, "ImageViewer App", surface, fonts);
    appList.app[10] = new CGPSSense(10, "GPSSense App", surface, fonts);
    appList.app[12] = new CDebugSetting(12, "DebuSetting App", surface, fonts);
    appList.activeId = -1;
}

void GuiAppDestroy()
{
    for (int i = 0; i < GUI_APP_COUNT; i++) {
        // Deleting a null slot does nothing, and clearing the slot afterwards keeps a second call
        // from freeing the object twice.
        delete appList.app[i];
        appList.app[i] = nullptr;
    }
    appList.activeId = -1;
    GuiAppDestroyTouchDrviver();
}

void GuiAppReset()
{
    for (int i = 0; i < GUI_APP_COUNT; i++)
        if (appList.app[i] != nullptr) appList.app[i]->Reset(GuiGetSurface(), GuiGetFont());
}

int SetAppID(int id, int loadType)
{
    CApplicationBase* app = GuiAppEnter(id, "SetAppID", loadType);
    if (app == nullptr) return 0;
    // The first match wins: with activeId at the GPS screen, entering the live screen takes the
    // plain Reload() and leaves loadType unused.
    if (appList.activeId == GUI_APP_GPS_SENSE && id == GUI_APP_RECORDING)
        app->Reload();
    else if (id == GUI_APP_NOTIFICATION)
        GuiAppOf<CNotification>(id)->Reload(loadType, 0);
    else if (id == GUI_APP_RECORDING)
        GuiAppOf<CRecording>(id)->Reload(loadType);
    else if (id == GUI_APP_KS_INTEGRITY)
        GuiAppOf<CKSIntegrity>(id)->Reload(loadType);
    else
        app->Reload();
    return 1;
}

int SetAppIDParam(int id, int loadType, int param)
{
    CApplicationBase* app = GuiAppEnter(id, "SetAppIDParam", loadType, param);
    if (app == nullptr) return 0;
    if (id == GUI_APP_NOTIFICATION)
        GuiAppOf<CNotification>(id)->Reload(loadType, param);
    else
        app->Reload();
    return 1;
}

int SetAppIDSleep(int id)
{
    CApplicationBase* app = GuiAppEnter(id, "SetAppIDSleep");
    if (app == nullptr) return 0;
    // Sleep mode is set before Reload(), and just when activeId already names the live screen.
    if (id == GUI_APP_RECORDING && appList.activeId == GUI_APP_RECORDING) GuiAppOf<CRecording>(id)->SetSleepMode(1);
    app->Reload();
    return 1;
}

CRecording* GuiGetRecordingApp()
{
    return GuiAppOf<CRecording>(GUI_APP_RECORDING);
}
