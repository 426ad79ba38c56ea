/*
 * Keeps the system clock and an external I2C clock chip in agreement. Construction looks for the
 * chip, gives it a fixed start date if its contents can't be used, and then sets the system clock
 * from it. Later time changes go through SetSystemRtcTime, which sets the system clock and, on
 * request, the chip. chipType records whether the chip is in use; without it, GetTime answers from
 * the system clock. Chip traffic passes through ChipTransfer, which takes busLock for each
 * transfer.
 */
#include "rtc.h"

#include <cstring>

#include "board.h"
#include "clock_service.h"
#include "i2c.h"

#define RTC_BUS "/dev/i2c-2"
#define RTC_STATUS1 0x30
#define RTC_STATUS2 0x31
#define RTC_TIME 0x32
#define RTC_FLAG_24H 0x40
#define RTC_FLAG_POD 0x01
#define RTC_RED "\033[1m\033[31m"
#define RTC_END "\033[0m"

// Takes 0 to 99, one decimal digit per nibble: 59 becomes 0x59. From 100 on, the tens no longer
// fit a decimal digit.
static unsigned char ToBcd(int value)
{
    return static_cast<unsigned char>(((value / 10) << 4) | (value % 10));
}

CRtc::CRtc(int id, const char* name)
{
    DriverSetup(id, name, "BB_DEBUG_RTC");
    chipType = RTC_CHIP_NONE;
    resetFlag = 0;
    adjustCounter = 0;
    chip = nullptr;
    pthread_mutex_init(&busLock, nullptr);
    DriverCreated();
    // busLock must be initialised by now, because Init already talks to the chip. The qualified
    // name shows that CRtc's own version runs; virtual dispatch reaches no derived class during
    // construction.
    CRtc::Init();
}

CRtc::~CRtc()
{
    DrvDebug(2, "~%s\n", GetName());
    // Waits for a transfer in progress before the mutex is destroyed.
    pthread_mutex_lock(&busLock);
    delete chip;
    chip = nullptr;
    chipType = RTC_CHIP_NONE;
    pthread_mutex_unlock(&busLock);
    pthread_mutex_destroy(&busLock);
}

void CRtc::Init()
{
    NoWorkerStart();
    ExtRTCInit();
}

// Moves bit i to bit 7 - i, so 0x22 becomes 0x44. Applying it twice restores the byte, which is
// why encoding and decoding share it.
unsigned char CRtc::Reverse(unsigned char byte)
{
    unsigned char reversed = 0;
    for (int i = 0; i < 8; i++)
        if (byte & (1 << i)) reversed |= static_cast<unsigned char>(0x80 >> i);
    return reversed;
}

// The year is stored as two digits from 2000, so only 2000 to 2099 fit: tm_year 122 gives 22, BCD
// 0x22, sent as 0x44. Month and weekday count from 0 in struct tm and from 1 in the bytes.
void CRtc::EncodeTime(const struct tm* time, unsigned char bytes[7])
{
    bytes[0] = ToBcd(time->tm_year - 100);
    bytes[1] = ToBcd(time->tm_mon + 1);
    bytes[2] = ToBcd(time->tm_mday);
    bytes[3] = ToBcd(time->tm_wday + 1);
    bytes[4] = ToBcd(time->tm_hour);
    bytes[5] = ToBcd(time->tm_min);
    bytes[6] = ToBcd(time->tm_sec);
    for (int i = 0; i < 7; i++) bytes[i] = Reverse(bytes[i]);
}

// Undoes EncodeTime. The masks keep just the bits each tens digit can use, so higher bits in a
// byte can't distort the value: an hour byte of 0x63 after reversal still reads as 23.
void CRtc::DecodeTime(const unsigned char raw[7], struct tm* time)
{
    unsigned char b[7];
    for (int i = 0; i < 7; i++) b[i] = Reverse(raw[i]);
    time->tm_year = 100 + (b[0] >> 4) * 10 + (b[0] & 0x0F);
    time->tm_mon = ((b[1] & 0x0F) + ((b[1] & 0x10) ? 10 : 0)) - 1;
    time->tm_mday = (b[2] & 0x0F) + 10 * ((b[2] >> 4) & 0x03);
    time->tm_wday = (b[3] & 0x07) - 1;
    time->tm_hour = (b[4] & 0x0F) + 10 * ((b[4] >> 4) & 0x03);
    time->tm_min = (b[5] & 0x0F) + 10 * ((b[5] >> 4) & 0x07);
    time->tm_sec = (b[6] & 0x0F) + 10 * ((b[6] >> 4) & 0x07);
    // Lets mktime work out whether daylight saving applies, as the chip's bytes don't tell.
    time->tm_isdst = -1;
}

