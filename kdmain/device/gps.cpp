// The GPS receiver's running side: power, the worker on the serial port, the
// receiver states and their events, the clock synchronisation, the activation
// event, the parking duty cycle, the cold start and the replay of "gps.log".
#include "gps.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "app_message.h"
#include "bb_gpio.h"
#include "board.h"
#include "debug_print.h"
#include "gsensor.h"
#include "log.h"
#include "platform_util.h"

// Poll time-out of a powered worker in milliseconds, and the value SetTestTimes falls back to.
#define GPS_PERIOD 1000
// Milliseconds. A powered-off worker wakes this often, so the park duty cycle is still checked
// about ten times a second.
#define GPS_POWER_OFF_POLL 100
// Both park times are in seconds: 600 on and 3000 off make a one-hour cycle with ten minutes of
// reception.
#define GPS_PARK_ON_SECONDS 600
#define GPS_PARK_OFF_SECONDS 3000
#define GPS_REPLAY_LINE_MAX 1024

// The UBX CFG-RST message: cold start (navBbrMask 0x87FF), controlled GNSS-only reset.
static const unsigned char gpsColdStartFrame[12] = {0xB5, 0x62, 0x06, 0x04, 0x04, 0x00,
                                                    0xFF, 0x87, 0x02, 0x00, 0x96, 0xF9};

// Read by Init, which the constructor runs, so the test settings below count only when they are
// set before the device is created.
static int gpsHandStepped = 0;
static int gpsPollMs = GPS_PERIOD;
static int gpsReplayRmcMs = 1000;
static int gpsReplayLineMs = 10;

void CGps::SetHandStepped(int on)
{
    gpsHandStepped = on;
}

// The poll time-out must be positive, while the two replay waits may be 0 for a replay without
// pauses. A value out of range restores the default.
void CGps::SetTestTimes(int pollMs, int replayRmcMs, int replayLineMs)
{
    gpsPollMs = pollMs > 0 ? pollMs : GPS_PERIOD;
    gpsReplayRmcMs = replayRmcMs >= 0 ? replayRmcMs : 1000;
    gpsReplayLineMs = replayLineMs >= 0 ? replayLineMs : 10;
}

CGps::CGps(int id, const char* name)
{
    DriverSetup(id, name, "BB_DEBUG_GPS");
    speedCamDebugLevel = DebugLevelFromEnv("BB_DEBUG_SPEEDCAM");
    peloraDebugLevel = DebugLevelFromEnv("BB_DEBUG_PELORA");
    readBuffer = static_cast<char*>(bbMemAlloc(GPS_BUFFER_SIZE));
    sentenceBuffer = static_cast<char*>(bbMemAlloc(GPS_BUFFER_SIZE));
    timeSynced = 0;
    logDrv = nullptr;
    gsensorDrv = nullptr;
    speedSum = 0;
    maxSpeed = 0;
    alwaysOn = 0;
    nmeaLog = 0;
    speedType = 0;
    powerGpio = nullptr;
    powerFlag = 0;
    memset(&current, 0, sizeof current);
    memset(&gsv, 0, sizeof gsv);
    memset(&snapshot, 0, sizeof snapshot);
    status = 0;
    gsaFix = 0;
    rmcAccepted = 0;
    gsa3D = 0;
    rmcSeen = 0;
    replayMode = 0;
    noDataCount = 0;
    noFixCount = 0;
    activateArmed = 0;
    activateFired = 0;
    activateStart = 0;
    activateElapsed = 0;
    coldStart = 0;
    powerMode = 0;
    parkPhase = 0;
    parkPhaseStart = NowSeconds();
    replayThread = pthread_t();
    replayRunning = 0;
    replayStarted = 0;
    replayPath[0] = '\0';
    // Both locks must exist before Init at the end of the constructor, because Power takes them
    // and the worker starts there. They are plain mutexes, so code that holds one must not call a
    // method that takes the same one.
    pthread_mutex_init(&dataLock, nullptr);
    pthread_mutex_init(&powerLock, nullptr);
    disconnectTime = NowSeconds();
    receiveTime = NowSeconds();
    speedCamTable = nullptr;
    ResetSpeedCamState();
    ResetPeloraState();
    DriverCreated();
    // The class is named in the call because a virtual call from a constructor would not reach a
    // further derived class anyway.
    CGps::Init();
}

CGps::~CGps()
{
    DrvDebug(2, "~%s\n", GetName());
    // Exit joins the worker and the replay thread first. Both write the buffers and take the
    // locks, so freeing or destroying those any earlier would pull them from under a running
    // thread.
    CGps::Exit();
    bbMemFree(readBuffer);
    bbMemFree(sentenceBuffer);
    readBuffer = nullptr;
    sentenceBuffer = nullptr;
    pthread_mutex_destroy(&dataLock);
    pthread_mutex_destroy(&powerLock);
}

