// Factory mode and the setup-helper angle.
#pragma once

void AppEnterFactoryMode();
void AppSaveSetupHelperLastAngle();
