// The screen table: one object per screen class, indexed by screen id, the
// id of the one active screen, the switch operations and the named
// transitions between screens. The shell fills the table (gui_apps.h); a
// transition that needs a screen's own class lies beside that screen.
#pragma once

#include <atomic>

#include "app_base.h"

#define GUI_APP_COUNT 13

enum GUI_APP_ID {
    GUI_APP_NOTIFICATION = 0,
    GUI_APP_RECORDING = 1,
    GUI_APP_CALIBRATION = 2,
    GUI_APP_PLAY_FOLDER_MENU = 3,
    GUI_APP_PLAY_LIST = 4,
    GUI_APP_PLAY_VIDEO = 5,
    GUI_APP_SETTING = 6,
    GUI_APP_FACTORY = 7,
    GUI_APP_IMAGE_VIEWER = 8,
    GUI_APP_KS_INTEGRITY = 9,
    GUI_APP_GPS_SENSE = 10,
    GUI_APP_DEBUG_SETTING = 12,
};

class CTouch;

typedef struct {
    CApplicationBase* app[GUI_APP_COUNT];
    std::atomic<int> activeId;   // -1: none; switched on the IPC receive thread, read from any thread
    CTouch* touch;
} GUI_APP_LIST;

extern GUI_APP_LIST appList;

// The table's object of screen `id` as its own class; null when there is none.
template <typename T>
T* GuiAppOf(int id)
{
    return id >= 0 && id < GUI_APP_COUNT ? dynamic_cast<T*>(appList.app[id]) : nullptr;
}

void GuiAppInitTouchDrviver();
void GuiAppDestroyTouchDrviver();

// "Active App ID Changed. <active> -> <to><detail>".
void GuiAppLogChange(int to, const char* detail = "");

// The first steps of every switch: the id checked (refused and logged by
// `what` for an id that names no screen), the change logged with the load
// type and parameter given, the active screen exited and the new id set (the
// live screen's may become the GPS page's). The screen now active, to be
// reloaded; null when refused.
CApplicationBase* GuiAppEnter(int id, const char* what);
CApplicationBase* GuiAppEnter(int id, const char* what, int loadType);
CApplicationBase* GuiAppEnter(int id, const char* what, int loadType, int param);

// Switches; each returns 1, or 0 when the id names no screen (refused and logged).
int SetAppID(int id);
int GetAppID();
CApplicationBase* GuiGetActiveApp();

// The play list's catalogue scanned for list type `fileListType`.
void PlayerFileScan(int fileListType);

void GotoTouchCalibrationFromApp();
void GotoTouchCalibrationFromRecordingApp();
void GotoTouchCalibrationFromFactoryApp();
void GotoAppFromTouchCalibration();
void GotoRecordingtAppFromTouchCalibration();
void GotoFactoryAppFromTouchCalibration();
void GotoSetuphelperFromRecordingApp();
void GotoKSIntegrityFromRecordingApp(int param);
