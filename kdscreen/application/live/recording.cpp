// The live screen: construction, Start, the input dispatch by step, the
// camera-view cycle and the parking notice. Menus, notices, the saver and
// the passcode lock live in the recording_*.cpp files beside this one.
#include "recording.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board.h"
#include "clock_service.h"
#include "gui.h"
#include "gui_ipc.h"
#include "gui_msg.h"
#include "guiapi.h"
#include "live_overlay.h"
#include "platform_util.h"
#include "secret_wnd.h"
#include "settings_getters.h"
#include "settings_store.h"
#include "timer_service.h"

namespace {

// Indexed by the step number itself, so the order must follow the LIVE_GUI_STEP values; a name put
// in the middle shifts every later one in the log.
const char* const kStepNames[] = {
    "LCD_OFF",           "LIVE",
    "LIVEMENU",          "MAINMENU",
    "SCREEN_SAVER",      "WARNING_SETTING",
    "SD_FORMAT_CONFIRM", "FORMAT_WAIT",
    "PLAY_RECORD_STOP",  "SETTING_RECORD_STOP",
    "KS_INTEGRITY_RECORD_STOP", "TOUCH_RECORD_STOP",
    "SETUPHELER_RECORD_STOP",   "SYSTEM_RESET",
    "WARNING_NOTI",      "CO2_WARNING_NOTI",
    "STOP_OVERWRITE_WARNING_NOTI", "LIVEMENU_WARNING_NOTI",
    "SAVER_WARNING_NOTI", "PARK_EVENT_NOTI",
    "SYSTEM_ERROR_NOTI", "PARK_ON_OFF_NOTI",
    "SAVER_PARK_ON_OFF_NOTI",
};

const char* StepName(int step)
{
    // The bound comes from the table's own size, so steps past its end, and negative ones, log as
    // "?" instead of reading outside it.
    if (step >= 0 && step < static_cast<int>(sizeof(kStepNames) / sizeof(kStepNames[0]))) return kStepNames[step];
    return "?";
}

// Takes the address of the member so that it can null it; a second call then deletes a null
// pointer, which does nothing.
void DeleteWindow(CWindowBase** window)
{
    delete *window;
    *window = nullptr;
}

// Where a tap hits a picture window: {x, y, w, h} each.
bool InRect(const int r[4], int x, int y)
{
    // Both edges count as inside: {0, 0, 100, 50} takes x from 0 to 100 and y from 0 to 50.
    return x >= r[0] && x <= r[0] + r[2] && y >= r[1] && y <= r[1] + r[3];
}

}  // namespace

// Starts as exited, so keys and touches are dropped until a Reload has run Start. m_startLive at
// -1 marks that no Start has run yet. No window is made here; Init creates the live one.
CRecording::CRecording(int id, const char* name, void* surface, void** fonts)
    : m_exited(1), m_id(id), m_surface(surface), m_fonts(fonts), m_x(0), m_y(0), m_w(800), m_h(480),
      m_liveWnd(nullptr), m_mainMenuWnd(nullptr), m_warningValueWnd(nullptr), m_recordStopWnd(nullptr),
      m_sdFormatWnd(nullptr), m_formatWaitWnd(nullptr), m_prepareWaitWnd(nullptr), m_parkEventWnd(nullptr),
      m_speedCamWnd(nullptr), m_sysInfoWnd(nullptr), m_playWaitWnd(nullptr), m_settingWaitWnd(nullptr),
      m_secretWnd(nullptr), m_systemNotiWnd(nullptr), m_setupHelperWnd(nullptr), m_noinputParkWnd(nullptr),
      m_noinputParkCount(0), m_liveMenuOn(0), m_liveMenuOffTime(5000), m_menuAlwaysOn(0),
      m_uiStatus(LIVE_GUI_STEP_LIVE), m_returnStatus(LIVE_GUI_STEP_LIVE), m_modeChange(0), m_parkMode(0),
      m_eventType(0), m_warningCount(0), m_warningType(0), m_snapshot(0), m_parkEventNotiDone(0), m_adasOn(0),
      m_gpsStatus(0), m_rearConnect(0), m_rearNum(0), m_rearNumCopy(0), m_rearType{0, 0, 0}, m_voiceRecord(0),
      m_recordIcon(0), m_pipType(0), m_pipPos(0), m_gpsActivated(0), m_sdNum(0), m_lcdAlwaysOnTest(0),
      m_startLive(-1), m_lcdOffTime(0), m_lcdOffTimeCopy(0), m_noSaverTime(0), m_saverKind(0), m_wallpaperNum(1),
      m_saverTime(), m_saverType(0), m_speakerVolume(0), m_afterVolume(0), m_tempStatus(0), m_voltageDisplay(0),
      m_systemNotiType(0), m_playListKind(0), m_secretOn(0), m_secretLock(0), m_secretErrCnt(0), m_secretTarget(0),
      m_speedCam{0, 0, 0, 0, 0, 0, 0}, m_speedcamUpdateNoti(0), m_speedcamUpdateState(0), m_autoLCDOffEnable(0),
      m_autoLCDOffActive(0), m_autoLCDOffStatus(0), m_autoLCDOffDuration(0), m_autoLCDOffMode2(0),
      m_appInfo(nullptr), m_speedUnit(0), m_bpp(0), m_lastHour(25), m_testInputStart(0), m_testInputCount(0),
      m_driveStartTime(0), m_driveTimeStage(0), m_setupHelperShown(0), m_setupHelperValue(0), m_setupHelperCnt(0),
      m_carType(0), m_sleepMode(0)
{
    // The name is copied, cut to 127 characters plus the terminator; the caller's string need not
    // outlive the constructor.
    m_name = static_cast<char*>(bbMemAlloc(128));
    if (m_name != nullptr) {
        memset(m_name, 0, 128);
        snprintf(m_name, 128, "%s", name);
    }
    // Read once at construction; an unset variable or text that is not a number gives level 0.
    const char* level = getenv("BB_DEBUG_RECORDING");
    m_debugLevel = level ? atoi(level) : 0;
    AppDebug(0, "%s, ID:%d, Dbg:%d\n", name, id, m_debugLevel);
}

// Runs Exit even when the screen was already exited; the nulled window pointers make the second
// pass over the windows harmless. The name buffer goes last.
CRecording::~CRecording()
{
    AppDebug(0, "~%s\n", m_name ? m_name : "");
    Exit();
    if (m_name != nullptr) bbMemFree(m_name);
    m_name = nullptr;
}

