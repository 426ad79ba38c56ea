// The controller loop's GPS, speed-camera, rear-camera and driver-assistance
// messages: the receiver's state for kdscreen and its prompts, the clock set
// from satellite time, the speed-camera popup, recording stopped when a rear
// camera comes or goes, and the driver-assistance warnings with their ends.
#include <cstring>
#include <ctime>

#include "app.h"
#include "app_adas.h"
#include "app_ipc.h"
#include "app_message.h"
#include "app_record.h"
#include "app_record_info.h"
#include "app_setting.h"
#include "app_sound.h"
#include "app_thread_handlers.h"
#include "app_timer.h"
#include "battery.h"
#include "clock_service.h"
#include "device_manager.h"
#include "gps.h"
#include "ipc_catalogue.h"
#include "lcd.h"
#include "led.h"
#include "rearcam.h"
#include "rtc.h"
#include "settings_getters.h"
#include "timer_service.h"

// Turns one controller-loop message into changes of the shared appContext and into IPC commands,
// prompts, LED patterns and timers. AppThreadGpsMessage picks the handler by id: the time sync and
// the speed-camera popup read the message's data block themselves, while the other handlers run
// after the block is freed and get by on the id alone. The receiver handlers share gpsStatus,
// gpsActivated and gpsAnnounceSkip, which decide whether a change is spoken or stays silent. The
// warning handlers share adasWarning and one table, so a start and its end use the same row.
#define APP_PROMPT_GPS_FOUND 30
#define APP_PROMPT_GPS_LOST 31
#define APP_PROMPT_REAR_IN 32
#define APP_PROMPT_REAR_OUT 33
#define APP_PROMPT_GPS_ACTIVATE 71
#define APP_PROMPT_SPEEDCAM_UPDATE 132
// Both ends of the range are accepted: 2022 and 2037 pass, 2021 and 2038 fail.
#define APP_GPS_YEAR_FIRST 2022
#define APP_GPS_YEAR_LAST 2037
// The comparison is >=, so a gap of exactly 300 already counts as long.
#define APP_GPS_LONG_GAP 300
// One length serves the end timers of all warning kinds.
#define APP_ADAS_END_MS 3000
#define APP_NOTICE_REAR_OUT 30

/* The receiver's state */

// Status, position and speed into the record, the display and the lights.
static void AppGpsStatusCommon(int status)
{
    KDMAIN_INFO* info = &appContext.info;
    // Callers pass 0 for disconnected or powered off, 1 for connected and 2 for receiving; the
    // display and the LEDs get the same number.
    info->gpsStatus = status;
    // The driver writes straight into the shared record. Without a driver the last position and
    // speed stay as they were.
    if (gpsDrv != nullptr) gpsDrv->GetGPSInfoFloat(&info->gpsLatitude, &info->gpsLongitude, &info->gpsSpeed);
    if (lcdDrv != nullptr) lcdDrv->SetAutoBrightnessGPS(status);
    if (ledDrv != nullptr) ledDrv->SetGpsStatus(status);
}

static void AppGpsConnect()
{
    AppDebug(1, "app Ui msg : APP_MSG_ID_UI_GPS_CONNECT\n");
    AppGpsStatusCommon(1);
    AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_GPS_CONNECT);
}

static void AppGpsDisconnect(int powerOff)
{
    APP_CONTEXT* app = &appContext;
    if (powerOff) {
        AppDebug(1, "app Ui msg : APP_MSG_ID_UI_GPS_POWEROFF\n");
        // Clearing this lets the next activation message through in AppGpsActivate, which ignores
        // repeats. A plain disconnect leaves the flag set, so reconnecting does not announce
        // activation again.
        app->info.gpsActivated = 0;
    } else {
        AppDebug(1, "app Ui msg : APP_MSG_ID_UI_GPS_DISCONNECT\n");
        // Lets the next good reception play the found prompt again. The power-off branch leaves
        // this flag alone and plays no prompt.
        app->gpsAnnounceSkip = 0;
        // Mode 0 is driving; in parking mode the loss is handled without sound.
        if (app->info.recordMode == 0) AppPlayWav(APP_PROMPT_GPS_LOST, 0);
    }
    AppGpsStatusCommon(0);
    AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_GPS_DISCONNECT);
}

