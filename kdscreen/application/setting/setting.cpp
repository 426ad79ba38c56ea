// The settings screen: its life cycle, timers, touch dispatch, screen
// events, leaving and saving, the questions with their answers and
// time-outs, the format requests and the factory reset.
#include "setting.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app_list.h"
#include "gui.h"
#include "gui_ipc.h"
#include "gui_msg.h"
#include "platform_util.h"
#include "popup.h"
#include "settings_getters.h"
#include "settings_store.h"
#include "timer_service.h"

namespace {


// Maps the ids that a released control can return to the names used in the log. It is also the
// gate for OnEvent, which drops an id without a row here before reaching its switch. A new control
// therefore needs both a row in this table and a case there; with the case alone its taps end in
// the "Event ID Error" line.
const struct {
    int id;
    const char* name;
} kEventNames[] = {
    {300, "SETTINGMAIN_ID_RECORD"},
    {301, "SETTINGMAIN_ID_WARNING"},
    {303, "SETTINGMAIN_ID_MEMORY"},
    {306, "SETTINGMAIN_ID_INFO"},
    {307, "SETTINGMAIN_ID_RETURN"},
    {312, "SETTINGMAIN_ID_PLAY"},
    {319, "SETTINGMAIN_ID_CAMERA"},
    {327, "SETTINGMAIN_ID_SETTING"},
    {400, "FORMAT_POPUP_ID_YES"},
    {401, "FORMAT_POPUP_ID_NO"},
    {440, "LCD_OFF_1_ID_OK"},
    {441, "LCD_OFF_2_ID_OK"},
    {442, "AUTO_NIGHTVISION_ID_OK"},
    {443, "LIVE_ZOOM_ID_OK"},
    {444, "REAR_MIRROR_ID_OK"},
    {502, "SETTING_RECORD_ID_BAT_CUT_VOLT"},
    {503, "SETTING_RECORD_ID_BAT_CUT_TIME"},
    {504, "SETTING_RECORD_ID_AUTOPARK"},
    {508, "SETTING_RECORD_ID_REAR_USE"},
    {509, "SETTING_RECORD_ID_LIVE"},
    {510, "SETTING_RECORD_ID_BACK"},
    {512, "SETTING_RECORD_ID_PARK_LIVE"},
    {513, "SETTING_RECORD_ID_PARK_BACK"},
    {517, "SETTING_RECORD_ID_DRIVEMODE"},
    {518, "SETTING_RECORD_ID_PARK"},
    {519, "SETTING_RECORD_ID_SENSE"},
    {547, "SETTING_RECORD_VALUE_ID_BITRATE_FORMAT_POPUP_ID_YES"},
    {548, "SETTING_RECORD_VALUE_ID_BITRATE_FORMAT_POPUP_ID_NO"},
    {601, "SETTING_RECORD_VALUE_ID_TIMELAPSE_POPUP_ID_YES"},
    {602, "SETTING_RECORD_VALUE_ID_TIMELAPSE_POPUP_ID_NO"},
    {603, "SETTING_RECORD_VALUE_ID_PARK_TIMELAPSE_POPUP_ID_YES"},
    {604, "SETTING_RECORD_VALUE_ID_TIMELAPSE_POPUP_ID_NO"},
    {605, "SETTING_RECORD_VALUE_ID_SLEEP_POPUP_ID_YES"},
    {606, "SETTING_RECORD_VALUE_ID_SLEEP_POPUP_ID_NO"},
    {611, "SETTING_ANGLE_VALUE_ID_LIVE"},
    {612, "SETTING_ANGLE_VALUE_ID_BACK"},
    {613, "SETTING_ANGLE_VALUE_ID_GOTO_LIVE"},
    {614, "SETTING_ANGLE_VALUE_ID_GOTO_LIVE_BACK"},
    {630, "SETTING_EVENT_ID_DRIVE_SENSE"},
    {631, "SETTING_EVENT_ID_PARK_SENSE"},
    {632, "SETTING_EVENT_ID_FRONT_MOTION_SENSE"},
    {633, "SETTING_EVENT_ID_REAR_MOTION_SENSE"},
    {635, "SETTING_EVENT_ID_PARK_TYPE"},
    {638, "SETTING_EVENT_ID_LIVE"},
    {639, "SETTING_EVENT_ID_BACK"},
    {700, "SETTING_DISPLAY_ID_LCD_BRIGHT"},
    {704, "SETTING_DISPLAY_ID_LCD_OFF_TIME"},
    {707, "SETTING_DISPLAY_ID_DRIVE_SECURITY_LED"},
    {717, "SETTING_DISPLAY_ID_MENU_ALWAYSON"},
    {802, "SETTING_MEMORY_ID_FORMAT"},
    {803, "SETTING_MEMORY_ID_ASSIGN_MEMMORY"},
    {805, "SETTING_MEMORY_ID_LIVE"},
    {806, "SETTING_MEMORY_ID_BACK"},
    {856, "SETTING_MEMORY_VALUE_ID_ASSIGN_MEMORY_RESET_POPUP_ID_YES"},
    {857, "SETTING_MEMORY_VALUE_ID_ASSIGN_MEMORY_RESET_POPUP_ID_NO"},
    {952, "SETTING_TIME_ID_TIME_SET"},
    {953, "SETTING_TIME_ID_LIVE"},
    {954, "SETTING_TIME_ID_BACK"},
    {974, "SETTING_TIME_VALUE_ID_TIME_SUMMER_TIME"},
    {975, "SETTING_TIME_VALUE_ID_TIME_YEAR_UP"},
    {976, "SETTING_SYSTEM_ID_TIME_YEAR_DOWN"},
    {977, "SETTING_TIME_VALUE_ID_TIME_MONTH_UP"},
    {978, "SETTING_TIME_VALUE_ID_TIME_MONTH_DOWN"},
    {979, "SETTING_TIME_VALUE_ID_TIME_DAY_UP"},
    {980, "SETTING_TIME_VALUE_ID_TIME_DAY_DOWN"},
    {981, "SETTING_TIME_VALUE_ID_TIME_HOUR_UP"},
    {982, "SETTING_TIME_VALUE_ID_TIME_HOUR_DOWN"},
    {983, "SETTING_TIME_VALUE_ID_TIME_MIN_UP"},
    {984, "SETTING_TIME_VALUE_ID_TIME_MIN_DOWN"},
    {987, "SETTING_TIME_VALUE_ID_TIME_AMPM_UP"},
    {988, "SETTING_TIME_VALUE_ID_TIME_AMPM_DOWN"},
    {989, "SETTING_TIME_VALUE_ID_TIME_GMT_UP"},
    {990, "SETTING_TIME_VALUE_ID_TIME_GMT_DOWN"},
    {991, "SETTING_TIME_VALUE_ID_TIME_DATE"},
    {992, "SETTING_TIME_VALUE_ID_TIME_TIME"},
    {1002, "SETTING_TIME_VALUE_ID_TIME_ALARM"},
    {1050, "SETTING_WARNING_ID_LDWS"},
    {1054, "SETTING_WARNING_ID_STOP_GO"},
    {1057, "SETTING_WARNING_ID_CALIBRATION"},
    {1058, "SETTING_WARNING_ID_SPEEDCAM"},
    {1062, "SETTING_WARNING_ID_BACK"},
    {1063, "SETTING_WARNING_ID_LIVE"},
    {1067, "SETTING_WARNING_ID_AUDIO"},
    {1071, "SETTING_WARNING_ID_DRIVE"},
    {1082, "SETTING_WARNING_ID_SPEAKER"},
    {1083, "SETTING_WARNING_ID_MOBILE_CAM"},
    {1084, "SETTING_WARNING_ID_SPEAKER_BACK"},
    {1085, "SETTING_WARNING_ID_SPEAKER_LIVE"},
    {1095, "SETTING_WARNING_VALUE_ID_SAVE"},
    {1096, "SETTING_WARNING_VALUE_ID_BACK"},
    {1098, "SETTING_WARNING_VALUE_ID_INIT"},
    {1105, "SETTING_WARNING_VALUE_ID_BONNET_UP"},
    {1106, "SETTING_WARNING_VALUE_ID_BONNET_DOWN"},
    {1108, "SETTING_WARNING_VALUE_ID_CENTER_LEFT"},
    {1109, "SETTING_WARNING_VALUE_ID_CENTER_RIGHT"},
    {1200, "SETTING_SYS_INFO_ID_INIT"},
    {1202, "SETTING_SYS_INFO_ID_LIVE"},
    {1203, "SETTING_SYS_INFO_ID_BACK"},
    {1206, "SETTING_SYS_INFO_ID_YES"},
    {1207, "SETTING_SYS_INFO_ID_NO"},
    {1216, "SETTING_SYS_INFO_ID_FORMAT_POPUP_YES"},
    {1217, "SETTING_SYS_INFO_ID_FORMAT_POPUP_NO"},
    {1400, "SETTING_SYSTEM_ID_BACK"},
    {1461, "SETTING_SYSTEM_ID_SECRET"},
    {1462, "SETTING_SYSTEM_ID_LIVE"},
    {1463, "SETTING_CAMERA_ID_BACK"},
    {1464, "SETTING_CAMERA_ID_LIVE"},
    {1465, "SETTING_CAMERA_ID_NIGHT_VISION"},
    {1466, "SETTING_CAMERA_ID_BITRATE"},
    {1467, "SETTING_CAMERA_ID_REAR_ALARM"},
    {1468, "SETTING_CAMERA_ID_ZOOM"},
    {1473, "SETTING_CAMERA_ID_REAR_FLIP"},
    {1480, "SETTING_CAMERA_ID_ANGLE"},
    {1481, "SETTING_CAMERA_ID_HDR"},
    {1482, "SETTING_CAMERA_ID_SUB"},
    {1483, "SETTING_CAMERA_ID_SUB_BACK"},
    {1484, "SETTING_CAMERA_ID_SUB_LIVE"},
    {1494, "SETTING_ANGLE_VALUE_ID_VEHICLE"},
    {1495, "SETTING_CAMERA_ID_SPEED"},
    {1497, "SETTING_CAMERA_ID_OSD_SPEED"},
    {1502, "SETTING_SECRET_CLEAR"},
    {1503, "SETTING_SECRET_0"},
    {1504, "SETTING_SECRET_1"},
    {1505, "SETTING_SECRET_2"},
    {1506, "SETTING_SECRET_3"},
    {1507, "SETTING_SECRET_4"},
    {1508, "SETTING_SECRET_5"},
    {1509, "SETTING_SECRET_6"},
    {1510, "SETTING_SECRET_7"},
    {1511, "SETTING_SECRET_8"},
    {1512, "SETTING_SECRET_9"},
    {1513, "SETTING_SECRET_OK"},
    {1514, "SETTING_SECRET_CANCEL"},
};

// The name of a handled release, or null for an id without an entry.
const char* EventName(int id)
{
    // A plain scan from the top, so the first row with the id decides the name. It runs once per
    // handled release, where the length of the table doesn't matter.
    for (const auto& e : kEventNames)
        if (e.id == id) return e.name;
    return nullptr;
}

const char* const kBanner = "++++++++++++++++++++++++++++++++++++++++++++++++++++++\n";

}  // namespace