void CRecording::KillTimers(std::initializer_list<int> ids)
{
    for (int id : ids) KillTimer(id);
}

// Reads at most max bytes and adds a terminator behind them, so `out` needs room for max + 1
// bytes: with max 16, out[16] may be written. An empty file gives an empty string and true; false
// means that the file did not open, and `out` is then untouched.
bool CRecording::ReadBoardText(const char* path, char* out, int max)
{
    FILE* f = fopen(BoardPath(path).c_str(), "rb");
    if (f == nullptr) return false;
    size_t n = fread(out, 1, static_cast<size_t>(max), f);
    fclose(f);
    out[n] = '\0';
    return true;
}

// Replaces the whole file with the text, without its terminating zero; false when the file cannot
// be opened.
bool CRecording::WriteBoardText(const char* path, const char* text)
{
    FILE* f = fopen(BoardPath(path).c_str(), "wb");
    if (f == nullptr) return false;
    fwrite(text, 1, strlen(text), f);
    fclose(f);
    return true;
}

// Answers the constant 1, not the id given to the constructor.
int CRecording::GetId()
{
    return 1;
}

// The buffer stays owned by the screen and lives until the destructor; null when its allocation
// failed.
char* CRecording::GetName()
{
    return m_name;
}

// Start calls this each time. The live window is made only when it is missing, which is the case
// at first and after Reset or Exit has deleted the windows.
int CRecording::Init()
{
    m_bpp = GuiGetBpp(static_cast<SDL_Surface*>(m_surface));
    if (m_liveWnd == nullptr) m_liveWnd = GuiComCreateLiveWnd(m_surface, m_fonts);
    return 1;
}

// The list must name each window member the class owns: one left out would leak at Exit and, after
// Reset, keep the old surface and fonts. The live window goes too, so Init has to run before it is
// used again.
void CRecording::DeleteWindows()
{
    CWindowBase** all[] = {&m_liveWnd,      &m_mainMenuWnd,   &m_warningValueWnd, &m_recordStopWnd,
                           &m_sdFormatWnd,  &m_formatWaitWnd, &m_prepareWaitWnd,  &m_parkEventWnd,
                           &m_speedCamWnd,  &m_sysInfoWnd,    &m_playWaitWnd,     &m_settingWaitWnd,
                           &m_secretWnd,    &m_systemNotiWnd, &m_setupHelperWnd,  &m_noinputParkWnd};
    for (CWindowBase** w : all) DeleteWindow(w);
}

// The windows were built on the old surface and fonts, so they are dropped rather than moved.
// Nothing is drawn or rebuilt here; the next Start makes the live window through Init.
int CRecording::Reset(void* surface, void** fonts)
{
    AppDebug(0, "Reset\n");
    m_surface = surface;
    m_fonts = fonts;
    DeleteWindows();
    return 1;
}

// Marks the screen exited before anything is torn down, so that the event handlers refuse input
// from then on; the timers stop before the windows are deleted. Besides the timers that Start
// clears in its own list, this one also covers 3, 6, 9, 10, 11 and 25.
int CRecording::Exit()
{
    AppDebug(0, "Exit\n");
    m_exited = 1;
    KillTimers({4, 3, 9, 11, 10, 5, 6, 7, 25, 26, 28, 29, 32, 33, 36, 38, 39, 43});
    DeleteWindows();
    return 1;
}

int CRecording::Update()
{
    GuiUpdateArea(static_cast<SDL_Surface*>(m_surface), m_x, m_y, m_w, m_h);
    return 1;
}

// m_exited is cleared only after Start returns, so after an Exit no key or touch is handled on
// half-set state.
int CRecording::Reload()
{
    Start(0);
    m_exited = 0;
    return 1;
}

// As Reload(), but a menuOn above 0 asks Start for the main menu in place of the live menu.
int CRecording::Reload(int menuOn)
{
    Start(menuOn);
    m_exited = 0;
    return 1;
}

// Lasts for one Start: a parked Start with it set turns the display off instead of showing the
// no-input notice, and every Start clears it at its end.
void CRecording::SetSleepMode(int on)
{
    AppDebug(0, "SetSleepMode(%d)\n", on);
    m_sleepMode = on;
}

// Puts the view back to "not started", so the next Start chooses the front view with layout 2
// again, whatever was shown before.
void CRecording::SleepInit()
{
    AppDebug(0, "SleepInit\n");
    m_startLive = -1;
}

