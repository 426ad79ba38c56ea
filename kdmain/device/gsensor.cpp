/*
 * Detects which accelerometer answers on the I2C bus, samples it from a worker thread and reports
 * shaking to the UI. The constructor starts the worker; Thread paces Cycle, which reads a sample,
 * keeps a sliding window and leaves the spread of each axis for Trigger to judge. In park mode
 * with the V2 switch on, the samples also go in batches to AI_Processing, whose events become a
 * second UI message. SetRecordMode supplies the trigger limits and turns events on. Probing,
 * reading, sleep and wake share one bus object under i2cMutex.
 */
#include "gsensor.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "app_message.h"
#include "debug_print.h"
#include "i2c.h"
#include "park_analysis.h"
#include "settings_getters.h"

#define GSENSOR_PERIOD 10
#define GSENSOR_PROBE_RETRY_MS 500
#define GSENSOR_HOLD_SEC 3
#define GSENSOR_RESET_READS 10
#define GSENSOR_WRITE_TRIES 5

#define GSENSOR_EVENT_COLOR "\033[1m\033[31m"
#define GSENSOR_COLOR_END "\033[0m"
#define GSENSOR_DASHES "------------------------------------------------------------\n"

// Init hands this flag to WorkerStart, so SetHandStepped has to be called before an object is
// constructed to affect the worker that its constructor starts.
static int gsensorHandStepped = 0;

static const GSENSOR_SETTINGS gsensorBoardSettings = {GetGSesorSensitivityValue, GetDriveModeValue};
static const GSENSOR_SETTINGS* gsensorSettings = &gsensorBoardSettings;

void CGsensor::SetHandStepped(int on)
{
    gsensorHandStepped = on;
}

// Keeps the pointer, not a copy, so the caller's structure must outlive its use here. Null goes
// back to the board's own getters.
void CGsensor::SetSettings(const GSENSOR_SETTINGS* settings)
{
    gsensorSettings = settings != nullptr ? settings : &gsensorBoardSettings;
}

/* The chips, in probe order */

enum {
    GSENSOR_WAKE_NONE = 0,
    GSENSOR_WAKE_BMA253,
    GSENSOR_WAKE_DA280,
    GSENSOR_WAKE_MC3416P,
};

// One row tells ProbeChip where a chip answers, which identity byte it must return, how to reset
// it and which register pairs to write afterwards, in order. Rows may share a chipType, as the two
// DA280 rows do with different addresses and offsets.
typedef struct {
    const char* name;
    unsigned address;
    int chipType;
    unsigned char idReg;
    unsigned char idValue;
    int resetReg;              // soft reset command, -1 for none
    unsigned char resetValue;
    const unsigned char (*setup)[2];
    int setupCount;
    int checkedWrites;         // set-up write failures are logged
    int wake;                  // wake routine run after the set-up
    // Raw counts that SetRecordMode adds to the limits: 37 is about 0.14 g at 256 counts per g.
    int offsetDrive;           // DA280 trigger offsets
    int offsetPark;
    const char* detected;
} GSENSOR_PROBE;

static const unsigned char adxl345Setup[][2] = {{0x1E, 0x00}, {0x1F, 0x00}, {0x20, 0x00}, {0x2C, 0x0A},
                                                {0x2D, 0x00}, {0x31, 0x00}, {0x2D, 0x08}};
static const unsigned char bmaSetup[][2] = {{0x0F, 0x03}, {0x10, 0x0A}, {0x11, 0x00}};
static const unsigned char da280Setup[][2] = {{0x0F, 0x00}, {0x11, 0x3C}, {0x10, 0x0A}};
static const unsigned char mc3416pSetup[][2] = {
    {0x07, 0x00}, {0x20, 0x09}, {0x08, 0x05}, {0x40, 0x50}, {0x41, 0x00}, {0x42, 0x01}, {0x43, 0x10}, {0x44, 0x00},
    {0x45, 0x01}, {0x46, 0x88}, {0x47, 0x00}, {0x48, 0x10}, {0x49, 0x10}, {0x06, 0x00}, {0x09, 0x00}, {0x07, 0x01}};
static const unsigned char mxc6655Setup[][2] = {{0x0D, 0x00}};

// Fills the neighbouring fields setup and setupCount, so the count cannot drift from the table. It
// needs a real array; sizeof on a pointer would give a wrong count.
#define SETUP(table) table, static_cast<int>(sizeof(table) / sizeof(table[0]))

