// Sleep and wake: the parking sleep cycle (rear-camera receiver and board to
// sleep with a 30-minute wake-up timer, what woke the unit, a few seconds of
// battery watch) and the core-voltage steps of the power-management chip.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "app.h"
#include "app_ipc.h"
#include "app_parkevent.h"
#include "app_power.h"
#include "app_sleep.h"
#include "battery.h"
#include "board.h"
#include "clock_service.h"
#include "device_manager.h"
#include "gsensor.h"
#include "ipc_catalogue.h"
#include "ipc_service.h"
#include "rtc.h"
#include "settings_getters.h"
#include "system_message_service.h"
#include "timer_service.h"
#include "watchdog.h"

#define APP_REAR_RX_STATE "/sys/devices/platform/nvp6158c/state"
#define APP_AXP_REG "/sys/class/axp/axp_reg"
#define APP_WAKEUP_MS 1800000
// 36 seconds short of the 1800-second timer. A sleep of at most this length is taken as ended by
// something other than the timer.
#define APP_WAKEUP_EARLY_SECONDS 1764
#define APP_REAR_RX_TRIES 500

static int targetVoltage = 92;
// Voltage codes are hundredths of a volt, so 94 is 0.94 V. This is the tracked value, not a
// reading from the chip.
static int currentVoltage = 94;
// Interrupt counts noted just before the suspend. AppExitSleep compares them with fresh counts to
// find out what woke the unit.
static int gsensorIntCount;
static int accIntCount;
static long long sleepStart;

static int64_t AppSleepMonotonicMs()
{
    return Clock_GetSystemElapseMSEC();
}
static void AppSleepPause(int ms)
{
    usleep(static_cast<useconds_t>(ms) * 1000);
}
// The pauses and the time limit of the battery watch go through these two pointers. The elapsed
// times in the log read the real clock directly.
static int64_t (*sleepClock)() = AppSleepMonotonicMs;
static void (*sleepPause)(int) = AppSleepPause;

void AppSleepSetClock(int64_t (*clockMs)(), void (*sleepMs)(int))
{
    sleepClock = clockMs != nullptr ? clockMs : AppSleepMonotonicMs;
    sleepPause = sleepMs != nullptr ? sleepMs : AppSleepPause;
}

int AppGetCurrentVoltage()
{
    return currentVoltage;
}

// Changes the tracked value only; AppSysVoltage is what writes to the chip.
void AppSetCurrentVoltage(int code)
{
    currentVoltage = code;
}

// Splits the elapsed milliseconds for a "%d.%03d" print: 12345 becomes 12 and 345.
static void AppSleepElapse(int* seconds, int* millis)
{
    int64_t ms = Clock_GetSystemElapseMSEC();
    *seconds = static_cast<int>(ms / 1000);
    *millis = static_cast<int>(ms % 1000);
}

// Looks the code up in the table and runs the matching register write. It leaves currentVoltage
// alone, so callers must keep that in step, and it returns 0 for an unknown code too.
int AppSysVoltage(int code)
{
    static const struct {
        int code;
        const char* text;
        const char* command;
    } steps[] = {
        {94, "0.94V", "echo 84AC > " APP_AXP_REG}, {92, "0.92V", "echo 84AA > " APP_AXP_REG},
        {90, "0.90V", "echo 84A8 > " APP_AXP_REG}, {88, "0.88V", "echo 84A6 > " APP_AXP_REG},
        {86, "0.86V", "echo 84A4 > " APP_AXP_REG},
    };
    for (const auto& step : steps) {
        if (step.code != code) continue;
        AppDebug(0, "[SYS VOLTAGE] %s\n", step.text);
        BoardSystem(step.command);
        return 0;
    }
    AppDebug(-1, "[SYS VOLTAGE] target voltage error:%d/%d\n", code, targetVoltage);
    return 0;
}

// Lowers the core voltage from 0.94 V to 0.92 V during plain recording. Returns 1 when the voltage
// is down or was already, and 0 when an event or stopped recording holds it back or the tracked
// value is unexpected, such as 93.
int AppSysVoltageControl()
{
    KDMAIN_INFO* info = &appContext.info;
    if (info->eventStatus == 1 || info->eventStatus == 3) {
        AppDebug(0, "[SYS VOLTAGE] record status is event. skip\n");
        return 0;
    }
    if (info->recordStatus != 1) {
        AppDebug(0, "[SYS VOLTAGE] record status is stopped. skip\n");
        return 0;
    }
    targetVoltage = 92;
    if (currentVoltage <= 92) {
        AppDebug(0, "[SYS VOLTAGE] DOWN done:0.%dV\n", currentVoltage);
        return 1;
    }
    if (currentVoltage == 94) {
        AppDebug(0, "[SYS VOLTAGE] DOWN 0.94V => 0.92V\n");
        currentVoltage = 92;
        AppSysVoltage(92);
        return 1;
    }
    AppDebug(-1, "[SYS VOLTAGE] target voltage DOWN error:%d/%d\n", currentVoltage, 92);
    return 0;
}

