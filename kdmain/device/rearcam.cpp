// Rear cameras: power through the decoder's power node (or its GPIO line),
// and the monitoring thread of HD input 0, which tells the controller when a
// camera is plugged in (258), pulled out (259) or changes its width (260).
#include "rearcam.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app_message.h"
#include "bb_gpio.h"
#include "board.h"
#include "platform_util.h"

// The two waits below count down by the current period on each pass. At 100 the detect wait of
// 5000 lasts 50 passes; at the ready period of 300 the power-on wait of 8000 ends on the 27th pass
// (26 x 300 = 7800 leaves 200).
#define REARCAM_PERIOD 100
#define REARCAM_READY_PERIOD 300
#define REARCAM_DETECT_WAIT 5000
#define REARCAM_POWER_ON_WAIT 8000
#define REARCAM_RED "\033[1m\033[31m"
#define REARCAM_COLOR_END "\033[0m"

static int rearCamHandStepped = 0;

// Has to be called before a camera object is built: the constructor runs Init, which reads the
// flag to decide whether to create the monitoring thread. The flag is shared by all objects of the
// class.
void CRearCam::SetHandStepped(int on)
{
    rearCamHandStepped = on;
}

CRearCam::CRearCam(int id, const char* name)
{
    DriverSetup(id, name, "BB_DEBUG_REARCAM");
    enabled = 0;
    powered = 0;
    DriverCreated();
    // The mutex and the per-input state below must be ready before Init, because the thread
    // created there uses them at once.
    pthread_mutex_init(&lock, nullptr);
    for (int c = 0; c < REARCAM_INPUTS; c++) {
        connect[c] = 0;
        statusRaw[c] = 0;
        ready[c] = 0;
        detectWait[c] = 0;
        powerOnWait[c] = 0;
        resolution[c] = -1;
        detectedResolution[c] = -1;
        firstCheckDone[c] = 0;
        initStatus[c] = 0;
        initResolution[c] = -1;
        recheck[c] = 0;
        previous[c] = 0;
        counter[c] = 0;
    }
    powerGpio = nullptr;
    threadCount = 0;
    threadTotal = 0;
    detectSelect = 0;
    CRearCam::Init();
}

CRearCam::~CRearCam()
{
    DrvDebug(2, "~%s\n", GetName());
    // Exit comes first: its Power(false) may still need the GPIO line when the power node cannot
    // be opened, and the thread it stops may still take the lock.
    CRearCam::Exit();
    if (powerGpio != nullptr) bbGpioDeinit(powerGpio);
    powerGpio = nullptr;
    pthread_mutex_destroy(&lock);
}

void CRearCam::Init()
{
    powerGpio = bbGpioInit(REARCAM_POWER_GPIO);
    // High is written before the line is made an output, so the camera supply is not pulled low
    // while the line is being set up.
    bbGpioSetValue(powerGpio, 1);
    bbGpioDirection(powerGpio, 1, 1);
    if (ExistsFile(REARCAM_POWER_NODE) <= 0) DrvDebug(0, "There is no Rearcam power control path:%s\n", REARCAM_POWER_NODE);
    Power(true);
    // The running flag and period of the pattern; the thread is this class's own.
    WorkerStart(REARCAM_PERIOD, HD0ThreadMain, true);
    // Cleared only after Power(true), and before the thread exists, so the monitoring starts with
    // no check done and no recheck pending.
    for (int c = 0; c < REARCAM_INPUTS; c++) {
        firstCheckDone[c] = 0;
        recheck[c] = 0;
    }
    DrvDebug(0, "REAR1:%d, REAR2:%d, REAR3:%d, REAR4:%d,\n", 0, -1, -1, -1);
    if (rearCamHandStepped) return;
    // Only HD input 0 is watched; its thread is the pattern's worker.
    threadResult = pthread_create(&thread, nullptr, HD0ThreadMain, this);
    if (threadResult != 0) {
        DrvDebug(-1, "%dth thread - create error:%d(%s)\n", 0, threadResult, strerror(threadResult));
    } else {
        DrvDebug(0, "%dth thread - create ok : pid - %d, tid - %ld\n", 0, threadResult, static_cast<long>(thread));
        threadStarted = 1;
        threadCount++;
    }
    threadTotal = threadCount;
    DrvDebug(0, "Total RearCam Thread:%d\n", threadTotal);
}

