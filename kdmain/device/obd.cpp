/*
 * Talks to a vehicle adapter over a serial line and keeps the latest driving values for others to
 * read. The worker thread walks through numbered steps (stop, version, battery, power, field list,
 * start); the awaited answer moves it on and silence causes a resend. Broadcast lines are then
 * split, checked field by field into pending and seen, and copied to the display record under the
 * state lock. Readers get zeros until ready is set. A replay thread can feed a recorded log to the
 * same parser while the serial worker is disabled.
 */
#include "obd.h"

#include <poll.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board.h"
#include "log.h"
#include "platform_util.h"
#include "serial_line.h"
#include "settings_getters.h"

#define OBD_PERIOD 1000
#define OBD_BROADCAST_PERIOD 1000
#define OBD_NO_ANSWER_RETRIES 2
#define OBD_COMMAND_RETRY_SEC 2
#define OBD_THIRTY_DAYS_SEC 2592000
#define OBD_SIMULATION_FILE "/mnt/mmc/.CONFIG/obd.log"
#define OBD_DASHES "------------------------------------------------------------\n"

// The enum, obdFieldNames and the adapter's broadcast share one order: SendBroadcasting requests
// the fields in it and ParseBroadcast reads the values back by position. A field is added or moved
// in the enum and the names together, and OBD_FIELDS has to match.
enum { F_SPD, F_RPM, F_BAT, F_TDK, F_ACP, F_FBK, F_RLL, F_LLL, F_SWA, F_GEP, F_SBK };

static const char* const obdFieldNames[OBD_FIELDS] = {"SPD", "RPM", "BAT", "TDK", "ACP", "FBK",
                                                      "RLL", "LLL", "SWA", "GEP", "SBK"};

static const OBD_SETTINGS obdBoardSettings = {GetLowBatteryVoltageValue, GetParkOffTimeValue};
static const OBD_SETTINGS* obdSettings = &obdBoardSettings;

static int obdHandStepped = 0;

// Init reads this flag and the constructor calls Init, so it has to be set before the object is
// created.
void CObd::SetHandStepped(int on)
{
    obdHandStepped = on;
}

// Keeps the pointer, not a copy, so the table must stay alive while the driver can reach step 6.
void CObd::SetSettings(const OBD_SETTINGS* settings)
{
    obdSettings = settings != nullptr ? settings : &obdBoardSettings;
}

CObd::CObd(int id, const char* name)
{
    DriverSetup(id, name, "BB_DEBUG_OBD");
    DriverCreated();
    simulationThread = pthread_t();
    simulationThreadResult = 0;
    simulationRunning = 0;
    simulationStarted = 0;
    connect = 0;
    ready = 0;
    voltageType = 0;
    acc = 0;
    battery = 0;
    memset(&display, 0, sizeof(display));
    memset(pending, 0, sizeof(pending));
    memset(seen, 0, sizeof(seen));
    memset(firmwareVersion, 0, sizeof(firmwareVersion));
    driveDistance = 0;
    driveRpmMin = driveRpmMax = 0;
    driveSpeedMin = driveSpeedMax = 0;
    logEnable = 0;
    logDrv = nullptr;
    step = 0;
    // Comes last because the worker may use the fields set above as soon as it starts.
    CObd::Init();
}

CObd::~CObd()
{
    DrvDebug(2, "~%s\n", GetName());
    Exit();
}

void CObd::Init()
{
    WorkerStart(OBD_PERIOD, ThreadMain, obdHandStepped != 0);
}

void CObd::Exit()
{
    WorkerStop();
    ThreadStop(simulationThread, &simulationStarted, &simulationRunning, "simulation thread - destroy\n");
}

/* Accessors */

void CObd::SetLogDrv(CLog* log) { logDrv = log; }
void CObd::SetLog(int on) { logEnable = on; }
int CObd::GetVoltageType() { return voltageType; }
void CObd::SetReady(int value) { ready = value; }
int CObd::IsReady() { return ready; }
void CObd::SetConnect(int value) { connect = value; }
int CObd::IsConnect() { return connect; }
void CObd::SetACC(int value) { acc = value; }
int CObd::GetACC() { return acc; }
void CObd::SetBattery(int value) { battery = value; }
int CObd::GetBattery() { return battery; }
int CObd::GetStep() { return step; }
const char* CObd::GetFirmwareVersion() { return firmwareVersion; }

