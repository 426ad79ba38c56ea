#include "gsensor.h"

CGsensor::CGsensor(int id, const char* name)
{
    DriverSetup(id, name, "BB_DEBUG_GSENSOR");
    recordMode = 0;
    logDrv = nullptr;
    DriverCreated();
    CGsensor::Init();
}

CGsensor::~CGsensor()
{
    DrvDebug(2, "~%s\n", GetName());
    WorkerStop();
}

void CGsensor::Init()
{
    WorkerStart(10, ThreadMain);
}

void* CGsensor::ThreadMain(void* arg)
{
    static_cast<CGsensor*>(arg)->Thread();
    return nullptr;
}

void CGsensor::Thread()
{
    DrvDebug(0, "start Thread\n");
    while (running) {
        if (Sleep(period) == 0) break;
        Cycle(ClockMSec());
    }
    DrvDebug(2, "end Thread\n");
}

void CGsensor::Cycle(int64_t nowMs)
{
    (void)nowMs;
}

void CGsensor::SetRecordMode(int mode)
{
    recordMode = mode;
}

int CGsensor::GetRecordMode()
{
    return recordMode;
}

void CGsensor::Stop()
{
    DrvDebug(0, "Stop\n");
}

void CGsensor::SetLogDrv(CLog* log)
{
    logDrv = log;
}

int CGsensor::GetGValueFloat(float* x, float* y, float* z)
{
    if (x != nullptr) *x = 0.0f;
    if (y != nullptr) *y = 0.0f;
    if (z != nullptr) *z = 0.0f;
    return 1;
}

int CGsensor::GetSetupHelpAngleDegree()
{
    return 0;
}
