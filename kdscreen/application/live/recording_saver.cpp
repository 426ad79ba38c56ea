// The live screen's screen saver and display off: the LCD-off delay, the
// clock saver, the requests that switch the LCD and the recorder's live
// layer, and the automatic LCD off that keeps the LCD dark except for short
// spells after a touch, an event or a warning.
#include <unistd.h>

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
#include "recording.h"
#include "timer_service.h"

namespace {

// The trailing slash is needed because the file name is appended straight after it.
const char* const kWallpaperFolder = "/mnt/blackbox/res/lumo_kp2210_zr_800x480/img/wallpaper/";

}  // namespace

// Works only from a state other than LCD_OFF, so repeated requests send nothing twice. A request
// below 1 makes the same state change, timer stop and preview-off message, but leaves out the
// LCD-off message.
void CRecording::DisplayOff(int request)
{
    if (m_uiStatus == LIVE_GUI_STEP_LCD_OFF) {
        AppDebug(0, "%s ~~~~~~> Already LCD Off. Request(%d) is cancel.\n", m_name, request);
        return;
    }
    GuiComLiveOnOff(m_surface, 0, m_bpp, m_x, m_y, m_w, m_h, 1);
    KillTimers({3, 9, 11, 10, 29, 32, 33, 36});
    m_uiStatus = LIVE_GUI_STEP_LCD_OFF;
    if (request < 1) {
        AppDebug(0, "%s ======> LCD Off Request skip(%d).\n", m_name, request);
    } else {
        AppDebug(0, "%s ------> LCD Off Request(%d).\n", m_name, request);
        GuiCommand(GUI_MSG_ID_UI_LCD_OFF_REQUEST);
    }
    GuiCommand(GUI_MSG_ID_UI_RECORD_PREVIEW_OFF);
}

// The counterpart of DisplayOff, accepted only in LCD_OFF. Request 1 restores the live menu and
// asks for the LCD, while 0 restores the menu alone. Other values send only the LCD message and
// leave m_uiStatus untouched here, so a later call with 0 or 1 can still bring the menu back.
void CRecording::DisplayOn(int request)
{
    if (m_uiStatus != LIVE_GUI_STEP_LCD_OFF) {
        AppDebug(0, "%s ~~~~~~> Already LCD On. Request(%d) is cancel.\n", m_name, request);
        return;
    }
    if (request == 1) {
        LiveMenuOn(0, 1);
        AppDebug(0, "%s ------> LCD On Request(%d).\n", m_name, request);
        GuiCommand(GUI_MSG_ID_UI_LCD_ON_REQUEST);
    } else if (request == 0) {
        LiveMenuOn(0, 1);
        AppDebug(0, "%s ======> LCD On Request skip(%d).\n", m_name, request);
    } else {
        AppDebug(0, "%s ------> Only LCD On Request(%d).\n", m_name, request);
        GuiCommand(GUI_MSG_ID_UI_LCD_ON_REQUEST);
    }
}

// Applies the current settings: arms or stops the LCD-off timer and picks the saver kind. Without
// a delay the kind is 0, and parking mode has no saver at all.
void CRecording::SetDisplayOff()
{
    if (m_lcdOffTime > 0)
        StartTimer(GUI_TIMER_ID_LCD_OFF, m_lcdOffTime);
    else
        KillTimer(GUI_TIMER_ID_LCD_OFF);
    if (!m_parkMode) {
        m_saverKind = m_lcdOffTime > 0 ? m_saverType : 0;
        // This comes after the delay test, so a start value of 3 forces kind 1 even when
        // m_lcdOffTime is 0.
        if (m_startLive == 3) m_saverKind = 1;
    } else {
        m_saverKind = 0;
    }
    m_wallpaperNum = 1;
    AppDebug(1, "mode:%d, saver:%d, index:%d, offtime:%d\n", m_parkMode, m_saverKind, 1, m_lcdOffTime);
}