void CRearCam::Exit()
{
    Power(false);
    WorkerStop();
    threadCount = 0;
}

/* Power */

void CRearCam::Power(bool on)
{
    // Only a repeated switch-on is ignored, so it does not restart the power-on wait of cameras
    // that are already running. Switching off is carried out every time.
    if (on && powered) {
        DrvDebug(0, ">>>>> rear camera already power on <<<<<\n");
        return;
    }
    // The decoder's node is preferred; the GPIO line is driven only when the node cannot be opened
    // for writing.
    FILE* node = fopen(BoardPath(REARCAM_POWER_NODE).c_str(), "wb");
    if (node != nullptr) {
        fputs(on ? "1" : "0", node);
        fclose(node);
    } else {
        bbGpioSetValue(powerGpio, on ? 1 : 0);
    }
    for (int c = 0; c < REARCAM_INPUTS; c++) {
        // Switching on makes each input sit out the wait before it is judged again. Switching off
        // cancels that wait and marks the check as done, so after an off and on cycle the
        // comparison in HDThreadPass needs a request from WakeupRecheck.
        powerOnWait[c] = on ? REARCAM_POWER_ON_WAIT : 0;
        if (!on) firstCheckDone[c] = 1;
    }
    DrvDebug(0, on ? "<<<<< REAR CAMERA POWER ON >>>>>\n" : "<<<<< REAR CAMERA POWER OFF >>>>>\n");
    powered = on ? 1 : 0;
}

int CRearCam::IsPower()
{
    return powered;
}

// Only leaves a request for each input. It is used up when the next power-on wait of that input
// ends; the call itself starts neither a wait nor a reading.
int CRearCam::WakeupRecheck()
{
    for (int c = 0; c < REARCAM_INPUTS; c++) recheck[c] = 1;
    return 0;
}

/* Getters and setters */

static int RearCamInput(int input)
{
    return input >= 0 && input < REARCAM_INPUTS;
}

// An input out of range reads as not connected, here and in the getters for ready and raw status;
// the width getters return -1 instead.
int CRearCam::IsConnect(int input)
{
    return RearCamInput(input) ? connect[input].load() : 0;
}

int CRearCam::GetReady(int input)
{
    return RearCamInput(input) ? ready[input].load() : 0;
}

// Input 0 alone decides, as it is the only one Init starts a thread for.
int CRearCam::GetAllReady()
{
    return ready[0];
}

int CRearCam::GetRearStatusRaw(int input)
{
    return RearCamInput(input) ? statusRaw[input].load() : 0;
}

void CRearCam::SetRearStatusRaw(int input, int value)
{
    if (RearCamInput(input)) statusRaw[input] = value;
}

void CRearCam::SetConnect(int input, int value)
{
    if (RearCamInput(input)) connect[input] = value;
}

void CRearCam::SetReady(int input, int value)
{
    if (RearCamInput(input)) ready[input] = value;
}

int CRearCam::GetRearResolution(int input)
{
    return RearCamInput(input) ? resolution[input].load() : -1;
}

int CRearCam::GetDetectRearResolution(int input)
{
    return RearCamInput(input) ? detectedResolution[input].load() : -1;
}

int CRearCam::IsFrontConnect()
{
    return 1;
}

int CRearCam::GetFrontReady()
{
    return 1;
}

int CRearCam::GetHWStatus(unsigned char* front, unsigned char* rear)
{
    (void)front;
    (void)rear;
    return 0;
}

// Puts the input into the state "ready, but empty", so the thread skips its first-reading stage.
// The decision kept in previous is not touched, so the next monitored reading is still compared
// with what the thread last saw.
void CRearCam::SetRearCamOut(int input)
{
    if (!RearCamInput(input)) return;
    ready[input] = 1;
    connect[input] = 0;
    statusRaw[input] = 0;
    powerOnWait[input] = 0;
    initStatus[input] = 0;
    resolution[input] = -1;
    detectedResolution[input] = -1;
    initResolution[input] = -1;
}

void CRearCam::Set3chDetectSelect(int value)
{
    detectSelect = value;
}

