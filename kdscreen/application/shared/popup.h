// Popup windows shared by the screens: the popup template, the named
// builders over it, the builders with a window of their own, and the draw
// callbacks these windows install. A builder only creates the window (a few
// also draw and wait by themselves); the calling screen owns, draws,
// hit-tests and deletes it.
#pragma once

#include "guiapi.h"
#include "window_base.h"

// Pauses of the builders, the notification screen and the popup walk go
// through here (milliseconds), so that a test or a tool can shorten them.
void GuiComSleep(int ms);
void GuiComSetSleeper(void (*sleeper)(int ms));

// An image component: the normal and focus pictures and colours (the
// selected slot is 0), its event id and draw callback.
void GuiComAddImage(CWindowBase* window, int id, int x, int y, int w, int h, int colour, int normal, int focus,
                    int event, GuiComDrawCallback callback);

// The template: background (1: the popup picture over the window; 0 with
// message 901: that band cleared), an optional title, the message, and 0, 1
// or 2 buttons whose event id is their component id.
CWindowBase* GuiComCreatePopupBaseWnd(void* surface, void** fonts, int x, int y, int w, int h, int background,
                                      int message, int buttons, int title, int firstImage, int firstId,
                                      int secondImage, int secondId);

// Questions and notices over the template. YES and NO ids land on the right
// and the left button.
CWindowBase* GuiComCreateSDFormatConfirmWnd(void* surface, void** fonts, int x, int y, int w, int h, int yes, int no);
CWindowBase* GuiComCreateSettingSDFormatConfirmWnd(void* surface, void** fonts, int x, int y, int w, int h, int yes,
                                                   int no);
CWindowBase* GuiComCreateSettingSystemInitConfirmWnd(void* surface, void** fonts, int x, int y, int w, int h);
CWindowBase* GuiComCreateSettingSystemInitWaitWnd(void* surface, void** fonts, int x, int y, int w, int h);
CWindowBase* GuiComCreateAssignMemoryConfirmWnd(void* surface, void** fonts, int x, int y, int w, int h, int yes,
                                                int no);
CWindowBase* GuiComCreateAssignMemoryTypeENotiWnd(void* surface, void** fonts, int x, int y, int w, int h);
CWindowBase* GuiComCreateBitrateFormatConfirmWnd(void* surface, void** fonts, int x, int y, int w, int h, int unused,
                                                 int yes, int no);
CWindowBase* GuiComCreateSettingChangeFormatCheckPopupWnd(void* surface, void** fonts, int x, int y, int w, int h,
                                                          int yes, int no);
CWindowBase* GuiComCreateTimelapseConfirmWnd(void* surface, void** fonts, int x, int y, int w, int h, int variant,
                                             int yes, int no);
CWindowBase* GuiComCreateSleepConfirmWnd(void* surface, void** fonts, int x, int y, int w, int h, int yes, int no);
CWindowBase* GuiComCreateTempCutSystemPowerOffWnd(void* surface, void** fonts, int x, int y, int w, int h);
CWindowBase* GuiComCreateBatCutSystemPowerOffWnd(void* surface, void** fonts, int x, int y, int w, int h);
CWindowBase* GuiComCreateSystemPowerOffWnd(void* surface, void** fonts, int x, int y, int w, int h);
CWindowBase* GuiComCreateSystemResetWnd(void* surface, void** fonts, int x, int y, int w, int h);
CWindowBase* GuiComCreate1CHCheckPopupWnd(void* surface, void** fonts, int x, int y, int w, int h);
CWindowBase* GuiComCreateFirmupCheckPopupWnd(void* surface, void** fonts, int x, int y, int w, int h, int variant);
CWindowBase* GuiComCreateFormatFreeFormatCheckPopupWnd(void* surface, void** fonts, int x, int y, int w, int h);
CWindowBase* GuiComCreateSettingCheckPopupWnd(void* surface, void** fonts, int x, int y, int w, int h);
CWindowBase* GuiComCreatePlayCheckPopupWnd(void* surface, void** fonts, int x, int y, int w, int h);
CWindowBase* GuiComCreateFormatSuccessCheckPopupWnd(void* surface, void** fonts, int x, int y, int w, int h);
CWindowBase* GuiComCreateFormatFailCheckPopupWnd(void* surface, void** fonts, int x, int y, int w, int h);
CWindowBase* GuiComCreateLCDOffPopupWnd(void* surface, void** fonts, int x, int y, int w, int h, int variant);
CWindowBase* GuiComCreateAutoNightvisionPopupWnd(void* surface, void** fonts, int x, int y, int w, int h);
CWindowBase* GuiComCreateZoomPopupWnd(void* surface, void** fonts, int x, int y, int w, int h);
CWindowBase* GuiComCreateRearMirrorPopupWnd(void* surface, void** fonts, int x, int y, int w, int h);
CWindowBase* GuiComCreateAngleCheckPopupWnd(void* surface, void** fonts, int x, int y, int w, int h);
CWindowBase* GuiComCreateRecordingStopWnd(void* surface, void** fonts, int x, int y, int w, int h);
CWindowBase* GuiComCreateRecordingStartWnd(void* surface, void** fonts, int x, int y, int w, int h);
CWindowBase* GuiComCreatePrepareWaitWnd(void* surface, void** fonts, int x, int y, int w, int h);
// Kinds 0 to 6; above 6 no window.
CWindowBase* GuiComCreateMyFolderPopupWnd(void* surface, void** fonts, int x, int y, int w, int h, int kind);
CWindowBase* GuiComCreateWaitPlayListWnd(void* surface, void** fonts, int x, int y, int w, int h);
CWindowBase* GuiComCreateRearInPopupWnd(void* surface, void** fonts, int x, int y, int w, int h, int variant);
CWindowBase* GuiComCreateFrontInPopupWnd(void* surface, void** fonts, int x, int y, int w, int h, int variant);
CWindowBase* GuiComCreateFrontOutPopupWnd(void* surface, void** fonts, int x, int y, int w, int h, int variant);
CWindowBase* GuiComCreateRearOutPopupWnd(void* surface, void** fonts, int x, int y, int w, int h, int variant);
CWindowBase* GuiComCreateSettingSaveWaitWnd(void* surface, void** fonts, int x, int y, int w, int h);

