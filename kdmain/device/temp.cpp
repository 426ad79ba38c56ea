/*
 * Samples a thermal zone on a worker thread, averages the last ten readings and turns lasting heat
 * or cooling into UI commands. A cycle feeds the ring first and then, if the driver is enabled,
 * runs the policy, which compares the average with the thresholds and moves the step. Other
 * threads leave their settings in atomics or under the state lock, and the worker picks them up in
 * a later cycle. The constructor fills the fields before Init starts the worker, which reads them.
 */
#include "temp.h"

#include <cstdio>
#include <cstdlib>

#include "app_message.h"
#include "bb_gpio.h"
#include "debug_print.h"
#include "device_manager.h"

#define TEMP_ZONE0 "/sys/devices/virtual/thermal/thermal_zone0/temp"
#define TEMP_ZONE1 "/sys/devices/virtual/thermal/thermal_zone1/temp"
#define TEMP_DRIVE_GRACE_SEC 539

CTemp::CTemp(int id, const char* name, void* micom, CRtc* rtc, CGsensor* gsensor)
{
    (void)micom;
    DriverSetup(id, name, "BB_DEBUG_TEMP");
    recordMode = 0;
    operation = TEMP_INFO{60, 98, 80, 85, 80, 75, 60000, 60000, 60000};
    eventEnable = 0;
    resetRequest = 0;
    driveWait = 0;
    driveStartSec = 0;
    lastSec = 0;
    adc = nullptr;
    rtcDrv = rtc;
    gsensorDrv = gsensor;
    ThreadStart();
    DrvDebug(0,
             "%s, ID:%d, Dbg:%d, powerOn:%d, powerOff:%d, lcdOn:%d, lcdOff:%d, clockDown:%d, clockUp:%d, tempWait:%d, "
             "lcdWait:%d, clkWait:%d\n",
             GetName(), id, debugLevel, operation.powerOn, operation.powerOff, operation.lcdOn, operation.lcdOff,
             operation.clockDown, operation.clockUp, operation.tempWait, operation.lcdWait, operation.clkWait);
    CTemp::Init();
}

CTemp::~CTemp()
{
    DrvDebug(2, "~%s\n", GetName());
    // The worker uses adc and releases it on its own way out, so it is stopped before the handle
    // is looked at here.
    WorkerStop();
    if (adc != nullptr) bbAdcDeinit(adc);
}

void CTemp::Init()
{
    WorkerStart(20, ThreadMain);
}

void* CTemp::ThreadMain(void* arg)
{
    static_cast<CTemp*>(arg)->Thread();
    return nullptr;
}

void CTemp::Thread()
{
    if (adc == nullptr) adc = bbAdcInit(2);
    DrvDebug(0, "start Thread\n");
    ThreadStart();
    while (running) {
        if (Sleep(period) == 0) break;
        Cycle(ClockMSec());
    }
    if (adc != nullptr) bbAdcDeinit(adc);
    adc = nullptr;
    DrvDebug(2, "end Thread\n");
}

void CTemp::ThreadStart()
{
    for (int& s : samples) s = 0;
    sampleIndex = 0;
    wrapped = 0;
    valid = 0;
    temperature = 0;
    step = TEMP_STEP_NORMAL;
    lastReading = 0;
    ClearCounters();
}

void CTemp::ClearCounters()
{
    powerCounter = 0;
    lcdOffCounter = 0;
    lcdOnCounter = 0;
}

int CTemp::Get_V5_Internal_Thermal_Read(int zone)
{
    char text[64];
    if (!DeviceNodeRead(zone == 0 ? TEMP_ZONE0 : TEMP_ZONE1, text, sizeof(text))) return 0;
    // The text is read as thousandths of a degree: 45999 gives 45, and a value below 1000,
    // negative ones included, gives 0, the same as a failed read.
    long milli = strtol(text, nullptr, 10);
    return milli < 1000 ? 0 : static_cast<int>(milli / 1000);
}

