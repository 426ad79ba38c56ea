// The service logs on the card: five line-oriented text logs (GPS, voltage,
// temperature, accelerometer, OBD) and the boot log, a fixed-size file of the
// last 800 power events.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <ctime>

#include "driver_base.h"

class CBattery;
class CTemp;

#define LOG_FOLDER "/mnt/mmc/.CONFIG"
#define BOOT_LOG_PATH "/mnt/mmc/.CONFIG/boot.log"
#define BOOT_LOG_MARKER "/mnt/mmc/.CONFIG/bootlog.txt"
#define BOOT_LOG_SIZE 49152
#define BOOT_LOG_MAX 800
#define BOOT_LOG_LINE 50
#define BOOT_LOG_TEXT 26

enum { LOG_GPS, LOG_VOLTAGE, LOG_TEMPERATURE, LOG_GSENSOR, LOG_OBD, LOG_TEXT_COUNT };

class CLog : public CDriverBase {
public:
    CLog(int id, const char* name, CBattery* battery, CTemp* temp);
    ~CLog() override;
    void Init() override;
    void Exit() override;

    // One worker cycle: the voltage and temperature lines.
    void Cycle(int64_t nowMs);

    int GpsEnable();
    int VoltageEnable();
    int TemperatureEnable();
    int GSensorEnable();
    int OBDEnable();
    int IsGpsEnable();
    int IsVoltageEnable();
    int IsTemperatureEnable();
    int IsGSensorEnable();
    int IsOBDEnable();
    int IsBootEnable();
    int IsLogEnable();
    void GSensorDisable();
    void GpsLogPush(const char* text);
    void GSensorLogPush(float x, float y, float z);
    void GSensorInfoLogPush(int x0, int x1, int x2, int y0, int y1, int y2, int z0, int z1, int z2);
    void GSensorEventLogPush(const char* name, int x, int y, int z, float fx, float fy, float fz);
    void OBDLogPush(const char* text);
    int BootEnable(int count, int unused, int* bootCount, int* offCount);
    int BootLogPush(int last, int type, int value);
    int LogClose();
    int LogProtect(int value);
    int GetBootLogCount();

    // The 26-character text of a boot event; 0 for a refused type ("UNKNOWN").
    int BootLogText(int type, int value, char text[BOOT_LOG_TEXT + 1]);
    // The wall clock the lines are stamped with; tests put in their own.
    void SetWallClock(time_t (*wallClock)());

private:
    static void* ThreadMain(void* arg);
    void Thread();
    int OpenText(int log);
    void PushText(int log, const char* notEnabled, const char* text);
    void WriteLocked(int log, const char* text, size_t length);
    void Stamp(char out[64]);
    int CreatBootLog(int countEnable, int* bootCount, int* offCount);
    int MakeBootLog(const char* path);
    void SaveBootLog(const char* line);
    void MakeBootLogCount(int n, char* header);
    int ReadBootLogCount(const char* image, long bytes);
    void GetBootCount(int* boots, int* offs, int count, const char* image);

    unsigned char open[LOG_TEXT_COUNT];
    int fd[LOG_TEXT_COUNT];
    unsigned char bootFlag;
    int protect;
    CBattery* batteryDrv;
    CTemp* tempDrv;
    pthread_mutex_t fileLock;
    char* image;
    int bootCount;
    int stopped;
    time_t (*wallClock)();
};