int CObd::SetVoltageType(int type)
{
    voltageType = type;
    DrvDebug(0, "Set OBD System Voltage Type:%d\n", type);
    return 1;
}

// The display record and the version text are changed by the serial
// thread and read by the controller's: both under the state lock.
void CObd::DataClear()
{
    StateHold hold(this);
    memset(&display, 0, sizeof(display));
}

// ready is 0 during the bring-up and -1 when no adapter answered; both give an all-zero record, so
// valid is 0 too. Otherwise the caller gets a copy taken under the lock, never half of one
// broadcast and half of the next.
void CObd::GetOBDDisplayInfo(OBD_DIS_INFO* out)
{
    if (out == nullptr) return;
    if (ready < 1) {
        memset(out, 0, sizeof(*out));
        return;
    }
    StateHold hold(this);
    *out = display;
    memcpy(out->version, firmwareVersion, sizeof(out->version));
    out->versionEnd = 0;
    out->valid = 1;
}

void CObd::SetDriveInfoRpm(int value)
{
    if (value < driveRpmMin) driveRpmMin = static_cast<uint16_t>(value);
    else if (value > driveRpmMax) driveRpmMax = static_cast<uint16_t>(value);
}

void CObd::SetDriveInfoSpeed(int value)
{
    if (value < driveSpeedMin) driveSpeedMin = static_cast<uint8_t>(value);
    else if (value > driveSpeedMax) driveSpeedMax = static_cast<uint8_t>(value);
}

void CObd::SetDriveInfoDistance(int km)
{
    driveDistance = static_cast<uint32_t>(km);
}

/* Commands */

const char* CObd::GetOBDCmd(int index)
{
    return index >= 0 && index < OBD_FIELDS ? obdFieldNames[index] : nullptr;
}

int CObd::SendCmd(int fd, const char* text)
{
    ssize_t written = write(fd, text, strlen(text));
    if (written != static_cast<ssize_t>(strlen(text))) {
        DrvDebug(-1, "Send Fail(%d):%s\n", static_cast<int>(written), text);
        return 0;
    }
    DrvDebug(0, "Send OK(%d):%s\n", static_cast<int>(written), text);
    return 1;
}

int CObd::SendStop(int fd) { return SendCmd(fd, "OBD+SBR+BRP<0\r\n"); }
int CObd::SendVersion(int fd) { return SendCmd(fd, "OBD+INF+VER?\r\n"); }
int CObd::SendBattery(int fd) { return SendCmd(fd, "OBD+SRR+BAT?\r\n"); }

// Takes milliseconds but sends seconds: 600000 becomes 600, and 0 becomes 2592000, which is thirty
// days. With enable 0 both limits are ignored and sent as asterisks.
int CObd::SendPower(int fd, int enable, int millivolts, int timeMs)
{
    if (enable == 0) return SendCmd(fd, "OBD+INF+PWR<DIS,*,*\r\n");
    char text[64];
    snprintf(text, sizeof(text), "OBD+INF+PWR<ENB,%d,%d\r\n", millivolts,
             timeMs == 0 ? OBD_THIRTY_DAYS_SEC : timeMs / 1000);
    return SendCmd(fd, text);
}

int CObd::SendBroadcasting(int fd)
{
    // The prefix takes 12 characters, the names 33, the commas 10 and the line end 2. That is 57
    // plus the terminator, so strcat stays inside the 96 bytes; recount when fields are added.
    char text[96] = "OBD+SBR+BMC<";
    for (int i = 0; i < OBD_FIELDS; i++) {
        if (i > 0) strcat(text, ",");
        strcat(text, obdFieldNames[i]);
    }
    strcat(text, "\r\n");
    return SendCmd(fd, text);
}

int CObd::SendStart(int fd)
{
    char text[32];
    snprintf(text, sizeof(text), "OBD+SBR+BRT<%d\r\n", OBD_BROADCAST_PERIOD);
    return SendCmd(fd, text);
}