void CTemp::Cycle(int64_t nowMs)
{
    int reading = Get_V5_Internal_Thermal_Read(0);
    if (reading < 0) reading = 0;
    lastReading = reading;
    // The first ten readings just fill the ring. The eleventh finds it full, marks the average
    // valid, sets the period to 1000 and overwrites slot 0, the oldest; from then on the index
    // runs round.
    if (!wrapped && sampleIndex < TEMP_RING_SIZE) {
        samples[sampleIndex++] = reading;
    } else {
        if (!wrapped) {
            wrapped = 1;
            valid = 1;
            period = 1000;
            sampleIndex = 0;
        }
        samples[sampleIndex] = reading;
        sampleIndex = (sampleIndex + 1) % TEMP_RING_SIZE;
    }
    if (valid) {
        int sum = 0;
        for (int s : samples) sum += s;
        temperature = sum / TEMP_RING_SIZE;
    }
    // A disabled driver still refreshes the ring and the temperature, so readers keep getting new
    // values while the policy rests.
    if (!enabled) return;
    Policy(nowMs);
}

void CTemp::Event(const char* to, int newStep)
{
    DrvEvent(-1, "[EVENT] temp(%d'C) step %d -> %s", temperature.load(), step.load(), to);
    step = newStep;
}

void CTemp::Policy(int64_t nowMs)
{
    {
        // The drive wait as one with a record mode set meanwhile.
        StateHold hold(this);
        if (recordMode == 0 && driveWait) {
            int64_t now = nowMs / 1000;
            // A clock set back would stretch the wait: started at 1000 with the clock now at 400,
            // it would last until 1540. Restarting from 400 ends it at 940.
            if (now < driveStartSec) {
                driveStartSec = now;
                DrvDebug(-1, "Temp Drive Time is reversed. Drive Time is reset with current time\n");
            } else if (now - driveStartSec > TEMP_DRIVE_GRACE_SEC) {
                driveWait = 0;
                DrvDebug(0, "Temp Drive Mode Wait End\n");
            } else {
                step = TEMP_STEP_NORMAL;
                ClearCounters();
                return;
            }
        }
    }
    if (resetRequest) {
        resetRequest = 0;
        ClearCounters();
        // Leaving the power-off step lets a unit that is still too hot go through the power-off
        // branch again, now under the new event setting.
        if (step == TEMP_STEP_POWER_OFF) step = TEMP_STEP_POWER_OFF_WITHHELD;
        DrvDebug(-1, "Reset TEMP step\n");
    }
    if (!valid) {
        DrvDebug(3, "temp not valid yet\n");
        return;
    }
    int t = temperature;
    TEMP_INFO o;
    {
        StateHold hold(this);
        o = operation;
    }
    if (step == TEMP_STEP_POWER_OFF) {
        if (eventEnable <= 0) {
        } else if (o.powerOn > 0 && t < o.powerOn) {
            // The counter is tested before it grows: with tempWait 60000 and a period of 1000 it
            // stands at 61000 after 61 cycles, and the 62nd in a row acts.
            if (powerCounter > o.tempWait) {
                AppUiCommand(APP_MSG_ID_UI_TEMP_POWER_ON);
                Event("TEMP_STEP_POWER_ON", TEMP_STEP_NORMAL);
                ClearCounters();
            } else {
                powerCounter += period;
                lcdOffCounter = lcdOnCounter = 0;
            }
        } else {
            ClearCounters();
        }
    } else if (o.powerOff > 0 && t > o.powerOff) {
        if (powerCounter > o.tempWait) {
            // Coming straight from normal, the LCD command has not been sent yet; leaving normal
            // for another step sends it.
            if (step == TEMP_STEP_NORMAL) AppUiCommand(APP_MSG_ID_UI_TEMP_AUTO_LCD_OFF_ENABLE);
            if (eventEnable > 0) {
                AppUiCommand(APP_MSG_ID_UI_TEMP_POWER_OFF);
                Event("TEMP_STEP_POWER_OFF", TEMP_STEP_POWER_OFF);
            } else {
                // With events off the step records the heat without a power-off command. The
                // branch stays open, so once events are on, a further full wait sends it.
                step = TEMP_STEP_POWER_OFF_WITHHELD;
            }
            ClearCounters();
        } else {
            powerCounter += period;
            lcdOffCounter = lcdOnCounter = 0;
        }
    } else if (o.lcdOff > 0 && t > o.lcdOff) {
        if (lcdOffCounter > o.lcdWait) {
            if (step == TEMP_STEP_NORMAL) {
                AppUiCommand(APP_MSG_ID_UI_TEMP_AUTO_LCD_OFF_ENABLE);
                Event("TEMP_STEP_LCD_OFF", TEMP_STEP_LCD_OFF);
            }
            step = TEMP_STEP_LCD_OFF;
            ClearCounters();
        } else {
            lcdOffCounter += period;
            powerCounter = lcdOnCounter = 0;
        }
    } else if (o.lcdOn > 0 && t < o.lcdOn) {
        if (step == TEMP_STEP_NORMAL) {
            ClearCounters();
        } else if (lcdOnCounter > o.lcdWait) {
            AppUiCommand(APP_MSG_ID_UI_TEMP_AUTO_LCD_OFF_DISABLE);
            Event("TEMP_STEP_NORMAL", TEMP_STEP_NORMAL);
            ClearCounters();
        } else {
            lcdOnCounter += period;
            powerCounter = lcdOffCounter = 0;
        }
    } else {
        // Between the thresholds nothing is counted, so a wait is made of consecutive cycles: with
        // lcdOn 80 and lcdOff 85, an average of 83 restarts either wait.
        ClearCounters();
    }
    DrvDebug(3, "event:%d, valid:%d, (adc = %d, %dmV, %d C) %d %d %d %d %d %d\n", eventEnable.load(), valid.load(),
             lastReading, 0, t, lcdOnCounter, lcdOffCounter, 0, 0, powerCounter, step.load());
}

