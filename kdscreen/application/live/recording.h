// The live screen: the view the driver sees while the unit records. It draws
// the live-menu bar, the status area, notices, warnings, the screen saver,
// the passcode keypad and the speed-camera box over the recorder's video,
// and interprets every touch, key, timer tick and controller notice by one
// integer, the step.
#pragma once

#include <cstdint>
#include <ctime>
#include <initializer_list>

#include "app_base.h"
#include "kdmain_info.h"
#include "window_base.h"

// Values run from 0 to 32 with 23, 26 and 30 unused, so a table indexed by step needs 33 entries,
// not 30. GetStep() hands the number out as a plain int, so renumbering a step changes what its
// callers compare against.
enum LIVE_GUI_STEP {
    LIVE_GUI_STEP_LCD_OFF = 0,
    LIVE_GUI_STEP_LIVE = 1,
    LIVE_GUI_STEP_LIVEMENU = 2,
    LIVE_GUI_STEP_MAINMENU = 3,
    LIVE_GUI_STEP_SCREEN_SAVER = 4,
    LIVE_GUI_STEP_WARNING_SETTING = 5,
    LIVE_GUI_STEP_SD_FORMAT_CONFIRM = 6,
    LIVE_GUI_STEP_FORMAT_WAIT = 7,
    LIVE_GUI_STEP_PLAY_RECORD_STOP = 8,
    LIVE_GUI_STEP_SETTING_RECORD_STOP = 9,
    LIVE_GUI_STEP_KS_INTEGRITY_RECORD_STOP = 10,
    LIVE_GUI_STEP_TOUCH_RECORD_STOP = 11,
    LIVE_GUI_STEP_SETUPHELER_RECORD_STOP = 12,
    LIVE_GUI_STEP_SYSTEM_RESET = 13,
    LIVE_GUI_STEP_WARNING_NOTI = 14,
    LIVE_GUI_STEP_CO2_WARNING_NOTI = 15,
    LIVE_GUI_STEP_STOP_OVERWRITE_WARNING_NOTI = 16,
    LIVE_GUI_STEP_LIVEMENU_WARNING_NOTI = 17,
    LIVE_GUI_STEP_SAVER_WARNING_NOTI = 18,
    LIVE_GUI_STEP_PARK_EVENT_NOTI = 19,
    LIVE_GUI_STEP_SYSTEM_ERROR_NOTI = 20,
    LIVE_GUI_STEP_PARK_ON_OFF_NOTI = 21,
    LIVE_GUI_STEP_SAVER_PARK_ON_OFF_NOTI = 22,
    LIVE_GUI_STEP_SPEEDCAM_SHOW = 24,
    LIVE_GUI_STEP_SAVER_SPEEDCAM_SHOW = 25,
    LIVE_GUI_STEP_SYSINFO = 27,
    LIVE_GUI_STEP_PLAY_WAIT = 28,
    LIVE_GUI_STEP_SETTING_WAIT = 29,
    LIVE_GUI_STEP_SETUPHELPER_REGISTER_WAIT = 31,
    LIVE_GUI_STEP_SECRET_MODE = 32,
};

class CRecording : public CApplicationBase {
public:
    CRecording(int id, const char* name, void* surface, void** fonts);
    // `override` compiles here only because the base destructor is virtual, so deleting the screen
    // through a CApplicationBase pointer runs this destructor too.
    ~CRecording() override;

    int GetId() override;
    char* GetName() override;
    int Init() override;
    int Reset(void* surface, void** fonts) override;
    int Exit() override;
    int Update() override;
    int Reload() override;
    int onKeyEvent(KEY_MESSAGE message) override;
    int onTimerEvent(TIMER_MESSAGE message) override;
    int onMouseEvent(MOUSE_MESSAGE message) override;
    int onUserEvent(USER_MESSAGE message) override;
    // Separate from Reload() above: the argument alone picks the overload. Giving menuOn a default
    // value would make a bare Reload() call ambiguous.
    virtual int Reload(int menuOn);

    // Calls the framework makes whatever screen is active.
    void SetSleepMode(int on);
    void SleepInit();
    void SetSpeedcamUpdateNoti(int on);

