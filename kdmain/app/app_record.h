// Recording control: start, stop and its arbitration, leaving playback and
// settings, the recorder process, and the recording-state predicates.
#pragma once

#include "app.h"

int AppPlaySettingOut(int delay);
int AppRecordDeinit();
int AppRecordStart(int mute, int option);
int AppRecordStop(int screenOn, int announce, int notify, int stopType);
int AppRecordStopDone(POWER_OFF* result);
void AppStartParkTimeout(int recordMode);
void AppDisableGPSEcho();
int AppIsEventEnable();

int AppIsRecord();
int AppIsDriveRecord();
int AppIsEventRecord();
int AppIsSnapshot();
int AppIsRearCamConnect();
