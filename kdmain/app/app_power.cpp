/*
 * Takes the unit down, either in ordered steps or by a quick road, and settles whether that ends
 * in power off, reset or sleep. AppSystemPowerOff handles one request, with powerStatus going from
 * 0 through 1 to 2, and returns 1 for off or an error, 2 for reset and 3 for sleep. Low voltage,
 * park timeout and temperature requests first pass AppEnterSleepCheck, and the sleep type is
 * stored for later reading. AppSystemQuickPowerOff either hands over to a recording stop, returns
 * early, or goes on to cut the power itself. Settings, logs and the park record are handled only
 * while the card is ready.
 */
#include "app_power.h"

#include <unistd.h>

#include "app_adas.h"
#include "app_factory.h"
#include "app_ipc.h"
#include "app_option.h"
#include "app_parkevent.h"
#include "app_record.h"
#include "app_sound.h"
#include "audio.h"
#include "battery.h"
#include "device_manager.h"
#include "gps.h"
#include "gsensor.h"
#include "ipc_catalogue.h"
#include "lcd.h"
#include "led.h"
#include "log.h"
#include "rearcam.h"
#include "sdcard.h"
#include "settings_getters.h"
#include "settings_store.h"

#define APP_PROMPT_SYSTEM_RESET 2
#define APP_PROMPT_RESET_FOR_PARK 34
#define APP_PROMPT_RESET_FOR_DRIVE 35
#define APP_PROMPT_POWER_OFF 57

// Set just before AppSystemPowerOff returns 3: 1 after command 8, 2 after 9, 3 after 10. It is 0
// until first set.
static int appSleepType;

static void AppBootLogFinal(int entry, int value)
{
    if (logDrv != nullptr) logDrv->BootLogPush(1, entry, value);
}

static void AppLcdOff()
{
    if (lcdDrv != nullptr) lcdDrv->TurnOff();
}

// The reset's boot-log entry, value and prompt by subtype.
static void AppResetPush(int subtype)
{
    // Subtypes without a case of their own, such as 0 and 12, keep these defaults.
    int entry = 15;
    int value = 0;
    int prompt = APP_PROMPT_SYSTEM_RESET;
    switch (subtype) {
    case 1: entry = 13; prompt = APP_PROMPT_RESET_FOR_PARK; break;
    case 2: entry = 14; prompt = APP_PROMPT_RESET_FOR_DRIVE; break;
    case 3: entry = 16; break;
    case 4: entry = 17; break;
    case 5: entry = 18; value = startFailCode; break;
    case 6: entry = 19; break;
    case 7: entry = 21; value = lastErrorCode; break;
    case 8: entry = 20; value = lastErrorCode; break;
    case 9: entry = 22; break;
    case 10: entry = 24; value = lastErrorCode; break;
    case 11: entry = 25; break;
    default: break;
    }
    AppBootLogFinal(entry, value);
    // Subtype 12 gets its log entry and prompt but no GUI notification; 3 and 4 send a second one
    // after the common one.
    if (subtype != 12) AppGuiIPCNotificationCommand(3);
    if (subtype == 3) AppGuiIPCNotificationCommand(29);
    if (subtype == 4) AppGuiIPCNotificationCommand(30);
    AppPlayWav(prompt, 0);
}

// Tenths of a volt, integer part; the small margin keeps 11.6 from reading as 115.
static int AppTenths(double volts)
{
    return static_cast<int>(volts * 10.0 + 0.0001);
}

// Low voltage may sleep only while the battery is not below the cut-off less 0.2 V.
static int AppLowVoltageSleep()
{
    // Without a battery driver the voltage counts as 0, so a cut-off of, say, 11.8 V refuses
    // sleep.
    int type = batteryDrv != nullptr ? batteryDrv->GetVoltageType() : 12;
    double volts = batteryDrv != nullptr ? static_cast<double>(batteryDrv->GetVoltage()) : 0.0;
    double cutoff = static_cast<double>(GetLowBatteryVoltageValue(type));
    // A cut-off of 0 is not lowered below zero, so any reading from 0 up passes.
    if (cutoff > 0) cutoff -= 0.2;
    int c = AppTenths(cutoff);
    int v = AppTenths(volts);
    // Compared in whole tenths: a cut-off of 11.8 becomes 11.6, or 116. A battery at 11.64 V gives
    // 116 and may sleep; 11.59 V gives 115 and powers off.
    if (c <= v) return 1;
    AppDebug(-1, "[LOW-VOLT-OFF Sleep Error] Too low voltage. Power-Off. type:%dV, volt:%02.1fV(%d), cutoff:%02.1fV(%d)\n",
             type, volts, v, cutoff, c);
    return 0;
}