static void AppGpsReceiveOk()
{
    APP_CONTEXT* app = &appContext;
    AppDebug(1, "app Ui msg : APP_MSG_ID_UI_GPS_RECEIVE_OK\n");
    AppGpsStatusCommon(2);
    // After a long silence the reception counts as new. This must come before the announcement
    // test below, so that the same message can already play the prompt.
    if (gpsDrv != nullptr && gpsDrv->ReceiveTmeGap() >= APP_GPS_LONG_GAP) {
        AppDebug(0, "[GPS LONG TERM RECEIVE]\n");
        app->gpsAnnounceSkip = 0;
    }
    // recordInfo has its own lock, so its status is copied to a local and the lock released before
    // any sound or IPC call. Holding it longer would make other users of the record wait for those
    // calls.
    pthread_mutex_lock(&recordInfoLock);
    int recording = app->recordInfo.recordStatus > 0;
    pthread_mutex_unlock(&recordInfoLock);
    // Both status fields must show a running recording, otherwise the announcement stays due for a
    // later message. The flag is set even when parking mode suppresses the sound, so a reception
    // while parked uses the announcement up until something clears the flag, such as a disconnect
    // or the ignition coming on.
    if (app->info.recordStatus == 1 && recording && app->gpsAnnounceSkip == 0) {
        app->gpsAnnounceSkip = 1;
        if (app->info.recordMode == 0) AppPlayWav(APP_PROMPT_GPS_FOUND, 0);
    }
    AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_GPS_RECEIVE_OK);
}

static void AppGpsActivate()
{
    KDMAIN_INFO* info = &appContext.info;
    AppDebug(0, "app Ui msg : APP_MSG_ID_UI_GPS_ACTIVATE(%d)\n", info->gpsActivated);
    // Repeats stop here until a GPS power-off resets the flag.
    if (info->gpsActivated == 1) return;
    info->gpsActivated = 1;
    // The flag is already set at this point, so an activation that arrives with no recording
    // running is remembered but neither spoken nor shown.
    if (info->recordStatus == 1) {
        AppPlayWav(APP_PROMPT_GPS_ACTIVATE, 0);
        AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_GPS_ACTIVATE);
    }
}

/* The clock from satellite time */

static void AppGpsTimeLine(const char* label, const struct tm* a, const struct tm* b)
{
    // Only the first letter of the label matters: 'O' gives the Old/New wording, any other letter
    // the GMT/LocalTime wording. struct tm counts years from 1900 and months from 0, hence the
    // offsets: 124 and 0 print as 2024/01.
    AppDebug(0, "%s%04d/%02d/%02d-%02d:%02d:%02d -> %s%04d/%02d/%02d-%02d:%02d:%02d\n",
             label[0] == 'O' ? "GPS Time. Old:" : "GPS Time Update. GMT:", a->tm_year + 1900, a->tm_mon + 1, a->tm_mday,
             a->tm_hour, a->tm_min, a->tm_sec, label[0] == 'O' ? "New:" : "LocalTime:", b->tm_year + 1900,
             b->tm_mon + 1, b->tm_mday, b->tm_hour, b->tm_min, b->tm_sec);
}

// Expects the full year, so callers add 1900 to tm_year. A zeroed struct tm therefore reads as
// 1900 and fails, which the time sync relies on to detect a missing receiver time.
static int AppGpsYearInRange(int year)
{
    return year >= APP_GPS_YEAR_FIRST && year <= APP_GPS_YEAR_LAST;
}