// Gsensor_Init stops at the first row that succeeds, so order matters. BMA253 and BMA250E share
// address 0x18 and differ by identity byte: a part that returns 0xF9 fails the BMA253 row, even
// after its soft reset, and is picked up later by the BMA250E row.
static const GSENSOR_PROBE gsensorProbe[] = {
    {"DA280S", 0x27, GSENSOR_CHIP_DA280, 0x01, 0x13, 0x00, 0x24, SETUP(da280Setup), 1, GSENSOR_WAKE_DA280, 0, 0,
     "DA280S is detected(Auto).\n"},
    {"BMA253", 0x18, GSENSOR_CHIP_BMA253, 0x00, 0xFA, 0x14, 0xB6, SETUP(bmaSetup), 0, GSENSOR_WAKE_BMA253, 0, 0,
     "BMA253 is detected(Auto).\n"},
    {"DA280", 0x26, GSENSOR_CHIP_DA280, 0x01, 0x13, 0x00, 0x24, SETUP(da280Setup), 1, GSENSOR_WAKE_DA280, 37, 25,
     "DA280 is detected(Auto).\n"},
    {"MC3416P", 0x4C, GSENSOR_CHIP_MC3416P, 0x18, 0xA0, -1, 0, SETUP(mc3416pSetup), 1, GSENSOR_WAKE_MC3416P, 0, 0,
     "MC3416P is detected(Auto).\n"},
    {"MXC6655XA", 0x15, GSENSOR_CHIP_MXC6655XA, 0x0F, 0x05, -1, 0, SETUP(mxc6655Setup), 1, GSENSOR_WAKE_NONE, 0, 0,
     "XC6655XA is detected(Auto).\n"},
    {"BMA250E", 0x18, GSENSOR_CHIP_BMA250E, 0x00, 0xF9, -1, 0, SETUP(bmaSetup), 0, GSENSOR_WAKE_NONE, 0, 0,
     "BMA250E is detected(Auto).\n"},
    {"ADXL345", 0x53, GSENSOR_CHIP_ADXL345, 0x00, 0xE5, -1, 0, SETUP(adxl345Setup), 0, GSENSOR_WAKE_NONE, 0, 0,
     "ADXL345 is detected(Auto).\n"},
};

#define GSENSOR_PROBE_COUNT (static_cast<int>(sizeof(gsensorProbe) / sizeof(gsensorProbe[0])))

// Analysis notice forced by the service menu: kind byte, level, confidence, strength value.
static const int gsensorForced[6][4] = {
    {1, 1, 50, 30}, {2, 2, 60, 70}, {3, 3, 70, 100}, {4, 3, 10, 100}, {1, 2, 10, 70}, {6, 3, 10, 100}};

/* Construction and the worker */

CGsensor::CGsensor(int id, const char* name)
{
    DriverSetup(id, name, "BB_DEBUG_GSENSOR");
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&i2cMutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    chipType = GSENSOR_CHIP_NONE;
    recordMode = 0;
    eventsOn = 0;
    triggerX = triggerY = triggerZ = 0;
    direction = 1;
    da280OffsetDrive = da280OffsetPark = 0;
    sense = 0;
    analysisResetPending = 1;
    forcedKind = 0;
    memset(batch, 0, sizeof(batch));
    batchCount = 0;
    aiV2Enable = 0;
    aiV1Enable = 0;
    i2c = nullptr;
    memset(&current, 0, sizeof(current));
    gapX = gapY = gapZ = 0;
    memset(window, 0, sizeof(window));
    currentX = currentY = currentZ = 0.0f;
    logOn = 0;
    logDrv = nullptr;
    mountingAngle = 0;
    gpsSpeed = 0;
    carType = 0;
    windowCount = 0;
    windowState = 0;
    windowResetPending = 0;
    firstTriggerSeen = 0;
    holdDeadlineSec = 0;
    DriverCreated();
    // Starts the worker, so it comes last: the new thread uses the mutex and the fields set above.
    CGsensor::Init();
}

CGsensor::~CGsensor()
{
    DrvDebug(2, "~%s\n", GetName());
    // The worker has to end before the bus object and the mutex are destroyed, since its cycle
    // uses both.
    WorkerStop();
    if (threadStarted) {   // stopped by Stop(), which does not wait for the worker
        pthread_join(thread, nullptr);
        threadStarted = 0;
    }
    pthread_mutex_lock(&i2cMutex);
    delete i2c;
    i2c = nullptr;
    pthread_mutex_unlock(&i2cMutex);
    pthread_mutex_destroy(&i2cMutex);
}

void CGsensor::Init()
{
    WorkerStart(GSENSOR_PERIOD, ThreadMain, gsensorHandStepped != 0);
}

void* CGsensor::ThreadMain(void* arg)
{
    static_cast<CGsensor*>(arg)->Thread();
    return nullptr;
}

// Only clears the flags. The worker notices after its current sleep or cycle and ends by itself;
// the destructor joins it.
void CGsensor::Stop()
{
    if (!running) return;
    running = 0;
    enabled = 0;
    DrvDebug(2, "thread - Stop\n");
}

void CGsensor::ThreadStart()
{
    analysisResetPending = 1;
    // Failure does not end the thread: chipType stays GSENSOR_CHIP_NONE and Cycle probes again.
    int found = Gsensor_Init();
    DrvDebug(0, "start Thread(init:%d)\n", found);
    memset(window, 0, sizeof(window));
    windowCount = 0;
    windowState = 0;
    gapX = gapY = gapZ = 0;
    currentX = currentY = currentZ = 0.0f;
    mountingAngle = 0;
}

// Cycles are paced from the start of the previous one on the monotonic clock.
void CGsensor::Thread()
{
    ThreadStart();
    int64_t last = ClockMSec();
    while (running) {
        int64_t now = ClockMSec();
        int wait;
        if (last > now) {
            wait = period;
        } else {
            // The time already spent comes off the period: with a period of 10 and a cycle that
            // took 3 ms, 10 - 1 - 3 leaves 6. An overlong cycle still sleeps 1 ms, so the loop
            // does not spin.
            wait = period - 1 - static_cast<int>(now - last);
            if (wait < 1) wait = 1;
        }
        Sleep(wait);
        // Stop may have been called during the sleep; without this test one more cycle would run.
        if (!running) break;
        last = ClockMSec();
        int pause = Cycle(last);
        if (pause > 0) Sleep(pause);
    }
    DrvDebug(2, "end Thread\n");
}

