#include "gps.h"

#include <cstring>

CGps::CGps(int id, const char* name)
{
    DriverSetup(id, name, "BB_DEBUG_GPS");
    logDrv = nullptr;
    gsensorDrv = nullptr;
    powerOn = 0;
    powerMode = 0;
    speedCamEnable = 0;
    peloraEnable = 0;
    alwaysPowerOn = 0;
    DriverCreated();
    CGps::Init();
}

CGps::~CGps()
{
    DrvDebug(2, "~%s\n", GetName());
    WorkerStop();
}

void CGps::Init()
{
    WorkerStart(1000, ThreadMain);
}

void* CGps::ThreadMain(void* arg)
{
    static_cast<CGps*>(arg)->Thread();
    return nullptr;
}

void CGps::Thread()
{
    DrvDebug(0, "start Thread\n");
    while (running) {
        if (Sleep(period) == 0) break;
        Cycle(ClockMSec());
    }
    DrvDebug(2, "end Thread\n");
}

void CGps::Cycle(int64_t nowMs)
{
    (void)nowMs;
}

void CGps::SetLogDrv(CLog* log)
{
    logDrv = log;
}

void CGps::SetGSensorDrv(CGsensor* gsensor)
{
    gsensorDrv = gsensor;
}

void CGps::Power(int on, int mode, int option)
{
    powerOn = on;
    powerMode = mode;
    DrvDebug(0, "Power(%d, %d, %d)\n", on, mode, option);
}

void CGps::SetSpeedCamEnable(int enable)
{
    speedCamEnable = enable;
}

void CGps::SetPeloraEnable(int enable)
{
    peloraEnable = enable;
}

int CGps::IsPower()
{
    return powerOn;
}

int CGps::GetPowerMode()
{
    return powerMode;
}

int CGps::GetSpeedCamEnable()
{
    return speedCamEnable;
}

int CGps::GetPeloraEnable()
{
    return peloraEnable;
}

int CGps::IsGPSValid()
{
    return 0;
}

int CGps::GetGPSInfoFloat(float* latitude, float* longitude, float* speed)
{
    if (latitude != nullptr) *latitude = 0.0f;
    if (longitude != nullptr) *longitude = 0.0f;
    if (speed != nullptr) *speed = 0.0f;
    return 0;
}

int CGps::GetRunningDistance()
{
    return 0;
}

int CGps::GetMaxSpeed()
{
    return 0;
}

int CGps::GpsSNR()
{
    return 0;
}

int CGps::GpsStatus()
{
    return 0;
}

int CGps::GetGPSIsNorth()
{
    return 0;
}

int CGps::GetGPSIsEast()
{
    return 0;
}

void CGps::SpeedCamDBVersion(char* out)
{
    if (out != nullptr) memset(out, 0, 12);
}

void CGps::PeloraDBVersion(char* out)
{
    if (out != nullptr) memset(out, 0, 12);
}

int CGps::PeloraDistanceUnit()
{
    return 0;
}

int CGps::PeloraSpeedUnit()
{
    return 0;
}

void CGps::TurnOff()
{
    powerOn = 0;
    DrvDebug(0, "TurnOff\n");
}

void CGps::GpsActivateEnable(int on)
{
    DrvDebug(0, "GpsActivateEnable(%d)\n", on);
}

void CGps::SetGPSSpeedType(int type)
{
    DrvDebug(0, "SetGPSSpeedType(%d)\n", type);
}

void CGps::SetSpeedCamSetting(int on, int distance, int volume)
{
    DrvDebug(0, "SetSpeedCamSetting(%d, %d, %d)\n", on, distance, volume);
}

void CGps::SetPeloraSetting(int on, int distance, int volume, int speedType)
{
    DrvDebug(0, "SetPeloraSetting(%d, %d, %d, %d)\n", on, distance, volume, speedType);
}

void CGps::SetPeloraMobileCamEnable(int on)
{
    DrvDebug(0, "SetPeloraMobileCamEnable(%d)\n", on);
}

void CGps::GPSTimeSyncClear()
{
    DrvDebug(0, "GPSTimeSyncClear\n");
}

int CGps::GetGPSSensitivity(unsigned char* out)
{
    if (out != nullptr) memset(out, 0, 272);
    return 1;
}

int CGps::OpenGpsSimulationLog()
{
    DrvDebug(0, "OpenGpsSimulationLog\n");
    return 0;
}

void CGps::SetGPSAlwaysPowerOn(int value)
{
    alwaysPowerOn = value;
}

int CGps::GetGPSAlwaysPowerOn()
{
    return alwaysPowerOn;
}

void CGps::SetLog(int on)
{
    DrvDebug(0, "SetLog(%d)\n", on);
}

void CGps::PeloraPlayWav(int id)
{
    DrvDebug(0, "PeloraPlayWav(%d)\n", id);
}