// A positive value starts the saver with its timers, 0 is a periodic update that often returns
// without drawing, and a negative value redraws everything without touching the timers or
// reseeding.
void CRecording::DisplayScreenSaver(int full)
{
    time_t seconds = Clock_GetSystemTime();
    struct tm now;
    gmtime_r(&seconds, &now);
    // Copied before m_saverTime is overwritten below, so the drawing code gets both the last saved
    // time and the new one.
    struct tm prev = m_saverTime;
    if (full > 0) {
        StartTimer(GUI_TIMER_ID_DATETIME, 500);
        KillTimers({9, 11, 10, 32, 33});
        if (m_noSaverTime > 0)
            StartTimer(GUI_TIMER_ID_SCREENSAVER_OFF, m_noSaverTime);
        else
            KillTimer(GUI_TIMER_ID_SCREENSAVER_OFF);
        m_saverTime = now;
        m_wallpaperNum = 1;
        m_uiStatus = LIVE_GUI_STEP_SCREEN_SAVER;
        srandom(static_cast<unsigned>(seconds % 1000));
    } else if (full == 0) {
        if (m_saverKind == 1 || m_saverKind == 2) {
            // Calls that fall within the same second stop here, so an update is drawn at most once
            // per second value.
            if (now.tm_sec == m_saverTime.tm_sec) return;
        } else if (m_saverKind == 4) {
            if (now.tm_sec == m_saverTime.tm_sec) return;
            // Saved before the second-zero test, so the comparison above follows each new second.
            // Calls at seconds 59, 0 and 0 again give one new wallpaper: the first fails the zero
            // test, the second draws, the third is a repeat.
            m_saverTime = now;
            if (now.tm_sec != 0) return;
        } else {
            return;
        }
    } else {
        m_uiStatus = LIVE_GUI_STEP_SCREEN_SAVER;
    }
    bool fullDraw = full != 0;

    const KDMAIN_INFO* a = m_appInfo ? m_appInfo : GetBlackBoxAppInfo();
    SCREENSAVER_INFO info;
    // Clearing the structure leaves the wallpaper path empty for kind 1, which never fills it in.
    memset(&info, 0, sizeof(info));
    info.full = fullDraw ? 1 : 0;
    info.kind = m_saverKind;
    info.now = now;
    info.prev = prev;
    info.x = m_x;
    info.y = m_y;
    info.w = m_w;
    info.h = m_h;
    info.parkMode = m_parkMode;
    info.recordIcon = m_recordIcon;
    info.eventType = m_eventType;
    info.rearConnect = m_rearConnect;
    info.rearNum = m_rearNum;
    info.voiceRecord = m_voiceRecord;
    info.adasOn = m_adasOn;
    info.voltage = a->voltageLevel;
    info.gpsStatus = m_gpsStatus;
    info.speed = static_cast<int>(a->gpsSpeed);
    info.maxSpeed = a->maxSpeed;
    info.runningDistance = a->runningDistance;
    info.speedUnit = static_cast<uint8_t>(m_speedUnit);
    info.gpsActivated = m_gpsActivated;
    info.warning = m_warningType;
    info.camShown = m_speedCam.shown;
    info.camKind = m_speedCam.kind;
    info.camWarning = m_speedCam.warning;
    info.camLimit = m_speedCam.limit;
    info.camSpeed = static_cast<int>(a->gpsSpeed);
    info.camExtra = m_speedCam.extra;
    info.camDistance = m_speedCam.distance;
    info.camDistanceUnit = a->peloraDistanceUnit;
    info.camSpeedUnit = a->peloraSpeedUnit;

    if (m_saverKind == 1) {
        GuiComLiveScreenSaver(m_surface, m_fonts, info);
        m_saverTime = now;
        if (fullDraw) SetScreenSaverMode(1);
    } else if (m_saverKind == 4) {
        // A wallpaper that exists; the number shown last is drawn again
        // without counting as a try.
        bool found = false;
        for (int tries = 0; tries < 20;) {
            // Gives 1 to 20, written with two digits below, so 3 becomes 03.png. If the last
            // number is 7 and the draw is 7, the loop draws again; a 12 is then stored and counted
            // as a try, even if its file is absent.
            int n = static_cast<int>(random() % 20) + 1;
            if (n == m_wallpaperNum) continue;
            m_wallpaperNum = n;
            tries++;
            char path[128];
            snprintf(path, sizeof(path), "%s%02d.png", kWallpaperFolder, n);
            // The mapped path serves only this existence check; the drawing code receives the path
            // as built above.
            if (access(BoardPath(path).c_str(), F_OK) == 0) {
                AppDebug(0, "Wallpaper Image is %s\n", path);
                snprintf(info.wallpaper, sizeof(info.wallpaper), "%s", path);
                GuiComLiveScreenSaver(m_surface, m_fonts, info);
                if (fullDraw) SetScreenSaverMode(1);
                found = true;
                break;
            }
            AppDebug(-1, "Wallpaper Image open error. retry:%d, path:%s\n", tries, path);
        }
        if (!found) AppDebug(-1, "Wallpaper Image is not found\n");
    }
    if (fullDraw) GuiCommand(GUI_MSG_ID_UI_RECORD_PREVIEW_OFF);
}