// One worker step: probe while no chip is known, otherwise read, publish the g values, update the
// window and judge it. Returns extra milliseconds for Thread to sleep, nonzero only after a
// repeated probe.
int CGsensor::Cycle(int64_t nowMs)
{
    if (chipType == GSENSOR_CHIP_NONE) {
        int found = Gsensor_Init();
        DrvDebug(-1, "Gsensor Init Retry...(init:%d)\n", found);
        return GSENSOR_PROBE_RETRY_MS;
    }
    ACC sample;
    if (!Gsensor_Read(&sample)) return 0;
    current = sample;
    ACC_GVALUE g;
    MakeGValue(sample, &g);
    currentX = g.x;
    currentY = g.y;
    currentZ = g.z;
    if (recordMode != 1) mountingAngle = 90;

    // exchange reads and clears the request in one step, so one set by another thread at this
    // moment is not lost. Emptying the window while disabled keeps old samples from mixing with
    // new ones later.
    if (windowResetPending.exchange(0) != 0 || !enabled) {
        windowCount = 0;
        windowState = 0;
    }
    if (!enabled) return 0;

    // windowCount is the next slot to write. The first GSENSOR_WINDOW samples only fill the array;
    // the next one wraps to slot 0 and moves windowState off 0, and from then on each cycle is
    // judged over the latest GSENSOR_WINDOW samples.
    if (windowCount < GSENSOR_WINDOW) {
        window[windowCount++] = sample;
        if (windowState == 0) return 0;   // nothing is judged before the window filled once
    } else {
        window[0] = sample;
        windowCount = 1;
        windowState = windowState == 0 ? 1 : 2;
    }

    // Readings are signed 10-bit values, -512 to 511, so the first sample replaces or equals these
    // start values. An axis with extremes of -20 and 45 gets a gap of 65; a steady pull such as
    // gravity cancels out.
    int minX = 512, minY = 512, minZ = 512;
    int maxX = -512, maxY = -512, maxZ = -512;
    for (int i = 0; i < GSENSOR_WINDOW; i++) {
        const ACC& s = window[i];
        if (s.x < minX) minX = s.x;
        if (s.y < minY) minY = s.y;
        if (s.z < minZ) minZ = s.z;
        if (s.x > maxX) maxX = s.x;
        if (s.y > maxY) maxY = s.y;
        if (s.z > maxZ) maxZ = s.z;
    }
    gapX = maxX - minX < 0 ? minX - maxX : maxX - minX;
    gapY = maxY - minY < 0 ? minY - maxY : maxY - minY;
    gapZ = maxZ - minZ < 0 ? minZ - maxZ : maxZ - minZ;
    if (debugLevel >= 3)
        DrvDebug(3, "MIN=x:%d, y:%d, z:%d, MAX=x:%d, y:%d, z:%d, GAP=x:%d, y:%d, z:%d(G=x:%+5f, y:%+5f, z:%+5f). DIR:%d\n",
                 minX, minY, minZ, maxX, maxY, maxZ, gapX, gapY, gapZ, g.x, g.y, g.z, direction);

    if (eventsOn <= 0) return 0;
    Trigger(nowMs);
    if (recordMode == 1 && aiV2Enable > 0) {
        ParkAnalysis();
    } else {
        // Leaving park mode or switching V2 off drops the partial batch and asks for AI_Reset, so
        // a later run does not continue with stale samples.
        analysisResetPending = 1;
        batchCount = 0;
    }
    return 0;
}

// One knock keeps an axis over for up to a second; the hold of 2-3 whole
// seconds keeps it to one event, while a shaking repeats every 3 s.
void CGsensor::Trigger(int64_t nowMs)
{
    // The limits are raw counts compared with the spread, not with the reading itself. Reaching
    // the limit is enough, and one axis alone raises the event.
    int overX = gapX >= triggerX;
    int overY = gapY >= triggerY;
    int overZ = gapZ >= triggerZ;
    // One quiet cycle rearms the trigger, so the next knock counts as a first event even if the
    // old hold has not run out.
    if (!overX && !overY && !overZ) {
        firstTriggerSeen = 0;
        return;
    }
    char text[16];
    snprintf(text, sizeof(text), "Trig %s%s%s", overX ? "X" : "-", overY ? "Y" : "-", overZ ? "Z" : "-");
    // Whole seconds make the hold vary: a first event at 10.9 s sets the deadline to 13, reached
    // after 2.1 s, while one at 10.0 s waits the full 3.
    int64_t nowSec = nowMs / 1000;
    float gx = currentX, gy = currentY, gz = currentZ;
    if (!firstTriggerSeen) {
        DrvDebug(-1, KD_COLOR_RED GSENSOR_DASHES KD_COLOR_END);
        DrvDebug(-1, GSENSOR_EVENT_COLOR "[EVENT] First(%s) : x:%d,y:%d,z:%d(x:%1.2f,y:%1.2f,z:%1.2f)\n" GSENSOR_COLOR_END,
                 text, gapX, gapY, gapZ, gx, gy, gz);
        DrvDebug(-1, KD_COLOR_RED GSENSOR_DASHES KD_COLOR_END);
        holdDeadlineSec = nowSec + GSENSOR_HOLD_SEC;
        firstTriggerSeen = 1;
        AppUiCommand(APP_MSG_ID_UI_GSENSOR);
    } else if (nowSec < holdDeadlineSec) {
        DrvDebug(4, "[EVENT] Cancel(%s) : x:%d,y:%d,z:%d(x:%1.2f,y:%1.2f,z:%1.2f)\n", text, gapX, gapY, gapZ, gx, gy,
                 gz);
    } else {
        DrvDebug(-1, GSENSOR_DASHES);
        holdDeadlineSec = nowSec + GSENSOR_HOLD_SEC;
        DrvDebug(-1, "[EVENT] Repeat(%s) : x:%d,y:%d,z:%d(x:%1.2f,y:%1.2f,z:%1.2f)\n", text, gapX, gapY, gapZ, gx, gy,
                 gz);
        DrvDebug(-1, GSENSOR_DASHES);
        AppUiCommand(APP_MSG_ID_UI_GSENSOR);
    }
}

