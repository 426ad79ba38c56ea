// The live screen follows kdmain's notices (recording, events, ADAS
// warnings, GPS, temperature, sensors, the speed-camera box) and runs its
// own timers: the status refresh, the menu hide, the parking notice, the
// hourly announcement, the driving-time notices and the setup question.
#include <cstdio>
#include <cstring>

#include "board.h"
#include "clock_service.h"
#include "gui.h"
#include "gui_ipc.h"
#include "gui_msg.h"
#include "guiapi.h"
#include "live_overlay.h"
#include "placeholder_wnd.h"
#include "popup.h"
#include "recording.h"
#include "settings_getters.h"
#include "timer_service.h"

namespace {

// Holds one six-digit year and month. SpeedCamUpdateDate writes it when StartSystemNoti opens the
// update popup (427), and reads it back to tell whether that already happened in a given month.
const char* const kSpeedcamUpdateFile = "/mnt/userdata/speedcam_update.txt";

// Names of the screen events the live screen takes that the framework's
// table leaves out, for its log lines.
#define N(id) {id, #id}
// EventName turns to this table second, so an id needs a row only if the framework has no name for
// it. N builds the row from one identifier, number and text together. 418 is given by hand because
// the code handles it as a bare number too.
const struct {
    int id;
    const char* name;
} kEventNames[] = {
    N(GUI_MSG_ID_UI_RE_CALIBRATION),
    N(GUI_MSG_ID_UI_TEMP_AUTO_LCD_OFF_ENABLE),
    N(GUI_MSG_ID_UI_TEMP_AUTO_LCD_OFF_DISABLE),
    N(GUI_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_DISAPPEAR),
    N(GUI_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_BLINK),
    N(GUI_MSG_ID_UI_REAR_GEAR_ON),
    N(GUI_MSG_ID_UI_REAR_GEAR_OFF),
    N(GUI_MSG_ID_UI_EVENT_RCWS),
    N(GUI_MSG_ID_UI_EVENT_RCWS_END),
    N(GUI_MSG_ID_UI_EVENT_PD_FRONT),
    N(GUI_MSG_ID_UI_EVENT_PD_REAR),
    N(GUI_MSG_ID_UI_EVENT_PD_END),
    N(GUI_MSG_ID_UI_FRONT_SENSOR_ERROR),
    N(GUI_MSG_ID_UI_REAR_SENSOR_ERROR),
    N(GUI_MSG_ID_UI_NO_REAR_CAMERA),
    {418, "GUI_MSG_ID_UI_WIFI_DISCONNECTED"},
};
#undef N

// Gives a printable name for an id: the framework's table first, then kEventNames, then a fixed
// placeholder. The result is never null, so callers can pass it straight to %s.
const char* EventName(int id)
{
    const char* name = GuiUiEventName(id);
    if (name != nullptr) return name;
    for (const auto& n : kEventNames)
        if (n.id == id) return n.name;
    return "GUI_MSG_ID_UI_?";
}

}  // namespace

// Tells whether the live picture with its icons is what the user sees, so that an icon may be
// drawn over it. The live-menu step counts only while m_liveMenuOn is above 0, which LiveMenuOn
// sets to kind + 1 and LiveMenuOff clears. Pages, questions, the screen saver and the dark screen
// give 0.
int CRecording::LiveViewVisible() const
{
    switch (m_uiStatus) {
    case LIVE_GUI_STEP_LIVE:
    case LIVE_GUI_STEP_WARNING_NOTI:
    case LIVE_GUI_STEP_CO2_WARNING_NOTI:
    case LIVE_GUI_STEP_LIVEMENU_WARNING_NOTI:
    case 23:
    case LIVE_GUI_STEP_SPEEDCAM_SHOW:
        return 1;
    case LIVE_GUI_STEP_LIVEMENU:
        return m_liveMenuOn > 0;
    default:
        return 0;
    }
}

// Common path of the GPS notices: 0 is disconnected, 1 connected, 2 receiving. The state is stored
// before the visibility test, because the hourly announcement in OnAliveTick and the voltage item
// of the bar read it whatever was on the screen when it changed. Drawing is left out while parked
// or when the live view is covered.
void CRecording::GpsEvent(int id, int state, bool drawWarningIcon)
{
    AppDebug(0, "USER event : %s. status:%d, on:%d\n", EventName(id), m_uiStatus, m_liveMenuOn);
    m_gpsStatus = state;
    if (m_parkMode || !LiveViewVisible()) return;
    GuiComLiveGPSIcon();
    if (drawWarningIcon) DisplayIconWarning(m_adasOn, 1);
}