// Rebuilds the whole screen state: first the values copied from kdmain's info and the settings,
// then the timeouts derived from them, then the first thing to show. Parked, that is the no-input
// notice or a dark display; driving, it is one of the park event summary, the speedcam notice, the
// live menu or the main menu. The info pointer is used unchecked, so it must exist by now.
int CRecording::Start(int menuOn)
{
    AppDebug(0, "Start. menuOn:%d, startLive:%d\n", menuOn, m_startLive);
    m_tempStatus = 0;
    Init();
    // While this is above 0, onInputEvent drops everything; clearing it lets input through again
    // after a mode change.
    m_modeChange = 0;
    m_appInfo = GetBlackBoxAppInfo();
    KDMAIN_INFO* info = m_appInfo;
    m_uiStatus = LIVE_GUI_STEP_LIVE;
    // Any record mode other than 0 counts as parking.
    m_parkMode = info->recordMode != 0;

    m_gpsStatus = info->gpsStatus;
    m_rearConnect = info->rearConnect;
    m_rearNum = info->rearNum;
    m_rearNumCopy = m_rearNum;
    for (int i = 0; i < 3; i++) m_rearType[i] = info->rearResolution[i];
    m_gpsActivated = info->gpsActivated;
    m_lcdAlwaysOnTest = info->lcdAlwaysOn;
    // One of the three settings above 0 is enough to count as on.
    m_adasOn = GetAdasTypeValue(65) > 0 || GetAdasTypeValue(66) > 0 || GetAdasTypeValue(67) > 0;
    m_voiceRecord = GetVoiceRecordValue();
    m_pipType = GetPIPTypeValue(m_rearNum);
    m_pipPos = GetPIPPosValue();
    m_speedUnit = GetGpsSpeedTypeValue();
    m_voltageDisplay = GetLiveVoltageValue();
    m_recordIcon = m_parkMode ? 2 : 0;
    m_afterVolume = 0;

    // The always-on test overrides the automatic switch-off: both flags become 0 whatever the info
    // says. Otherwise both take its value.
    m_autoLCDOffEnable = m_autoLCDOffActive = m_lcdAlwaysOnTest ? 0 : info->lcdAutoOff;
    // Status 1 lets presses through; with the automatic switch-off active, status 0 makes OnPress
    // swallow them and the release only bring the screen back.
    m_autoLCDOffStatus = 1;
    m_autoLCDOffDuration = 0;
    m_autoLCDOffMode2 = 0;

    // Stops what an earlier run may have left ticking, before the state that goes with it is reset
    // below. Timer 25 is not in this list and is stopped further down.
    KillTimers({4, 5, 7, 26, 28, 29, 32, 33, 36, 38, 39, 43});
    m_eventType = 0;
    m_warningCount = 0;
    m_warningType = 0;
    m_snapshot = 0;
    // A count of 0 makes the next tap open a new series in TestInputCount, so taps from before
    // this Start are not added to it.
    m_testInputCount = 0;
    m_testInputStart = 0;
    m_driveStartTime = Clock_GetSystemElapseSEC();
    m_driveTimeStage = 0;
    m_setupHelperValue = GetSetuphelperValue();
    m_setupHelperCnt = info->setupHelperCount;
    m_carType = GetAdasCarType();
    AppDebug(0, "[SetupHelper] setupHelperCheck:%d, setupHelperCnt:%d, setupHelperCarType:%d\n", m_setupHelperValue,
             m_setupHelperCnt, m_carType);
    m_systemNotiType = 0;
    m_playListKind = 0;

    // Parking and driving have separate off times; the always-on test forces 0 in both.
    m_lcdOffTime = m_lcdAlwaysOnTest ? 0 : GetLcdOffTimeDurationValue(m_parkMode);
    m_lcdOffTimeCopy = m_lcdOffTime;
    m_saverType = GetScreenSaverTypeValue();
    // Must stay between the two values read above and the times derived below, so that those use
    // the off time and saver type as they stand after the decision.
    AutoLCDOffDecision();
    // Only with saver type 0 does the off time count here: an off time of 30000 gives 30000
    // without a saver and 0 with one.
    m_noSaverTime = m_saverType ? 0 : m_lcdOffTime;

    m_menuAlwaysOn = GetMenuAlwaysOnValue() > 0;
    // A menu that is always on follows the display's off time instead of closing after the usual
    // 5000.
    m_liveMenuOffTime = m_menuAlwaysOn ? m_lcdOffTime : 5000;

    // Taken on the first Start and after SleepInit. Layout 2 is written to the setting as well and
    // replaces the one read above; later Starts keep the stored layout.
    if (m_startLive < 0) {
        m_saverKind = 1;
        SetPIPTypeValue(2);
        m_pipType = 2;
        m_startLive = 0;
    }

    SecretResume();

    AppDebug(0, "Start - %s(Gps:%d,Ch:%d,Saver:%d,LcdOff:%d,PIP:%d,PIPPos:%d,MIC:%d,lcdOn:%d,rearChanged:%d)\n",
             ModeName(), m_gpsStatus, m_rearNum, m_saverType, m_lcdOffTime, m_pipType, m_pipPos, m_voiceRecord,
             m_lcdAlwaysOnTest, m_rearNum != m_rearNumCopy);
    m_speakerVolume = GetSpeakerVolumeValue();

    AppDebug(0, "When recording app is staterd, Request lcd on. ------> LCD On Request.\n");
    // The request is left out in one case only: a wake from sleep that finds the unit parked. The
    // wake mark is then cleared, so it counts for a single Start.
    if (!(GetWakeupfromSleep() != 0 && m_parkMode)) GuiCommand(GUI_MSG_ID_UI_LCD_ON_REQUEST);
    SetWakeupfromSleep(0);

    m_speedcamUpdateState = 0;

    if (m_parkMode) {
        // Parking arms the summary again, so the next drive can report what happened in the
        // meantime.
        m_parkEventNotiDone = 0;
        if (menuOn > 0) MainMenuOn();
        m_setupHelperShown = 0;
    } else {
        AppDebug(-1, "speedcamDBCheck. Not support\n");
        bool justDone = false;
        bool summary = false;
        // At most once per drive, and only if the setting allows it. The mark is set even when
        // there is nothing to report, so a later Start in the same drive does not ask again.
        if (!m_parkEventNotiDone && GetParkEventNotiTypeValue() > 0) {
            m_parkEventNotiDone = 1;
            justDone = true;
            // The G-sensor count alone decides; the motion count is only passed along. With G:0
            // and M:5 no summary is shown and the menu choice below follows.
            if (info->parkGsensorEventNum > 0) {
                ParkEventCheck();
                AppDebug(0, "%s ------> Park Event Notification Request(G:%d, M:%d).\n", m_name,
                         info->parkGsensorEventNum, info->parkMotionEventNum);
                Gui2ParamCommand(GUI_MSG_ID_UI_PARK_EVENT_NOTIFICATION, info->parkGsensorEventNum,
                                 info->parkMotionEventNum);
                summary = true;
            }
        }
        // Without a summary exactly one thing opens: a pending speedcam notice wins over both
        // menus, then menuOn chooses between the live menu (below 1) and the main menu. With a
        // summary, menuOn is not looked at.
        if (!summary) {
            if (!justDone)
                AppDebug(0, "Drive. Park Done = 1(%d). G:%d,M%d,DB:%d,Rear:%d,Live:%d\n", m_parkEventNotiDone,
                         info->parkGsensorEventNum, info->parkMotionEventNum, 0, m_rearConnect, m_startLive);
            if (m_speedcamUpdateNoti > 0) {
                GuiCommand(GUI_MSG_ID_UI_SPEEDCAM_UPDATE_SOUND);
                StartSystemNoti(428);
                m_speedcamUpdateNoti = 0;
            } else if (menuOn < 1) {
                LiveMenuOn(0, 1);
            } else {
                MainMenuOn();
            }
        }
    }

    KillTimer(25);
    if (m_parkMode) {
        if (m_sleepMode) {
            DisplayOff(1);
        } else {
            // NoinputParkNoti treats step LIVE as "notice already up". Any other step sends it
            // through the branch that builds a new window, starts the timer and sets LIVE itself,
            // so LIVEMENU is set just for this call.
            m_uiStatus = LIVE_GUI_STEP_LIVEMENU;
            NoinputParkNoti(1, 0, 0);
        }
        // Parking returns to the front view; StartScreenInit(0) also stores layout 2 and sends the
        // change request, which is not needed when view 0 is already chosen.
        if (m_startLive != 0) {
            m_pipType = 2;
            m_startLive = 0;
            StartScreenInit(0);
        }
    }
    // Both marks end here, so a speedcam notice not shown because of parking or a summary is
    // dropped, not kept for the next Start.
    m_sleepMode = 0;
    m_speedcamUpdateNoti = 0;
    return 1;
}

