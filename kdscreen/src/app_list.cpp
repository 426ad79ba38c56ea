/*
 * Owns the GUI's screen objects and the touch driver, and decides which screen is active.
 * GuiAppInit fills a table indexed by screen id and GuiAppDestroy empties it; in between, the
 * SetAppID family switches screens by validating the id, exiting the current screen, recording the
 * new id and reloading the new screen. The active id is shared state that the Goto helpers also
 * use, some through SetAppID and some by writing it directly or by sending a GUI command. A
 * request for the recording screen may land on the GPS page instead, so code after a switch has to
 * tell the requested id from the active one.
 */
#include "app_list.h"

#include "calibration.h"
#include "debug_setting.h"
#include "factory.h"
#include "gps_sense.h"
#include "gui.h"
#include "gui_ipc.h"
#include "gui_player.h"
#include "guiapi.h"
#include "image_viewer.h"
#include "kdmain_info.h"
#include "ks_integrity.h"
#include "notification.h"
#include "play_folder_menu.h"
#include "play_list.h"
#include "play_video.h"
#include "recording.h"
#include "setting.h"
#include "touch.h"

// An active id of -1 means no screen is active: Enter then has nothing to exit and GuiGetActiveApp
// returns null.
GUI_APP_LIST appList = {{nullptr}, -1, nullptr};

namespace {

// Typed views of the table's objects for the class-specific calls.
struct GUI_APP_TYPED {
    CNotification* notification;
    CRecording* recording;
    CCalibration* calibration;
    CPlayList* playList;
    CSetting* setting;
    CKSIntegrity* integrity;
    CGPSSense* gpsSense;
};

// These pointers alias objects owned by appList.app, so they are never deleted through this struct
// and must be cleared whenever the table is.
GUI_APP_TYPED s_typed = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// While kdmain's GPS-sensitivity service flag is set the reception page
// stands in for the live screen.
bool GpsSenseService()
{
    return GetBlackBoxAppInfo()->gpsSenseShow != 0;
}

// Rejects ids outside the table as well as empty slots. GuiAppInit leaves slot 11 null, for
// example, so a request for 11 is logged and refused before the current screen is exited.
bool ValidApp(int id, const char* what)
{
    if (id >= 0 && id < GUI_APP_COUNT && appList.app[id] != nullptr) return true;
    GuiDebug(-1, "%s - no screen with id %d. Refused\n", what, id);
    return false;
}

// The common steps: exit the active screen, set the new id (1 may become 10).
void Enter(int id)
{
    // Exit runs while activeId still names the outgoing screen, and it also runs when the
    // requested screen is already the active one.
    if (appList.activeId != -1 && appList.activeId >= 0 && appList.activeId < GUI_APP_COUNT &&
        appList.app[appList.activeId] != nullptr)
        appList.app[appList.activeId]->Exit();
    appList.activeId = id;
    // Only the stored id is redirected; the caller's id stays 1. Callers therefore compare both
    // values to detect the swap.
    if (id == GUI_APP_RECORDING && GpsSenseService()) appList.activeId = GUI_APP_GPS_SENSE;
}

// Call this before assigning activeId, because it reads the old id from there.
void LogChange(int to)
{
    GuiDebug(0, "Active App ID Changed. %d -> %d\n", appList.activeId, to);
}

}  // namespace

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

// Every slot is cleared first so that ids without a screen stay null and ValidApp can refuse them.
// No screen is entered here; the first SetAppID call does that. Existing objects are overwritten
// without being deleted, so a repeat call must follow GuiAppDestroy.
void GuiAppInit()
{
    for (int i = 0; i < GUI_APP_COUNT; i++) appList.app[i] = nullptr;
    GuiAppInitTouchDrviver();
    void* surface = GuiGetSurface();
    void** fonts = GuiGetFont();
    s_typed.notification = new CNotification(0, "Notification App", surface, fonts);
    appList.app[0] = s_typed.notification;
    s_typed.recording = new CRecording(1, "Recording App", surface, fonts);
    appList.app[1] = s_typed.recording;
    s_typed.calibration = new CCalibration(2, "Calibration App", surface, fonts, 480, 800, 800, 480);
    appList.app[2] = s_typed.calibration;
    appList.app[3] = new CPlayFolderMenu(3, "PlayFolderMenuApp", surface, fonts);
    s_typed.playList = new CPlayList(4, "PlaylistApp", surface, fonts);
    appList.app[4] = s_typed.playList;
    appList.app[5] = new CPlayVideo(5, "PlayVideo App", surface, fonts);
    s_typed.setting = new CSetting(6, "Setting App", surface, fonts);
    appList.app[6] = s_typed.setting;
    s_typed.integrity = new CKSIntegrity(6, "KS Integrity App", surface, fonts);
    appList.app[9] = s_typed.integrity;
    appList.app[7] = new CFactory(7, "Factory App", surface, fonts);
    appList.app[8] = new CImageViewer(8, "ImageViewer App", surface, fonts);
    s_typed.gpsSense = new CGPSSense(10, "GPSSense App", surface, fonts);
    appList.app[10] = s_typed.gpsSense;
    appList.app[12] = new CDebugSetting(12, "DebuSetting App", surface, fonts);
    appList.activeId = -1;
}

