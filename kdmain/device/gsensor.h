// Accelerometer: finds the chip on its bus, samples it at 100 Hz, triggers
// impact events from the spread of the last 100 samples and, while parked,
// feeds the parking impact analysis and reports its result.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "driver_base.h"

class CLog;
class CI2C;

// One sample in counts (256 counts = 1 g) and the same in g.
typedef struct {
    int x;
    int y;
    int z;
} ACC;

typedef struct {
    float x;
    float y;
    float z;
} ACC_GVALUE;

// Chip types found by the probe.
#define GSENSOR_CHIP_NONE 0
#define GSENSOR_CHIP_ADXL345 1
#define GSENSOR_CHIP_BMA250E 2
#define GSENSOR_CHIP_DA280 3   // DA280 and DA280S
#define GSENSOR_CHIP_BMA253 4
#define GSENSOR_CHIP_MXC6655XA 5
#define GSENSOR_CHIP_MC3416P 6

#define GSENSOR_BUS "/dev/i2c-3"
#define GSENSOR_WINDOW 100
#define GSENSOR_BATCH 10

// The settings the device reads; tests put in their own.
typedef struct {
    // Sensitivity value; writes the three trigger gaps in counts (0 disables).
    int (*sensitivity)(int mode, int chipType, int* triggerX, int* triggerY, int* triggerZ);
    // 0 when impact events are off while driving (asked with 1).
    int (*driveMode)(int which);
} GSENSOR_SETTINGS;

class CGsensor : public CDriverBase {
public:
    CGsensor(int id, const char* name);
    ~CGsensor() override;
    void Init() override;

    void Enable() override
    {
        if (!running) {
            DrvDebug(-1, "thread enable error - already destroy\n");
            return;
        }
        enabled = 1;
        DrvDebug(0, "thread enable\n");
    }
    // Disabling also empties the trigger window.
    void Disable() override
    {
        if (!running) {
            DrvDebug(-1, "thread disable error - already destroy\n");
            return;
        }
        enabled = 0;
        windowResetPending = 1;
        DrvDebug(0, "thread disable\n");
    }

    void Stop();
    void SetRecordMode(int mode);
    int GetRecordMode();
    int GetGValueFloat(float* x, float* y, float* z);
    int GetGValueInt(int* x, int* y, int* z);

    int Gsensor_Init();
    int Gsensor_Read(ACC* sample);
    int Gsensor_Sleep();
    int Gsensor_Wakeup();
    void MakeGValue(ACC sample, ACC_GVALUE* g);

    void SetAIV2Enable(int on);
    void SetAIV1Enable(int on);
    void ForceAIGsensorEvent(int kind);
    void SetLogDrv(CLog* log);
    void SetLog(int on);

    int16_t GetSetupHelpAngleDegree();
    int SetSetupHelpGPSSpeed(int speed);
    int SetSetupHelpCarType(int type);
    int GetSetupHelpDriveAngle();
    int InitSetupHelp();

    int BMA253_Temp(int* t);
    int BMA250E_Temp(int* t);
    int BMA253Temperature(int* t);
    int BMA250ETemperature(int* t);
    int BMA253IsReady();
    int BMA250EIsReady();
    int CalcuDirection(ACC* sample, int d);
    int GetDirection();

    int GetChipType();
    void GetTriggerGap(int* x, int* y, int* z);
    int IsEventOn();

    // The worker's start and one cycle at `nowMs` (monotonic): the worker runs
    // them, tests step them. A cycle returns the milliseconds to pause after it.
    void ThreadStart();
    int Cycle(int64_t nowMs);

    // Devices created while this is set start no worker: tests step them.
    static void SetHandStepped(int on);
    static void SetSettings(const GSENSOR_SETTINGS* settings);

private:
    static void* ThreadMain(void* arg);
    void Thread();
    int ProbeChip(int order);
    int SoftReset(int order);
    int ChipWrite(unsigned char reg, unsigned char value);
    int ChipWriteRetry(unsigned char reg, unsigned char value, int tries);
    int ChipRead(unsigned char reg, unsigned char* buf, unsigned len);
    void NewBusObject(unsigned address);
    void Trigger(int64_t nowMs);
    void ParkAnalysis();
    int BMA253_Wakeup();
    int DA280_Wakeup();
    int MC3416P_Wakeup();
    int BMATemp(int* t);

    pthread_mutex_t i2cMutex;
    std::atomic<int> chipType;
    std::atomic<int> recordMode;
    std::atomic<int> eventsOn;
    std::atomic<int> triggerX;
    std::atomic<int> triggerY;
    std::atomic<int> triggerZ;
    int direction;
    int da280OffsetDrive;
    int da280OffsetPark;
    int sense;
    int analysisResetPending;
    std::atomic<int> forcedKind;
    float batch[GSENSOR_BATCH][3];
    int batchCount;
    std::atomic<int> aiV2Enable;
    std::atomic<int> aiV1Enable;
    CI2C* i2c;
    ACC current;
    int gapX;
    int gapY;
    int gapZ;
    ACC window[GSENSOR_WINDOW];
    std::atomic<float> currentX;
    std::atomic<float> currentY;
    std::atomic<float> currentZ;
    int logOn;
    CLog* logDrv;
    std::atomic<int16_t> mountingAngle;
    int gpsSpeed;
    int carType;

    // Worker-thread state: the window fill, the trigger hold and the pacing.
    int windowCount;
    int windowState;
    std::atomic<int> windowResetPending;
    int firstTriggerSeen;
    int64_t holdDeadlineSec;
};