// Sets the clock at most once for each time gpsTimeSynced is cleared. UTC comes from the receiver
// or, failing that, from the record in the message; it is shifted to local time, checked again and
// written to the RTC.
static void AppGpsTimeSync(SYSTEM_MESSAGE* message)
{
    APP_CONTEXT* app = &appContext;
    KDMAIN_INFO* info = &app->info;
    const char* equals = "=====================================================================================";
    AppDebug(0, "app Ui msg : APP_MSG_ID_UI_GPS_TIME_SYNC\n");
    GPS_GPRMC rmc;
    // A block shorter than the whole record is refused before gpsTimeSynced is touched, so a later
    // complete message can still set the clock.
    if (AppUiMessageTakeData(message, &rmc, sizeof rmc) < static_cast<int>(sizeof rmc)) {
        AppDebug(-1, "app Ui msg : APP_MSG_ID_UI_GPS_TIME_SYNC - data is invalid.\n");
        return;
    }
    AppDebug(0, "%s\n", equals);
    AppDebug(1, "app Ui msg : APP_MSG_ID_UI_GPS_TIME_SYNC(%d, %d)\n", GetGPSTimeSyncValue(), app->gpsTimeSynced);
    AppDebug(1, "RMC %02d/%02d/%02d-%02d:%02d:%02d\n", rmc.year, rmc.month, rmc.day, rmc.hour, rmc.minute, rmc.second);
    // Position and speed are refreshed on every valid message, even when the clock has already
    // been set.
    if (gpsDrv != nullptr) gpsDrv->GetGPSInfoFloat(&info->gpsLatitude, &info->gpsLongitude, &info->gpsSpeed);

    if (app->gpsTimeSynced == 1) {
        AppDebug(0, "Already GPS time is synched.\n");
    } else {
        // Set before the option and the date are checked, so a disabled option or a rejected year
        // also uses up the attempt. The ignition coming on clears the flag for the next drive.
        app->gpsTimeSynced = 1;
        int enabled = GetGPSTimeSyncValue();
        if (enabled <= 0) {
            AppDebug(0, "GPS Time Sync is cancel because option is disable.(%d)\n", enabled);
        } else {
            // Used only for the logged difference between the old clock and the satellite time.
            time_t now = Clock_GetSystemTime();
            struct tm record;
            memset(&record, 0, sizeof record);
            struct tm gps;
            memset(&gps, 0, sizeof gps);
            if (gpsDrv != nullptr) {
                gpsDrv->ConvertRMCTime2TM(&rmc, &record);
                gpsDrv->GetGPSTime(&gps);
            } else {
                // Does the conversion by hand when no driver exists. The record carries a
                // two-digit year while tm_year counts from 1900, so 24 becomes 124, meaning 2024;
                // months go from 1-12 to 0-11.
                record.tm_year = rmc.year + 100;
                record.tm_mon = rmc.month - 1;
                record.tm_mday = rmc.day;
                record.tm_hour = rmc.hour;
                record.tm_min = rmc.minute;
                record.tm_sec = rmc.second;
            }
            // The receiver's own time is preferred, and the message's record replaces it when the
            // year is implausible. Without a driver gps is still all zero, reads as 1900 and is
            // replaced.
            if (!AppGpsYearInRange(gps.tm_year + 1900)) gps = record;
            AppGpsTimeLine("Old", &record, &gps);
            // The system clock keeps local time: the zone is added to UTC.
            time_t t = timegm(&gps) + GetTimeZoneValue();
            struct tm local;
            // The zone is already inside t, so the split must be done as if it were UTC;
            // localtime_r could shift it a second time. With a zone value of 32400 seconds, 23:30
            // UTC becomes 08:30 on the next day.
            gmtime_r(&t, &local);
            AppDebug(0, "GPS Time Sync. curr:%ld, gps:%ld, diff:%f\n", static_cast<long>(now), static_cast<long>(t),
                     difftime(t, now));
            // Checked again because the zone can move the date over a year's end: 20:00 UTC on 31
            // December 2037 plus nine hours falls in 2038 and is skipped. It is also the first
            // check on a date taken from the message's record.
            if (!AppGpsYearInRange(local.tm_year + 1900)) {
                const char* ats = "@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@";
                AppDebug(0, "%s\n", ats);
                AppDebug(0, "GPS Time Sync. but kdmain skip it.\n");
                AppDebug(0, "Year(%d) is out of range(%d~%d)\n", local.tm_year + 1900, APP_GPS_YEAR_FIRST,
                         APP_GPS_YEAR_LAST);
                AppDebug(0, "%s\n", ats);
            } else {
                if (rtcDrv != nullptr) {
                    // Takes the shifted local time, not the UTC value in gps.
                    rtcDrv->SetSystemRtcTime(&local, 1);
                    rtcDrv->ClearRTCReset();
                }
                AppGpsTimeLine("Update", &gps, &local);
                // Sent after the RTC write, so the screen hears of the new time once it is in
                // place.
                AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_GPS_TIME_SYNC);
                StartTimer(APP_TIMER_ID_TIME_ADJUST, APP_TIMER_PERIOD_TIME_ADJUST);
                if (batteryDrv != nullptr) batteryDrv->SetLowVoltageLimit();
            }
        }
    }
    AppDebug(0, "%s\n", equals);
}

