#include "app_factory.h"

#include "app.h"

// Factory mode comes with its own module; until then the call is logged.
void AppEnterFactoryMode()
{
    AppDebug(0, "AppEnterFactoryMode\n");
}

void AppSaveSetupHelperLastAngle()
{
    AppDebug(0, "AppSaveSetupHelperLastAngle\n");
}
