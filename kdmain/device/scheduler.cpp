/*
 * Runs one timed item that sends a command to the application when its time comes. A worker thread
 * calls Cycle after each sleep, and Cycle compares the clock with the item's due time. Callers
 * set, read, stop or clear the item from outside; itemLock guards its contents between them and
 * the worker. There is a single slot, so an item ID other than 0 is refused.
 */
#include "scheduler.h"

#include <cstring>

#include "app_message.h"
#include "platform_util.h"

#define SCHEDULER_PERIOD 1000

static int schedulerHandStepped = 0;

// Init reads this flag when it starts the worker, and the constructor calls Init, so it has to be
// set before a scheduler is created.
void CScheduler::SetHandStepped(int on)
{
    schedulerHandStepped = on;
}

CScheduler::CScheduler(int id, const char* name)
{
    DriverSetup(id, name, "BB_DEBUG_SCHEDULER");
    DriverCreated();
    pthread_mutex_init(&itemLock, nullptr);
    pthread_mutex_lock(&itemLock);
    item = static_cast<SCHEDULER_ITEM*>(bbMemAlloc(sizeof(SCHEDULER_ITEM)));
    // A zeroed item has start at 0, so Cycle passes over it until SetScheduler fills it.
    if (item != nullptr) memset(item, 0, sizeof(SCHEDULER_ITEM));
    pthread_mutex_unlock(&itemLock);
    // Comes last because the worker may run Cycle at once, which needs both the lock and the item.
    CScheduler::Init();
}

CScheduler::~CScheduler()
{
    DrvDebug(2, "~%s\n", GetName());
    // The worker uses item and itemLock, so it has to stop before either is released.
    WorkerStop();
    pthread_mutex_lock(&itemLock);
    if (item != nullptr) {
        memset(item, 0, sizeof(SCHEDULER_ITEM));
        bbMemFree(item);
        item = nullptr;
    }
    pthread_mutex_unlock(&itemLock);
    pthread_mutex_destroy(&itemLock);
}

void CScheduler::Init()
{
    WorkerStart(SCHEDULER_PERIOD, ThreadMain, schedulerHandStepped != 0);
}

void* CScheduler::ThreadMain(void* arg)
{
    static_cast<CScheduler*>(arg)->Thread();
    return nullptr;
}

void CScheduler::Thread()
{
    DrvDebug(0, "start Thread(%llu)\n", static_cast<unsigned long long>(ClockMSec()));
    while (running) {
        // A false return ends the thread without another Cycle.
        if (!Sleep(period)) break;
        Cycle(ClockMSec());
    }
    DrvDebug(2, "end Thread\n");
}

// The caller holds itemLock.
void CScheduler::ItemLog(const char* what, int itemId)
{
    DrvDebug(0, "%s. ID:%d, Current:%ld, Interval:%ld, Start:%d, Repeat:%d, Expire:%d, Event ID:%d\n", what, itemId,
             static_cast<long>(item->current), static_cast<long>(item->interval), item->start, item->repeat,
             item->expire, item->eventId);
}

// Replaces the whole item, but ignores the caller's current and computes the due time: with the
// clock at 50000 ms and an interval of 3000, it is 53000.
int CScheduler::SetScheduler(int itemId, SCHEDULER_ITEM newItem)
{
    if (itemId != 0 || item == nullptr) {
        DrvDebug(-1, "SetScheduler - ID error:%d\n", itemId);
        return 0;
    }
    pthread_mutex_lock(&itemLock);
    *item = newItem;
    item->current = newItem.interval + static_cast<uint64_t>(ClockMSec());
    ItemLog("Add", itemId);
    pthread_mutex_unlock(&itemLock);
    return 1;
}

int CScheduler::GetScheduler(int itemId, SCHEDULER_ITEM* out)
{
    if (itemId != 0 || item == nullptr || out == nullptr) {
        DrvDebug(-1, "GetScheduler - ID error:%d\n", itemId);
        return 0;
    }
    pthread_mutex_lock(&itemLock);
    *out = *item;
    ItemLog("Get", itemId);
    pthread_mutex_unlock(&itemLock);
    return 1;
}

// Turns 1 when an item without repeat fires. StopScheduler leaves it alone; setting or clearing
// the item overwrites it.
int CScheduler::GetSchedulerExpire(int itemId)
{
    if (itemId != 0 || item == nullptr) {
        DrvDebug(-1, "GetSchedulerExpire - ID error : %d\n", itemId);
        return 0;
    }
    pthread_mutex_lock(&itemLock);
    int expire = item->expire;
    pthread_mutex_unlock(&itemLock);
    return expire;
}

int CScheduler::ClearScheduler(int itemId)
{
    if (itemId != 0 || item == nullptr) {
        DrvDebug(-1, "ClearScheduler - ID error:%d\n", itemId);
        return 0;
    }
    pthread_mutex_lock(&itemLock);
    memset(item, 0, sizeof(SCHEDULER_ITEM));
    ItemLog("Clear", itemId);
    pthread_mutex_unlock(&itemLock);
    return 1;
}

int CScheduler::GetSchedulerRemainTime(int itemId)
{
    if (itemId != 0 || item == nullptr) {
        DrvDebug(-1, "GetSchedulerRemainTime - ID error:%d\n", itemId);
        return 0;
    }
    uint64_t now = static_cast<uint64_t>(ClockMSec());
    pthread_mutex_lock(&itemLock);
    uint64_t current = item->current;
    pthread_mutex_unlock(&itemLock);
    if (current == 0 || now < current) return 0;
    return static_cast<int>(static_cast<uint32_t>(now - current));
}

// Only clears start, keeping the due time, interval and event ID readable through GetScheduler;
// ClearScheduler wipes them.
void CScheduler::StopScheduler(int itemId)
{
    if (itemId != 0 || item == nullptr) {
        DrvDebug(-1, "StopScheduler - ID error:%d\n", itemId);
        return;
    }
    pthread_mutex_lock(&itemLock);
    item->start = 0;
    pthread_mutex_unlock(&itemLock);
}

// One pass, with the time passed in so that it can be stepped without the worker. An item that
// falls due while it is held back by enabled stays due and fires on the first pass that lets it
// through.
void CScheduler::Cycle(int64_t nowMs)
{
    if (item == nullptr) return;
    uint64_t now = static_cast<uint64_t>(nowMs);
    pthread_mutex_lock(&itemLock);
    if (item->start && (enabled || item->runWhileDisabled)) {
        DrvDebug(3, "%d th schedule - cur:0x%x, target:0x%x\n", 0, static_cast<unsigned>(now),
                 static_cast<unsigned>(item->current));
        if (now >= item->current) {
            // Counts from the due time, not from now, so late passes don't add up: due at 53000
            // and seen at 53400, an interval of 3000 gives 56000. After a long gap, a repeating
            // item fires once per pass until it has caught up.
            item->current += item->interval;
            if (!item->repeat) {
                item->start = 0;
                item->expire = 1;
            }
            DrvEvent(1, "[EVENT] ID - %d, Event ID - %d", 0, item->eventId);
            // Event ID 0 is logged but sends nothing. The call is made with itemLock held, a
            // default mutex, so it must not lead back on this thread to a method that takes the
            // lock.
            if (item->eventId != 0) AppUiCommand(item->eventId);
        }
    }
    pthread_mutex_unlock(&itemLock);
}
