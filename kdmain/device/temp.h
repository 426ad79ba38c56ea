// SoC temperature and the overheat policy: the LCD off and then the unit off
// when it stays too hot, back on when it cools down.
#pragma once

#include <atomic>
#include <cstdint>

#include "driver_base.h"
#include "settings_getters.h"   // TEMP_INFO

class CRtc;
class CGsensor;
struct BB_ADC;

#define TEMP_STEP_NORMAL 0
#define TEMP_STEP_LCD_OFF 1
#define TEMP_STEP_POWER_OFF_WITHHELD 3
#define TEMP_STEP_POWER_OFF 4
#define TEMP_RING_SIZE 10

class CTemp : public CDriverBase {
public:
    CTemp(int id, const char* name, void* micom, CRtc* rtc, CGsensor* gsensor);
    ~CTemp() override;
    void Init() override;

    // The worker's start (ring and policy cleared) and one cycle at `nowMs`
    // (the device clock); the worker runs a cycle once a period.
    void ThreadStart();
    void Cycle(int64_t nowMs);

    int IsTempValid();
    int GetTemp();
    int GetPowerOffTemp();
    int GetV5_CPUTemp();
    int GetV5_ISPTemp();
    int Get_V5_Internal_Thermal_Read(int zone);
    void SetRecordMode(int mode);
    int GetRecordMode();
    void SetOperationTemp(TEMP_INFO info);
    void SetEventGenerate(int on);
    int GetStep();

private:
    static void* ThreadMain(void* arg);
    void Thread();
    void Policy(int64_t nowMs);
    void Event(const char* to, int newStep);
    void ClearCounters();

    // Set by the controller's threads, read by the worker.
    std::atomic<int> recordMode;
    TEMP_INFO operation;   // under the state lock: the worker takes a copy
    std::atomic<int> eventEnable;
    std::atomic<int> resetRequest;
    std::atomic<int> driveWait;
    std::atomic<int64_t> driveStartSec;
    std::atomic<int64_t> lastSec;
    // The worker's own, but for the readings and the step others read.
    int samples[TEMP_RING_SIZE];
    int sampleIndex;
    int wrapped;
    std::atomic<int> valid;
    std::atomic<int> temperature;
    std::atomic<int> step;
    int powerCounter;
    int lcdOffCounter;
    int lcdOnCounter;
    int lastReading;
    BB_ADC* adc;
    CRtc* rtcDrv;
    CGsensor* gsensorDrv;
};