// Steps go by two, which leaves the odd number after each for a refused command: ParseOBDPacket
// reports that as the success code plus one, and TakeLine does not advance on it. Step 12 has
// nothing to send, as it only waits for broadcasts.
int CObd::SendStepCmd(int fd, int stepNumber)
{
    switch (stepNumber) {
    case 0: return SendStop(fd);
    case 2: return SendVersion(fd);
    case 4: return SendBattery(fd);
    case 6: {
        // The cut-off in whole millivolts: 12.2 V is 12200, never 12199.
        int millivolts = static_cast<int>(lroundf(obdSettings->lowVoltage(voltageType) * 1000.0f));
        // voltageType comes from the battery answer of step 4 (18000 mV and up means 24, below
        // that 12), so the low-voltage limit depends on that step having come first.
        return SendPower(fd, 1, millivolts, obdSettings->parkOffTime());
    }
    case 8: return SendBroadcasting(fd);
    case 10: return SendStart(fd);
    case 12: return 1;
    default:
        DrvDebug(-1, "OBD Step error(%d).\n", stepNumber);
        return 0;
    }
}

/* Parsing */

int CObd::ValidationCheck(int type, const char* text)
{
    for (int i = 0; text[i] != '\0'; i++) {
        char c = text[i];
        bool ok = type == 0 ? (isdigit(static_cast<unsigned char>(c)) || (i == 0 && c == '-')) : (c >= 'A' && c <= 'Z');
        if (!ok) {
            DrvDebug(-1, "ValidationCheck Error. Type:%d, Char:%c Str:%s\n", type, c, text);
            return 0;
        }
    }
    return 1;
}

// A decimal field within the range of the field that stores it; anything
// else (no digits, too many, out of range) is invalid and never wraps.
static int ObdNumber(const char* text, long long low, long long high, long long* out)
{
    const char* digits = text[0] == '-' ? text + 1 : text;
    size_t count = strlen(digits);
    // Twelve digits always fit a long long, so strtoll cannot overflow. A lone minus sign has
    // count 0 and is refused.
    if (count == 0 || count > 12) return 0;
    for (size_t i = 0; i < count; i++)
        if (!isdigit(static_cast<unsigned char>(digits[i]))) return 0;
    long long value = strtoll(text, nullptr, 10);
    if (value < low || value > high) return 0;
    *out = value;
    return 1;
}

static int ObdOnOff(const char* text, long long* out)
{
    if (strcmp(text, "ON") == 0) *out = 1;
    else if (strcmp(text, "OFF") == 0) *out = 0;
    else return 0;
    return 1;
}

int CObd::CheckACCStatus(int rpm)
{
    // 350 is the lowest number that counts as on; 349 gives 0.
    return (rpm == OBD_RPM_E || rpm > 349) ? 1 : 0;
}

// Returns 0 to 2, higher for more revs at a given speed. The first band whose top speed is not
// exceeded decides: 50 km/h at 2000 RPM falls in the 70 band, where 2000 is above 1800 but within
// 2400, so the result is 1. At standstill only the 900 RPM limit counts and the result is never 0.
int CObd::CalcurateEco(int rpm, int speed)
{
    static const struct {
        int topSpeed, level0, level1;
    } bands[] = {{30, 1600, 2000}, {70, 1800, 2400}, {90, 2000, 2600}, {120, 2200, 2800}, {0x7FFFFFFF, 2400, 3000}};
    if (speed == 0) return rpm <= 900 ? 1 : 2;
    for (const auto& band : bands) {
        if (speed > band.topSpeed) continue;
        if (rpm <= band.level0) return 0;
        return rpm <= band.level1 ? 1 : 2;
    }
    return 2;
}