// ---- input ---------------------------------------------------------------------

int CRecording::onKeyEvent(KEY_MESSAGE message)
{
    if (m_exited > 0) {
        AppDebug(-1, "onKeyEvent. Already exit. Skip\n");
        return 0;
    }
    // A key carries no position: the zeroed message makes every later x and y 0.
    MOUSE_MESSAGE mouse;
    memset(&mouse, 0, sizeof(mouse));
    // Type 1 means a key and 0 a touch; the unused message is passed along empty.
    return onInputEvent(1, message, mouse);
}

int CRecording::onMouseEvent(MOUSE_MESSAGE message)
{
    if (m_exited > 0) {
        AppDebug(-1, "onMouseEvent. Already exit. Skip\n");
        return 0;
    }
    KEY_MESSAGE key = {0, 0};
    return onInputEvent(0, key, message);
}

// The common gate for keys and touches. It reduces either kind to press or release; an id that is
// neither is logged and answered with 0. During a mode change all input is dropped.
int CRecording::onInputEvent(int type, KEY_MESSAGE key, MOUSE_MESSAGE mouse)
{
    if (m_exited > 0) {
        AppDebug(-1, "onInputEvent. Already exit. Skip\n");
        return 0;
    }
    if (m_modeChange > 0) {
        AppDebug(-1, "System mode changing... onMouseEvent. Skip\n");
        return 0;
    }
    bool press, release;
    if (type == 1) {
        press = key.id == GUI_MSG_ID_UI_KEY_DOWN;
        release = key.id == GUI_MSG_ID_UI_KEY_UP;
        if (press)
            AppDebug(2, "KEY event : GUI_MSG_ID_UI_KEY_DOWN(%d). status:%d\n", key.key, m_uiStatus);
        else if (release)
            AppDebug(2, "KEY event : GUI_MSG_ID_UI_KEY_UP(%d). status:%d\n", key.key, m_uiStatus);
        else
            AppDebug(-1, "KEY event : Invalid KEY event - %ld\n", static_cast<long>(key.id));
    } else {
        press = mouse.id == GUI_MSG_ID_UI_MOUSE_DOWN;
        release = mouse.id == GUI_MSG_ID_UI_MOUSE_UP;
        if (press)
            AppDebug(2, "MOUSE event : GUI_MSG_ID_UI_MOUSE_DOWN(%d, %d). status:%d\n", mouse.x, mouse.y, m_uiStatus);
        else if (release)
            AppDebug(2, "MOUSE event : GUI_MSG_ID_UI_MOUSE_UP(%d, %d). status:%d\n", mouse.x, mouse.y, m_uiStatus);
        else
            AppDebug(2, "MOUSE event : Invalid MOUSE event - %ld\n", static_cast<long>(mouse.id));
    }
    if (press) return OnPress(type, key, mouse);
    if (release) return OnRelease(type, key, mouse);
    return 0;
}

// A popup of the step takes the key or touch; a miss keeps the click silent.
int CRecording::StepWindowInput(CWindowBase* window, int type, KEY_MESSAGE key, MOUSE_MESSAGE mouse)
{
    // A step whose window is not there counts as no hit and leaves the click sound setting alone.
    if (window == nullptr) return 0;
    int result = type == 1 ? window->onKeyEvent(key) : window->onMouseEvent(mouse);
    // A result above 0 is the id of the control that was hit, which OnRelease compares; 0 or less
    // is a miss.
    if (result <= 0) SetNoObjectTouchSoundProtect(1);
    return result;
}

// For the popup steps a press only goes to the window; the id it returns is acted on in OnRelease.
// Steps not listed ignore the press.
int CRecording::OnPress(int type, KEY_MESSAGE key, MOUSE_MESSAGE mouse)
{
    // With the display switched off automatically while driving, the press does nothing; the
    // release that follows brings the live menu back.
    if (m_autoLCDOffActive && m_autoLCDOffStatus == 0 && !m_parkMode) return 0;
    switch (m_uiStatus) {
    case LIVE_GUI_STEP_LIVEMENU:
        return LiveMenuOP(type, key, mouse, 1);
    case LIVE_GUI_STEP_MAINMENU:
        return MainMenuOP(type, key, mouse);
    case LIVE_GUI_STEP_PARK_EVENT_NOTI:
        return ParkEventOP(type, key, mouse);
    case LIVE_GUI_STEP_SECRET_MODE:
        AppDebug(1, "Event : LIVE_GUI_STEP_SECRET_MODE\n");
        return SecretModeOP(type, key, mouse);
    case LIVE_GUI_STEP_SCREEN_SAVER:
    case LIVE_GUI_STEP_SAVER_WARNING_NOTI:
        // The result is dropped on purpose of the press: the same check runs again on release, and
        // that one chooses between an action and closing the saver.
        GuiComLiveScreenSaverCheck(type, mouse.x, mouse.y);
        return 0;
    case LIVE_GUI_STEP_WARNING_SETTING:
        return StepWindowInput(m_warningValueWnd, type, key, mouse);
    case LIVE_GUI_STEP_SD_FORMAT_CONFIRM:
        return StepWindowInput(m_sdFormatWnd, type, key, mouse);
    case LIVE_GUI_STEP_SYSTEM_ERROR_NOTI:
        return StepWindowInput(m_systemNotiWnd, type, key, mouse);
    case LIVE_GUI_STEP_PLAY_WAIT:
        return StepWindowInput(m_playWaitWnd, type, key, mouse);
    case LIVE_GUI_STEP_SETTING_WAIT:
        return StepWindowInput(m_settingWaitWnd, type, key, mouse);
    case LIVE_GUI_STEP_SETUPHELPER_REGISTER_WAIT:
        return StepWindowInput(m_setupHelperWnd, type, key, mouse);
    case LIVE_GUI_STEP_SYSINFO: {
        int result = StepWindowInput(m_sysInfoWnd, type, key, mouse);
        if (result > 0) AppDebug(-1, "Ui step ID Error - %d event\n", result);
        return result;
    }
    case LIVE_GUI_STEP_LIVEMENU_WARNING_NOTI:
        // The notice lies over the live menu, so it is ended first; the same press then still
        // reaches the menu, with 0 instead of 1 as last argument.
        StopWarning(1);
        return LiveMenuOP(type, key, mouse, 0);
    case LIVE_GUI_STEP_SPEEDCAM_SHOW:
        DisappearSpeedCamMessage(1);
        return LiveMenuOP(type, key, mouse, 0);
    default:
        return 0;
    }
}