// This file uses three pairs: 0/2 when ACC came on, 1/3 for a wake that brings the unit up while
// parked, and 1/1 for a battery check. A mode of 1 or more makes a startup keep the screen off.
void AppSetSleepWakeupMode(int mode, int type)
{
    appContext.sleepWakeupMode = mode;
    appContext.sleepWakeupType = type;
    AppDebug(0, "Set Sleep Mode:%d, Type:%d\n", mode, type);
}

int AppGetSleepWakeupMode()
{
    return appContext.sleepWakeupMode;
}

int AppGetSleepWakeupType()
{
    return appContext.sleepWakeupType;
}

// Returns 0 for ready, -1 for asleep and 1 for anything else, including a failed or empty read.
// The caller can therefore go on at 0 or below and retry at 1.
int ReadRearStatus(const char* command)
{
    std::string text;
    int status = BoardPopen(command, &text);
    if (status < 0) {
        AppDebug(-1, "Not File Open %s\n", command);
        return 1;
    }
    if (text.size() > 511) text.resize(511);
    if (text.empty()) {
        AppDebug(-1, "Data Read Not\n");
        return 1;
    }
    if (text.find("ready") != std::string::npos) return 0;
    if (text.find("sleep") != std::string::npos) return -1;
    return 1;
}

// Takes the first line containing the name and returns the first number after its colon, which is
// the first CPU's count: "45:  12  0  gsensor" gives 12. A missing file or line gives 0.
int AppGetInterruptCnt(const char* name)
{
    if (name == nullptr) return 0;
    const char* path = "/proc/interrupts";
    FILE* file = fopen(BoardPath(path).c_str(), "r");
    if (file == nullptr) {
        AppDebug(-1, "AppGetInterruptCnt. Can't open %s file\n", path);
        return 0;
    }
    char line[512];
    int count = 0;
    while (fgets(line, sizeof(line), file) != nullptr) {
        if (strstr(line, name) == nullptr) continue;
        const char* colon = strchr(line, ':');
        char blank[512];
        char digits[32];
        // The first pattern needs at least one non-digit after the colon, which the column padding
        // provides. Both patterns must match before the count is taken.
        if (colon != nullptr && sscanf(colon + 1, "%511[^0-9]%31[0-9]", blank, digits) == 2) count = atoi(digits);
        break;
    }
    fclose(file);
    AppDebug(0, "AppGetInterruptCnt. %s:%d\n", name, count);
    return count;
}

// The PMIC watchdog's time-out in seconds, as the watchdog device set it.
static int AppWatchdogInterval()
{
    FILE* file = fopen(BoardPath(WATCHDOG_NODE_INTERVAL).c_str(), "r");
    int seconds = 0;
    if (file != nullptr) {
        if (fscanf(file, "%d", &seconds) != 1) seconds = 0;
        fclose(file);
    }
    // An interval that is missing, unreadable or not positive is replaced by 20 seconds, so the
    // wait built on it has an end.
    return seconds > 0 ? seconds : 20;
}

// The receiver never reported ready: the unit is left to the hardware
// watchdog, which is no longer fed and resets it after its time-out.
[[noreturn]] static void AppRearReceiverFail()
{
    if (watchdogDrv != nullptr) {
        watchdogDrv->SetWatchdogRefreshTime(1);
        watchdogDrv->WatchdogStop();
    }
    int timeout = AppWatchdogInterval();
    // One pass takes about a second. With a 20-second interval, BoardWatchdogExpire is first
    // called on the pass after 20 pauses.
    for (int waited = 0;; waited++) {
        AppDebug(-1, "[V526 Enter Sleep]rear rx ready fail, system reboot \n");
        if (waited >= timeout) BoardWatchdogExpire("rear-camera receiver never ready before the sleep");
        sleepPause(1000);
    }
}

static void AppSleepCommand(const char* tag, const char* command)
{
    AppDebug(0, "%s %s\n", tag, command);
    BoardSystem(command);
}