// Batches of 10 samples go to the analysis; its result (or a forced notice) becomes 312.
void CGsensor::ParkAnalysis()
{
    int result = -1;
    signed char notice[AI_NOTICE_SIZE];
    // This cycle only resets the analysis; the current sample is not batched.
    if (analysisResetPending) {
        AI_Reset();
    } else if (batchCount < GSENSOR_BATCH) {
        batch[batchCount][0] = static_cast<float>(current.x);
        batch[batchCount][1] = static_cast<float>(current.y);
        batch[batchCount][2] = static_cast<float>(current.z);
        batchCount++;
    } else {
        // The batch is already full when the current sample arrives, so it is analysed first and
        // the sample then opens the next batch. The notice is copied at once and used only when
        // result reports an event.
        result = AI_Processing(batch, chipType == GSENSOR_CHIP_BMA253 ? 1 : 2);
        memcpy(notice, AI_Notice, sizeof(notice));
        batch[0][0] = static_cast<float>(current.x);
        batch[0][1] = static_cast<float>(current.y);
        batch[0][2] = static_cast<float>(current.z);
        batchCount = 1;
    }
    analysisResetPending = 0;

    // Taken once, and sent in place of this cycle's real result. A request waits until this method
    // runs, which needs events on, park mode and the V2 switch.
    int forced = forcedKind.exchange(0);
    if (forced > 0) {
        // Kinds 1 to 6 pick rows 0 to 5, and larger ones use the last row. Kind 2 sends direction
        // 2, strength 2, confidence 60 and value 70.
        const int* row = gsensorForced[forced > 6 ? 5 : forced - 1];
        DrvDebug(-1, "AI fourceGen ai_dir:%d, ai_conf:%d, ai_strength:%d\n", row[0], row[2], row[1]);
        AppUiCatM1GPSCommand(APP_MSG_ID_UI_GSENSOR_IMPROVE, 5, row[0], row[1], row[2], row[3], "");
        return;
    }
    if (result != AI_STAGE_EVENT) return;
    int level = notice[AI_NOTICE_LEVEL];
    // Levels 2, 3 and 4 are sent as 1, 2 and 3; other levels go out as 0.
    int strength = level == 2 ? 1 : (level == 3 ? 2 : (level == 4 ? 3 : 0));
    AppUiCatM1GPSCommand(APP_MSG_ID_UI_GSENSOR_IMPROVE, 5, notice[AI_NOTICE_DIRECTION], strength,
                         notice[AI_NOTICE_CONFIDENCE], notice[AI_NOTICE_STRENGTH], "");
}

/* Record mode and sensitivity */

void CGsensor::SetRecordMode(int mode)
{
    // The limits are worked out for the chip known at this moment. Before detection that is
    // GSENSOR_CHIP_NONE, so a call made then adds no DA280 offsets and has to be repeated once the
    // chip is found.
    recordMode = mode;
    int chip = chipType;
    int x = 0, y = 0, z = 0;
    sense = gsensorSettings->sensitivity(mode, chip, &x, &y, &z);
    int on = 1;
    // A zero on one axis switches events off for all three. With events on, a zero limit would be
    // reached by every gap, even that of a device at rest.
    if (x == 0 || y == 0 || z == 0) on = 0;
    if (mode == 0 && gsensorSettings->driveMode(1) == 0) on = 0;
    if (!on) {
        DrvDebug(0, "+++++++++++++++++++++\n");
        DrvDebug(0, "Gsensor Event Disable\n");
        DrvDebug(0, "+++++++++++++++++++++\n");
        x = y = z = 0;
    }
    DrvDebug(0, "Gsensor Record Mode Set - record:%s, sense:%d, sensitivity:%d, triggerX:%d, triggerY:%d, triggerZ:%d\n",
             mode == 0 ? "DRIVE" : "PARK", sense, on, x, y, z);
    // A drive limit of 60 becomes 97 on the DA280 at 0x26, whose drive offset is 37; the row at
    // 0x27 has offsets of 0.
    if (on && chip == GSENSOR_CHIP_DA280) {
        int offset = mode == 0 ? da280OffsetDrive : da280OffsetPark;
        if (x > 0) x += offset;
        if (y > 0) y += offset;
        if (z > 0) z += offset;
        DrvDebug(0,
                 "DA280 Gsensor New Record Mode Set - record:%s, sense:%d, sensitivity:%d, triggerX:%d, triggerY:%d, "
                 "triggerZ:%d\n",
                 mode == 0 ? "DRIVE" : "PARK", sense, on, x, y, z);
    }
    triggerX = x;
    triggerY = y;
    triggerZ = z;
    eventsOn = on;
}