    // Read access for probes.
    int IsExited() const { return m_exited; }
    int GetStep() const { return m_uiStatus; }
    int GetReturnStep() const { return m_returnStatus; }
    int GetLiveMenuShown() const { return m_liveMenuOn; }
    int GetStartLive() const { return m_startLive; }
    int GetPipType() const { return m_pipType; }
    int IsSecretLocked() const { return m_secretLock; }
    int GetSecretErrorCount() const { return m_secretErrCnt; }
    int GetWarning() const { return m_warningType; }
    int GetSystemNotice() const { return m_systemNotiType; }
    int GetSpeedCamShown() const { return m_speedCam.shown; }
    int GetDriveTimeStage() const { return m_driveTimeStage; }
    // Moves the drive start back, so that the alive tick sees a long drive.
    void ShiftDriveStart(int64_t seconds) { m_driveStartTime -= seconds; }
    // The const covers this object, not the window: the caller gets the live pointer and can
    // change the window through it. The pointer is read at the time of the call, so a caller that
    // keeps it does not notice when the member is later replaced.
    CWindowBase* GetLiveWindow() const { return m_liveWnd; }
    CWindowBase* GetSecretWindow() const { return m_secretWnd; }
    CWindowBase* GetNoinputParkWindow() const { return m_noinputParkWnd; }

private:
    // Plain ints without initialisers, so a local of this type holds undefined values until it is
    // filled or written as `SPEEDCAM_VALUES v = {}`. Being one struct, the whole set can be saved
    // or replaced by a single assignment.
    struct SPEEDCAM_VALUES {
        int shown;
        int kind;
        int warning;
        int limit;
        int speed;
        int extra;
        int distance;
    };

    // Takes a braced list, as in KillTimers({a, b}), so one call can cover several timers. The
    // list's storage lasts only for the call and must not be kept. Being static, it has no access
    // to a particular screen's fields unless given an object.
    static void KillTimers(std::initializer_list<int> ids);
    // A board file's text: up to `max` bytes into `out` (max + 1 bytes) and
    // its end; false when it does not open. Writes `text` over a file.
    static bool ReadBoardText(const char* path, char* out, int max);
    static bool WriteBoardText(const char* path, const char* text);

    // Start, input and the camera views (recording.cpp).
    int Start(int menuOn);
    // OnPress, OnRelease, MainMenuOP, ParkEventOP and SecretModeOP share this exact parameter
    // list, and StepWindowInput and LiveMenuOP add one parameter to it. Key and touch input can
    // therefore be passed along unchanged; a new parameter has to be added to the whole family.
    int onInputEvent(int type, KEY_MESSAGE key, MOUSE_MESSAGE mouse);
    int OnPress(int type, KEY_MESSAGE key, MOUSE_MESSAGE mouse);
    int OnRelease(int type, KEY_MESSAGE key, MOUSE_MESSAGE mouse);
    int StepWindowInput(CWindowBase* window, int type, KEY_MESSAGE key, MOUSE_MESSAGE mouse);
    void DeleteWindows();
    int StartScreenChange(int toSaver);
    int StartScreenInit(int view);
    void StartLiveChangeRequest(int pip);
    int PIPClickCheck(int x, int y);
    int StatusBarClickCheck(int x, int y);
    void VoltageDisplayToggle();
    void NoinputParkNoti(int kind, int x, int y);
    void TestInputCount(int x, int y);
    void DisplayLive(int update);
    void DisplayIcon(int update);
    void DisplayDateTime(int mode, int update);
    void DisplayIconWarning(int adasOn, int update);
    // Zero gives "DRIVE" and any other value "PARK", so 2 reads as park just like 1. Both are
    // string literals: the caller must not free them, and they stay valid after the screen is
    // gone.
    const char* ModeName() const { return m_parkMode ? "PARK" : "DRIVE"; }

