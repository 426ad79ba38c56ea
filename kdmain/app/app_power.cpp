#include "app_power.h"

// The policy comes with the power-off module; until then a request maps to
// the result its command stands for and nothing else happens.
int AppSystemPowerOff(POWER_OFF request)
{
    AppDebug(0, "AppSystemPowerOff - command:%d, subtype:%d\n", request.command, request.subtype);
    if (request.command == 7) return 2;
    return 1;
}

int AppSystemQuickPowerOff(int notify, int recording, int type, POWER_OFF* out)
{
    AppDebug(0, "Quick Power Off - Noti:%d, Record:%d, Type:%d\n", notify, recording, type);
    return 0;
}

void AppSetSleepWakeupMode(int mode, int type)
{
    appContext.sleepWakeupMode = mode;
    appContext.sleepWakeupType = type;
}

void AppPowerOnWaitThread(int* wake)
{
    AppDebug(0, "AppPowerOnWaitThread\n");
    if (wake != nullptr) *wake = 1;
}