// Entry point for kdmain's notices. Returns 1 for an id the switch knows, even if the current mode
// makes it do nothing, and 0 for an unknown id or once the screen has exited. Most screen changes
// are gated by drive, since the parking mode keeps warnings, notices and the speed-camera box off
// the display.
int CRecording::onUserEvent(USER_MESSAGE message)
{
    if (m_exited > 0) {
        AppDebug(-1, "onUserEvent. Already exit. Skip\n");
        return 0;
    }
    // Cleared with each notice and set again just by MODE_CHANGE, so the flag lasts no longer than
    // until the next notice arrives.
    m_modeChange = 0;
    const int id = message.id;
    const char* name = EventName(id);
    bool drive = !m_parkMode;
    switch (id) {
    case GUI_MSG_ID_UI_SD_INSERT:
    case GUI_MSG_ID_UI_SD_REMOVE:
    case GUI_MSG_ID_UI_BATTERY_LOW_VOLTAGE:
    case GUI_MSG_ID_UI_GPS_TIME_SYNC:
    case GUI_MSG_ID_UI_REAR_GEAR_ON:
    case GUI_MSG_ID_UI_REAR_GEAR_OFF:
    case 418:
        AppDebug(2, "USER event : %s\n", name);
        break;
    case GUI_MSG_ID_UI_RE_CALIBRATION:
        AppDebug(2, "USER event : %s\n", name);
        // TouchOn starts the stop-first handshake, so the calibration screen opens later, when the
        // record-stop notice reaches StopRecord.
        if (drive) TouchOn();
        break;
    case GUI_MSG_ID_UI_TEMP_CLEAR:
        AppDebug(2, "USER event : %s\n", name);
        // Undoes what TEMP_LCD_OFF overrode while driving: the off time and the saver type are
        // read from the settings again and the display is turned on. With m_lcdAlwaysOnTest set
        // the off time becomes 0 instead. While parked those fields were not overridden, so
        // clearing the status is enough.
        if (drive) {
            m_lcdOffTime = m_lcdAlwaysOnTest ? 0 : GetLcdOffTimeDurationValue(0);
            m_lcdOffTimeCopy = m_lcdOffTime;
            m_saverType = GetScreenSaverTypeValue();
            m_tempStatus = 0;
            DisplayOn(0);
        } else {
            m_tempStatus = 0;
        }
        break;
    case GUI_MSG_ID_UI_TEMP_LCD_OFF:
        AppDebug(2, "USER event : %s\n", name);
        // Parked, the display just goes dark. Driving, the saver type is also set to 0, so that
        // OnLiveMenuHide later picks the dark screen over the saver, and the off time is forced to
        // 60000. With m_lcdAlwaysOnTest set a driving unit ignores the notice and m_tempStatus
        // stays as it was.
        if (!drive) {
            m_tempStatus = 1;
            DisplayOff(0);
        } else if (!m_lcdAlwaysOnTest) {
            m_saverType = 0;
            m_lcdOffTime = m_lcdOffTimeCopy = 60000;
            m_tempStatus = 1;
            DisplayOff(0);
        }
        break;
    case GUI_MSG_ID_UI_TEMP_POWER_OFF:
        AppDebug(2, "USER event : %s\n", name);
        // Only the status is recorded here; the display is left alone.
        m_tempStatus = 4;
        break;
    case GUI_MSG_ID_UI_TEMP_AUTO_LCD_OFF_ENABLE:
    case GUI_MSG_ID_UI_TEMP_AUTO_LCD_OFF_DISABLE:
        AppDebug(0, "USER event : %s\n", name);
        AutoLCDOffEvent(id == GUI_MSG_ID_UI_TEMP_AUTO_LCD_OFF_ENABLE);
        break;
    case GUI_MSG_ID_UI_GPS_CONNECT:
        GpsEvent(id, 1, true);
        break;
    case GUI_MSG_ID_UI_GPS_DISCONNECT:
        GpsEvent(id, 0, true);
        break;
    case GUI_MSG_ID_UI_GPS_RECEIVE_OK:
        GpsEvent(id, 2, false);
        break;
    case GUI_MSG_ID_UI_GPS_ACTIVATE:
        AppDebug(2, "USER event : GUI_MSG_ID_UI_GPS_ACTIVATE(%d)\n", message.param1);
        m_gpsActivated = 1;
        if (LiveViewVisible()) DisplayIconWarning(m_adasOn, 1);
        break;
    case GUI_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_SHOW:
        AppDebug(4, "USER event : GUI_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_SHOW - %d %d %d %d\n", message.param1,
                 message.param2, message.param3, message.param4);
        // The parameters are limit, speed, kind and distance, in that order. The speed is merely
        // logged, since StoreSpeedCam takes the current speed from m_appInfo.
        if (drive) ShowSpeedCamMessage(message.param1, message.param2, message.param3, message.param4);
        break;
    case GUI_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_UPDATE:
        AppDebug(4, "USER event : GUI_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_UPDATE - %d %d %d %d\n", message.param1,
                 message.param2, message.param3, message.param4);
        if (drive) UpdateSpeedCamMessage(message.param1, message.param2, message.param3, message.param4);
        break;
    case GUI_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_DISAPPEAR:
        AppDebug(4, "USER event : %s\n", name);
        if (drive) DisappearSpeedCamMessage(2);
        break;
    case GUI_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_BLINK:
        AppDebug(4, "USER event : %s\n", name);
        // The step is tested first because DisappearSpeedCamMessage wipes m_speedCam before it
        // looks at the status. Without the test a blink notice would erase the data that
        // ShowSpeedCamMessage stored for the screen saver.
        if (drive && m_uiStatus == LIVE_GUI_STEP_SPEEDCAM_SHOW) DisappearSpeedCamMessage(3);
        break;
    case GUI_MSG_ID_UI_RECORD_DRIVE_START:
        AppDebug(0, "%s ------> %s Started.\n", m_name, "DRIVE");
        break;
    case GUI_MSG_ID_UI_RECORD_PARK_START:
        AppDebug(0, "%s ------> %s Started.\n", m_name, "PARK");
        break;
    case GUI_MSG_ID_UI_RECORD_DRIVE_STOP:
        AppDebug(2, "USER event : %s\n", name);
        // This is the second half of the handshake: StopRecord looks at the step that RecordStopOn
        // left in m_uiStatus and opens the screen that was asked for.
        StopRecord(0);
        break;
    case GUI_MSG_ID_UI_RECORD_PARK_STOP:
        AppDebug(2, "USER event : %s\n", name);
        StopRecord(1);
        break;
    case GUI_MSG_ID_UI_MODE_CHANGE:
        AppDebug(2, "USER event : %s\n", name);
        // The first two calls end in LiveMenuBack, which leaves the step at live or live menu. The
        // two Clear calls then find no question on the screen and just stop their timers and free
        // their windows, without redrawing again.
        m_modeChange = 1;
        StopSystemNoti(2);
        StopParkEventNoti(2);
        ClearPlayWait(0);
        ClearSettingWait(0);
        break;
    case GUI_MSG_ID_UI_EVENT_LDWS_LEFT:
    case GUI_MSG_ID_UI_EVENT_LDWS_RIGHT:
    case GUI_MSG_ID_UI_EVENT_FCWS:
    case GUI_MSG_ID_UI_EVENT_STOP_GO:
    case GUI_MSG_ID_UI_EVENT_RCWS:
    case GUI_MSG_ID_UI_EVENT_PD_FRONT:
    case GUI_MSG_ID_UI_EVENT_PD_REAR:
        AppDebug(2, "USER event : %s\n", name);
        // StartWarning decides by the user's settings and the current screen whether anything is
        // shown.
        if (drive) StartWarning(id);
        break;
    case GUI_MSG_ID_UI_EVENT_LDWS_END:
    case GUI_MSG_ID_UI_EVENT_FCWS_END:
    case GUI_MSG_ID_UI_EVENT_STOP_GO_END:
    case GUI_MSG_ID_UI_EVENT_RCWS_END:
    case GUI_MSG_ID_UI_EVENT_PD_END:
        AppDebug(2, "USER event : %s\n", name);
        if (drive) StopWarning(2);
        break;
    case GUI_MSG_ID_UI_EVENT_GSENSOR_START:
    case GUI_MSG_ID_UI_EVENT_MOTION_START:
    case GUI_MSG_ID_UI_EVENT_MANUAL_START:
    case GUI_MSG_ID_UI_EVENT_SNAPSHOT_START:
        AppDebug(2, "USER event : %s\n", name);
        // Turns the notice into a kind from 1 to 4: G-sensor, motion, manual, snapshot. It counts
        // on the start ids lying three apart in that order: an id 6 above the G-sensor one gives 1
        // + 6 / 3 = 3, manual. Renumbering the ids would break it without a compile error.
        EventStart(1 + (id - GUI_MSG_ID_UI_EVENT_GSENSOR_START) / 3);
        break;
    case GUI_MSG_ID_UI_EVENT_GSENSOR_END:
    case GUI_MSG_ID_UI_EVENT_MOTION_END:
    case GUI_MSG_ID_UI_EVENT_MANUAL_END:
    case GUI_MSG_ID_UI_EVENT_SNAPSHOT_END:
        AppDebug(2, "USER event : %s\n", name);
        // Same arithmetic as for the starts, counted from the G-sensor end id, so a start and its
        // end yield the same kind.
        EventStop(1 + (id - GUI_MSG_ID_UI_EVENT_GSENSOR_END) / 3);
        break;
    case GUI_MSG_ID_UI_MENU_ON:
        AppDebug(2, "USER event : GUI_MSG_ID_UI_MENU_ON\n");
        MainMenuOn();
        break;
    case GUI_MSG_ID_UI_FRONT_SENSOR_ERROR:
    case GUI_MSG_ID_UI_REAR_SENSOR_ERROR:
    case GUI_MSG_ID_UI_NO_REAR_CAMERA:
        AppDebug(2, "USER event : %s\n", name);
        if (drive) StartSystemNoti(id);
        break;
    default:
        AppDebug(-1, "USER event : Not used USER event - %ld\n", static_cast<long>(id));
        return 0;
    }
    return 1;
}

