#include "app_parkevent.h"

#include "app.h"

// The record file comes with its own module; until then the calls are logged.
void AppParkEventLoad(int recordMode)
{
    AppDebug(0, "AppParkEventLoad(%d)\n", recordMode);
}

void AppPowerOnTime()
{
    AppDebug(0, "AppPowerOnTime\n");
}
