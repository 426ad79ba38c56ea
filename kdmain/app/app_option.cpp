// Service option files on the card: a file's presence switches an option on;
// values are decimal integers, one per line, applied as given but for the
// caps of volume and brightness and the few values that would do harm (a
// test-timer period past the timer's milliseconds, a time zone that is none).
// A test-timer period of 0 or below starts no timer. One-shot request files
// are deleted once acted on.
#include "app_option.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "app.h"
#include "app_ipc.h"
#include "audio.h"
#include "battery.h"
#include "board.h"
#include "device_manager.h"
#include "gps.h"
#include "gsensor.h"
#include "ipc_catalogue.h"
#include "lcd.h"
#include "led.h"
#include "log.h"
#include "platform_util.h"
#include "app_timer.h"
#include "rearcam.h"
#include "rtc.h"
#include "sdcard.h"
#include "settings_getters.h"
#include "settings_store.h"
#include "speaker.h"
#include "temp.h"
#include "timer_service.h"

#define APP_CARD "/mnt/mmc"
#define APP_CONFIG ".CONFIG"
// fgets takes at most 127 characters at a time, so the rest of a longer line is read as the next
// line and would shift the values after it.
#define APP_OPTION_LINE 128
// The longest test-timer period, in seconds, whose milliseconds fit the timer's int.
#define APP_PERIOD_MAX (INT_MAX / 1000)

enum { LOG_FLAG_GPS, LOG_FLAG_VOLTAGE, LOG_FLAG_TEMPERATURE, LOG_FLAG_BOOT, LOG_FLAG_SYSTEM, LOG_FLAG_GSENSOR };

// Gives the path as the card is named on the device, such as /mnt/mmc/.CONFIG/park.txt. Callers
// check for the file with this path as it is and put it through BoardPath only where they open,
// delete or redirect to it.
static std::string AppConfigPath(const char* name)
{
    char path[256];
    snprintf(path, sizeof(path), "%s/%s/%s", APP_CARD, APP_CONFIG, name);
    return path;
}

static std::string AppRootPath(const char* name)
{
    char path[256];
    snprintf(path, sizeof(path), "%s/%s", APP_CARD, name);
    return path;
}

static int AppExists(const std::string& path)
{
    return ExistsFile(path.c_str()) > 0;
}