int CGsensor::GetRecordMode()
{
    return recordMode;
}

int CGsensor::GetChipType()
{
    return chipType;
}

// Gives the limits in force, DA280 offsets included, not the measured gaps. A null pointer skips
// that axis.
void CGsensor::GetTriggerGap(int* x, int* y, int* z)
{
    if (x != nullptr) *x = triggerX;
    if (y != nullptr) *y = triggerY;
    if (z != nullptr) *z = triggerZ;
}

int CGsensor::IsEventOn()
{
    return eventsOn;
}

/* The bus */

void CGsensor::NewBusObject(unsigned address)
{
    // The address is fixed when a CI2C object is made, so each probe needs a new one. The caller
    // holds i2cMutex, because a read on another thread could otherwise use the deleted object.
    delete i2c;
    i2c = new CI2C(GSENSOR_BUS, address);
}

// 1 written, 0 failed.
int CGsensor::ChipWrite(unsigned char reg, unsigned char value)
{
    if (i2c == nullptr) return 0;
    return i2c->Write(reg, &value, 1) == 0 ? 1 : 0;
}

// The try (1..tries) on which the write went through, or 0.
int CGsensor::ChipWriteRetry(unsigned char reg, unsigned char value, int tries)
{
    for (int i = 1; i <= tries; i++)
        if (ChipWrite(reg, value)) return i;
    return 0;
}

// 1 read, 0 failed.
int CGsensor::ChipRead(unsigned char reg, unsigned char* buf, unsigned len)
{
    if (i2c == nullptr) return 0;
    return i2c->Read(reg, buf, len) == 0 ? 1 : 0;
}

// A failed reset write is only logged. The identity byte decides: it is read up to ten times until
// it matches, which gives the chip some time to come back. The row must have a resetReg of 0 or
// more.
int CGsensor::SoftReset(int order)
{
    const GSENSOR_PROBE& chip = gsensorProbe[order];
    const char* chipName = chip.name;
    unsigned char reg = static_cast<unsigned char>(chip.resetReg);
    unsigned char value = chip.resetValue;
    if (ChipWrite(reg, value)) {
        DrvDebug(0, "%s. softreset. reg:%x, data:%x.\n", chipName, reg, value);
    } else {
        DrvDebug(-1, "%s. softreset error. reg:%x, data:%x.\n", chipName, reg, value);
    }
    unsigned char id = 0;
    for (int miss = 0; miss < GSENSOR_RESET_READS; miss++) {
        if (ChipRead(chip.idReg, &id, 1) && id == chip.idValue) {
            DrvDebug(0, "%s softreset ok(%d)\n", chipName, miss);
            return 1;
        }
    }
    DrvDebug(-1, "%s softreset finally fail(%d). data:%x\n", chipName, GSENSOR_RESET_READS, id);
    return 0;
}

// One chip routine of the probe: 1 when the chip answered and was set up.
int CGsensor::ProbeChip(int order)
{
    // The lock covers the whole sequence, so no locked read falls into a half-finished set-up. On
    // failure the bus object stays bound to this row's address until the next probe replaces it.
    const GSENSOR_PROBE& chip = gsensorProbe[order];
    pthread_mutex_lock(&i2cMutex);
    NewBusObject(chip.address);
    unsigned char id = 0;
    if (!ChipRead(chip.idReg, &id, 1)) {
        DrvDebug(-1, "%s(%s bus) ID read fail - %x\n", chip.name, GSENSOR_BUS, id);
        pthread_mutex_unlock(&i2cMutex);
        return 0;
    }
    if (id != chip.idValue) {
        DrvDebug(-1, "%s(%s bus) ID fail - %x\n", chip.name, GSENSOR_BUS, id);
        if (chip.chipType != GSENSOR_CHIP_BMA253) {   // the BMA253 may answer only after a reset
            pthread_mutex_unlock(&i2cMutex);
            return 0;
        }
    }
    DrvDebug(0, "%s(%s bus) ID - %x\n", chip.name, GSENSOR_BUS, id);
    if (chip.resetReg >= 0 && !SoftReset(order)) {
        pthread_mutex_unlock(&i2cMutex);
        return 0;
    }
    // A failed write does not fail the probe; it is logged for rows with checkedWrites and passed
    // over for the others.
    for (int i = 0; i < chip.setupCount; i++) {
        unsigned char reg = chip.setup[i][0];
        unsigned char value = chip.setup[i][1];
        if (!ChipWrite(reg, value) && chip.checkedWrites)
            DrvDebug(-1, "%s. write error. reg:%x, data:%d.\n", chip.name, reg, value);
    }
    // Stored here because both DA280 rows yield the same chipType, so SetRecordMode could not tell
    // their offsets apart later.
    if (chip.chipType == GSENSOR_CHIP_DA280) {
        da280OffsetDrive = chip.offsetDrive;
        da280OffsetPark = chip.offsetPark;
    }
    // The wake routines take no lock themselves and rely on the one held here.
    switch (chip.wake) {
    case GSENSOR_WAKE_BMA253: BMA253_Wakeup(); break;
    case GSENSOR_WAKE_DA280: DA280_Wakeup(); break;
    case GSENSOR_WAKE_MC3416P: MC3416P_Wakeup(); break;
    default: break;
    }
    pthread_mutex_unlock(&i2cMutex);
    return 1;
}

