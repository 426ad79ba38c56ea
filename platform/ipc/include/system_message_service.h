// Stand-in for the maker's system-message library: one System V queue per
// process, received by channel; an attached heap block passes to the receiver.
#pragma once

#include "system_message.h"

// Opens (creating) the process's queue under `key` and drops records an
// earlier process left there (their blocks belonged to it). 1 or 0.
int SystemMessageInit(long key, const char* name);
// Queues a copy of the record; when the queue refuses it the attached block
// is freed. 1 when queued, 0 otherwise.
int SystemMessageSend(SYSTEM_MESSAGE* message);
// flag != 0: returns at once. > 0: a record of channel `type` is in `buffer`.
int SystemMessageReceive(SYSTEM_MESSAGE* buffer, long type, int flag);
// Waits for a record; back within 100 ms when none arrives (result < 1).
int SystemMessageReceiveBlocked(SYSTEM_MESSAGE* buffer, long type);
// Drops waiting records (of channel `type`, or all when 0), freeing their blocks.
int SystemMessageClear(long type);
int SystemMessageRemove();