// Three layers in order: parking takes every release, then the automatic display switch-off, and
// only then the current step. The result is the id hit in a popup, whatever the menu handlers
// return, or 0.
int CRecording::OnRelease(int type, KEY_MESSAGE key, MOUSE_MESSAGE mouse)
{
    SetTouchSoundProtect(0);
    if (m_parkMode) {
        // Parked, no menu can be worked by a release: it only renews the notice and counts for the
        // test input. A key release counts as a tap at (0, 0).
        NoinputParkNoti(0, mouse.x, mouse.y);
        return 0;
    }
    if (m_autoLCDOffActive) {
        // The waking release is used up here, so it cannot also hit a control that the user did
        // not see. With any other status the timing is refreshed and the release goes on to its
        // step.
        if (m_autoLCDOffStatus == 0) {
            LiveMenuOn(0, 1);
            TempAutoLCDOffRefresh(1);
            return 0;
        }
        TempAutoLCDOffRefresh(1);
    }
    // A copy, because the handlers below can change m_uiStatus while the log and the saver branch
    // still need the step the release came in on.
    int step = m_uiStatus;
    switch (step) {
    case LIVE_GUI_STEP_LCD_OFF:
        AppDebug(1, "Event : LIVE_GUI_STEP_LCD_OFF\n");
        // The first release only lights the display; it starts nothing else.
        DisplayOn(1);
        return 0;
    case LIVE_GUI_STEP_LIVE:
        AppDebug(1, "Event : LIVE_GUI_STEP_LIVE\n");
        if (m_snapshot) {
            AppDebug(-1, "snapshot is not finished. wait...\n");
            return 0;
        }
        // Keys skip the position checks and go straight to the menu handler.
        if (type == 1) {
            SetDisplayOff();
            return LiveMenuOP(1, key, mouse, 1);
        }
        // The status area never opens the menu. A tap there switches the voltage display and
        // redraws the date line, but only with a GPS status other than 0; a tap elsewhere opens
        // the live menu.
        if (StatusBarClickCheck(mouse.x, mouse.y)) {
            SetDisplayOff();
            if (m_gpsStatus != 0) {
                VoltageDisplayToggle();
                DisplayDateTime(m_uiStatus, 1);
            }
            return 0;
        }
        LiveMenuOn(0, 1);
        return 0;
    case LIVE_GUI_STEP_LIVEMENU:
        return LiveMenuOP(type, key, mouse, 1);
    case LIVE_GUI_STEP_MAINMENU:
        return MainMenuOP(type, key, mouse);
    case LIVE_GUI_STEP_LIVEMENU_WARNING_NOTI:
        StopWarning(1);
        return LiveMenuOP(type, key, mouse, 0);
    case LIVE_GUI_STEP_PARK_EVENT_NOTI:
        return ParkEventOP(type, key, mouse);
    case LIVE_GUI_STEP_SPEEDCAM_SHOW:
        DisappearSpeedCamMessage(1);
        return LiveMenuOP(type, key, mouse, 0);
    case LIVE_GUI_STEP_SECRET_MODE:
        AppDebug(1, "Event : LIVE_GUI_STEP_SECRET_MODE\n");
        return SecretModeOP(type, key, mouse);
    case LIVE_GUI_STEP_SCREEN_SAVER:
    case LIVE_GUI_STEP_SAVER_WARNING_NOTI: {
        AppDebug(1, "Event : LIVE_GUI_STEP_%s\n", StepName(step));
        int result = GuiComLiveScreenSaverCheck(type, mouse.x, mouse.y);
        // A hit on the saver runs its action, after ending a warning shown over it; a miss closes
        // the saver.
        if (result > 0) {
            if (step == LIVE_GUI_STEP_SAVER_WARNING_NOTI) StopWarning(1);
            onMouseEventScreenSaverProc(result);
        } else {
            CloseScreenSaver(1);
        }
        return 0;
    }
    case LIVE_GUI_STEP_WARNING_SETTING: {
        AppDebug(1, "Event : LIVE_GUI_STEP_WARNING_SETTING\n");
        // Each release renews the 60000 timeout, even one that misses every control.
        StartTimer(GUI_TIMER_ID_MAINMENU_EXIT, 60000);
        int id = StepWindowInput(m_warningValueWnd, type, key, mouse);
        if (id == 1086 || id == 1087 || id == 1088 || id == 1094)
            WarningChange(id);
        else if (id == 1095)
            LiveMenuOn(0, 1);
        else if (id == 1096)
            MainMenuOn();
        else if (id > 0)
            AppDebug(-1, "Event ID Error - %d event\n", id);
        return id;
    }
    case LIVE_GUI_STEP_SD_FORMAT_CONFIRM: {
        AppDebug(1, "Event : LIVE_GUI_STEP_SD_FORMAT_CONFIRM\n");
        StartTimer(GUI_TIMER_ID_MAINMENU_EXIT, 60000);
        int id = StepWindowInput(m_sdFormatWnd, type, key, mouse);
        // 400 starts the format, and 401 and 409 go back to the live menu. 406 and 408 set the
        // card number, 0 or 2, before the confirmation is opened, so that it is built for the
        // chosen card.
        switch (id) {
        case 400:
            SDFormat();
            break;
        case 401:
        case 409:
            LiveMenuOn(0, 1);
            break;
        case 406:
            m_sdNum = 0;
            SDFormatConfirmOn();
            break;
        case 407:
            AppDebug(1, "Event : SD_SELECT_POPUP_ID_1\n");
            break;
        case 408:
            m_sdNum = 2;
            SDFormatConfirmOn();
            break;
        default:
            if (id > 0) AppDebug(-1, "Event ID Error - %d event\n", id);
            break;
        }
        return id;
    }
    case LIVE_GUI_STEP_WARNING_NOTI:
        AppDebug(1, "Event : LIVE_GUI_STEP_WARNING_NOTI\n");
        StopWarning(1);
        return 0;
    case LIVE_GUI_STEP_SYSTEM_ERROR_NOTI: {
        AppDebug(1, "Event : LIVE_GUI_STEP_SYSTEM_ERROR_NOTI\n");
        // Without a window there is no button to hit, so any release ends the notice; with one,
        // only the four listed ids do.
        if (m_systemNotiWnd == nullptr) {
            StopSystemNoti(1);
            return 0;
        }
        int id = StepWindowInput(m_systemNotiWnd, type, key, mouse);
        if (id == 453 || id == 467 || id == 468 || id == 1209) StopSystemNoti(1);
        return id;
    }
    case LIVE_GUI_STEP_SYSINFO: {
        AppDebug(1, "Event : LIVE_GUI_STEP_SYSINFO\n");
        StartTimer(GUI_TIMER_ID_SYSINFO_EXIT, 60000);
        int id = StepWindowInput(m_sysInfoWnd, type, key, mouse);
        if (id == 1203)
            MainMenuOn();
        else if (id > 0)
            AppDebug(-1, "Ui step ID Error - %d event\n", id);
        return id;
    }
    case LIVE_GUI_STEP_PLAY_WAIT: {
        // With no window the release is ignored before the timer is touched, so it does not
        // lengthen the wait.
        if (m_playWaitWnd == nullptr) return 0;
        AppDebug(1, "Event : LIVE_GUI_STEP_PLAY_WAIT\n");
        StartTimer(GUI_TIMER_ID_PLAY_WAIT, 10000);
        int id = StepWindowInput(m_playWaitWnd, type, key, mouse);
        // Both answers go through ClearPlayWait, 421 with 1 and 422 with 0; a miss leaves the
        // popup and its renewed 10000 wait.
        if (id == 421)
            ClearPlayWait(1);
        else if (id == 422)
            ClearPlayWait(0);
        else if (id > 0)
            AppDebug(-1, "Ui step ID Error - %d event\n", id);
        return id;
    }
    case LIVE_GUI_STEP_SETTING_WAIT: {
        if (m_settingWaitWnd == nullptr) return 0;
        AppDebug(1, "Event : LIVE_GUI_STEP_SETTING_WAIT\n");
        StartTimer(GUI_TIMER_ID_SETTING_WAIT, 10000);
        int id = StepWindowInput(m_settingWaitWnd, type, key, mouse);
        // Same pattern as the play wait: 419 clears with 1, 420 with 0.
        if (id == 419)
            ClearSettingWait(1);
        else if (id == 420)
            ClearSettingWait(0);
        else if (id > 0)
            AppDebug(-1, "Ui step ID Error - %d event\n", id);
        return id;
    }
    case LIVE_GUI_STEP_SETUPHELPER_REGISTER_WAIT: {
        if (m_setupHelperWnd == nullptr) return 0;
        AppDebug(1, "Event : LIVE_GUI_STEP_SETUPHELPER_REGISTER_WAIT\n");
        // This popup shares the timer of the setting wait; a change to that timer's handling
        // affects both steps.
        StartTimer(GUI_TIMER_ID_SETTING_WAIT, 10000);
        int id = StepWindowInput(m_setupHelperWnd, type, key, mouse);
        if (id == 459) {
            // The popup is cleared, with -1, before the helper is opened; the other answer, 460,
            // clears with 1 and opens nothing.
            ClearSetupHelperRegister(-1);
            SetupHelperOn();
        } else if (id == 460) {
            ClearSetupHelperRegister(1);
        } else if (id > 0) {
            AppDebug(-1, "Ui step ID Error - %d event\n", id);
        }
        return id;
    }
    // These steps take no input: the release is logged and dropped, and the step has to end by
    // other means than a touch.
    case LIVE_GUI_STEP_FORMAT_WAIT:
    case LIVE_GUI_STEP_PLAY_RECORD_STOP:
    case LIVE_GUI_STEP_SETTING_RECORD_STOP:
    case LIVE_GUI_STEP_KS_INTEGRITY_RECORD_STOP:
    case LIVE_GUI_STEP_TOUCH_RECORD_STOP:
    case LIVE_GUI_STEP_SETUPHELER_RECORD_STOP:
    case LIVE_GUI_STEP_SYSTEM_RESET:
    case LIVE_GUI_STEP_CO2_WARNING_NOTI:
    case LIVE_GUI_STEP_STOP_OVERWRITE_WARNING_NOTI:
    case LIVE_GUI_STEP_PARK_ON_OFF_NOTI:
    case LIVE_GUI_STEP_SAVER_PARK_ON_OFF_NOTI:
        AppDebug(1, "Event : LIVE_GUI_STEP_%s\n", StepName(step));
        return 0;
    default:
        AppDebug(-1, "Ui step ID Error - %d event\n", step);
        return 0;
    }
}