// One broadcast value into its pending slot; 1 when valid.
int CObd::ParseField(int index, const char* text)
{
    long long value = 0;
    int ok = 0;
    switch (index) {
    case F_SPD: ok = ObdNumber(text, 0, 255, &value); break;
    case F_RPM:
        if (strcmp(text, "E") == 0) {
            value = OBD_RPM_E;
            ok = 1;
        } else {
            ok = ObdNumber(text, 0, 65535, &value);
        }
        break;
    case F_BAT: ok = ObdNumber(text, 0, 65535, &value); break;
    case F_TDK: ok = ObdNumber(text, 0, 4294967295LL, &value); break;
    case F_ACP: ok = ObdNumber(text, 0, 255, &value); break;
    case F_SWA: ok = ObdNumber(text, -2147483648LL, 2147483647LL, &value); break;
    case F_GEP:
        // The length test is needed because strchr also finds the terminator of its string, so an
        // empty text would otherwise pass.
        ok = strlen(text) == 1 && strchr("PRNDS", text[0]) != nullptr;
        value = text[0];
        break;
    default: ok = ObdOnOff(text, &value); break;   // FBK, RLL, LLL, SBK
    }
    // A refused field stays unseen, so CommitBroadcast keeps its previous value and still stores
    // the others.
    if (!ok) {
        DrvDebug(3, "OBD Message Invalid %s:%s\n", obdFieldNames[index], text);
        return 0;
    }
    pending[index] = value;
    seen[index] = 1;
    if (index == F_RPM && value == OBD_RPM_E && strcmp(text, "E") == 0)
        DrvDebug(4, "OBD Message RPM:E\n");
    else if (index == F_GEP)
        DrvDebug(4, "OBD Message GEP:%c\n", static_cast<char>(value));
    else
        DrvDebug(4, "OBD Message %s:%lld\n", obdFieldNames[index], value);
    return 1;
}

// One hold covers the whole update, so a reader sees the fields of one broadcast together. lamp
// and eco each depend on two fields and change only when both were valid.
void CObd::CommitBroadcast()
{
    StateHold hold(this);
    if (seen[F_SPD]) {
        display.speed = static_cast<uint8_t>(pending[F_SPD]);
        SetDriveInfoSpeed(static_cast<int>(pending[F_SPD]));
    }
    if (seen[F_RPM]) {
        int rpm = static_cast<int>(pending[F_RPM]);
        acc = CheckACCStatus(rpm);
        // An E reading is shown as 0 RPM, and the eco level below then works from 0: it gives 0 at
        // 50 km/h and 1 at standstill.
        if (rpm == OBD_RPM_E) {
            display.rpm = 0;
            driveRpmMin = 0;
        } else {
            display.rpm = static_cast<uint16_t>(rpm);
            SetDriveInfoRpm(rpm);
        }
    }
    if (seen[F_BAT]) {
        display.battery = static_cast<uint16_t>(pending[F_BAT]);
        battery = static_cast<int>(pending[F_BAT]);
    }
    if (seen[F_TDK]) {
        display.distance = static_cast<uint32_t>(pending[F_TDK]);
        SetDriveInfoDistance(static_cast<int>(display.distance));
    }
    if (seen[F_ACP]) display.accel = static_cast<uint8_t>(pending[F_ACP]);
    if (seen[F_FBK]) display.brake = static_cast<uint8_t>(pending[F_FBK]);
    // RLL is bit 0 and LLL is bit 1: both ON gives 3, LLL alone gives 2.
    if (seen[F_RLL] && seen[F_LLL]) display.lamp = static_cast<uint8_t>(pending[F_RLL] | (pending[F_LLL] << 1));
    if (seen[F_SWA]) display.steering = static_cast<int32_t>(pending[F_SWA]);
    if (seen[F_GEP]) display.gear = static_cast<uint8_t>(pending[F_GEP]);
    if (seen[F_SBK]) display.seatBelt = static_cast<uint8_t>(pending[F_SBK]);
    if (seen[F_SPD] && seen[F_RPM]) display.eco = static_cast<uint8_t>(CalcurateEco(display.rpm, display.speed));
    DrvDebug(3, "%d km/h, %d RPM, %d km, %d mVolt, ACP=%d, FBK=%d, LAMP:%d, SWA:%d, GEAR:%c, SBK:%d, ECO:%d\n",
             display.speed, display.rpm, static_cast<int>(display.distance), display.battery, display.accel,
             display.brake, display.lamp, display.steering, display.gear != 0 ? display.gear : ' ', display.seatBelt,
             display.eco);
}

