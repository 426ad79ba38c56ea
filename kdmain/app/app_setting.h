// Applying the stored settings to the devices and the recorder record.
#pragma once

int AppSettingBackupLoad();
int AppDrvSettingInit();
// > 0 when the card was prepared for another model.
int AppNewSettingApply(int start);
// The reload kdscreen asks for while the recorder runs: as AppNewSettingApply(0)
// without the record mode decision and the clearing of the status words.
int AppRecordingSettingApply();
// The driver-assistance parameters rebuilt from the settings (AppAdasInit).
void AppAdasSettingApply();
// The speed-camera alert settings handed to both engines (volume 0 while the
// speaker is muted); `mobileCam` also sets the mobile-camera switch.
void AppSpeedCamSettingApply(int mobileCam);
