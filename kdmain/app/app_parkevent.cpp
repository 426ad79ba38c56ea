// The park-event record "parkevent.txt": 256 bytes of seven text lines (on
// time, impacts, motions, off time, three rows of impact-analysis counts)
// and NUL fill; all NUL when no park period is stored.
#include "app_parkevent.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "app.h"
#include "board.h"
#include "clock_service.h"
#include "platform_util.h"
#include "settings_getters.h"

// With a four-digit year this prints 19 characters, such as 2024/01/31 08:05:09. AppParseTime
// scans the same layout, so change both together or saved times read back as none.
#define PARK_TIME_FORMAT "%04d/%02d/%02d %02d:%02d:%02d"
#define PARK_LINE_MAX 256

// struct tm counts years from 1900 and months from 0, while BB_TM takes the plain values: tm_year
// 124 and tm_mon 0 become 2024 and 1. That leaves year 0 free to mean "no time", which
// AppGetParkDuration relies on.
static BB_TM AppNowTm()
{
    struct tm now;
    Clock_GetSystemTimeTM(&now);
    BB_TM t = {};
    t.year = now.tm_year + 1900;
    t.month = static_cast<uint8_t>(now.tm_mon + 1);
    t.day = static_cast<uint8_t>(now.tm_mday);
    t.hour = static_cast<uint8_t>(now.tm_hour);
    t.minute = static_cast<uint8_t>(now.tm_min);
    t.second = static_cast<uint8_t>(now.tm_sec);
    return t;
}

// Expands its argument six times, so pass a plain variable and not a call.
#define PARK_TM_ARGS(t) (t).year, (t).month, (t).day, (t).hour, (t).minute, (t).second

void AppPowerOnTime()
{
    BB_TM t = AppNowTm();
    AppDebug(0, "PowerOn Time - %04d/%02d/%02d - %02d:%02d:%02d\n", PARK_TM_ARGS(t));
}

// Returns 0 only when the open fails; a failed resize is logged but still returns 1.
int AppCreateParkEvent(const char* path)
{
    int fd = open(BoardPath(path).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        AppDebug(-1, "[Park Event] %s create failed errno(%d)\n", path, errno);
        return 0;
    }
    // Growing a new file this way fills it with NUL bytes, which is the empty record. An existing
    // file keeps its first 256 bytes and is cut or padded to that size.
    if (ftruncate(fd, PARK_EVENT_SIZE) == 0) {
        AppDebug(0, "[Park Event] %s create\n", path);
    } else {
        AppDebug(-1, "[Park Event] %s truncate error (%d)\n", path, errno);
    }
    close(fd);
    return 1;
}

// The 256 bytes over the existing file, one synchronous write; never creates it.
static int AppParkEventWrite(const char* record)
{
    int fd = open(BoardPath(PARK_EVENT_PATH).c_str(), O_RDWR | O_SYNC | O_CLOEXEC);
    if (fd < 0) return 0;
    // A short write counts as a failure too, since the record is only valid as a whole.
    int ok = pwrite(fd, record, PARK_EVENT_SIZE, 0) == PARK_EVENT_SIZE;
    // close() may change errno, and the callers print it after this returns.
    int saved = errno;
    close(fd);
    errno = saved;
    return ok;
}

// Overwrites the record but leaves the file in place. AppParkEventSave knows a cleared record by
// its first byte being NUL, and AppParkEventLoad runs out of lines in it and returns 0.
static void AppParkEventClear()
{
    char zero[PARK_EVENT_SIZE] = {};
    if (AppParkEventWrite(zero)) {
        AppDebug(0, "Park Event Clear\n");
    } else {
        AppDebug(-1, "Park Event Clear Open Error. error:%d(%s)\n", errno, strerror(errno));
    }
}