int CObd::ParseBroadcast(const char* value)
{
    memset(pending, 0, sizeof(pending));
    memset(seen, 0, sizeof(seen));
    // Every piece is cut out before the first is parsed, so a line with too few or too many
    // fields, an empty one or an ERROR leaves the display record untouched. A piece fits its
    // buffer because ParseOBDPacket has already limited the line to less than OBD_LINE_MAX.
    char texts[OBD_FIELDS][OBD_LINE_MAX];
    const char* at = value;
    for (int i = 0; i < OBD_FIELDS; i++) {
        const char* end = at != nullptr ? strchr(at, ',') : nullptr;
        size_t length = at == nullptr ? 0 : (end != nullptr ? static_cast<size_t>(end - at) : strlen(at));
        if (at == nullptr || length == 0) {
            DrvDebug(-1, "Broadcasting Message is underlow error(%d):%d/%d\n", OBD_BROADCAST_BAD, i, OBD_FIELDS);
            return OBD_BROADCAST_BAD;
        }
        memcpy(texts[i], at, length);
        texts[i][length] = '\0';
        if (strcmp(texts[i], "ERROR") == 0) {
            DrvDebug(-1, "OBD Message - error message. Invalid:%s\n", value);
            return OBD_BROADCAST_BAD;
        }
        at = end != nullptr ? end + 1 : nullptr;
    }
    if (at != nullptr) {
        DrvDebug(-1, "Broadcasting Message is overlow error(%d):%s\n", OBD_BROADCAST_BAD, at);
        return OBD_BROADCAST_BAD;
    }
    for (int i = 0; i < OBD_FIELDS; i++) ParseField(i, texts[i]);
    CommitBroadcast();
    return OBD_BROADCAST;
}

int CObd::ParseOBDPacket(const char* line)
{
    DrvDebug(3, "OBD Message:%s", line);
    size_t length = strnlen(line, OBD_LINE_MAX);
    if (length < 2 || length >= OBD_LINE_MAX || line[length - 2] != '\r' || line[length - 1] != '\n' ||
        strchr(line, '=') == nullptr) {
        DrvDebug(-1, "Unknown OBD Message 2:%.*s\n", static_cast<int>(length), line);
        return OBD_UNKNOWN;
    }
    if (logEnable && logDrv != nullptr) logDrv->OBDLogPush(line);

    char key[OBD_LINE_MAX];
    memcpy(key, line, length - 2);
    key[length - 2] = '\0';
    // Not null: the check above found an equals sign, and it cannot be one of the two line-end
    // characters cut off here.
    char* value = strchr(key, '=');
    *value++ = '\0';

    // failText is used as a format and must take the code and then the value, as %d and %s; okText
    // is printed as plain text.
    static const struct {
        const char* key;
        int ok;
        const char* okText;
        const char* failText;
    } answers[] = {
        {"OBD+SBR+BRP", OBD_STOP_OK, "Broadcasting Stop OK.\n", "Broadcasting Stop Fail(%d):%s\n"},
        {"OBD+INF+PWR", OBD_POWER_OK, "Power Setting OK.\n", "Power Setting Fail(%d):%s\n"},
        {"OBD+SBR+BMC", OBD_FIELDS_OK, "Broadcasting OK.\n", "Broadcasting Fail(%d):%s\n"},
        {"OBD+SBR+BRT", OBD_START_OK, "Broadcasting Start OK.\n", "Broadcasting Start Fail(%d):%s\n"},
    };
    for (const auto& answer : answers) {
        if (strcmp(key, answer.key) != 0) continue;
        if (strcmp(value, "OK") == 0) {
            DrvDebug(0, "%s", answer.okText);
            return answer.ok;
        }
        DrvDebug(-1, answer.failText, answer.ok + 1, value);
        return answer.ok + 1;
    }
    if (strcmp(key, "OBD+SRR+BAT") == 0) {
        long long millivolts = 0;
        if (!ValidationCheck(0, value) || !ObdNumber(value, 0, 65535, &millivolts)) {
            DrvDebug(-1, "OBD Battery Fail(%d):%s\n", OBD_BATTERY_FAIL, value);
            return OBD_BATTERY_FAIL;
        }
        battery = static_cast<int>(millivolts);
        SetVoltageType(millivolts >= 18000 ? 24 : 12);
        DrvDebug(0, "OBD Battery:%d(System Voltage Type:%d)\n", static_cast<int>(battery),
                 static_cast<int>(voltageType));
        return OBD_BATTERY_OK;
    }
    if (strcmp(key, "OBD+INF+VER") == 0) {
        DrvDebug(0, "OBD Version:%s\n", value);
        char* comma = strchr(value, ',');
        // The text is stored only when exactly four characters stand before the first comma;
        // otherwise the earlier one stays. OBD_VERSION is returned either way, so an unusual
        // version does not hold up the bring-up.
        if (comma != nullptr && comma - value == 4) {
            StateHold hold(this);
            memcpy(firmwareVersion, value, 4);
            firmwareVersion[4] = '\0';
            DrvDebug(0, "OBD FW Version:%s\n", firmwareVersion);
        }
        return OBD_VERSION;
    }
    if (strcmp(key, "OBD+SBR+MES") == 0) return ParseBroadcast(value);
    DrvDebug(-1, "Unknown OBD Message 1:%s\n", line);
    return OBD_UNKNOWN;
}