void CGps::Init()
{
    // The first call claims the GPIO handle that Power then drives. Power also sets the mode and
    // the park phase that the worker reads.
    PowerControl(1, true);
    Power(true, 1, 1);
    pthread_mutex_lock(&dataLock);
    memset(&current, 0, sizeof current);
    memset(&gsv, 0, sizeof gsv);
    pthread_mutex_unlock(&dataLock);
    status = 0;
    gsaFix = 0;
    rmcAccepted = 0;
    gsa3D = 0;
    rmcSeen = 0;
    // The database opens before the worker runs, so no check meets it half-open.
    peloraOpen = 0;
    peloraEnable = 0;
    PeloraDBInit();
    WorkerStart(gpsPollMs, ThreadMain, gpsHandStepped != 0);
}

// The threads stop before the databases go, because GpsProcess runs the alert engine on either
// thread. The GPIO handle is released last and set to null, so a later Init claims a new one.
void CGps::Exit()
{
    WorkerStop();
    ThreadStop(replayThread, &replayStarted, &replayRunning, "simulation thread - destroy\n");
    SpeedCamDBRelease();
    ResetSpeedCamState();
    if (peloraOpen > 0) PeloraDBRelease();
    peloraOpen = 0;
    peloraEnable = 0;
    if (powerGpio != nullptr) {
        bbGpioDeinit(powerGpio);
        powerGpio = nullptr;
    }
}

void CGps::EngineDebugV(int moduleLevel, const char* prefix, int level, const char* format, va_list args)
{
    // Level -1 passes at a module level of 0 or above. Other levels pass up to the module level:
    // at module level 2, a level 2 line prints and a level 3 line does not.
    if (level > moduleLevel && level != -1) return;
    DebugVPrint(prefix, format, args);
}

// Receiver times are taken on the device's monotonic clock, so a clock set
// from the satellites never stretches a gap or an activation wait.
int CGps::NowSeconds()
{
    return static_cast<int>(ClockMSec() / 1000);
}

/* Power */

void CGps::PowerControl(int init, bool power)
{
    DrvDebug(0, "PowerControl. init: %d, power: %d\n", init, power ? 1 : 0);
    int fd = open(BoardPath(GPS_POWER_NODE).c_str(), O_RDWR | O_TRUNC | O_CLOEXEC);
    // An init call gives back an earlier handle before it claims the pin again, so repeated Init
    // calls do not pile up handles.
    if (init > 0) {
        if (powerGpio != nullptr) bbGpioDeinit(powerGpio);
        powerGpio = bbGpioInit(GPS_POWER_GPIO);
        bbGpioSetValue(powerGpio, 1);
        bbGpioDirection(powerGpio, 1, 1);
        bbGpioSetValue(powerGpio, 1);
    }
    bbGpioSetValue(powerGpio, power ? 1 : 0);
    // The GPIO is already switched here, so a missing power node costs only the write to the node
    // and not the pin change.
    if (fd < 0) {
        DrvDebug(-1, "PMIC GPS Power: Could not open file(%s)\n", GPS_POWER_NODE);
        return;
    }
    ssize_t written = write(fd, power ? "1" : "0", 1);
    (void)written;
    close(fd);
}

// Sets the wanted state and the mode, then switches the hardware. Mode 3 starts with the receiver
// on whatever `on` says: Power(false, 3, 0) leaves powerFlag 0 but phase 1, and the worker's
// power-off pass then steps the duty cycle.
void CGps::Power(bool on, int mode, int unused)
{
    (void)unused;
    // The always-on setting wins over a request to switch off, but it is looked at only here, so
    // changing it has no effect until the next Power call.
    powerFlag = alwaysOn > 0 ? 1 : (on ? 1 : 0);
    int now = NowSeconds();
    pthread_mutex_lock(&powerLock);
    powerMode = mode;
    parkPhaseStart = now;
    parkPhase = mode == 3 ? 1 : powerFlag.load();
    // The phase is copied under the lock, so the switching and the log lines below agree on one
    // value even if the duty cycle moves on.
    int phase = parkPhase;
    pthread_mutex_unlock(&powerLock);
    if (mode == 3) DrvDebug(0, "GPS_POWER_MODE_PARK : %d, time:%ld\n", phase, static_cast<long>(now));
    if (phase == 1) {
        PowerControl(0, true);
        DrvDebug(0, "<<<<< GPS POWER(Enable) ON >>>>>\n");
    } else {
        PowerControl(0, false);
        DrvDebug(0, "<<<<< GPS POWER(Enable) OFF >>>>>\n");
    }
    pthread_mutex_lock(&dataLock);
    // The reception record belongs to the time before the switch, so the sensitivity getter must
    // not go on showing it.
    memset(&snapshot, 0, sizeof snapshot);
    pthread_mutex_unlock(&dataLock);
    // A trip ends with the power: the distance sum and the top speed start again from 0.
    if (powerFlag == 0) {
        speedSum = 0;
        maxSpeed = 0;
    }
}

