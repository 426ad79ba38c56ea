// Factory mode, the setup-helper's last mounting angle and small services.
#pragma once

#include <cstdint>

#define SETUP_HELPER_ANGLE_PATH "/mnt/mmc/.CONFIG/shangle.txt"
#define SETUP_HELPER_ANGLE_SIZE 16

void AppEnterFactoryMode();
int AppSaveSetupHelperLastAngle();
int AppInitSetupHelper();
int App_Get_HVCOUNT(int value);
void AppUserManualCopy();
int AppFixedSizeCheck();
void AppWifiPostReady(int status);
// 1 when a recording file of the folder of `type` (1 Normal, 2 Event,
// 3 Motion, 4 Camcorder) was found and its size stored.
int AppFolderScan(int slot, int type, int64_t* size);
