/*
 * Keeps five text logs and a fixed-size boot log on the card. An enable call opens a text log and
 * stamps a Start line; callers then push lines into it, the worker thread adds the voltage and
 * temperature lines, and closing stamps an End line. The fileLock mutex covers the descriptors
 * during these writes. The boot log is held as a memory image that BootEnable loads and
 * BootLogPush writes back whole with each saved entry. A protect value above 0 refuses opening,
 * pushing and saving, and LogClose too, so the logs have to be closed before LogProtect(1).
 */
#include "log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "battery.h"
#include "board.h"
#include "clock_service.h"
#include "device_manager.h"
#include "platform_util.h"
#include "temp.h"

namespace {

struct TextLog {
    const char* file;
    const char* title;     // "GPS Log", ...
    const char* enable;    // the opening call's name, for the protect line
};

// Indexed by the LOG_ enum, so the rows must keep its order: LOG_OBD is 4 and the last row. A new
// log needs its enum value and its row in the same place.
const TextLog textLogs[LOG_TEXT_COUNT] = {
    {"gpslog.txt", "GPS Log", "GpsEnable"},
    {"voltagelog.txt", "Voltage Log", "VoltageEnable"},
    {"templog.txt", "Temperature Log", "TemperatureEnable"},
    {"gsensorlog.txt", "GSensor Log", "GSensorEnable"},
    {"obdlog.txt", "OBD Log", "OBDEnable"},
};

time_t LogWallClock()
{
    return Clock_GetSystemTime();
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // A va_list can be walked only once, so the measuring pass gets a copy and the printing pass
    // keeps args.
    va_list copy;
    va_copy(copy, args);
    int length = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) vsnprintf(&text[0], text.size() + 1, format, args);
    va_end(args);
    return text;
}

}  // namespace

CLog::CLog(int id, const char* name, CBattery* battery, CTemp* temp)
{
    DriverSetup(id, name, "BB_DEBUG_LOG");
    for (int i = 0; i < LOG_TEXT_COUNT; i++) {
        open[i] = 0;
        fd[i] = -1;
    }
    bootFlag = 0;
    batteryDrv = battery;
    tempDrv = temp;
    pthread_mutex_init(&fileLock, nullptr);
    bootCount = 0;
    stopped = 0;
    wallClock = LogWallClock;
    // A failed allocation leaves image null; CreatBootLog then returns 0 and SaveBootLog does
    // nothing, while the text logs keep working.
    image = static_cast<char*>(bbMemAlloc(BOOT_LOG_SIZE));
    if (image != nullptr) memset(image, 0, BOOT_LOG_SIZE);
    protect = 0;
    DrvDebug(0, "%s, ID:%d, Dbg:%d, Kmsg:%d, LogSize:%d, LogMax:%d\n", GetName(), id, debugLevel, 0, BOOT_LOG_SIZE,
             BOOT_LOG_MAX);
    // Comes last because it starts the worker, whose Cycle reads the flags, driver pointers, clock
    // and lock set above.
    CLog::Init();
}

CLog::~CLog()
{
    DrvDebug(2, "~%s\n", GetName());
    CLog::Exit();
    bbMemFree(image);
    image = nullptr;
    pthread_mutex_destroy(&fileLock);
}

void CLog::Init()
{
    protect = 0;
    WorkerStart(10000, ThreadMain);
}

void CLog::Exit()
{
    // The worker stops first, so no voltage or temperature line can follow the End line written by
    // LogClose.
    WorkerStop();
    if (IsLogEnable()) LogClose();
}

void* CLog::ThreadMain(void* arg)
{
    static_cast<CLog*>(arg)->Thread();
    return nullptr;
}

void CLog::Thread()
{
    DrvDebug(0, "start Thread\n");
    while (running) {
        // Sleeping comes before the work, so the first lines appear one period after the start.
        if (Sleep(period) == 0) break;
        Cycle(ClockMSec());
    }
    DrvDebug(2, "end Thread\n");
}

void CLog::SetWallClock(time_t (*clock)())
{
    wallClock = clock != nullptr ? clock : LogWallClock;
}

// "[YYYY/MM/DD-hh:mm:ss]" in local time.
void CLog::Stamp(char out[64])
{
    time_t now = wallClock();
    struct tm t;
    localtime_r(&now, &t);
    // This is 21 characters for a four-digit year; BootLogPush and GetBootCount rely on that
    // width.
    snprintf(out, 64, "[%04d/%02d/%02d-%02d:%02d:%02d]", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
             t.tm_sec);
}