// These draw the formatting notice, wait a second, and return the restart
// notice already drawn.
CWindowBase* GuiComCreateSDFormatWaitWnd(void* surface, void** fonts, int x, int y, int w, int h, int background);
CWindowBase* GuiComCreateBitrateFormatWaitWnd(void* surface, void** fonts, int x, int y, int w, int h);
CWindowBase* GuiComCreateAssignMemoryResetWnd(void* surface, void** fonts, int x, int y, int w, int h);

// Windows of their own.
CWindowBase* GuiComCreateNoSDWnd(void* surface, void** fonts, int x, int y, int w, int h);
CWindowBase* GuiComCreateSDErrorWnd(void* surface, void** fonts, int x, int y, int w, int h);
CWindowBase* GuiComCreateSDMountErrorWnd(void* surface, void** fonts, int x, int y, int w, int h);
CWindowBase* GuiComCreateNotSupportSDErrorWnd(void* surface, void** fonts, int x, int y, int w, int h);
CWindowBase* GuiComCreateSettingTimeoutWnd(void* surface, void** fonts, int x, int y, int w, int h);
CWindowBase* GuiComCreateRearCheckPopupWnd(void* surface, void** fonts, int x, int y, int w, int h);
CWindowBase* GuiComCreateSDPopupWnd(void* surface, void** fonts, int x, int y, int w, int h, int unused);
CWindowBase* GuiComCreateParkToDrivePopupWnd(void* surface, void** fonts, int x, int y, int w, int h);
CWindowBase* GuiComCreateDriveToParkPopupWnd(void* surface, void** fonts, int x, int y, int w, int h);
CWindowBase* GuiComCreateDriveTimeNotiWnd(void* surface, void** fonts, int x, int y, int w, int h, int hours);
CWindowBase* GuiComCreateSystemPowerOnWnd(void* surface, void** fonts, int x, int y, int w, int h, int variant);
CWindowBase* GuiComCreateUpgradeWnd(void* surface, void** fonts, int x, int y, int w, int h, int variant);
CWindowBase* GuiComCreateUpgradeCompleteWnd(void* surface, void** fonts, int x, int y, int w, int h, int variant);
// The parking-event notice: in parking standby the count question, else
// the animated summary of the parking impacts.
CWindowBase* GuiComLiveEventInfo(void* surface, void** fonts, int impactCount, int motionCount,
                                 const char* start = nullptr, const char* end = nullptr);
CWindowBase* GuiComCreateSettingSystemInfoWnd(void* surface, void** fonts, int x, int y, int w, int h);
// A window with the given name and rectangle holding `count` image components.
CWindowBase* GuiComCreateImageListWnd(void* surface, void** fonts, UI_RECT rect, const char* name,
                                      const QW_IMAGE* list, int count);
// Clears the rectangle on the surface and shows it; builds no window.
CWindowBase* GuiComCreateLiveOnWnd(void* surface, void** fonts, int x, int y, int w, int h);

// Draw callbacks of these windows (component records, draw state, flush).
int GuiComPopupDirectUpdate(void* surface, void** fonts, void* record, int state, int flush);
int GuiComPowerOnUpdate(void* surface, void** fonts, void* record, int state, int flush);
int GuiComButtonUpdate(void* surface, void** fonts, void* record, int state, int flush);
int GuiComPopupBGClear(void* surface, void** fonts, void* record, int state, int flush);
int GuiComLiveMenuEmpty(void* surface, void** fonts, void* record, int state, int flush);
int GuiComPopupUpdate(void* surface, void** fonts, void* record, int state, int flush);
int GuiComSysInfoUpdate(void* surface, void** fonts, void* record, int state, int flush);
int GuiComAiParkEventNotiUpdate(void* surface, void** fonts, void* record, int state, int flush);
int GuiComAiParkEventNotiCloseUpdate(void* surface, void** fonts, void* record, int state, int flush);
int GuiComUpgradeProgressUpdate(void* surface, void** fonts, void* record, int state, int flush);
int GuiComUpgradeVersionUpdate(void* surface, void** fonts, void* record, int state, int flush);
int GuiComUpgradeModeUpgradeVersionUpdate(void* surface, void** fonts, void* record, int state, int flush);

// Module state the callbacks share with the builders.
extern int park_event_bg_index;
int GuiComGetUpgradeProgress();
