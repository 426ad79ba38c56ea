// GPS receiver, its power and the speed-camera alert engines.
// Minimal device for now: it answers at once with fixed values.
#pragma once

#include <cstdint>

#include "driver_base.h"

// The receiver's last RMC sentence fields, as posted with 245.
typedef struct {
    char field[65];
} GPS_GPRMC;

// The speed-camera popup record, forwarded unchanged to kdscreen.
typedef struct {
    uint8_t type;
    uint8_t reserved[3];
    int32_t speedLimit;   // km/h
    int32_t speed;        // km/h
    int32_t overSpeed;    // 1 above the limit
    int32_t distance;     // in the selected distance unit
} SPEEDCAM_INFO;

static_assert(sizeof(GPS_GPRMC) == 65, "GPS_GPRMC is 65 bytes");
static_assert(sizeof(SPEEDCAM_INFO) == 20, "SPEEDCAM_INFO is 20 bytes");

class CLog;
class CGsensor;

class CGps : public CDriverBase {
public:
    CGps(int id, const char* name);
    ~CGps() override;
    void Init() override;

    // One worker cycle at `nowMs` (the device clock); the worker runs it once a period.
    void Cycle(int64_t nowMs);

    void SetLogDrv(CLog* log);
    void SetGSensorDrv(CGsensor* gsensor);
    void Power(int on, int mode, int option);
    void SetSpeedCamEnable(int enable);
    void SetPeloraEnable(int enable);
    int IsPower();
    int GetPowerMode();
    int GetSpeedCamEnable();
    int GetPeloraEnable();
    int IsGPSValid();
    int GetGPSInfoFloat(float* latitude, float* longitude, float* speed);
    int GetRunningDistance();
    int GetMaxSpeed();
    int GpsSNR();
    int GpsStatus();
    int GetGPSIsNorth();
    int GetGPSIsEast();
    void SpeedCamDBVersion(char* out);
    void PeloraDBVersion(char* out);
    int PeloraDistanceUnit();
    int PeloraSpeedUnit();
    void TurnOff();
    void GpsActivateEnable(int on);
    void SetGPSSpeedType(int type);
    void SetSpeedCamSetting(int on, int distance, int volume);
    void SetPeloraSetting(int on, int distance, int volume, int speedType);
    void SetPeloraMobileCamEnable(int on);
    void GPSTimeSyncClear();
    int OpenGpsSimulationLog();
    void SetGPSAlwaysPowerOn(int value);
    int GetGPSAlwaysPowerOn();
    void SetLog(int on);
    void PeloraPlayWav(int id);
    // The satellite levels of the reception page (272 bytes).
    int GetGPSSensitivity(unsigned char* out);

private:
    static void* ThreadMain(void* arg);
    void Thread();
    CLog* logDrv;
    CGsensor* gsensorDrv;
    int powerOn;
    int powerMode;
    int speedCamEnable;
    int peloraEnable;
    int alwaysPowerOn;
};
