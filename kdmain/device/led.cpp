/*
 * Shows device status on two lights and breathing patterns on a security light. A slot is driven
 * through a device node if its path exists, otherwise through a GPIO line if it has a number. The
 * worker runs Cycle, which steps the status pattern on a slower beat, ends event flashes and
 * writes the security light when its effective mode changes. Setters and worker share the state
 * under a lock that is taken again in nested calls, so it must be re-entrant.
 */
#include "led.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "bb_gpio.h"
#include "board.h"
#include "board_node.h"
#include "device_manager.h"

#define LED_A 5
#define LED_B 6
#define LED_FLASH_MS 3000

CLed::CLed(int id, const char* name)
{
    DriverSetup(id, name, "BB_DEBUG_LED");
    DriverCreated();
    statusMode = 1;
    securityMode = 1;
    securityEffective = 1;
    recordMode = 0;
    wifiStatus = 0;
    gpsStatus = 0;
    micStatus = 0;
    spare = 0;
    onTime = 500;
    offTime = 1000;
    for (int i = 0; i < LED_SLOTS; i++) {
        ledType[i] = 0;
        gpioHandle[i] = nullptr;
        ledFd[i] = -1;
        nodePath[i][0] = '\0';
        // Slots with an empty path and a number of -1 stay unused; LEDOnOff ignores them.
        gpioNumber[i] = -1;
    }
    snprintf(nodePath[0], sizeof(nodePath[0]), "%s", LED_DIMMING_MODE);
    gpioNumber[5] = 205;
    gpioNumber[6] = 204;
    gpioNumber[7] = 0;
    // Needs securityMode, and gives Cycle's timers and phase defined values before a worker
    // exists.
    ThreadStart();
    CLed::Init();
}

CLed::~CLed()
{
    DrvDebug(2, "~%s\n", GetName());
    CLed::Exit();
}

void CLed::Init()
{
    for (int i = 0; i < LED_SLOTS; i++) {
        // The node wins over a GPIO number when a slot has both and the node exists.
        if (nodePath[i][0] != '\0' && access(BoardPath(nodePath[i]).c_str(), F_OK) == 0) {
            ledType[i] = 1;
            ledFd[i] = BoardNodeOpen(nodePath[i]);
            if (ledFd[i] < 0) DrvDebug(-1, "LED%d file(%s) open error.\n", i, nodePath[i]);
        } else {
            ledType[i] = 0;
            ledFd[i] = -1;
            if (gpioNumber[i] >= 0) {
                gpioHandle[i] = bbGpioInit(gpioNumber[i]);
                if (gpioHandle[i] == nullptr) {
                    DrvDebug(-1, "LED%d gpio(%d) open error.\n", i, gpioNumber[i]);
                } else {
                    bbGpioDirection(gpioHandle[i], 1, 1);
                }
            }
        }
        DrvDebug(0, "LED%d type is %d(%s)\n", i, ledType[i], nodePath[i]);
    }
    onTime = 500;
    offTime = 1000;
    // Mode 7 is also what SetSecurityDimming uses for mode 0, so the light starts in that state.
    if (ledType[0] == 1 && ledFd[0] >= 0) LEDDimmingMode(0, 7);
    WorkerStart(100, ThreadMain);
}

void CLed::Exit()
{
    // Stopped before the lock is taken, since the worker needs that lock to finish, and before the
    // descriptors close, since its last step still writes to slot 0.
    WorkerStop();
    StateHold hold(this);
    for (int i = 0; i < LED_SLOTS; i++) {
        if (ledFd[i] >= 0) {
            BoardNodeClose(ledFd[i]);
            // Cleared after closing, so the destructor can call Exit again without closing
            // anything twice.
            ledFd[i] = -1;
        } else if (gpioHandle[i] != nullptr) {
            bbGpioDeinit(gpioHandle[i]);
            gpioHandle[i] = nullptr;
        }
    }
}

void* CLed::ThreadMain(void* arg)
{
    static_cast<CLed*>(arg)->Thread();
    return nullptr;
}

void CLed::ThreadStart()
{
    StateHold hold(this);
    elapsed = 0;
    phase = 1;
    flashTimer = 0;
    lastSecurity = securityMode;
    securityEffective = securityMode;
}