// ---- events ----------------------------------------------------------------------------

void CRecording::EventStart(int kind)
{
    // Records what kdmain has begun. m_recordIcon takes 1 for a G-sensor event while driving, 3
    // for one while parked, 4 for motion, 5 for manual and 6 for a snapshot; EventStop puts back 0
    // for driving or 2 for parking.
    switch (kind) {
    case 1:
        AppDebug(0, "%s(ui:%d, menu:%d) ------> %s GSENSOR Started.\n", m_name, m_uiStatus, m_liveMenuOn, ModeName());
        m_eventType = 1;
        m_recordIcon = m_parkMode ? 3 : 1;
        break;
    case 2:
        AppDebug(0, "%s(ui:%d, menu:%d) ------> MOTION Started.\n", m_name, m_uiStatus, m_liveMenuOn);
        m_eventType = 2;
        m_recordIcon = 4;
        break;
    case 3:
        AppDebug(0, "%s(ui:%d, menu:%d) ------> MANUAL Started.\n", m_name, m_uiStatus, m_liveMenuOn);
        m_eventType = 3;
        m_recordIcon = 5;
        if (m_parkMode) return;
        break;
    case 4:
        AppDebug(0, "%s(ui:%d, menu:%d) ------> SNAPSHOT Started.\n", m_name, m_uiStatus, m_liveMenuOn);
        // A snapshot has its own flag and leaves m_eventType alone, because it can be taken during
        // a running event. EventStop relies on this to bring back the icon of that event.
        m_snapshot = 1;
        m_recordIcon = 6;
        break;
    default:
        AppDebug(-1, "EventStart type error:%d\n", kind);
        return;
    }
    // While parked the state is kept but nothing is redrawn.
    if (m_parkMode) return;
    // Pairs with TempAutoLCDOff(1) in EventStop; both leave out manual events, so the condition
    // has to stay the same in the two places.
    if (kind != 3) TempAutoLCDOffRefresh(2);
    EventRedraw(false, kind);
}

// Counterpart of EventStart. It clears the state of the kind that ended, works out the icon that
// now applies and redraws. An unknown kind returns before the icon is touched.
void CRecording::EventStop(int kind)
{
    switch (kind) {
    case 1:
        AppDebug(0, "%s(ui:%d, menu:%d) ------> %s GSENSOR Stopped.\n", m_name, m_uiStatus, m_liveMenuOn, ModeName());
        m_eventType = 0;
        break;
    case 2:
        AppDebug(0, "%s(ui:%d, menu:%d) ------> MOTION Stopped.\n", m_name, m_uiStatus, m_liveMenuOn);
        m_eventType = 0;
        break;
    case 3:
        AppDebug(0, "%s(ui:%d, menu:%d) ------> MANUAL Stopped.\n", m_name, m_uiStatus, m_liveMenuOn);
        m_eventType = 0;
        break;
    case 4:
        AppDebug(0, "%s(ui:%d, menu:%d) ------> SNAPSHOT Stopped.\n", m_name, m_uiStatus, m_liveMenuOn);
        m_snapshot = 0;
        break;
    default:
        AppDebug(-1, "EventStop type error:%d\n", kind);
        return;
    }
    // Icon 2 is the idle icon of the parking mode, and 0 below that of the driving mode.
    if (m_parkMode) {
        m_recordIcon = 2;
        return;
    }
    m_recordIcon = 0;
    if (kind != 3) TempAutoLCDOff(1);
    // The end of a snapshot uncovers the event it was taken in. Example: a manual recording sets
    // m_eventType 3 and icon 5, a snapshot changes the icon to 6, and its end sets 0 and then 5
    // again, since m_eventType is still 3.
    if (kind == 4) {
        if (m_eventType == 2)
            m_recordIcon = 4;
        else if (m_eventType == 3)
            m_recordIcon = 5;
        else if (m_eventType == 1)
            m_recordIcon = 1;
    }
    EventRedraw(true, kind);
}

// What an event's start or end redraws, by what is on the screen.
void CRecording::EventRedraw(bool stopping, int kind)
{
    // m_returnStatus means something just for the question steps below, where it names the screen
    // the question was opened from.
    bool fromSaver = m_returnStatus == LIVE_GUI_STEP_SCREEN_SAVER;
    switch (m_uiStatus) {
    case LIVE_GUI_STEP_LIVEMENU:
    case LIVE_GUI_STEP_LIVEMENU_WARNING_NOTI:
        LiveMenuUpdate();
        break;
    case LIVE_GUI_STEP_SPEEDCAM_SHOW:
        // The box can be up with or without the bar. LiveMenuUpdate does not change m_uiStatus, so
        // the step remains that of the speed-camera box.
        if (m_liveMenuOn) LiveMenuUpdate();
        break;
    case LIVE_GUI_STEP_SCREEN_SAVER:
    case LIVE_GUI_STEP_SAVER_WARNING_NOTI:
        GuiComLiveScreenSaverUpdate();
        break;
    case LIVE_GUI_STEP_PLAY_WAIT:
    case LIVE_GUI_STEP_SETTING_WAIT:
    case LIVE_GUI_STEP_SETUPHELPER_REGISTER_WAIT:
        // A question covers another screen. If that is the saver, the saver's icons are refreshed
        // under it. If it is the bar and a manual recording has just ended, the question is
        // dropped and the bar is built anew.
        if (fromSaver) {
            GuiComLiveScreenSaverUpdate();
        } else if (stopping && kind == 3 && m_returnStatus == LIVE_GUI_STEP_LIVEMENU) {
            // Answer -1 stops the timer and frees the window without acting on the question, so
            // that LiveMenuOn below is the one place that picks the next screen.
            if (m_uiStatus == LIVE_GUI_STEP_PLAY_WAIT) ClearPlayWait(-1);
            if (m_uiStatus == LIVE_GUI_STEP_SETTING_WAIT) ClearSettingWait(-1);
            LiveMenuOn(0, 1);
        }
        break;
    case LIVE_GUI_STEP_SYSTEM_ERROR_NOTI:
        if (stopping && kind == 3) StopSystemNoti(0);
        break;
    default:
        break;
    }
}