int AppSystemPowerOff(POWER_OFF request)
{
    KDMAIN_INFO* info = &appContext.info;
    AppDebug(0, "AppSystemPowerOff - command:%d, subtype:%d\n", request.command, request.subtype);
    if (gpsDrv != nullptr) gpsDrv->TurnOff();
    // After a quick power off the screen stays dark. Otherwise a dark screen is lit again for the
    // shutdown while ACC is on.
    if (appContext.quickPowerOff) {
        AppLcdOff();
    } else if (lcdDrv != nullptr && lcdDrv->IsTurnOff() && batteryDrv != nullptr && batteryDrv->GetACC() > 0) {
        lcdDrv->TurnOn();
    }
    // Accepts one shutdown only: a second request during or after the first returns here, before
    // any prompt, log entry or save.
    if (info->powerStatus != 0) {
        AppDebug(-1, "AppSystemPowerOff - power status error : %d\n", info->powerStatus);
        return 1;
    }
    int command = request.command;
    // Commands 8, 9 and 10 may still end in sleep, so their prompt waits until sleep has been
    // refused.
    if (command != 8 && command != 9 && command != 10) AppPlayWav(APP_PROMPT_POWER_OFF, 0);
    info->powerStatus = 1;
    if (ledDrv != nullptr) ledDrv->SetStatusMode(4);

    int result = 1;
    switch (command) {
    case 4:
    case 5:
    case 6:
        // Commands 4, 5 and 6 map to boot-log entries 7, 8 and 9.
        AppBootLogFinal(command + 3, 0);
        AppGuiIPCNotificationCommand(2);
        break;
    case 7:
        AppResetPush(request.subtype);
        result = 2;
        break;
    case 8:
        AppBootLogFinal(10, 0);
        AppGuiIPCNotificationCommand(16);
        // Sleep needs both the sleep condition and enough battery; otherwise the result stays 1
        // and the held-back prompt plays.
        if (AppEnterSleepCheck(RECORD_STOP_REQUEST_LOW_VOLT_OFF) > 0 && AppLowVoltageSleep()) {
            AppSetSleepType(1);
            result = 3;
        } else {
            AppPlayWav(APP_PROMPT_POWER_OFF, 0);
        }
        break;
    case 9:
        AppBootLogFinal(11, 0);
        AppGuiIPCNotificationCommand(16);
        if (AppEnterSleepCheck(RECORD_STOP_REQUEST_PARK_TIMEOUT) > 0) {
            AppSetSleepType(2);
            result = 3;
        } else {
            AppPlayWav(APP_PROMPT_POWER_OFF, 0);
        }
        break;
    case 10:
        AppBootLogFinal(12, 0);
        AppGuiIPCNotificationCommand(17);
        if (AppEnterSleepCheck(RECORD_STOP_REQUEST_TEMP_OFF) > 0) {
            AppSetSleepType(3);
            result = 3;
        } else {
            AppPlayWav(APP_PROMPT_POWER_OFF, 0);
        }
        break;
    default:
        AppDebug(-1, "AppSystemPowerOff - command error : %d\n", command);
        info->powerStatus = 2;
        return 1;
    }

    AppPlayStopWait(1);
    if (CSDcard::SDReady(0) > 0) {
        // Does not ask to keep standard output, unlike the quick road, which still prints
        // afterwards.
        AppLogOptionClose(1, 0);
        AppParkEventSave();
        AppSaveSetupHelperLastAngle();
    }
    AppGuiIPCNotificationCommand(26);
    AppLcdOff();
    info->powerStatus = 2;
    return result;
}

// Low voltage is the exception in both modes: with sleep mode 0 it is the only stop type that
// sleeps, and in other modes the only one that does not. A park timeout thus powers off in mode 0
// and sleeps otherwise. It only answers and changes no state.
int AppCheckEnterSleepCondition(int stopType)
{
    if (GetSleepMode() == 0) {
        if (stopType == RECORD_STOP_REQUEST_LOW_VOLT_OFF) {
            AppDebug(-1, "AppCheckEnterSleepCondition. RECORD_STOP_REQUEST_LOW_VOLT_OFF. sleep\n");
            return 1;
        }
        AppDebug(-1, "AppCheckEnterSleepCondition type:%d. off\n", stopType);
        return 0;
    }
    if (stopType == RECORD_STOP_REQUEST_LOW_VOLT_OFF) {
        AppDebug(-1, "AppCheckEnterSleepCondition. RECORD_STOP_REQUEST_LOW_VOLT_OFF. off\n");
        return 0;
    }
    AppDebug(-1, "AppCheckEnterSleepCondition type:%d. sleep\n", stopType);
    return 1;
}

// Acts on the answer as well: for sleep it ends the park timeout and, with a rear device
// connected, tells the recorder and the GUI; for off it clears the wake-up mode and type. To ask
// without these effects, use AppCheckEnterSleepCondition.
int AppEnterSleepCheck(int stopType)
{
    int sleepNow = AppCheckEnterSleepCondition(stopType);
    if (sleepNow > 0) {
        AppDebug(0, "AppSleepOffCheck. type:%d. sleep\n", stopType);
        AppEndParkTimeout();
        if (DeviceDrvRearsConnect() > 0) {
            AppRecordIPCCommand(IPC_MSG_ID_KDCAPTURE_ENTER_SLEEP);
            AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_ENTER_SLEEP);
        }
    } else {
        AppDebug(0, "AppSleepOffCheck type:%d. off\n", stopType);
        appContext.sleepWakeupMode = 0;
        appContext.sleepWakeupType = 0;
        AppDebug(0, "Set Sleep Mode:%d, Type:%d\n", 0, 0);
    }
    return sleepNow;
}

