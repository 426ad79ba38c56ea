#include "placeholder_wnd.h"

namespace {

// The window comes from new and no pointer to it is kept here, so it belongs to the caller.
CWindowBase* Dummy(void* surface, void** fonts, int x, int y, int w, int h)
{
    return new CWindowBase(0, "dummy ui", x, y, w, h, surface, fonts);
}

}  // namespace

// Fixed at the whole 800 by 480 screen; the screen placeholders below rely on this.
CWindowBase* GuiComCreateDummyWnd(void* surface, void** fonts)
{
    return Dummy(surface, fonts, 0, 0, 800, 480);
}

// The extra arguments of a builder change nothing.
#define KD_RECT_PLACEHOLDER(name, ...)                                                       \
    CWindowBase* name(void* surface, void** fonts, int x, int y, int w, int h, ##__VA_ARGS__) \
    {                                                                                        \
        return Dummy(surface, fonts, x, y, w, h);                                            \
    }
// The four rectangle parameters are left unnamed because they are ignored: a call asking for 400
// by 200 still gets 800 by 480. The ## before __VA_ARGS__ drops the comma when a builder has no
// extra arguments.
#define KD_SCREEN_PLACEHOLDER(name, ...)                                         \
    CWindowBase* name(void* surface, void** fonts, int, int, int, int, ##__VA_ARGS__) \
    {                                                                            \
        return GuiComCreateDummyWnd(surface, fonts);                             \
    }
// Callers get null instead of a window and have to test for it before drawing or deleting through
// it.
#define KD_NO_WINDOW(name)                             \
    CWindowBase* name(void*, void**, int, int, int, int) \
    {                                                  \
        return nullptr;                                \
    }
// The 0 is returned whatever record, state or flush value is passed.
#define KD_NO_DRAWING(name)                  \
    int name(void*, void**, void*, int, int) \
    {                                        \
        return 0;                            \
    }

// The extra types listed here must match the declaration in the header. With a different list the
// definition would become a separate overload, and calls to the declared function would fail at
// link time.
KD_RECT_PLACEHOLDER(GuiComCreateKSIntegrityReportWnd, int, int, int)
KD_RECT_PLACEHOLDER(GuiComCreateKSIntegrityWnd, int)
KD_RECT_PLACEHOLDER(GuiComCreateKSIntegrityPrepareWnd, int)
KD_RECT_PLACEHOLDER(GuiComCreateParkEventNotiWnd, int)
KD_RECT_PLACEHOLDER(GuiComCreateWIFIMessageWnd, int)
KD_RECT_PLACEHOLDER(GuiComCreateProtectParkModeWnd)
KD_RECT_PLACEHOLDER(GuiComCreateFactoryMenuWnd)
KD_RECT_PLACEHOLDER(GuiComCreatePlayVideoMoreWnd)
KD_RECT_PLACEHOLDER(GuiComCreateListSettingTimeValueWnd)
KD_RECT_PLACEHOLDER(GuiComCreateSettingWarningValueWnd)
KD_RECT_PLACEHOLDER(GuiComCreateSettingFormatAlarmValueWnd)
KD_RECT_PLACEHOLDER(GuiComCreateSettingMemoryManageValueWnd)
KD_RECT_PLACEHOLDER(GuiComCreateWaitProgressWnd)
KD_RECT_PLACEHOLDER(GuiComCreateRemoteSettingWnd)
KD_RECT_PLACEHOLDER(GuiComCreateVODServiceWnd)
KD_RECT_PLACEHOLDER(GuiComCreateSDReverseWnd)
KD_RECT_PLACEHOLDER(GuiComCreateMainMenuWnd)
KD_RECT_PLACEHOLDER(GuiComCalibrationEnterWnd)
KD_RECT_PLACEHOLDER(GuiComCreateSDSelectWnd, int, int, int, int)
KD_RECT_PLACEHOLDER(GuiComCreateListSettingItemWnd, LISTSETTING_VARIABLE*)
KD_RECT_PLACEHOLDER(GuiComCreateListSettingListWnd, LISTSETTING_VARIABLE*)
KD_SCREEN_PLACEHOLDER(GuiComCreatePlayFolderMenuWnd)
KD_SCREEN_PLACEHOLDER(GuiComCreateFileDeleteConfirmWnd)
KD_SCREEN_PLACEHOLDER(GuiComCreateFileDeleteWaitWnd)
KD_SCREEN_PLACEHOLDER(GuiComCreateFolderEmptyWaitWnd)
KD_SCREEN_PLACEHOLDER(GuiComCreateSettingInfoManagerWnd)
KD_SCREEN_PLACEHOLDER(GuiComCreateWarningAlwaysErrorWnd)
KD_SCREEN_PLACEHOLDER(GuiComCreateSettingAssignMemoryValueWnd)
KD_SCREEN_PLACEHOLDER(GuiComCreateSettingFolderEmptyValueWnd)
KD_SCREEN_PLACEHOLDER(GuiComCreateBatteryOffWarningWnd)
KD_SCREEN_PLACEHOLDER(GuiComCreateFolderEmptyConfirmWnd, int)
KD_NO_WINDOW(GuiComCreateSDErrorFormatRequestWnd)
KD_NO_WINDOW(GuiComCreateFrontSensorErrorWnd)
KD_NO_WINDOW(GuiComCreateRearSensorErrorWnd)
KD_NO_WINDOW(GuiComCreateNoRearCameraWnd)
KD_NO_WINDOW(GuiComCreateParkOffPopupWnd)
KD_NO_WINDOW(GuiComCreateParkOnPopupWnd)
KD_NO_WINDOW(GuiComCreateGPSPopupWnd)
KD_NO_WINDOW(GuiComCreateManualRecPopupWnd)

KD_NO_DRAWING(name)
KD_NO_DRAWING(GuiComKSIntegrityReportStrUpdate)
KD_NO_DRAWING(GuiComKSIntegrityListUpDownUpdate)
KD_NO_DRAWING(GuiComKSIntegrityListUpdate)
KD_NO_DRAWING(GuiComFactoryMenuUpdate)
KD_NO_DRAWING(GuiComWaitProgresseUpdate)
KD_NO_DRAWING(GuiComSettingWarningHorizon)
KD_NO_DRAWING(GuiComListSettingListUpDownUpdate)
KD_NO_DRAWING(GuiComListSettingListUpdate)
KD_NO_DRAWING(GuiComListSettingItemUpDownUpdate)
KD_NO_DRAWING(GuiComListSettingItemUpdate)
KD_NO_DRAWING(GuiComListSettingTimeSetUpdate)
KD_NO_DRAWING(GuiComListSettingAssignMemoryDriveValueUpdate)
KD_NO_DRAWING(GuiComListSettingAssignMemoryEventValueUpdate)
KD_NO_DRAWING(GuiComListSettingAssignMemoryParkValueUpdate)

void SetAssignMemoryStep(int) {}

// Accepts a message number and drops it, so no help text appears.
void GuiComAddHelpMsg(void*, void**, int) {}

// There is no buffer behind this, so a caller must check the pointer before reading from it.
void* GetKSIntegrityUiList()
{
    return nullptr;
}