// The rectangle 0, 0, 800, 480 is handed to the window builders, so pages, notices and wait
// windows share one area. No window is built here: m_window stays null until the first Show, which
// Reload reaches through MainMenuOn.
CSetting::CSetting(int id, const char* name, void* surface, void** fonts)
    : CScreenApp(id, name, surface, fonts, "BB_DEBUG_SETTING"), m_x(0), m_y(0), m_w(800), m_h(480), m_pageState(0),
      m_formatCard(0), m_liveKind(0), m_liveStopAction(0), m_horizon(0), m_bonnet(0), m_center(0), m_ldwsValue(0),
      m_window(nullptr), m_window2(nullptr), m_pm(0), m_timeChanged(0), m_settingChanged(0), m_secretStage(0),
      m_popupKind(-1), m_confirmOrigin(0), m_setupHelperMode(0), m_appInfo(GetBlackBoxAppInfo())
{
    memset(&m_editTime, 0, sizeof(m_editTime));
}

// Virtual dispatch no longer reaches a derived class from a destructor, and the qualified call
// says so openly. Running Exit a second time does no harm: the windows are null by then, and the
// save is skipped once both change marks are clear.
CSetting::~CSetting()
{
    CSetting::Exit();
}

// The pointers are nulled after the delete because Show and Exit delete through them again, and
// because the touch and timer handlers test m_window before using it.
void CSetting::DeleteWindows()
{
    delete m_window;
    m_window = nullptr;
    delete m_window2;
    m_window2 = nullptr;
}

// The windows were built with the former surface and fonts, so they are dropped rather than
// redrawn. Nothing is shown until a later call to Show, and touches in between find no window and
// return 0.
int CSetting::Reset(void* surface, void** fonts)
{
    CScreenApp::Reset(surface, fonts);
    DeleteWindows();
    return 1;
}

// Takes ownership of the window and frees the one before it. The caller builds the new window
// while the old one still exists, so a builder must not rely on the old one being gone. A null
// window leaves the screen without a page, and touches then return 0. m_window2 is not affected.
void CSetting::Show(CWindowBase* window)
{
    delete m_window;
    m_window = window;
    if (m_window == nullptr) return;
    m_window->DrawAll(0);
    m_window->Update();
}