void CRecording::SetScreenSaverMode(int on)
{
    if (on < 1) {
        ScreenSaverOffRequest(on);
        return;
    }
    AppDebug(0, "%s ------> Screensaver On Request(%d).\n", m_name, on);
    GuiCommand(GUI_MSG_ID_UI_SCREENSAVER_ON_REQUEST);
}

// The argument is only logged; the message sent is the same for every caller.
void CRecording::ScreenSaverOffRequest(int from)
{
    AppDebug(0, "%s ------> Screensaver Off Request(%d).\n", m_name, from);
    GuiCommand(GUI_MSG_ID_UI_SCREENSAVER_OFF_REQUEST);
}

void CRecording::CloseScreenSaver(int)
{
    // A nonzero result ends the close here, before the saver-off message is sent or the menu
    // restored.
    if (StartScreenChange(0)) return;
    ScreenSaverOffRequest(0);
    LiveMenuOn(0, 1);
}

// ---- automatic LCD off --------------------------------------------------------------------

void CRecording::AutoLCDOffDecision()
{
    // Mode 2 takes over from a plain off delay with no saver, outside parking mode. A delay of
    // 30000 becomes 0 and the automatic timer starts at 60000 instead.
    if (m_autoLCDOffEnable == 0 && !m_parkMode && m_lcdOffTime > 0 && m_saverType == 0) {
        AppDebug(0, "Auto LCD Off Mode 2\n");
        // With the delay at 0, a later SetDisplayOff stops its own LCD-off timer, so the two do
        // not compete.
        m_lcdOffTime = 0;
        m_autoLCDOffMode2 = 1;
        m_autoLCDOffEnable = m_autoLCDOffActive = 1;
        m_autoLCDOffDuration = 60000;
        TempAutoLCDOffSetDisplayOff();
    } else if (m_autoLCDOffEnable == 1 && ((m_saverType != 0 && !m_parkMode) || m_lcdOffTime == 0)) {
        AppDebug(0, "Auto LCD Off Mode 1\n");
        m_autoLCDOffMode2 = 0;
        m_autoLCDOffDuration = 60000;
        TempAutoLCDOffSetDisplayOff();
    } else {
        AppDebug(0, "Auto LCD Off Mode Skip\n");
        m_autoLCDOffMode2 = 0;
        m_autoLCDOffEnable = m_autoLCDOffActive = 0;
        // Status 1 means lit and 0 means dark, which is how TempAutoLCDOffRefresh reads it.
        m_autoLCDOffStatus = 1;
    }
}

// Requests are dropped during the always-on test, in mode 2 and in parking mode.
void CRecording::AutoLCDOffEvent(int enable)
{
    const char* name = enable ? "GUI_MSG_ID_UI_TEMP_AUTO_LCD_OFF_ENABLE" : "GUI_MSG_ID_UI_TEMP_AUTO_LCD_OFF_DISABLE";
    if (m_lcdAlwaysOnTest) return;
    if (m_autoLCDOffMode2) {
        AppDebug(0, "USER event : %s cancel\n", name);
        return;
    }
    if (m_parkMode) return;
    if (enable) {
        m_autoLCDOffDuration = 60000;
        m_autoLCDOffEnable = m_autoLCDOffActive = 1;
        TempAutoLCDOffSetDisplayOff();
    } else {
        // Only the enable flag is cleared. m_autoLCDOffActive stays set until a refresh with cause
        // 1 sees the flag down and ends the mode.
        m_autoLCDOffEnable = 0;
    }
    AppDebug(0, "USER event : %s set\n", name);
}