// ---- ADAS warnings -----------------------------------------------------------------------

void CRecording::StartWarning(int id)
{
    // Shows an ADAS warning if its setting is on and the current screen allows it. Each id is
    // mapped to its setting first: 271 and 272 share 65, so one switch governs both. An id without
    // a mapping keeps -1 and is dropped, as is one whose setting is 0 or less.
    int setting = -1;
    if (id == 271 || id == 272) setting = 65;
    if (id == 274) setting = 67;
    if (id == 276) setting = 66;
    if (id == 278) setting = 85;
    if (setting < 0 || GetAdasTypeValue(setting) <= 0) return;
    int step = m_uiStatus;
    // The speed-camera box keeps the screen and carries the warning inside itself. m_warningType
    // stays 0 in this case, which is why StopWarning goes on working even when it finds no warning
    // of its own.
    if (step == LIVE_GUI_STEP_SPEEDCAM_SHOW) {
        AppDebug(0, "[SPEEDCAM V2] ADAS ON type:%d\n", id);
        m_speedCam.warning = id;
        RefreshSpeedCamMessage();
        return;
    }
    // Warnings may appear on the live view, the bar, the plain saver or over another warning.
    // Menus, questions, notices and the dark screen are not interrupted; the warning is logged and
    // lost, not kept for later.
    if (step != LIVE_GUI_STEP_LIVE && step != LIVE_GUI_STEP_LIVEMENU && step != LIVE_GUI_STEP_SCREEN_SAVER &&
        step != LIVE_GUI_STEP_WARNING_NOTI) {
        AppDebug(-1, "ADAS Warning display is skip. display mode is live.(%d)\n", step);
        return;
    }
    // Taken before the calls below, because LiveMenuOn rewrites m_uiStatus. With a permanent bar
    // the step becomes LIVEMENU here, so the warning is then shown together with the bar.
    bool saver = step == LIVE_GUI_STEP_SCREEN_SAVER;
    if (!saver && m_menuAlwaysOn) LiveMenuOn(0, 0);
    // Mode 0 clears the other notices without choosing a screen, since this method sets the step
    // itself.
    StopSystemNoti(0);
    StopParkEventNoti(0);
    DisappearSpeedCamMessage(0);
    KillTimer(GUI_TIMER_ID_WARNING_NOTI);
    m_warningType = id;
    m_warningCount = 0;
    TempAutoLCDOffRefresh(0);
    // The three warning steps remember what lay underneath, and StopWarning(2) uses them to go
    // back to the saver, the bar or the live view.
    if (saver)
        m_uiStatus = LIVE_GUI_STEP_SAVER_WARNING_NOTI;
    else if (m_uiStatus == LIVE_GUI_STEP_LIVEMENU)
        m_uiStatus = LIVE_GUI_STEP_LIVEMENU_WARNING_NOTI;
    else
        m_uiStatus = LIVE_GUI_STEP_WARNING_NOTI;
    DisplayWarningNoti();
}

// Draws one round of the current warning and counts it. Over the saver it counts but draws
// nothing. With the bar up, the live background, icons and clock are not redrawn, as that would
// paint over the bar.
void CRecording::DisplayWarningNoti()
{
    m_warningCount++;
    if (m_uiStatus == LIVE_GUI_STEP_SAVER_WARNING_NOTI) return;
    if (m_uiStatus != LIVE_GUI_STEP_LIVEMENU_WARNING_NOTI) {
        DisplayLive(0);
        DisplayIcon(0);
        DisplayDateTime(m_uiStatus, 0);
    }
    // An upper limit in case the end notice does not come. Each round counts as 500: the 19th
    // gives 9500 and still draws, the 20th gives 10000 and ends the warning.
    if (500 * m_warningCount > 9999) {
        AppDebug(-1, "ADAS Warning is too long.(What?) GUI stop.\n");
        StopWarning(0);
        // StopWarning(0) leaves the step unchanged, so it has to be set here; otherwise the screen
        // would stay in a warning step without a warning.
        m_uiStatus = LIVE_GUI_STEP_LIVE;
    } else {
        switch (m_warningType) {
        case 271:
        case 272:
        case 274:
        case 276:
        case 278:
        case 286:
        case 287:
        case 289:
        case 291:
        case 292:
        case 294:
            GuiComLiveWarningInfo(m_surface, m_fonts, m_warningType);
            break;
        default:
            AppDebug(-1, "ADAS type error:%d\n", m_warningType);
            break;
        }
    }
    Update();
}