int CTemp::IsTempValid()
{
    return valid;
}

int CTemp::GetTemp()
{
    return temperature;
}

int CTemp::GetPowerOffTemp()
{
    StateHold hold(this);
    return operation.powerOff;
}

int CTemp::GetV5_CPUTemp()
{
    return 0;
}

int CTemp::GetV5_ISPTemp()
{
    return 0;
}

int CTemp::GetStep()
{
    return step;
}

void CTemp::SetRecordMode(int mode)
{
    // Mode, start time and wait flag change under one lock, so the policy cannot pair a new mode
    // with an old start. Mode 0 starts the grace time anew even if it was already set; another
    // mode ends it.
    StateHold hold(this);
    recordMode = mode;
    int64_t now = ClockMSec() / 1000;
    driveStartSec = now;
    lastSec = now;
    driveWait = mode == 0 ? 1 : 0;
    DrvDebug(0, "Temp Record Mode Set - record:%s. time:%d\n", mode == 0 ? "DRIVE" : "PARK", static_cast<int>(now));
}

int CTemp::GetRecordMode()
{
    return recordMode;
}

void CTemp::SetOperationTemp(TEMP_INFO info)
{
    {
        StateHold hold(this);
        operation = info;
    }
    DrvDebug(0, "++ Temperature Set ++++++++++++++++++++++++++++++\n");
    DrvDebug(0, "powerOn:%d, powerOff:%d, lcdOn:%d, lcdOff:%d, clockDown:%d, clockUp:%d, tempWait:%d, lcdWait:%d clkWait:%d\n",
             info.powerOn, info.powerOff, info.lcdOn, info.lcdOff, info.clockDown, info.clockUp, info.tempWait,
             info.lcdWait, info.clkWait);
    DrvDebug(0, "++++++++++++++++++++++++++++++++++++++++++++++++\n");
}

void CTemp::SetEventGenerate(int on)
{
    // Stored ahead of the request, so the cycle that sees the request also sees the new setting.
    eventEnable = on;
    resetRequest = 1;
    DrvDebug(0, "++++++++++++++++++++++++++++++++\n");
    DrvDebug(0, "High Temperature Event Set:%d\n", on);
    DrvDebug(0, "++++++++++++++++++++++++++++++++\n");
}