// Writes all of the text; a short write is logged.
void CLog::WriteLocked(int log, const char* text, size_t length)
{
    // Called with fileLock held and the log open. The loop goes on after a partial write or an
    // interrupting signal; any other failure drops the rest of the text.
    size_t done = 0;
    while (done < length) {
        ssize_t n = write(fd[log], text + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            DrvDebug(-1, "%s write error. error:%d(%s)\n", textLogs[log].title, errno, strerror(errno));
            return;
        }
        done += static_cast<size_t>(n);
    }
}

int CLog::OpenText(int log)
{
    const TextLog& t = textLogs[log];
    std::string path = Format("%s/%s/%s", "/mnt/mmc", ".CONFIG", t.file);
    if (protect > 0) {
        open[log] = 0;
        DrvDebug(-1, "[BOOT LOG] %s protect\n", t.enable);
        return 0;
    }
    pthread_mutex_lock(&fileLock);
    // Enabling a log that is already open succeeds without reopening, so no descriptor is lost and
    // no extra Start line appears.
    if (open[log] && fd[log] >= 0) {
        pthread_mutex_unlock(&fileLock);
        return 1;
    }
    // The leading :: is needed because the member array open hides the system call. O_APPEND keeps
    // earlier sessions in the file, and O_SYNC makes each write wait for the storage.
    fd[log] = ::open(BoardPath(path).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_SYNC | O_CLOEXEC, 0666);
    if (fd[log] < 0) {
        open[log] = 0;
        DrvDebug(-1, "%s %s open. Disable(%d). error:%d(%s)\n", t.title, path.c_str(), 0, errno, strerror(errno));
    } else {
        open[log] = 1;
        DrvDebug(0, "%s %s open. Enable(%d)\n", t.title, path.c_str(), 1);
        char stamp[64];
        Stamp(stamp);
        std::string line = std::string(stamp) + " Start\r\n";
        WriteLocked(log, line.data(), line.size());
        DrvDebug(3, "%s start - %s", t.title, line.c_str());
    }
    int result = open[log];
    pthread_mutex_unlock(&fileLock);
    return result;
}

int CLog::GpsEnable()
{
    return OpenText(LOG_GPS);
}

int CLog::VoltageEnable()
{
    return OpenText(LOG_VOLTAGE);
}

int CLog::TemperatureEnable()
{
    return OpenText(LOG_TEMPERATURE);
}

int CLog::GSensorEnable()
{
    return OpenText(LOG_GSENSOR);
}

int CLog::OBDEnable()
{
    return OpenText(LOG_OBD);
}

int CLog::IsGpsEnable()
{
    return open[LOG_GPS];
}

int CLog::IsVoltageEnable()
{
    return open[LOG_VOLTAGE];
}

int CLog::IsTemperatureEnable()
{
    return open[LOG_TEMPERATURE];
}

int CLog::IsGSensorEnable()
{
    return open[LOG_GSENSOR];
}

int CLog::IsOBDEnable()
{
    return open[LOG_OBD];
}

int CLog::IsBootEnable()
{
    return bootFlag;
}

int CLog::IsLogEnable()
{
    // Covers the five text logs; the boot log has its own flag, bootFlag, and does not count here.
    for (unsigned char o : open)
        if (o) return 1;
    return 0;
}

void CLog::GSensorDisable()
{
    char stamp[64];
    Stamp(stamp);
    std::string line = std::string(stamp) + " End\r\n";
    // Flag, End line and close form one step under the lock, so a push from another thread either
    // lands before the End line or finds the log closed. A log that is not open is left alone.
    pthread_mutex_lock(&fileLock);
    if (open[LOG_GSENSOR]) {
        open[LOG_GSENSOR] = 0;
        WriteLocked(LOG_GSENSOR, line.data(), line.size());
        close(fd[LOG_GSENSOR]);
        fd[LOG_GSENSOR] = -1;
    }
    pthread_mutex_unlock(&fileLock);
}

// A pushed line is written whole, however long (the GPS device pushes whole read chunks).
void CLog::PushText(int log, const char* notEnabled, const char* text)
{
    // A quick look without the lock, repeated under it below because the log can be closed between
    // the two.
    if (!open[log] || protect > 0) {
        // Goes through %s because the message can contain pushed GPS text, where a percent sign
        // would otherwise be read as a format.
        DrvDebug(-1, "%s", notEnabled);
        return;
    }
    pthread_mutex_lock(&fileLock);
    if (open[log] && fd[log] >= 0) {
        DrvDebug(3, "%s push data:%s", textLogs[log].title, text);
        WriteLocked(log, text, strlen(text));
    }
    pthread_mutex_unlock(&fileLock);
}