int CGsensor::Gsensor_Init()
{
    for (int order = 0; order < GSENSOR_PROBE_COUNT; order++) {
        if (ProbeChip(order)) {
            chipType = gsensorProbe[order].chipType;
            DrvDebug(0, "%s", gsensorProbe[order].detected);
            return 1;
        }
    }
    DrvDebug(-1, "[Error] Gsensor device is unknown. What???\n");
    return 0;
}

static int GsensorSigned10(unsigned value)
{
    value &= 0x3FF;
    // Bit 9 is the sign: 0x1FF is 511, 0x200 is -512 and 0x3FF is -1.
    return (value & 0x200) ? static_cast<int>(value) - 1024 : static_cast<int>(value);
}

// Reads the axes in one transfer and brings each chip's layout to signed 10-bit x, y and z. On an
// unknown chip or a bus failure it returns 0 and leaves sample untouched.
int CGsensor::Gsensor_Read(ACC* sample)
{
    unsigned char raw[7] = {0, 0, 0, 0, 0, 0, 0};
    unsigned start;
    unsigned length;
    const char* chipName;
    int type = chipType;
    switch (type) {
    case GSENSOR_CHIP_ADXL345: start = 0x32; length = 6; chipName = "ADXL345"; break;
    case GSENSOR_CHIP_BMA250E: start = 0x02; length = 6; chipName = "BMA250E"; break;
    case GSENSOR_CHIP_BMA253: start = 0x02; length = 6; chipName = "BMA253"; break;
    case GSENSOR_CHIP_DA280: start = 0x02; length = 6; chipName = "DA280"; break;
    case GSENSOR_CHIP_MC3416P: start = 0x0D; length = 7; chipName = "MC3416P"; break;
    case GSENSOR_CHIP_MXC6655XA: start = 0x03; length = 7; chipName = "MXC6655XA"; break;
    default: return 0;
    }
    pthread_mutex_lock(&i2cMutex);
    int read = ChipRead(static_cast<unsigned char>(start), raw, length);
    pthread_mutex_unlock(&i2cMutex);
    if (!read) return 0;

    unsigned axis[3];   // chip X, Y, Z as 10-bit values
    for (int a = 0; a < 3; a++) {
        unsigned first = raw[2 * a];
        unsigned second = raw[2 * a + 1];
        switch (type) {
        // Right-aligned: the second byte adds just its two lowest bits, so 0xF0 and 0x03 give
        // 0x3F0, which is -16.
        case GSENSOR_CHIP_ADXL345: axis[a] = first | ((second << 8) & 0x300); break;
        // Low byte first, with the two lowest bits of the value at its top: bytes 0x40 and 0x10
        // give 1 + 64 = 65. The DA280 and MC3416P lines reach the same value by shifting a wider
        // number down.
        case GSENSOR_CHIP_BMA250E:
        case GSENSOR_CHIP_BMA253: axis[a] = (first >> 6) | (second << 2); break;
        case GSENSOR_CHIP_DA280: axis[a] = ((second << 6) | (first >> 2)) >> 4; break;
        case GSENSOR_CHIP_MC3416P: axis[a] = ((second << 8) | first) >> 6; break;
        default: axis[a] = ((first << 8) | second) >> 6; break;   // high byte first
        }
    }
    int value[3] = {GsensorSigned10(axis[0]), GsensorSigned10(axis[1]), GsensorSigned10(axis[2])};
    // The chip's axes are reordered here, and triggers, g values and analysis all work with the
    // result. A new chip needs its own case if the default rotation does not fit it.
    switch (type) {
    case GSENSOR_CHIP_DA280:
        sample->x = value[2];
        sample->y = value[1];
        sample->z = value[0];
        break;
    case GSENSOR_CHIP_MXC6655XA:
        sample->x = value[0];
        sample->y = value[1];
        sample->z = value[2];
        break;
    default:
        sample->x = value[2];
        sample->y = value[0];
        sample->z = value[1];
        break;
    }
    if (debugLevel >= 4) {
        if (type == GSENSOR_CHIP_MXC6655XA) {
            DrvDebug(4, "MXC6655XA return - x:%d, y:%d, z:%d tmp(%d)\n", sample->x, sample->y, sample->z, raw[6]);
        } else if (type == GSENSOR_CHIP_MC3416P) {
            DrvDebug(4, "MC3416P read raw - %02x %02x %02x %02x %02x %02x \n", raw[0], raw[1], raw[2], raw[3], raw[4],
                     raw[5]);
            DrvDebug(4, "MC3416P read1 - x:%d(%04x), y:%d(%04x), z:%d(%04x)\n", axis[0], axis[0], axis[1], axis[1],
                     axis[2], axis[2]);
            DrvDebug(4, "MC3416P read2 - x:%d(%04x), y:%d(%04x), z:%d(%04x)\n", value[0], value[0] & 0xFFFF, value[1],
                     value[1] & 0xFFFF, value[2], value[2] & 0xFFFF);
            DrvDebug(4, "MC3416P return - x:%d, y:%d, z:%d \n", sample->x, sample->y, sample->z);
        } else {
            DrvDebug(4, "%s read raw - %02x %02x %02x %02x %02x %02x\n", chipName, raw[0], raw[1], raw[2], raw[3],
                     raw[4], raw[5]);
            DrvDebug(4, "%s read1 - x:%d(%04x), y:%d(%04x), z:%d(%04x)\n", chipName, axis[0], axis[0], axis[1], axis[1],
                     axis[2], axis[2]);
            DrvDebug(4, "%s read2 - x:%d(%04x), y:%d(%04x), z:%d(%04x)\n", chipName, value[0], value[0] & 0xFFFF,
                     value[1], value[1] & 0xFFFF, value[2], value[2] & 0xFFFF);
            DrvDebug(4, "%s_Read return - x:%d, y:%d, z:%d\n", chipName, sample->x, sample->y, sample->z);
        }
    }
    return 1;
}