// Flips the park phase when its time is up. With phase 1 begun at second 1000, the receiver goes
// off at 1600 and on again at 4600. Each phase is timed from the moment of the flip, so a late
// call shifts the cycle and does not shorten the next phase.
void CGps::PowerDutyCycle()
{
    int64_t now = NowSeconds();
    // The lock stays held across PowerControl, which works only because PowerControl takes neither
    // lock itself.
    pthread_mutex_lock(&powerLock);
    if (powerMode == 3) {
        // A start time in the future would hold the phase for too long, so the phase is timed
        // afresh from the present clock value.
        if (now < parkPhaseStart) {
            parkPhaseStart = now;
            DrvDebug(-1, parkPhase == 0 ? "GPS_POWER_MODE_PARK OFF time is rollover : %ld\n"
                                        : "GPS_POWER_MODE_PARK ON time is rollover : %ld\n",
                     static_cast<long>(now));
        } else if (parkPhase == 0 && now - parkPhaseStart >= GPS_PARK_OFF_SECONDS) {
            parkPhaseStart = now;
            parkPhase = 1;
            PowerControl(0, true);
            DrvDebug(0, "GPS_POWER_MODE_PARK OFF to ON : %ld\n", static_cast<long>(now));
        } else if (parkPhase == 1 && now - parkPhaseStart >= GPS_PARK_ON_SECONDS) {
            parkPhaseStart = now;
            parkPhase = 0;
            PowerControl(0, false);
            DrvDebug(0, "GPS_POWER_MODE_PARK ON to OFF : %ld\n", static_cast<long>(now));
        }
    }
    pthread_mutex_unlock(&powerLock);
}

// Cuts the power without asking the always-on setting. The receiver state is not touched here; a
// worker that is enabled sees powerFlag 0 on its next pass and reports the power-off itself.
void CGps::TurnOff()
{
    powerFlag = 0;
    speedSum = 0;
    maxSpeed = 0;
    PowerControl(0, false);
    DrvDebug(0, "<<<<< GPS POWER(TurnOff) OFF >>>>>\n");
}

int CGps::IsPower()
{
    return powerFlag;
}

int CGps::GetPowerMode()
{
    pthread_mutex_lock(&powerLock);
    int mode = powerMode;
    pthread_mutex_unlock(&powerLock);
    return mode;
}

int CGps::GetParkPhase()
{
    pthread_mutex_lock(&powerLock);
    int phase = parkPhase;
    pthread_mutex_unlock(&powerLock);
    return phase;
}

void CGps::SetGPSAlwaysPowerOn(int value)
{
    alwaysOn = value;
    DrvDebug(0, "GPS Always Power ON(%d)\n", value);
}

int CGps::GetGPSAlwaysPowerOn()
{
    return alwaysOn;
}

void CGps::GpsActivateEnable(int value)
{
    activateFired = 0;
    activateStart = 0;
    activateElapsed = 0;
    // Armed last, so a worker that was idle finds the cleared counters when it sees the flag.
    activateArmed = value > 0 ? 1 : 0;
}

void CGps::GPSTimeSyncClear()
{
    // Lets the next chunk with a valid 3D fix post the time again.
    timeSynced = 0;
}

void CGps::SetColdStart()
{
    DrvDebug(-1, "SetColdStart\n");
    // Only a request: the worker owns the port's descriptor and sends the command at the end of
    // its next powered pass.
    coldStart = 1;
}

void CGps::SetLog(int on)
{
    // GpsProcess tests for exactly 1, so another non-zero value does not turn the logging on.
    nmeaLog = on;
}

void CGps::SetLogDrv(CLog* log)
{
    logDrv = log;
}

void CGps::SetGSensorDrv(CGsensor* gsensor)
{
    gsensorDrv = gsensor;
}

void CGps::SetGPSSpeedType(int type)
{
    speedType = type;
}

int CGps::GetGPSSpeedType()
{
    return speedType;
}

/* The worker */

void* CGps::ThreadMain(void* arg)
{
    static_cast<CGps*>(arg)->Thread();
    return nullptr;
}

// The port gives one sentence per read: canonical input with carriage
// returns dropped, no translation of line ends, no flow-control characters,
// no echo or signals, raw output for the receiver's binary commands. Speed
// and framing (the control modes) stay as the system set them.
static void GpsLineSettings(int fd)
{
    struct termios line;
    // Fails when the descriptor is no terminal; the settings are then left as they are.
    if (tcgetattr(fd, &line) != 0) return;
    line.c_iflag &= ~static_cast<tcflag_t>(INLCR | ICRNL | IXON | IXOFF);
    line.c_iflag |= IGNCR;
    line.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    // An assignment and not an OR: this is what switches off echo and signals along with the other
    // local flags.
    line.c_lflag = ICANON;
    tcsetattr(fd, TCSANOW, &line);
}