// A number as atoi reads it (blanks, a sign, digits), saturated to int.
static int AppLineValue(const char* line)
{
    while (*line == ' ' || *line == '\t') line++;
    int sign = 1;
    if (*line == '+' || *line == '-') sign = *line++ == '-' ? -1 : 1;
    // Held one past INT_MAX once it grows too large, so a long run of digits cannot overflow the
    // long long, yet -2147483648 still comes out exactly. 99999999999 ends as INT_MAX; an empty
    // line gives 0 and "12abc" gives 12.
    long long value = 0;
    for (; *line >= '0' && *line <= '9'; line++) {
        value = value * 10 + (*line - '0');
        if (value > INT_MAX) value = static_cast<long long>(INT_MAX) + 1;
    }
    value *= sign;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// Reads up to `max` values, one per line; -1 when the file does not open,
// else the number of lines read.
static int AppReadValues(const std::string& path, int* values, int max)
{
    FILE* file = fopen(BoardPath(path).c_str(), "r");
    if (file == nullptr) return -1;
    char line[APP_OPTION_LINE];
    // An empty file gives 0 lines, not -1, and a blank line counts as a line with value 0.
    int count = 0;
    while (count < max && fgets(line, sizeof(line), file) != nullptr) values[count++] = AppLineValue(line);
    fclose(file);
    return count;
}

// A test-timer period in seconds, else the default when it overflows the
// timer's milliseconds. One of 0 or less is kept: it starts no timer.
static int AppPeriod(const char* what, int value, int fallback)
{
    // APP_PERIOD_MAX is 2147483, whose milliseconds, 2147483000, still fit an int. 2147484 would
    // not, so it is replaced by the fallback rather than capped.
    if (value <= APP_PERIOD_MAX) return value;
    AppDebug(-1, "%s out of range:%d (up to %d sec). keep %d\n", what, value, APP_PERIOD_MAX, fallback);
    return fallback;
}

// A period line of a test-timer file: the field it sets, its default and its
// name in the logs.
typedef struct {
    int* field;
    int fallback;
    const char* name;
} APP_PERIOD_LINE;

// Each field takes its default, then the line read for it when that is a
// period ("<name> changed:%d sec"); `read` lines were read.
static void AppPeriods(const int* values, int read, const APP_PERIOD_LINE* lines, int count)
{
    // values is looked at only below read, so callers may pass an array they have not initialised.
    // With read at 1 and two fields, the first takes its line and the second its default; with
    // read at 0 or -1 both keep their defaults.
    for (int i = 0; i < count; i++) {
        *lines[i].field = lines[i].fallback;
        if (i >= read) continue;
        *lines[i].field = AppPeriod(lines[i].name, values[i], lines[i].fallback);
        AppDebug(0, "%s changed:%d sec\n", lines[i].name, *lines[i].field);
    }
}

static void AppDeleteFile(const std::string& path, const char* errorFormat, const char* okFormat)
{
    if (unlink(BoardPath(path).c_str()) != 0) {
        AppDebug(-1, errorFormat, path.c_str(), errno, strerror(errno));
    } else {
        AppDebug(0, okFormat, path.c_str());
    }
    // Written out at once so that a request file stays gone after a power cut or a reboot; a
    // clear.txt that came back would wipe the settings again on the next start.
    sync();
}

static void AppTouchCalibrationDelete()
{
    const char* calibration = getenv("TSLIB_CALIBFILE");
    if (calibration == nullptr || ExistsFile(calibration) <= 0) return;
    AppDeleteFile(calibration, "%s calibration file delete error:%d(%s)\n", "%s calibration file delete success.\n");
}

// Puts only the fields back to their off values: timers already started and drivers already
// switched are left as they are. Clearing logOptionsChecked lets the next AppLogOptionCheck look
// at the card again.
void AppOptionReset()
{
    APP_CONTEXT* app = &appContext;
    app->forcedPark = 0;
    app->forcedNightVision = 0;
    app->parkTimeoutOverride = 0;
    app->autoEventPeriod = 0;
    app->autoEventKind = 0;
    app->randomEventMin = 0;
    app->randomEventMax = 0;
    app->autoTouchPeriod = 0;
    app->autoTouchX = 0;
    app->autoTouchY = 0;
    app->autoParkPeriod = 0;
    app->autoParkState = 0;
    app->autoStartStopOffTime = 0;
    app->autoStartStopOnTime = 0;
    app->encoderTestMode = 0;
    app->lowVoltageProtectTest = 0;
    app->highTempProtectTest = 0;
    app->eventProtectTest = 0;
    app->lcdAlwaysOn = 0;
    app->autoLdwsPeriod = 0;
    app->autoLdwsSide = 0;
    app->autoStopGoPeriod = 0;
    app->factoryMode = 0;
    app->logOptionsChecked = 0;
    memset(app->logOptionFlags, 0, sizeof(app->logOptionFlags));
    app->setupHelperAngleSaved = 0;
    // -1 stands for no override, because 0 is a volume a file can ask for and mutes the speaker.
    speakerVolumeOverride = -1;
}

void AppReadCPUInfo()
{
    KDMAIN_INFO* info = &appContext.info;
    info->cpuInfo = 0;
    const char* path = "/tmp/cpu_info.txt";
    if (ExistsFile(path) <= 0) return;
    FILE* file = fopen(BoardPath(path).c_str(), "r");
    if (file != nullptr) {
        char line[APP_OPTION_LINE];
        // The line is hexadecimal, with or without 0x, so "1F" is kept as 31. If the file is
        // missing, does not open or is empty, cpuInfo stays 0.
        if (fgets(line, sizeof(line), file) != nullptr) info->cpuInfo = static_cast<int32_t>(strtoul(line, nullptr, 16));
        fclose(file);
    }
    AppDebug(0, "Load CPU Info : %d\n", info->cpuInfo);
}

// Auto events (rows 3, 4): the impact-only file wins when both exist.
static void AppAutoEvent(const char* name, int kind)
{
    APP_CONTEXT* app = &appContext;
    std::string path = AppConfigPath(name);
    if (!AppExists(path)) return;
    int value;
    const APP_PERIOD_LINE line = {&app->autoEventPeriod, 50, APP_TEST_TIMER_AUTO_EVENT};
    AppPeriods(&value, AppReadValues(path, &value, 1), &line, 1);
    AppTestTimerStart(APP_TIMER_ID_AUTO_EVENT, app->autoEventPeriod, line.name);
    // Both event files share this field, the period and the timer id, so the call made last
    // decides. AppStartOptionCheck looks for autoevent.txt first and autogsensor.txt after it.
    app->autoEventKind = kind;
    AppDebug(0, "Auto Event Generate. %s, Type:%x, Duration:%d\n", path.c_str(), kind, app->autoEventPeriod);
}

static void AppRandomEvent()
{
    APP_CONTEXT* app = &appContext;
    std::string path = AppConfigPath("randomevent.txt");
    if (!AppExists(path)) return;
    int values[2];
    int lines = AppReadValues(path, values, 2);
    const APP_PERIOD_LINE periods[] = {{&app->randomEventMin, 10, "Random Event Min"},
                                       {&app->randomEventMax, 50, "Random Event Max"}};
    AppPeriods(values, lines, periods, 2);
    if (lines >= 0 && app->randomEventMax <= app->randomEventMin) {
        app->randomEventMin = 10;
        app->randomEventMax = 50;
    }
    int duration = AppRandomEventSeconds();
    AppTestTimerStart(APP_TIMER_ID_RANDOM_EVENT, duration, APP_TEST_TIMER_RANDOM_EVENT);
    app->autoEventKind = 0;
    AppDebug(0, "Random Event Generate. %s, Type:%d, Min:%d, Max:%d, duration:%d\n", path.c_str(), 0,
             app->randomEventMin, app->randomEventMax, duration);
}

static void AppAutoTouch()
{
    APP_CONTEXT* app = &appContext;
    std::string path = AppConfigPath("autotouch.txt");
    if (!AppExists(path)) return;
    app->autoTouchX = 0;
    app->autoTouchY = 0;
    int values[3];
    int lines = AppReadValues(path, values, 3);
    const APP_PERIOD_LINE period = {&app->autoTouchPeriod, 50, APP_TEST_TIMER_AUTO_TOUCH};
    // Only the first line is a period. The second and third are coordinates, stored as given
    // without a range check; a file without them leaves the point at 0, 0.
    AppPeriods(values, lines, &period, 1);
    if (lines >= 2) {
        app->autoTouchX = values[1];
        AppDebug(0, "Auto Touch x changed:%d sec\n", app->autoTouchX);
    }
    if (lines >= 3) {
        app->autoTouchY = values[2];
        AppDebug(0, "Auto Touch y changed:%d sec\n", app->autoTouchY);
    }
    AppTestTimerStart(APP_TIMER_ID_AUTO_TOUCH, app->autoTouchPeriod, period.name);
    AppDebug(0, "Auto Touch Generate. %s, %d X %d, Duration:%d\n", path.c_str(), app->autoTouchX, app->autoTouchY,
             app->autoTouchPeriod);
}

// A one-period recorder test timer (rows 12-14): its period, default and lines.
static int AppRecorderTestTimer(const char* name, int timer, int fallback, const char* changed, const char* started)
{
    std::string path = AppConfigPath(name);
    if (!AppExists(path)) return 0;
    int period;
    int value;
    const APP_PERIOD_LINE line = {&period, fallback, changed};
    AppPeriods(&value, AppReadValues(path, &value, 1), &line, 1);
    AppTestTimerStart(timer, period, changed);
    // The file's presence is enough for this mode: a period of 0 starts no timer but still sets
    // it.
    appContext.encoderTestMode = 1;
    AppDebug(0, started, path.c_str(), period);
    return 1;
}

static void AppAutoStartStop()
{
    APP_CONTEXT* app = &appContext;
    std::string path = AppConfigPath("autostartstop.txt");
    if (!AppExists(path)) return;
    int values[2];
    const APP_PERIOD_LINE periods[] = {{&app->autoStartStopOffTime, 90, APP_TEST_TIMER_STARTSTOP_START},
                                       {&app->autoStartStopOnTime, 90, APP_TEST_TIMER_STARTSTOP_STOP}};
    AppPeriods(values, AppReadValues(path, values, 2), periods, 2);
    AppTestTimerStart(APP_TIMER_ID_AUTO_STARTSTOP, app->autoStartStopOnTime, periods[1].name);
    app->encoderTestMode = 1;
    AppDebug(0, "Auto Record startstop Generate. %s, Start:%d, Stop:%d\n", path.c_str(), app->autoStartStopOffTime,
             app->autoStartStopOnTime);
}

static void AppTempSet()
{
    std::string path = AppConfigPath("tempset.txt");
    if (!AppExists(path)) return;
    TEMP_INFO info;
    // The chip's own limits come first, so a file with fewer than six lines changes just the
    // leading ones and SetOperationTemp still gets a full set.
    GetHighTempValue(&info, appChipId);
    int values[6];
    int lines = AppReadValues(path, values, 6);
    // The lines in the file have no names, so this order is the file's format. The names array
    // must keep the same order, or the log reports a value under another limit.
    int* fields[6] = {&info.powerOn, &info.powerOff, &info.clockDown, &info.clockUp, &info.lcdOn, &info.lcdOff};
    static const char* const names[6] = {"powerOnTemp", "powerOffTemp", "clockDownTemp",
                                         "clockUpTemp", "lcdOnTemp",    "lcdOffTemp"};
    for (int i = 0; i < lines; i++) {
        *fields[i] = values[i];
        AppDebug(0, "Temp Set - %s:%d\n", names[i], values[i]);
    }
    if (tempDrv != nullptr) tempDrv->SetOperationTemp(info);
}

static void AppTimeSet()
{
    std::string path = AppConfigPath("timeset.txt");
    if (!AppExists(path)) return;
    FILE* file = fopen(BoardPath(path).c_str(), "r");
    char line[APP_OPTION_LINE];
    if (file != nullptr && fgets(line, sizeof(line), file) != nullptr) {
        line[strcspn(line, "\r\n")] = '\0';
        AppDebug(0, "Timeset found. time:%s\n", line);
        struct tm tm;
        memset(&tm, 0, sizeof(tm));
        const char* end = strptime(line, "%Y-%m-%d %H:%M:%S", &tm);
        if (end == nullptr) {
            AppDebug(-1, "Timeset parsing error. time:%s\n", line);
        } else if (tm.tm_year >= 122 && tm.tm_year <= 137) {
            // tm_year counts from 1900, so the accepted range 122 to 137 is the years 2022 to
            // 2037. "2025-03-01 12:00:00" gives 125 and passes; 2038 gives 138 and is refused.
            AppDebug(0, "Timeset Update. %04d/%02d/%02d-%02d:%02d:%02d\n", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour, tm.tm_min, tm.tm_sec);
            if (rtcDrv != nullptr) {
                rtcDrv->SetSystemRtcTime(&tm, 1);
                rtcDrv->ClearRTCReset();
            }
            StartTimer(APP_TIMER_ID_TIME_ADJUST, APP_TIMER_PERIOD_TIME_ADJUST);
        } else {
            AppDebug(-1, "Timeset invalid time. %04d/%02d/%02d-%02d:%02d:%02d\n", tm.tm_year + 1900, tm.tm_mon + 1,
                     tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
        }
    }
    if (file != nullptr) fclose(file);
    // Deleted whether or not the time was accepted: a valid one left on the card would set the
    // clock back at the next start, and a bad one would fail again each time.
    AppDeleteFile(path, "Timeset %s file delete error:%d(%s)\n", "Timeset %s file delete success.\n");
}

// The recorder's test script: pairs of lines, a step name and its seconds.
static void AppRecordChangeScript()
{
    std::string path = AppConfigPath("autorecchange.txt");
    if (!AppExists(path)) return;
    FILE* file = fopen(BoardPath(path).c_str(), "r");
    if (file != nullptr) {
        // Layout: the entry count in bytes 0 to 3, four zero bytes, then ten entries of 12 bytes,
        // an 8-byte name and a 4-byte number of seconds. 8 + 10 * 12 is exactly 128, so the loop
        // below may not go past ten entries.
        unsigned char record[128] = {};
        int entries = 0;
        char line[APP_OPTION_LINE];
        for (int i = 0; i < 10; i++) {
            if (fgets(line, sizeof(line), file) == nullptr) break;
            size_t length = strlen(line);
            if (length > 0 && line[length - 1] == '\n') line[--length] = '\0';
            // A longer name is cut to 8 bytes and then has no NUL, which is why the log prints it
            // with %.8s. A shorter one is padded by the zeroed record.
            memcpy(record + 8 + 12 * i, line, length < 8 ? length : 8);
            if (fgets(line, sizeof(line), file) == nullptr) break;
            uint32_t seconds = static_cast<uint32_t>(strtoul(line, nullptr, 10));
            // For entry 1 the name is at byte 20 and the seconds at byte 28. Copying avoids using
            // a byte array's address as an integer pointer, whose alignment is not guaranteed.
            memcpy(record + 16 + 12 * i, &seconds, 4);
            entries = i + 1;
        }
        fclose(file);
        // Nothing is sent for fewer than two complete steps. Otherwise the whole 128-byte record
        // goes out, whatever the count.
        if (entries >= 2) {
            int32_t count = entries;
            memcpy(record, &count, 4);
            AppRecordIPCUserDataCommand(IPC_MSG_ID_KDCAPTURE_TEST_REC_CHANGE, record, sizeof(record));
            for (int i = 0; i < entries; i++) {
                uint32_t seconds;
                memcpy(&seconds, record + 16 + 12 * i, 4);
                if (seconds == 0) break;
                AppDebug(0, "AUTO-REC-CHANGE [%d] %.8s : %u sec\n", i, reinterpret_cast<const char*>(record + 8 + 12 * i),
                         seconds);
            }
        }
    }
    AppDebug(0, "AUTO-REC-CHANGE : Auto Record Change Started. %s\n", path.c_str());
}

// "+09:00": the network time zone, one the settings store has (UTC-12:00 to
// UTC+14:00) with minutes 0..59; any other keeps the zone, whatever its sign.
static void AppGmtFile()
{
    std::string path = AppRootPath("gmt.txt");
    if (!AppExists(path)) return;
    FILE* file = fopen(BoardPath(path).c_str(), "r");
    if (file == nullptr) return;
    char line[APP_OPTION_LINE];
    char* got = fgets(line, sizeof(line), file);
    fclose(file);
    if (got == nullptr) return;
    int sign = 1;
    int hours = 0;
    int minutes = 0;
    int afterColon = 0;
    // Walks the characters without requiring a fixed form: digits go to the hours until a colon,
    // then to the minutes, and the last sign seen holds. Other characters, the line end included,
    // are logged and skipped. "+09:00" gives 9 and 0.
    for (const char* c = line; *c != '\0'; c++) {
        if (*c == '+') {
            sign = 1;
        } else if (*c == '-') {
            sign = -1;
        } else if (*c == ':') {
            afterColon = 1;
        } else if (*c >= '0' && *c <= '9') {
            int* field = afterColon ? &minutes : &hours;
            // No digit is added once the field reaches 1000, so neither field exceeds 9999 and the
            // offset below, at most 36596340, fits an int.
            if (*field < 1000) *field = *field * 10 + (*c - '0');
        } else {
            AppDebug(0, "Read GMT Time Error:%c\n", *c);
        }
    }
    int offset = sign * (hours * 60 + minutes) * 60;
    // A 0 from CompareTimeZoneValue is taken as no such zone, but offset 0 is itself valid and so
    // is exempt from that test. "-03:30" gives -(3 * 60 + 30) * 60 = -12600, which is then looked
    // up.
    if (minutes > 59 || (offset != 0 && CompareTimeZoneValue(offset) == 0)) {
        AppDebug(-1, "Read GMT Time out of range:%c%d:%d. time zone kept\n", sign < 0 ? '-' : '+', hours, minutes);
        return;
    }
    line[strcspn(line, "\n")] = '\0';
    AppDebug(0, "Read GMT Time:%s, %+d(%d:%d)\n", line, offset, abs(offset) / 3600, abs(offset / 60) % 60);
    SetNetTimeZoneSettingValue(CompareTimeZoneValue(offset));
    SetSettingUpdate();
    // Saved at once only when the card is ready. The file is not deleted, so the zone is applied
    // again at each start check.
    if (CSDcard::SDReady(0) > 0) SettingSave(1);
}

static void AppSpeakerVolumeFile()
{
    std::string path = AppConfigPath("volume.txt");
    speakerVolumeOverride = -1;
    if (!AppExists(path)) return;
    int value;
    if (AppReadValues(path, &value, 1) == 1) {
        // Capped from above only: 150 becomes 100, while 0 or less is kept and mutes the speaker.
        speakerVolumeOverride = value > 100 ? 100 : value;
        if (speakerDrv != nullptr) {
            if (speakerVolumeOverride <= 0) {
                speakerDrv->Mute();
            } else {
                speakerDrv->Unmute();
            }
            speakerDrv->SetVolume(speakerVolumeOverride);
        }
    }
    AppDebug(0, "Speaker Volume Set:%d\n", speakerVolumeOverride);
}

static void AppBrightnessFile()
{
    std::string path = AppConfigPath("brightness.txt");
    if (!AppExists(path)) return;
    int value;
    int brightness = -1;
    if (AppReadValues(path, &value, 1) == 1) {
        brightness = value > 100 ? 100 : value;
        if (lcdDrv != nullptr) lcdDrv->SetBrightness(brightness);
    }
    AppDebug(0, "LCD Brightness Set:%d\n", brightness);
}

static void AppFactoryFile()
{
    std::string path = AppConfigPath("factory.txt");
    if (!AppExists(path)) return;
    AppDebug(0, "Factory Mode Enable. %s\n", path.c_str());
    appContext.factoryMode = 1;
    // AppStartOptionCheck may have switched these two event sources on for record mode 1, so this
    // has to come after its protection checks to have the last word.
    if (batteryDrv != nullptr) batteryDrv->SetLowVoltageEventGenerate(0);
    if (tempDrv != nullptr) tempDrv->SetEventGenerate(0);
    if (rearCamDrv != nullptr) rearCamDrv->Enable();
    if (ledDrv != nullptr) {
        ledDrv->SetSecurityMode(3);
        ledDrv->SetStatusMode(28);
    }
}

// Goes through the option files in a fixed order, and the order matters: park.txt sets the record
// mode that later steps read, and the encoder notice at the end sums up several files. Many fields
// are set to off before their file is looked for, so a repeated check drops those options once the
// file is gone.
void AppStartOptionCheck()
{
    APP_CONTEXT* app = &appContext;
    KDMAIN_INFO* info = &app->info;
    int value;

    // 1, 2: the touch calibration, and every stored setting, cleared on request.
    std::string touch = AppConfigPath("touch.txt");
    if (AppExists(touch)) {
        AppDeleteFile(touch, "%s clear file delete error:%d(%s)\n", "%s clear file delete success.\n");
        AppTouchCalibrationDelete();
    }
    std::string clear = AppConfigPath("clear.txt");
    if (AppExists(clear)) {
        // The request goes first, so the start after the reboot below finds no clear.txt and does
        // not clear the settings again.
        AppDeleteFile(clear, "%s clear file delete error:%d(%s)\n", "%s clear file delete success.\n");
        AppTouchCalibrationDelete();
        AppDeleteFile("/mnt/userdata/.config.bin", "%s internal config file delete error:%d(%s)\n",
                      "%s internal config file delete success.\n");
        AppDeleteFile(AppConfigPath(".config.bin"), "%s mmc config file delete error:%d(%s)\n",
                      "%s mmc config file delete success.\n");
        DeviceDrvSystemReboot(0);
        // Gives the restart time to take hold; if it has not happened after 3 seconds, the checks
        // go on.
        sleep(3);
    }

    // 3-6: test events and touches.
    AppAutoEvent("autoevent.txt", 0);
    AppAutoEvent("autogsensor.txt", 0x1000);
    AppRandomEvent();
    AppAutoTouch();

    // 7-9: forced modes.
    app->forcedPark = 0;
    if (AppExists(AppConfigPath("park.txt"))) {
        app->forcedPark = 1;
        // Later steps depend on this: autopark.txt takes recordMode as its starting state, and the
        // low-voltage and temperature events are switched on when it is 1.
        info->recordMode = 1;
        AppDebug(0, "Forced Park Recording.(%d)\n", 1);
    }
    app->forcedNightVision = 0;
    if (AppExists(AppConfigPath("nightvision.txt"))) {
        app->forcedNightVision = 1;
        AppDebug(0, "Forced night vision on(%d)\n", 1);
    }
    if (AppExists(AppRootPath("isp_config"))) AppDebug(0, "Forced isp config(%d)\n", 1);

    // 10-14: drive/park changes and the recorder's test timers.
    std::string autopark = AppConfigPath("autopark.txt");
    if (AppExists(autopark)) {
        const APP_PERIOD_LINE line = {&app->autoParkPeriod, 300, APP_TEST_TIMER_AUTO_PARK};
        AppPeriods(&value, AppReadValues(autopark, &value, 1), &line, 1);
        AppTestTimerStart(APP_TIMER_ID_AUTO_PARK, app->autoParkPeriod, line.name);
        app->autoParkState = info->recordMode;
        AppDebug(0, "Auto Park Change Generate. %s, Type:%d, Duration:%d\n", autopark.c_str(), app->autoParkState,
                 app->autoParkPeriod);
    }
    AppAutoStartStop();
    AppRecorderTestTimer("autorestart.txt", APP_TIMER_ID_AUTO_RESTART, 90, "Auto Record restart start duration",
                         "Auto Record restart Generate. %s, Sduration:%d\n");
    AppRecorderTestTimer("autoch.txt", APP_TIMER_ID_AUTO_CHANNEL, 90, "Auto Record channel change duration",
                         "Auto Record channel change Generate. %s, duration:%d\n");
    AppRecorderTestTimer("autoreset.txt", APP_TIMER_ID_AUTO_RESET, 120, "Auto Reset duration",
                         "Auto Reset Generate. %s, Value:%d\n");

    // 15, 16: the parking time-out and the encoder test mode.
    app->parkTimeoutOverride = 0;
    // Unlike the test timers this has no default period: a missing or empty file leaves the
    // override at 0.
    std::string parktimeout = AppConfigPath("parktimeout.txt");
    if (AppExists(parktimeout) && AppReadValues(parktimeout, &value, 1) == 1) {
        app->parkTimeoutOverride = AppTimerMs(value);
        AppDebug(0, "park timeout duration :%d msec\n", app->parkTimeoutOverride);
    }
    std::string encoder = AppConfigPath("encoder_test.txt");
    if (AppExists(encoder)) {
        app->encoderTestMode = 1;
        AppDebug(0, "Encoder Test Mode. %s, Value:%d\n", encoder.c_str(), 1);
    }

    // 17-22: temperature, protections and the display.
    AppTempSet();
    info->tempDisplay = 0;
    if (AppExists(AppConfigPath("tempon.txt"))) {
        info->tempDisplay = 1;
        AppDebug(0, "Display Temp on LCD & OSD(%d)\n", 1);
    }
    std::string lowvol = AppConfigPath("lowvol_disable.txt");
    if (AppExists(lowvol)) {
        app->lowVoltageProtectTest = 1;
        AppDebug(0, "Low Voltage Power Off Disable(%d). %s\n", 1, lowvol.c_str());
        if (batteryDrv != nullptr) batteryDrv->SetLowVoltageEventGenerate(0);
    } else if (info->recordMode == 1 && batteryDrv != nullptr) {
        // Without the file the driver is touched only in record mode 1; in other modes it keeps
        // the state it had.
        batteryDrv->SetLowVoltageEventGenerate(1);
    }
    std::string hightemp = AppConfigPath("hightemp_disable.txt");
    if (AppExists(hightemp)) {
        app->highTempProtectTest = 1;
        AppDebug(0, "High Temp Power Off Disable(%d). %s\n", 1, hightemp.c_str());
        if (tempDrv != nullptr) tempDrv->SetEventGenerate(0);
    } else if (info->recordMode == 1 && tempDrv != nullptr) {
        tempDrv->SetEventGenerate(1);
    }
    std::string events = AppConfigPath("event_disable.txt");
    app->eventProtectTest = AppExists(events) ? 1 : 0;
    if (app->eventProtectTest) AppDebug(0, "Gsensor & Motion Event are disable(%d). %s\n", 1, events.c_str());
    std::string lcdon = AppConfigPath("lcdon.txt");
    app->lcdAlwaysOn = AppExists(lcdon) ? 1 : 0;
    info->lcdAlwaysOn = static_cast<uint8_t>(app->lcdAlwaysOn);
    if (app->lcdAlwaysOn) AppDebug(0, "LCD always on(%d). %s\n", 1, lcdon.c_str());

    // 23, 24: the PC viewer's one-shot requests.
    std::string format = AppConfigPath("format.txt");
    if (AppExists(format)) {
        AppDebug(0, "PC Viewer delete all files.(%s)\n", format.c_str());
        AppDeleteFile(format, "%s file delete error:%d(%s)\n", "%s file delete success.\n");
    }
    std::string deleteList = AppRootPath("delete_list.txt");
    if (AppExists(deleteList)) {
        AppDebug(0, "KS delete list is found.(%s)\n", deleteList.c_str());
        AppDeleteFile(deleteList, "%s file delete error:%d(%s)\n", "%s file delete success.\n");
    }

    // 25, 26: boot counting.
    std::string bootcount = AppConfigPath("bootcount.txt");
    info->bootCountEnable = AppExists(bootcount) ? 1 : 0;
    if (info->bootCountEnable) AppDebug(0, "Boot Count On(%d). %s\n", 1, bootcount.c_str());
    // AppLogOptionCheck passes the addresses of bootCount and offCount to the log device, so this
    // check belongs before it: run later, it would zero what had been counted.
    info->bootCount = 0;
    info->offCount = 0;
    info->reserved144 = 0;
    std::string qwbootcount = AppConfigPath("qwbootcount.txt");
    if (AppExists(qwbootcount)) {
        info->bootCountEnable = 1;
        AppDebug(0, "Corvane Boot Count On(%d). %s\n", 1, qwbootcount.c_str());
    }
    info->reserved133 = 0;

    // 27: the driver-assistance test timers (seconds on the card, ms here).
    app->autoLdwsPeriod = 0;
    app->autoLdwsSide = 0;
    app->autoStopGoPeriod = 0;
    std::string autoadas = AppConfigPath("autoadas.txt");
    if (AppExists(autoadas)) {
        int values[2];
        int lines = AppReadValues(autoadas, values, 2);
        if (lines >= 1) {
            app->autoLdwsPeriod = AppTimerMs(values[0]);
            AppDebug(0, "auto adas ldws duration :%d msec\n", app->autoLdwsPeriod);
        }
        if (lines >= 2) {
            app->autoStopGoPeriod = AppTimerMs(values[1]);
            AppDebug(0, "auto adas stop&go duration :%d msec\n", app->autoStopGoPeriod);
        }
        // StartTimer is called directly, not through AppTestTimerStart, so the test that keeps a
        // missing or zero line from starting a timer has to be made here.
        if (app->autoLdwsPeriod > 0) StartTimer(APP_TIMER_ID_AUTO_LDWS, app->autoLdwsPeriod);
        if (app->autoStopGoPeriod > 0) StartTimer(APP_TIMER_ID_AUTO_STOP_GO, app->autoStopGoPeriod);
    }

    // 28-30: speaker, display and factory mode.
    AppSpeakerVolumeFile();
    AppBrightnessFile();
    AppFactoryFile();

    // 31-33: the clock, the prompt test and the recorder's script.
    AppTimeSet();
    std::string audio = AppConfigPath("audio_test.txt");
    if (AppExists(audio)) {
        int volume = 100;
        if (AppReadValues(audio, &value, 1) == 1) volume = value;
        AppDebug(0, "Audio File Test. volume:%d\n", volume);
        // Stopped for the prompt test so that it cannot come due while ResourceTest is running,
        // then started again with its full period.
        KillTimer(APP_TIMER_ID_GUI_ALIVE);
        if (audioDrv != nullptr) audioDrv->ResourceTest(volume);
        StartTimer(APP_TIMER_ID_GUI_ALIVE, APP_TIMER_PERIOD_GUI_ALIVE);
    }
    AppRecordChangeScript();

    // 34-38: the GPS replay, reception levels, system information, the
    // receiver always on and the setup helper's angle.
    if (app->sleepWakeupMode == 0 && app->sleepWakeupType == 0 && gpsDrv != nullptr) gpsDrv->OpenGpsSimulationLog();
    info->gpsSenseShow = 0;
    KillTimer(APP_TIMER_ID_GPS_SENSE);
    if (AppExists(AppConfigPath("gps_sense.txt"))) {
        StartTimer(APP_TIMER_ID_GPS_SENSE, 2000);
        info->gpsSenseShow = 1;
        AppDebug(0, "GPS Sensitivity(%d)\n", 1);
    }
    info->sysInfoShow = 0;
    if (AppExists(AppConfigPath("sys_info.txt"))) {
        info->sysInfoShow = 1;
        AppDebug(0, "SYSTEM info(%d)\n", 1);
    }
    if (AppExists(AppRootPath("open.txt"))) {
        AppDebug(0, "OPEN LOG Enable(%d)\n", 1);
        if (gpsDrv != nullptr) gpsDrv->SetGPSAlwaysPowerOn(1);
    }
    // The file's contents are not read: its presence alone sets the angle to 0, and without it -1
    // stays.
    info->setupHelperLastAngle = -1;
    if (AppExists(AppConfigPath("shangle.txt"))) {
        info->setupHelperLastAngle = 0;
        AppDebug(0, "[SetupHelper] Read lastAngle=%d\n", 0);
    }

    // 39: the time zone.
    AppGmtFile();

    // Set by encoder_test.txt but also by the record start/stop, restart, channel and reset
    // timers, so it is reported after all of them have been checked.
    if (app->encoderTestMode > 0) {
        std::string equals(46, '=');
        AppDebug(-1, "%s\n", equals.c_str());
        AppDebug(-1, " Encoder Test Mode(%d). Ignore encoder error. \n", app->encoderTestMode);
        AppDebug(-1, "%s\n", equals.c_str());
    }
}

// Opens one text log of the log device and switches on the device that feeds it.
static void AppTextLogOn(int flag)
{
    // Only the voltage and temperature cases call Enable here; the GPS and G-sensor logs are fed
    // by their own drivers, which are switched on below even when there is no log device.
    if (logDrv != nullptr) {
        switch (flag) {
        case LOG_FLAG_GPS: logDrv->GpsEnable(); break;
        case LOG_FLAG_VOLTAGE: logDrv->VoltageEnable(); logDrv->Enable(); break;
        case LOG_FLAG_TEMPERATURE: logDrv->TemperatureEnable(); logDrv->Enable(); break;
        case LOG_FLAG_GSENSOR: logDrv->GSensorEnable(); break;
        default: break;
        }
    }
    if (flag == LOG_FLAG_GPS && gpsDrv != nullptr) gpsDrv->SetLog(1);
    if (flag == LOG_FLAG_GSENSOR && gsensorDrv != nullptr) gsensorDrv->SetLog(1);
}

// A text log asked for by its marker file: "<name> Log Generate. <path>".
static void AppTextLogFile(const char* file, const char* name, int flag)
{
    std::string path = AppConfigPath(file);
    if (!AppExists(path)) return;
    AppDebug(0, "%s Log Generate. %s\n", name, path.c_str());
    AppTextLogOn(flag);
    // Recorded even when a driver is absent, so a later AppLogOptionCheck can open the log from
    // the flag without the card.
    appContext.logOptionFlags[flag] = 1;
}

// Returns 0 after looking at the card and 1 when that was done before. The flags outlast
// AppLogOptionClose, so calling this after a close reopens the text logs; AppLogOptionClear is
// what makes it read the card afresh.
int AppLogOptionCheck()
{
    APP_CONTEXT* app = &appContext;
    KDMAIN_INFO* info = &app->info;
    unsigned char* flags = app->logOptionFlags;
    if (app->logOptionsChecked >= 1) {
        AppDebug(-1, "AppLogOptionCheck skip. already checked.\n");
        for (int flag : {LOG_FLAG_GPS, LOG_FLAG_VOLTAGE, LOG_FLAG_TEMPERATURE, LOG_FLAG_GSENSOR})
            if (flags[flag]) AppTextLogOn(flag);
        return 1;
    }
    memset(app->logOptionFlags, 0, sizeof(app->logOptionFlags));
    AppTextLogFile("gpslog.txt", "GPS", LOG_FLAG_GPS);
    AppTextLogFile("voltagelog.txt", "Voltage", LOG_FLAG_VOLTAGE);
    AppTextLogFile("templog.txt", "Temperature", LOG_FLAG_TEMPERATURE);
    std::string path = AppConfigPath("bootlog.txt");
    if (AppExists(path)) {
        AppDebug(0, "Boot Log Generate. %s\n", path.c_str());
        if (logDrv != nullptr) logDrv->BootEnable(info->bootCountEnable, info->reserved133, &info->bootCount, &info->offCount);
        flags[LOG_FLAG_BOOT] = 1;
    }
    path = AppConfigPath("systemlog.txt");
    if (AppExists(path)) {
        AppDebug(0, "System Log Generate. %s\n", path.c_str());
        // Text still in the buffer belongs to the old output, so it is written there before stdout
        // is pointed at the file, which is opened for appending.
        fflush(stdout);
        if (freopen(BoardPath(path).c_str(), "a", stdout) == nullptr) {
            AppDebug(-1, "System Log(%s) Generate Error:%d(%s)\n", path.c_str(), errno, strerror(errno));
        } else {
            // A stream on a file is otherwise fully buffered, and its last lines could be lost in
            // a crash. setvbuf has to come before anything is written to the new stream.
            setvbuf(stdout, nullptr, _IOLBF, 0);
        }
        // Set on failure too, as freopen has closed the old stdout by then and AppLogOptionClose
        // uses this flag to bring the console back.
        flags[LOG_FLAG_SYSTEM] = 1;
    }
    AppTextLogFile("gsensorlog.txt", "GSensor", LOG_FLAG_GSENSOR);
    app->logOptionsChecked = 1;
    return 0;
}

void AppLogOptionClose(int killTestTimers, int keepStdout)
{
    APP_CONTEXT* app = &appContext;
    // Only these three test timers are stopped here; the park, recorder and driver-assistance ones
    // are left running.
    if (killTestTimers > 0) {
        KillTimer(APP_TIMER_ID_AUTO_EVENT);
        KillTimer(APP_TIMER_ID_RANDOM_EVENT);
        KillTimer(APP_TIMER_ID_AUTO_TOUCH);
    }
    if (logDrv != nullptr && logDrv->IsLogEnable()) {
        // The feeding drivers are told to stop first, before the log they write to is disabled and
        // closed.
        if (gpsDrv != nullptr) gpsDrv->SetLog(0);
        if (gsensorDrv != nullptr) gsensorDrv->SetLog(0);
        logDrv->Disable();
        logDrv->LogClose();
    }
    // A keepStdout other than 0 leaves output going to systemlog.txt. The flag stays set
    // afterwards, so a second close opens the console once more.
    if (keepStdout == 0 && app->logOptionFlags[LOG_FLAG_SYSTEM]) {
        fflush(stdout);
        if (freopen(BoardPath("/dev/console").c_str(), "a", stdout) == nullptr) {
            AppDebug(-1, "System Log(/dev/console) Generate Error:%d(%s)\n", errno, strerror(errno));
        }
    }
}

// Only forgets the flags; logs stay open and stdout stays redirected. Call AppLogOptionClose
// before it, because without LOG_FLAG_SYSTEM that call no longer restores the console.
void AppLogOptionClear()
{
    memset(appContext.logOptionFlags, 0, sizeof(appContext.logOptionFlags));
    appContext.logOptionsChecked = 0;
}