void CLog::GpsLogPush(const char* text)
{
    if (text == nullptr) return;
    PushText(LOG_GPS, Format("GPS Log is not enable. push data:%s\n", text).c_str(), text);
}

void CLog::GSensorLogPush(float x, float y, float z)
{
    char stamp[64];
    Stamp(stamp);
    std::string line = Format("%s,X:%1.3f,Y:%1.3f,Z:%1.3f\r\n", stamp, x, y, z);
    PushText(LOG_GSENSOR, "GSensor Log is not enable\n", line.c_str());
}

void CLog::GSensorInfoLogPush(int x0, int x1, int x2, int y0, int y1, int y2, int z0, int z1, int z2)
{
    char stamp[64];
    Stamp(stamp);
    std::string line = Format("%s,X:%d %d %d, Y:%d %d %d, Z:%d %d %d\r\n", stamp, x0, x1, x2, y0, y1, y2, z0, z1, z2);
    PushText(LOG_GSENSOR, "GSensor Log is not enable\n", line.c_str());
}

void CLog::GSensorEventLogPush(const char* name, int x, int y, int z, float fx, float fy, float fz)
{
    char stamp[64];
    Stamp(stamp);
    std::string line =
        Format("%s, %s : x:%d,y:%d,z:%d(x:%1.2f,y:%1.2f,z:%1.2f\r\n", stamp, name ? name : "", x, y, z, fx, fy, fz);
    PushText(LOG_GSENSOR, "GSensor Log is not enable\n", line.c_str());
}

void CLog::OBDLogPush(const char* text)
{
    if (text == nullptr) return;
    char stamp[64];
    Stamp(stamp);
    // Only the stamp and a comma are added, so the line end has to come with the text.
    std::string line = std::string(stamp) + "," + text;
    PushText(LOG_OBD, "OBD Log is not enable\n", line.c_str());
}

void CLog::Cycle(int64_t nowMs)
{
    (void)nowMs;
    // With neither log open the cycle ends before stamping or locking. The flags are tested again
    // under the lock, since a log can close in between.
    if (!enabled || protect > 0 || !(open[LOG_VOLTAGE] || open[LOG_TEMPERATURE])) return;
    char stamp[64];
    Stamp(stamp);
    pthread_mutex_lock(&fileLock);
    if (batteryDrv != nullptr && open[LOG_VOLTAGE]) {
        std::string line = Format("%s,%02.1f V, ADC:%s\r\n", stamp, static_cast<double>(batteryDrv->GetVoltage()),
                                  batteryDrv->GetV3ADCStr());
        DrvDebug(3, "Voltage Log push data:%s", line.c_str());
        WriteLocked(LOG_VOLTAGE, line.data(), line.size());
    }
    if (tempDrv != nullptr && open[LOG_TEMPERATURE]) {
        std::string line = Format("%s,TEMP:%03d'C, CPU:%03d'C, ISP:%03d'C\r\n", stamp, tempDrv->GetTemp(),
                                  tempDrv->GetV5_CPUTemp(), tempDrv->GetV5_ISPTemp());
        DrvDebug(3, "Temperature Log push data:%s", line.c_str());
        WriteLocked(LOG_TEMPERATURE, line.data(), line.size());
    }
    pthread_mutex_unlock(&fileLock);
}

int CLog::LogClose()
{
    if (protect > 0) {
        DrvDebug(-1, "[BOOT LOG] LogClose protect\n");
        return 0;
    }
    if (!IsLogEnable()) return 1;
    char stamp[64];
    Stamp(stamp);
    std::string line = std::string(stamp) + " End\r\n";
    DrvDebug(0, "LogClose. GPS:%d, Voltage:%d, Temp:%d, Boot:%d, Gsensor:%d, OBD:%d\n", open[LOG_GPS],
             open[LOG_VOLTAGE], open[LOG_TEMPERATURE], bootFlag, open[LOG_GSENSOR], open[LOG_OBD]);
    pthread_mutex_lock(&fileLock);
    for (int log = 0; log < LOG_TEXT_COUNT; log++) {
        if (!open[log]) continue;
        open[log] = 0;
        WriteLocked(log, line.data(), line.size());
        close(fd[log]);
        fd[log] = -1;
    }
    pthread_mutex_unlock(&fileLock);
    sync();
    return 1;
}