// The worker's loop. Each pass takes one of three ways: sleep while disabled, drain the port while
// the power is off, or poll and hand one chunk or one time-out to GpsProcess. The read buffer
// belongs to this thread while it runs.
void CGps::Thread()
{
    int fd = BoardOpenSerial(GPS_PORT, O_RDWR | O_NOCTTY | O_CLOEXEC);
    // A failed open does not end the thread. poll ignores a negative descriptor and runs to its
    // time-out, so the device behaves like a silent receiver and the power handling goes on.
    if (fd < 0) {
        DrvDebug(-1, "device open failed. (%s)\n", GPS_PORT);
    } else {
        GpsLineSettings(fd);
    }
    DrvDebug(0, "start Thread\n");
    pthread_mutex_lock(&dataLock);
    memset(&current, 0, sizeof current);
    memset(&gsv, 0, sizeof gsv);
    memset(readBuffer, 0, GPS_BUFFER_SIZE);
    memset(sentenceBuffer, 0, GPS_BUFFER_SIZE);
    pthread_mutex_unlock(&dataLock);
    status = 0;
    gsaFix = 0;
    rmcAccepted = 0;
    gsa3D = 0;
    rmcSeen = 0;
    noDataCount = 0;
    noFixCount = 0;

    while (running) {
        if (!enabled) {
            Sleep(period);
            continue;
        }
        struct pollfd ready = {fd, POLLIN | POLLERR, 0};
        if (powerFlag == 0) {
            // Disconnected sets status to 0, so the power-off event is sent once and not on every
            // pass.
            if (status != 0) Disconnected(APP_MSG_ID_UI_GPS_POWEROFF);
            int n = poll(&ready, 1, GPS_POWER_OFF_POLL);
            if (n == 0) {
                DrvDebug(4, "GPS Power Off. data is not received. timeout.\n");
            } else if (n > 0 && (ready.revents & POLLIN)) {
                // The bytes are read only to empty the port, so that old sentences do not wait
                // there when the power returns. Only the length is used, so no room for a
                // terminator is needed.
                ssize_t length = read(fd, readBuffer, GPS_BUFFER_SIZE);
                DrvDebug(4, "GPS Power Off. But data is received. length:%d\n", static_cast<int>(length));
            }
            PowerDutyCycle();
            continue;
        }
        int n = poll(&ready, 1, period);
        // An interrupted poll is normal and is passed over silently; the pass just ends without
        // data.
        if (n < 0) {
            if (errno != EINTR) DrvDebug(-1, "poller error.\n");
        } else if (n == 0) {
            GpsProcess(0, nullptr, 0);
        } else if (ready.revents & POLLIN) {
            memset(readBuffer, 0, GPS_BUFFER_SIZE);
            // One byte stays free in the cleared buffer, so the chunk is a terminated string for
            // the log and the debug line.
            ssize_t length = read(fd, readBuffer, GPS_BUFFER_SIZE - 1);
            if (length < 0) {
                DrvDebug(-1, "gps data read failed.\n");
            } else if (length == 0) {
                DrvDebug(-1, "gps data read length is 0.\n");
            } else {
                // The caller clears the silence count, not GpsProcess. The replay loop does the
                // same before it feeds a line.
                noDataCount = 0;
                if (readBuffer[0] == '$') DrvDebug(4, "gps - %s\n", readBuffer);
                GpsProcess(1, readBuffer, static_cast<int>(length));
            }
        }
        if (n > 0 && (ready.revents & POLLERR)) DrvDebug(-1, "gps event error.\n");
        ColdStartStep(fd);
    }
    if (fd >= 0) close(fd);
    DrvDebug(2, "end Thread\n");
}

void CGps::ColdStartStep(int fd)
{
    if (!coldStart) return;
    // Cleared before the checks, so a request that is refused or fails to send is dropped and not
    // tried again.
    coldStart = 0;
    if (status == 0) {
        DrvDebug(-1, "Cold Start CMD Error. GPS is not connected\n");
        return;
    }
    // A missing port counts as -1 and a short write also misses the full length, so both end in
    // the FAIL line.
    ssize_t written = fd >= 0 ? write(fd, gpsColdStartFrame, sizeof gpsColdStartFrame) : -1;
    if (written == static_cast<ssize_t>(sizeof gpsColdStartFrame)) {
        DrvDebug(-1, "Cold Start CMD send OK:%d\n", static_cast<int>(written));
    } else {
        DrvDebug(-1, "Cold Start CMD send FAIL:%d\n", static_cast<int>(written));
    }
}

// The receiver is gone: by silence (242) or because its power went off (243).
void CGps::Disconnected(int event)
{
    int powerOff = event == APP_MSG_ID_UI_GPS_POWEROFF;
    if (powerOff) DrvDebug(0, "GPS Power off. GPS status is not none yet. Set GPS status None.\n");
    disconnectTime = NowSeconds();
    // The state falls before the fix is cleared, so getters that go through StateFix return zeros
    // from here on.
    status = 0;
    rmcAccepted = 0;
    gsaFix = 0;
    gsa3D = 0;
    rmcSeen = 0;
    // Silence keeps timeSynced and the activation result, so a short gap in reception does not
    // post either event a second time. Only a power-off makes both possible again.
    if (powerOff) {
        timeSynced = 0;
        noDataCount = 0;
        noFixCount = 0;
    }
    ClearGPSInfo();
    if (speedCamLoaded > 0) SetSpeedCamReset();
    if (peloraOpen > 0) SetPeloraReset();
    if (powerOff) {
        activateFired = 0;
        activateStart = 0;
        activateElapsed = 0;
        DrvEvent(-1, "[EVENT] GPS Disconnect(Power Off). %d %d", static_cast<int>(status), noDataCount);
    } else {
        DrvEvent(-1, "[EVENT] GPS Disconnect. %d %d", static_cast<int>(status), noDataCount);
    }
    // Posted last, when the states and the engines are already reset, so whoever reacts to the
    // event reads the new state.
    AppUiCommand(event);
}

