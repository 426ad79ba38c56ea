// The settings screen's questions before changes that need the card
// formatted or the unit restarted, their time-outs, the format requests, the
// factory reset, and the checks on leaving the record and park pages.
#include "gui_ipc.h"
#include "gui_msg.h"
#include "popup.h"
#include "setting.h"
#include "settings_store.h"
#include "timer_service.h"

// ---- questions and notices ---------------------------------------------------

void CSetting::OpenQuestion(int kind, int pageState, CWindowBase* window, int byCardState)
{
    // Only one of the two timers runs at a time. With the exit timer left on, an open question
    // could end in leaving the screen; so the popup time-out takes its place, and PopupTimeout
    // starts the exit timer again.
    KillTimer(GUI_TIMER_ID_SETTING_EXIT);
    StartTimer(GUI_TIMER_ID_SETTING_POPUP_TIMEOUT, SETTING_POPUP_TIMEOUT_MS);
    // The kind must be right for the window, since PopupTimeout picks from it which row to restore
    // and which page to open. With byCardState 0 the card index stays as it was set before the
    // call; otherwise a state of 1 or a missing info block gives card 0, and a state of 2 or more
    // gives 2.
    m_popupKind = kind;
    // The card state byte: below 2 formats the first card only.
    if (byCardState) m_formatCard = m_appInfo != nullptr && m_appInfo->sdReady >= 2 ? 2 : 0;
    Show(window);
    m_pageState = pageState;
    GuiCommand(GUI_MSG_ID_UI_GUI_EFFECT_SOUND);
}

// Works like a question but leaves m_pageState and m_formatCard alone, so the page under the
// notice still counts as the one shown.
void CSetting::OpenNotice(int kind, CWindowBase* window)
{
    KillTimer(GUI_TIMER_ID_SETTING_EXIT);
    StartTimer(GUI_TIMER_ID_SETTING_POPUP_TIMEOUT, SETTING_POPUP_TIMEOUT_MS);
    m_popupKind = kind;
    Show(window);
    GuiCommand(GUI_MSG_ID_UI_GUI_EFFECT_SOUND);
}

// The card is not chosen here: m_formatCard must already hold the one to format when this question
// opens.
void CSetting::FormatConfirmValueOn()
{
    OpenQuestion(SETTING_POPUP_FORMAT, SETTING_PAGE_CONFIRM,
                 GuiComCreateSettingSDFormatConfirmWnd(m_surface, m_fonts, m_x, m_y, m_w, m_h, FORMAT_POPUP_ID_YES,
                                                       FORMAT_POPUP_ID_NO),
                 0);
}

// The card comes from the card state. If nobody answers, the bitrate row goes back to the stored
// video quality.
void CSetting::BitrateFormatConfirmValueOn()
{
    OpenQuestion(SETTING_POPUP_BITRATE, SETTING_PAGE_CONFIRM,
                 GuiComCreateBitrateFormatConfirmWnd(m_surface, m_fonts, m_x, m_y, m_w, m_h, 0,
                                                     SETTING_RECORD_VALUE_ID_BITRATE_FORMAT_POPUP_ID_YES,
                                                     SETTING_RECORD_VALUE_ID_BITRATE_FORMAT_POPUP_ID_NO),
                 1);
}

void CSetting::AssignMemoryResetConfirmValueOn(int)
{
    OpenQuestion(SETTING_POPUP_ASSIGN_MEMORY, SETTING_PAGE_CONFIRM,
                 GuiComCreateAssignMemoryConfirmWnd(m_surface, m_fonts, m_x, m_y, m_w, m_h,
                                                    SETTING_MEMORY_VALUE_ID_ASSIGN_MEMORY_RESET_POPUP_ID_YES,
                                                    SETTING_MEMORY_VALUE_ID_ASSIGN_MEMORY_RESET_POPUP_ID_NO),
                 1);
}

void CSetting::SysInitConfirmOn()
{
    OpenQuestion(SETTING_POPUP_SYS_INIT, SETTING_PAGE_SYS_INIT_CONFIRM,
                 GuiComCreateSettingSystemInitConfirmWnd(m_surface, m_fonts, m_x, m_y, m_w, m_h), 0);
}

