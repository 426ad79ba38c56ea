// Supply voltage, ignition (ACC) and DC inputs: the 12/24 V decision, the
// averaged supply voltage, the supercap charge time, and the events for
// ignition on and off, supply lost and a low battery while parked.
#pragma once

#include <atomic>
#include <cstdint>

#include "driver_base.h"

#define BATTERY_ADC_NODE "/sys/devices/platform/gpadc_iio/gp1data"
#define BATTERY_ACC_NODE "/sys/devices/platform/soc/gpiokey/acc_raw"
#define BATTERY_SAMPLES 20
#define BATTERY_DC_SAMPLES 3

// What the device reads besides its nodes; tests put in their own.
typedef struct {
    float (*lowVoltageLimit)(int voltageType);   // volts; 0 or below: no low-voltage event
    int (*rearCamConnected)();                   // > 0 when a rear camera is connected
} BATTERY_SETTINGS;

class CBattery : public CDriverBase {
public:
    CBattery(int id, const char* name, void* micom, void* obd);
    ~CBattery() override;
    void Init() override;

    // A fresh Enable restarts averaging, timers and latches from the ACC state.
    void Enable() override
    {
        if (!running) {
            DrvDebug(-1, "thread enable error - already destroy\n");
            return;
        }
        enabled = 1;
        accCheck = 1;
        previousEnabled = 0;
        DrvDebug(0, "thread enable\n");
    }
    void Disable() override
    {
        enabled = 0;
        previousEnabled = 0;
        DrvDebug(0, "thread disable\n");
    }

    void ACCDisable();
    void MonitorEnable();
    void MonitorDisable();
    void MonitorEnableUpdate();
    void SetLowVoltageEventGenerate(int on);
    void SetLowVoltageLimit();
    void SetRecordMode(int mode);
    int GetRecordMode();

    float GetVoltage();
    int GetVoltageType();
    int GetACC();
    void SetACC(int value);
    int GetAccStatusRaw();
    int GetDcStatusRaw();
    int GetReady();
    int GetHWACCStatus();
    int GetHWDCStatusInit();
    int GetParkHWKeyStatus();
    char* GetV3ADCStr();
    int GetSupercapFull();

    // ADC count to raw millivolts, and the input-path correction.
    static int Adc2Voltage(int adc);
    int VoltageConvert(int millivolts);
    int GetHWBatteryLevel(int* adc, int* millivolts);
    int GetHWDCStatus(int mode, int acc);

    // The worker's start and one cycle at `nowMs` (monotonic): the worker runs
    // them, tests step them. The cycle's period is GetPeriod().
    void ThreadStart(int64_t nowMs);
    void Cycle(int64_t nowMs);

    // Devices created while this is set start no worker: tests step them.
    static void SetHandStepped(int on);
    static void SetSettings(const BATTERY_SETTINGS* settings);

private:
    static void* ThreadMain(void* arg);
    void Thread();
    int ReadAdc();
    void TakeReading();
    void EventLine(const char* format, ...) __attribute__((format(printf, 2, 3)));

    std::atomic<int> voltageType;
    std::atomic<float> voltage;
    std::atomic<int> accState;
    std::atomic<int> accRawStatus;
    std::atomic<int> dcState;
    std::atomic<int> dcRawStatus;
    std::atomic<int> ready;
    std::atomic<int> lowVoltageEnable;
    std::atomic<float> lowVoltageLimit;
    std::atomic<int> recordMode;
    int chargeTime;
    std::atomic<int> supercapFull;
    char adcText[128];

    int sampleRing[BATTERY_SAMPLES];
    int sampleIndex;
    int sampleFilled;
    // The DC ring, sampled under the state lock; the worker's cycle also reads the last sample.
    int dcRing[BATTERY_DC_SAMPLES];
    int dcIndex;
    int dcFilled;
    std::atomic<int> lastDcVoltage;

    int readInterval;
    int readCounter;
    int monitorInterval;
    std::atomic<int> monitorCounter;
    std::atomic<unsigned char> monitorFlag;
    std::atomic<int> monitorTime;
    std::atomic<unsigned char> previousEnabled;
    std::atomic<unsigned char> accCheck;

    // Worker-cycle state.
    int currentAdc;
    int currentMillivolts;
    int historyOlder;
    int historyNewer;
    int realReading;        // a reading taken since the last (re)start
    int referenceAcc;
    int accTimer;
    int dcOutTimer;
    int64_t dcOutSince;
    int lowVoltageTimer;
    int lowVoltageLatch;
    int dcOutLatch;
    int accLatch;
    int64_t lastCycle;
};