// One raw transfer through a link made for it and deleted right after, under the bus lock.
int CRtc::ChipTransfer(unsigned address, unsigned char* buf, unsigned len, bool write)
{
    // The lock covers the whole life of the link because chip is a member: a second thread would
    // otherwise replace the pointer while the first is using it.
    pthread_mutex_lock(&busLock);
    chip = new CI2C(RTC_BUS, address);
    int result = write ? chip->Write2(buf, len) : chip->Read2(buf, len);
    delete chip;
    chip = nullptr;
    pthread_mutex_unlock(&busLock);
    return result;
}

int CRtc::ChipRead(unsigned address, unsigned char* buf, unsigned len)
{
    return ChipTransfer(address, buf, len, false);
}

int CRtc::ChipWrite(unsigned address, unsigned char* buf, unsigned len)
{
    return ChipTransfer(address, buf, len, true);
}

// A negative result leaves the caller's struct untouched, yet the log line still prints it, so it
// has to be initialised before the call.
int CRtc::S35390ARead(struct tm* time)
{
    unsigned char raw[7] = {0};
    int result = ChipRead(RTC_TIME, raw, 7);
    if (result >= 0) DecodeTime(raw, time);
    DrvDebug(0, "S35390A Read(%d) Time:%04d/%02d/%02d - %02d:%02d:%02d\n", result, time->tm_year + 1900,
             time->tm_mon + 1, time->tm_mday, time->tm_hour, time->tm_min, time->tm_sec);
    return result;
}

int CRtc::S35390AWrite(const struct tm* time)
{
    unsigned char bytes[7];
    EncodeTime(time, bytes);
    unsigned char sent[7];
    memcpy(sent, bytes, sizeof(sent));
    int result = ChipWrite(RTC_TIME, bytes, 7);
    DrvDebug(0, "S35390A Write(%d) Time:%x/%x/%x - %x:%x:%x\n", result, sent[0], sent[1], sent[2], sent[3], sent[4],
             sent[5]);
    return result;
}

// The order matters: hour mode first, then the time is read and judged, and the system clock is
// set last from a fresh reading.
void CRtc::ExtRTCInit()
{
    unsigned char probe = 0;
    if (ChipRead(RTC_STATUS1, &probe, 1) < 0) {
        DrvDebug(-1, "[Error] S35390A is not mounted. use internal rtc.\n");
        chipType = RTC_CHIP_NONE;
        return;
    }
    DrvDebug(0, "S35390A is detected(Auto).\n");
    unsigned char status1 = 0;
    ChipRead(RTC_STATUS1, &status1, 1);
    // Hours are encoded and decoded as 0 to 23, so the chip has to be in 24 hour mode before its
    // time is read or written.
    if (!(status1 & RTC_FLAG_24H)) {
        unsigned char set = static_cast<unsigned char>(status1 | RTC_FLAG_24H);
        ChipWrite(RTC_STATUS1, &set, 1);
        DrvDebug(0, "S35390A 24 hour mode set:%x\n", set);
    }
    unsigned char status2 = 0;
    ChipRead(RTC_STATUS2, &status2, 1);
    unsigned char zero = 0;
    ChipWrite(RTC_STATUS2, &zero, 1);
    struct tm chipTime = {};
    S35390ARead(&chipTime);
    DrvDebug(0, "S35390A status1:%x, status2:%x, year:%d\n", status1, status2, chipTime.tm_year + 1900);

    // Saturday, 1 January 2022, midnight: the years count from 1900 and weekday 6 is Saturday.
    struct tm resetTime = {};
    resetTime.tm_year = 122;
    resetTime.tm_mon = 0;
    resetTime.tm_mday = 1;
    resetTime.tm_wday = 6;
    // Accepts the years 2022 to 2037. chipTime starts zeroed, so a failed read leaves tm_year at 0
    // and also leads to the reset.
    bool good = !(status1 & RTC_FLAG_POD) && chipTime.tm_year >= 122 && chipTime.tm_year <= 137;
    if (!good) {
        S35390AWrite(&resetTime);
        DrvDebug(-1, "################################################\n");
        DrvDebug(-1, " S35390A Reset. Init %04d/%02d/%02d - %02d:%02d:%02d\n", 2022, 1, 1, 0, 0, 0);
        DrvDebug(-1, "################################################\n");
        S35390AWrite(&resetTime);
        // Stays set until ClearRTCReset, so callers can learn that the chip's time was replaced.
        resetFlag = 1;
    }
    // Has to be set before SetSystemRtcTime below, whose GetTime call reaches the chip only with
    // this type.
    chipType = RTC_CHIP_S35390A;
    struct tm now = {};
    if (S35390ARead(&now) < 0) {
        DrvDebug(-1, "[Error] S35390A read fail.\n");
        chipType = RTC_CHIP_NONE;
        return;
    }
    // The time has just come from the chip, so it isn't written back.
    SetSystemRtcTime(&now, 0);
}