void CLed::Thread()
{
    ThreadStart();
    DrvDebug(0, "start Thread\n");
    while (running) {
        if (Sleep(period) == 0) break;
        Cycle(ClockMSec());
    }
    SetSecurityDimming(0);
    DrvDebug(2, "end Thread\n");
}

// One pass: the status pattern every onTime ms while enabled, the security
// light's event flash and its setting every pass.
void CLed::Cycle(int64_t nowMs)
{
    StateHold hold(this);
    (void)nowMs;
    // Counts on even while disabled, so the first pass after enabling usually steps the pattern at
    // once.
    elapsed += period;
    if (!enabled) return;
    // With a period of 100 and onTime 500 every fifth pass steps, so a toggling light is on for
    // 500 ms and off for 500 ms.
    if (elapsed >= onTime) StatusStep();
    if (securityEffective >= 240 && securityEffective <= 243) {
        // Thirty passes of 100 ms fill the timer and the next one returns to the configured mode,
        // so a flash lasts about three seconds.
        if (flashTimer < LED_FLASH_MS) {
            flashTimer += period;
        } else {
            securityEffective = securityMode;
        }
    }
    // Writes only on a change, and not at all while securityMode is 0; SetSecurityMode writes that
    // setting itself.
    if (securityMode > 0 && securityEffective != lastSecurity) {
        lastSecurity = securityEffective;
        SetSecurityDimming(lastSecurity);
    }
}

void CLed::StatusStep()
{
    elapsed = 0;
    int mode = statusMode;
    // Kept so that modes 8 to 13 can show the old phase on one light and the new phase on the
    // other.
    int before = phase;
    auto toggle = [this]() { phase = !phase; };
    switch (mode) {
    case 0:
    case 4:
        LEDOnOff(LED_A, 0);
        LEDOnOff(LED_B, 0);
        break;
    case 1:
    case 3:
        LEDOnOff(LED_A, 1);
        LEDOnOff(LED_B, 1);
        break;
    case 2:
    case 27:
        toggle();
        LEDOnOff(LED_A, phase);
        LEDOnOff(LED_B, phase);
        if (mode == 27) securityEffective = securityMode;
        break;
    case 5:
        LEDOnOff(LED_A, 1);
        LEDOnOff(LED_B, 1);
        // Ends a running flash early. Modes 9, 11 and 13 leave the effective mode alone so that
        // the flash they follow can run out.
        securityEffective = securityMode;
        break;
    case 6:
    case 26:
        toggle();
        LEDOnOff(LED_A, phase);
        LEDOnOff(LED_B, 0);
        securityEffective = securityMode;
        break;
    case 8:
    case 10:
    case 12:
    case 9:
    case 11:
    case 13:
        if (mode == 8 || mode == 10 || mode == 12) {
            if (securityMode > 0) {
                // Mode 8 starts flash 240, 10 starts 241 and 12 starts 242, unless the security
                // light is set to 0.
                securityEffective = mode == 8 ? 240 : mode == 10 ? 241 : 242;
                flashTimer = 0;
            }
            // Moves to the following odd mode, so the flash starts once while the blinking goes
            // on. GetStatusMode then gives 9 after a call with 8.
            statusMode = mode + 1;
        }
        toggle();
        // Outside record mode 0 the lights alternate: from phase 1, A gets 1 and B gets 0, and the
        // next step swaps them. In record mode 0, A stays on.
        LEDOnOff(LED_A, recordMode == 0 ? 1 : before);
        LEDOnOff(LED_B, phase);
        break;
    case 15:
    case 16:
    case 17:
        toggle();
        LEDOnOff(LED_A, recordMode == 0 ? 1 : phase);
        LEDOnOff(LED_B, 0);
        break;
    case 19:
    case 20:
    case 21:
        LEDOnOff(LED_A, 1);
        LEDOnOff(LED_B, 0);
        securityEffective = securityMode;
        break;
    case 22:
    case 23:
    case 29:
        toggle();
        LEDOnOff(LED_A, 0);
        LEDOnOff(LED_B, phase);
        securityEffective = securityMode;
        break;
    case 28:
        // Alternates the two lights whatever the record mode is.
        LEDOnOff(LED_A, phase ? 0 : 1);
        LEDOnOff(LED_B, phase ? 1 : 0);
        toggle();
        break;
    default:
        // Modes without a case, such as 7 or 14, look like 19 but do not end a flash.
        LEDOnOff(LED_A, 1);
        LEDOnOff(LED_B, 0);
        break;
    }
}

