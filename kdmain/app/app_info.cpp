/*
 * Rebuilds the controller's status record from the device drivers, the settings and the usage
 * report, then passes on what follows from it: drive, event and GPS state to the history calls and
 * a speed state to the driver-assistance code. A missing GPS, battery, G-sensor or temperature
 * driver leaves its fields at their last values. The record mode, record status and event status
 * are read here and not set, so they must be current before the refresh runs.
 */
#include "app_info.h"

#include <cstring>
#include <ctime>

#include "app.h"
#include "app_adas.h"
#include "battery.h"
#include "device_manager.h"
#include "gps.h"
#include "gsensor.h"
#include "platform_util.h"
#include "rearcam.h"
#include "rtc.h"
#include "settings_getters.h"
#include "temp.h"

KDMAIN_INFO* GetBlackBoxAppInfo()
{
    // Hands out the live record, not a copy, so its contents change with the next refresh.
    return &appContext.info;
}

// Refreshes the sensor, GPS and usage block; the loop then sends the record.
void AppInfoUpdate()
{
    APP_CONTEXT* app = &appContext;
    KDMAIN_INFO* info = &app->info;

    info->rearNum = static_cast<uint8_t>(DeviceDrvRearsConnect());
    info->rearConnect = info->rearNum != 0 ? 1 : 0;
    // While recordMode is not 0, a rear camera switched off in the parking setting is reported as
    // absent even when it is connected.
    if (info->recordMode != 0 && GetParkRearCameraUseValue() == 0) {
        info->rearNum = 0;
        info->rearConnect = 0;
    }
    app->rearConnected = info->rearConnect;

    if (gpsDrv != nullptr) {
        info->gpsValid = static_cast<uint8_t>(gpsDrv->IsGPSValid());
        gpsDrv->GetGPSInfoFloat(&info->gpsLatitude, &info->gpsLongitude, &info->gpsSpeed);
        info->runningDistance = gpsDrv->GetRunningDistance();
        info->maxSpeed = static_cast<uint8_t>(gpsDrv->GetMaxSpeed());
    }
    if (batteryDrv != nullptr) {
        info->accStatus = batteryDrv->GetAccStatusRaw();
        info->voltageType = batteryDrv->GetVoltageType();
        info->voltageLevel = batteryDrv->GetVoltage();
    }
    if (gsensorDrv != nullptr) gsensorDrv->GetGValueFloat(&info->gsensorX, &info->gsensorY, &info->gsensorZ);
    if (tempDrv != nullptr) info->temperature = tempDrv->GetTemp();
    if (gpsDrv != nullptr) info->gpsSnr = static_cast<uint8_t>(gpsDrv->GpsSNR());

    info->memUsed = app->usageReport[0];
    info->memTotal = app->usageReport[1];
    info->cpuUser = app->usageReport[2];
    info->cpuSystem = app->usageReport[3];

    if (gsensorDrv != nullptr) info->setupHelpAngle = static_cast<uint16_t>(gsensorDrv->GetSetupHelpAngleDegree());

    // Event status 1 and 2 go out as two separate flags, so at most one of them is set.
    history_set_drive(info->recordMode == 0, info->eventStatus == 1, info->eventStatus == 2);
    int gpsFix = gpsDrv != nullptr && gpsDrv->GpsStatus() == 2;
    int north = gpsDrv != nullptr ? gpsDrv->GetGPSIsNorth() : 0;
    int east = gpsDrv != nullptr ? gpsDrv->GetGPSIsEast() : 0;
    history_set_gps(info->gpsLatitude, info->gpsLongitude, info->recordMode == 0, gpsFix,
                    static_cast<int>(info->gpsSpeed), north, east);

    if (app->factoryMode > 0) {
        for (int i = 0; i < 3; i++) info->rawRearStatus[i] = rearCamDrv != nullptr ? rearCamDrv->GetRearStatusRaw(i) : 0;
        if (batteryDrv != nullptr) {
            info->rawAccStatus = batteryDrv->GetAccStatusRaw();
            info->rawDcStatus = batteryDrv->GetDcStatusRaw();
        }
        if (rtcDrv != nullptr) {
            struct tm clockTime;
            memset(&clockTime, 0, sizeof(clockTime));
            rtcDrv->GetRTCTime(&clockTime);
            // struct tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
            info->rtcTime.year = clockTime.tm_year + 1900;
            info->rtcTime.month = static_cast<uint8_t>(clockTime.tm_mon + 1);
            info->rtcTime.day = static_cast<uint8_t>(clockTime.tm_mday);
            info->rtcTime.hour = static_cast<uint8_t>(clockTime.tm_hour);
            info->rtcTime.minute = static_cast<uint8_t>(clockTime.tm_min);
            info->rtcTime.second = static_cast<uint8_t>(clockTime.tm_sec);
            info->extRtcExist = static_cast<uint8_t>(rtcDrv->ExtRTCIsExist());
        }
    }

    if (gpsDrv != nullptr) {
        gpsDrv->SpeedCamDBVersion(info->speedCamDbVersion);
        info->peloraDistanceUnit = 0;
        info->peloraSpeedUnit = 0;
        gpsDrv->PeloraDBVersion(info->peloraDbVersion);
        info->peloraDistanceUnit = static_cast<uint8_t>(gpsDrv->PeloraDistanceUnit());
        info->peloraSpeedUnit = static_cast<uint8_t>(gpsDrv->PeloraSpeedUnit());
    }

    // The state stays all zero unless a drive recording is running. A gpsStatus of 1 then reports
    // a connected GPS without a speed; 2 adds the fix and the speed cut to a whole number, so 57.9
    // is passed as 57.
    ADAS_SPEED_STATE speed = {0, 0, 0, 0, 0, 0, 0};
    if (info->recordStatus == 1 && info->recordMode == 0 && info->gpsStatus > 0) {
        speed.gpsC = 1;
        if (info->gpsStatus == 2) {
            speed.gpsS = 1;
            speed.gpsSpeed = static_cast<int>(info->gpsSpeed);
        }
    }
    // Called on each refresh, also with the all-zero state, so the analysis choice hears when the
    // speed source is gone.
    AppSetAdasSpeed(&speed);
    AppDebug(4, "AppInfoUpdate\n");
}