void CSetting::SysInitFormatConfirmValueOn()
{
    OpenQuestion(SETTING_POPUP_SYS_INIT_FORMAT, SETTING_PAGE_CONFIRM,
                 GuiComCreateSettingChangeFormatCheckPopupWnd(m_surface, m_fonts, m_x, m_y, m_w, m_h,
                                                              SETTING_SYS_INFO_ID_FORMAT_POPUP_YES,
                                                              SETTING_SYS_INFO_ID_FORMAT_POPUP_NO),
                 0);
}

// Variants 0 and 1 ask about the drive type, 2 and 3 about the park type. The two groups use
// different button ids, so the answer shows which row it belongs to.
void CSetting::TimelapseConfirmValueOn(int variant)
{
    bool park = variant >= 2;
    OpenQuestion(SETTING_POPUP_TIMELAPSE, SETTING_PAGE_CONFIRM,
                 GuiComCreateTimelapseConfirmWnd(m_surface, m_fonts, m_x, m_y, m_w, m_h, variant,
                                                 park ? SETTING_RECORD_VALUE_ID_PARK_TIMELAPSE_POPUP_ID_YES
                                                      : SETTING_RECORD_VALUE_ID_TIMELAPSE_POPUP_ID_YES,
                                                 park ? SETTING_RECORD_VALUE_ID_PARK_TIMELAPSE_POPUP_ID_NO
                                                      : SETTING_RECORD_VALUE_ID_TIMELAPSE_POPUP_ID_NO),
                 1);
}

// Its time-out always restores the park-type row and does not look at m_confirmOrigin, unlike the
// time-out of the timelapse question.
void CSetting::SleepConfirmValueOn()
{
    OpenQuestion(SETTING_POPUP_SLEEP, SETTING_PAGE_CONFIRM,
                 GuiComCreateSleepConfirmWnd(m_surface, m_fonts, m_x, m_y, m_w, m_h,
                                             SETTING_RECORD_VALUE_ID_SLEEP_POPUP_ID_YES,
                                             SETTING_RECORD_VALUE_ID_SLEEP_POPUP_ID_NO),
                 1);
}

// waitKind: 0 the plain format wait, 1 the setting-change form, 2 the memory form.
void CSetting::FormatRequest(int waitKind)
{
    // Saving comes before the request, so the changed settings are handed over before the format
    // is asked for.
    Save();
    // All three timers have to stop: a popup time-out firing now would replace the wait window
    // with a settings page.
    KillTimer(GUI_TIMER_ID_SETTING_EXIT);
    KillTimer(GUI_TIMER_ID_SETTING_SYS_INFO_UPDATE);
    KillTimer(GUI_TIMER_ID_SETTING_POPUP_TIMEOUT);
    AppDebug(0, "%s ------> SD%d Format Request.\n", m_name, m_formatCard);
    GuiParamCommand(GUI_MSG_ID_UI_SD_FORMAT_START_REQUEST, m_formatCard);
    // The builders show the format notice for a second and leave the restart notice.
    delete m_window;
    // Cleared before the builder runs, because the builder takes its time and m_window must not
    // point at the deleted window meanwhile. The result is stored directly, without Show, as the
    // builder has already done the showing.
    m_window = nullptr;
    if (waitKind == 0)
        m_window = GuiComCreateSDFormatWaitWnd(m_surface, m_fonts, m_x, m_y, m_w, m_h, 0);
    else if (waitKind == 2)
        m_window = GuiComCreateAssignMemoryResetWnd(m_surface, m_fonts, m_x, m_y, m_w, m_h);
    else
        m_window = GuiComCreateBitrateFormatWaitWnd(m_surface, m_fonts, m_x, m_y, m_w, m_h);
    m_pageState = SETTING_PAGE_FORMAT_WAIT;
}

// The four format entries below share FormatRequest and format the card in m_formatCard; they
// differ only in the wait window.
void CSetting::SDFormat()
{
    FormatRequest(0);
}

void CSetting::BitrateSDFormat()
{
    FormatRequest(1);
}

void CSetting::AssignMemorySDFormat()
{
    FormatRequest(2);
}

void CSetting::SysInitSDFormat()
{
    FormatRequest(1);
}