// Writes the running counters with the current time as off time. It may run several times in one
// park period: each save replaces the whole record but carries over the on time already in the
// file.
void AppParkEventSave()
{
    APP_CONTEXT* app = &appContext;
    KDMAIN_INFO* info = &app->info;
    int exists = ExistsFile(PARK_EVENT_PATH) > 0;
    // With record mode 0 nothing is saved, and a record left from before is emptied so that it is
    // not loaded later.
    if (info->recordMode == 0) {
        if (exists) AppParkEventClear();
        return;
    }
    char onLine[32];
    snprintf(onLine, sizeof(onLine), PARK_TIME_FORMAT "\n", PARK_TM_ARGS(info->parkOnTime));
    // Without events there is nothing to keep, but only while the sleep mode is 0. In other modes
    // the record is written even with zero counts, so the times are kept.
    if (app->parkEventGsensorCount == 0 && app->parkEventMotionCount == 0 && GetSleepMode() == 0) {
        AppDebug(3, "Park Event is none. skip save.\n");
        return;
    }
    if (exists) {
        FILE* file = fopen(BoardPath(PARK_EVENT_PATH).c_str(), "rb");
        if (file == nullptr) {
            AppDebug(-1, "Park Event File Open Error:%d(%s)\n", errno, strerror(errno));
        } else {
            // The extra byte keeps the text terminated even when all 256 bytes are read.
            char old[PARK_EVENT_SIZE + 1] = {};
            size_t got = fread(old, 1, PARK_EVENT_SIZE, file);
            fclose(file);
            char* newline = static_cast<char*>(memchr(old, '\n', PARK_EVENT_SIZE));
            // A save during the same park period keeps its first on time; a
            // first line too long for the on-time line is not taken.
            if (got == PARK_EVENT_SIZE && old[0] != '\0' && newline != nullptr && newline - old + 2 <= 32) {
                // Copies the newline too, because the record format below adds none after the on
                // time. With the newline at index 19, 20 bytes are copied and the terminator goes
                // to index 20.
                memcpy(onLine, old, static_cast<size_t>(newline - old + 1));
                onLine[newline - old + 1] = '\0';
                AppDebug(3, "Park Event File is exist. power on:%s\n", onLine);
            }
        }
    } else {
        // AppParkEventWrite opens without O_CREAT, so the file has to exist before the write. If
        // creating fails, the write below fails and reports it.
        AppCreateParkEvent(PARK_EVENT_PATH);
        AppDebug(3, "Park Event File is not exist.\n");
    }

    // Zeroed so that the bytes after the text are NUL; as all 256 are written, nothing of a longer
    // earlier record remains.
    char record[PARK_EVENT_SIZE] = {};
    BB_TM off = AppNowTm();
    int n = snprintf(record, sizeof(record), "%s%d\n%d\n" PARK_TIME_FORMAT "\n", onLine, app->parkEventGsensorCount,
                     app->parkEventMotionCount, PARK_TM_ARGS(off));
    // snprintf returns the length it wanted, so n can pass the buffer size. Testing it before each
    // row keeps the remaining size from wrapping to a huge unsigned value. A row of three-digit
    // counts takes 36 characters.
    for (int s = 0; s < 3 && n > 0 && n < PARK_EVENT_SIZE; s++) {
        // The array is [9][3] but the file is turned round: row s holds the nine counts that share
        // second index s. AppParkEventLoad turns it back.
        const unsigned char(*c)[3] = app->improveEventCount;
        n += snprintf(record + n, sizeof(record) - static_cast<size_t>(n), "%d %d %d %d %d %d %d %d %d\n", c[0][s],
                      c[1][s], c[2][s], c[3][s], c[4][s], c[5][s], c[6][s], c[7][s], c[8][s]);
    }
    AppDebug(0, "Park Event File :\n%s\n", record);
    if (!AppParkEventWrite(record)) {
        AppDebug(-1, "Park Event Create Error. error:%d(%s)\n", errno, strerror(errno));
        return;
    }
    AppDebug(0, "Park Event Save. G:%d, M:%d, %s\n", app->parkEventGsensorCount, app->parkEventMotionCount, record);
}

// One line of at most 255 characters (a longer one is cut there; the rest
// is the next line, as the file is read in 256-byte pieces).
static int AppReadLine(FILE* file, char* line)
{
    if (fgets(line, PARK_LINE_MAX, file) == nullptr) return 0;
    // When the line has no newline, strcspn gives the index of the terminator and nothing changes.
    line[strcspn(line, "\n")] = '\0';
    return 1;
}

