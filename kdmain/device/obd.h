// An OBD adapter on a serial line speaking text commands that begin with
// OBD+: brought up step by step, then its broadcast lines are parsed into a
// display record (speed, engine speed, odometer, battery, pedals, lamps,
// steering, gear, seat belt) with an economy level. A replay file on the card
// can stand in for the adapter.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "driver_base.h"

class CLog;

#define OBD_PORT "/dev/ttyAMA1"
#define OBD_LINE_MAX 1024
#define OBD_FIELDS 11
#define OBD_RPM_E 69   // the engine-speed text "E"

// Parse results of ParseOBDPacket.
#define OBD_STOP_OK 0
#define OBD_STOP_FAIL 1
#define OBD_VERSION 2
#define OBD_BATTERY_OK 4
#define OBD_BATTERY_FAIL 5
#define OBD_POWER_OK 6
#define OBD_POWER_FAIL 7
#define OBD_FIELDS_OK 8
#define OBD_FIELDS_FAIL 9
#define OBD_START_OK 10
#define OBD_START_FAIL 11
#define OBD_BROADCAST 12
#define OBD_BROADCAST_BAD 13
#define OBD_UNKNOWN 16

typedef struct {
    char version[4];       // adapter firmware version
    uint8_t versionEnd;    // 0
    uint8_t valid;         // 1 when given out while ready
    uint8_t speed;         // km/h
    uint16_t rpm;
    uint32_t distance;     // km
    uint16_t battery;      // mV
    uint8_t accel;
    uint8_t brake;
    uint8_t lamp;          // bit 0 right, bit 1 left
    int32_t steering;
    uint8_t gear;          // 'P', 'R', 'N', 'D' or 'S'
    uint8_t seatBelt;
    uint8_t eco;           // 0 to 2
} OBD_DIS_INFO;

// The settings the bring-up reads; tests put in their own.
typedef struct {
    float (*lowVoltage)(int voltageType);   // cut-off volts for a 12 or 24 V system
    int (*parkOffTime)();                   // parking time limit in ms; 0 none
} OBD_SETTINGS;

class CObd : public CDriverBase {
public:
    CObd(int id, const char* name);
    ~CObd() override;
    void Init() override;
    void Exit() override;

    void SetLogDrv(CLog* log);
    void SetLog(int on);
    int SetVoltageType(int type);
    int GetVoltageType();
    void SetReady(int value);
    int IsReady();
    void SetConnect(int value);
    int IsConnect();
    void SetACC(int value);
    int GetACC();
    void SetBattery(int value);
    int GetBattery();
    void DataClear();
    void GetOBDDisplayInfo(OBD_DIS_INFO* out);
    const char* GetFirmwareVersion();

    int SendCmd(int fd, const char* text);
    int SendStop(int fd);
    int SendVersion(int fd);
    int SendBattery(int fd);
    int SendPower(int fd, int enable, int millivolts, int timeMs);
    int SendBroadcasting(int fd);
    int SendStart(int fd);
    int SendStepCmd(int fd, int step);
    static const char* GetOBDCmd(int index);

    int ParseOBDPacket(const char* line);
    int ValidationCheck(int type, const char* text);
    int CheckACCStatus(int rpm);
    int CalcurateEco(int rpm, int speed);

    void SetDriveInfoRpm(int value);
    void SetDriveInfoSpeed(int value);
    void SetDriveInfoDistance(int km);
    void MakeDriveLogCount() {}
    int GetDriveLogCount() { return 0; }
    void CreatDriveLog() {}
    void SaveDriveLog() {}
    void PrepareDriveInfo() {}
    void StartDriveInfo() {}
    void EndDriveInfo() {}

    int OpenOBDSimulationLog();
    int CloseOBDSimulationLog();
    int GetStep();

    static void SetSettings(const OBD_SETTINGS* settings);
    // Devices created while this is set start no serial thread: tests feed lines.
    static void SetHandStepped(int on);

private:
    static void* ThreadMain(void* arg);
    static void* SimulationMain(void* arg);
    void Thread();
    void SimulationThread();
    int ParseBroadcast(const char* value);
    int ParseField(int index, const char* text);
    void CommitBroadcast();
    void TakeLine(int fd, const char* line);
    void Banner(int level, const char* text);

    pthread_t simulationThread;
    int simulationThreadResult;
    std::atomic<int> simulationRunning;
    int simulationStarted;
    std::atomic<int> connect;
    std::atomic<int> ready;
    std::atomic<int> voltageType;
    std::atomic<int> acc;
    std::atomic<int> battery;
    OBD_DIS_INFO display;
    int64_t pending[OBD_FIELDS];
    int seen[OBD_FIELDS];
    char firmwareVersion[5];
    uint32_t driveDistance;
    uint16_t driveRpmMin, driveRpmMax;
    uint8_t driveSpeedMin, driveSpeedMax;
    int logEnable;
    CLog* logDrv;
    std::atomic<int> step;
};
