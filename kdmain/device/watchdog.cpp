/*
 * Keeps an external watchdog fed by writing to its refresh node from a worker thread. Thread sets
 * the interval, then runs Cycle once per period; Cycle skips the write while the stop flag is set.
 * Stopping and starting only change that flag, so the worker lives on and feeding can resume
 * without a new thread.
 */
#include "watchdog.h"

#include <cstdio>

#include "debug_print.h"
#include "device_manager.h"

CWatchdog::CWatchdog(int id, const char* name)
{
    DriverSetup(id, name, "BB_DEBUG_WATCHDOG");
    stop = 0;
    DrvDebug(0, "%s, ID:%d, Dbg:%d, stop:%d\n", GetName(), id, debugLevel, stop.load());
    CWatchdog::Init();
}

CWatchdog::~CWatchdog()
{
    DrvDebug(2, "~%s\n", GetName());
    WorkerStop();
}

void CWatchdog::Init()
{
    // Cleared before the worker starts, so a repeated Init also resumes feeding.
    stop = 0;
    WorkerStart(2000, ThreadMain);
}

void* CWatchdog::ThreadMain(void* arg)
{
    static_cast<CWatchdog*>(arg)->Thread();
    return nullptr;
}

void CWatchdog::Thread()
{
    DrvDebug(0, "start Thread\n");
    DeviceNodeWrite(WATCHDOG_NODE_INTERVAL, "20");
    DrvDebug(-1, KD_COLOR_RED "[EXTERNAL WATCHDOG REFRESH START(%s)]\n" KD_COLOR_END, "20");
    DeviceNodeWrite(WATCHDOG_NODE_REFRESH, "1");
    while (running) {
        Cycle(ClockMSec());
        // The sleep follows the feed, so the first Cycle runs without waiting a period.
        if (Sleep(period) == 0) break;
    }
    DrvDebug(2, "end Thread\n");
}

// Feeding does not depend on the enabled flag.
void CWatchdog::Cycle(int64_t nowMs)
{
    if (stop) {
        DrvDebug(0, "Watchdog Stopped\n");
        return;
    }
    DeviceNodeWrite(WATCHDOG_NODE_REFRESH, "1");
    if (debugLevel >= 3) {
        DrvDebug(3, "Watchdog run time:%d.%03dsec\n", static_cast<int>(nowMs / 1000), static_cast<int>(nowMs % 1000));
    }
}

void CWatchdog::WatchdogStop()
{
    DrvDebug(-1, KD_COLOR_RED "[EXTERNAL WATCHDOG REFRESH STOP]\n" KD_COLOR_END);
    // Takes effect at the next Cycle.
    stop = 1;
}

void CWatchdog::WatchdogStart()
{
    DrvDebug(-1, KD_COLOR_RED "[EXTERNAL WATCHDOG REFRESH START]\n" KD_COLOR_END);
    stop = 0;
}

void CWatchdog::SetWatchdogRefreshTime(int value)
{
    char text[16];
    // Sixteen characters hold any 32-bit int: -2147483648 needs 11 and the terminator.
    snprintf(text, sizeof(text), "%d", value);
    DeviceNodeWrite(WATCHDOG_NODE_INTERVAL, text);
    DrvDebug(-1, KD_COLOR_RED "[EXTERNAL WATCHDOG REFRESH START(%s)]\n" KD_COLOR_END, text);
    DeviceNodeWrite(WATCHDOG_NODE_REFRESH, "1");
}

int CWatchdog::IsWatchdogStop()
{
    return stop;
}
