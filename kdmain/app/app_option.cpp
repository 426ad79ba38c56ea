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
