// The controller's status record. kdmain sends it whole with every plain
// command to kdscreen, which keeps the last copy for its screens, so every
// offset below is part of the wire format. Little-endian; reserved and
// padding bytes are 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bb_tm.h"

#define KDMAIN_INFO_SIZE 380

typedef struct {
    char modelName[32];           // NUL-padded model name
    char version[20];             // application version, "%d.%d%d"
    char speedCamDbVersion[12];   // first alert engine's database version, zeros without one
    int32_t speedCamEnable;       // 1 while the first engine is switched on
    char peloraDbVersion[12];     // second engine's database version, zeros without one
    int32_t peloraEnable;         // 1 while the second engine is switched on
    uint8_t peloraDistanceUnit;   // 0 metres, 1 feet, 2 yards
    uint8_t peloraSpeedUnit;      // above 0 mph, else km/h
    uint8_t reserved86[2];
    int32_t cpuInfo;              // CPU information word of the service options
    int32_t powerStatus;          // 0 running, 1 power-off under way, 2 power-off done
    uint8_t settingApplied;       // 1 once a settings apply has completed
    uint8_t reserved97[3];
    int32_t recordMode;           // 0 drive, 1 park
    int32_t realParkMode;         // 0 drive, 1 park: kdscreen's start screen
    int32_t reserved108;
    int32_t recordStatus;         // 0 stopped, 1 recording
    int32_t eventStatus;          // 0 none, 1 impact, 2 motion, 3 manual
    int32_t snapshotStatus;       // 0 none, 4 snapshot in progress
    int32_t adasWarning;          // 0 none, 1 LDWS, 2 FCWS, 3 stop-and-go, 5 RCWS, 6 front PCWS, 7 rear PCWS
    uint8_t highTempOffPending;   // 1 while a high-temperature power-off is pending
    uint8_t lcdAlwaysOn;          // 1: the LCD stays on (service option)
    uint8_t reserved130;
    uint8_t sdReady;              // 1 when the first slot was ready at the last card report
    uint8_t bootCountEnable;      // 1: boot counting on; kdscreen then shows test numbers
    uint8_t reserved133;
    uint8_t reserved134[2];
    int32_t bootCount;            // boot counter of the log device
    int32_t offCount;             // power-off counter of the log device
    int32_t reserved144;
    BB_TM parkOnTime;             // start of the last parking period
    BB_TM parkOffTime;            // end of the last parking period
    int32_t parkGsensorEventNum;  // impacts counted in that period
    int32_t parkMotionEventNum;   // motions counted in that period
    uint8_t parkImproveCount[9][3];   // impact analysis: kind 0..8 x strength 1..3, each <= 99
    uint8_t menuOn;               // 1: kdscreen returns to the live screen with its menu open
    uint8_t tempDisplay;          // 1: temperature on screen and in the video overlay
    uint8_t reserved209[5];
    uint8_t lcdAutoOff;           // 1 while the automatic LCD switch-off is enabled
    uint8_t reserved215;
    int32_t coldBoot;             // 1 normal start, -1 temperature not ready, 0 after image tuning
    int32_t playEnter;            // 1 while kdscreen is in the play screens
    int32_t settingEnter;         // 1 while kdscreen is in the settings screens
    int32_t rawRearStatus[3];     // raw rear inputs 1..3 (factory mode only)
    int32_t rawAccStatus;         // raw ACC input (factory mode only)
    int32_t rawDcStatus;          // raw DC input (factory mode only)
    BB_TM rtcTime;                // clock chip time (factory mode only)
    uint8_t extRtcExist;          // 1 when an external clock chip was found
    uint8_t rearConnect;          // 1 when a rear camera is connected and in use
    uint8_t rearNum;              // connected rear cameras in use, 0..2
    uint8_t reserved263;
    int32_t rearResolution[3];    // detected resolution code per rear channel, 0 none
    int32_t gpsStatus;            // 0 no receiver data, 1 connected without fix, 2 fix
    uint8_t gpsValid;             // 1 while the last RMC fix is valid
    uint8_t gpsActivated;         // 1 after the GPS-activated report
    uint8_t reserved282[2];
    float gpsLatitude;            // NMEA ddmm.mmmm
    float gpsLongitude;           // NMEA dddmm.mmmm
    float gpsSpeed;               // km/h, 0 without a fix
    int32_t runningDistance;      // whole kilometres
    uint8_t maxSpeed;
    uint8_t gpsSnr;               // signal level of the strongest satellites
    uint8_t reserved302[2];
    int32_t accStatus;            // ACC input
    int32_t voltageType;          // battery system type
    float voltageLevel;           // supply voltage in volts
    int32_t temperature;          // board temperature, degrees Celsius
    int32_t sdStatus;             // -1 no report, 0 none, 1 ready, 2 error, 3 mount error,
                                  // 4 not supported, 5 needs format, 6 wrong way, 8 write-protected
    int32_t sdIndex;              // slot named by the last card message
    int32_t sd1Size;              // MB
    int32_t sd2Size;              // MB
    float gsensorX;               // g
    float gsensorY;
    float gsensorZ;
    uint8_t gpsSenseShow;         // 1: GPS reception levels every 2 s (service option)
    uint8_t sysInfoShow;          // 1: system information display requested
    uint8_t reserved350[2];
    int32_t memUsed;              // MB
    int32_t memTotal;             // MB
    int32_t cpuUser;              // percent
    int32_t cpuSystem;            // percent
    uint16_t setupHelpAngle;      // stored mounting angle, degrees
    uint8_t reserved370[2];
    int32_t setupHelperCount;     // 0..2
    int32_t setupHelperLastAngle; // -1 none
} KDMAIN_INFO;

