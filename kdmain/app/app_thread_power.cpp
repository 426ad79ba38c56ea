// Ignition, supply, battery and temperature messages: the ignition switches
// between driving and parking, a lost supply, a low battery or the end of the
// parking time end everything, and heat darkens the display, then powers off.
#include "app_ipc.h"
#include "app_message.h"
#include "app_power.h"
#include "app_record.h"
#include "app_sound.h"
#include "app_thread_handlers.h"
#include "app_timer.h"
#include "battery.h"
#include "device_manager.h"
#include "gps.h"
#include "gsensor.h"
#include "ipc_catalogue.h"
#include "lcd.h"
#include "sdcard.h"
#include "settings_getters.h"
#include "temp.h"
#include "timer_service.h"

// Decides, for each supply, ignition or temperature message, whether recording changes mode,
// stops, or the whole run ends. AppThreadPowerMessage frees the message and calls the handler; a
// return of 1 tells the loop that result is filled and the run is over. AppAccIn and AppAccOut
// mirror each other: what one switches on for parking, the other switches off for driving. Most
// paths depend on recordStatus: with nothing recording, the mode changes or the run ends directly,
// otherwise a typed stop request is made through AppRecordStop.
#define APP_PROMPT_START_PARK 5
#define APP_PROMPT_START_PARK_ANALYSIS 6
#define APP_PROMPT_HIGH_TEMP 28
#define APP_PROMPT_BATTERY_CUT 29

static void AppBatteryEnable()
{
    if (batteryDrv != nullptr) batteryDrv->Enable();
}

// Counts ignition starts up to 2 and then holds: 0 becomes 1, 1 becomes 2, and 2 stays without
// another settings write. The copy in appContext is refreshed each time.
static void AppSetupHelperCount()
{
    int count = GetSetuphelperCounter();
    if (count <= 1) {
        count = count + 1;
        SetSetuphelperCounter(count);
    }
    appContext.info.setupHelperCount = count;
}

// The screen's live view comes back before the mode change is announced.
static void AppModeChangeDisplay(int notice)
{
    AppRecordIPCCommand(IPC_MSG_ID_KDCAPTURE_ENCODING_LIVE_DISPLAY_START);
    AppGuiIPCNotificationCommand(notice);
    AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_MODE_CHANGE);
    // A dark display gets the live view requested again before it is switched on.
    if (lcdDrv != nullptr && lcdDrv->IsTurnOff()) {
        AppRecordIPCCommand(IPC_MSG_ID_KDCAPTURE_ENCODING_LIVE_DISPLAY_START);
        lcdDrv->TurnOn();
    }
}

// An ignition change with a write-protected card reports the card instead.
static int AppWriteProtectedCard(int recordMode)
{
    KDMAIN_INFO* info = &appContext.info;
    // Without a card driver, or with a writable card, 0 lets the caller carry on with the normal
    // mode change.
    if (sdcardDrv == nullptr || sdcardDrv->WriteProtectCheck(0) <= 0) return 0;
    KillTimer(APP_TIMER_ID_ERROR_ANNOUNCE);
    // Set here because the callers return at once on 1 and never reach their own assignment of the
    // mode.
    info->recordMode = recordMode;
    AppBatteryEnable();
    // A running recording is stopped with the write-protect type; with none running, the error
    // message is posted directly.
    if (info->recordStatus != 0) {
        AppRecordStop(1, 1, 1, RECORD_STOP_REQUEST_WRITE_PROTECT);
    } else {
        AppUiParamCommand(APP_MSG_ID_UI_SD_WRITE_PROTECT_ERROR, 0);
    }
    return 1;
}