int CRtc::ExtRTCIsExist()
{
    return chipType;
}

int CRtc::CheckRTCReset()
{
    return resetFlag;
}

// Also restarts the adjustment count, putting the next added second six SystemTimeUpdate calls
// away.
void CRtc::ClearRTCReset()
{
    resetFlag = 0;
    adjustCounter = 0;
}

int CRtc::GetRTCTime(struct tm* time)
{
    if (chipType != RTC_CHIP_S35390A) {
        DrvDebug(-1, "GetRTCTime - ERR >> EXTERNAL RTC READ FAILED!!!\n");
        return 0;
    }
    // Works on a copy, so a failed read leaves the caller's time as it was. Fields that DecodeTime
    // doesn't fill, such as tm_yday, keep the caller's values.
    struct tm read = *time;
    if (S35390ARead(&read) < 0) {
        DrvDebug(-1, "GetRTCTime - S35390A RTC read fail\n");
        return 0;
    }
    *time = read;
    DrvDebug(0, RTC_RED "GetRTCTime - %04d/%02d/%02d - %02d:%02d:%02d\n" RTC_END, time->tm_year + 1900,
             time->tm_mon + 1, time->tm_mday, time->tm_hour, time->tm_min, time->tm_sec);
    return 1;
}

// Reports success either way: when the chip gives no time, the struct gets the system clock's
// local time.
int CRtc::GetTime(struct tm* time)
{
    if (GetRTCTime(time)) return 1;
    time_t now = Clock_GetSystemTime();
    localtime_r(&now, time);
    DrvDebug(0, "Update System Time(%d) - %04d/%02d/%02d - %02d:%02d:%02d\n", adjustCounter, time->tm_year + 1900,
             time->tm_mon + 1, time->tm_mday, time->tm_hour, time->tm_min, time->tm_sec);
    return 1;
}

// Changes the caller's struct: mktime recomputes tm_wday from the date, so the chip gets a
// matching weekday even if the caller left it unset.
int CRtc::SetSystemRtcTime(struct tm* time, int writeChip)
{
    time_t seconds = mktime(time);   // also normalises the fields
    BoardSetWallTime(seconds);
    DrvDebug(0, RTC_RED "SetSystemRtcTime(%d, %d) - %04d/%02d/%02d - %02d:%02d:%02d\n" RTC_END, chipType, writeChip,
             time->tm_year + 1900, time->tm_mon + 1, time->tm_mday, time->tm_hour, time->tm_min, time->tm_sec);
    struct tm scratch = {};
    GetTime(&scratch);
    if (writeChip > 0 && chipType == RTC_CHIP_S35390A) S35390AWrite(time);
    return 1;
}

int CRtc::SetTime(struct tm* time, int writeChip)
{
    return SetSystemRtcTime(time, writeChip);
}

// The board's clock loses about a second a day: called every 4 hours, the
// sixth call adds one second.
int CRtc::SystemTimeUpdate()
{
    time_t now = Clock_GetSystemTime();
    struct tm local;
    localtime_r(&now, &local);
    DrvDebug(-1, "Now System Time(%d) - %04d/%02d/%02d - %02d:%02d:%02d\n", adjustCounter, local.tm_year + 1900,
             local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    adjustCounter++;
    // Six calls at 4 hours make one day. The counter runs from 0 to 5 between adjustments and
    // returns to 0 on the sixth call.
    if (adjustCounter >= 6) {
        DrvDebug(-1, "Add 1Day Adjust. %ld -> %ld\n", static_cast<long>(now), static_cast<long>(now + 1));
        adjustCounter = 0;
        time_t next = now + 1;
        struct tm later;
        localtime_r(&next, &later);
        // The chip, when in use, gets the added second too; otherwise the next start would set the
        // system clock from a time without it.
        SetSystemRtcTime(&later, chipType == RTC_CHIP_S35390A ? 1 : 0);
    }
    return 1;
}
