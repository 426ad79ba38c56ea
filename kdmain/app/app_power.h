// Power-off policy and sleep: what a run's POWER_OFF result turns into.
#pragma once

#include "app.h"

// 1 power off, 2 reboot, 3 sleep.
int AppSystemPowerOff(POWER_OFF request);
int AppSystemQuickPowerOff(int notify, int recording, int type, POWER_OFF* out);
void AppSetSleepWakeupMode(int mode, int type);
// The sleep-and-wake routine; `wake` > 0 means power off afterwards.
void AppPowerOnWaitThread(int* wake);