// ---- status area and the camera views ------------------------------------------------

int CRecording::StatusBarClickCheck(int x, int y)
{
    // The strip in the lower middle of the 800 x 480 screen, edges included: x from 241 to 559 is
    // centred on 400.
    return x >= 241 && x <= 559 && y >= 364 && y <= 480;
}

// Flips the value, stores it and tells kdmain, in that order. It does not redraw; OnRelease calls
// DisplayDateTime afterwards.
void CRecording::VoltageDisplayToggle()
{
    m_voltageDisplay = !m_voltageDisplay;
    SetLiveVoltageValue(m_voltageDisplay);
    SetSettingUpdate();
    AppDebug(0, "%s ------> Voltage Display Change Request : %d\n", m_name, m_voltageDisplay);
    GuiParamCommand(GUI_MSG_ID_UI_VOLTAGE_DISPLAY_CHANGE, m_voltageDisplay);
}

// Stores the layout before kdmain is asked to change to it. m_pipType and m_startLive are not set
// here: the callers set them first, and the log line prints the latter.
void CRecording::StartLiveChangeRequest(int pip)
{
    SetPIPTypeValue(pip);
    ClearSettingUpdate();
    AppDebug(0, "%s ------> Start Live Change Request. pip:%d, live:%d\n", m_name, pip, m_startLive);
    GuiParamCommand(GUI_MSG_ID_UI_START_LIVE_CHANGE, pip);
}