// Leaves parking for driving. The parking limits are undone first, then the recording is dealt
// with; each path returns 0, so this message never ends the run.
static int AppAccIn()
{
    APP_CONTEXT* app = &appContext;
    KDMAIN_INFO* info = &app->info;
    AppDebug(1, "app Ui msg : APP_MSG_ID_UI_BATTERY_ACC_IN(recordMode:%d)\n", info->recordMode);
    if (app->factoryMode > 0) {
        AppDebug(0, "APP_MSG_ID_UI_BATTERY_ACC_IN - Factory Mode\n");
        AppBatteryEnable();
        return 0;
    }
    // A second ignition-on while already driving changes nothing.
    if (info->recordMode == 0) {
        AppDebug(-1, "[ERROR] >>>>>>>>>>> APP_MSG_ID_UI_BATTERY_ACC_IN. tried to change park to drive. but now drive "
                     "mode. What?\n");
        return 0;
    }
    app->sleepWakeupMode = 0;
    app->sleepWakeupType = 0;
    AppDebug(0, "Set Sleep Mode:%d, Type:%d\n", app->sleepWakeupMode, app->sleepWakeupType);
    info->realParkMode = 0;
    // Low-voltage and high-temperature events are generated for parking, so both are switched off
    // before the drive begins.
    if (batteryDrv != nullptr) batteryDrv->SetLowVoltageEventGenerate(0);
    if (tempDrv != nullptr) tempDrv->SetEventGenerate(0);
    if (gpsDrv != nullptr) gpsDrv->Power(1, 2, 0);
    // Lets the found prompt play again and the clock be set again from satellite time in this
    // drive.
    app->gpsAnnounceSkip = 0;
    app->gpsTimeSynced = 0;
    KillTimer(APP_TIMER_ID_KILL_ONLY);
    AppStartParkTimeout(0);
    info->highTempOffPending = 0;
    info->speedCamEnable = 1;
    info->peloraEnable = 1;
    AppSetupHelperCount();

    // Comes after the parking limits are undone, so a write-protected card cannot leave them
    // active while driving.
    if (AppWriteProtectedCard(0)) return 0;
    // With no recording to stop, the mode can change right here.
    if (info->recordStatus == 0) {
        info->recordMode = 0;
        AppBatteryEnable();
        // During playback or settings the recorder is already stopped and nothing is redirected.
        // Otherwise a stop still pending is given the new type: one made for drive-to-park becomes
        // park-to-drive if the ignition returns in time.
        if (info->playEnter == 1 || info->settingEnter == 1) {
            AppDebug(0, "ACC IN. Don't care. Already Stop!!!(play:%d, setting:%d)\n", info->playEnter,
                     info->settingEnter);
        } else if (pendingStopType != RECORD_STOP_REQUEST_NONE) {
            AppRecordStopRequestTypeChange(RECORD_STOP_REQUEST_PARK_TO_DRIVE);
        }
        // Cancels the event pause that AppAccOut starts. Timer and flag go together on both paths,
        // or events would stay disabled with no timer left to end the pause.
        KillTimer(APP_TIMER_ID_PARK_EVENT_ENABLE);
        app->parkEventDisable = 0;
        return 0;
    }
    AppModeChangeDisplay(43);
    AppSetRecordOffReason(7);
    KillTimer(APP_TIMER_ID_PARK_EVENT_ENABLE);
    app->parkEventDisable = 0;
    AppThreadBootLog(0, 4, 0);
    AppRecordStop(1, 0, 0, RECORD_STOP_REQUEST_PARK_TO_DRIVE);
    return 0;
}