void CLed::SetStatusMode(int mode)
{
    StateHold hold(this);
    statusMode = mode;
    // The elapsed count is not reset, so the new pattern appears at the next step, up to 500 ms
    // later.
    onTime = 500;
    offTime = 1000;
    spare = 0;
    DrvDebug(0, "SetStatusMode - %d\n", mode);
}

int CLed::GetStatusMode()
{
    StateHold hold(this);
    return statusMode;
}

void CLed::SetSecurityMode(int mode)
{
    StateHold hold(this);
    securityMode = mode;
    securityEffective = mode;
    // Written at once, even while the device is disabled or the mode is 0, two cases in which
    // Cycle would not write it.
    SetSecurityDimming(mode);
    DrvDebug(0, "SetSecurityMode - %d\n", mode);
}

int CLed::GetSecurityMode()
{
    StateHold hold(this);
    return securityMode;
}

int CLed::GetSecurityEffective()
{
    StateHold hold(this);
    return securityEffective;
}

void CLed::SetRecordMode(int mode)
{
    StateHold hold(this);
    recordMode = mode;
    // The speed depends on the record mode, so it is written again; using the effective mode keeps
    // a running flash in place.
    SetSecurityDimming(securityEffective);
}

int CLed::GetRecordMode()
{
    StateHold hold(this);
    return recordMode;
}

void CLed::SetGpsStatus(int value)
{
    StateHold hold(this);
    gpsStatus = value;
    DrvDebug(0, "SetGpsStatus - %d\n", value);
}

int CLed::GetGpsStatus()
{
    StateHold hold(this);
    return gpsStatus;
}

void CLed::SetWifiStatus(int value)
{
    StateHold hold(this);
    wifiStatus = value;
    DrvDebug(0, "SetWifiStatus - %d\n", value);
}

int CLed::GetWifiStatus()
{
    StateHold hold(this);
    return wifiStatus;
}

void CLed::SetMicStatus(int value)
{
    StateHold hold(this);
    micStatus = value;
    DrvDebug(0, "SetMicStatus - %d\n", value);
}

int CLed::GetMicStatus()
{
    StateHold hold(this);
    return micStatus;
}

// The lights follow the record mode on their own.
void CLed::SetParkChnage()
{
}

void CLed::LEDOnOff(int slot, int on)
{
    StateHold hold(this);
    if (slot < 0 || slot >= LED_SLOTS) return;
    int level = on >= 1 ? 1 : 0;
    if (ledType[slot] == 1) {
        // Init has already logged the failed open, so this stays quiet.
        if (ledFd[slot] < 0) return;
        char text[4];
        snprintf(text, sizeof(text), "%d", level);
        if (!BoardNodeWriteOpen(ledFd[slot], text)) DrvDebug(-1, "LED%d onoff(%d) error.\n", slot, level);
    } else if (gpioHandle[slot] != nullptr) {
        bbGpioSetValue(gpioHandle[slot], level);
    }
}

void CLed::LEDDimmingMode(int slot, int mode)
{
    StateHold hold(this);
    if (slot < 0 || slot >= LED_SLOTS || ledType[slot] != 1 || ledFd[slot] < 0) return;
    char text[16];
    snprintf(text, sizeof(text), "%d", mode);
    if (!BoardNodeWriteOpen(ledFd[slot], text)) DrvDebug(-1, "LED%d Dimming Mode(%d) error.\n", slot, mode);
}

// The breathing mode to the security light and its speed, written to the
// speed node directly.
void CLed::SetSecurityDimming(int mode)
{
    StateHold hold(this);
    int breathing = 5;
    // An ordinary mode breathes at 1500 in record mode 0 and at 700 otherwise. A flash uses 3000
    // or 700, and mode 0 uses 3000 in either case.
    int speed = recordMode == 0 ? 1500 : 700;
    if (mode == 0) {
        breathing = 7;
        speed = 3000;
    } else if (mode >= 240 && mode <= 243) {
        breathing = 10;
        speed = recordMode == 0 ? 3000 : 700;
    }
    LEDDimmingMode(0, breathing);
    char text[16];
    snprintf(text, sizeof(text), "%d", speed);
    DeviceNodeWrite(LED_DIMMING_SPEED, text);
}