// Only writes to the log, and has to run before Save, which clears the marks it prints. With
// withUpdateCount set, the value of IsSettingUpdate is added to the line.
void CSetting::ExitSaveBanner(int withUpdateCount)
{
    AppDebug(0, "%s", kBanner);
    if (withUpdateCount)
        AppDebug(0, " Setting Exit. Config file is not saved. Save.(%d,%d, %d) \n", m_settingChanged, m_timeChanged,
                 IsSettingUpdate());
    else
        AppDebug(0, " Setting Exit. Config file is not saved. Save.(%d,%d) \n", m_settingChanged, m_timeChanged);
    AppDebug(0, " (Setting is exit by app because of power off) \n");
    AppDebug(0, "%s", kBanner);
}

// Stops the three timers before the windows go, then writes out changes that nobody has saved yet.
// When LeaveForLive calls this, its own Save has already cleared both marks, so the file isn't
// written twice. The block below is for an exit that comes from elsewhere with changes still
// pending.
int CSetting::Exit()
{
    AppDebug(0, "Exit\n");
    m_exited = 1;
    KillTimer(GUI_TIMER_ID_SETTING_EXIT);
    KillTimer(GUI_TIMER_ID_SETTING_SYS_INFO_UPDATE);
    KillTimer(GUI_TIMER_ID_SETTING_POPUP_TIMEOUT);
    DeleteWindows();
    if (m_settingChanged || IsSettingUpdate() > 0) {
        ExitSaveBanner(0);
        Save();
        m_settingChanged = 0;
        m_timeChanged = 0;
    }
    return 1;
}

// Opens the screen afresh at the main menu: kdmain is told first, the exit timer starts, and
// question and refresh timers from an earlier visit are stopped. Only the screen's own marks are
// reset. A change still marked in the store keeps IsSettingUpdate above 0 and is written by the
// next Save.
int CSetting::Reload()
{
    AppDebug(0, "%s ------> Enter Setting Request.\n", m_name);
    GuiCommand(GUI_MSG_ID_UI_ENTER_SETTING);
    m_appInfo = GetBlackBoxAppInfo();
    KillTimer(GUI_TIMER_ID_SETTING_SYS_INFO_UPDATE);
    StartTimer(GUI_TIMER_ID_SETTING_EXIT, SETTING_EXIT_TIMEOUT_MS);
    KillTimer(GUI_TIMER_ID_SETTING_POPUP_TIMEOUT);
    m_timeChanged = 0;
    m_settingChanged = 0;
    MainMenuOn(0);
    m_liveKind = 0;
    // Cleared last, so the handlers accept input again only after the timers, the marks and the
    // page are set up.
    m_exited = 0;
    return 1;
}

void CSetting::DisplayOn(int) {}

// All three timers are stopped before control passes to the touch calibration. Otherwise the exit
// timer could run out meanwhile and send the user back to live.
void CSetting::TouchCalibrationValueOn()
{
    KillTimer(GUI_TIMER_ID_SETTING_EXIT);
    KillTimer(GUI_TIMER_ID_SETTING_SYS_INFO_UPDATE);
    KillTimer(GUI_TIMER_ID_SETTING_POPUP_TIMEOUT);
    GotoTouchCalibrationFromApp();
}

// The store's change mark is cleared with the screen's own: once saved and
// announced, the exit and the switch away have nothing left to announce.
void CSetting::Save()
{
    // Either mark is enough: the screen's own flag or the store's. m_timeChanged is not looked at,
    // so an edited clock alone doesn't write the file.
    if (!m_settingChanged && IsSettingUpdate() <= 0) return;
    // The file is written before kdmain is asked to load the settings; in the other order it could
    // read the old values.
    SettingSave(1);
    AppDebug(0, "%s ------> Setting Load Request.\n", m_name);
    GuiCommand(GUI_MSG_ID_UI_LOADSETTING_REQEUST);
    m_settingChanged = 0;
    ClearSettingUpdate();
}

// Shows the wait window only if this screen has noted a change. It has to be called before Save or
// GotoLive, because Save clears m_settingChanged and the window would then be skipped. The pause
// holds the window on the display before the caller goes on.
void CSetting::SaveWaitOn()
{
    if (!m_settingChanged && !m_timeChanged) return;
    Show(GuiComCreateSettingSaveWaitWnd(m_surface, m_fonts, m_x, m_y, m_w, m_h));
    GuiCommand(GUI_MSG_ID_UI_GUI_EFFECT_SOUND);
    GuiComSleep(1000);
}

// A force of 1 or more shows the window whatever the marks say, as the HDR switch does with
// SaveWaitOnReset(1). With 0 or less it appears only after a setting or time change.
void CSetting::SaveWaitOnReset(int force)
{
    if (force < 1 && !m_settingChanged && !m_timeChanged) return;
    Show(GuiComCreateSettingSystemInitWaitWnd(m_surface, m_fonts, m_x, m_y, m_w, m_h));
    GuiComSleep(1000);
}

void CSetting::GotoLive()
{
    LeaveForLive(0);
}

void CSetting::GotoLiveTimeout()
{
    LeaveForLive(1);
}

// The switch back follows kdmain's answer to the exit request.
void CSetting::LeaveForLive(int timeout)
{
    AppDebug(0, "GotoLive : %d, %d\n", m_timeChanged, m_settingChanged);
    // A running preview is switched off before the recorder is asked to resume. When the live-stop
    // event leads here, m_liveKind is already 0, so no second off request is sent.
    if (m_liveKind != 0) {
        AppDebug(0, "%s ------> Live Off Request.\n", m_name);
        GuiCommand(GUI_MSG_ID_UI_FRONT_LIVE_OFF);
        m_liveKind = 0;
    }
    // Saving comes before the exit request, so kdmain has been told to load the new settings by
    // the time it is asked to leave settings mode.
    Save();
    Show(timeout ? GuiComCreateSettingTimeoutWnd(m_surface, m_fonts, m_x, m_y, m_w, m_h)
                 : GuiComCreateRecordingStartWnd(m_surface, m_fonts, m_x, m_y, m_w, m_h));
    AppDebug(0, "%s ------> Record Start Request.\n", m_name);
    GuiParamCommand(GUI_MSG_ID_UI_EXIT_SETTING_REQUEST, 0);
    // Comes last because it deletes the window just shown and marks the screen as exited. Callers
    // must not touch m_window after GotoLive or GotoLiveTimeout.
    Exit();
}

// Leaves for the play list instead of live: no exit request is sent and Exit isn't called here.
// Pending changes are saved first, while this screen is still the current one.
void CSetting::GotoPlay()
{
    AppDebug(0, "GotoPlay : %d, %d\n", m_timeChanged, m_settingChanged);
    Save();
    PlayerFileScan(1);
    SetAppID(GUI_APP_PLAY_LIST);
}

