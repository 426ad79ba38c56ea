#include "app_setting.h"

#include "app.h"

// The settings apply comes with its own module; until then the calls are logged.
int AppSettingBackupLoad()
{
    AppDebug(0, "AppSettingBackupLoad\n");
    return 0;
}

int AppDrvSettingInit()
{
    AppDebug(0, "AppDrvSettingInit\n");
    return 1;
}

int AppNewSettingApply(int start)
{
    AppDebug(0, "AppNewSettingApply(%d)\n", start);
    return 0;
}
