// Base of every device object: id, name, debug level, running and enabled
// flags, the worker thread and its stop handshake.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>

class CDriverBase {
public:
    CDriverBase();
    virtual ~CDriverBase();

    virtual int GetId();
    virtual char* GetName();
    virtual void Init();
    virtual void Exit();
    virtual void Enable();
    virtual void Disable();
    virtual unsigned char IsEnable();
    virtual void DrvDebug(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual void DrvDebug(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // A device event: the text in bold red between two dashed lines, at `level`.
    void DrvEvent(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

    // Waits `ms` milliseconds: 1 when the time ran out (at once for less than
    // 1 ms), 0 as soon as the running flag is cleared. The wait sleeps on the
    // stop condition, so a stop or a wake-up ends it at once without polling.
    int Sleep(int ms);

    // The clock a worker cycle reads (monotonic milliseconds); tests step it.
    void SetClock(int64_t (*clock)());
    int64_t ClockMSec();

    // Tests: every device created while set gets no worker thread; the test
    // steps its cycles by hand.
    static void SetAllHandStepped(int on);

    int IsRunning();
    int GetDebugLevel();
    int GetPeriod();

protected:
    // Holds the device's state lock for a scope. A device whose worker cycle
    // and whose setters (called from the controller's threads) share fields
    // takes it in both, so neither sees the other's change half done. The
    // lock is recursive: a locked call may make another.
    class StateHold {
    public:
        explicit StateHold(CDriverBase* device) : device(device) { pthread_mutex_lock(&device->stateMutex); }
        ~StateHold() { pthread_mutex_unlock(&device->stateMutex); }
        StateHold(const StateHold&) = delete;
        StateHold& operator=(const StateHold&) = delete;

    private:
        CDriverBase* device;
    };

    // Construction steps every class shares: level from `debugVariable`,
    // id, cleared flags, the name copied into its 128-byte block.
    void DriverSetup(int driverId, const char* driverName, const char* debugVariable);
    // The creation line "%s, ID:%d, Dbg:%d".
    void DriverCreated();
    // Init of a threaded device: period, running flag, worker thread. A
    // hand-stepped device (tests drive its cycle) gets everything but the thread.
    void WorkerStart(int periodMs, void* (*entry)(void*), bool handStepped = false);
    // Init of a device without a worker.
    void NoWorkerStart();
    // The stop sequence; only when the running flag is set.
    void WorkerStop();
    // Sets or clears the early-wake flag: while it is set, Sleep returns 1 at
    // once. Setting it wakes a worker that sleeps now.
    void SleepWake(int pending);
    // Stops a further thread of the device: its flag cleared, joined when it
    // was started (also after it ended by itself), then the line logged.
    void ThreadStop(pthread_t handle, int* started, std::atomic<int>* flag, const char* line);

    std::atomic<int> running;
    char* name;
    int debugLevel;
    pthread_mutex_t stopMutex;
    pthread_cond_t stopCondition;
    pthread_mutex_t stateMutex;

    int id;
    std::atomic<unsigned char> enabled;
    std::atomic<int> period;   // a cycle may change it while a setter reads it
    pthread_t thread;
    int threadResult;
    int threadStarted;
    int workerKind;   // 1: threaded pattern (Enable/Disable refused once stopped)
    std::atomic<int> wakePending;

private:
    void DrvDebugV(int level, const char* format, va_list args);
    std::atomic<int64_t (*)()> clock;   // set while the worker may read it
};