void CSetting::MainMenuOn(int markChanged)
{
    // A zero leaves the mark as it is and doesn't clear it, so going back to the menu with
    // MainMenuOn(0) keeps earlier changes waiting for the next Save.
    if (markChanged) m_settingChanged = 1;
    Show(GuiComCreateSettingMainWnd(m_surface, m_fonts, m_x, m_y, m_w, m_h));
    m_pageState = SETTING_PAGE_MAIN;
}

void CSetting::SysInfoOn(int)
{
    // The page is also the way back from the reset question, whose No answer doesn't stop the
    // time-out timer itself. Left running, the timer would fire PopupTimeout over this page.
    KillTimer(GUI_TIMER_ID_SETTING_POPUP_TIMEOUT);
    Show(GuiComCreateSettingSystemInfoWnd(m_surface, m_fonts, m_x, m_y, m_w, m_h));
    m_pageState = SETTING_PAGE_SYS_INFO;
    m_exited = 0;
}

void CSetting::SysInfoValueOn(int unused)
{
    SysInfoOn(unused);
}

// ---- input ---------------------------------------------------------------------

int CSetting::onKeyEvent(KEY_MESSAGE message)
{
    if (Exited("onKeyEvent")) return 0;
    LogKey(message, 2);
    return 0;
}

int CSetting::onMouseEvent(MOUSE_MESSAGE message)
{
    if (Exited("onMouseEvent")) return 0;
    // A press gives feedback but starts no action. The control is acted on only when the release
    // returns its id.
    if (message.id == GUI_MSG_ID_UI_MOUSE_DOWN) {
        AppDebug(2, "MOUSE event : GUI_MSG_ID_UI_MOUSE_DOWN(%d, %d)\n", message.x, message.y);
        int hit = m_window != nullptr ? m_window->onMouseEvent(message) : 0;
        if (hit > 0)
            GuiComSleep(100);
        else
            SetNoObjectTouchSoundProtect(1);
        return hit;
    }
    if (message.id == GUI_MSG_ID_UI_MOUSE_UP) {
        AppDebug(2, "MOUSE event : GUI_MSG_ID_UI_MOUSE_UP(%d, %d)\n", message.x, message.y);
        // While a live preview runs the exit timer stays off.
        if (m_liveKind == 0) StartTimer(GUI_TIMER_ID_SETTING_EXIT, SETTING_EXIT_TIMEOUT_MS);
        // The window returns the id and has finished its own work before OnEvent runs. That order
        // matters, since OnEvent often replaces or deletes m_window, which would otherwise be
        // freed inside its own method. Nothing here uses the window after OnEvent.
        int event = m_window != nullptr ? m_window->onMouseEvent(message) : 0;
        if (event <= 0) return event;
        GuiComSleep(100);
        OnEvent(event);
        return event;
    }
    AppDebug(-1, "MOUSE event : Invalid MOUSE event - %ld\n", static_cast<long>(message.id));
    return 0;
}