/* The decoder */

void CRearCam::SetRearResolution(int input, int code)
{
    // Translates a decoder code into a width, with -1 for no usable picture. The group that gives
    // 1280 is refused on input 0: code 0x20 yields 1280 on input 1 but -1 on input 0. An unlisted
    // code is logged and keeps the previous width.
    if (!RearCamInput(input)) return;
    switch (code) {
    case 0x07: case 0x40: resolution[input] = 1920; break;
    case 0x09: resolution[input] = 2560; break;
    case 0x03: case 0x04: case 0x05: case 0x08: case 0x10: case 0x20: resolution[input] = input == 0 ? -1 : 1280; break;
    case 0x00: case 0x01: case 0x02: case 0x80: resolution[input] = -1; break;
    default:
        DrvDebug(-1, "SetRearResolution[%d] Error. resolution value is not defined. %d\n", input, code);
        break;
    }
}

// Stores nothing; its one effect is a log line for a code outside the list.
void CRearCam::SetFrontResolution(int input, int code)
{
    (void)input;
    switch (code) {
    case 0x07: case 0x40:
    case 0x09:
    case 0x00: case 0x01: case 0x02: case 0x04: case 0x05: case 0x08: case 0x10: case 0x20: case 0x80:
        break;
    default:
        DrvDebug(-1, "SetFrontResolution Error. resolution value is not defined. %d\n", code);
        break;
    }
}

static int RearCamValidWidth(int width)
{
    return width == 720 || width == 960 || width == 1280 || width == 1920 || width == 2560 || width == 3840;
}

// Reads the input's status node as a hex number, updates resolution from it and returns 1 when the
// width is one of the accepted ones. The register value tells the callers more than the result
// does: 255 means no usable reading, while 0 is a valid reading without a camera. A line "40"
// gives 0x40, width 1920 and result 1.
int CRearCam::GetHWStatus(int input, unsigned char* reg)
{
    *reg = 255;
    if (!RearCamInput(input)) return 0;
    char path[96];
    snprintf(path, sizeof path, REARCAM_STATUS_NODE, input);
    FILE* node = fopen(BoardPath(path).c_str(), "rb");
    if (node == nullptr) return 0;
    char line[129] = {0};
    char* got = fgets(line, sizeof line, node);
    fclose(node);
    if (got == nullptr || line[0] == '\0' || line[0] == '\n') return 0;
    line[strcspn(line, "\r\n")] = '\0';
    unsigned value = static_cast<unsigned>(strtoul(line, nullptr, 16)) & 0xFF;
    *reg = static_cast<unsigned char>(value);
    DrvDebug(3, "Rear[%d] Status:%x(%s)\n", input, value, line);
    if (value >= 255) return 0;
    SetRearResolution(input, static_cast<int>(value));
    int width = resolution[input];
    if (RearCamValidWidth(width)) return 1;
    // A nonzero code without a width is turned into "no usable reading", so the thread neither
    // becomes ready on it nor reports a removal. On input 0 the code 0x20 ends here.
    if (width == -1 && value != 0) *reg = 255;
    return 0;
}

int CRearCam::GetHWD1Status(int line, int input, unsigned char* reg)
{
    *reg = 255;
    FILE* node = fopen(BoardPath(REARCAM_D1_STATUS_NODE).c_str(), "rb");
    if (node == nullptr) return 0;
    char lines[2][129] = {{0}, {0}};
    int codes[2] = {255, 255};
    for (int i = 0; i < 2; i++) {
        if (fgets(lines[i], sizeof lines[i], node) == nullptr) break;
        lines[i][strcspn(lines[i], "\r\n")] = '\0';
        if (strncmp(lines[i], "NTSC", 4) == 0) codes[i] = 1;
        else if (strncmp(lines[i], "NONE", 4) == 0 || strncmp(lines[i], "PAL", 3) == 0) codes[i] = 0;
    }
    fclose(node);
    DrvDebug(3, "D1 Rear. Ch0:%d(%s), Ch1:%d(%s)\n", codes[0], lines[0], codes[1], lines[1]);
    *reg = static_cast<unsigned char>(codes[line == 0 ? 0 : 1]);
    if (!RearCamInput(input)) return 0;
    if (*reg == 1) {
        resolution[input] = 720;
        return 1;
    }
    resolution[input] = -1;
    return 0;
}