/* The speed-camera popup */

static void AppSpeedCamDisplay(SYSTEM_MESSAGE* message)
{
    int screen;
    switch (message->id) {
    case APP_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_SHOW:
        AppDebug(3, "app Ui msg : APP_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_SHOW\n");
        screen = IPC_MSG_ID_KDSCREEN_GPS_SPEEDCAM_DISPLAY_SHOW;
        break;
    case APP_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_UPDATE:
        AppDebug(3, "app Ui msg : APP_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_UPDATE\n");
        screen = IPC_MSG_ID_KDSCREEN_GPS_SPEEDCAM_DISPLAY_UPDATE;
        break;
    // The dispatcher sends just three ids here, so this branch stands for BLINK. Another id routed
    // to this function would also be shown as a blink.
    default:
        AppDebug(3, "app Ui msg : APP_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_BLINK\n");
        screen = IPC_MSG_ID_KDSCREEN_GPS_SPEEDCAM_DISPLAY_BLINK;
        break;
    }
    SPEEDCAM_INFO camera;
    // An incomplete camera record is dropped without telling the screen, which keeps what it last
    // showed.
    if (AppUiMessageTakeData(message, &camera, sizeof camera) < static_cast<int>(sizeof camera)) return;
    AppGuiSpeedCamIPCCommand(screen, camera);
}

/* Rear cameras */

static void AppRearGear(int on)
{
    AppDebug(1, on ? "app Ui msg : APP_MSG_ID_UI_REAR_GEAR_ON\n" : "app Ui msg : APP_MSG_ID_UI_REAR_GEAR_OFF\n");
    int rears = DeviceDrvRearsConnect();
    // The screen is told of reverse gear only while at least one rear camera is connected; zero or
    // a negative count just logs an error.
    if (rears > 0) {
        AppGuiIPCCommand(on ? IPC_MSG_ID_KDSCREEN_REAR_GEAR_ON : IPC_MSG_ID_KDSCREEN_REAR_GEAR_OFF);
    } else {
        AppDebug(-1, "[ERROR] Can't change front pip.(%d, %d)\n", appContext.info.recordStatus == 1 ? 1 : 0, rears);
    }
}

// Returns 1, with result filled, only when no recording runs and AppRecordStopDuplicateCheck
// answers nonzero. In the other cases the loop goes on.
static int AppRearChanged(int id, POWER_OFF* result)
{
    APP_CONTEXT* app = &appContext;
    const char* name = id == APP_MSG_ID_UI_REAR_IN    ? "APP_MSG_ID_UI_REAR_IN"
                       : id == APP_MSG_ID_UI_REAR_OUT ? "APP_MSG_ID_UI_REAR_OUT"
                                                      : "APP_MSG_ID_UI_REAR_DIFFERENT";
    AppDebug(1, "app Ui msg : %s\n", name);
    // In factory mode a camera coming or going only enables the rear-camera driver, with no prompt
    // and no recording stop. A different camera still takes the normal path.
    if (app->factoryMode > 0 && id != APP_MSG_ID_UI_REAR_DIFFERENT) {
        AppDebug(1, "%s - Factory Mode\n", name);
        if (rearCamDrv != nullptr) rearCamDrv->Enable();
        return 0;
    }
    int out = id == APP_MSG_ID_UI_REAR_OUT;
    // A different camera counts as an arrival here: it shares the arrival's prompt and, while
    // recording, its off reason 9 and stop type 21.
    AppPlayWav(out ? APP_PROMPT_REAR_OUT : APP_PROMPT_REAR_IN, 0);
    if (app->info.recordStatus == 1) {
        AppSetRecordOffReason(out ? 10 : 9);
        if (out) {
            AppGuiIPCNotificationCommand(APP_NOTICE_REAR_OUT);
            AppRecordStop(1, 1, 0, 22);
        } else {
            AppRecordStop(1, 1, 1, 21);
        }
        return 0;
    }
    // With no recording to stop, only the exchange of one camera for another leaves playback or
    // settings first.
    if (id == APP_MSG_ID_UI_REAR_DIFFERENT) AppPlaySettingOut(1);
    if (AppRecordStopDuplicateCheck(id)) {
        // Subtype 3 is an arrival; 4 covers both a removal and a different camera.
        AppThreadResult(result, 7, id == APP_MSG_ID_UI_REAR_IN ? 3 : 4);
        return 1;
    }
    AppDebug(-1, ">>>>> wait for stopping(%s) <<<<<\n", name);
    return 0;
}

