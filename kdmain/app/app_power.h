// Power-off policy and sleep: what a run's POWER_OFF result turns into.
#pragma once

#include "app.h"

// 1 power off, 2 reboot, 3 sleep.
int AppSystemPowerOff(POWER_OFF request);
// Peripherals off at once; 1 when nothing is left to wait for, 0 when a
// power-off stop was asked of the recorder (its confirmation continues).
int AppSystemQuickPowerOff(int notify, int recording, int type, POWER_OFF* out);
// Sleep (> 0) or off for stop type 15, 16 or 14, with its side effects.
int AppEnterSleepCheck(int stopType);
int AppCheckEnterSleepCondition(int stopType);

// 1 low voltage, 2 parking time-out, 3 high temperature.
void AppSetSleepType(int type);
int AppGetSleepType();

#include "app_sleep.h"