// Turns a released control into an action. Tapping a row mostly changes a value held for the page
// (the Q27 getters and setters); the ValueSave methods are called when the page is left, and Save
// writes the file later. Main menu entries open their page with -1, while the ways back from a
// notice or question pass 0.
void CSetting::OnEvent(int id)
{
    const char* name = EventName(id);
    if (name == nullptr) {
        AppDebug(-1, "Event ID Error - %d event\n", id);
        return;
    }
    bool quiet = id == SETTING_ANGLE_VALUE_ID_VEHICLE || id == SETTING_CAMERA_ID_SPEED || id == SETTING_CAMERA_ID_HDR;
    // Worked out once, for both the log line and the case below. It looks at the park type now
    // chosen on the page, which may not be stored yet: with 2 chosen, low power mode, the tap is
    // logged as skipped and RecordValueOn isn't called.
    bool cutTimeRefused = id == SETTING_RECORD_ID_BAT_CUT_TIME && GetQ27RecordSetting(SETTING_EVENT_ID_PARK_TYPE) == 2;
    if (cutTimeRefused)
        AppDebug(0, "Event : SETTING_RECORD_ID_BAT_CUT_TIME. skip. low power mode\n");
    else if (!quiet)
        AppDebug(1, "Event : %s\n", name);

    switch (id) {
    case SETTINGMAIN_ID_RECORD:
        RecordOn(-1);
        break;
    case SETTINGMAIN_ID_WARNING:
        WarningOn(-1);
        break;
    case SETTINGMAIN_ID_MEMORY:
        MemoryOn(-1);
        break;
    case SETTINGMAIN_ID_INFO:
        SysInfoOn(0);
        break;
    case SETTINGMAIN_ID_RETURN:
    case SETTING_SYS_INFO_ID_LIVE:
        // The wait window comes first because GotoLive saves and so clears the mark that
        // SaveWaitOn tests. The other pages' live buttons that show this window keep the same
        // order.
        SaveWaitOn();
        GotoLive();
        break;
    case SETTINGMAIN_ID_PLAY:
        GotoPlay();
        break;
    case SETTINGMAIN_ID_CAMERA:
        CameraOn(-1);
        break;
    case SETTINGMAIN_ID_SETTING:
        SystemOn(-1);
        break;
    case SETTING_SYS_INFO_ID_BACK:
        MainMenuOn(0);
        break;

    // Camera page.
    case SETTING_CAMERA_ID_BITRATE:
    case SETTING_CAMERA_ID_REAR_ALARM:
    case SETTING_CAMERA_ID_ZOOM:
    case SETTING_CAMERA_ID_REAR_FLIP:
    case SETTING_CAMERA_ID_OSD_SPEED:
        CameraValueOn(id);
        break;
    // The vehicle and speed rows are saved at the tap itself, while rows such as zoom or rear flip
    // wait until the page is left.
    case SETTING_ANGLE_VALUE_ID_VEHICLE:
        CameraValueOn(id);
        CameraValueSave(id);
        // The refresh timer redraws the guide image only while the page state is the angle page,
        // so the state is set here after the value has changed.
        m_pageState = SETTING_PAGE_ANGLE;
        break;
    case SETTING_CAMERA_ID_SPEED:
        CameraValueOn(id);
        CameraValueSave(id);
        AppDebug(0, "SETTING_CAMERA_ID_SPEED\n");
        break;
    case SETTING_CAMERA_ID_HDR: {
        // The sensor mode changes only with a restart.
        CameraValueOn(id);
        // The restart ends this screen, so the other camera rows are saved now together with HDR.
        // Bitrate is left out: in this handler it is saved only after the user has agreed to
        // format the card.
        const int rows[] = {SETTING_CAMERA_ID_HDR,   SETTING_CAMERA_ID_REAR_ALARM,   SETTING_CAMERA_ID_ZOOM,
                            SETTING_CAMERA_ID_REAR_FLIP, SETTING_ANGLE_VALUE_ID_VEHICLE, SETTING_CAMERA_ID_SPEED,
                            SETTING_CAMERA_ID_OSD_SPEED};
        for (int row : rows) CameraValueSave(row);
        SaveWaitOnReset(1);
        // The file must be written before the reset request, or the new sensor mode would be lost
        // with the restart.
        Save();
        AppDebug(0, "%s ------> System Reset Request.\n", m_name);
        GuiCommand(GUI_MSG_ID_UI_SETTING_RESET_REQUEST);
        break;
    }
    case SETTING_CAMERA_ID_NIGHT_VISION:
        OpenNotice(SETTING_POPUP_NIGHT_VISION, GuiComCreateAutoNightvisionPopupWnd(m_surface, m_fonts, m_x, m_y, m_w, m_h));
        break;
    case SETTING_CAMERA_ID_BACK:
    case SETTING_CAMERA_ID_LIVE:
    case SETTING_CAMERA_ID_ANGLE: {
        // Compares the page's choice with the stored quality. If they differ, say 2 on the page
        // and 1 in the store, the format question opens and nothing is saved yet; its answer
        // decides. If they are equal, the other rows are saved and the page is left.
        if (GetQ27CameraSetting(SETTING_CAMERA_ID_BITRATE) != GetSettingValue(STORE_VIDEO_QUALITY)) {
            BitrateFormatConfirmValueOn();
            break;
        }
        CameraValueSave(SETTING_CAMERA_ID_REAR_ALARM);
        CameraValueSave(SETTING_CAMERA_ID_ZOOM);
        CameraValueSave(SETTING_CAMERA_ID_REAR_FLIP);
        // The angle page opens over a live preview. Only the three rows above are saved on this
        // way out; the ones below are saved when leaving by back or live.
        if (id == SETTING_CAMERA_ID_ANGLE) {
            m_exited = 0;
            SetupHelperLiveOn(0);
            break;
        }
        CameraValueSave(SETTING_ANGLE_VALUE_ID_VEHICLE);
        CameraValueSave(SETTING_CAMERA_ID_SPEED);
        CameraValueSave(SETTING_CAMERA_ID_OSD_SPEED);
        if (id == SETTING_CAMERA_ID_BACK) {
            MainMenuOn(0);
        } else {
            SaveWaitOn();
            GotoLive();
        }
        break;
    }
    case SETTING_CAMERA_ID_SUB:
        CameraSubOn(-1);
        break;
    case SETTING_CAMERA_ID_SUB_BACK:
        CameraValueSave(SETTING_CAMERA_ID_HDR);
        CameraOn(0);
        break;
    case SETTING_CAMERA_ID_SUB_LIVE:
        CameraValueSave(SETTING_CAMERA_ID_HDR);
        SaveWaitOn();
        GotoLive();
        break;
    case AUTO_NIGHTVISION_ID_OK:
    case LIVE_ZOOM_ID_OK:
    case REAR_MIRROR_ID_OK:
        CameraOn(0);
        break;
    // The question held up the save of the whole camera page, so all seven rows are saved here,
    // now including the bitrate. This happens before the format starts.
    case SETTING_RECORD_VALUE_ID_BITRATE_FORMAT_POPUP_ID_YES: {
        KillTimer(GUI_TIMER_ID_SETTING_POPUP_TIMEOUT);
        const int rows[] = {SETTING_CAMERA_ID_BITRATE,      SETTING_CAMERA_ID_REAR_ALARM, SETTING_CAMERA_ID_ZOOM,
                            SETTING_CAMERA_ID_REAR_FLIP,    SETTING_ANGLE_VALUE_ID_VEHICLE, SETTING_CAMERA_ID_SPEED,
                            SETTING_CAMERA_ID_OSD_SPEED};
        for (int row : rows) CameraValueSave(row);
        m_formatCard = 2;
        BitrateSDFormat();
        break;
    }
    case SETTING_RECORD_VALUE_ID_BITRATE_FORMAT_POPUP_ID_NO:
        KillTimer(GUI_TIMER_ID_SETTING_POPUP_TIMEOUT);
        // The page value returns to the stored quality. Without this, the two would still differ
        // and the next attempt to leave the page would ask again.
        SetQ27CameraSetting(SETTING_CAMERA_ID_BITRATE, GetSettingValue(STORE_VIDEO_QUALITY));
        CameraOn(0);
        break;

    // Record, park and event pages.
    case SETTING_RECORD_ID_BAT_CUT_TIME:
        if (!cutTimeRefused) RecordValueOn(id);
        break;
    case SETTING_RECORD_ID_BAT_CUT_VOLT:
    case SETTING_RECORD_ID_AUTOPARK:
    case SETTING_RECORD_ID_REAR_USE:
    case SETTING_RECORD_ID_DRIVEMODE:
    case SETTING_EVENT_ID_DRIVE_SENSE:
    case SETTING_EVENT_ID_PARK_SENSE:
    case SETTING_EVENT_ID_FRONT_MOTION_SENSE:
    case SETTING_EVENT_ID_REAR_MOTION_SENSE:
    case SETTING_EVENT_ID_PARK_TYPE:
        RecordValueOn(id);
        break;
    case SETTING_RECORD_ID_LIVE:
    case SETTING_RECORD_ID_BACK:
    case SETTING_RECORD_ID_PARK:
    case SETTING_RECORD_ID_SENSE:
        RecordLeave(id);
        break;
    case SETTING_RECORD_ID_PARK_LIVE:
    case SETTING_RECORD_ID_PARK_BACK:
        ParkLeave(id);
        break;
    // The record and park questions share the same two rows, drive mode and park type. Both are
    // saved whichever question was asked, so a change to the other one isn't left behind when the
    // card is formatted.
    case SETTING_RECORD_VALUE_ID_TIMELAPSE_POPUP_ID_YES:
        KillTimer(GUI_TIMER_ID_SETTING_POPUP_TIMEOUT);
        RecordValueSave(SETTING_RECORD_ID_DRIVEMODE);
        RecordValueSave(SETTING_EVENT_ID_PARK_TYPE);
        BitrateSDFormat();
        break;
    case SETTING_RECORD_VALUE_ID_PARK_TIMELAPSE_POPUP_ID_YES:
    case SETTING_RECORD_VALUE_ID_SLEEP_POPUP_ID_YES:
        KillTimer(GUI_TIMER_ID_SETTING_POPUP_TIMEOUT);
        RecordValueSave(SETTING_EVENT_ID_PARK_TYPE);
        RecordValueSave(SETTING_RECORD_ID_DRIVEMODE);
        BitrateSDFormat();
        break;
    case SETTING_RECORD_VALUE_ID_TIMELAPSE_POPUP_ID_NO:
    case SETTING_RECORD_VALUE_ID_PARK_TIMELAPSE_POPUP_ID_NO:
        KillTimer(GUI_TIMER_ID_SETTING_POPUP_TIMEOUT);
        RecordQuestionNo();
        break;
    case SETTING_RECORD_VALUE_ID_SLEEP_POPUP_ID_NO:
        KillTimer(GUI_TIMER_ID_SETTING_POPUP_TIMEOUT);
        // The park type is put back before the page is rebuilt, so that the page is drawn after
        // the refused choice is gone.
        RestoreParkType();
        RecordOn(0);
        break;
    case SETTING_EVENT_ID_LIVE:
    case SETTING_EVENT_ID_BACK:
        // Relies on the sense ids being consecutive: 630 to 633 gives four rows, drive, park,
        // front motion and rear motion. An id added between them would be saved too, and one moved
        // outside the range would be missed.
        for (int row = SETTING_EVENT_ID_DRIVE_SENSE; row <= SETTING_EVENT_ID_REAR_MOTION_SENSE; row++)
            RecordValueSave(row);
        if (id == SETTING_EVENT_ID_BACK) {
            RecordOn(0);
        } else {
            SaveWaitOn();
            GotoLive();
        }
        break;

    // System page.
    case SETTING_DISPLAY_ID_LCD_BRIGHT:
    case SETTING_DISPLAY_ID_LCD_OFF_TIME:
    case SETTING_DISPLAY_ID_DRIVE_SECURITY_LED:
    case SETTING_DISPLAY_ID_MENU_ALWAYSON:
        SystemValueOn(id);
        break;
    case LCD_OFF_1_ID_OK:
    case LCD_OFF_2_ID_OK:
        // Sets only the page's value. It reaches the store when the system page is left, or when
        // the time page is left for live.
        SetQ27SystemSetting(SETTING_DISPLAY_ID_LCD_OFF_TIME, id == LCD_OFF_2_ID_OK ? 1 : 2);
        KillTimer(GUI_TIMER_ID_SETTING_POPUP_TIMEOUT);
        SystemOn(0);
        break;
    case SETTING_TIME_ID_TIME_SET:
        TimeOn(-1, 0);
        break;
    case SETTING_SYSTEM_ID_SECRET:
        SystemValueOn(id);
        SecretStart(-1);
        break;
    case SETTING_SYSTEM_ID_BACK:
    case SETTING_SYSTEM_ID_LIVE: {
        const int rows[] = {SETTING_DISPLAY_ID_LCD_OFF_TIME, SETTING_DISPLAY_ID_LCD_BRIGHT,
                            SETTING_DISPLAY_ID_MENU_ALWAYSON, SETTING_DISPLAY_ID_DRIVE_SECURITY_LED,
                            SETTING_SYSTEM_ID_SECRET};
        for (int row : rows) SystemValueSave(row);
        if (id == SETTING_SYSTEM_ID_BACK) {
            MainMenuOn(0);
        } else {
            SaveWaitOn();
            GotoLive();
        }
        break;
    }

    // Memory page.
    case SETTING_MEMORY_ID_FORMAT:
        FormatConfirmValueOn();
        break;
    case SETTING_MEMORY_ID_ASSIGN_MEMMORY:
        MemoryValueOn(id);
        break;
    case SETTING_MEMORY_ID_LIVE:
    case SETTING_MEMORY_ID_BACK:
        if (GetQ27MemorySetting(id) != GetSettingValue(STORE_MEMORY_ASSIGN))
            AssignMemoryResetConfirmValueOn(id);
        else if (id == SETTING_MEMORY_ID_LIVE)
            GotoLive();
        else
            MainMenuOn(0);
        break;
    case FORMAT_POPUP_ID_YES:
        KillTimer(GUI_TIMER_ID_SETTING_POPUP_TIMEOUT);
        // The memory assignment chosen on the page goes into the store before the format, so
        // agreeing to a format also commits a choice still pending. SaveSettingValue is followed
        // by setting the mark by hand, so that Save has a reason to write the file.
        SaveSettingValue(STORE_MEMORY_ASSIGN, GetQ27MemorySetting(SETTING_MEMORY_ID_ASSIGN_MEMMORY));
        m_settingChanged = 1;
        m_formatCard = 2;
        SDFormat();
        break;
    case FORMAT_POPUP_ID_NO:
        KillTimer(GUI_TIMER_ID_SETTING_POPUP_TIMEOUT);
        MemoryOn(0);
        break;
    case SETTING_MEMORY_VALUE_ID_ASSIGN_MEMORY_RESET_POPUP_ID_YES:
        KillTimer(GUI_TIMER_ID_SETTING_POPUP_TIMEOUT);
        SaveSettingValue(STORE_MEMORY_ASSIGN, GetQ27MemorySetting(SETTING_MEMORY_ID_ASSIGN_MEMMORY));
        m_settingChanged = 1;
        m_formatCard = 2;
        AssignMemorySDFormat();
        break;
    case SETTING_MEMORY_VALUE_ID_ASSIGN_MEMORY_RESET_POPUP_ID_NO:
        KillTimer(GUI_TIMER_ID_SETTING_POPUP_TIMEOUT);
        // Refusing drops the pending choice: the stored assignment is copied back before the page
        // is drawn again.
        SetQ27MemorySetting(SETTING_MEMORY_ID_ASSIGN_MEMMORY, GetSettingValue(STORE_MEMORY_ASSIGN));
        MemoryOn(0);
        break;

    // Time page.
    case SETTING_TIME_ID_BACK:
        // Zone and summer time are stored before the clock is updated, and the clock is set only
        // if the user edited it. The changes stay marked and are written when the settings are
        // saved.
        SystemValueSave(SETTING_TIME_VALUE_ID_TIME_ZONE);
        SystemValueSave(SETTING_TIME_VALUE_ID_TIME_SUMMER_TIME);
        if (m_timeChanged) TimeSetSystemTimeUpdate();
        SystemOn(0);
        break;
    case SETTING_TIME_ID_LIVE: {
        // The time page is opened from the system page without saving that page's rows. Going back
        // returns to the system page, which saves them later, but leaving for live skips it, so
        // its five rows are saved here along with the two time rows.
        const int rows[] = {SETTING_DISPLAY_ID_LCD_OFF_TIME,    SETTING_DISPLAY_ID_LCD_BRIGHT,
                            SETTING_DISPLAY_ID_MENU_ALWAYSON,   SETTING_DISPLAY_ID_DRIVE_SECURITY_LED,
                            SETTING_SYSTEM_ID_SECRET,           SETTING_TIME_VALUE_ID_TIME_ZONE,
                            SETTING_TIME_VALUE_ID_TIME_SUMMER_TIME};
        for (int row : rows) SystemValueSave(row);
        if (m_timeChanged) TimeSetSystemTimeUpdate();
        SaveWaitOn();
        GotoLive();
        break;
    }
    case SETTING_TIME_VALUE_ID_TIME_SUMMER_TIME:
        SystemValueOn(id);
        break;
    case SETTING_TIME_VALUE_ID_TIME_DATE:
        // The second argument chooses what is edited, 1 for the date and 0 for the time. The page
        // first opens on the time.
        TimeOn(0, 1);
        break;
    case SETTING_TIME_VALUE_ID_TIME_TIME:
        TimeOn(0, 0);
        break;
    case SETTING_TIME_VALUE_ID_TIME_YEAR_UP:
    case SETTING_SYSTEM_ID_TIME_YEAR_DOWN:
    case SETTING_TIME_VALUE_ID_TIME_MONTH_UP:
    case SETTING_TIME_VALUE_ID_TIME_MONTH_DOWN:
    case SETTING_TIME_VALUE_ID_TIME_DAY_UP:
    case SETTING_TIME_VALUE_ID_TIME_DAY_DOWN:
    case SETTING_TIME_VALUE_ID_TIME_HOUR_UP:
    case SETTING_TIME_VALUE_ID_TIME_HOUR_DOWN:
    case SETTING_TIME_VALUE_ID_TIME_MIN_UP:
    case SETTING_TIME_VALUE_ID_TIME_MIN_DOWN:
    case SETTING_TIME_VALUE_ID_TIME_AMPM_UP:
    case SETTING_TIME_VALUE_ID_TIME_AMPM_DOWN:
    case SETTING_TIME_VALUE_ID_TIME_GMT_UP:
    case SETTING_TIME_VALUE_ID_TIME_GMT_DOWN:
        TimeValueUpdate(id);
        break;

    // Driver-assistance pages.
    case SETTING_WARNING_ID_LDWS:
    case SETTING_WARNING_ID_STOP_GO:
    case SETTING_WARNING_ID_SPEEDCAM:
    case SETTING_WARNING_ID_AUDIO:
    case SETTING_WARNING_ID_DRIVE:
    case SETTING_WARNING_ID_MOBILE_CAM:
    case SETTING_TIME_VALUE_ID_TIME_ALARM:
        WarningValueOn(id);
        break;
    case SETTING_WARNING_ID_BACK:
    case SETTING_WARNING_ID_LIVE: {
        const int rows[] = {SETTING_WARNING_ID_LDWS,    SETTING_WARNING_ID_STOP_GO,    SETTING_WARNING_ID_SPEEDCAM,
                            SETTING_WARNING_ID_AUDIO,   SETTING_WARNING_ID_DRIVE,      SETTING_WARNING_ID_MOBILE_CAM,
                            SETTING_TIME_VALUE_ID_TIME_ALARM};
        for (int row : rows) WarningValueSave(row);
        if (id == SETTING_WARNING_ID_BACK) {
            MainMenuOn(0);
        } else {
            SaveWaitOn();
            GotoLive();
        }
        break;
    }
    case SETTING_WARNING_ID_SPEAKER: {
        // Only the rows of the warning page itself are saved before the speaker page opens. Audio,
        // drive and alarm are saved when the speaker page is left by back or live.
        const int rows[] = {SETTING_WARNING_ID_LDWS, SETTING_WARNING_ID_STOP_GO, SETTING_WARNING_ID_SPEEDCAM,
                            SETTING_WARNING_ID_MOBILE_CAM};
        for (int row : rows) WarningValueSave(row);
        WarningSpeakerOn(0);
        break;
    }
    case SETTING_WARNING_ID_SPEAKER_BACK:
    case SETTING_WARNING_ID_SPEAKER_LIVE:
        WarningValueSave(SETTING_WARNING_ID_AUDIO);
        WarningValueSave(SETTING_WARNING_ID_DRIVE);
        WarningValueSave(SETTING_TIME_VALUE_ID_TIME_ALARM);
        if (id == SETTING_WARNING_ID_SPEAKER_BACK) {
            WarningOn(0);
        } else {
            SaveWaitOn();
            GotoLive();
        }
        break;
    case SETTING_WARNING_ID_CALIBRATION:
        WarningCalibrationLiveOn();
        break;
    case SETTING_WARNING_VALUE_ID_SAVE: {
        const int rows[] = {SETTING_WARNING_ID_LDWS,    SETTING_WARNING_ID_STOP_GO,    SETTING_WARNING_ID_SPEEDCAM,
                            SETTING_WARNING_ID_AUDIO,   SETTING_WARNING_ID_DRIVE,      SETTING_WARNING_ID_MOBILE_CAM,
                            SETTING_TIME_VALUE_ID_TIME_ALARM};
        for (int row : rows) WarningValueSave(row);
        WarningLinesSave();
        WarningCalibrationOnOff(2);
        break;
    }
    case SETTING_WARNING_VALUE_ID_BACK:
        // Back also keeps the moved lines. Unlike the save button, it doesn't save the seven
        // warning rows.
        WarningLinesSave();
        WarningCalibrationOnOff(1);
        break;
    case SETTING_WARNING_VALUE_ID_INIT:
    case SETTING_WARNING_VALUE_ID_BONNET_UP:
    case SETTING_WARNING_VALUE_ID_BONNET_DOWN:
    case SETTING_WARNING_VALUE_ID_CENTER_LEFT:
    case SETTING_WARNING_VALUE_ID_CENTER_RIGHT:
        WarningCalibrationMove(id);
        break;

    // Mounting-angle page.
    case SETTING_ANGLE_VALUE_ID_BACK:
        SetupHelperOnOff(0, 1);
        break;
    case SETTING_ANGLE_VALUE_ID_LIVE:
        SetupHelperOnOff(0, 2);
        break;
    case SETTING_ANGLE_VALUE_ID_GOTO_LIVE:
    case SETTING_ANGLE_VALUE_ID_GOTO_LIVE_BACK:
        // The wait window must precede Save, which clears the mark it depends on.
        SaveWaitOn();
        Save();
        SetupHelperGotoLive();
        break;

    // Factory reset.
    case SETTING_SYS_INFO_ID_INIT:
        SysInitConfirmOn();
        break;
    case SETTING_SYS_INFO_ID_YES: {
        // A reset that changes the recording layout needs the card formatted.
        const int formatIds[] = {STORE_VIDEO_QUALITY, STORE_MEMORY_ASSIGN, STORE_DRIVE_RECORD_TYPE,
                                 STORE_PARK_LOW_POWER, STORE_PARK_RECORD_TYPE};
        bool needsFormat = false;
        for (int store : formatIds)
            if (GetSettingValue(store) != GetSettingDefaultValue(store)) needsFormat = true;
        if (needsFormat)
            SysInitFormatConfirmValueOn();
        else
            SysInit();
        break;
    }
    case SETTING_SYS_INFO_ID_NO:
        SysInfoOn(0);
        break;
    case SETTING_SYS_INFO_ID_FORMAT_POPUP_YES: {
        KillTimer(GUI_TIMER_ID_SETTING_POPUP_TIMEOUT);
        // The network time zone is read before the defaults are made and written back after them,
        // so it outlives the reset. Reading it later would return whatever the defaults had put
        // there.
        int netTimeZone = GetNetTimeZoneSettingValue();
        MakeDefaultSetting();
        SetSetuphelperCounter(0);
        SetNetTimeZoneSettingValue(netTimeZone);
        // Marks the store as changed, which is what makes a later Save or Exit write the defaults
        // to the file; m_settingChanged isn't set on this path.
        SetSettingUpdate();
        m_formatCard = 2;
        SysInitSDFormat();
        break;
    }
    case SETTING_SYS_INFO_ID_FORMAT_POPUP_NO:
        KillTimer(GUI_TIMER_ID_SETTING_POPUP_TIMEOUT);
        SysInfoOn(0);
        break;

    default:
        // The passcode keypad.
        if (id >= 1502 && id <= 1514) SecretKey(id);
        break;
    }
}