/* Driver-assistance warnings */

typedef struct {
    const char* name;    // in the log lines
    int setting;         // on/off setting, 0 none
    int timer;           // end timer
    int light;           // LED pattern
    int tone;            // prompts, -1 none
    // Played alone when the audio setting is 1; setting 2 plays the tone alone and 3 plays both.
    int voice;
    // The LDWS row holds the left-lane screen; a right-lane warning replaces it when it is sent.
    int screen;          // kdscreen's warning, 0 none
    // Goes to kdscreen when the end message arrives, if display alarms are on for the kind.
    int screenEnd;
    const char* endName;
} APP_ADAS_KIND;

// Indexed by the warning kind 1-7.
static const APP_ADAS_KIND appAdasKinds[8] = {
    {"", 0, 0, 0, -1, -1, 0, 0, ""},
    {"LDWS", 65, APP_TIMER_ID_LDWS_END, 16, 20, 21, IPC_MSG_ID_KDSCREEN_LDWS_LEFT, IPC_MSG_ID_KDSCREEN_LDWS_END,
     "APP_MSG_ID_UI_LDWS_END"},
    {"FCWS", 67, APP_TIMER_ID_FCWS_END, 15, 18, 19, IPC_MSG_ID_KDSCREEN_FCWS, IPC_MSG_ID_KDSCREEN_FCWS_END,
     "APP_MSG_ID_UI_FCWS_END"},
    {"STOP&GO", 66, APP_TIMER_ID_STOP_GO_END, 17, 22, 23, IPC_MSG_ID_KDSCREEN_STOP_GO, IPC_MSG_ID_KDSCREEN_STOP_GO_END,
     "APP_MSG_ID_UI_STOP_GO_END"},
    {"SIGNAL", 0, 7, 0, -1, -1, 0, 0, ""},
    {"RCWS", 85, APP_TIMER_ID_RCWS_END, 15, 26, 27, IPC_MSG_ID_KDSCREEN_RCWS, IPC_MSG_ID_KDSCREEN_RCWS_END,
     "APP_MSG_ID_UI_RCWS_END"},
    {"PCWS", 103, APP_TIMER_ID_PCWS_END, 18, -1, -1, IPC_MSG_ID_KDSCREEN_PD_FRONT, IPC_MSG_ID_KDSCREEN_PD_END,
     "APP_MSG_ID_UI_PCWS_END"},
    {"PCWS_REAR", 106, APP_TIMER_ID_PCWS_REAR_END, 18, -1, -1, IPC_MSG_ID_KDSCREEN_PD_REAR,
     IPC_MSG_ID_KDSCREEN_PD_REAR_END, "APP_MSG_ID_UI_PCWS_REAR_END"},
};

// A warning and its end give the same number, so both reach the same table row. No id leads to 4,
// and the default serves the two PCWS_REAR messages, the only other ids the dispatcher passes in.
static int AppAdasKindOf(int id)
{
    switch (id) {
    case APP_MSG_ID_UI_LDWS_LEFT: case APP_MSG_ID_UI_LDWS_RIGHT: case APP_MSG_ID_UI_LDWS_END: return 1;
    case APP_MSG_ID_UI_FCWS: case APP_MSG_ID_UI_FCWS_END: return 2;
    case APP_MSG_ID_UI_STOP_GO: case APP_MSG_ID_UI_STOP_GO_END: return 3;
    case APP_MSG_ID_UI_RCWS: case APP_MSG_ID_UI_RCWS_END: return 5;
    case APP_MSG_ID_UI_PCWS: case APP_MSG_ID_UI_PCWS_END: return 6;
    default: return 7;
    }
}

