// The controller's records of a unit in drive and in parking mode, as the
// live screen's tests and benchmarks send them.
#pragma once

#include <cstdio>
#include <cstring>
#include <ctime>

#include "kdmain_info.h"

namespace live_test {

// 2026-03-14 10:25:30 UTC, a Saturday.
const time_t kWallTime = 1773483930;

// The controller's record of a unit recording in drive mode with a GPS fix
// and no setup question due.
inline KDMAIN_INFO DriveInfo()
{
    KDMAIN_INFO info;
    memset(&info, 0, sizeof(info));
    snprintf(info.modelName, sizeof(info.modelName), "KP4410");
    snprintf(info.version, sizeof(info.version), "0.20");
    info.recordMode = 0;
    info.recordStatus = 1;
    info.gpsStatus = 2;
    info.gpsSpeed = 87.6f;
    info.voltageLevel = 12.46f;
    info.setupHelperCount = 2;
    info.setupHelperLastAngle = -1;
    info.sdStatus = 1;
    return info;
}

inline KDMAIN_INFO ParkInfo()
{
    KDMAIN_INFO info = DriveInfo();
    info.recordMode = 1;
    info.realParkMode = 1;
    info.gpsStatus = 0;
    return info;
}

}  // namespace live_test