int CSetting::onTimerEvent(TIMER_MESSAGE message)
{
    if (Exited("onTimerEvent")) return 0;
    switch (message.id) {
    case GUI_TIMER_ID_SETTING_EXIT:
        AppDebug(1, "TIMER event : GUI_TIMER_ID_SETTING_EXIT\n");
        // An idle user leaves the same way as with the live button, pending changes included; only
        // the last window shown differs.
        SaveWaitOn();
        GotoLiveTimeout();
        break;
    case GUI_TIMER_ID_SETTING_SYS_INFO_UPDATE:
        AppDebug(4, "TIMER event : GUI_TIMER_ID_SETTING_SYS_INFO_UPDATE\n");
        // Redraws just the guide image, not the whole page. A tick on another page does nothing,
        // and the null test covers the time after Reset has dropped the window.
        if (m_pageState == SETTING_PAGE_ANGLE && m_window != nullptr) m_window->Update(QW_KIND_IMAGE, SETTING_ANGLE_VALUE_ID_GUIDE, 1);
        break;
    case GUI_TIMER_ID_SETTING_POPUP_TIMEOUT:
        AppDebug(1, "TIMER event : GUI_TIMER_ID_SETTING_POPUP_TIMEOUT\n");
        PopupTimeout();
        break;
    default:
        LogUnusedTimer(message);
        break;
    }
    return 1;
}

