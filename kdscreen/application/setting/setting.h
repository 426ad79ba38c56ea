// The settings screen: a main menu of page tiles, the pages behind them with
// their value rows, the questions before changes that need a format or a
// restart, factory reset, the clock, and the guide-line and mounting-angle
// pages over the front camera's live picture. Rows keep their values in
// module caches while a page is shown; leaving a page writes them into the
// settings store, and leaving the screen saves the store and asks kdmain to
// apply it and to restart recording.
#pragma once

#include <cstdint>
#include <ctime>

#include "screen_app.h"
#include "kdmain_info.h"
#include "setting_wnd.h"
#include "window_base.h"

// The page the screen shows, for its timers and its tests.
enum SETTING_PAGE_STATE {
    SETTING_PAGE_MAIN = 0,
    SETTING_PAGE_ROWS = 1,           // camera, record, event and park pages
    SETTING_PAGE_CAMERA_SUB = 8,
    SETTING_PAGE_MEMORY = 20,
    SETTING_PAGE_CONFIRM = 23,
    SETTING_PAGE_FORMAT_WAIT = 24,
    SETTING_PAGE_TIME = 36,
    SETTING_PAGE_WARNING = 37,       // driver assistance, sounds, guide lines
    SETTING_PAGE_ANGLE = 38,
    SETTING_PAGE_SYS_INFO = 39,
    SETTING_PAGE_SYS_INIT_CONFIRM = 40,
    SETTING_PAGE_SYS_INIT_WAIT = 41,
    SETTING_PAGE_SYSTEM = 48,
};

// The question or notice open; its time-out undoes it by this kind.
enum SETTING_POPUP_KIND {
    SETTING_POPUP_FORMAT = 0,
    SETTING_POPUP_BITRATE = 1,
    SETTING_POPUP_ASSIGN_MEMORY = 2,
    SETTING_POPUP_SYS_INIT = 3,
    SETTING_POPUP_SYS_INIT_FORMAT = 4,
    SETTING_POPUP_TIMELAPSE = 5,
    SETTING_POPUP_SECRET = 6,
    SETTING_POPUP_LCD_OFF = 7,
    SETTING_POPUP_NIGHT_VISION = 8,
    SETTING_POPUP_ZOOM = 9,
    SETTING_POPUP_REAR_MIRROR = 10,
    SETTING_POPUP_SLEEP = 11,
};

#define SETTING_EXIT_TIMEOUT_MS 60000    // no release for this long leaves the screen
#define SETTING_POPUP_TIMEOUT_MS 10000   // an unanswered question answers NO

class CSetting : public CScreenApp {
public:
    CSetting(int id, const char* name, void* surface, void** fonts);
    ~CSetting() override;

    int Reset(void* surface, void** fonts) override;
    int Exit() override;
    int Reload() override;
    int onKeyEvent(KEY_MESSAGE message) override;
    int onTimerEvent(TIMER_MESSAGE message) override;
    int onMouseEvent(MOUSE_MESSAGE message) override;
    int onUserEvent(USER_MESSAGE message) override;

    // Leaving, saving and the notices on the way out.
    void Save();
    void GotoLive();
    void GotoLiveTimeout();
    void GotoPlay();
    void SaveWaitOn();
    void SaveWaitOnReset(int force);

    // Page openers: a negative argument reloads the page's caches from the
    // store, 0 only redraws, any other value also marks the settings changed.
    void MainMenuOn(int markChanged);
    void CameraOn(int reload);
    void CameraSubOn(int reload);
    void RecordOn(int reload);
    void SensitivityOn(int reload);
    void ParkOn(int reload);
    void MemoryOn(int reload);
    void SystemOn(int reload);
    void WarningOn(int reload);
    void WarningSpeakerOn(int unused);
    void TimeOn(int reload, int tab);
    void SysInfoOn(int unused);
    void SysInfoValueOn(int unused);
    // Entry from touch calibration; nothing to do.
    void DisplayOn(int unused);
    void TouchCalibrationValueOn();

