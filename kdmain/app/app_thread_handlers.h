// The controller loop's handler groups. Each takes one message of its group,
// frees its block, logs its line and acts; 1 when it ended the run and filled
// `result`.
#pragma once

#include "app.h"
#include "system_message.h"

int AppThreadTimerMessage(long timerId, POWER_OFF* result);
int AppThreadSdMessage(SYSTEM_MESSAGE* message, POWER_OFF* result);
int AppThreadRecordMessage(SYSTEM_MESSAGE* message, POWER_OFF* result);
int AppThreadEventMessage(SYSTEM_MESSAGE* message, POWER_OFF* result);
int AppThreadPowerMessage(SYSTEM_MESSAGE* message, POWER_OFF* result);
int AppThreadStatusMessage(SYSTEM_MESSAGE* message, POWER_OFF* result);
int AppThreadUiMessage(SYSTEM_MESSAGE* message, POWER_OFF* result);
int AppThreadGpsMessage(SYSTEM_MESSAGE* message, POWER_OFF* result);

// A recorder start report that came too early, handled again by the one-shot
// timer with the others that wait, in the order they came; a new run of the
// loop clears what waits.
void AppThreadResendLater(int id, int param1);
void AppThreadResendClear();

// Small helpers the handlers share.
void AppThreadResult(POWER_OFF* result, int command, int subtype);
// A formatted line between two rulers of `width` copies of `ruler`.
void AppThreadBlock(int level, char ruler, int width, const char* format, ...) __attribute__((format(printf, 4, 5)));
// The boot-log entry of the log device, when it exists.
void AppThreadBootLog(int last, int entry, int value);
// The display on or off, when the device exists.
void AppThreadLcdOn();
void AppThreadLcdOff();
// The test timers a recorder failure stops in the encoder test mode.
void AppThreadKillTestTimers();