int CSetting::onUserEvent(USER_MESSAGE message)
{
    if (Exited("onUserEvent")) return 0;
    const char* name = GuiUiEventName(message.id);
    switch (message.id) {
    case GUI_MSG_ID_UI_RECORD_LIVE_START:
        AppDebug(2, "USER event : %s\n", name);
        // The preview pages are drawn only when kdmain reports that the live picture has started.
        // m_liveKind remembers which one asked: 2 for the mounting angle, 1 for the warning
        // calibration. With 0 nobody here asked, and the event is only logged.
        if (m_liveKind == 2)
            SetupHelperOn();
        else if (m_liveKind == 1)
            WarningCalibrationOn();
        break;
    case GUI_MSG_ID_UI_RECORD_LIVE_STOP:
        AppDebug(2, "USER event : %s\n", name);
        if (m_liveKind != 0) {
            // Cleared first, so that GotoLive below doesn't request another live stop. The exit
            // timer, which releases leave off during a preview, starts again here.
            m_liveKind = 0;
            StartTimer(GUI_TIMER_ID_SETTING_EXIT, SETTING_EXIT_TIMEOUT_MS);
            // The action is copied and cleared before it is used, so it counts for one stop only.
            // A 2 goes on to the live screen; other values leave the page as it is.
            int action = m_liveStopAction;
            m_liveStopAction = 0;
            if (action == 2) {
                SaveWaitOn();
                GotoLive();
            }
        }
        break;
    case GUI_MSG_ID_UI_EXIT_SETTING:
        AppDebug(2, "USER event : %s\n", name);
        // kdmain ends settings mode (a power-off): keep what was changed.
        if (m_settingChanged || IsSettingUpdate() > 0) {
            // Logged before Save while the marks still show what was pending. Unlike Exit, this
            // branch leaves the windows and timers alone.
            ExitSaveBanner(1);
            Save();
            m_settingChanged = 0;
            m_timeChanged = 0;
        }
        break;
    // These events need no action while the settings are open. They are listed so that they are
    // logged under their names and don't fall into the error line for unused events.
    case GUI_MSG_ID_UI_SD_INSERT:
    case GUI_MSG_ID_UI_SD_REMOVE:
    case GUI_MSG_ID_UI_TEMP_CLEAR:
    case GUI_MSG_ID_UI_TEMP_LCD_OFF:
    case GUI_MSG_ID_UI_TEMP_POWER_OFF:
    case GUI_MSG_ID_UI_BATTERY_LOW_VOLTAGE:
    case GUI_MSG_ID_UI_GPS_CONNECT:
    case GUI_MSG_ID_UI_GPS_DISCONNECT:
    case GUI_MSG_ID_UI_GPS_RECEIVE_OK:
    case GUI_MSG_ID_UI_GPS_TIME_SYNC:
    case GUI_MSG_ID_UI_RECORD_DRIVE_START:
    case GUI_MSG_ID_UI_RECORD_DRIVE_STOP:
    case GUI_MSG_ID_UI_RECORD_PARK_START:
    case GUI_MSG_ID_UI_RECORD_PARK_STOP:
    case GUI_MSG_ID_UI_EVENT_LDWS_LEFT:
    case GUI_MSG_ID_UI_EVENT_LDWS_RIGHT:
    case GUI_MSG_ID_UI_EVENT_LDWS_END:
    case GUI_MSG_ID_UI_EVENT_FCWS:
    case GUI_MSG_ID_UI_EVENT_FCWS_END:
    case GUI_MSG_ID_UI_EVENT_STOP_GO:
    case GUI_MSG_ID_UI_EVENT_STOP_GO_END:
    case GUI_MSG_ID_UI_EVENT_GSENSOR_START:
    case GUI_MSG_ID_UI_EVENT_GSENSOR_END:
    case GUI_MSG_ID_UI_EVENT_MOTION_START:
    case GUI_MSG_ID_UI_EVENT_MOTION_END:
    case GUI_MSG_ID_UI_EVENT_MANUAL_START:
    case GUI_MSG_ID_UI_EVENT_MANUAL_END:
    case GUI_MSG_ID_UI_EVENT_SNAPSHOT_START:
    case GUI_MSG_ID_UI_EVENT_SNAPSHOT_END:
        AppDebug(2, "USER event : %s\n", name);
        break;
    default:
        AppDebug(-1, "USER event : Not used USER event - %ld\n", static_cast<long>(message.id));
        break;
    }
    return 1;
}
