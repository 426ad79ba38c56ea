// Applying the stored settings to the devices and the recorder record.
#pragma once

int AppSettingBackupLoad();
int AppDrvSettingInit();
// > 0 when the card was prepared for another model.
int AppNewSettingApply(int start);
// The driver-assistance parameters rebuilt from the settings (AppAdasInit).
void AppAdasSettingApply();