// The one entry for chunks and time-outs, used by the worker and the replay. A chunk is logged,
// decoded and then run through the states and the activation; a time-out only counts silence and
// steps the activation.
int CGps::GpsProcess(int hasData, char* data, int length)
{
    int result = 0;
    if (hasData < 1) {
        // Three time-outs are tolerated: the count goes 1, 2, 3 and the fourth call disconnects,
        // after about four seconds at the default period. Status is 0 after that, so further
        // silence sends nothing.
        if (noDataCount < 3) {
            noDataCount++;
        } else if (status != 0) {
            Disconnected(APP_MSG_ID_UI_GPS_DISCONNECT);
        }
        DrvDebug(4, "no data. %d %d\n", static_cast<int>(status), noDataCount);
        ActivationStep();
        return 0;
    }

    if (nmeaLog == 1 && logDrv != nullptr && data != nullptr && strlen(data) > 1) logDrv->GpsLogPush(data);
    static const char* const tags[] = {"$GPRMC", "$GPGSA", "$GPGSV"};
    GPS_STR_INFO found = {nullptr, 0};
    int kind = -1;
    // At most one sentence per chunk is decoded, the first tag of this list that is found, which
    // fits a port that gives one line per read.
    for (int k = 0; k < 3 && kind < 0; k++) {
        if (FindString(data, length, tags[k], &found)) kind = k;
    }
    if (kind >= 0) {
        memset(sentenceBuffer, 0, GPS_BUFFER_SIZE);
        // Cut to 4095 bytes, so the zero from the memset always ends the string.
        int copy = found.length < GPS_BUFFER_SIZE - 1 ? found.length : GPS_BUFFER_SIZE - 1;
        memcpy(sentenceBuffer, found.start, copy);
        GPSParseData(sentenceBuffer);
        DrvDebug(3, "Find %s. len:%d, %s\n", tags[kind], found.length, sentenceBuffer);
    }
    // Taken after the decoding, so the sentence just read already counts. A fix needs both an
    // accepted RMC and a GSA with a fix.
    int fixed = rmcAccepted == 1 && gsaFix == 1;
    if (kind == 0) {
        result = 1;
        // Engine and sensor are fed on RMC only, because that sentence carries position and speed;
        // other sentences would repeat the same values.
        if (peloraOpen > 0 && peloraEnable > 0 && peloraRun > 0) PeloraReadGps(GetGPSRMCInfo(), fixed);
        if (gsensorDrv != nullptr) gsensorDrv->SetSetupHelpGPSSpeed(fixed ? GetCurrentSpeed() : 0);
    }
    StateMachine();
    ActivationStep();
    return result;
}

// Moves between state 1 (receiver talks, no fix) and state 2 (fix). It runs for every chunk with
// data, also one without a known sentence.
void CGps::StateMachine()
{
    int fixed = rmcAccepted == 1 && gsaFix == 1;
    GPS_GPRMC fix = GetGPSRMCInfo();
    if (!fixed) {
        // This counts chunks, not seconds: three without a fix are tolerated and the fourth moves
        // to state 1. A fix lost for a chunk or two therefore stays in state 2.
        if (noFixCount < 3) {
            noFixCount++;
        } else if (status != 1) {
            // Losing the fix also counts as a loss here, so ReceiveTmeGap measures up to the next
            // entry into state 2.
            disconnectTime = NowSeconds();
            status = 1;
            DrvEvent(-1, "[EVENT] GPS Connect.");
            AppUiCommand(APP_MSG_ID_UI_GPS_CONNECT);
        }
        DrvDebug(4, "connect. LAT:%3.5f, LON:%3.5f, SPD:%d %d %d %d\n", fix.latitude, fix.longitude,
                 static_cast<int>(fix.speedKmh), static_cast<int>(status), noDataCount, noFixCount);
        return;
    }
    noFixCount = 0;
    if (status != 2) {
        // Taken only on entry to state 2, so it marks the start of the reception and not the
        // latest fix.
        receiveTime = NowSeconds();
        status = 2;
        DrvEvent(-1, "[EVENT] GPS Receive OK.");
        AppUiCommand(APP_MSG_ID_UI_GPS_RECEIVE_OK);
    }
    TimeSync();
    DrvDebug(4, "receive ok. LAT:%3.5f, LON:%3.5f, SPD:%d %d %d %d\n", fix.latitude, fix.longitude,
             static_cast<int>(fix.speedKmh), static_cast<int>(status), noDataCount, noFixCount);
}