/* The serial thread */

void* CObd::ThreadMain(void* arg)
{
    static_cast<CObd*>(arg)->Thread();
    return nullptr;
}

void CObd::Banner(int level, const char* text)
{
    DrvEvent(level, "%s", text);
}

// A line from the adapter: the awaited answer moves the bring-up on; the
// current step's command then goes out again.
void CObd::TakeLine(int fd, const char* line)
{
    int result = ParseOBDPacket(line);
    if (result == step) {
        if (step == 0) {
            DataClear();
            connect = 1;
            ready = 0;
            Banner(1, " OBD Connect ");
            step = 2;
        } else if (step < OBD_BROADCAST) {
            step = step + 2;
        } else if (ready != 1) {
            // ready turns on with the first broadcast taken at the last step, not with the OK to
            // the start command, so readers are let in only after a whole line was parsed. The
            // test on ready keeps the banner to one showing.
            connect = 1;
            ready = 1;
            Banner(0, " OBD Ready ");
        }
    }
    SendStepCmd(fd, step);
}

void CObd::Thread()
{
    int fd = SerialLineOpen(OBD_PORT);
    if (fd < 0) {
        DrvDebug(-1, "device open failed. (%s)\n", strerror(errno));
        running = 0;
        return;
    }
    SerialLineSetup(fd, B115200, 0, 1);
    DrvDebug(0, "start Thread\n");
    SendStop(fd);
    step = 0;
    connect = 0;
    ready = 0;
    int64_t last = ClockMSec() / 1000;
    int64_t lastTry = last;
    int parsedAny = 0;
    int retries = 0;
    while (running) {
        // While disabled, as during a replay, nothing is read and the time-outs below are skipped,
        // so no retries are used up. A line that arrives while poll is waiting and the driver gets
        // disabled is read but dropped.
        if (!enabled) {
            if (!Sleep(period)) break;
            continue;
        }
        struct pollfd port = {fd, POLLIN, 0};
        // The wait is limited to one period so that the time-outs below are checked on a silent
        // line too.
        int polled = poll(&port, 1, period);
        if (polled < 0 && errno != EINTR) DrvDebug(-1, "poller error.\n");
        if (polled > 0 && (port.revents & POLLIN)) {
            char line[OBD_LINE_MAX + 1];
            ssize_t n = read(fd, line, OBD_LINE_MAX);
            if (n <= 0) {
                DrvDebug(-1, "gps data read failed.\n");
                Sleep(period);
            } else if (enabled) {
                line[n] = '\0';
                last = lastTry = ClockMSec() / 1000;
                parsedAny = 1;
                TakeLine(fd, line);
            }
        } else if (polled > 0) {
            Sleep(period);   // a hung-up line: nothing to read
        }
        int64_t now = ClockMSec() / 1000;
        // With no line received at all, stop goes out again after about one and two seconds, and
        // at the third check connect and ready become -1. That ends the retries, but the port is
        // still read, so an adapter that answers later connects as usual.
        if (!parsedAny && connect == 0 && now - lastTry >= 1) {
            lastTry = now;
            if (retries < OBD_NO_ANSWER_RETRIES) {
                retries++;
                DrvDebug(-1, "----->>>>> OBD Not response. retry(%d)\n", retries);
                SendStop(fd);
            } else {
                DataClear();
                connect = -1;
                ready = -1;
                Banner(-1, " NO OBD ");
            }
        } else if (connect == 1 && step < OBD_BROADCAST && now - last >= OBD_COMMAND_RETRY_SEC) {
            // last also restarts with each received line, so this resend needs two seconds of
            // silence. It has no retry limit.
            last = now;
            DrvDebug(-1, "----->>>>> OBD Not command response. retry\n");
            SendStepCmd(fd, step);
        }
    }
    SendStop(fd);
    close(fd);
    DrvDebug(2, "end Thread\n");
}