// A time line that does not parse counts as no time.
static BB_TM AppParseTime(const char* line)
{
    int v[6];
    BB_TM t = {};
    if (sscanf(line, "%4d/%2d/%2d %2d:%2d:%2d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 6) return t;
    // The ranges also make the narrowing to uint8_t below lossless. Second 60 is let through, as
    // struct tm allows it for a leap second.
    if (v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > 31 || v[3] < 0 || v[3] > 23 || v[4] < 0 || v[4] > 59 || v[5] < 0 ||
        v[5] > 60)
        return t;
    t.year = v[0];
    t.month = static_cast<uint8_t>(v[1]);
    t.day = static_cast<uint8_t>(v[2]);
    t.hour = static_cast<uint8_t>(v[3]);
    t.minute = static_cast<uint8_t>(v[4]);
    t.second = static_cast<uint8_t>(v[5]);
    return t;
}

// Adds all 27 counts. The loader compares the total with the separately stored number of impacts.
static int AppStrengthSum(const unsigned char counts[9][3])
{
    int sum = 0;
    for (int k = 0; k < 9; k++)
        for (int s = 0; s < 3; s++) sum += counts[k][s];
    return sum;
}

// Resets the published values and the running counters first, then parses into locals and
// publishes them only after all seven lines were read. A missing or incomplete record therefore
// leaves an empty period that starts now.
int AppParkEventLoad(int resume)
{
    APP_CONTEXT* app = &appContext;
    KDMAIN_INFO* info = &app->info;
    info->parkOnTime = AppNowTm();
    memset(&info->parkOffTime, 0, sizeof(info->parkOffTime));
    info->parkGsensorEventNum = 0;
    info->parkMotionEventNum = 0;
    memset(info->parkImproveCount, 0, sizeof(info->parkImproveCount));
    app->parkEventGsensorCount = 0;
    app->parkEventMotionCount = 0;
    memset(app->improveEventCount, 0, sizeof(app->improveEventCount));

    if (ExistsFile(PARK_EVENT_PATH) <= 0) {
        AppDebug(3, "Park Event File is not exist.\n");
        return 0;
    }
    int impacts = 0;
    int motions = 0;
    unsigned char counts[9][3] = {};
    FILE* file = fopen(BoardPath(PARK_EVENT_PATH).c_str(), "rb");
    if (file == nullptr) {
        AppDebug(-1, "Park Event File Open(%s) Error:%d(%s)\n", PARK_EVENT_PATH, errno, strerror(errno));
    } else {
        char line[PARK_LINE_MAX];
        BB_TM on = {};
        BB_TM off = {};
        const char* failure = nullptr;
        int row = 0;
        // The first failed read sets the message and every later step is skipped. On a cleared
        // record the first read takes 255 NUL bytes, the second takes the last one, and the third
        // finds the end of the file, so the load stops at the motion count.
        if (!AppReadLine(file, line)) failure = "Park Event File On Time Read Error:%d(%s)\n";
        if (failure == nullptr) on = AppParseTime(line);
        if (failure == nullptr && !AppReadLine(file, line)) failure = "Park Event File Gsensor Num Read Error:%d(%s)\n";
        if (failure == nullptr) impacts = atoi(line);
        if (failure == nullptr && !AppReadLine(file, line)) failure = "Park Event File Motion Num Read Error:%d(%s)\n";
        if (failure == nullptr) motions = atoi(line);
        if (failure == nullptr && !AppReadLine(file, line)) failure = "Park Event File Off Time Read Error:%d(%s)\n";
        if (failure == nullptr) off = AppParseTime(line);
        // After the loop, row is the number of rows read: if the second one is missing it stays 1,
        // and the log below names strength 2.
        for (row = 0; failure == nullptr && row < 3; row++) {
            if (!AppReadLine(file, line)) break;
            const char* p = line;
            for (int k = 0; k < 9; k++) {
                char* end = nullptr;
                long value = strtol(p, &end, 10);
                // No further number on this line; the rest of the row stays 0.
                if (end == p) break;
                // Clamped to fit a byte: 300 becomes 255 and -4 becomes 0.
                counts[k][row] = static_cast<unsigned char>(value < 0 ? 0 : value > 255 ? 255 : value);
                p = end;
            }
        }
        fclose(file);
        if (failure == nullptr && row < 3) {
            AppDebug(-1, "Strength %d Read Error:%d(%s)\n", row + 1, errno, strerror(errno));
            return 0;
        }
        if (failure != nullptr) {
            AppDebug(-1, failure, errno, strerror(errno));
            return 0;
        }
        info->parkOnTime = on;
        info->parkOffTime = off;
        info->parkGsensorEventNum = impacts;
        info->parkMotionEventNum = motions;
        memcpy(info->parkImproveCount, counts, sizeof(counts));
        AppDebug(0, "Park Event Load. G:%d, M:%d, " PARK_TIME_FORMAT " ~ " PARK_TIME_FORMAT "\n", impacts, motions,
                 PARK_TM_ARGS(on), PARK_TM_ARGS(off));
        int sum = AppStrengthSum(counts);
        // With sleep mode 0 the table is trusted over the impact line: 5 impacts against counts
        // that add up to 3 are published as 3. In other modes the stored number stands.
        if (GetSleepMode() == 0 && sum != impacts) {
            AppDebug(-1, "Park Event Count Error %d => %d\n", impacts, sum);
            info->parkGsensorEventNum = sum;
        }
        const unsigned char(*c)[3] = counts;
        AppDebug(0,
                 "[1]%d %d %d %d %d %d %d %d %d [2]%d %d %d %d %d %d %d %d %d [3]%d %d %d %d %d %d %d %d %d\n",
                 c[0][0], c[1][0], c[2][0], c[3][0], c[4][0], c[5][0], c[6][0], c[7][0], c[8][0], c[0][1], c[1][1],
                 c[2][1], c[3][1], c[4][1], c[5][1], c[6][1], c[7][1], c[8][1], c[0][2], c[1][2], c[2][2], c[3][2],
                 c[4][2], c[5][2], c[6][2], c[7][2], c[8][2]);
    }
    // Judged by the numbers in the file, before any correction from the table.
    int result = impacts > 0 || motions > 0 ? 1 : 0;
    // Continuing puts the stored counts back into the running counters, so new events add to them,
    // and leaves the file as it is. Any other value empties the record, so the next load does not
    // report the same events again.
    if (resume == 1) {
        app->parkEventGsensorCount = impacts;
        app->parkEventMotionCount = motions;
        memcpy(app->improveEventCount, counts, sizeof(counts));
        int sum = AppStrengthSum(counts);
        if (GetSleepMode() == 0 && sum != impacts) {
            AppDebug(-1, "Park Event Count Error %d => %d\n", impacts, sum);
            app->parkEventGsensorCount = sum;
        }
        AppDebug(0, "Park Event Start Number G:%d, M:%d\n", app->parkEventGsensorCount, app->parkEventMotionCount);
    } else {
        AppParkEventClear();
    }
    return result;
}

// Ends the park period in memory: the running counters become the published result, the off time
// is now, and the file is deleted. The on time is left as it was set earlier.
void AppParkEventUpdate()
{
    APP_CONTEXT* app = &appContext;
    KDMAIN_INFO* info = &app->info;
    // These copies must come before the counters are zeroed below.
    memcpy(info->parkImproveCount, app->improveEventCount, sizeof(info->parkImproveCount));
    info->parkGsensorEventNum = app->parkEventGsensorCount;
    info->parkMotionEventNum = app->parkEventMotionCount;
    info->parkOffTime = AppNowTm();
    memset(app->improveEventCount, 0, sizeof(app->improveEventCount));
    app->parkEventGsensorCount = 0;
    app->parkEventMotionCount = 0;
    AppDebug(0, "Park Event:%d, Motion:%d, ON:" PARK_TIME_FORMAT " ~ OFF:" PARK_TIME_FORMAT "\n",
             info->parkGsensorEventNum, info->parkMotionEventNum, PARK_TM_ARGS(info->parkOnTime),
             PARK_TM_ARGS(info->parkOffTime));
    if (ExistsFile(PARK_EVENT_PATH) > 0) {
        if (unlink(BoardPath(PARK_EVENT_PATH).c_str()) == 0) {
            AppDebug(3, "Park Event File Delete Success. - %s\n", PARK_EVENT_PATH);
        } else {
            AppDebug(-1, "Park Event File Delete(%s) Error:%d(%s)\n", PARK_EVENT_PATH, errno, strerror(errno));
        }
        // unlink may only change cached data; this pushes the removal out to the card.
        sync();
    }
}

// Turns a BB_TM back into local struct tm form, the reverse of AppNowTm. The result means nothing
// for an empty time, so the caller checks for year 0.
static time_t AppTmSeconds(const BB_TM& t)
{
    struct tm local = {};
    local.tm_year = t.year - 1900;
    local.tm_mon = t.month - 1;
    local.tm_mday = t.day;
    local.tm_hour = t.hour;
    local.tm_min = t.minute;
    local.tm_sec = t.second;
    // Lets mktime work out daylight saving for that date, so a period across a clock change still
    // gives the elapsed seconds.
    local.tm_isdst = -1;
    return mktime(&local);
}

int AppGetParkDuration()
{
    KDMAIN_INFO* info = &appContext.info;
    time_t on = AppTmSeconds(info->parkOnTime);
    time_t off = AppTmSeconds(info->parkOffTime);
    AppDebug(0, "Park Duration ON:" PARK_TIME_FORMAT " ~ OFF:" PARK_TIME_FORMAT "\n", PARK_TM_ARGS(info->parkOnTime),
             PARK_TM_ARGS(info->parkOffTime));
    // Equal times count as out of order too. From 08:00:00 to 08:10:00 on one day gives 600.
    if (info->parkOnTime.year == 0 || info->parkOffTime.year == 0 || off <= on) {
        AppDebug(-1, "AppGetParkDuration Error\n");
        return 0;
    }
    AppDebug(0, "Park Duration : %d\n", static_cast<int>(off - on));
    return static_cast<int>(off - on);
}

// Sets the skip flag for a parking under ten minutes: 599 seconds sets it, 600 does not. An
// unknown duration is 0 and sets it as well. The flag is not cleared here.
void AppParkToDriveGPSMute()
{
    if (AppGetParkDuration() < 600) {
        appContext.gpsAnnounceSkip = 1;
        AppDebug(0, "GPS Announce skip : %d\n", 1);
    }
}

int AppParkEventNotiWithoutGUI()
{
    return 0;
}