int CLog::LogProtect(int value)
{
    // Values above 0 switch protection on, 0 and below switch it off. Descriptors that are already
    // open stay open.
    protect = value;
    DrvDebug(0, "\n\n LogProtect(%d)\n\n", value);
    return 1;
}

int CLog::GetBootLogCount()
{
    return bootCount;
}

// The boot log ---------------------------------------------------------

int CLog::BootLogText(int type, int value, char text[BOOT_LOG_TEXT + 1])
{
    // Voltage and temperature go into the kinds that show them; a missing driver counts as 0. With
    // 12.3 V and 25 degrees type 3 gives "DRIVE TO PARK 12.3V 025`C", which is 25 characters and
    // gets one space of padding.
    double volts = batteryDrv != nullptr ? static_cast<double>(batteryDrv->GetVoltage()) : 0.0;
    int temp = tempDrv != nullptr ? tempDrv->GetTemp() : 0;
    std::string core;
    int ok = 1;
    switch (type) {
    case 0: core = Format("BOOT %02.1fV %03d`C %dCH", volts, temp, DeviceDrvRearsConnect() + 1); break;
    case 1: core = "DRIVE ON"; break;
    case 2: core = "PARK ON"; break;
    case 3: core = Format("DRIVE TO PARK %02.1fV %03d`C", volts, temp); break;
    case 4: core = Format("PARK TO DRIVE %02.1fV %03d`C", volts, temp); break;
    case 5: core = "REAR IN"; break;
    case 6: core = "REAR OUT"; break;
    case 7: core = "OFF-DC OUT"; break;
    case 8: core = "OFF-KEY"; break;
    case 9: core = "OFF-ACC OUT"; break;
    case 10: core = Format("OFF-LOW VOLT %02.1fV %03d`C", volts, temp); break;
    case 11: core = Format("OFF-TIME OUT %02.1fV %03d`C", volts, temp); break;
    case 12: core = Format("OFF-HIGH TEMP %02.1fV %03d`C", volts, temp); break;
    case 13: core = Format("RESET-PARK %02.1fV %03d`C", volts, temp); break;
    case 14: core = Format("RESET-DRIVE %02.1fV %03d`C", volts, temp); break;
    case 15: core = "RESET"; break;
    case 18: core = value > 0 ? Format("START-ERROR:%04x", value) : "START-ERROR"; break;
    case 19: core = "STOP-ERROR"; break;
    case 20: core = value >= 0 ? Format("ENC-ERROR(%04x)", value) : "ENC-ERROR"; break;
    case 21: core = value >= 0 ? Format("SIG-ERROR(%04x)", value) : "SIG-ERROR"; break;
    case 22: core = "ENC-DEAD"; break;
    case 23: core = value >= 0 ? Format("BB-ERROR(%04x)", value) : "BB-ERROR"; break;
    case 24: core = value >= 0 ? Format("GUI-ERROR(%04x)", value) : "GUI-ERROR"; break;
    case 25: core = "FORMAT"; break;
    case 26: core = "PARK GSENSOR EVT"; break;
    // Types 16 and 17 end up here too. The text is still filled in for the message, but the 0
    // makes BootLogPush drop the event.
    default:
        core = "UNKNOWN";
        ok = 0;
        break;
    }
    // Exactly 26 characters: padded with spaces, or cut (a supply below 10 V
    // or a value of many digits would otherwise change the entry's length).
    core.resize(BOOT_LOG_TEXT, ' ');
    memcpy(text, core.data(), BOOT_LOG_TEXT);
    text[BOOT_LOG_TEXT] = '\0';
    return ok;
}

int CLog::BootLogPush(int last, int type, int value)
{
    char text[BOOT_LOG_TEXT + 1];
    if (!BootLogText(type, value, text)) {
        DrvDebug(-1, "Boot Log Type is invalid(%d):%s\n", type, text);
        return 0;
    }
    char stamp[64];
    Stamp(stamp);
    std::string entry = std::string(stamp) + " " + text;
    // A stamp of 21 characters, a space and 26 of text make 48; with CR LF the entry fills exactly
    // one 50-byte slot. BootLogHeld recognises entries by this shape.
    entry.resize(BOOT_LOG_LINE - 2, ' ');
    entry += "\r\n";
    const char* line = entry.c_str();
    DrvDebug(0, "\n\n[BOOT LOG(%d)] %s\n", protect, line);
    if (protect <= 0 && bootFlag) {
        // The closing entry is saved before stopped is set; after it nothing more is recorded
        // until CreatBootLog clears the flag. The result is 1 for a known type even when nothing
        // was saved.
        if (!stopped) SaveBootLog(line);
        if (last == 1) stopped = 1;
    }
    return 1;
}