// Moves on to the next camera view, or with toSaver not 0 only marks view 3, the saver, and leaves
// the drawing to the caller. Returns 0 before the first Start has set a view, otherwise 1.
int CRecording::StartScreenChange(int toSaver)
{
    AppDebug(0, "StartScreenChange. saver:%d, startLive:%d, rearType:%d, pipType:%d\n", toSaver, m_startLive,
             m_rearConnect, m_pipType);
    if (m_startLive < 0) return 0;
    // With no rear camera there is nothing to cycle through. Leaving the saver returns to the
    // front view and its menu; in any other view the call just hides the live menu, unless that is
    // set to stay on.
    if (!m_rearConnect) {
        if (toSaver != 0) {
            m_startLive = 3;
            return 1;
        }
        if (m_startLive == 3) {
            ScreenSaverOffRequest(0);
            m_startLive = 0;
            LiveMenuOn(0, 1);
        } else if (!m_menuAlwaysOn) {
            LiveMenuOff(1);
        }
        return 1;
    }
    if (toSaver != 0) {
        m_startLive = 3;
        return 1;
    }
    // The next view and its layout; a view the cameras do not allow goes
    // back to the front alone.
    int view = 0, pip = 2;
    // The order is 0, 1, 4, 5, 6, 8 and back to 0, cut short by the number of rear cameras. With
    // m_rearNum 2, view 1 gives view 4 with layout 7, and view 4 then fails its check for 3 and
    // falls back to view 0 with layout 2.
    switch (m_startLive) {
    case 0:
        view = 1;
        pip = 3;
        break;
    case 1:
        if (m_rearNum >= 2) {
            view = 4;
            pip = 7;
        }
        break;
    case 4:
        if (m_rearNum >= 3) {
            view = 5;
            pip = 10;
        }
        break;
    case 5:
        if (m_rearNum >= 4) {
            view = 6;
            pip = 11;
        }
        break;
    case 6:
        view = 8;
        pip = 13;
        break;
    case 2:
    case 3:
    case 9:
    case 10:
    case 11:
        // From these views the saver is asked to close, and the defaults above lead back to the
        // front.
        ScreenSaverOffRequest(0);
        break;
    default:
        break;
    }
    // Both members are set before the request, so the log and the menu opened below see the new
    // view.
    m_startLive = view;
    m_pipType = pip;
    StartLiveChangeRequest(pip);
    if (m_startLive == 3) {
        m_saverKind = 1;
        DisplayScreenSaver(1);
    } else {
        LiveMenuOn(0, 1);
    }
    return 1;
}

// Sets a view directly, without the camera count checks of StartScreenChange. View 8 gives layout
// 13; view 3, marked -1 in the table, and any number outside 0 to 11 give view 3 with layout 2.
int CRecording::StartScreenInit(int view)
{
    static const int kPip[12] = {2, 3, 0, -1, 7, 10, 11, 8, 13, 4, 9, 12};
    if (view >= 0 && view < 12 && kPip[view] >= 0) {
        m_startLive = view;
        m_pipType = kPip[view];
    } else {
        m_startLive = 3;
        m_pipType = 2;
    }
    StartLiveChangeRequest(m_pipType);
    return 1;
}

// Returns 1 when the tap hit a picture window and the layout was changed, 0 when the tap is still
// free for other use. Without a rear camera, or in a layout not listed here, there is nothing to
// hit.
int CRecording::PIPClickCheck(int x, int y)
{
    if (!m_rearConnect) return 0;
    int t = m_pipType;
    if (t != 0 && t != 1 && t != 4 && t != 5 && t != 6 && t != 12 && t != 13) return 0;
    // Room for four rectangles of x, y, w and h; the count returned must not exceed four.
    int rects[4][4];
    int count = GetPipRectValue(m_rearNum, rects);
    for (int i = 0; i < count; i++) {
        if (!InRect(rects[i], x, y)) continue;
        int next = t;
        // Layouts 0 and 1 swap with each other, as do 12 and 13. In layout 4 the picture matters:
        // the first rectangle leads to 3, any other to 7. If rectangles overlap, the first one in
        // the list wins.
        switch (t) {
        case 1:
            next = 0;
            break;
        case 0:
            next = 1;
            break;
        case 4:
            next = i == 0 ? 3 : 7;
            break;
        case 5:
            next = 7;
            break;
        case 6:
            next = 4;
            break;
        case 12:
            next = 13;
            break;
        case 13:
            next = 12;
            break;
        }
        PIPTypeChange(next);
        return 1;
    }
    return 0;
}

// ---- parking: the no-input notice and the hidden test input -------------------------------

void CRecording::NoinputParkNoti(int kind, int x, int y)
{
    if (m_uiStatus == LIVE_GUI_STEP_LIVE) {
        AppDebug(0, "[[[ NOINPUT PARK - NORMAL ]]]\n");
        // In sleep mode a tap on the running notice only restarts its 10000 timer; nothing is
        // drawn again.
        if (GetSleepMode() != 0) {
            StartTimer(GUI_TIMER_ID_NOINPUT_PARK_NOTI, 10000);
        } else {
            // Each tap sets the count back to 0, but the window is made only if missing and a
            // running 500 timer is left alone, so quick taps neither flicker nor hold back the
            // tick.
            m_noinputParkCount = 0;
            if (m_noinputParkWnd == nullptr) {
                m_noinputParkWnd = GuiComLiveNoinputParkInfo(m_surface, m_fonts, kind);
                m_noinputParkWnd->DrawAll(0);
                Update();
            }
            if (!IsTimerStart(GUI_TIMER_ID_NOINPUT_PARK_NOTI)) StartTimer(GUI_TIMER_ID_NOINPUT_PARK_NOTI, 500);
        }
    } else {
        AppDebug(0, "[[[ NOINPUT PARK - LCD OFF ]]]\n");
        // A window left from before is dropped first, because the pointer is overwritten below.
        DeleteWindow(&m_noinputParkWnd);
        if (GetSleepMode() != 0) {
            StartTimer(GUI_TIMER_ID_NOINPUT_PARK_NOTI, 10000);
            // In sleep mode the notice is drawn once and its window deleted at once, so
            // m_noinputParkWnd stays null.
            CWindowBase* once = GuiComLiveNoinputParkInfo(m_surface, m_fonts, kind);
            once->DrawAll(0);
            Update();
            delete once;
        } else {
            StartTimer(GUI_TIMER_ID_NOINPUT_PARK_NOTI, 500);
            m_noinputParkCount = 0;
            m_noinputParkWnd = GuiComLiveNoinputParkInfo(m_surface, m_fonts, kind);
            m_noinputParkWnd->DrawAll(0);
            Update();
        }
        // TestInputCount at the end then takes this very tap as the first of a new series.
        m_testInputCount = 0;
        // Has to come before the step is overwritten on the next line, as it asks whether the
        // display was off.
        if (m_uiStatus == LIVE_GUI_STEP_LCD_OFF) DisplayOn(16);
        m_uiStatus = LIVE_GUI_STEP_LIVE;
        GuiParamCommand(GUI_MSG_ID_UI_TEMP_LCD_OFF_NOTI_REQUEST, 0);
    }
    TestInputCount(x, y);
}