/* The replay of a recorded adapter log */

int CObd::OpenOBDSimulationLog()
{
    // The result is 1 in every case, also without a file or when the thread cannot be created, so
    // it does not tell whether a replay runs.
    if (!ExistsFile(OBD_SIMULATION_FILE) || simulationStarted) return 1;
    DrvDebug(-1, OBD_DASHES);
    DrvDebug(-1, "Run Simulation Mode\n");
    DrvDebug(-1, OBD_DASHES);
    // Set before the thread exists, because its loop tests the flag and would end at once on 0.
    simulationRunning = 1;
    simulationThreadResult = pthread_create(&simulationThread, nullptr, SimulationMain, this);
    if (simulationThreadResult != 0) {
        simulationRunning = 0;
        DrvDebug(-1, "simulation thread - create error:%d(%s)\n", simulationThreadResult,
                 strerror(simulationThreadResult));
        return 1;
    }
    simulationStarted = 1;
    DrvDebug(0, "simulation thread - create ok : pid - %d, tid - %ld\n", simulationThreadResult,
             static_cast<long>(simulationThread));
    return 1;
}

int CObd::CloseOBDSimulationLog()
{
    if (!simulationStarted) return 0;
    ThreadStop(simulationThread, &simulationStarted, &simulationRunning, "simulation thread - destroy\n");
    return 1;
}

void* CObd::SimulationMain(void* arg)
{
    static_cast<CObd*>(arg)->SimulationThread();
    return nullptr;
}

void CObd::SimulationThread()
{
    const char* path = OBD_SIMULATION_FILE;
    FILE* file = fopen(BoardPath(path).c_str(), "rb");
    if (file == nullptr) {
        DrvDebug(-1, "Simulation File(%s) Open Error:%d(%s)\n", path, errno, strerror(errno));
        return;
    }
    DrvDebug(0, "Simulation File(%s) Open. Simulation Start.\n", path);
    // Keeps the serial worker from handling lines, so that two sources do not feed the same
    // record. connect and ready are then set by hand, as ParseOBDPacket does not touch them.
    Disable();
    connect = 1;
    ready = 1;
    int lineNumber = 0;
    int linesThisPass = 0;
    char line[OBD_LINE_MAX + 1];
    while (simulationRunning) {
        if (fgets(line, sizeof(line), file) == nullptr) {
            // A file without a usable line is read again once a second, not in a spin.
            if (linesThisPass == 0)
                for (int i = 0; i < 1000 && simulationRunning; i++) usleep(1000);
            linesThisPass = 0;
            fclose(file);
            file = fopen(BoardPath(path).c_str(), "rb");
            if (file == nullptr) {
                DrvDebug(-1, "Simulation File(%s) Re-Open Error:%d(%s)\n", path, errno, strerror(errno));
                break;
            }
            DrvDebug(0, "Simulation File(%s) Re-Open. Simulation Start.\n", path);
            continue;
        }
        // A blank line of CR and LF has 2 characters. Skipped lines are not counted, so a file
        // holding nothing else still takes the one-second wait at its end.
        if (strlen(line) < 3) continue;
        linesThisPass++;
        DrvDebug(3, "OBD Simulation step:%d\n", ++lineNumber);
        // Goes straight to the parser and not through TakeLine, so nothing is sent to the adapter
        // and step does not move. A recorded line must still end in CR and LF or it is refused.
        ParseOBDPacket(line);
        // Plays one line a second, slept in 1 ms pieces so that a stop request is noticed quickly.
        for (int i = 0; i < 1000 && simulationRunning; i++) usleep(1000);
    }
    if (file != nullptr) fclose(file);
    DrvDebug(2, "end ongps debug Thread\n");
}