// Prepares the rear receiver, wake-up timer and motion sensor, then suspends the board. Returns 0
// after a suspend attempt and 1 if the supply or ACC state prevented it. The caller runs
// AppExitSleep in both cases, and that works out the state afresh.
int AppEnterSleep()
{
    // Puts the core back to 0.94 V before the suspend. The tracked currentVoltage follows later,
    // at the end of AppExitSleep.
    AppSysVoltage(94);
    if (batteryDrv != nullptr) batteryDrv->Disable();

    char command[256];
    snprintf(command, sizeof(command), "cat %s", APP_REAR_RX_STATE);
    // Both ready and already asleep end the polling. After 500 reads without either, about 5
    // seconds of pauses, AppRearReceiverFail takes over and does not return.
    for (int tries = 0;; tries++) {
        int status = ReadRearStatus(command);
        if (tries >= APP_REAR_RX_TRIES) AppRearReceiverFail();
        if (status <= 0) break;
        AppDebug(0, "[V526 Enter Sleep]rear rx status= %d\n", status);
        sleepPause(10);
    }

    snprintf(command, sizeof(command), "echo sleep > %s", APP_REAR_RX_STATE);
    AppSleepCommand("[V526 Enter Sleep]", command);
    AppSleepCommand("[V526 Enter Sleep]", "echo 0 > /sys/devices/platform/soc/pmu0/pmu_ws");
    // Paired with the call passing 1 in AppExitSleep, so both have to stay in step.
    DeviceDrvWatchdogPowerOffCancel(0);
    snprintf(command, sizeof(command), "echo %d > /sys/power/sunxi_debug/time_to_wakeup_ms", APP_WAKEUP_MS);
    AppSleepCommand("[V526 Enter Sleep]", command);

    if (gsensorDrv != nullptr) gsensorDrv->Gsensor_Sleep();
    // Interrupts raised while the motion sensor changes mode fall into this second and thus into
    // the counts read next. Read earlier, the counts would make them look like a wake-up cause.
    sleepPause(1000);
    gsensorIntCount = AppGetInterruptCnt("gsensor");
    accIntCount = AppGetInterruptCnt("acc");
    sleepStart = static_cast<long long>(Clock_GetSystemTime());
    int seconds, millis;
    AppSleepElapse(&seconds, &millis);
    AppDebug(0, "[V526 Enter Sleep] time: %d.%03dsec. system time:%llu\n", seconds, millis,
             static_cast<unsigned long long>(sleepStart));

    // Without a battery driver the supply counts as present and ACC as off, so the sleep goes
    // ahead.
    int dc = batteryDrv != nullptr ? batteryDrv->GetHWDCStatusInit() : 1;
    int acc = batteryDrv != nullptr ? batteryDrv->GetHWACCStatus() : 0;
    if (dc == 0) {
        AppDebug(-1, "[V526 Enter Sleep] DC or ACC Error dc:%d, acc:%d\n", dc, acc);
        return 1;
    }
    // ACC is read again after half a second, so a short pulse does not cancel the sleep. The
    // driver pointer is valid here, because acc can be above 0 only if the driver supplied it.
    if (acc > 0) {
        sleepPause(500);
        acc = batteryDrv->GetHWACCStatus();
        if (acc > 0) {
            AppDebug(-1, "[V526 Enter Sleep] DC or ACC Error dc:%d, acc:%d\n", dc, acc);
            return 1;
        }
        AppDebug(0, "[V526 Enter Sleep] Radar Acc ON Continue Sleep mode dc:%d, acc:%d\n", dc, acc);
    }
    // One last refresh right before the suspend gives the watchdog a full period to start from.
    const char* refresh = "echo 1 > /sys/devices/platform/pmic-watchdog/refresh";
    AppDebug(0, "[V526 pmic watchdog thread stop] %s \n", refresh);
    BoardSystem(refresh);
    const char* suspend = "echo mem > /sys/power/state";
    AppDebug(0, "[V526 Enter Sleep] %s, gsensor_int:%d, acc_int:%d\n", suspend, gsensorIntCount, accIntCount);
    AppMainRestBegin();
    // The write to the power state returns once the board has resumed, so the line after it
    // already runs in the woken system.
    BoardSystem(suspend);
    AppMainRestEnd();
    return 0;
}

// Turns volts into whole tenths for comparison. The small addition keeps a product just under a
// whole number, such as 115.99999, from being cut to 115; 11.68 V gives 116.
static int AppTenths(double volts)
{
    return static_cast<int>(volts * 10.0 + 0.0001);
}