// Restarts the timeout from the full m_autoLCDOffDuration; a duration of 0 just stops it.
void CRecording::TempAutoLCDOffSetDisplayOff()
{
    AppDebug(0, "TempAutoLCDOffSetDisplayOff m_autoLCDOffTimeDuration:%d\n", m_autoLCDOffDuration);
    KillTimer(GUI_TIMER_ID_AUTO_LCD_OFF_TIMEOUT);
    if (m_autoLCDOffDuration >= 1) StartTimer(GUI_TIMER_ID_AUTO_LCD_OFF_TIMEOUT, m_autoLCDOffDuration);
}

// Lights a dark LCD and chooses how long it stays on. Cause 1 gives 60000, cause 2 gives 20000 and
// cause 0 gives 3000, and a weaker cause never shortens a longer spell.
void CRecording::TempAutoLCDOffRefresh(int cause)
{
    AppDebug(1, "TempAutoLCDOffRefresh type:%d, autoLCDOff:%d, autoLCDOffStatus:%d, uiStatus:%d\n", cause,
             m_autoLCDOffActive, m_autoLCDOffStatus, m_uiStatus);
    if (!m_autoLCDOffActive) return;
    // Read before the status is set to 1, since the branches below need to know whether this call
    // woke the LCD.
    bool wasOff = m_autoLCDOffStatus == 0;
    if (wasOff) GuiCommand(GUI_MSG_ID_UI_LCD_ON_REQUEST);
    m_autoLCDOffStatus = 1;
    if (cause == 1) {
        if (m_autoLCDOffEnable) {
            m_autoLCDOffDuration = 60000;
        } else {
            AppDebug(0, "Auto LCD Off Mode Clear\n");
            m_autoLCDOffActive = 0;
            m_autoLCDOffDuration = 0;
        }
        TempAutoLCDOffSetDisplayOff();
    } else if (cause == 2) {
        // A running 3000 spell is extended to 20000 and a 20000 one restarts, but a 60000 spell on
        // a lit LCD keeps its timer as it is.
        if (wasOff || m_autoLCDOffDuration == 20000 || m_autoLCDOffDuration == 3000) {
            m_autoLCDOffDuration = 20000;
            TempAutoLCDOffSetDisplayOff();
        }
    } else if (cause == 0) {
        if (wasOff) {
            m_autoLCDOffDuration = 3000;
            TempAutoLCDOffSetDisplayOff();
        } else if (m_autoLCDOffDuration == 3000) {
            TempAutoLCDOffSetDisplayOff();
        }
    }
}

// Darkens the LCD, leaves any wait step for the live menu and closes the notices on screen. Unlike
// DisplayOff it does not set LCD_OFF itself; the dark state is held in m_autoLCDOffStatus.
void CRecording::TempAutoLCDOffExpire()
{
    m_autoLCDOffStatus = 0;
    GuiCommand(GUI_MSG_ID_UI_LCD_OFF_REQUEST);
    int step = m_uiStatus;
    if (step == LIVE_GUI_STEP_PLAY_WAIT || step == LIVE_GUI_STEP_SETTING_WAIT ||
        step == LIVE_GUI_STEP_SETUPHELPER_REGISTER_WAIT) {
        ClearPlayWait(-1);
        ClearSettingWait(-1);
        ClearSetupHelperRegister(-1);
        LiveMenuOn(0, 1);
    }
    StopSystemNoti(0);
    StopWarning(0);
    StopParkEventNoti(0);
    DisappearSpeedCamMessage(0);
    // While the secret error timer runs, the secret state is left alone.
    if (!IsTimerStart(GUI_TIMER_ID_SECRET_ERROR)) ClearSecret(1);
}

// Ends a short spell early, as if its timeout had run out. A duration of 60000 is left to finish
// by itself.
void CRecording::TempAutoLCDOff(int)
{
    if (m_autoLCDOffDuration == 60000) return;
    KillTimer(GUI_TIMER_ID_AUTO_LCD_OFF_TIMEOUT);
    if (m_autoLCDOffActive) TempAutoLCDOffExpire();
}
