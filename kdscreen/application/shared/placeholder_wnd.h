// Window builders and draw callbacks of windows this system does not design:
// each builder returns an empty "dummy ui" window (or none), each callback
// draws nothing. Screens call them like real builders, so such a notice or
// page shows nothing of its own and offers no buttons.
#pragma once

#include "window_base.h"

typedef struct LISTSETTING_VARIABLE LISTSETTING_VARIABLE;

// The placeholder: window id 0, "dummy ui", the given rectangle, no components.
CWindowBase* GuiComCreateDummyWnd(void* surface, void** fonts);

#define KD_DUMMY_BUILDER(name, ...) \
    CWindowBase* name(void* surface, void** fonts, int x, int y, int w, int h, ##__VA_ARGS__);
KD_DUMMY_BUILDER(GuiComCreateKSIntegrityReportWnd, int, int, int)
KD_DUMMY_BUILDER(GuiComCreateKSIntegrityWnd, int)
KD_DUMMY_BUILDER(GuiComCreateKSIntegrityPrepareWnd, int)
KD_DUMMY_BUILDER(GuiComCreateParkEventNotiWnd, int)
KD_DUMMY_BUILDER(GuiComCreateWIFIMessageWnd, int message)
KD_DUMMY_BUILDER(GuiComCreateProtectParkModeWnd)
KD_DUMMY_BUILDER(GuiComCreateFactoryMenuWnd)
KD_DUMMY_BUILDER(GuiComCreatePlayVideoMoreWnd)
KD_DUMMY_BUILDER(GuiComCreateListSettingTimeValueWnd)
KD_DUMMY_BUILDER(GuiComCreateSettingWarningValueWnd)
KD_DUMMY_BUILDER(GuiComCreateSettingFormatAlarmValueWnd)
KD_DUMMY_BUILDER(GuiComCreateSettingMemoryManageValueWnd)
KD_DUMMY_BUILDER(GuiComCreateWaitProgressWnd)
KD_DUMMY_BUILDER(GuiComCreateRemoteSettingWnd)
KD_DUMMY_BUILDER(GuiComCreateVODServiceWnd)
KD_DUMMY_BUILDER(GuiComCreateSDReverseWnd)
KD_DUMMY_BUILDER(GuiComCreateMainMenuWnd)
KD_DUMMY_BUILDER(GuiComCalibrationEnterWnd)
KD_DUMMY_BUILDER(GuiComCreateSDSelectWnd, int, int, int, int)
KD_DUMMY_BUILDER(GuiComCreateListSettingItemWnd, LISTSETTING_VARIABLE*)
KD_DUMMY_BUILDER(GuiComCreateListSettingListWnd, LISTSETTING_VARIABLE*)
// These return the full-screen placeholder whatever rectangle they are given.
KD_DUMMY_BUILDER(GuiComCreatePlayFolderMenuWnd)
KD_DUMMY_BUILDER(GuiComCreateFileDeleteConfirmWnd)
KD_DUMMY_BUILDER(GuiComCreateFileDeleteWaitWnd)
KD_DUMMY_BUILDER(GuiComCreateFolderEmptyWaitWnd)
KD_DUMMY_BUILDER(GuiComCreateSettingInfoManagerWnd)
KD_DUMMY_BUILDER(GuiComCreateWarningAlwaysErrorWnd)
KD_DUMMY_BUILDER(GuiComCreateSettingAssignMemoryValueWnd)
KD_DUMMY_BUILDER(GuiComCreateSettingFolderEmptyValueWnd)
KD_DUMMY_BUILDER(GuiComCreateBatteryOffWarningWnd)
KD_DUMMY_BUILDER(GuiComCreateFolderEmptyConfirmWnd, int kind)
// These build nothing: no window.
KD_DUMMY_BUILDER(GuiComCreateSDErrorFormatRequestWnd)
KD_DUMMY_BUILDER(GuiComCreateFrontSensorErrorWnd)
KD_DUMMY_BUILDER(GuiComCreateRearSensorErrorWnd)
KD_DUMMY_BUILDER(GuiComCreateNoRearCameraWnd)
KD_DUMMY_BUILDER(GuiComCreateParkOffPopupWnd)
KD_DUMMY_BUILDER(GuiComCreateParkOnPopupWnd)
KD_DUMMY_BUILDER(GuiComCreateGPSPopupWnd)
KD_DUMMY_BUILDER(GuiComCreateManualRecPopupWnd)
#undef KD_DUMMY_BUILDER

// Draw callbacks that draw nothing.
#define KD_DUMMY_CALLBACK(name) int name(void* surface, void** fonts, void* record, int state, int flush);
KD_DUMMY_CALLBACK(GuiComKSIntegrityReportStrUpdate)
KD_DUMMY_CALLBACK(GuiComKSIntegrityListUpDownUpdate)
KD_DUMMY_CALLBACK(GuiComKSIntegrityListUpdate)
KD_DUMMY_CALLBACK(GuiComFactoryMenuUpdate)
KD_DUMMY_CALLBACK(GuiComWaitProgresseUpdate)
KD_DUMMY_CALLBACK(GuiComSettingWarningHorizon)
KD_DUMMY_CALLBACK(GuiComListSettingListUpDownUpdate)
KD_DUMMY_CALLBACK(GuiComListSettingListUpdate)
KD_DUMMY_CALLBACK(GuiComListSettingItemUpDownUpdate)
KD_DUMMY_CALLBACK(GuiComListSettingItemUpdate)
KD_DUMMY_CALLBACK(GuiComListSettingTimeSetUpdate)
KD_DUMMY_CALLBACK(GuiComListSettingAssignMemoryDriveValueUpdate)
KD_DUMMY_CALLBACK(GuiComListSettingAssignMemoryEventValueUpdate)
KD_DUMMY_CALLBACK(GuiComListSettingAssignMemoryParkValueUpdate)
#undef KD_DUMMY_CALLBACK

void SetAssignMemoryStep(int step);
void GuiComAddHelpMsg(void* surface, void** fonts, int message);
// The recording-integrity screen's list buffer: none.
void* GetKSIntegrityUiList();