/* The monitoring thread */

void* CRearCam::HD0ThreadMain(void* arg)
{
    printf("[RearCam Driver] HDThreadMain(%d)\n", 0);
    static_cast<CRearCam*>(arg)->HDThread(0);
    return nullptr;
}

void* CRearCam::HD1ThreadMain(void* arg)
{
    printf("[RearCam Driver] HDThreadMain(%d)\n", 1);
    static_cast<CRearCam*>(arg)->HDThread(1);
    return nullptr;
}

void* CRearCam::HD2ThreadMain(void* arg)
{
    printf("[RearCam Driver] HDThreadMain(%d)\n", 2);
    static_cast<CRearCam*>(arg)->HDThread(2);
    return nullptr;
}

void* CRearCam::D1_0_0ThreadMain(void* arg)
{
    static_cast<CRearCam*>(arg)->D1Thread(0, 0);
    return nullptr;
}

void* CRearCam::D1_0_1ThreadMain(void* arg)
{
    static_cast<CRearCam*>(arg)->D1Thread(0, 1);
    return nullptr;
}

void* CRearCam::D1_1_0ThreadMain(void* arg)
{
    static_cast<CRearCam*>(arg)->D1Thread(1, 0);
    return nullptr;
}

void* CRearCam::D1_1_1ThreadMain(void* arg)
{
    static_cast<CRearCam*>(arg)->D1Thread(1, 1);
    return nullptr;
}

// The text is formatted here first because the variable arguments cannot be handed on to DrvDebug
// as they are. Text beyond 255 characters is cut off.
void CRearCam::DebugLine(const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    DrvDebug(-1, REARCAM_RED "%s" REARCAM_COLOR_END "\n", text);
}

void CRearCam::HDThread(int input)
{
    HDThreadStart(input);
    while (running) {
        // The period is read anew each time, so the slower rate set by Ready applies from the next
        // sleep. A result of 0 ends the thread without another pass.
        if (CDriverBase::Sleep(period) == 0) break;
        HDThreadPass(input);
    }
    DrvDebug(2, "end HDThread[%d]\n", input);
}

// Takes a provisional reading and puts the input back to "not ready". The values stored here hold
// only until Ready replaces them with the first reading that HDThreadPass accepts.
void CRearCam::HDThreadStart(int c)
{
    DrvDebug(0, "start HDThread[%d]\n", c);
    unsigned char reg;
    int decision = GetHWStatus(c, &reg);
    connect[c] = decision;
    detectedResolution[c] = resolution[c].load();
    previous[c] = decision;
    counter[c] = 0;
    DrvDebug(0, "HD cam detect wait. rearNo:%d, time:%d\n", c, REARCAM_DETECT_WAIT);
    detectWait[c] = REARCAM_DETECT_WAIT;
    ready[c] = 0;
    firstCheckDone[c] = 0;
    initStatus[c] = decision;
    initResolution[c] = detectedResolution[c];
    DrvDebug(0, "Support only FHD rear cam\n");
    DebugLine("rearNo:%d, reg:0x%x, decision:%d, resolution:%d, ready:%x", c, reg, decision,
              detectedResolution[c].load(), 0);
}

// Posts a plug-in (258) or removal (259) with its event line.
// The event line names the input for the post-power-on check.
void CRearCam::Report(int c, int decision, bool afterPowerOn)
{
    if (afterPowerOn) {
        DrvEvent(-1, "[EVENT] REAR[%d] - %s", c, decision ? "IN" : "OUT");
    } else {
        DrvEvent(-1, "[EVENT] REAR - %s", decision ? "IN" : "OUT");
    }
    AppUiCommand(decision ? APP_MSG_ID_UI_REAR_IN : APP_MSG_ID_UI_REAR_OUT);
}

