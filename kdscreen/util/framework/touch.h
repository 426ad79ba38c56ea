// The touch driver: reads the panel on a thread of its own, turns samples
// into screen points of the landscape display, filters them into press,
// release and long-press events and posts each as an IPC message to
// kdscreen's own type, so it reaches the active screen like every event.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "touch_source.h"

// 1 when (x, y) lies where a long press asks for calibration (x <= 800, y <= 364).
int GuiComCalibrationBoundryCheck(int x, int y);

// The calibration file the touch driver reads and the calibration writes:
// kept in the process (TSLIB_CALIBFILE at start, else "/mnt/userdata/pointercal").
const char* TouchGetCalibFile();
void TouchSetCalibFile(const char* path);

class CTouch {
public:
    CTouch(int id, const char* name, int panelWidth, int panelHeight, int screenWidth, int screenHeight);
    ~CTouch();

    int GetId();
    char* GetName();
    int Init();
    int Exit();
    int Enable();
    int Disable();
    int IsEnable();
    int IsWait();
    void Wait(bool on);
    int Sleep(int ms);
    static int64_t TouchGetSystemTick();

    // One sample through the state machine (the thread's step 3 on).
    void Process(const TOUCH_SAMPLE& sample);

    void DrvDebug(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

private:
    static void* ThreadMain(void* self);
    void Thread();
    void StopThread();
    int Running();
    void Post(int id, int x, int y, int interval);
    int IntervalMs() const;

    int m_id;
    char* m_name;
    int m_debugLevel;
    pthread_mutex_t m_mutex;
    pthread_cond_t m_wake;   // signalled when m_run drops
    int m_run;   // under m_mutex
    std::atomic<uint8_t> m_enabled;
    std::atomic<uint8_t> m_waiting;
    std::atomic<uint64_t> m_waitStart;
    int m_createResult;
    pthread_t m_thread;
    bool m_threadStarted;
    int m_sizes[4];
    struct timeval m_press;
    struct timeval m_release;
    TouchSource* m_source;
    int m_pollMs;
    int m_state;   // 0 idle, 1 pressed, 3 long press reported
};
