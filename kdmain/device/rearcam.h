// Rear cameras: their power, and the HD video decoder's inputs watched for a
// camera plugged in, pulled out or coming back with another picture width.
#pragma once

#include <pthread.h>

#include <atomic>

#include "driver_base.h"

#define REARCAM_INPUTS 3
#define REARCAM_POWER_NODE "/sys/devices/platform/nvp6158c/sensor_power_en"
#define REARCAM_STATUS_NODE "/sys/devices/platform/nvp6158c/status%d"
#define REARCAM_D1_STATUS_NODE "/sys/devices/platform/a20_tvd/status"
#define REARCAM_POWER_GPIO 239

struct BB_GPIO;

class CRearCam : public CDriverBase {
public:
    CRearCam(int id, const char* name);
    ~CRearCam() override;
    void Init() override;
    void Exit() override;

    void Power(bool on);
    int IsPower();
    int WakeupRecheck();
    int IsConnect(int input);
    int GetReady(int input);
    int GetAllReady();
    int GetRearStatusRaw(int input);
    void SetRearStatusRaw(int input, int value);
    void SetConnect(int input, int value);
    void SetReady(int input, int value);
    int GetRearResolution(int input);
    int GetDetectRearResolution(int input);
    int IsFrontConnect();
    int GetFrontReady();
    int GetHWStatus(unsigned char* front, unsigned char* rear);
    void SetRearCamOut(int input);
    void Set3chDetectSelect(int value);
    void SetRearResolution(int input, int code);
    void SetFrontResolution(int input, int code);

    // Reads an HD input: 1 connected; the register value in `reg` (255 none).
    int GetHWStatus(int input, unsigned char* reg);
    int GetHWD1Status(int line, int input, unsigned char* reg);

    // The monitoring thread of an HD input, in two halves a test can step:
    // the start, then one pass after each period.
    void HDThreadStart(int input);
    void HDThreadPass(int input);

    // Devices created while this is set start no thread: tests step them.
    static void SetHandStepped(int on);

private:
    static void* HD0ThreadMain(void* arg);
    static void* HD1ThreadMain(void* arg);
    static void* HD2ThreadMain(void* arg);
    static void* D1_0_0ThreadMain(void* arg);
    static void* D1_0_1ThreadMain(void* arg);
    static void* D1_1_0ThreadMain(void* arg);
    static void* D1_1_1ThreadMain(void* arg);
    void HDThread(int input);
    void D1Thread(int line, int input);
    void D1ThreadPass(int line, int input);
    void Report(int input, int decision, bool afterPowerOn);
    void Ready(int input, int decision, unsigned char reg);
    void Changed(int input, int decision);
    void DebugLine(const char* format, ...) __attribute__((format(printf, 2, 3)));

    std::atomic<unsigned char> powered;
    int threadCount;
    pthread_mutex_t lock;
    std::atomic<int> connect[REARCAM_INPUTS];
    std::atomic<int> statusRaw[REARCAM_INPUTS];
    std::atomic<int> ready[REARCAM_INPUTS];
    int detectWait[REARCAM_INPUTS];
    std::atomic<int> powerOnWait[REARCAM_INPUTS];
    std::atomic<int> resolution[REARCAM_INPUTS];
    std::atomic<int> detectedResolution[REARCAM_INPUTS];
    std::atomic<int> firstCheckDone[REARCAM_INPUTS];
    int initStatus[REARCAM_INPUTS];
    int initResolution[REARCAM_INPUTS];
    int threadTotal;
    BB_GPIO* powerGpio;
    std::atomic<int> recheck[REARCAM_INPUTS];
    int detectSelect;

    // Per-input state of the monitoring thread.
    int previous[REARCAM_INPUTS];
    int counter[REARCAM_INPUTS];
};