// Enters parking, or powers off when parking is not possible or not wanted. Only the power-off
// path can return 1.
static int AppAccOut(POWER_OFF* result)
{
    APP_CONTEXT* app = &appContext;
    KDMAIN_INFO* info = &app->info;
    AppDebug(1, "app Ui msg : APP_MSG_ID_UI_BATTERY_ACC_OUT(recordMode:%d)\n", info->recordMode);
    if (app->factoryMode > 0) {
        AppDebug(0, "APP_MSG_ID_UI_BATTERY_ACC_OUT - Factory Mode\n");
        AppBatteryEnable();
        return 0;
    }
    // A missing battery driver counts as permission, so the settings alone decide.
    int hardwareAllows = batteryDrv == nullptr || batteryDrv->GetParkHWKeyStatus() != 0;
    if (info->recordMode == 1) {
        AppBatteryEnable();
        AppDebug(-1, "[ERROR] >>>>>>>>>>> APP_MSG_ID_UI_BATTERY_ACC_OUT. tried to change drive to park. but now park "
                     "mode. What?\n");
        return 0;
    }
    info->highTempOffPending = 0;
    if (gsensorDrv != nullptr) {
        // Read before the power-off decision, so the drive's last angle is kept whether the device
        // parks or shuts down.
        info->setupHelperLastAngle = gsensorDrv->GetSetupHelpDriveAngle();
        AppDebug(0, "[SetupHelper] Get lastAngle=%d\n", info->setupHelperLastAngle);
    }
    // One failing condition is enough to power off. With the hardware key allowing it, park-off at
    // 0, auto park at 1 and park mode at 1, the code goes on into parking.
    if (!hardwareAllows || GetParkOffValue() != 0 || GetAutoParkValue() <= 0 || GetParkModeValue() > 1) {
        AppSetRecordOffReason(3);
        return AppSystemQuickPowerOff(1, info->recordStatus, RECORD_STOP_REQUEST_ACC_OFF, result) != 0 ? 1 : 0;
    }

    info->realParkMode = 1;
    if (batteryDrv != nullptr) {
        // The test flag keeps low-voltage events off during parking; the temperature flag below
        // does the same for heat.
        if (app->lowVoltageProtectTest) {
            batteryDrv->SetLowVoltageEventGenerate(0);
            AppDebug(-1, "***** Low Voltage Protected:%d *****\n", app->lowVoltageProtectTest);
        } else {
            batteryDrv->SetLowVoltageEventGenerate(1);
        }
    }
    if (tempDrv != nullptr) {
        if (app->highTempProtectTest) {
            tempDrv->SetEventGenerate(0);
            AppDebug(-1, "***** High Temp Protected:%d *****\n", app->highTempProtectTest);
        } else {
            tempDrv->SetEventGenerate(1);
        }
    }
    if (gpsDrv != nullptr) gpsDrv->Power(0, 3, 0);
    AppStartParkTimeout(1);

    // Comes after the parking limits are set, so they also apply with a write-protected card.
    if (AppWriteProtectedCard(1)) return 0;
    if (info->recordStatus == 0) {
        info->recordMode = 1;
        AppBatteryEnable();
        if (info->playEnter == 1 || info->settingEnter == 1) {
            AppDebug(0, "ACC OUT. Don't care. Already Stop!!!(play:%d, setting:%d)\n", info->playEnter,
                     info->settingEnter);
        } else if (pendingStopType != RECORD_STOP_REQUEST_NONE) {
            AppRecordStopRequestTypeChange(RECORD_STOP_REQUEST_DRIVE_TO_PARK);
        }
        return 0;
    }
    AppModeChangeDisplay(42);
    AppSetRecordOffReason(8);
    // Pauses parking events around the mode change. The flag is set before the stop request, and
    // AppAccIn undoes both if the ignition returns early.
    StartTimer(APP_TIMER_ID_PARK_EVENT_ENABLE, APP_TIMER_PERIOD_PARK_EVENT_ENABLE);
    app->parkEventDisable = 1;
    AppThreadBlock(-1, '+', 40, " Park Event Disable(%d) \n", app->parkEventDisable);
    // Sleep mode 0 gets prompt 6, any other value prompt 5.
    AppPlayWav(GetSleepMode() == 0 ? APP_PROMPT_START_PARK_ANALYSIS : APP_PROMPT_START_PARK, 0);
    AppPlayStopWait(0);
    AppThreadBootLog(0, 3, 0);
    AppRecordStop(1, 0, 0, RECORD_STOP_REQUEST_DRIVE_TO_PARK);
    return 0;
}

// Low voltage (234) and the end of the parking time (235).
static int AppBatteryEnd(int id, POWER_OFF* result)
{
    APP_CONTEXT* app = &appContext;
    KDMAIN_INFO* info = &app->info;
    int low = id == APP_MSG_ID_UI_BATTERY_LOW_VOLTAGE;
    AppDebug(1, "app Ui msg : %s\n", AppMsgName(id));
    // With nothing recording, the run ends at once if AppRecordStopDuplicateCheck answers nonzero,
    // with command 8 for low voltage or 9 for the parking time. On zero the loop keeps running and
    // this message gives no result.
    if (info->recordStatus == 0) {
        AppPlaySettingOut(1);
        AppPlayWav(APP_PROMPT_BATTERY_CUT, 0);
        AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_BATTERY_LOW_VOLTAGE);
        if (AppRecordStopDuplicateCheck(id) != 0) {
            AppThreadResult(result, low ? 8 : 9, 0);
            return 1;
        }
        AppDebug(-1, low ? ">>>>> wait for stopping(APP_MSG_ID_UI_BATTERY_LOW_VOLTAGE) <<<<<\n"
                         : ">>>>> wait for stopping(APP_MSG_ID_UI_BATTERY_PARK_TIMEOUT) <<<<<\n");
        return 0;
    }
    int stopType = low ? RECORD_STOP_REQUEST_LOW_VOLT_OFF : RECORD_STOP_REQUEST_PARK_TIMEOUT;
    // While in sleep-wakeup mode no last event is recorded. Low voltage always leads to a stop,
    // but the end of the parking time is skipped while event status is 1, 2, 5 or 8, so that event
    // is not cut off.
    if (GetSleepMode() > 0 && app->sleepWakeupMode > 0) {
        if (low) {
            AppSetRecordOffReason(4);
            AppThreadLcdOff();
            AppPlayWav(APP_PROMPT_BATTERY_CUT, 0);
        } else if (info->eventStatus == 1 || info->eventStatus == 2 || info->eventStatus == 5 ||
                   info->eventStatus == 8) {
            AppDebug(-1, ">>>>> skip (APP_MSG_ID_UI_BATTERY_PARK_TIMEOUT) <<<<<\n");
            return 0;
        }
        AppRecordStop(0, 0, 0, stopType);
        return 0;
    }
    // One last event recording before the stop.
    AppSetRecordOffReason(low ? 4 : 6);
    AppThreadLcdOff();
    AppRecordEventStart(2);
    AppPlayWav(APP_PROMPT_BATTERY_CUT, 0);
    AppPlayStopWait(0);
    AppRecordStop(0, 0, 0, stopType);
    return 0;
}