// Types whose quick road ends with the unit off; their final boot-log entry.
static int AppQuickOffEntry(int type)
{
    // 0 means the type has no final entry, and AppSystemQuickPowerOff then does not cut the power.
    switch (type) {
    case 20: return 7;
    case 8: return 8;
    case 19: return 9;
    case 18: return 14;
    default: return 0;
    }
}

// Used while recording: asks for the stop with this type and returns 0, leaving the power on at
// this point.
static int AppQuickStopRoad(int notify, int type)
{
    if (CSDcard::SDReady(0) > 0) {
        CloseSetting(0);
        AppSaveSetupHelperLastAngle();
    }
    AppRecordStop(0, 0, notify > 0, type);
    if (notify > 0) AppPowerOffPlayStopWait(0);
    return 0;
}

// Returns 0 after handing over to the recording stop. Otherwise it returns 1, either early for a
// type without a boot-log entry or after the power-off call for types 20, 8, 19 and 18.
int AppSystemQuickPowerOff(int notify, int recording, int type, POWER_OFF* out)
{
    APP_CONTEXT* app = &appContext;
    AppDebug(0, "Quick Power Off - Noti:%d, Record:%d, Type:%d\n", notify, recording, type);
    if (gsensorDrv != nullptr) gsensorDrv->Disable();
    DeviceDrvWatchdogPowerOffSet();
    AppPlaySettingOut(0);

    if (notify > 0) {
        AppLcdOff();
        AppGuiIPCNotificationCommand(26);
        if (audioDrv != nullptr) audioDrv->Stop();
        AppPlayWav(APP_PROMPT_POWER_OFF, 0);
        if (audioDrv != nullptr) audioDrv->AutoMute(1);
        // Makes AppSystemPowerOff turn the screen off instead of lighting it.
        app->quickPowerOff = 1;
        // While recording, the wait comes in AppQuickStopRoad, after the stop was requested.
        if (!recording) AppPowerOffPlayStopWait(0);
    }
    if (rearCamDrv != nullptr) rearCamDrv->Power(false);
    if (gpsDrv != nullptr) gpsDrv->Power(false, 0, 0);
    if (ledDrv != nullptr) {
        ledDrv->SetSecurityMode(0);
        ledDrv->SetStatusMode(4);
    }

    int entry = AppQuickOffEntry(type);
    if (entry == 0) {
        if (recording) return AppQuickStopRoad(notify, type);
        return 1;
    }
    // Must precede the recording branch, which returns on the next line. Factory mode leaves no
    // entry.
    if (app->factoryMode <= 0) AppBootLogFinal(entry, 0);
    if (recording) return AppQuickStopRoad(notify, type);

    if (pendingStopType != RECORD_STOP_REQUEST_NONE) {
        AppDebug(-1, "Encoder stop is not finished. But power off is first. Goto power off.\n");
    }
    // Drops a stop that is still pending, as the power goes off without waiting for it.
    pendingStopType = RECORD_STOP_REQUEST_NONE;
    AppDebug(-1, "----------------------------------------\n");
    AppDebug(-1, "End Of Blackbox Application(Quick Off-%d)\n", type);
    AppDebug(-1, "----------------------------------------\n");
    // Asked once so that the steps below agree on whether the card can be used.
    int cardReady = CSDcard::SDReady(0) > 0;
    if (app->factoryMode <= 0) {
        AppBootLogFinal(entry, 0);
        if (cardReady) {
            CloseSetting(1);
            AppSaveSetupHelperLastAngle();
        }
        AppAdasDeInit();
        if (cardReady) {
            // Keeps standard output open for the messages that follow.
            AppLogOptionClose(1, 1);
            AppParkEventSave();
        }
    }
    // Has to stay after the settings, log and park record steps, so their data reaches the card
    // before the power goes.
    if (cardReady) sync();
    DeviceDrvSensorOff();
    if (lcdDrv != nullptr && lcdDrv->IsTurnOff()) lcdDrv->Reset();
    DeviceDrvRunExtWDG();
    if (audioDrv != nullptr) audioDrv->Stop();
    AppDebug(-1, "Bye-Bye\n");
    usleep(500000);
    DeviceDrvPowerOff();
    // Filled in only if the power-off call returns: the caller then holds a plain power-off
    // request, command 4, for AppSystemPowerOff. On the earlier returns it is left untouched.
    if (out != nullptr) {
        out->command = 4;
        out->subtype = 0;
    }
    return 1;
}

void AppSetSleepType(int type)
{
    appSleepType = type;
    AppDebug(0, "AppSetSleepType(%d)\n", type);
}

int AppGetSleepType()
{
    return appSleepType;
}
