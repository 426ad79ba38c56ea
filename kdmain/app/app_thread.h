// The controller loop: one run takes internal messages of channel 100 until a
// handler ends it with a POWER_OFF request.
#pragma once

#include "app.h"
#include "system_message.h"

POWER_OFF AppThread();
// Handles one message; 1 when it ended the run (and filled `result`).
int AppThreadDispatch(SYSTEM_MESSAGE* message, POWER_OFF* result);
// Resets the loop's state at the start of a run.
void AppThreadReset();