void CGps::TimeSync()
{
    // Posts the time once and only with a 3D fix. Later chunks return here until timeSynced is
    // cleared.
    if (status != 2 || timeSynced != 0 || gsa3D != 1) return;
    GPS_GPRMC fix = GetGPSRMCInfo();
    // An empty date leaves timeSynced at 0, so the next chunk tries again.
    if (fix.day == 0 || fix.month == 0 || fix.year == 0) {
        DrvDebug(-1, "GPS Time is invalid. Time Sync is cancel.\n");
        DrvDebug(-1, "GPS Time Sync NMEA:%s\n", sentenceBuffer);
        return;
    }
    timeSynced = 1;
    DrvEvent(-1, "[EVENT] Time Sync.");
    DrvDebug(0, "GPS Time Sync. NMEA:%s\n", sentenceBuffer);
    AppUiGpsRMCCommand(APP_MSG_ID_UI_GPS_TIME_SYNC, fix);
}

// Fires once after the speed has stayed at 30 or more in state 2 for ten full seconds. Started at
// 5000 ms, the elapsed value is 9 at 14999 ms and 10 at 15000 ms, where the event goes out. One
// slower chunk or a lost state starts the count again.
void CGps::ActivationStep()
{
    if (!activateArmed || activateFired) return;
    GPS_GPRMC fix = GetGPSRMCInfo();
    if (status != 2 || static_cast<int>(fix.speed) <= 29) {
        activateStart = 0;
        activateElapsed = 0;
        return;
    }
    int64_t now = ClockMSec();
    // Read once: a settings apply may arm the activation again meanwhile.
    int64_t start = activateStart;
    if (start == 0) {
        // 0 means that no count is running, so a clock that reads 0 is stored as 1.
        activateStart = now > 0 ? now : 1;
        return;
    }
    activateElapsed = static_cast<int>((now - start) / 1000);
    if (activateElapsed > 9) {
        activateFired = 1;
        DrvEvent(-1, "[EVENT] GPS Activate");
        AppUiCommand(APP_MSG_ID_UI_GPS_ACTIVATE);
    }
}

/* Replay of a recorded NMEA log */

int CGps::OpenGpsSimulationLog()
{
    if (replayRunning) {
        DrvDebug(-1, "OpenGpsSimulationLog error. thread is not terminated.\n");
        return 1;
    }
    // A replay that ended by itself, for example on a failed open, still has to be joined before
    // its handle is used for a new thread.
    if (replayStarted) {
        pthread_join(replayThread, nullptr);
        replayStarted = 0;
    }
    snprintf(replayPath, sizeof replayPath, "%s/%s/%s", "/mnt/mmc", ".CONFIG", GPS_SIMULATION_FILE);
    replayMode = 0;
    if (ExistsFile(replayPath) <= 0) return 1;
    DrvDebug(0, "-------------------\n");
    DrvDebug(0, "Run Simulation Mode\n");
    DrvDebug(0, "-------------------\n");
    // Set before the thread exists, because its loop and its waits stop as soon as they see 0. A
    // failed create takes it back.
    replayRunning = 1;
    replayMode = 1;
    int error = pthread_create(&replayThread, nullptr, GpsSimulationThreadMain, this);
    if (error != 0) {
        replayRunning = 0;
        DrvDebug(-1, "simulation thread - create error:%d(%s)\n", error, strerror(error));
        return 1;
    }
    replayStarted = 1;
    DrvDebug(0, "simulation thread - create ok : pid - %d, tid - %ld\n", 0, static_cast<long>(replayThread));
    return 1;
}

int CGps::CloseGpsSimulationLog()
{
    // Returns 0 when there is nothing to stop. Otherwise the call waits for the join, so it must
    // not come from the replay thread itself.
    if (!replayStarted) return 0;
    ThreadStop(replayThread, &replayStarted, &replayRunning, "simulation thread - destroy\n");
    return 1;
}

void* CGps::GpsSimulationThreadMain(void* arg)
{
    static_cast<CGps*>(arg)->SimulationThread();
    return nullptr;
}

// 1 when the wait ran out; 0 as soon as the device or the replay stops.
int CGps::SimulationWait(int ms)
{
    // Sleeps in steps of one millisecond to notice a stop quickly. With 0 it does not sleep and
    // just reports whether both flags are still set.
    for (int i = 0; i < ms; i++) {
        if (!running || !replayRunning) return 0;
        usleep(1000);
    }
    return running && replayRunning ? 1 : 0;
}