// The first valid reading of an input: its decision and width are the ones
// later readings are compared with.
void CRearCam::Ready(int c, int decision, unsigned char reg)
{
    // Once the input is known, polling slows from 100 to 300. The period belongs to the whole
    // device, not to one input.
    period = REARCAM_READY_PERIOD;
    connect[c] = decision;
    initStatus[c] = decision;
    previous[c] = decision;
    detectedResolution[c] = resolution[c].load();
    initResolution[c] = resolution[c];
    ready[c] = 1;
    // Drops what remains of the wait that Power(true) started in Init, so monitoring can begin on
    // the next pass.
    powerOnWait[c] = 0;
    counter[c] = 0;
    DrvDebug(0, "Rearcam[%d] Ready. reg:0x%x, decision:%d, resolution:%d, ready:%x\n", c, reg, decision,
             detectedResolution[c].load(), 1);
}

// A camera plugged in or pulled out while monitoring: reported, recorded,
// and the device disabled until the manager enables it again.
void CRearCam::Changed(int c, int decision)
{
    pthread_mutex_lock(&lock);
    // The new decision and width become the reference before the device is disabled; once it is
    // enabled again, the same state is not reported a second time.
    connect[c] = decision;
    Report(c, decision, false);
    detectedResolution[c] = resolution[c].load();
    initResolution[c] = resolution[c];
    initStatus[c] = decision;
    previous[c] = decision;
    counter[c] = 0;
    pthread_mutex_unlock(&lock);
    Disable();
}

// One step of the input's life: wait for a first signal, accept a first reading, sit out a
// power-on wait, then monitor. The stages are tested in this order and return early, so plug
// events are looked for only when the earlier ones are finished. The first three run even while
// the device is disabled.
void CRearCam::HDThreadPass(int c)
{
    unsigned char reg = 255;
    if (detectWait[c] > 0) {
        int decision = GetHWStatus(c, &reg);
        (void)decision;
        // No camera (0) and no reading (255) both keep the wait going, since a camera may still be
        // starting up. Any other code ends the wait at once and falls through to the ready stage
        // in the same pass.
        if (reg == 0 || reg == 255) {
            detectWait[c] -= period;
            if (detectWait[c] >= 0) return;
        }
        detectWait[c] = 0;
    }
    if (!ready[c]) {
        int decision = GetHWStatus(c, &reg);
        // With the wait over, 0 is accepted as a valid "no camera". On 255 the input stays unready
        // and is read again on the next pass.
        if (reg != 255) Ready(c, decision, reg);
        return;
    }
    if (powerOnWait[c] > 0) {
        int left = powerOnWait[c] - period;
        powerOnWait[c] = left > 0 ? left : 0;
        if (powerOnWait[c] > 0) {
            DrvDebug(3, "-----> REAR[%d] CAMERA POWER ON WAIT:%d\n", c, powerOnWait[c].load());
            return;
        }
        int decision = GetHWStatus(c, &reg) > 0 ? 1 : 0;
        detectedResolution[c] = resolution[c].load();
        connect[c] = decision;
        // The reference for monitoring is replaced without a report, so a camera swapped while the
        // power was off can only be announced by the comparison below.
        previous[c] = decision;
        counter[c] = 0;
        DrvDebug(0, "Rear[%d] Check Start. value:%d, counter:%d, done:%d, resolution:%d\n", c, decision, counter[c], 0,
                 detectedResolution[c].load());
        DrvDebug(0, "Rear[%d] initRearStatus:%d, initResolution:%d\n", c, initStatus[c], initResolution[c]);
        // With the power off again the reading says nothing about the camera, so the check is
        // closed without a comparison.
        if (!powered) {
            firstCheckDone[c] = 1;
            DrvDebug(0, "Rearcam[%d] first check end. power off.\n", c);
        } else {
            pthread_mutex_lock(&lock);
            if (firstCheckDone[c] == 0 || recheck[c]) {
                firstCheckDone[c] = 1;
                recheck[c] = 0;
                // Decision and width must both match the last recorded state. With 1 and 1920 on
                // record, a reading of 1 and 2560 fails the check and is posted as a plug-in,
                // although a camera was there before and after.
                if (decision == initStatus[c] && detectedResolution[c] == initResolution[c]) {
                    DrvDebug(0, "Rearcam[%d] first check is ok.\n", c);
                } else {
                    DrvDebug(0, "Rearcam[%d] first check is fail. re-config rearcam. value:%d, resolution:%d\n", c,
                             decision, detectedResolution[c].load());
                    initStatus[c] = decision;
                    initResolution[c] = detectedResolution[c];
                    Report(c, decision, true);
                }
            }
            pthread_mutex_unlock(&lock);
        }
        DrvDebug(3, "-----> REAR[%d] CAMERA POWER ON WAIT:%d\n", c, powerOnWait[c].load());
        return;
    }
    // While monitoring is paused, previous keeps its value, so a change made in the meantime shows
    // up on the first pass after it resumes, unless a power-on wait has replaced it.
    if (!enabled || !powered) return;
    int decision = GetHWStatus(c, &reg) > 0 ? 1 : 0;
    // Copied for the trace at the end, because Changed overwrites previous.
    int before = previous[c];
    // Without a usable reading nothing is recorded or reported, so a failed read of the node does
    // not look like a removal.
    if (reg != 255) {
        statusRaw[c] = decision;
        if (decision == previous[c]) {
            counter[c] = 0;
            // GetHWStatus has just refreshed resolution, while detectedResolution still holds the
            // accepted width. A camera going from 1920 to 2560 without a gap in between is caught
            // here and also disables the device.
            if (decision == 1 && detectedResolution[c] >= 0 && detectedResolution[c] != resolution[c]) {
                DrvDebug(-1, "************************************************************\n");
                DrvDebug(-1, " Rear[%d] resolution is diffrent(old %d != new %d). What??? \n", c,
                         detectedResolution[c].load(), resolution[c].load());
                DrvDebug(-1, "************************************************************\n");
                DrvEvent(-1, "[EVENT] REAR[%d] - Change", c);
                AppUiCommand(APP_MSG_ID_UI_REAR_DIFFERENT);
                Disable();
            }
        } else {
            // One differing reading is enough for a report; Changed sets the counter back to 0
            // straight away.
            counter[c] += period;
            Changed(c, decision);
        }
    }
    DrvDebug(3, "No : %d, reg : %x, rear : %d => %d rearDone = %d counter = %d\n", c, reg, before, decision, 0,
             counter[c]);
}

