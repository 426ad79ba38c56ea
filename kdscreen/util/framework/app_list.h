// The screen table: one object per screen class, indexed by screen id, the
// id of the one active screen, the switch operations and the named
// transitions between screens.
#pragma once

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
class CRecording;

typedef struct {
    CApplicationBase* app[GUI_APP_COUNT];
    int activeId;   // -1: none
    CTouch* touch;
} GUI_APP_LIST;

extern GUI_APP_LIST appList;

void GuiAppInit();
void GuiAppInitTouchDrviver();
void GuiAppDestroyTouchDrviver();
void GuiAppDestroy();
void GuiAppReset();

// Switches; each returns 1, or 0 when the id names no screen (refused and logged).
int SetAppID(int id);
int SetAppID(int id, int loadType);
int SetAppIDParam(int id, int loadType, int param);
int SetAppIDSleep(int id);
int GetAppID();
CApplicationBase* GuiGetActiveApp();
// The live screen, for the calls the IPC thread makes whatever screen is active.
CRecording* GuiGetRecordingApp();

void PlayerFileScan(int fileListType);

void GotoTouchCalibrationFromApp();
void GotoTouchCalibrationFromRecordingApp();
void GotoTouchCalibrationFromFactoryApp();
void GotoAppFromTouchCalibration();
void GotoRecordingtAppFromTouchCalibration();
void GotoFactoryAppFromTouchCalibration();
void GotoSetuphelperFromRecordingApp();
void GotoKSIntegrityFromRecordingApp(int param);