void CGps::SimulationThread()
{
    FILE* file = fopen(BoardPath(replayPath).c_str(), "r");
    if (file == nullptr) {
        replayRunning = 0;
        DrvDebug(-1, "Simulation File(%s) Open Error:%d(%s)\n", replayPath, errno, strerror(errno));
        return;
    }
    DrvDebug(0, "Simulation File(%s) Open. Simulation Start.\n", replayPath);
    // From its next pass the worker only sleeps, so the port no longer feeds the decoders that the
    // file now feeds.
    enabled = 0;
    char line[GPS_REPLAY_LINE_MAX];
    while (replayRunning) {
        // Without power the file position stands still and each second counts as a time-out, so
        // the state falls to 0 on the fourth pass as with a silent receiver.
        if (powerFlag == 0) {
            GpsProcess(0, nullptr, 0);
            if (!SimulationWait(1000)) break;
            continue;
        }
        // At the end of the file it is opened again and the replay starts over, until it is
        // stopped or the file can no longer be opened.
        if (fgets(line, sizeof line, file) == nullptr) {
            fclose(file);
            file = fopen(BoardPath(replayPath).c_str(), "r");
            if (file == nullptr) {
                replayRunning = 0;
                DrvDebug(-1, "Simulation File(%s) Re-Open Error:%d(%s)\n", replayPath, errno, strerror(errno));
                return;
            }
            DrvDebug(0, "Simulation File(%s) Re-Open. Simulation Start.\n", replayPath);
            continue;
        }
        int length = static_cast<int>(strlen(line));
        // Drops empty lines, with or without a carriage return, before they reach the decoders or
        // cost a wait.
        if (length < 3) continue;
        noDataCount = 0;
        int rmc = GpsProcess(1, line, length);
        // The pace follows the RMC lines: one RMC and five other lines take about 1000 + 5 * 10 =
        // 1050 ms at the default times, close to a receiver that reports once a second.
        if (!SimulationWait(rmc > 0 ? gpsReplayRmcMs : gpsReplayLineMs)) break;
    }
    fclose(file);
    DrvDebug(2, "end ongps debug Thread\n");
}

/* What the controller and the other devices read */

int CGps::GpsStatus()
{
    return status;
}

bool CGps::IsGPSValid()
{
    // Reads rmcSeen, not the pair of rmcAccepted and gsaFix that leads to state 2, so true does
    // not mean that there is a fix.
    return rmcSeen != 0;
}

// Whoever needs several fields should take one copy and read from it, since two calls may straddle
// a new sentence.
GPS_GPRMC CGps::GetGPSRMCInfo()
{
    pthread_mutex_lock(&dataLock);
    GPS_GPRMC copy = current;
    pthread_mutex_unlock(&dataLock);
    return copy;
}

void CGps::SetGPSRMCInfo(const GPS_GPRMC* rmc)
{
    if (rmc == nullptr) return;
    pthread_mutex_lock(&dataLock);
    // Replaces the whole record but not the state, so getters that go through StateFix still
    // return zeros while status is 0.
    current = *rmc;
    pthread_mutex_unlock(&dataLock);
}

void CGps::ClearGPSInfo()
{
    pthread_mutex_lock(&dataLock);
    memset(&current, 0, sizeof current);
    pthread_mutex_unlock(&dataLock);
}

int CGps::GetGPSInfoFloat(float* latitude, float* longitude, float* speed)
{
    char north, east;
    return GetGPSInfoFloat(latitude, longitude, speed, &north, &east);
}

// The current fix for the getters: all zero while no receiver is connected.
GPS_GPRMC CGps::StateFix(int* state)
{
    *state = status;
    GPS_GPRMC fix = GetGPSRMCInfo();
    // Judged by the copied state that the caller also gets, so the returned state and the zeroed
    // fix match even if the worker changes status meanwhile.
    if (*state < 1) memset(&fix, 0, sizeof fix);
    return fix;
}

int CGps::GetGPSInfoFloat(float* latitude, float* longitude, float* speed, char* north, char* east)
{
    int state;
    GPS_GPRMC fix = StateFix(&state);
    if (latitude != nullptr) *latitude = fix.latitude;
    if (longitude != nullptr) *longitude = fix.longitude;
    // State 1 may still carry a position, but a speed is reported only with a fix.
    if (speed != nullptr) *speed = state == 2 ? fix.speed : 0.0f;
    if (north != nullptr) *north = static_cast<char>(fix.north);
    if (east != nullptr) *east = static_cast<char>(fix.east);
    return state;
}

void CGps::GetGPSInfoFloatWGS84(float* latitude, float* longitude)
{
    int state;
    GPS_GPRMC fix = StateFix(&state);
    // Degrees with a decimal fraction, unlike the field form of GetGPSInfoFloat: 3723.2475 becomes
    // 37 + 23.2475 / 60, about 37.3875.
    if (latitude != nullptr) *latitude = fix.latitudeDegree;
    if (longitude != nullptr) *longitude = fix.longitudeDegree;
}

int CGps::GetGPSInfoInt(unsigned* latitude, unsigned* longitude, unsigned* speed)
{
    char north, east;
    return GetGPSInfoInt(latitude, longitude, speed, &north, &east);
}

int CGps::GetGPSInfoInt(unsigned* latitude, unsigned* longitude, unsigned* speed, char* north, char* east)
{
    int state;
    GPS_GPRMC fix = StateFix(&state);
    // The decimal point is gone from these digits, so the caller has to know how many decimals the
    // receiver sends.
    if (latitude != nullptr) *latitude = fix.latitudeDigits;
    if (longitude != nullptr) *longitude = fix.longitudeDigits;
    if (speed != nullptr) *speed = state == 2 ? fix.speedKmh : 0;
    if (north != nullptr) *north = static_cast<char>(fix.north);
    if (east != nullptr) *east = static_cast<char>(fix.east);
    return state;
}

