/*
 * Packs sensor readings into a fixed 64-byte, low-byte-first record and passes it to a callback
 * once per period. The constructor starts a worker thread that sleeps, then has Cycle build the
 * record and deliver it. BuildRecord reads its values through the current source table; the board
 * functions that use a driver give zeros while its pointer is null. The callback, rate and
 * night-vision flag can change while the worker runs, and one source table serves all objects of
 * the class.
 */
#include "userdata.h"

#include <sys/time.h>

#include <cmath>
#include <cstring>

#include "battery.h"
#include "clock_service.h"
#include "device_manager.h"
#include "gps.h"
#include "gsensor.h"
#include "mic.h"
#include "temp.h"

namespace {

int BoardAccOn()
{
    return batteryDrv != nullptr && batteryDrv->GetAccStatusRaw() > 0;
}

int BoardDcOn()
{
    return batteryDrv != nullptr && batteryDrv->GetDcStatusRaw() > 0;
}

int BoardGpsStatus()
{
    return gpsDrv != nullptr ? gpsDrv->GpsStatus() : 0;
}

float BoardVoltage()
{
    return batteryDrv != nullptr ? batteryDrv->GetVoltage() : 0.0f;
}

int BoardTemperature()
{
    return tempDrv != nullptr ? tempDrv->GetTemp() : 0;
}

void BoardGValue(float* x, float* y, float* z)
{
    *x = *y = *z = 0.0f;
    if (gsensorDrv != nullptr) gsensorDrv->GetGValueFloat(x, y, z);
}

void BoardPosition(float* latitude, float* longitude, int* north, int* east, float* speed)
{
    *latitude = *longitude = *speed = 0.0f;
    *north = *east = 0;
    // With no receiver, or status 0, the zeros set above stand, so the caller still gets defined
    // values.
    if (gpsDrv == nullptr || gpsDrv->GpsStatus() == 0) return;
    gpsDrv->GetGPSInfoFloat(latitude, longitude, speed);
    *north = gpsDrv->GetGPSIsNorth();
    *east = gpsDrv->GetGPSIsEast();
}

void BoardSignal(int* count, int* average, int* maximum)
{
    *count = *average = *maximum = 0;
    if (gpsDrv != nullptr) gpsDrv->GpsSNRInfo(count, average, maximum);
}

int BoardMicMute()
{
    return micDrv != nullptr ? micDrv->GetMute() : 0;
}

void BoardTimeOfDay(int* seconds, int* microseconds)
{
    struct timeval now;
    Clock_GetTimeVal(&now);
    *seconds = static_cast<int>(now.tv_sec);
    *microseconds = static_cast<int>(now.tv_usec);
}

const USERDATA_SOURCE boardSource = {BoardAccOn,  BoardDcOn,     BoardGpsStatus, BoardVoltage,
                                     BoardTemperature, BoardGValue, BoardPosition, BoardSignal,
                                     BoardMicMute, BoardTimeOfDay};
const USERDATA_SOURCE* source = &boardSource;

void PutU32(unsigned char* p, uint32_t v)
{
    // Lowest byte first whatever the host's byte order: 0x12345678 is stored as 78 56 34 12.
    for (int i = 0; i < 4; i++) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

void PutFloat(unsigned char* p, float f)
{
    uint32_t bits;
    // Copying the bytes takes the bit pattern without breaking the aliasing rules; 1.0f is
    // 0x3F800000 and ends up as 00 00 80 3F.
    memcpy(&bits, &f, sizeof(bits));
    PutU32(p, bits);
}

// Degrees of a ddmm.mmmm (or dddmm.mmmm) value, unsigned.
float Degrees(float written)
{
    float value = std::fabs(written);
    // For 3723.2475 the whole part is 37 and the remainder 23.2475 minutes, giving 37 + 23.2475 /
    // 60 = 37.38746.
    float whole = std::floor(value / 100.0f);
    return whole + (value - whole * 100.0f) / 60.0f;
}

}  // namespace

void CUserData::SetSource(const USERDATA_SOURCE* newSource)
{
    // Only the pointer is kept, so the caller's table must outlive its use here.
    source = newSource != nullptr ? newSource : &boardSource;
}

CUserData::CUserData(int id, const char* name)
{
    DriverSetup(id, name, "BB_DEBUG_USERDATA");
    callback = nullptr;
    frameRate = 1;
    nightVision = 0;
    memset(record, 0, sizeof(record));
    DriverCreated();
    // Comes last because it starts the worker, which reads the fields set above.
    CUserData::Init();
}

CUserData::~CUserData()
{
    DrvDebug(2, "~%s\n", GetName());
    // The worker uses this object's record and callback, so it is stopped before they are
    // destroyed.
    WorkerStop();
}

void CUserData::Init()
{
    WorkerStart(1000, ThreadMain);
}

void* CUserData::ThreadMain(void* arg)
{
    static_cast<CUserData*>(arg)->Thread();
    return nullptr;
}

void CUserData::Thread()
{
    memset(record, 0, sizeof(record));
    DrvDebug(0, "start Thread\n");
    while (running) {
        // Sleeping first puts the first record one period after the start; a result of 0 ends the
        // loop. The period is read anew on each pass, so a rate set by SetInfo counts from the
        // next sleep.
        if (Sleep(period) == 0) break;
        if (!enabled) continue;
        Cycle(ClockMSec());
    }
    DrvDebug(2, "end Thread\n");
}

void CUserData::BuildRecord(unsigned char r[USERDATA_RECORD_SIZE])
{
    PutU32(r, 0);
    r[4] = USERDATA_RECORD_SIZE;
    r[5] = 0;
    int seconds = 0, micros = 0;
    source->timeOfDay(&seconds, &micros);
    PutU32(r + 6, static_cast<uint32_t>(seconds));
    PutU32(r + 10, static_cast<uint32_t>(micros));
    int temperature = source->temperature();
    r[28] = static_cast<unsigned char>(temperature & 0xFF);
    float volts = source->voltage();
    // Supply in tenths of a volt, low byte first: 26.0 V becomes 260, stored as 04 01.
    unsigned volts10 = static_cast<unsigned>(volts * 10.0f);
    r[26] = static_cast<unsigned char>(volts10 & 0xFF);
    r[27] = static_cast<unsigned char>((volts10 >> 8) & 0xFF);
    int gps = source->gpsStatus();
    unsigned char bits = 0;
    if (source->accOn() > 0) bits |= 0x01;
    if (source->dcOn() > 0) bits |= 0x02;
    if (gps == 2) bits |= 0x04;
    r[5] = bits;
    float x = 0, y = 0, z = 0;
    source->gValue(&x, &y, &z);
    // Z is shifted up by 1 and capped at 2, with no lower limit: 0.25 is stored as 1.25, 1.5 as
    // 2.0. The log line below shows the shifted value.
    z += 1.0f;
    if (z > 2.0f) z = 2.0f;
    PutFloat(r + 14, x);
    PutFloat(r + 18, y);
    PutFloat(r + 22, z);
    float latitude = 0, longitude = 0, speed = 0;
    int north = 0, east = 0;
    // At status 0 the source is not asked, and all position fields stay zero.
    if (gps != 0) source->position(&latitude, &longitude, &north, &east, &speed);
    PutFloat(r + 29, latitude);
    PutFloat(r + 33, longitude);
    PutFloat(r + 37, gps != 0 ? Degrees(latitude) : 0.0f);
    PutFloat(r + 41, gps != 0 ? Degrees(longitude) : 0.0f);
    r[45] = static_cast<unsigned char>(north);
    r[46] = static_cast<unsigned char>(east);
    // Speed needs status 2, like bit 0x04 above; at another nonzero status the position is written
    // but the speed byte is 0.
    r[47] = gps == 2 ? static_cast<unsigned char>(static_cast<unsigned>(speed) & 0xFF) : 0;
    int count = 0, average = 0, maximum = 0;
    source->signal(&count, &average, &maximum);
    PutU32(r + 48, static_cast<uint32_t>(count));
    PutU32(r + 52, static_cast<uint32_t>(average));
    PutU32(r + 56, static_cast<uint32_t>(maximum));
    r[60] = 0;
    r[61] = static_cast<unsigned char>(source->micMute());
    r[62] = nightVision > 0 ? 1 : 0;
    r[63] = 0;
    DrvDebug(3,
             "[UDATA] %d.%03dsec, %d volt, %03d`C, Status=%d, X:%1.3f, Y:%1.3f, Z:%1.3f, LAT:%3.5f, LON:%3.5f, SPD:%d, "
             "MIC:%d\n",
             seconds, micros / 1000, volts10, temperature, bits, x, y, z, latitude, longitude, r[47], r[61]);
}

void CUserData::Cycle(int64_t nowMs)
{
    (void)nowMs;
    BuildRecord(record);
    // The callback runs on the worker's thread and gets the member buffer itself, which the next
    // cycle overwrites, so data needed longer has to be copied. Its result is ignored.
    if (callback != nullptr) callback(reinterpret_cast<const char*>(record), USERDATA_RECORD_SIZE);
}

void CUserData::SetCallBack(int (*newCallback)(const char* data, int size))
{
    callback = newCallback;
}

void CUserData::SetInfo(QW_USERINFO* info)
{
    if (info == nullptr) return;
    int rate = info->frameRate < 1 ? 1 : info->frameRate;
    frameRate = rate;
    nightVision = info->nightVision;
    // Whole milliseconds: rate 30 gives 33, and a rate below 1 was raised to 1, giving 1000.
    period = 1000 / rate;
    DrvDebug(0, "SetInfo - rate:%d/%d, nightVision:%d\n", rate, 1000 / rate, info->nightVision);
}

void CUserData::SetInfo(QW_USERINFO info)
{
    SetInfo(&info);
}
