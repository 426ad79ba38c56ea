#include "app_option.h"

#include "app.h"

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

int AppLogOptionCheck()
{
    static int checked;
    AppDebug(0, "AppLogOptionCheck(%d)\n", checked);
    if (checked) return 1;
    checked = 1;
    return 0;
}