// Ends a warning. With how 0 only the state is cleared and the caller picks the screen; 1 goes to
// the live menu; 2 returns to what the warning covered. In the log line, Mode prints the warning's
// id and type prints how.
void CRecording::StopWarning(int how)
{
    AppDebug(0, "ADAS Warning stop. Mode:%d, Step:%d, uiStatus:%d, type:%d\n", m_warningType, m_warningCount,
             m_uiStatus, how);
    KillTimer(GUI_TIMER_ID_WARNING_NOTI);
    // No early return here: a warning inside the speed-camera box leaves m_warningType at 0 and
    // still has to be removed in the how 2 branch.
    bool wasShown = m_warningType != 0;
    if (!wasShown) AppDebug(0, "ADAS Warning is already stopped.type:%d\n", how);
    m_warningType = 0;
    m_warningCount = 0;
    int step = m_uiStatus;
    if (how == 1) {
        // From the saver StartScreenChange gets the first say; if it reports that it handled the
        // change, the bar is not drawn over it.
        if ((step == LIVE_GUI_STEP_SCREEN_SAVER || step == LIVE_GUI_STEP_SAVER_WARNING_NOTI) && StartScreenChange(0))
            return;
        LiveMenuOn(0, 1);
    } else if (how == 2) {
        switch (step) {
        // A plain saver and a dark screen are left as they are, because the default branch would
        // draw the live view and change the step.
        case LIVE_GUI_STEP_SCREEN_SAVER:
            break;
        case LIVE_GUI_STEP_SAVER_WARNING_NOTI:
            DisplayScreenSaver(1);
            break;
        case LIVE_GUI_STEP_LIVEMENU_WARNING_NOTI:
            LiveMenuOn(0, 0);
            break;
        case LIVE_GUI_STEP_SPEEDCAM_SHOW:
            AppDebug(0, wasShown ? "[SPEEDCAM V2] ADAS OFF 2, type:%d\n" : "[SPEEDCAM V2] ADAS OFF 1, type:%d\n",
                     m_speedCam.warning);
            // The box itself stays; it is just redrawn without the warning.
            m_speedCam.warning = 0;
            RefreshSpeedCamMessage();
            break;
        case LIVE_GUI_STEP_LCD_OFF:
            break;
        default:
            LiveMenuBack(0);
            break;
        }
    }
}

// ---- system notices -------------------------------------------------------------------------

void CRecording::StartSystemNoti(int type)
{
    // Opens a full-screen notice. The display is woken and the bar, a warning and the parking
    // summary are cleared first, then the notice is drawn. The type and the step are written at
    // the end, because LiveMenuOff sets the step to live on its way.
    AppDebug(0, "System Notification Start. type:%d, uiStatus:%d\n", type, m_uiStatus);
    if (m_autoLCDOffActive) TempAutoLCDOffRefresh(1);
    if (m_uiStatus == LIVE_GUI_STEP_LCD_OFF) DisplayOn(16);
    if (m_uiStatus == LIVE_GUI_STEP_LIVEMENU) LiveMenuOff(1);
    StopWarning(0);
    StopParkEventNoti(0);
    // m_systemNotiWnd owns at most one window. The old one is freed before the switch, so the
    // types that build no lasting window leave the pointer null for StopSystemNoti.
    delete m_systemNotiWnd;
    m_systemNotiWnd = nullptr;
    switch (type) {
    case 410:
    case 411:
    case 412:
        m_systemNotiWnd = type == 410   ? GuiComCreateFrontSensorErrorWnd(m_surface, m_fonts, m_x, m_y, m_w, m_h)
                          : type == 411 ? GuiComCreateRearSensorErrorWnd(m_surface, m_fonts, m_x, m_y, m_w, m_h)
                                        : GuiComCreateNoRearCameraWnd(m_surface, m_fonts, m_x, m_y, m_w, m_h);
        if (m_systemNotiWnd != nullptr) {
            m_systemNotiWnd->DrawAll(0);
            m_systemNotiWnd->Update();
        }
        // Sensor and camera errors stay for 60 s; the driving-time and update notices below stay
        // for 10 s. The timer then calls StopSystemNoti(2).
        StartTimer(GUI_TIMER_ID_SYSTEM_NOTI, 60000);
        break;
    case 413:
    case 416:
    case 418:
        break;
    case 417: {
        // Drawn once and freed at once, so the picture stays on the surface without an owner.
        // OnStatusRefresh knows type 417 and goes on updating the clock over it. The caller must
        // have set m_driveTimeStage already, since it selects the notice.
        CWindowBase* notice = GuiComCreateDriveTimeNotiWnd(m_surface, m_fonts, m_x, m_y, m_w, m_h, m_driveTimeStage);
        notice->DrawAll(0);
        notice->Update();
        delete notice;
        StartTimer(GUI_TIMER_ID_SYSTEM_NOTI, 10000);
        break;
    }
    case 427: {
        GuiComCreateSpeedCamUpdatePopupWnd(m_surface, m_fonts, m_x, m_y, m_w, m_h);
        StartTimer(GUI_TIMER_ID_SYSTEM_NOTI, 10000);
        // StopParkEventNoti(1) opens this popup while the state is set, so clearing it keeps the
        // popup from coming back after the next parking summary.
        m_speedcamUpdateState = 0;
        struct tm now;
        time_t seconds = Clock_GetSystemTime();
        // The month is taken in UTC, so whoever compares it with the file has to pass a UTC date
        // as well.
        gmtime_r(&seconds, &now);
        SpeedCamUpdateDate(1, &now);
        break;
    }
    case 428:
        m_systemNotiWnd = GuiComCreateSpeedCamUpdateCompletePopupWnd(m_surface, m_fonts, m_x, m_y, m_w, m_h);
        m_systemNotiWnd->DrawAll(0);
        m_systemNotiWnd->Update();
        break;
    default:
        AppDebug(-1, "System Notification Error. Unknown type\n");
        // An unknown type returns before m_systemNotiType and the step are set, so no notice is
        // recorded as being shown.
        return;
    }
    m_systemNotiType = type;
    m_uiStatus = LIVE_GUI_STEP_SYSTEM_ERROR_NOTI;
}

// Ends a notice; it can be called when none is up, as deleting null does nothing. How 0 leaves the
// screen to the caller, 1 opens the bar with its timers, 2 returns to the bar or the plain live
// view, whichever m_menuAlwaysOn asks for.
void CRecording::StopSystemNoti(int how)
{
    AppDebug(0, "System Notification Stop. type:%d\n", m_systemNotiType);
    m_systemNotiType = 0;
    delete m_systemNotiWnd;
    m_systemNotiWnd = nullptr;
    KillTimer(GUI_TIMER_ID_SYSTEM_NOTI);
    if (how == 1) {
        LiveMenuOn(0, 1);
    } else if (how == 2) {
        LiveMenuBack(1);
    }
}

// ---- timers ------------------------------------------------------------------------------------