static void AppAdasWarningStart(int id)
{
    KDMAIN_INFO* info = &appContext.info;
    int kind = AppAdasKindOf(id);
    const APP_ADAS_KIND* k = &appAdasKinds[kind];
    // The refusals come before any change, so a warning turned away here leaves the current
    // warning, its timer and the LEDs as they were.
    if (info->recordStatus == 0) {
        AppDebug(-1, "[ERROR] Already record is stopped. %s warning is cancel.\n", k->name);
        return;
    }
    if (info->recordMode == 1) {
        AppDebug(-1, "[ERROR] Record mode is Park. park record did not support %s.\n", k->name);
        return;
    }
    if (GetAdasTypeValue(k->setting) == 0) {
        AppDebug(-1, "[ERROR] %s is turned-off. repeat warning skip.\n", k->name);
        return;
    }
    int active = info->adasWarning;
    // A repeat does not restart the end timer, so the 3000 ms run from the first warning of the
    // kind.
    if (active == kind) {
        AppDebug(-1, "[ERROR] Already %s is started. repeat warning skip.\n", k->name);
        return;
    }
    // A new kind takes over from the active one. The old end timer has to go, because ending a
    // warning zeroes adasWarning whatever its kind and a late end would cut the new one short.
    if (active >= 1 && active <= 7) {
        const char* old = appAdasKinds[active].name;
        AppDebug(-1, "[ERROR] Already %s is started. stop %s and start %s.\n", old, old, k->name);
        KillTimer(appAdasKinds[active].timer);
    }
    int audio = GetAdasAudioAlarm(kind), display = GetAdasDisplayAlarm(kind), led = GetAdasLEDAlarm(kind);
    int level = kind <= 3 ? 1 : 0;
    if (kind == 1) {
        AppDebug(level, "app Ui msg : APP_MSG_ID_UI_LDWS_%s audio:%d, display:%d, led:%d\n",
                 id == APP_MSG_ID_UI_LDWS_LEFT ? "LEFT" : "RIGHT", audio, display, led);
    } else {
        const char* names[8] = {"", "", "FCWS", "STOP_GO", "", "RCWS", "PCWS", "PCWS_REAR"};
        AppDebug(level, "app Ui msg : APP_MSG_ID_UI_%s. audio:%d, display:%d, led:%d\n", names[kind], audio, display, led);
    }
    info->adasWarning = kind;
    if (led > 0 && ledDrv != nullptr) ledDrv->SetStatusMode(k->light);
    // RCWS (5) sounds even over another prompt. Kinds 1 to 3 sound only when nothing is playing,
    // so an FCWS during a prompt gives light and display but no sound. PCWS and PCWS_REAR have no
    // prompts in the table and stay silent.
    int sound = kind == 5 || (kind <= 3 && AppPlayBusy() == 0);
    if (sound) {
        if (audio == 1) AppPlayWav(k->voice, 1);
        if (audio == 2) AppPlayWav(k->tone, 1);
        if (audio == 3) AppPlayWavs(k->tone, k->voice, -1, 1);
    }
    if (display > 0) {
        AppGuiIPCCommand(id == APP_MSG_ID_UI_LDWS_RIGHT ? IPC_MSG_ID_KDSCREEN_LDWS_RIGHT : k->screen);
    }
    // Started even when audio, display and LED are all off, so that adasWarning still gets its
    // end.
    StartTimer(k->timer, APP_ADAS_END_MS);
}

static void AppAdasWarningEnd(int id)
{
    KDMAIN_INFO* info = &appContext.info;
    int kind = AppAdasKindOf(id);
    const APP_ADAS_KIND* k = &appAdasKinds[kind];
    int display = GetAdasDisplayAlarm(kind), led = GetAdasLEDAlarm(kind);
    AppDebug(1, "app Ui msg : %s, display:%d, led:%d\n", k->endName, display, led);
    // Lets the next warning of the same kind start again instead of being refused as a repeat.
    info->adasWarning = 0;
    if (led > 0) {
        int mode;
        // The warning took over the LEDs, so the pattern of the current event is put back. Event
        // status 2 gives pattern 12 and status 3 or 6 gives 10; a status not listed gives 0, which
        // clears the event light instead.
        switch (info->eventStatus) {
        case 1: case 5: case 7: case 8: mode = 8; break;
        case 2: mode = 12; break;
        case 3: case 6: mode = 10; break;
        default: mode = 0; break;
        }
        if (mode == 0) {
            AppRecordEventLEDClear();
        } else if (ledDrv != nullptr) {
            ledDrv->SetStatusMode(mode);
        }
    }
    if (display > 0) AppGuiIPCCommand(k->screenEnd);
}

