// Sleep and wake in parking, and the core-voltage steps of the power chip.
#pragma once

#include <cstdint>

#include "app.h"

// Wake results: 1 sleep again, 2 ignition on, 3 impact, 5 DC power missing,
// 6 battery below the cut-off.
void AppSetSleepWakeupMode(int mode, int type);
int AppGetSleepWakeupMode();
int AppGetSleepWakeupType();

// Core voltage in hundredths of a volt (94, 92, 90, 88, 86): one register
// write of the power chip. Returns 0.
int AppSysVoltage(int code);
// Lowers the core voltage to 0.92 V once recording runs steadily; 1 when set.
int AppSysVoltageControl();
int AppGetCurrentVoltage();
void AppSetCurrentVoltage(int code);

// The rear-camera receiver's state read through `command`: 0 ready, -1 asleep, 1 otherwise.
int ReadRearStatus(const char* command);
// The first count of the "/proc/interrupts" line naming `name`; 0 when none.
int AppGetInterruptCnt(const char* name);

// Prepares and performs the suspend; 0 after waking from it, 1 when it
// refused (no DC, or the ignition on).
int AppEnterSleep();
// What woke the unit and what follows: a wake result.
int AppExitSleep();
// The battery watch of a few seconds after a wake-up: 1, 2, 5 or 6.
int AppSleepMonitorVoltage();
// The sleep cycle for a policy result of sleep: {8,0} low voltage, {4,0} DC
// lost, {0,0} the unit comes up again.
void AppPowerOnWaitThread(POWER_OFF* out);

// The monotonic clock (ms) and the pause the sleep cycle uses; tests put in a
// stepped clock. Null restores the real ones.
void AppSleepSetClock(int64_t (*clockMs)(), void (*sleepMs)(int));
