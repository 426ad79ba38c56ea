// The recorder-info record (KDCAPTURE_INFO): rebuilt from the settings and the
// devices before each recorder command that changes what is recorded or shown,
// and patched by the small writers beside it. Every access holds recordInfoLock.
#pragma once

// `init` non-zero also reads the clock; `liveOnly` 0 recording, > 0 live view
// only, < 0 live view only with the single-camera layout.
void AppRecordInfoInit(int init, int liveOnly);
void AppCheckRearCam();
void AppInitMotion();
// Stores why recording ends, tells the recorder (4044) and the driving history.
void AppSetRecordOffReason(int reason);
void AppPrintRearCamInfo(int level);
// Card 0 takes impact events.
int AppIsEventEnable();