// 256 counts make 1 g whatever the chip, so a reading of 128 is 0.5 g.
void CGsensor::MakeGValue(ACC sample, ACC_GVALUE* g)
{
    g->x = static_cast<float>(sample.x) * (1.0f / 256.0f);
    g->y = static_cast<float>(sample.y) * (1.0f / 256.0f);
    g->z = static_cast<float>(sample.z) * (1.0f / 256.0f);
    if (debugLevel >= 4) DrvDebug(4, "MakeGValue - x:%f, y:%f, z:%f\n", g->x, g->y, g->z);
}

int CGsensor::GetGValueFloat(float* x, float* y, float* z)
{
    if (x != nullptr) *x = currentX;
    if (y != nullptr) *y = currentY;
    if (z != nullptr) *z = currentZ;
    return 1;
}

// Hundredths of a g, cut toward zero: a raw 33 is about 0.129 g and comes out as 12.
int CGsensor::GetGValueInt(int* x, int* y, int* z)
{
    if (x != nullptr) *x = static_cast<int>(currentX * 100.0f);
    if (y != nullptr) *y = static_cast<int>(currentY * 100.0f);
    if (z != nullptr) *z = static_cast<int>(currentZ * 100.0f);
    return 1;
}

/* Wake-on-motion */

int CGsensor::Gsensor_Sleep()
{
    // Prepares the chip for wake-on-motion; types without a case are left as they are. The lock is
    // held throughout so that the worker's reads do not fall between the writes. Each path returns
    // 0, so the result tells nothing about success.
    pthread_mutex_lock(&i2cMutex);
    if (i2c == nullptr) {
        pthread_mutex_unlock(&i2cMutex);
        return 0;
    }
    switch (chipType) {
    case GSENSOR_CHIP_BMA253: {
        static const unsigned char first[][2] = {{0x16, 0x00}, {0x17, 0x00}, {0x18, 0x00}, {0x21, 0x80},
                                                 {0x20, 0x02}, {0x25, 0x01}, {0x26, 0x90}, {0x1E, 0x02},
                                                 {0x19, 0x02}, {0x1A, 0x00}, {0x1B, 0x00}, {0x21, 0x00}};
        static const unsigned char second[][2] = {{0x16, 0x00}, {0x17, 0x07}, {0x18, 0x00}};
        // The first list leaves 0x16 to 0x18 at zero; 0x17 gets 0x07 only after the other settings
        // and a 10 ms pause. A write that fails all five tries does not stop the rest.
        for (const auto& w : first) ChipWriteRetry(w[0], w[1], GSENSOR_WRITE_TRIES);
        usleep(10 * 1000);
        for (const auto& w : second) ChipWriteRetry(w[0], w[1], GSENSOR_WRITE_TRIES);
        break;
    }
    case GSENSOR_CHIP_DA280: {
        static const unsigned char writes[][2] = {{0x20, 0x02}, {0x21, 0x00}, {0x16, 0x07}, {0x28, 0xA4}, {0x19, 0x04}};
        // Here the first failed write ends the sequence, with no retry.
        for (const auto& w : writes)
            if (!ChipWrite(w[0], w[1])) break;
        break;
    }
    case GSENSOR_CHIP_MC3416P: {
        static const unsigned char writes[][2] = {{0x06, 0x00}, {0x43, 0x10}, {0x44, 0x00}, {0x45, 0x01},
                                                  {0x09, 0x04}, {0x4A, 0x80}, {0x07, 0x01}, {0x06, 0x84}};
        DrvDebug(-1, "MC3416P_SleepSetting\n");
        for (const auto& w : writes) ChipWriteRetry(w[0], w[1], GSENSOR_WRITE_TRIES);
        break;
    }
    default: break;
    }
    pthread_mutex_unlock(&i2cMutex);
    return 0;
}

// Returns 1 only if the status read exactly 0x02. It is read before the writes, because they
// change the interrupt registers. The caller holds i2cMutex.
int CGsensor::BMA253_Wakeup()
{
    unsigned char status = 0;
    int read = 0;
    for (int i = 0; i < GSENSOR_WRITE_TRIES && !read; i++) read = ChipRead(0x09, &status, 1);
    int woken = 0;
    if (read) {
        DrvDebug(0, "BMA253 Wakeup 0x09:%x\n", status);
        woken = status == 0x02 ? 1 : 0;
    }
    static const unsigned char writes[][2] = {{0x21, 0x80}, {0x16, 0x00}, {0x17, 0x00}, {0x18, 0x00}, {0x20, 0x02}};
    for (const auto& w : writes) ChipWriteRetry(w[0], w[1], GSENSOR_WRITE_TRIES);
    return woken;
}

// Each step gets one try, and a failed write returns 0 even when the status was 0x04.
int CGsensor::DA280_Wakeup()
{
    unsigned char status = 0;
    if (!ChipRead(0x09, &status, 1)) return 0;
    DrvDebug(0, "DA280 Wakeup 0x09:%x\n", status);
    static const unsigned char writes[][2] = {{0x20, 0x80}, {0x20, 0x02}, {0x19, 0x00}, {0x19, 0x00}};
    for (const auto& w : writes)
        if (!ChipWrite(w[0], w[1])) return 0;
    return status == 0x04 ? 1 : 0;
}