int CRecording::onTimerEvent(TIMER_MESSAGE message)
{
    // Sends each timer to its handler. Returns 1 for a known id, including those with nothing to
    // do, and 0 for an unknown one or after the screen has exited.
    if (m_exited > 0) {
        AppDebug(-1, "onTimerEvent. Already exit. Skip\n");
        return 0;
    }
    switch (message.id) {
    case GUI_TIMER_ID_DATETIME:
        OnStatusRefresh();
        break;
    case GUI_TIMER_ID_EVENT_OFF:
        AppDebug(2, "TIMER event : GUI_TIMER_ID_EVENT_OFF\n");
        break;
    case GUI_TIMER_ID_WARNING_NOTI:
        AppDebug(2, "TIMER event : GUI_TIMER_ID_WARNING_NOTI\n");
        // The step is tested because the warning may have given way to another screen before this
        // timer event was handled.
        if (m_uiStatus == LIVE_GUI_STEP_WARNING_NOTI || m_uiStatus == LIVE_GUI_STEP_LIVEMENU_WARNING_NOTI ||
            m_uiStatus == LIVE_GUI_STEP_SAVER_WARNING_NOTI)
            DisplayWarningNoti();
        break;
    case GUI_TIMER_ID_PARK_EVENT_NOTI:
        AppDebug(2, "TIMER event : GUI_TIMER_ID_PARK_EVENT_NOTI\n");
        StopParkEventNoti(1);
        break;
    case GUI_TIMER_ID_SYSTEM_NOTI:
        AppDebug(2, "TIMER event : GUI_TIMER_ID_SYSTEM_NOTI\n");
        StopSystemNoti(2);
        break;
    case GUI_TIMER_ID_LIVEMENU_OFF:
        OnLiveMenuHide();
        break;
    case GUI_TIMER_ID_LCD_OFF:
        // While driving with m_saverKind set, the idle display goes to the saver; in parking mode
        // it goes dark in any case.
        if (!m_parkMode && m_saverKind) {
            AppDebug(2, "TIMER event : GUI_TIMER_ID_LCD_OFF - Start Screen Saver\n");
            DisplayScreenSaver(1);
            StartScreenChange(1);
        } else {
            AppDebug(2, "TIMER event : GUI_TIMER_ID_LCD_OFF\n");
            DisplayOff(1);
        }
        break;
    case GUI_TIMER_ID_MAINMENU_EXIT:
        AppDebug(2, "TIMER event : GUI_TIMER_ID_MAINMENU_EXIT\n");
        LiveMenuOn(0, 1);
        break;
    case 25:
        break;
    case GUI_TIMER_ID_SYSINFO_EXIT:
        AppDebug(2, "TIMER event : GUI_TIMER_ID_SYSINFO_EXIT\n");
        LiveMenuOn(0, 1);
        break;
    case GUI_TIMER_ID_GUI_ALIVE:
        AppDebug(4, "TIMER event : GUI_TIMER_ID_GUI_ALIVE\n");
        if (!m_parkMode) OnAliveTick();
        break;
    case GUI_TIMER_ID_PARK_ON_OFF_NOTI:
        AppDebug(2, "TIMER event : GUI_TIMER_ID_PARK_ON_OFF_NOTI\n");
        break;
    case GUI_TIMER_ID_NOINPUT_PARK_NOTI:
        OnNoinputParkTick();
        break;
    case GUI_TIMER_ID_SETTING_WAIT:
        AppDebug(2, "TIMER event : GUI_TIMER_ID_SETTING_WAIT\n");
        KillTimer(GUI_TIMER_ID_SETTING_WAIT);
        // The settings question and the setup question share this timer, so both are closed. Each
        // Clear method acts only in its own step: if the first one returns to the bar, the step is
        // LIVEMENU and the second just frees its window.
        ClearSettingWait(0);
        ClearSetupHelperRegister(0);
        break;
    case GUI_TIMER_ID_PLAY_WAIT:
        AppDebug(2, "TIMER event : GUI_TIMER_ID_PLAY_WAIT\n");
        KillTimer(GUI_TIMER_ID_PLAY_WAIT);
        ClearPlayWait(0);
        break;
    case GUI_TIMER_ID_SCREENSAVER_OFF:
        AppDebug(2, "TIMER event : GUI_TIMER_ID_SCREENSAVER_OFF\n");
        // A warning over the saver is cleared first, so that no warning state remains when the
        // display goes dark.
        if (m_uiStatus == LIVE_GUI_STEP_SAVER_WARNING_NOTI) StopWarning(0);
        KillTimer(GUI_TIMER_ID_SCREENSAVER_OFF);
        DisplayOff(1);
        StartScreenInit(0);
        break;
    case GUI_TIMER_ID_SECRET_ERROR:
        OnSecretError();
        break;
    case GUI_TIMER_ID_SECRET_TIMEOUT:
        OnSecretTimeout();
        break;
    case GUI_TIMER_ID_AUTO_LCD_OFF_TIMEOUT:
        AppDebug(2, "TIMER event : \n\nGUI_TIMER_ID_AUTO_LCD_OFF_TIMEOUT\n\n");
        KillTimer(GUI_TIMER_ID_AUTO_LCD_OFF_TIMEOUT);
        // The flag may have been dropped since the timer was started, in which case there is
        // nothing left to expire.
        if (m_autoLCDOffActive) TempAutoLCDOffExpire();
        break;
    default:
        AppDebug(-1, "TIMER event : Not used TIMER event - %ld\n", static_cast<long>(message.id));
        return 0;
    }
    return 1;
}

// The periodic repaint while driving. It refreshes just the parts that change with time, chosen by
// step: the clock and temperature on the live view, one image in the parking summary, or the whole
// saver. LiveMenuOn sets the period to 500 ms, DisplayParkEventNoti to 250 ms.
void CRecording::OnStatusRefresh()
{
    if (m_parkMode) return;
    int step = m_uiStatus;
    switch (step) {
    case LIVE_GUI_STEP_PARK_EVENT_NOTI:
        if (m_parkEventWnd != nullptr) m_parkEventWnd->Update(QW_KIND_IMAGE, 430, 1);
        break;
    case LIVE_GUI_STEP_LIVE:
    case LIVE_GUI_STEP_WARNING_NOTI:
    case LIVE_GUI_STEP_CO2_WARNING_NOTI:
    case 23:
    case LIVE_GUI_STEP_SPEEDCAM_SHOW:
    case LIVE_GUI_STEP_LIVEMENU:
        // Same rule as in LiveViewVisible: the live-menu step with the bar off is not painted.
        if (step == LIVE_GUI_STEP_LIVEMENU && m_liveMenuOn == 0) break;
        AppDebug(4, "TIMER event : GUI_TIMER_ID_DATETIME\n");
        DisplayDateTime(step, 1);
        GuiComLiveTemp();
        break;
    case LIVE_GUI_STEP_LIVEMENU_WARNING_NOTI:
        AppDebug(4, "TIMER event : LIVE_GUI_STEP_LIVEMENU_WARNING_NOTI\n");
        DisplayDateTime(step, 1);
        GuiComLiveTemp();
        break;
    case LIVE_GUI_STEP_SYSTEM_ERROR_NOTI:
        if (m_systemNotiType == 417) {
            AppDebug(4, "TIMER event : GUI_TIMER_ID_DATETIME - GUI_MSG_ID_UI_DRIVE_TIME_NOTI\n");
            DisplayDateTime(step, 1);
        }
        break;
    case LIVE_GUI_STEP_SCREEN_SAVER:
        AppDebug(4, "TIMER event : GUI_TIMER_ID_DATETIME - Update Screen Saver\n");
        // Argument 0 refreshes a saver that is already up; the places that bring it up pass 1.
        DisplayScreenSaver(0);
        break;
    case LIVE_GUI_STEP_SAVER_WARNING_NOTI:
        AppDebug(4, "TIMER event : GUI_TIMER_ID_DATETIME - LIVE_GUI_STEP_SAVER_WARNING_NOTI\n");
        DisplayScreenSaver(0);
        break;
    case LIVE_GUI_STEP_PLAY_WAIT:
    case LIVE_GUI_STEP_SETTING_WAIT:
    case LIVE_GUI_STEP_SETUPHELPER_REGISTER_WAIT:
        // The clock is kept running beside a question only if it was opened from the bar. Over
        // other screens it would be painted on something that shows no live clock.
        if (m_returnStatus == LIVE_GUI_STEP_LIVEMENU) DisplayDateTime(step, 1);
        break;
    default:
        break;
    }
}