int CGps::GetGPSIsNorth()
{
    // This and the next getters skip the state check. They still read 0 after a disconnect,
    // because Disconnected clears the stored fix.
    return GetGPSRMCInfo().north;
}

int CGps::GetGPSIsEast()
{
    return GetGPSRMCInfo().east;
}

float CGps::GetGPSAngle()
{
    return GetGPSRMCInfo().course;
}

int CGps::GetCurrentSpeed()
{
    return static_cast<int>(GetGPSRMCInfo().speedKmh);
}

int CGps::GetMaxSpeed()
{
    return static_cast<int>(maxSpeed);
}

void CGps::SetMaxSpeed(int value)
{
    // Only raises the maximum; zero, negative and smaller values are ignored. It returns to 0 when
    // the power is switched off.
    if (value > 0 && static_cast<uint32_t>(value) > maxSpeed) maxSpeed = static_cast<uint32_t>(value);
}

int CGps::GetRunningDistance()
{
    // Works as kilometres when the sum grows by the speed in km/h once a second: an hour at 60
    // adds 216000, and 216000 / 3600 is 60. Parts of a kilometre are cut off.
    return static_cast<int>(speedSum / 3600);
}

void CGps::SetRunningDistance(int value)
{
    // Adds to the sum and does not replace it, in the unit of the sum: a value of 3600 raises
    // GetRunningDistance by 1.
    speedSum += static_cast<uint32_t>(value);
}

void CGps::ClearRunningDistance()
{
    speedSum = 0;
}

int CGps::GpsSNR()
{
    if (status == 0) return 0;
    pthread_mutex_lock(&dataLock);
    int average = static_cast<int>(gsv.average);
    pthread_mutex_unlock(&dataLock);
    return average;
}

int CGps::GpsSNRInfo(int* count, int* average, int* max)
{
    // Gates all three values, so the numbers of the last satellite group do not outlive the
    // connection. Null pointers are skipped.
    int on = status != 0;
    pthread_mutex_lock(&dataLock);
    if (count != nullptr) *count = on ? static_cast<int>(gsv.counted) : 0;
    if (average != nullptr) *average = on ? static_cast<int>(gsv.average) : 0;
    if (max != nullptr) *max = on ? static_cast<int>(gsv.max) : 0;
    pthread_mutex_unlock(&dataLock);
    return 0;
}

void CGps::GetGPSSensitivity(GPS_SENSITIVITY* out)
{
    if (out == nullptr) return;
    int state = status;
    pthread_mutex_lock(&dataLock);
    if (state >= 1) {
        *out = snapshot;
    } else {
        memset(out, 0, sizeof *out);
    }
    pthread_mutex_unlock(&dataLock);
    // Gap and state are filled in after the copy, over whatever the snapshot holds. The gap is
    // therefore given even in state 0, where the rest is zero.
    out->receptionGap = ReceiveTmeGap();
    out->state = static_cast<uint8_t>(state);
}

void CGps::ConvertRMCTime2TM(const GPS_GPRMC* rmc, struct tm* t)
{
    if (rmc == nullptr || t == nullptr) return;
    t->tm_sec = rmc->second;
    t->tm_min = rmc->minute;
    t->tm_hour = rmc->hour;
    t->tm_mday = rmc->day;
    // struct tm counts months from 0 and years from 1900, so month 5 of year 24 becomes 4 and 124,
    // that is May 2024. Weekday, day of the year and the daylight flag are left as the caller set
    // them.
    t->tm_mon = rmc->month - 1;
    t->tm_year = rmc->year + 100;
    DrvDebug(0, "ConvertRMCTime2TM - %04d/%02d/%02d-%02d:%02d:%02d\n", 2000 + rmc->year, rmc->month, rmc->day, rmc->hour,
             rmc->minute, rmc->second);
}

void CGps::GetGPSTime(struct tm* t)
{
    if (t == nullptr) return;
    // There is no check for a fix: a cleared record gives month -1 and day 0, so the caller should
    // look at the state first.
    GPS_GPRMC fix = GetGPSRMCInfo();
    t->tm_sec = fix.second;
    t->tm_min = fix.minute;
    t->tm_hour = fix.hour;
    t->tm_mday = fix.day;
    t->tm_mon = fix.month - 1;
    t->tm_year = fix.year + 100;
    DrvDebug(0, "GetGPSTime - %04d/%02d/%02d-%02d:%02d:%02d\n", 2000 + fix.year, fix.month, fix.day, fix.hour,
             fix.minute, fix.second);
}

int CGps::DisonnectTme()
{
    return disconnectTime;
}

int CGps::ReceiveTme()
{
    return receiveTime;
}

int CGps::ReceiveTmeGap()
{
    // Each time is read once, so the log line and the result use the same pair.
    int receive = receiveTime, disconnect = disconnectTime;
    DrvDebug(0, "ReceiveTime:%d, DisconnectTime:%d\n", receive, disconnect);
    // Lost at second 100 and received again at 130 gives 30. After a new loss at 200 the
    // difference is negative and the result is 0 until the next fix.
    return receive - disconnect > 0 ? receive - disconnect : 0;
}