    // Row steps and the writes of a page's rows into the store.
    void CameraValueOn(int id);
    void RecordValueOn(int id);
    void SystemValueOn(int id);
    void MemoryValueOn(int id);
    void WarningValueOn(int id);
    void CameraValueSave(int id);
    void RecordValueSave(int id);
    void SystemValueSave(int id);
    void MemoryValueSave(int id);
    void WarningValueSave(int id);

    // Questions and the format and reset requests.
    void FormatConfirmValueOn();
    void BitrateFormatConfirmValueOn();
    void AssignMemoryResetConfirmValueOn(int id);
    void SysInitConfirmOn();
    void SysInitFormatConfirmValueOn();
    void TimelapseConfirmValueOn(int variant);
    void SleepConfirmValueOn();
    void SDFormat();
    void BitrateSDFormat();
    void AssignMemorySDFormat();
    void SysInitSDFormat();
    void SysInit();

    // The time page.
    void TimeSetValueInit();
    void TimeValueUpdate(int id);
    void TimeSetSystemTimeUpdate();

    // The guide-line and mounting-angle pages with the live preview.
    void WarningCalibrationLiveOn();
    void WarningCalibrationOn();
    void WarningCalibrationMove(int id);
    void WarningCalibrationOnOff(int action);
    void SetupHelperLiveOn(int mode);
    void SetupHelperOn();
    void SetupHelperOnOff(int mode, int action);
    void SetupHelperGotoLive();

    // What a test or another screen reads of the screen's state.
    CWindowBase* GetWindow() const { return m_window; }
    int GetPageState() const { return m_pageState; }
    int GetPopupKind() const { return m_popupKind; }
    int GetLiveKind() const { return m_liveKind; }
    int GetCardIndex() const { return m_formatCard; }
    int IsSettingChanged() const { return m_settingChanged; }
    int IsTimeChanged() const { return m_timeChanged; }
    void GetGuideLines(int* horizon, int* bonnet, int* center) const;
    struct tm GetEditTime() const { return m_editTime; }

private:
    void OnEvent(int id);
    void LeaveForLive(int timeout);
    // Back from a preview page: the preview is stopped first when it runs,
    // and `action` 2 goes on to the live screen once it has stopped.
    void StopPreview(int action, void (CSetting::*pageOn)(int));
    // Replaces the window with a new one, draws and shows it.
    void Show(CWindowBase* window);
    void DeleteWindows();
    void OpenQuestion(int kind, int pageState, CWindowBase* window, int byCardState);
    void OpenNotice(int kind, CWindowBase* window);
    void PopupTimeout();
    void FormatRequest(int waitKind);
    void RecordLeave(int id);
    void ParkLeave(int id);
    void RestoreParkType();
    void RecordQuestionNo();
    void WarningValueInit();
    void WarningLinesLoad();
    void WarningLinesSave();
    void ExitSaveBanner(int withUpdateCount);
    // Writes a store id with a row's value when it differs, marking the change.
    void SaveIfChanged(int store, int value);
    void Redraw(int id);
    // The passcode row: the keypad, its keys, and the code a save stores.
    void SecretPrime();
    void SecretStart(int first);
    void SecretOn(int first);
    void SecretUpdate(int id);
    void SecretKey(int id);
    void SecretMessage(int message);
    int SecretCode() const;

    int m_x, m_y, m_w, m_h;

    int m_pageState;       // page shown (0 main menu, 1 camera/record/event/park, ...)
    int m_formatCard;      // card index of a pending format request (0 or 2)
    int m_liveKind;        // live preview: 0 none, 1 guide lines, 2 mounting angle
    int m_liveStopAction;  // when the preview stops: 2 goes on to the live screen
    int m_horizon, m_bonnet, m_center;
    int m_ldwsValue;       // lane-departure row value as last loaded or saved
    CWindowBase* m_window;
    CWindowBase* m_window2;
    struct tm m_editTime;
    int m_pm;
    uint8_t m_timeChanged;
    uint8_t m_settingChanged;
    int m_secretStage;     // 1 while the second passcode entry is asked
    int m_popupKind;       // -1: none open
    int m_confirmOrigin;   // 1 drive mode changed, 2 park type changed
    int m_setupHelperMode; // 1: the angle page is the live screen's setup helper
    KDMAIN_INFO* m_appInfo;
};
