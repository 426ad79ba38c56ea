// The controller's internal messages: channels, ids, the senders every
// thread posts with, and the timer callback.
#pragma once

#include "system_message.h"

#include "gps.h"
#include "sdcard.h"

#define APP_MSG_TYPE_UI 100
#define APP_MSG_TYPE_ADAS 1000

enum APP_MSG_ID {
#define APP_MSG(name, number) name = number,
#include "app_msg_catalogue.def"
#undef APP_MSG
};

// The name of an internal id; null for a number without one.
const char* AppMsgName(int id);

void AppUiCommand(int id);
void AppUiParamCommand(int id, int param);
void AppUi2ParamCommand(int id, int param1, int param2);
void AppUiSDStatusCommand(int id, SDCARD_MASSAGE status);
void AppUiGpsRMCCommand(int id, GPS_GPRMC rmc);
void AppUiSpeedCamCommand(int id, SPEEDCAM_INFO info);
void AppUiCatM1GPSCommand(int id, int type, int kind, int strength, int conf, int ai, const char* text);
void AppUiRecDoneCommand(int id, const char* fileName);
void AppAdasCommand(int id);
void AppAdasParamCommand(int id, int param);
void AppAdas2ParamCommand(int id, int param1, int param2);

int AppTimerCallback(long timerId);

// Takes the block a received message carries: copies at most `size` bytes
// of it into `out` (zero-filled first) and frees it. A message whose param2
// promises a block that is not there counts as having none. Returns the
// bytes copied.
int AppUiMessageTakeData(SYSTEM_MESSAGE* message, void* out, int size);
// Frees the block of a message that is dropped.
void AppUiMessageFree(SYSTEM_MESSAGE* message);