/* The group's dispatch */

int AppThreadGpsMessage(SYSTEM_MESSAGE* message, POWER_OFF* result)
{
    APP_CONTEXT* app = &appContext;
    // Copied out first because the message is freed before the main switch.
    int id = static_cast<int>(message->id);
    // This message and the speed-camera ones must branch off before the free below, since their
    // handlers still read the data block.
    if (id == APP_MSG_ID_UI_GPS_TIME_SYNC) {
        AppGpsTimeSync(message);
        return 0;
    }
    if (id == APP_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_SHOW || id == APP_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_UPDATE ||
        id == APP_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_BLINK) {
        AppSpeedCamDisplay(message);
        return 0;
    }
    AppUiMessageFree(message);
    switch (id) {
    case APP_MSG_ID_UI_GPS_CONNECT: AppGpsConnect(); return 0;
    case APP_MSG_ID_UI_GPS_DISCONNECT: AppGpsDisconnect(0); return 0;
    case APP_MSG_ID_UI_GPS_POWEROFF: AppGpsDisconnect(1); return 0;
    case APP_MSG_ID_UI_GPS_RECEIVE_OK: AppGpsReceiveOk(); return 0;
    case APP_MSG_ID_UI_GPS_ACTIVATE: AppGpsActivate(); return 0;
    case APP_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_DISAPPEAR:
        AppDebug(3, "app Ui msg : APP_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_DISAPPEAR\n");
        AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_GPS_SPEEDCAM_DISPLAY_DISAPPEAR);
        return 0;
    case APP_MSG_ID_UI_SPEEDCAM_UPDATE_SOUND:
        AppDebug(0, "app Ui msg : APP_MSG_ID_UI_SPEEDCAM_UPDATE_SOUND\n");
        AppPlayWav(APP_PROMPT_SPEEDCAM_UPDATE, 0);
        return 0;
    case APP_MSG_ID_UI_REAR_GEAR_ON: AppRearGear(1); return 0;
    case APP_MSG_ID_UI_REAR_GEAR_OFF: AppRearGear(0); return 0;
    case APP_MSG_ID_UI_REAR_IN: case APP_MSG_ID_UI_REAR_OUT: case APP_MSG_ID_UI_REAR_DIFFERENT:
        // The one branch that can return 1 and end the run.
        return AppRearChanged(id, result);
    case APP_MSG_ID_UI_LDWS_LEFT: case APP_MSG_ID_UI_LDWS_RIGHT: case APP_MSG_ID_UI_FCWS: case APP_MSG_ID_UI_STOP_GO:
    case APP_MSG_ID_UI_RCWS: case APP_MSG_ID_UI_PCWS: case APP_MSG_ID_UI_PCWS_REAR:
        AppAdasWarningStart(id);
        return 0;
    case APP_MSG_ID_UI_LDWS_END: case APP_MSG_ID_UI_FCWS_END: case APP_MSG_ID_UI_STOP_GO_END: case APP_MSG_ID_UI_RCWS_END:
    case APP_MSG_ID_UI_PCWS_END: case APP_MSG_ID_UI_PCWS_REAR_END:
        AppAdasWarningEnd(id);
        return 0;
    case APP_MSG_ID_UI_NETWORK_ADAS_SET_UPDATE:
        AppDebug(1, "app Ui msg : APP_MSG_ID_UI_NETWORK_ADAS_SET_UPDATE\n");
        AppAdasSettingApply();
        // The new settings are applied in any state, but the refresh command goes out only during
        // a driving recording.
        if (app->info.recordStatus == 1 && app->info.recordMode == 0) AppAdasCmdRefresh();
        return 0;
    case APP_MSG_ID_UI_GPS_COLD_START:
        AppDebug(0, "app Ui msg : APP_MSG_ID_UI_GPS_COLD_START\n");
        if (gpsDrv != nullptr) {
            // Lets the first reception after the cold start be announced again.
            app->gpsAnnounceSkip = 0;
            gpsDrv->SetColdStart();
        }
        return 0;
    default:
        return 0;
    }
}