int CLog::BootEnable(int count, int unused, int* boots, int* offs)
{
    (void)unused;
    if (protect > 0) {
        bootFlag = 0;
        DrvDebug(-1, "[BOOT LOG] BootEnable protect\n");
        return 0;
    }
    if (access(BoardPath(BOOT_LOG_MARKER).c_str(), F_OK) == 0) {
        // Set before CreatBootLog, whose own BOOT entry passes through BootLogPush and would be
        // skipped with the flag at 0.
        bootFlag = 1;
        DrvDebug(0, "Boot Log %s open. Enable(%d)\n", BOOT_LOG_MARKER, 1);
        return CreatBootLog(count, boots, offs);
    }
    bootFlag = 0;
    DrvDebug(-1, "Boot Log %s open. Disable(%d). error:%d(%s)\n", BOOT_LOG_MARKER, 0, errno, strerror(errno));
    return 0;
}

// The entries a read image holds: the slots after the header that carry a
// whole entry ("[" first, CR LF last), up to the first that does not.
static int BootLogHeld(const char* image, long bytes)
{
    int held = 0;
    for (int k = 1; k <= BOOT_LOG_MAX; k++) {
        long at = static_cast<long>(k) * BOOT_LOG_LINE;
        // Slot 0 is the header, so entry k starts at k * 50; entry 800 ends at 40050, inside the
        // 49152-byte image. A file that was read short ends the search here.
        if (at + BOOT_LOG_LINE > bytes) break;
        const char* entry = image + at;
        if (entry[0] != '[' || entry[BOOT_LOG_LINE - 2] != '\r' || entry[BOOT_LOG_LINE - 1] != '\n') break;
        held = k;
    }
    return held;
}

// The header's count is outside input: only four digits count, and never
// more entries than the file holds.
int CLog::ReadBootLogCount(const char* data, long bytes)
{
    // The smaller of header and recognised entries wins: header 0120 with 118 whole entries gives
    // 118, header 0100 with 118 gives 100. Without four digits the recognised entries alone
    // decide.
    int held = BootLogHeld(data, bytes);
    int header = 0;
    bool digits = bytes >= 4;
    for (int i = 0; i < 4 && digits; i++) {
        if (data[i] < '0' || data[i] > '9') {
            digits = false;
        } else {
            header = header * 10 + (data[i] - '0');
        }
    }
    int count = digits ? header : held;
    if (count > BOOT_LOG_MAX) count = BOOT_LOG_MAX;
    if (count > held) count = held;
    if (!digits || count != header)
        DrvDebug(-1, "[BOOT LOG] header count %.4s does not match the file: %d entries kept\n", data, count);
    return count;
}

void CLog::GetBootCount(int* boots, int* offs, int count, const char* data)
{
    // Offset 22 skips the stamp and the space after it. "OFF-" matches types 7 to 12. The counters
    // are added to, so the caller starts them at 0.
    for (int k = 1; k <= count; k++) {
        const char* text = data + k * BOOT_LOG_LINE + 22;
        if (boots != nullptr && strncmp(text, "BOOT", 4) == 0) (*boots)++;
        if (offs != nullptr && strncmp(text, "OFF-", 4) == 0) (*offs)++;
    }
}