// Ends the run directly when nothing is recording. During a recording it returns 0 on every path:
// it marks the power-off as pending and either waits for a running event or starts a last one.
static int AppHighTemperature(POWER_OFF* result)
{
    KDMAIN_INFO* info = &appContext.info;
    AppDebug(1, "app Ui msg : APP_MSG_ID_UI_TEMP_POWER_OFF\n");
    AppThreadLcdOn();
    if (info->recordStatus == 0) {
        AppPlaySettingOut(1);
        AppPlayWav(APP_PROMPT_HIGH_TEMP, 0);
        AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_TEMP_POWER_OFF);
        if (AppRecordStopDuplicateCheck(APP_MSG_ID_UI_TEMP_POWER_OFF) != 0) {
            AppThreadResult(result, 10, 0);
            return 1;
        }
        AppDebug(-1, ">>>>> wait for stopping(APP_MSG_ID_UI_TEMP_POWER_OFF) <<<<<\n");
        return 0;
    }
    // Set before the branches so the request survives each early return. A change of ignition
    // state clears it.
    info->highTempOffPending = 1;
    // Events 1 and 3 are left to finish: no off reason, no dark display and no prompt yet.
    if (info->eventStatus == 1 || info->eventStatus == 3) {
        AppDebug(-1, ">>>>> wait for finishing gsensor(APP_MSG_ID_UI_TEMP_POWER_OFF:%d) <<<<<\n", info->eventStatus);
        return 0;
    }
    AppSetRecordOffReason(5);
    AppThreadLcdOff();
    // With a parking type above 0 the capture process is told to end its time-lapse loop, and no
    // event is started.
    if (GetParkTypeValue() > 0) {
        AppDebug(-1, ">>>>> wait for finishing timelapse(APP_MSG_ID_UI_TEMP_POWER_OFF:%d) <<<<<\n", info->eventStatus);
        AppRecordIPCCommand(IPC_MSG_ID_KDCAPTURE_ENCODING_PARK_TIMELAPSE_LOOP_RECORDING_STOP);
        return 0;
    }
    // An event of status 2 is already running, so it serves as the last recording and only the
    // prompt is added.
    if (info->eventStatus == 2) {
        AppDebug(-1, ">>>>> wait for finishing motion(APP_MSG_ID_UI_TEMP_POWER_OFF:%d) <<<<<\n", info->eventStatus);
        AppPlayWav(APP_PROMPT_HIGH_TEMP, 0);
        return 0;
    }
    // Marked before the event starts, so a repeated temperature message takes the waiting branch
    // above instead of starting another.
    info->eventStatus = 2;
    AppDebug(-1, ">>>>> start motion(APP_MSG_ID_UI_TEMP_POWER_OFF:%d) <<<<<\n", info->eventStatus);
    AppRecordEventStart(2);
    AppPlayWav(APP_PROMPT_HIGH_TEMP, 0);
    return 0;
}

// 232 and 233: the screen may switch itself off when a screen saver or a
// display-off time is set.
static int AppAutoLcdOff(int enable)
{
    KDMAIN_INFO* info = &appContext.info;
    // Stored whether or not the screen is told.
    info->lcdAutoOff = static_cast<uint8_t>(enable);
    const char* name = enable ? "ENABLE" : "DISABLE";
    // The screen is told when driving with a screen-saver type set, or in either mode when the
    // display-off duration is 0. Parked with a nonzero duration, the message is only logged.
    if ((info->recordMode == 0 && GetScreenSaverTypeValue() != 0) || GetLcdOffTimeDurationValue() == 0) {
        AppDebug(-1, "app Ui msg : APP_MSG_ID_UI_TEMP_AUTO_LCD_OFF_%s set\n", name);
        AppGuiIPCCommand(enable ? IPC_MSG_ID_KDSCREEN_TEMP_AUTO_LCD_OFF_ENABLE : IPC_MSG_ID_KDSCREEN_TEMP_AUTO_LCD_OFF_DISABLE);
    } else {
        AppDebug(1, "app Ui msg : APP_MSG_ID_UI_TEMP_AUTO_LCD_OFF_%s ignore\n", name);
    }
    AppDebug(1, "app Ui msg : APP_MSG_ID_UI_TEMP_AUTO_LCD_OFF_%s(%d)\n", name, info->lcdAutoOff);
    return 0;
}