// Six taps within five seconds while parked ask kdmain for a parking AI
// event in the tapped quarter of the screen (a service test).
void CRecording::TestInputCount(int x, int y)
{
    int64_t now = Clock_GetSystemElapseSEC();
    if (m_testInputCount == 0) {
        AppDebug(0, "AI TEST INPUT Start(0)\n");
        m_testInputCount = 1;
        m_testInputStart = now;
        return;
    }
    // Measured from the first tap of the series, not the last one. With a start at second 100, a
    // tap at 105 still counts, while one at 106 becomes the first tap of a new series.
    if (now - m_testInputStart > 5) {
        AppDebug(0, "AI TEST INPUT Start(1) cnt:%d\n", m_testInputCount);
        m_testInputCount = 1;
        m_testInputStart = now;
        return;
    }
    m_testInputCount++;
    AppDebug(0, "AI TEST INPUT cnt:%d(%d X %d)\n", m_testInputCount, x, y);
    if (m_testInputCount < 6) return;
    // Reset before the sleep check, so a skipped series is used up too and six new taps are
    // needed.
    m_testInputCount = 0;
    if (GetSleepMode() != 0) {
        AppDebug(0, "AI TEST INPUT skip\n");
        return;
    }
    // Only the last tap's position counts. On 800 x 480 the borders are 400 and 240: (500, 100)
    // gives 2, (100, 300) gives 3, and a tap exactly on a border belongs to the right or lower
    // side.
    bool left = x < m_w / 2, top = y < m_h / 2;
    int quadrant = top ? (left ? 1 : 2) : (left ? 3 : 4);
    GuiParamCommand(GUI_MSG_ID_UI_AI_EVENT_TEST_NOTI_REQUEST, quadrant);
}

// ---- overlay hand-over --------------------------------------------------------------------

void CRecording::DisplayLive(int update)
{
    // The preview is requested before the live area is switched on over it.
    GuiCommand(GUI_MSG_ID_UI_RECORD_PREVIEW_ON);
    GuiComLiveOnOff(m_surface, 1, m_bpp, m_x, m_y, m_w, m_h, update);
}

void CRecording::DisplayIcon(int update)
{
    // Refreshes the member, not just the icon, so DisplayDateTime and DisplayIconWarning work with
    // the same status afterwards. Before the first Start there is no info, and the status is 0.
    m_gpsStatus = m_appInfo ? m_appInfo->gpsStatus : 0;
    LIVE_ICON_INFO info;
    memset(&info, 0, sizeof(info));
    info.recordIcon = m_recordIcon;
    info.snapshot = m_snapshot;
    info.voiceRecord = m_voiceRecord;
    info.rearConnect = m_rearConnect;
    info.gpsStatus = m_gpsStatus;
    info.gpsActivated = m_gpsActivated;
    info.adasOn = m_adasOn;
    info.speakerVolume = m_speakerVolume;
    info.update = update;
    info.liveMenuOn = static_cast<uint8_t>(m_liveMenuOn);
    GuiComLiveTitleBarAllIcon(m_surface, m_bpp, info);
}

void CRecording::DisplayDateTime(int mode, int update)
{
    // May be called before Start has set m_appInfo; the info is then fetched directly. The GPS
    // status still comes from the member, as Start or DisplayIcon last left it.
    const KDMAIN_INFO* a = m_appInfo ? m_appInfo : GetBlackBoxAppInfo();
    DATETIME_INFO info;
    memset(&info, 0, sizeof(info));
    info.bpp = m_bpp;
    info.voltage = a->voltageLevel;
    info.speed = static_cast<int>(a->gpsSpeed);
    info.temperature = a->temperature;
    info.gpsStatus = m_gpsStatus;
    info.voiceRecord = m_voiceRecord;
    info.rearNum = m_rearNum;
    info.parkMode = m_parkMode;
    info.recordIcon = m_recordIcon;
    info.eventType = m_eventType;
    info.adasOn = m_adasOn;
    info.gpsActivated = m_gpsActivated;
    info.pipType = m_pipType;
    // Steps 17 and 25 are drawn like 2 and 4; every other mode passes unchanged.
    info.mode = mode == 17 ? 2 : mode == 25 ? 4 : mode;
    info.status = a->highTempOffPending;
    info.lcdAlwaysOnTest = m_lcdAlwaysOnTest;
    info.testDisplay = a->bootCountEnable;
    info.testNumber1 = a->bootCount;
    info.testNumber2 = a->offCount;
    info.update = update;
    info.voltageDisplay = m_voltageDisplay;
    info.liveMenuOn = static_cast<uint8_t>(m_liveMenuOn);
    info.testNumber3 = a->reserved144;
    GuiComLiveDateTime(m_surface, m_fonts, info, m_speedUnit);
}

void CRecording::DisplayIconWarning(int adasOn, int update)
{
    // The icon needs all three: ADAS on, a GPS status other than 0 and GPS activated. Otherwise
    // the call is still made with 0, so GPS loss reaches the drawing code as well.
    int show = adasOn && m_gpsStatus != 0 ? (m_gpsActivated >= 1) : 0;
    GuiComLiveWarningIcon(m_surface, m_bpp, show, update);
}