    // Menus and the ways out of the live view (recording_menu.cpp).
    void LiveMenuOn(int kind, int restartTimers);
    void LiveMenuOff(int restartLCDOff);
    void LiveMenuUpdate();
    // After a notice: the bar again when it is always on, else the live view.
    void LiveMenuBack(int restartTimers);
    void MainMenuOn();
    void WarningSettingOn();
    void SDFormatConfirmOn();
    void SDSelectOn();
    void SDFormat();
    void DisplaySysinfo(int from);
    void LiveViewSettingOn();
    // The slot is the address of a window member, such as &m_sdFormatWnd, which lets the routine
    // change the member itself and not just a copy of its pointer.
    void ShowStepWindow(CWindowBase** slot, CWindowBase* window);
    int LiveMenuOP(int type, KEY_MESSAGE key, MOUSE_MESSAGE mouse, int closeOnMiss);
    int MainMenuOP(int type, KEY_MESSAGE key, MOUSE_MESSAGE mouse);
    void EventRequest(int kind);
    void ChangeRecordMode(int mode);
    void WifiOn(int on);
    void WifiOffRequest();
    void ParkOffChange(int value);
    void VoiceRecordChange(int on);
    void PIPTypeChange(int type);
    void PIPPositionChange(int position);
    // An overload, not a default argument: a default on the version above would make the empty
    // call ambiguous.
    void PIPPositionChange();
    void SpeakerVolumeChange(int where);
    void StopRecordRequest(int park, int stopType);
    void WarningChange(int id);
    void DisplayPlayWait();
    void DisplaySettingWait();
    void DisplaySetupHelperRegister();
    void ClearPlayWait(int answer);
    void ClearSettingWait(int answer);
    void ClearSetupHelperRegister(int answer);
    void ShowQuestion(CWindowBase** slot, CWindowBase* window, int step, int timer);
    void PlayOn(int playKind);
    void SettingOn();
    void KSIntegrityOn();
    void TouchOn();
    void SetupHelperOn();
    void RecordStopOn(int step);
    void StopRecord(int park);
    void ResetCameraView();
    int ParkEventCheck();
    void DisplayParkEventNoti(int impactCount, int motionCount);
    int ParkEventOP(int type, KEY_MESSAGE key, MOUSE_MESSAGE mouse);
    void StopParkEventNoti(int how);
    int onMouseEventScreenSaverProc(int id);

    // Controller notices, warnings and timers (recording_event.cpp).
    void EventStart(int kind);
    void EventStop(int kind);
    // The flag comes first here, while EventStart and EventStop take only the kind. Swapped
    // arguments still compile, since int and bool convert silently: EventRedraw(2, true) arrives
    // as stopping = true, kind = 1.
    void EventRedraw(bool stopping, int kind);
    void StartWarning(int id);
    void DisplayWarningNoti();
    void StopWarning(int how);
    void StartSystemNoti(int type);
    void StopSystemNoti(int how);
    void GpsEvent(int id, int state, bool drawIcon);
    int LiveViewVisible() const;
    void OnStatusRefresh();
    void OnLiveMenuHide();
    void OnNoinputParkTick();
    void OnAliveTick();
    // Four ints in a row, so the compiler cannot catch a wrong order. The order also differs from
    // SPEEDCAM_VALUES, which starts with shown, kind and warning: initialising the struct as {80,
    // 95, ...} would put the limit 80 in shown and the speed 95 in kind.
    void ShowSpeedCamMessage(int limit, int speed, int kind, int distance);
    void UpdateSpeedCamMessage(int limit, int speed, int kind, int distance);
    void DisappearSpeedCamMessage(int how);
    void RefreshSpeedCamMessage();
    // Takes no speed, unlike the show and update calls, so its second argument is the kind and not
    // the speed.
    void StoreSpeedCam(int limit, int kind, int distance);
    void DrawSpeedCam(int mode);
    int SpeedCamUpdateDate(int write, struct tm* now);

    // Screen saver and display off (recording_saver.cpp).
    void DisplayOff(int request);
    void DisplayOn(int request);
    void SetDisplayOff();
    void DisplayScreenSaver(int full);
    void SetScreenSaverMode(int on);
    void ScreenSaverOffRequest(int from);
    void CloseScreenSaver(int from);
    void AutoLCDOffDecision();
    void TempAutoLCDOffSetDisplayOff();
    void TempAutoLCDOffRefresh(int cause);
    void TempAutoLCDOff(int fromEventEnd);
    void TempAutoLCDOffExpire();
    void AutoLCDOffEvent(int enable);

    // Passcode lock (recording_secret.cpp).
    int SecretOn(int fromSaver);
    int SecretModeOP(int type, KEY_MESSAGE key, MOUSE_MESSAGE mouse);
    void SecretUpdate(int id);
    void SecretCheck();
    void ClearSecret(int back);
    void SecretErrorLog();
    int SecretErrorUpdate(int write, int clear);
    void SecretResume();
    void OnSecretError();
    void OnSecretTimeout();