void GuiAppDestroy()
{
    // Deleting a null slot is harmless, so gaps in the table need no check.
    for (int i = 0; i < GUI_APP_COUNT; i++) {
        delete appList.app[i];
        appList.app[i] = nullptr;
    }
    // The typed views now dangle, and clearing them keeps the null checks in the functions below
    // meaningful.
    s_typed = GUI_APP_TYPED{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    appList.activeId = -1;
    GuiAppDestroyTouchDrviver();
}

// Hands each existing screen the current surface and fonts, leaving the active id as it is.
void GuiAppReset()
{
    for (int i = 0; i < GUI_APP_COUNT; i++)
        if (appList.app[i] != nullptr) appList.app[i]->Reset(GuiGetSurface(), GuiGetFont());
}

int SetAppID(int id)
{
    if (!ValidApp(id, "SetAppID")) return 0;
    GuiDebug(0, "Active App ID Changed. %d -> %d\n", appList.activeId, id);
    Enter(id);
    // Indexes by activeId rather than id, so a redirected request reloads the GPS page, not the
    // recording screen.
    appList.app[appList.activeId]->Reload();
    return 1;
}

int SetAppID(int id, int loadType)
{
    if (!ValidApp(id, "SetAppID")) return 0;
    GuiDebug(0, "Active App ID Changed. %d -> %d. loadType:%d\n", appList.activeId, id, loadType);
    Enter(id);
    // Must be tested before the recording branch. With the service flag set, id 1 gives activeId
    // 10 and the GPS page reloads without loadType; with it clear, activeId stays 1 and the
    // recording screen receives loadType.
    if (appList.activeId == GUI_APP_GPS_SENSE && id == GUI_APP_RECORDING)
        appList.app[GUI_APP_GPS_SENSE]->Reload();
    else if (id == GUI_APP_NOTIFICATION)
        s_typed.notification->Reload(loadType, 0);
    else if (id == GUI_APP_RECORDING)
        s_typed.recording->Reload(loadType);
    else if (id == GUI_APP_KS_INTEGRITY)
        s_typed.integrity->Reload(loadType);
    else
        appList.app[appList.activeId]->Reload();
    return 1;
}

int SetAppIDParam(int id, int loadType, int param)
{
    if (!ValidApp(id, "SetAppIDParam")) return 0;
    GuiDebug(0, "Active App ID Changed. %d -> %d. loadType:%d, param:%d\n", appList.activeId, id, loadType, param);
    Enter(id);
    if (id == GUI_APP_NOTIFICATION)
        s_typed.notification->Reload(loadType, param);
    else
        appList.app[appList.activeId]->Reload();
    return 1;
}

int SetAppIDSleep(int id)
{
    if (!ValidApp(id, "SetAppIDSleep")) return 0;
    GuiDebug(0, "Active App ID Changed. %d -> %d\n", appList.activeId, id);
    Enter(id);
    // Sleep mode is set before Reload, and only if the recording screen really became active;
    // after a redirect to the GPS page it is left untouched.
    if (id == GUI_APP_RECORDING && appList.activeId == GUI_APP_RECORDING) s_typed.recording->SetSleepMode(1);
    appList.app[appList.activeId]->Reload();
    return 1;
}

int GetAppID()
{
    return appList.activeId;
}

CApplicationBase* GuiGetActiveApp()
{
    int id = appList.activeId;
    if (id < 0 || id >= GUI_APP_COUNT) return nullptr;
    return appList.app[id];
}

CRecording* GuiGetRecordingApp()
{
    return s_typed.recording;
}

// The list type and zeroed counters are stored in the shared player state before the scan starts.
// They are reset even when no playlist screen exists.
void PlayerFileScan(int fileListType)
{
    GUI_PLAYER* player = GetGuiPlayer();
    player->fileListType = fileListType;
    player->totalNum = 0;
    player->currNum = 0;
    if (s_typed.playList != nullptr) s_typed.playList->FileScan();
}

void GotoTouchCalibrationFromApp()
{
    // The start app is set before the switch, so it is already in place when SetAppID reloads the
    // calibration screen. Here -1 is passed instead of a screen id.
    if (s_typed.calibration) s_typed.calibration->SetStartApp(-1);
    SetAppID(GUI_APP_CALIBRATION);
}

void GotoTouchCalibrationFromRecordingApp()
{
    if (s_typed.calibration) s_typed.calibration->SetStartApp(GUI_APP_RECORDING);
    SetAppID(GUI_APP_CALIBRATION);
}

void GotoTouchCalibrationFromFactoryApp()
{
    if (s_typed.calibration) s_typed.calibration->SetStartApp(GUI_APP_FACTORY);
    SetAppID(GUI_APP_CALIBRATION);
}

void GotoAppFromTouchCalibration()
{
    appList.activeId = GUI_APP_NOTIFICATION;
    GuiCommand(GUI_MSG_ID_UI_CALIBRATION_DONE);
}

// Leaves activeId alone and only sends the command; the ids in the log line are fixed values, not
// read from the table.
void GotoRecordingtAppFromTouchCalibration()
{
    GuiDebug(0, "Active App ID Changed. %d -> %d\n", 2, 1);
    GuiDebug(0, "Calibration ------> Record Start Request.\n");
    GuiCommand(GUI_MSG_ID_UI_CALIBRATION_DONE_RECORD_START);
}

void GotoFactoryAppFromTouchCalibration()
{
    LogChange(GUI_APP_FACTORY);
    appList.activeId = GUI_APP_FACTORY;
    SetAppID(GUI_APP_FACTORY);
}

// Bypasses SetAppID: the active id is written directly and the settings screen is opened through
// SetupHelperOnOff, with no Exit or Reload call made here.
void GotoSetuphelperFromRecordingApp()
{
    LogChange(GUI_APP_SETTING);
    appList.activeId = GUI_APP_SETTING;
    if (s_typed.setting) s_typed.setting->SetupHelperOnOff(1, 0);
}

// The param travels as loadType, which the two-argument SetAppID forwards to the integrity
// screen's own Reload.
void GotoKSIntegrityFromRecordingApp(int param)
{
    if (s_typed.integrity) s_typed.integrity->SetStartApp(GUI_APP_RECORDING);
    SetAppID(GUI_APP_KS_INTEGRITY, param);
}