// The status is read again after clearing the interrupt registers, at most five times.
int CGsensor::MC3416P_Wakeup()
{
    for (int round = 0; round < GSENSOR_WRITE_TRIES; round++) {
        unsigned char status = 0;
        if (ChipRead(0x14, &status, 1)) {
            DrvDebug(0, "MC3416P Wakeup 0x14:%x\n", status);
            return status == 0x04 ? 1 : 0;
        }
        ChipWriteRetry(0x06, 0x00, GSENSOR_WRITE_TRIES);
        int tries = ChipWriteRetry(0x09, 0x00, GSENSOR_WRITE_TRIES);
        // Another round follows only if this write went through within four tries. A failure, or
        // success on the fifth try, ends the attempt with 0.
        if (tries == 0 || tries == GSENSOR_WRITE_TRIES) return 0;
    }
    return 0;
}

// Takes the lock that the wake routines expect and passes on their verdict. A missing bus object
// or a chip without a wake routine gives 0.
int CGsensor::Gsensor_Wakeup()
{
    pthread_mutex_lock(&i2cMutex);
    int woken = 0;
    if (i2c != nullptr) {
        switch (chipType) {
        case GSENSOR_CHIP_BMA253: woken = BMA253_Wakeup(); break;
        case GSENSOR_CHIP_DA280: woken = DA280_Wakeup(); break;
        case GSENSOR_CHIP_MC3416P: woken = MC3416P_Wakeup(); break;
        default: break;
        }
    }
    pthread_mutex_unlock(&i2cMutex);
    return woken;
}

/* The analysis switches and the setup helper */

void CGsensor::SetAIV2Enable(int on)
{
    aiV2Enable = on;
    DrvDebug(-1, "SetAIV2Enable:%d\n", on);
}

void CGsensor::SetAIV1Enable(int on)
{
    aiV1Enable = on;
    DrvDebug(-1, "SetAIV1Enable:%d\n", on);
}

// Only stores the request; ParkAnalysis sends the notice. Kinds below 1 become 1, since 0 there
// means no request, and a second call before it is taken replaces the first.
void CGsensor::ForceAIGsensorEvent(int kind)
{
    forcedKind = kind < 1 ? 1 : kind;
    DrvDebug(0, "++++++++++++++++++++\n");
    DrvDebug(0, " Gen AI G-Event(%d) \n", kind < 1 ? 1 : kind);
    DrvDebug(0, "++++++++++++++++++++\n");
}

void CGsensor::SetLogDrv(CLog* log)
{
    logDrv = log;
}

void CGsensor::SetLog(int on)
{
    logOn = on;
}

// 0 after the thread starts, and 90 once a sample has been read outside park mode.
int16_t CGsensor::GetSetupHelpAngleDegree()
{
    return mountingAngle;
}

int CGsensor::SetSetupHelpGPSSpeed(int speed)
{
    gpsSpeed = speed;
    return speed;
}

int CGsensor::SetSetupHelpCarType(int type)
{
    carType = type;
    return type;
}

int CGsensor::GetSetupHelpDriveAngle()
{
    DrvDebug(0, "[SetupHelper] SetupHelpCheck=%d, carType=%d\n", 0, carType);
    return 0;
}

int CGsensor::InitSetupHelp()
{
    DrvDebug(0, "[SetupHelper] InitSetupValues skip\n");
    return 0;
}

/* Temperature of the Bosch parts */

int CGsensor::BMATemp(int* t)
{
    pthread_mutex_lock(&i2cMutex);
    if (i2c == nullptr) {
        pthread_mutex_unlock(&i2cMutex);
        return 0;
    }
    // The byte is signed, half a degree per step around 23, and fractions are cut: 10 gives 28, 7
    // gives 26, and 0xF6, which is -10, gives 18.
    unsigned char value = 0;
    ChipRead(0x08, &value, 1);
    pthread_mutex_unlock(&i2cMutex);
    *t = static_cast<int>(static_cast<signed char>(value) * 0.5 + 23);
    return 1;
}

int CGsensor::BMA253_Temp(int* t)
{
    return BMATemp(t);
}

int CGsensor::BMA250E_Temp(int* t)
{
    return BMATemp(t);
}

// Callers should test the return value, not the temperature: on another chip t is set to 0, which
// is also a possible reading, and the method returns 0.
int CGsensor::BMA253Temperature(int* t)
{
    if (chipType == GSENSOR_CHIP_BMA253) return BMA253_Temp(t);
    *t = 0;
    return 0;
}

int CGsensor::BMA250ETemperature(int* t)
{
    if (chipType == GSENSOR_CHIP_BMA250E) return BMA250E_Temp(t);
    *t = 0;
    return 0;
}

// Ready means that the probe found this chip; the bus is not touched.
int CGsensor::BMA253IsReady()
{
    return chipType == GSENSOR_CHIP_BMA253 ? 1 : 0;
}

int CGsensor::BMA250EIsReady()
{
    return chipType == GSENSOR_CHIP_BMA250E ? 1 : 0;
}

// Hands d back unchanged; sample is not looked at.
int CGsensor::CalcuDirection(ACC* sample, int d)
{
    return d;
}

int CGsensor::GetDirection()
{
    return direction;
}
