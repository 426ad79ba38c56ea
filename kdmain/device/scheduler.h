// One timed item that raises an internal controller message after a set
// time, once or repeatedly, checked once a second on the monotonic clock.
#pragma once

#include <pthread.h>

#include <cstdint>

#include "driver_base.h"

typedef struct {
    uint64_t interval;            // ms between firings
    uint64_t current;             // monotonic ms of the next firing; 0 when cleared
    uint8_t start;                // 1 while armed
    uint8_t repeat;               // 1: re-armed after firing
    uint8_t expire;               // 1 once a one-shot item has fired
    uint8_t runWhileDisabled;     // 1: fires while the device is disabled too
    int32_t eventId;              // internal message posted when firing; 0 none
} SCHEDULER_ITEM;

class CScheduler : public CDriverBase {
public:
    CScheduler(int id, const char* name);
    ~CScheduler() override;
    void Init() override;

    int SetScheduler(int itemId, SCHEDULER_ITEM item);
    int GetScheduler(int itemId, SCHEDULER_ITEM* out);
    int GetSchedulerExpire(int itemId);
    int ClearScheduler(int itemId);
    int GetSchedulerRemainTime(int itemId);
    void StopScheduler(int itemId);

    // One check of the item at `nowMs` (monotonic); the worker runs it once a period.
    void Cycle(int64_t nowMs);

    // Devices created while this is set start no worker: tests step them.
    static void SetHandStepped(int on);

private:
    static void* ThreadMain(void* arg);
    void Thread();
    void ItemLog(const char* what, int itemId);

    SCHEDULER_ITEM* item;
    pthread_mutex_t itemLock;
};