int CLog::CreatBootLog(int countEnable, int* boots, int* offs)
{
    if (image == nullptr) return 0;
    memset(image, 0, BOOT_LOG_SIZE);
    if (protect > 0) {
        DrvDebug(-1, "[BOOT LOG] CreatBootLog protect\n");
        return 0;
    }
    std::string host = BoardPath(BOOT_LOG_PATH);
    int bootsFound = 0, offsFound = 0;
    if (access(host.c_str(), F_OK) == 0) {
        DrvDebug(0, "[BOOT LOG] %s exist\n", BOOT_LOG_PATH);
        int file = ::open(host.c_str(), O_RDWR | O_SYNC | O_CLOEXEC);
        // If the file cannot be opened, bytes stays 0 and the log is taken as empty.
        long bytes = 0;
        if (file >= 0) {
            while (bytes < BOOT_LOG_SIZE) {
                ssize_t n = read(file, image + bytes, static_cast<size_t>(BOOT_LOG_SIZE - bytes));
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                bytes += n;
            }
            close(file);
        }
        bootCount = ReadBootLogCount(image, bytes);
        // Nothing past the kept entries survives the next save.
        memset(image + static_cast<long>(bootCount + 1) * BOOT_LOG_LINE, 0,
               static_cast<size_t>(BOOT_LOG_SIZE - (bootCount + 1) * BOOT_LOG_LINE));
        // Counted before the new BOOT entry is pushed, so the current start is not included. With
        // countEnable at 0 or less both results are 0.
        if (countEnable > 0) GetBootCount(&bootsFound, &offsFound, bootCount, image);
    } else {
        if (!MakeBootLog(BOOT_LOG_PATH)) {
            DrvDebug(-1, "[BOOT LOG] create failed\n");
            return 0;
        }
        bootCount = 0;
        MakeBootLogCount(0, image);
        int file = ::open(host.c_str(), O_RDWR | O_SYNC | O_CLOEXEC);
        if (file >= 0) {
            ssize_t n = pwrite(file, image, BOOT_LOG_SIZE, 0);
            (void)n;
            close(file);
        }
    }
    if (boots != nullptr) *boots = bootsFound;
    if (offs != nullptr) *offs = offsFound;
    // Cleared ahead of the push below; otherwise a log ended by an earlier last entry would refuse
    // the new BOOT line.
    stopped = 0;
    DrvDebug(0, "[BOOT LOG] total count:%d, bootCount:%d, offCount:%d\n", bootCount, bootsFound, offsFound);
    BootLogPush(0, 0, 0);
    return 1;
}

int CLog::MakeBootLog(const char* path)
{
    // Append mode creates the file without emptying an existing one; ftruncate then brings it to
    // the full size, with zeros where it grows.
    FILE* file = fopen(BoardPath(path).c_str(), "ab");
    if (file == nullptr) {
        DrvDebug(-1, "[BOOT LOG] %s create failed errno(%d)\n", path, errno);
        return 0;
    }
    if (ftruncate(fileno(file), BOOT_LOG_SIZE) != 0) {
        DrvDebug(-1, "[BOOT LOG] %s truncate error (%d)\n", path, errno);
    } else {
        DrvDebug(0, "[BOOT LOG] %s create\n", path);
    }
    fclose(file);
    return 1;
}

void CLog::MakeBootLogCount(int n, char* header)
{
    // Keeps the number at four digits and the header at one 50-byte slot, as ReadBootLogCount
    // expects: 37 becomes 0037.
    std::string text = Format("%04d", n < 0 ? 0 : n % 10000);
    text.resize(BOOT_LOG_LINE - 2, ' ');
    text += "\r\n";
    memcpy(header, text.data(), BOOT_LOG_LINE);
}

void CLog::SaveBootLog(const char* line)
{
    if (image == nullptr) return;
    // Below 800 entries the new one takes the next slot. When full, entries 2 to 800 move down by
    // one, the oldest is dropped and the new one goes into slot 800. The ranges overlap, hence
    // memmove.
    if (bootCount < BOOT_LOG_MAX) {
        bootCount++;
    } else {
        memmove(image + BOOT_LOG_LINE, image + 2 * BOOT_LOG_LINE, static_cast<size_t>((BOOT_LOG_MAX - 1) * BOOT_LOG_LINE));
    }
    MakeBootLogCount(bootCount, image);
    memcpy(image + bootCount * BOOT_LOG_LINE, line, BOOT_LOG_LINE);
    std::string host = BoardPath(BOOT_LOG_PATH);
    // The file is made again if it has gone missing. The image keeps the entry even when this
    // write fails, so the next successful save brings it along.
    if (access(host.c_str(), F_OK) == 0 || MakeBootLog(BOOT_LOG_PATH)) {
        int file = ::open(host.c_str(), O_RDWR | O_SYNC | O_CLOEXEC);
        if (file >= 0) {
            ssize_t n = pwrite(file, image, BOOT_LOG_SIZE, 0);
            (void)n;
            close(file);
            DrvDebug(0, "[BOOT LOG] save:%s", line);
            return;
        }
    }
    DrvDebug(-1, "[BOOT LOG] save failed");
}