// Runs when the bar has been idle for its time. Driving, the bar is removed; parked, the display
// goes dark, unless m_lcdAlwaysOnTest is set. A warning or speed-camera data still held is cleared
// at the end.
void CRecording::OnLiveMenuHide()
{
    AppDebug(2, "TIMER event : GUI_TIMER_ID_LIVEMENU_OFF\n");
    bool followUp = false;
    if (!m_parkMode) {
        LiveMenuOff(1);
        // With a permanent bar the idle time does not end in a bare live view: hiding it leads on
        // to the saver or, if no saver type is set, to the dark screen.
        followUp = m_menuAlwaysOn;
    } else if (!m_lcdAlwaysOnTest) {
        DisplayOff(1);
    } else {
        SetDisplayOff();
        followUp = m_menuAlwaysOn;
    }
    if (followUp) {
        if (m_saverType) {
            DisplayScreenSaver(1);
            StartScreenChange(1);
        } else {
            DisplayOff(1);
        }
    }
    StopWarning(0);
    DisappearSpeedCamMessage(0);
}

// Steps the no-input parking notice. Counting from 0, ticks 1 to 20 update its image and the 21st
// closes it, stops the timer and turns the display off. Without a window the first tick goes
// straight to that end.
void CRecording::OnNoinputParkTick()
{
    if (m_noinputParkWnd != nullptr && m_noinputParkCount <= 19) {
        m_noinputParkCount++;
        m_noinputParkWnd->Update(QW_KIND_IMAGE, 461, 1);
        return;
    }
    m_noinputParkCount = 0;
    delete m_noinputParkWnd;
    m_noinputParkWnd = nullptr;
    KillTimer(GUI_TIMER_ID_NOINPUT_PARK_NOTI);
    DisplayOff(1);
}

// Runs three checks on each tick while driving: the hourly announcement, the driving-time stages
// and the setup question. The order matters: a driving-time notice changes m_uiStatus, so the
// setup question then waits for a later tick.
void CRecording::OnAliveTick()
{
    if (m_gpsStatus == 2) {
        struct tm now;
        Clock_GetSystemTimeTM(&now);
        // A four-second window, so that a tick which comes late still hits the full hour;
        // m_lastHour keeps the other ticks in the window from repeating it.
        if (now.tm_min == 0 && now.tm_sec <= 3 && now.tm_hour != m_lastHour) {
            m_lastHour = now.tm_hour;
            // Converts to the 12-hour clock: 15 gives 3, 12 gives 0 and then 12, and midnight
            // gives 12 as well.
            int h = now.tm_hour > 11 ? now.tm_hour - 12 : now.tm_hour;
            if (h == 0) h = 12;
            AppDebug(0, "%s ------> Clock Audio Not Request(clock:%d)\n", m_name, h);
            GuiParamCommand(GUI_MSG_ID_UI_CLOCK_AUDIO_NOTI_REQUEST, h);
        }
    }
    // Stages 2, 4 and 6 begin after 7200, 14400 and 21600 s, that is two, four and six hours. A
    // tick moves one stage at most: at 15000 s and stage 0 the first tick sets 2 and the next one
    // 4. Stage 6 ends the check.
    if (m_driveTimeStage <= 5) {
        int64_t e = Clock_GetSystemElapseSEC() - m_driveStartTime;
        int stage = m_driveTimeStage;
        if (stage == 0 && e > 7199)
            stage = 2;
        else if (stage == 2 && e > 14399)
            stage = 4;
        else if (stage == 4 && e > 21599)
            stage = 6;
        if (stage != m_driveTimeStage) {
            // Stored before the notice opens, because StartSystemNoti hands m_driveTimeStage to
            // the window.
            m_driveTimeStage = stage;
            // The saver and the setting hold back just the picture; the audio request below is
            // sent in either case.
            if (m_uiStatus != LIVE_GUI_STEP_SCREEN_SAVER && m_uiStatus != LIVE_GUI_STEP_SAVER_WARNING_NOTI) {
                if (GetDriveTimeNotiValue() > 0)
                    StartSystemNoti(417);
                else
                    AppDebug(-1, "Drive Time Noti Skip\n");
            }
            GuiParamCommand(GUI_MSG_ID_UI_DRIVE_TIME_AUDIO_NOTI_REQUEST, stage);
        }
    }
    if ((m_uiStatus == LIVE_GUI_STEP_LCD_OFF || m_uiStatus == LIVE_GUI_STEP_LIVE ||
         m_uiStatus == LIVE_GUI_STEP_LIVEMENU) &&
        m_setupHelperShown == 0 && m_setupHelperValue == 0) {
        int state = m_appInfo ? m_appInfo->setupHelperLastAngle : 0;
        // Asks if m_setupHelperCnt is 0 or 1, or if the last angle state is something other than
        // -1 and 0. Without kdmain's info the state counts as 0.
        if (m_setupHelperCnt <= 1 || (state != -1 && state != 0)) {
            if (m_autoLCDOffActive) TempAutoLCDOffRefresh(1);
            if (m_uiStatus == LIVE_GUI_STEP_LCD_OFF) DisplayOn(1);
            DisplaySetupHelperRegister();
        }
        // Set whether or not the question was shown, so the decision is made once and not on each
        // tick.
        m_setupHelperShown = 1;
    }
}

// ---- the speed-camera box ----------------------------------------------------------------------