    // None of the fields from here down has an initialiser, so a newly added one holds no defined
    // value until the constructor or a start routine sets it.
    int m_exited;
    int m_id;
    // The real type is lost in void*, so the code that passes the surface and the code that uses
    // it must agree on it. Reset() takes a surface and fonts as the constructor does.
    void* m_surface;
    void** m_fonts;
    int m_x, m_y, m_w, m_h;   // the live area

    // These are raw pointers: overwriting one, or destroying this object's members, releases no
    // window. A window member added here gets no cleanup just by being declared.
    CWindowBase* m_liveWnd;
    CWindowBase* m_mainMenuWnd;
    CWindowBase* m_warningValueWnd;
    CWindowBase* m_recordStopWnd;
    CWindowBase* m_sdFormatWnd;
    CWindowBase* m_formatWaitWnd;
    CWindowBase* m_prepareWaitWnd;
    CWindowBase* m_parkEventWnd;
    CWindowBase* m_speedCamWnd;
    CWindowBase* m_sysInfoWnd;
    CWindowBase* m_playWaitWnd;
    CWindowBase* m_settingWaitWnd;
    CWindowBase* m_secretWnd;
    CWindowBase* m_systemNotiWnd;
    CWindowBase* m_setupHelperWnd;
    CWindowBase* m_noinputParkWnd;

    int m_noinputParkCount;
    int m_liveMenuOn;
    int m_liveMenuOffTime;
    int m_menuAlwaysOn;
    // Plain int, so any number can be stored without a cast; the compiler does not hold it to
    // LIVE_GUI_STEP values.
    int m_uiStatus;
    int m_returnStatus;
    int m_modeChange;
    int m_parkMode;
    int m_eventType;
    int m_warningCount;
    int m_warningType;
    int m_snapshot;
    int m_parkEventNotiDone;
    int m_adasOn;
    int m_gpsStatus;
    int m_rearConnect;
    int m_rearNum;
    int m_rearNumCopy;
    // Valid indexes are 0 to 2. Nothing in the type ties the array to m_rearNum, so a loop over
    // that count must also stop at 3.
    int m_rearType[3];
    int m_voiceRecord;
    int m_recordIcon;
    int m_pipType;
    int m_pipPos;
    int m_gpsActivated;
    int m_sdNum;
    int m_lcdAlwaysOnTest;
    int m_startLive;
    int m_lcdOffTime;
    int m_lcdOffTimeCopy;
    int m_noSaverTime;
    int m_saverKind;
    int m_wallpaperNum;
    // Uses the C library's offsets: July 2025 is held as tm_year 125 and tm_mon 6, so both need
    // adjusting before they are shown.
    struct tm m_saverTime;
    int m_saverType;
    int m_speakerVolume;
    int m_afterVolume;
    int m_tempStatus;
    int m_voltageDisplay;
    int m_systemNotiType;
    int m_playListKind;
    int m_secretOn;
    // IsSecretLocked() answers from this field alone; m_secretOn plays no part in it.
    int m_secretLock;
    int m_secretErrCnt;
    int m_secretTarget;
    SPEEDCAM_VALUES m_speedCam;
    int m_speedcamUpdateNoti;    // the database-update notice kdmain asked for
    int m_speedcamUpdateState;   // the map-update notice is due
    // Eight bits wide, so store 0 or 1 and not a raw mask result: a value of 256 would be cut to 0
    // and read as off.
    uint8_t m_autoLCDOffEnable;
    uint8_t m_autoLCDOffActive;
    uint8_t m_autoLCDOffStatus;
    // An int, unlike its neighbours, so a duration above 255 fits; in a uint8_t, 300 would become
    // 44.
    int m_autoLCDOffDuration;
    uint8_t m_autoLCDOffMode2;
    KDMAIN_INFO* m_appInfo;
    int m_speedUnit;
    int m_bpp;
    int m_lastHour;
    int64_t m_testInputStart;
    int m_testInputCount;
    // Counted in seconds, as ShiftDriveStart() subtracts seconds from it. With a start of 10000, a
    // shift of 7200 leaves 2800, so the time elapsed since the start grows by two hours while the
    // clock itself is untouched.
    int64_t m_driveStartTime;
    int m_driveTimeStage;
    int m_setupHelperShown;
    int m_setupHelperValue;
    int m_setupHelperCnt;
    int m_carType;
    // Members are initialised in the order declared, whatever order the constructor lists them in,
    // so an initialiser may read only fields that stand above its own.
    int m_sleepMode;
};