void CSetting::SysInit()
{
    // Pending changes are saved before the reset only when the stored time zone differs from its
    // default. With the default zone, a changed row is dropped here without a save.
    if ((m_settingChanged || IsSettingUpdate() > 0) &&
        GetSettingValue(STORE_TIME_ZONE_INDEX) != GetSettingDefaultValue(STORE_TIME_ZONE_INDEX))
        Save();
    KillTimer(GUI_TIMER_ID_SETTING_EXIT);
    KillTimer(GUI_TIMER_ID_SETTING_SYS_INFO_UPDATE);
    KillTimer(GUI_TIMER_ID_SETTING_POPUP_TIMEOUT);
    Show(GuiComCreateSettingSystemInitWaitWnd(m_surface, m_fonts, m_x, m_y, m_w, m_h));
    // Both marks of a pending change, this one and the store's own, are cleared before the
    // request, so edits made before the reset no longer count as waiting to be saved.
    m_settingChanged = 0;
    m_pageState = SETTING_PAGE_SYS_INIT_WAIT;
    ClearSettingUpdate();
    AppDebug(0, "%s ------> System Init Request.\n", m_name);
    GuiCommand(GUI_MSG_ID_UI_SETTING_INIT_REQUEST);
}

// The park-type row back to what the store holds (low power first).
void CSetting::RestoreParkType()
{
    // The row joins two store values: low power set gives 2 whatever the record type is, otherwise
    // the record type is shown. Low power 1 with type 1 gives 2; low power 0 with type 1 gives 1.
    SetQ27RecordSetting(SETTING_EVENT_ID_PARK_TYPE,
                        GetSettingValue(STORE_PARK_LOW_POWER) != 0 ? 2 : GetSettingValue(STORE_PARK_RECORD_TYPE));
}

// NO to a recording-type question: the row that was changed goes back.
void CSetting::RecordQuestionNo()
{
    // The restored row has to be set before RecordOn(0), which redraws from the caches without
    // reloading them. Other edited rows therefore keep their values.
    if (m_confirmOrigin == 1)
        SetQ27RecordSetting(SETTING_RECORD_ID_DRIVEMODE, GetSettingValue(STORE_DRIVE_RECORD_TYPE));
    else if (m_confirmOrigin == 2)
        RestoreParkType();
    RecordOn(0);
}

// Acts as NO for the open question: the changed row is set back from the store, then its page is
// drawn again and the exit timer runs anew.
void CSetting::PopupTimeout()
{
    KillTimer(GUI_TIMER_ID_SETTING_POPUP_TIMEOUT);
    StartTimer(GUI_TIMER_ID_SETTING_EXIT, SETTING_EXIT_TIMEOUT_MS);
    switch (m_popupKind) {
    case -1:
        break;
    case SETTING_POPUP_FORMAT:
        MemoryOn(0);
        break;
    case SETTING_POPUP_BITRATE:
        // Without this the refused bitrate would stay in the row's cache, as CameraOn(0) does not
        // read the store.
        SetQ27CameraSetting(SETTING_CAMERA_ID_BITRATE, GetSettingValue(STORE_VIDEO_QUALITY));
        CameraOn(0);
        break;
    case SETTING_POPUP_ASSIGN_MEMORY:
        SetQ27MemorySetting(SETTING_MEMORY_ID_ASSIGN_MEMMORY, GetSettingValue(STORE_MEMORY_ASSIGN));
        MemoryOn(0);
        break;
    case SETTING_POPUP_SYS_INIT:
    case SETTING_POPUP_SYS_INIT_FORMAT:
        SysInfoOn(0);
        break;
    case SETTING_POPUP_TIMELAPSE:
        RecordQuestionNo();
        break;
    case SETTING_POPUP_SECRET:
        SecretKey(1514);
        break;
    case SETTING_POPUP_LCD_OFF:
        SystemOn(0);
        break;
    // These notices have no value to undo, so the camera page is simply drawn again.
    case SETTING_POPUP_NIGHT_VISION:
    case SETTING_POPUP_ZOOM:
    case SETTING_POPUP_REAR_MIRROR:
        CameraOn(0);
        break;
    case SETTING_POPUP_SLEEP:
        RestoreParkType();
        RecordOn(0);
        break;
    default:
        AppDebug(-1, "GUI_TIMER_ID_SETTING_POPUP_TIMEOUT error. popup type : %d\n", m_popupKind);
        break;
    }
    // Cleared last because the switch and its error message read it. A further time-out then finds
    // -1 and opens nothing.
    m_popupKind = -1;
}