// Watches supply, ACC and voltage for up to 5 seconds, ending early when the supply goes or ACC
// comes on. Returns 5 for a lost supply, 2 for ACC on, 6 for a voltage below the cut-off and 1
// when the unit may sleep again.
int AppSleepMonitorVoltage()
{
    AppDebug(0, "[V526 Exit Sleep] Start Check Voltage\n");
    int64_t start = sleepClock();
    int acc = 0;
    int dc = 1;
    int type = 12;
    double volts = 0;
    for (;;) {
        if (batteryDrv != nullptr) {
            acc = batteryDrv->GetHWACCStatus();
            volts = batteryDrv->GetVoltage();
            dc = batteryDrv->GetHWDCStatusInit();
            type = batteryDrv->GetVoltageType();
        }
        sleepPause(100);
        if (sleepClock() - start > 4999) {
            AppDebug(0, "[V526 Exit Sleep] Stop Check Voltage.\n");
            break;
        }
        AppDebug(0, "[V533 Exit Sleep] Wait Check Voltage. dc:%d, acc:%d, type:%dV, volt:%02.1fV\n", dc, acc, type,
                 volts);
        if (!(dc > 0 && acc == 0)) break;
    }
    if (batteryDrv != nullptr) volts = batteryDrv->GetVoltage();
    double cutoff = GetLowBatteryVoltageValue(type);
    // With sleep mode 0 the cut-off is 0.2 V lower. A setting of 11.8 V becomes 11.6 V, or 116
    // tenths: 11.65 V also gives 116 and returns 1, while 11.5 V gives 115 and returns 6.
    if (GetSleepMode() == 0 && cutoff > 0) cutoff -= 0.2;
    int c = AppTenths(cutoff);
    int v = AppTenths(volts);
    int ret = c <= v ? 1 : 6;
    AppDebug(-1,
             "[V526 Exit Sleep] End Check Voltage. ret:%d, dc:%d, acc:%d, type:%dV, volt:%02.1fV(%d), "
             "cutoff:%02.1fV(%d)\n",
             ret, dc, acc, type, volts, v, cutoff, c);
    // A lost supply outranks ACC, and ACC outranks the voltage verdict, so a low battery is
    // reported only while parked with the supply present.
    if (dc == 0) return 5;
    if (acc == 0) return ret;
    AppParkEventSave();
    if (batteryDrv != nullptr) batteryDrv->SetACC(acc);
    AppSetSleepWakeupMode(0, 2);
    return 2;
}

// The other processes and the rear receiver are woken only when the unit
// comes up; a battery check that sends it back to sleep leaves them asleep.
static void AppWakeOthers()
{
    AppRecordIPCCommand(IPC_MSG_ID_KDCAPTURE_EXIT_SLEEP);
    AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_EXIT_SLEEP);
    char command[256];
    snprintf(command, sizeof(command), "echo wakeup > %s", APP_REAR_RX_STATE);
    AppSleepCommand("[V526 Exit Sleep]", command);
}

