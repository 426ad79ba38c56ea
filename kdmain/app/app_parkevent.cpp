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

void AppParkEventUpdate()
{
    AppDebug(0, "AppParkEventUpdate\n");
}

void AppParkEventSave()
{
    AppDebug(0, "AppParkEventSave\n");
}

// Without the record a parking counts as long: the GPS prompt is not skipped.
int AppGetParkDuration()
{
    AppDebug(0, "AppGetParkDuration\n");
    return 600;
}
