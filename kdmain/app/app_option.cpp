#include "app_option.h"

#include "app.h"
#include "device_manager.h"
#include "log.h"

// The option files come with their own module; until then the calls are logged.
void AppReadCPUInfo()
{
    AppDebug(0, "AppReadCPUInfo\n");
}

void AppStartOptionCheck()
{
    AppDebug(0, "AppStartOptionCheck\n");
}

void AppLogOptionClose(int final, int quick)
{
    AppDebug(0, "AppLogOptionClose(%d, %d)\n", final, quick);
}

// Of the log options only the boot log is acted on so far: the log device
// turns it on when its marker file is on the card.
int AppLogOptionCheck()
{
    static int checked;
    AppDebug(0, "AppLogOptionCheck(%d)\n", checked);
    if (checked) return 1;
    checked = 1;
    KDMAIN_INFO* info = &appContext.info;
    if (logDrv != nullptr) logDrv->BootEnable(info->bootCountEnable, 0, &info->bootCount, &info->offCount);
    return 0;
}
