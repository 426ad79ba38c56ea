// Stand-in for the maker's IPC library: one System V queue (key 12341234)
// shared by every program; a process receives the records of its own type.
#pragma once

#include "ipc_message.h"

#define IPC_QUEUE_KEY 12341234
// The queue's access mode: the system's user and group, nobody else.
#define IPC_QUEUE_MODE 0660

// create 1: the owning process (kdmain) creates the queue with mode 0660 and
// sets that mode on a queue it finds, with a byte limit for at least 256
// records where the system permits (the limit is logged either way); a queue
// found that another user or group owns or made is removed and made anew, and
// when it cannot be removed the call fails (logged).
// create 0: opens it, creating it when missing. 1 on success, 0 on failure.
int IPCMessageInit(int create, const char* name);
// Queues the record under its type without waiting; 1 when queued, 0 when the
// queue refused it (counted, and logged at a limited rate).
int IPCMessageSend(IPC_MESSAGE* message);
// noWait != 0: returns at once. > 0: a record of `type` is in `buffer`.
int IPCMessageReceive(IPC_MESSAGE* buffer, long type, int noWait);
// Waits for a record of `type`; comes back within 100 ms when none arrives
// (result < 1). Records whose size lies outside 0..800 are dropped and logged.
int IPCMessageReceiveBlocked(IPC_MESSAGE* buffer, long type);
// Drops waiting records (of `type`, or all when 0).
int IPCMessageClear(long type);
int IPCMessageRemove();   // removes the queue (kdmain at its end)
// Forgets the queue without removing it; later sends and receives still
// reach it through its key.
int IPCMessageDeinit();

// The owner's upkeep of the queue, called once per sweep interval. It looks
// at the waiting records without taking them and asks rule(type) what may
// become of each type's records:
#define IPC_SWEEP_KEEP 0        // a running program reads them, or one about to start will: never taken
#define IPC_SWEEP_ABSENT 1      // their program is not running: taken, every one
#define IPC_SWEEP_WHEN_FULL 2   // an outside peer's or nobody's: taken only while the queue is about to fill
// About to fill: more than this share of the queue's byte limit in use (in
// bytes, or in records, which the kernel counts against the same limit).
// Then IPC_SWEEP_WHEN_FULL records are taken, oldest first, until no more
// than the second share is in use, which leaves room for the records that
// come before the next sweep.
#define IPC_SWEEP_FULL_PERCENT 75
#define IPC_SWEEP_ROOM_PERCENT 50
// What is taken is logged with its counts. Returns the number of records taken.
int IPCMessageSweep(int (*rule)(long type));

// Records the queue refused since the process started.
long IPCMessageDropCount();
