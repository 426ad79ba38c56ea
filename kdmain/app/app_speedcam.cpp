#include "app_speedcam.h"

#include "app.h"

// The database install comes with its own module; until then it is logged.
void AppPeloraDBFileCheck()
{
    AppDebug(0, "AppPeloraDBFileCheck\n");
}

void AppSpeedCamDBFileCheck(int startup)
{
    AppDebug(0, "AppSpeedCamDBFileCheck(%d)\n", startup);
}