void CRecording::StoreSpeedCam(int limit, int kind, int distance)
{
    // Keeps the values for later redraws. kind carries two fields: 0x0203 gives kind 3 from the
    // low byte and extra 2 from the bits above it. The warning field is not touched, so an ADAS
    // warning in the box survives an update.
    m_speedCam.shown = 1;
    m_speedCam.kind = kind & 0xff;
    m_speedCam.limit = limit;
    m_speedCam.distance = distance;
    m_speedCam.extra = kind >> 8;
    // The speed comes from kdmain's info with its fraction cut off, or is 0 without that info.
    m_speedCam.speed = m_appInfo ? static_cast<int>(m_appInfo->gpsSpeed) : 0;
}

// Draws the box from m_speedCam alone, so a caller has to store new values first. Mode 1 is the
// first showing, 2 an update and 0 a repaint after a warning changed. The units are read through a
// fallback pointer, since m_appInfo may be null.
void CRecording::DrawSpeedCam(int mode)
{
    const KDMAIN_INFO* a = m_appInfo ? m_appInfo : GetBlackBoxAppInfo();
    GuiComCreateSpeedCamWnd(m_surface, m_fonts, mode, m_speedCam.kind, m_speedCam.limit, m_speedCam.speed,
                            m_speedCam.extra, m_speedCam.distance, a->peloraDistanceUnit, m_speedCam.warning,
                            a->peloraSpeedUnit);
}

// Brings up the box, or passes the data to the saver. The step is checked before anything is
// stopped, so a request refused under a menu or a question leaves that screen untouched.
void CRecording::ShowSpeedCamMessage(int limit, int speed, int kind, int distance)
{
    AppDebug(-1, "ShowSpeedCamMessage. limitSpeed:%d, currSpeed:%d, currSpeedColor:%d, distance:%d\n", limit, speed,
             kind, distance);
    int step = m_uiStatus;
    bool saver = step == LIVE_GUI_STEP_SCREEN_SAVER || step == LIVE_GUI_STEP_SAVER_WARNING_NOTI;
    if (step != LIVE_GUI_STEP_LIVE && step != LIVE_GUI_STEP_LIVEMENU && !saver && step != LIVE_GUI_STEP_WARNING_NOTI &&
        step != LIVE_GUI_STEP_LIVEMENU_WARNING_NOTI && step != 23 && step != LIVE_GUI_STEP_SPEEDCAM_SHOW) {
        AppDebug(-1, "ShowSpeedCamMessage status error:%d\n", step);
        return;
    }
    StopSystemNoti(0);
    StopWarning(0);
    StopParkEventNoti(0);
    TempAutoLCDOffRefresh(0);
    StoreSpeedCam(limit, kind, distance);
    // A new showing starts without a warning; StartWarning adds one later through
    // RefreshSpeedCamMessage.
    m_speedCam.warning = 0;
    // Over the saver the step does not change: the stored data goes with the saver's own drawing,
    // and the separate box is not opened.
    if (saver) {
        DisplayScreenSaver(-1);
        return;
    }
    m_uiStatus = LIVE_GUI_STEP_SPEEDCAM_SHOW;
    DrawSpeedCam(1);
}

// Repaints the box with new values. If the box is not on the screen, as over the saver or after
// another screen took its place, the update is treated as a first showing with all the checks that
// go with it.
void CRecording::UpdateSpeedCamMessage(int limit, int speed, int kind, int distance)
{
    AppDebug(-1, "UpdateSpeedCamMessage\n");
    if (m_uiStatus != LIVE_GUI_STEP_SPEEDCAM_SHOW) {
        ShowSpeedCamMessage(limit, speed, kind, distance);
        return;
    }
    SetDisplayOff();
    TempAutoLCDOffRefresh(0);
    StoreSpeedCam(limit, kind, distance);
    DrawSpeedCam(2);
}

// Takes the box down. How 1 opens the bar, 2 and 3 return to the bar or the live view, and 0 just
// sets the step to live and leaves the drawing to the caller.
void CRecording::DisappearSpeedCamMessage(int how)
{
    AppDebug(4, "DisappearSpeedCamMessage type:%d, m_uiStatus:%d\n", how, m_uiStatus);
    // Done before the step is checked, so the data is dropped even when the box itself is not up,
    // for instance over the saver.
    memset(&m_speedCam, 0, sizeof(m_speedCam));
    if (m_uiStatus != LIVE_GUI_STEP_SPEEDCAM_SHOW) {
        AppDebug(-1, "DisappearSpeedCamMessage status error:%d\n", m_uiStatus);
        return;
    }
    if (how == 1) {
        LiveMenuOn(0, 1);
    } else if (how == 2 || how == 3) {
        if (how == 3) TempAutoLCDOffRefresh(0);
        LiveMenuBack(0);
    } else {
        m_uiStatus = LIVE_GUI_STEP_LIVE;
    }
}

void CRecording::RefreshSpeedCamMessage()
{
    AppDebug(-1, "RefreshSpeedCamMessage\n");
    if (m_uiStatus == LIVE_GUI_STEP_SPEEDCAM_SHOW) DrawSpeedCam(0);
}

void CRecording::SetSpeedcamUpdateNoti(int on)
{
    AppDebug(0, "SetSpeedcamUpdateNoti(%d)\n", on);
    m_speedcamUpdateNoti = on;
}

// The month of the last database-update notice: "%04d%02d" in UTC.
int CRecording::SpeedCamUpdateDate(int write, struct tm* now)
{
    // With write above 0 the month is stored; otherwise the result is 1 if the stored month equals
    // that of now, and 0 if it differs, cannot be read or is malformed. now must point to a date
    // in both cases.
    if (write > 0) {
        char text[16];
        // tm counts years from 1900 and months from 0: year 125 and month 2 give "202503". The
        // remainders keep the text at six digits.
        snprintf(text, sizeof(text), "%04d%02d", (now->tm_year + 1900) % 10000, (now->tm_mon + 1) % 100);
        if (WriteBoardText(kSpeedcamUpdateFile, text)) return 1;
        AppDebug(-1, "SpeedCamUpdateDate. file open error(%s)\n", kSpeedcamUpdateFile);
        return 0;
    }
    // One byte more than the 16 passed to ReadBoardText, which leaves room for a terminator.
    char text[17];
    if (!ReadBoardText(kSpeedcamUpdateFile, text, 16)) {
        AppDebug(-1, "SpeedCamUpdateDate. file open error(%s)\n", kSpeedcamUpdateFile);
        return 0;
    }
    int year = 0, month = 0;
    // The widths split the digits, so "202503" gives 2025 and 3. Both numbers have to be found.
    if (sscanf(text, "%4d%2d", &year, &month) != 2) return 0;
    return year == now->tm_year + 1900 && month == now->tm_mon + 1;
}