// Finds out what ended the sleep and returns it: 1 back to sleep, 2 ACC on, 3 woken while parked,
// 5 supply lost, 6 battery low. The clock is corrected first, because the length of the sleep
// helps to tell the timer from other causes.
int AppExitSleep()
{
    int seconds, millis;
    AppSleepElapse(&seconds, &millis);
    AppDebug(-1, "[V526 Wakeup] time: %d.%03dsec\n", seconds, millis);
    BoardSystem("/etc/init.d/S01app restart");
    AppDebug(0, "[V526 Wakeup] S01app script restart\n");
    AppSleepCommand("[V526 interupt]", "echo sleep > /sys/devices/platform/soc/gpiokey/disable_irq_wake");

    struct tm rtc;
    // The system clock is set from the clock chip before it is read, so that the difference to
    // sleepStart covers the time asleep.
    if (rtcDrv != nullptr && rtcDrv->GetRTCTime(&rtc) > 0) rtcDrv->SetSystemRtcTime(&rtc, 0);
    long long now = static_cast<long long>(Clock_GetSystemTime());
    // The added 1 makes a wake within the same second count as 1. A full 30 minutes gives 1801,
    // above the 1764 limit, while 600 seconds gives 601 and counts as early. A clock behind
    // sleepStart gives 0, which also counts as early.
    long long slept = now >= sleepStart ? now - sleepStart + 1 : 0;
    DeviceDrvWatchdogPowerOffCancel(1);
    AppSleepElapse(&seconds, &millis);
    AppDebug(0, "[V526 Wakeup] rtc update time: %d.%03dsec, system time:%llu\n", seconds, millis,
             static_cast<unsigned long long>(slept));

    int evt = gsensorDrv != nullptr ? gsensorDrv->Gsensor_Wakeup() : 0;
    AppSleepCommand("[V526 Exit Sleep]", "echo 1801 > " APP_AXP_REG);
    // Kept for the closing log line, since the timer branch overwrites gsensorIntCount with a new
    // starting count.
    int savedGsensor = gsensorIntCount;
    int gint = AppGetInterruptCnt("gsensor");
    int accint = AppGetInterruptCnt("acc");
    int dc = batteryDrv != nullptr ? batteryDrv->GetHWDCStatusInit() : 1;
    int acc = batteryDrv != nullptr ? batteryDrv->GetHWACCStatus() : 0;
    // Passes the fresh ACC state to the driver before enabling it again; AppEnterSleep had
    // disabled it.
    if (batteryDrv != nullptr) {
        batteryDrv->SetACC(acc);
        batteryDrv->Enable();
    }

    int result;
    // Stays 1 when the other processes are to be woken whatever the result. The battery-check
    // paths clear it, and then the result decides.
    int full = 1;
    if (dc == 0) {
        result = 5;
    } else if (acc > 0 || accint != accIntCount) {
        AppParkEventSave();
        AppSetSleepWakeupMode(0, 2);
        result = 2;
    } else if (evt > 0 || slept <= APP_WAKEUP_EARLY_SECONDS || gint != gsensorIntCount) {
        // An early wake, a sensor event or a new sensor interrupt brings the unit up only if a
        // sleep mode is set. With sleep mode 0 it leads to a battery check instead.
        if (GetSleepMode() != 0) {
            AppSetSleepWakeupMode(1, 3);
            result = 3;
        } else {
            AppSetSleepWakeupMode(1, 1);
            result = AppSleepMonitorVoltage();
            full = 0;
        }
    } else {
        // On a timer wake the motion sensor goes back to its sleep state for the battery watch,
        // with a new starting count, so that movement during those seconds is still noticed below.
        if (gsensorDrv != nullptr) gsensorDrv->Gsensor_Sleep();
        gsensorIntCount = AppGetInterruptCnt("gsensor");
        AppSetSleepWakeupMode(1, 1);
        result = AppSleepMonitorVoltage();
        evt = gsensorDrv != nullptr ? gsensorDrv->Gsensor_Wakeup() : 0;
        gint = AppGetInterruptCnt("gsensor");
        if (evt > 0 || gint != gsensorIntCount) {
            // Movement replaces only the back-to-sleep result. ACC on, a lost supply and a low
            // battery keep their own results.
            if (result == 1) {
                AppSetSleepWakeupMode(1, 3);
                result = 3;
            }
        } else {
            full = 0;
        }
    }

    // Timers and queued messages from before the sleep are dropped before the other processes are
    // woken, so that those processes' new messages are not cleared with them.
    KillAllTimer();
    IPCMessageClear(0);
    SystemMessageClear(0);
    if (full || result != 1) {
        AppWakeOthers();
    } else {
        AppDebug(0, "[V526 Exit Sleep] AHD RX wakeup skip\n");
    }

    // AppEnterSleep set the chip to 0.94 V, and the tracked value now catches up, so
    // AppSysVoltageControl can lower it again once recording runs.
    currentVoltage = 94;
    AppSleepElapse(&seconds, &millis);
    AppDebug(0,
             "[V526 Exit Sleep] time: %d.%03dsec, ret:%d, evt:%d, dc:%d, acc:%d, gint[%d:%d], accint[%d:%d]\n",
             seconds, millis, result, evt, dc, acc, savedGsensor, gint, accIntCount, accint);
    return result;
}

// Repeats sleep and wake for as long as AppExitSleep returns 1, then turns the reason into a power
// command: a low battery (6) gives 8 and a lost supply (5) gives 4. ACC on and a parked wake leave
// the command at 0. `out` may be null.
void AppPowerOnWaitThread(POWER_OFF* out)
{
    int wake;
    do {
        AppEnterSleep();
        wake = AppExitSleep();
        AppDebug(0, "stop App PowerOnWait. exit sleep:%d\n", wake);
    } while (wake == 1);
    POWER_OFF result = {0, 0};
    if (wake == 6) result.command = 8;
    if (wake == 5) result.command = 4;
    if (out != nullptr) *out = result;
    AppDebug(0, "stop App PowerOnWait. command:%d\n", result.command);
}
