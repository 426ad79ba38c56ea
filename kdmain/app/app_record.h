// Recording control: the recorder process, starts, event recordings, live
// view, the stop and its arbitration with the commands that arrive while it
// is outstanding, the continuation that runs when the recorder confirms the
// stop, the parking time-out and the recording-state predicates.
#pragma once

#include "app.h"
#include "app_record_info.h"

// Stop types: what happens once the recorder confirms the stop.
#define RECORD_STOP_REQUEST_NONE -1
#define RECORD_STOP_REQUEST_DRIVE_STOP 2
#define RECORD_STOP_REQUEST_PARK_TO_DRIVE 3
#define RECORD_STOP_REQUEST_PARK_STOP 5
#define RECORD_STOP_REQUEST_DRIVE_TO_PARK 7
#define RECORD_STOP_REQUEST_KEY_POWER_OFF 8
#define RECORD_STOP_REQUEST_SD_RESET 9
#define RECORD_STOP_REQUEST_FORMAT 11
#define RECORD_STOP_REQUEST_FORMAT_AFTER 13
#define RECORD_STOP_REQUEST_TEMP_OFF 14
#define RECORD_STOP_REQUEST_LOW_VOLT_OFF 15
#define RECORD_STOP_REQUEST_PARK_TIMEOUT 16
#define RECORD_STOP_REQUEST_ACC_OFF 19
#define RECORD_STOP_REQUEST_DC_OFF 20
#define RECORD_STOP_REQUEST_ENCODER_ERROR 29
#define RECORD_STOP_REQUEST_RESTART 31
#define RECORD_STOP_REQUEST_LIVE 33
#define RECORD_STOP_REQUEST_WRITE_PROTECT 34

int AppRecordInit();
int AppRecordDeinit();
// startType 0 starts the configured recording (4001); otherwise a drive or
// park start (4004, 4005) by the record mode. `mute` goes to the recorder as
// its return-mute byte (16: report the start as a silent restart).
int AppRecordStart(int startType, int mute);
int AppPlaySettingOut(int delay);
int AppRecordEventStart(int kind);
int AppRecordEventLEDClear();
int AppRecordLiveOn(int liveOnly);
int AppRecordLiveChange(int mode);
int AppRecordSetDisplay(int what);

// 1 when the stop was asked of the recorder, 0 when a stop is still pending.
int AppRecordStop(int lcdOn, int audio, int notify, int type);
// Whether a command that needs the recorder stopped may run now (1) or is
// left to the pending stop's continuation (0).
int AppRecordStopDuplicateCheck(int command);
void AppRecordStopRequestTypeChange(int type);
// Runs the continuation of the pending stop; 1 when `out` holds a power command.
int AppRecordStopDone(POWER_OFF* out);

void AppStartParkTimeout(int mode);
void AppEndParkTimeout();
void AppCheckParkTimeoutReset(int mode, int previousValue);
void AppSetGpsAnnounceSkip();
void AppDisableGPSEcho();

int AppIsRecord();
int AppIsDriveRecord();
int AppIsEventRecord();
int AppIsSnapshot();
int AppIsRearCamConnect();