static_assert(sizeof(KDMAIN_INFO) == KDMAIN_INFO_SIZE, "KDMAIN_INFO is 380 bytes");
static_assert(offsetof(KDMAIN_INFO, version) == 32, "version at 32");
static_assert(offsetof(KDMAIN_INFO, speedCamDbVersion) == 52, "speedCamDbVersion at 52");
static_assert(offsetof(KDMAIN_INFO, speedCamEnable) == 64, "speedCamEnable at 64");
static_assert(offsetof(KDMAIN_INFO, peloraDbVersion) == 68, "peloraDbVersion at 68");
static_assert(offsetof(KDMAIN_INFO, peloraEnable) == 80, "peloraEnable at 80");
static_assert(offsetof(KDMAIN_INFO, peloraDistanceUnit) == 84, "peloraDistanceUnit at 84");
static_assert(offsetof(KDMAIN_INFO, peloraSpeedUnit) == 85, "peloraSpeedUnit at 85");
static_assert(offsetof(KDMAIN_INFO, reserved86) == 86, "reserved86 at 86");
static_assert(offsetof(KDMAIN_INFO, cpuInfo) == 88, "cpuInfo at 88");
static_assert(offsetof(KDMAIN_INFO, powerStatus) == 92, "powerStatus at 92");
static_assert(offsetof(KDMAIN_INFO, settingApplied) == 96, "settingApplied at 96");
static_assert(offsetof(KDMAIN_INFO, reserved97) == 97, "reserved97 at 97");
static_assert(offsetof(KDMAIN_INFO, recordMode) == 100, "recordMode at 100");
static_assert(offsetof(KDMAIN_INFO, realParkMode) == 104, "realParkMode at 104");
static_assert(offsetof(KDMAIN_INFO, reserved108) == 108, "reserved108 at 108");
static_assert(offsetof(KDMAIN_INFO, recordStatus) == 112, "recordStatus at 112");
static_assert(offsetof(KDMAIN_INFO, eventStatus) == 116, "eventStatus at 116");
static_assert(offsetof(KDMAIN_INFO, snapshotStatus) == 120, "snapshotStatus at 120");
static_assert(offsetof(KDMAIN_INFO, adasWarning) == 124, "adasWarning at 124");
static_assert(offsetof(KDMAIN_INFO, highTempOffPending) == 128, "highTempOffPending at 128");
static_assert(offsetof(KDMAIN_INFO, lcdAlwaysOn) == 129, "lcdAlwaysOn at 129");
static_assert(offsetof(KDMAIN_INFO, reserved130) == 130, "reserved130 at 130");
static_assert(offsetof(KDMAIN_INFO, sdReady) == 131, "sdReady at 131");
static_assert(offsetof(KDMAIN_INFO, bootCountEnable) == 132, "bootCountEnable at 132");
static_assert(offsetof(KDMAIN_INFO, reserved133) == 133, "reserved133 at 133");
static_assert(offsetof(KDMAIN_INFO, reserved134) == 134, "reserved134 at 134");
static_assert(offsetof(KDMAIN_INFO, bootCount) == 136, "bootCount at 136");
static_assert(offsetof(KDMAIN_INFO, offCount) == 140, "offCount at 140");
static_assert(offsetof(KDMAIN_INFO, reserved144) == 144, "reserved144 at 144");
static_assert(offsetof(KDMAIN_INFO, parkOnTime) == 148, "parkOnTime at 148");
static_assert(offsetof(KDMAIN_INFO, parkOffTime) == 160, "parkOffTime at 160");
static_assert(offsetof(KDMAIN_INFO, parkGsensorEventNum) == 172, "parkGsensorEventNum at 172");
static_assert(offsetof(KDMAIN_INFO, parkMotionEventNum) == 176, "parkMotionEventNum at 176");
static_assert(offsetof(KDMAIN_INFO, parkImproveCount) == 180, "parkImproveCount at 180");
static_assert(offsetof(KDMAIN_INFO, menuOn) == 207, "menuOn at 207");
static_assert(offsetof(KDMAIN_INFO, tempDisplay) == 208, "tempDisplay at 208");
static_assert(offsetof(KDMAIN_INFO, reserved209) == 209, "reserved209 at 209");
static_assert(offsetof(KDMAIN_INFO, lcdAutoOff) == 214, "lcdAutoOff at 214");
static_assert(offsetof(KDMAIN_INFO, reserved215) == 215, "reserved215 at 215");
static_assert(offsetof(KDMAIN_INFO, coldBoot) == 216, "coldBoot at 216");
static_assert(offsetof(KDMAIN_INFO, playEnter) == 220, "playEnter at 220");
static_assert(offsetof(KDMAIN_INFO, settingEnter) == 224, "settingEnter at 224");
static_assert(offsetof(KDMAIN_INFO, rawRearStatus) == 228, "rawRearStatus at 228");
static_assert(offsetof(KDMAIN_INFO, rawAccStatus) == 240, "rawAccStatus at 240");
static_assert(offsetof(KDMAIN_INFO, rawDcStatus) == 244, "rawDcStatus at 244");
static_assert(offsetof(KDMAIN_INFO, rtcTime) == 248, "rtcTime at 248");
static_assert(offsetof(KDMAIN_INFO, extRtcExist) == 260, "extRtcExist at 260");
static_assert(offsetof(KDMAIN_INFO, rearConnect) == 261, "rearConnect at 261");
static_assert(offsetof(KDMAIN_INFO, rearNum) == 262, "rearNum at 262");
static_assert(offsetof(KDMAIN_INFO, reserved263) == 263, "reserved263 at 263");
static_assert(offsetof(KDMAIN_INFO, rearResolution) == 264, "rearResolution at 264");
static_assert(offsetof(KDMAIN_INFO, gpsStatus) == 276, "gpsStatus at 276");
static_assert(offsetof(KDMAIN_INFO, gpsValid) == 280, "gpsValid at 280");
static_assert(offsetof(KDMAIN_INFO, gpsActivated) == 281, "gpsActivated at 281");
static_assert(offsetof(KDMAIN_INFO, reserved282) == 282, "reserved282 at 282");
static_assert(offsetof(KDMAIN_INFO, gpsLatitude) == 284, "gpsLatitude at 284");
static_assert(offsetof(KDMAIN_INFO, gpsLongitude) == 288, "gpsLongitude at 288");
static_assert(offsetof(KDMAIN_INFO, gpsSpeed) == 292, "gpsSpeed at 292");
static_assert(offsetof(KDMAIN_INFO, runningDistance) == 296, "runningDistance at 296");
static_assert(offsetof(KDMAIN_INFO, maxSpeed) == 300, "maxSpeed at 300");
static_assert(offsetof(KDMAIN_INFO, gpsSnr) == 301, "gpsSnr at 301");
static_assert(offsetof(KDMAIN_INFO, reserved302) == 302, "reserved302 at 302");
static_assert(offsetof(KDMAIN_INFO, accStatus) == 304, "accStatus at 304");
static_assert(offsetof(KDMAIN_INFO, voltageType) == 308, "voltageType at 308");
static_assert(offsetof(KDMAIN_INFO, voltageLevel) == 312, "voltageLevel at 312");
static_assert(offsetof(KDMAIN_INFO, temperature) == 316, "temperature at 316");
static_assert(offsetof(KDMAIN_INFO, sdStatus) == 320, "sdStatus at 320");
static_assert(offsetof(KDMAIN_INFO, sdIndex) == 324, "sdIndex at 324");
static_assert(offsetof(KDMAIN_INFO, sd1Size) == 328, "sd1Size at 328");
static_assert(offsetof(KDMAIN_INFO, sd2Size) == 332, "sd2Size at 332");
static_assert(offsetof(KDMAIN_INFO, gsensorX) == 336, "gsensorX at 336");
static_assert(offsetof(KDMAIN_INFO, gsensorY) == 340, "gsensorY at 340");
static_assert(offsetof(KDMAIN_INFO, gsensorZ) == 344, "gsensorZ at 344");
static_assert(offsetof(KDMAIN_INFO, gpsSenseShow) == 348, "gpsSenseShow at 348");
static_assert(offsetof(KDMAIN_INFO, sysInfoShow) == 349, "sysInfoShow at 349");
static_assert(offsetof(KDMAIN_INFO, reserved350) == 350, "reserved350 at 350");
static_assert(offsetof(KDMAIN_INFO, memUsed) == 352, "memUsed at 352");
static_assert(offsetof(KDMAIN_INFO, memTotal) == 356, "memTotal at 356");
static_assert(offsetof(KDMAIN_INFO, cpuUser) == 360, "cpuUser at 360");
static_assert(offsetof(KDMAIN_INFO, cpuSystem) == 364, "cpuSystem at 364");
static_assert(offsetof(KDMAIN_INFO, setupHelpAngle) == 368, "setupHelpAngle at 368");
static_assert(offsetof(KDMAIN_INFO, reserved370) == 370, "reserved370 at 370");
static_assert(offsetof(KDMAIN_INFO, setupHelperCount) == 372, "setupHelperCount at 372");
static_assert(offsetof(KDMAIN_INFO, setupHelperLastAngle) == 376, "setupHelperLastAngle at 376");