int AppThreadPowerMessage(SYSTEM_MESSAGE* message, POWER_OFF* result)
{
    KDMAIN_INFO* info = &appContext.info;
    // Id and parameter are copied out because the message is freed before the switch.
    int id = message->id;
    int param1 = message->param1;
    AppUiMessageFree(message);
    switch (id) {
    case APP_MSG_ID_UI_BATTERY_ACC_IN:
        return AppAccIn();
    case APP_MSG_ID_UI_BATTERY_ACC_OUT:
        return AppAccOut(result);
    case APP_MSG_ID_UI_BATTERY_DC_OUT:
    case APP_MSG_ID_UI_BATTERY_DC_OUT_ALT:
        AppDebug(1, "app Ui msg : APP_MSG_ID_UI_BATTERY_DC_OUT(quick:%d)\n", 1);
        AppSetRecordOffReason(1);
        // A lost supply takes the quick power-off whatever the mode, and the run ends if that call
        // answers nonzero.
        return AppSystemQuickPowerOff(1, info->recordStatus, RECORD_STOP_REQUEST_DC_OFF, result) != 0 ? 1 : 0;
    case APP_MSG_ID_UI_BATTERY_DC_IN:
        AppDebug(1, "app Ui msg : APP_MSG_ID_UI_BATTERY_DC_IN\n");
        return 0;
    case APP_MSG_ID_UI_BATTERY_LOW_VOLTAGE:
    case APP_MSG_ID_UI_BATTERY_PARK_TIMEOUT:
        return AppBatteryEnd(id, result);
    case APP_MSG_ID_UI_TEMP_POWER_OFF:
        return AppHighTemperature(result);
    case APP_MSG_ID_UI_TEMP_CLEAR:
        AppDebug(1, "app Ui msg : APP_MSG_ID_UI_TEMP_CLEAR(lcdOn:%d)\n", info->lcdAlwaysOn);
        // With the display set to stay on, heat never darkened it through this group, so there is
        // nothing to bring back and the screen is not told.
        if (info->lcdAlwaysOn) return 0;
        // In parking the display stays as it is, but kdscreen still learns that the heat is over.
        if (info->recordMode == 0) AppThreadLcdOn();
        AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_TEMP_CLEAR);
        return 0;
    case APP_MSG_ID_UI_TEMP_LCD_OFF:
        AppDebug(1, "app Ui msg : APP_MSG_ID_UI_TEMP_LCD_OFF(lcdOn:%d)\n", info->lcdAlwaysOn);
        if (info->lcdAlwaysOn) return 0;
        AppThreadLcdOff();
        AppRecordIPCCommand(IPC_MSG_ID_KDCAPTURE_ENCODING_LIVE_DISPLAY_STOP);
        AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_TEMP_LCD_OFF);
        return 0;
    case APP_MSG_ID_UI_TEMP_LCD_OFF_LCD_ON_SKIP:
    case APP_MSG_ID_UI_TEMP_POWER_ON:
        AppDebug(1, "app Ui msg : %s\n", AppMsgName(id));
        return 0;
    case APP_MSG_ID_UI_TEMP_LCD_OFF_NOTI:
        AppDebug(1, "app Ui msg : APP_MSG_ID_UI_TEMP_LCD_OFF_NOTI(%d)\n", param1);
        return 0;
    case APP_MSG_ID_UI_TEMP_AUTO_LCD_OFF_ENABLE:
        return AppAutoLcdOff(1);
    case APP_MSG_ID_UI_TEMP_AUTO_LCD_OFF_DISABLE:
        return AppAutoLcdOff(0);
    case APP_MSG_ID_UI_MICOM_UPGRADE_DONE:
    case APP_MSG_ID_UI_AP_UPGRADE_DONE:
        AppDebug(1, "app Ui msg : %s\n", AppMsgName(id));
        // A finished upgrade ends the run without a stop request from here.
        AppThreadResult(result, 7, 0);
        return 1;
    default:
        AppDebug(-1, "app Ui msg : Unknown msg - %ld\n", static_cast<long>(id));
        return 0;
    }
}