// ---- leaving the record and park pages ---------------------------------------

void CSetting::RecordLeave(int id)
{
    // The battery cut-off rows are written only when the page is left by LIVE or BACK; on the way
    // to another page only the auto-park row is.
    if (id == SETTING_RECORD_ID_LIVE || id == SETTING_RECORD_ID_BACK) {
        RecordValueSave(SETTING_RECORD_ID_AUTOPARK);
        RecordValueSave(SETTING_RECORD_ID_BAT_CUT_VOLT);
        RecordValueSave(SETTING_RECORD_ID_BAT_CUT_TIME);
    } else {
        RecordValueSave(SETTING_RECORD_ID_AUTOPARK);
    }
    int drive = GetQ27RecordSetting(SETTING_RECORD_ID_DRIVEMODE);
    int park = GetQ27RecordSetting(SETTING_EVENT_ID_PARK_TYPE);
    int s46 = GetSettingValue(STORE_DRIVE_RECORD_TYPE);
    int s44 = GetSettingValue(STORE_PARK_RECORD_TYPE);
    int s55 = GetSettingValue(STORE_PARK_LOW_POWER);
    // The drive type is checked first and only one question opens per leave. If both types
    // changed, the park row is not looked at this time.
    if (drive != s46) {
        m_confirmOrigin = 1;
        TimelapseConfirmValueOn(drive > 0 ? 1 : 0);
        return;
    }
    // The park-type questions are skipped here, since ParkLeave compares that row when the park
    // page is left.
    if (id == SETTING_RECORD_ID_PARK) {
        ParkOn(-1);
        return;
    }
    // Row value 2 means low power, which has a store value of its own. Here m_confirmOrigin keeps
    // the way out, 1 for BACK, 2 for LIVE and 3 for others, not the changed row.
    if (park == 2 && s55 == 0) {
        m_confirmOrigin = id == SETTING_RECORD_ID_BACK ? 1 : id == SETTING_RECORD_ID_LIVE ? 2 : 3;
        SleepConfirmValueOn();
        return;
    }
    // Needed besides the next check: with low power on and a stored type of 0, choosing 0 equals
    // the stored type and would pass unnoticed there.
    if (park == 0 && s55 == 1) {
        m_confirmOrigin = 2;
        TimelapseConfirmValueOn(2);
        return;
    }
    // Low power, 2, is kept out because the record type store never matches it. Choosing 1 over a
    // stored 0 asks with variant 3, choosing 0 over 1 with variant 2.
    if (park <= 1 && park != s44) {
        m_confirmOrigin = 2;
        TimelapseConfirmValueOn(park > 0 ? 3 : 2);
        return;
    }
    if (id == SETTING_RECORD_ID_LIVE) {
        SaveWaitOn();
        GotoLive();
    } else if (id == SETTING_RECORD_ID_BACK) {
        MainMenuOn(0);
    } else {
        SensitivityOn(-1);
    }
}

void CSetting::ParkLeave(int id)
{
    // These rows are written before the park type is compared, so a NO to the question does not
    // undo them.
    RecordValueSave(SETTING_RECORD_ID_REAR_USE);
    RecordValueSave(SETTING_RECORD_ID_BAT_CUT_VOLT);
    RecordValueSave(SETTING_RECORD_ID_BAT_CUT_TIME);
    int park = GetQ27RecordSetting(SETTING_EVENT_ID_PARK_TYPE);
    if (park != GetSettingValue(STORE_PARK_RECORD_TYPE)) {
        // Origin 2 makes an unanswered question restore the park-type row; it then ends on the
        // record page, not on this one.
        m_confirmOrigin = 2;
        TimelapseConfirmValueOn(park > 0 ? 3 : 2);
        return;
    }
    if (id == SETTING_RECORD_ID_PARK_BACK) {
        RecordOn(0);
    } else {
        SaveWaitOn();
        GotoLive();
    }
}