// The analogue counterpart of HDThreadPass, with fewer stages: there is no detect wait, the
// reading after a power-on wait is taken over without comparison or report, and the width is not
// watched, since 720 is the only one this reading can give.
void CRearCam::D1ThreadPass(int line, int c)
{
    unsigned char reg = 255;
    if (!ready[c]) {
        int decision = GetHWD1Status(line, c, &reg);
        if (reg != 255) Ready(c, decision, reg);
        return;
    }
    if (powerOnWait[c] > 0) {
        int left = powerOnWait[c] - period;
        powerOnWait[c] = left > 0 ? left : 0;
        if (powerOnWait[c] > 0) return;
        int decision = GetHWD1Status(line, c, &reg) > 0 ? 1 : 0;
        detectedResolution[c] = resolution[c].load();
        connect[c] = decision;
        previous[c] = decision;
        return;
    }
    if (!enabled || !powered) return;
    int decision = GetHWD1Status(line, c, &reg) > 0 ? 1 : 0;
    int before = previous[c];
    if (reg != 255) {
        statusRaw[c] = decision;
        if (decision != previous[c]) Changed(c, decision);
    }
    DrvDebug(3, "No : %d, reg : %x, rear : %d => %d\n", c, reg, before, decision);
}

// The reading before the loop is provisional; because ready is cleared, the first pass with a
// usable code sets the reference through Ready.
void CRearCam::D1Thread(int line, int c)
{
    DrvDebug(0, "start D1Thread[%d-%d]\n", line, c);
    unsigned char reg;
    int decision = GetHWD1Status(line, c, &reg);
    connect[c] = decision;
    previous[c] = decision;
    ready[c] = 0;
    DrvDebug(0, "Support only D1 rear cam\n");
    DebugLine("No:%d, reg:0x%x, decision:%d, resolution:%d, ready:%x", c, reg, decision, resolution[c].load(), 0);
    while (running) {
        if (CDriverBase::Sleep(period) == 0) break;
        D1ThreadPass(line, c);
    }
    DrvDebug(0, "end D1Thread[%d-%d]\n", line, c);
}
