/*
 * Watches a vehicle supply from a worker thread and tells the application when the voltage stays
 * low, the supply is lost or the ignition changes. In each enabled cycle ADC values pass a noise
 * filter into a ring, the ring's average gives the voltage, and then low voltage, supply and
 * ignition are judged in that order. An event sets a latch and posts a message; low voltage and
 * supply loss also disable the device, and the next enable clears the latches and restarts the
 * averaging. Several timers advance by period, which the steps themselves switch between 10 and 50
 * ms.
 */
#include "battery.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app_message.h"
#include "app_record.h"
#include "board.h"
#include "device_manager.h"
#include "rearcam.h"
#include "settings_getters.h"

#define BATTERY_PERIOD 10
#define BATTERY_FAST_PERIOD 10
#define BATTERY_MONITOR_PERIOD 50
#define BATTERY_READ_INTERVAL 100
#define BATTERY_MONITOR_INTERVAL 500
#define BATTERY_MONITOR_TIME 60000
#define BATTERY_SUPERCAP_FULL 119999
#define BATTERY_NOISE_MV 500
#define BATTERY_LOW_VOLTAGE_MS 60000
#define BATTERY_ACC_IN_MS 9000
#define BATTERY_ACC_OUT_MS 1000
#define BATTERY_DC_GAP_MS 99
#define BATTERY_DC_OUT_MV 5000
#define BATTERY_DC_RING_MV 15002

#define BATTERY_EVENT_COLOR "\033[1m\033[31m"
#define BATTERY_COLOR_END "\033[0m"
#define BATTERY_DASHES "------------------------------------------------------------\n"
#define BATTERY_PLUSES "++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++\n"

static int batteryHandStepped = 0;

static const BATTERY_SETTINGS batteryBoardSettings = {GetLowBatteryVoltageValue, AppIsRearCamConnect};
static const BATTERY_SETTINGS* batterySettings = &batteryBoardSettings;

// Init reads this flag during construction, so it has to be set before the object is made.
void CBattery::SetHandStepped(int on)
{
    batteryHandStepped = on;
}

// The pointer is kept, so the settings must outlive their use. Null returns to the board's own.
void CBattery::SetSettings(const BATTERY_SETTINGS* settings)
{
    batterySettings = settings != nullptr ? settings : &batteryBoardSettings;
}

CBattery::CBattery(int id, const char* name, void* micom, void* obd)
{
    DriverSetup(id, name, "BB_DEBUG_BATTERY");
    voltageType = 12;
    voltage = 0.0f;
    accState = 1;
    accRawStatus = 1;
    dcState = 1;
    dcRawStatus = 1;
    ready = 0;
    lowVoltageEnable = 0;
    lowVoltageLimit = 0.0f;
    recordMode = 0;
    chargeTime = 0;
    supercapFull = 0;
    memset(adcText, 0, sizeof(adcText));
    memset(sampleRing, 0, sizeof(sampleRing));
    sampleIndex = 0;
    sampleFilled = 0;
    memset(dcRing, 0, sizeof(dcRing));
    dcIndex = 0;
    dcFilled = 0;
    lastDcVoltage = -1;
    readInterval = BATTERY_READ_INTERVAL;
    readCounter = 0;
    monitorInterval = BATTERY_MONITOR_INTERVAL;
    monitorCounter = 0;
    monitorFlag = 1;
    monitorTime = 0;
    previousEnabled = 0;
    accCheck = 0;
    currentAdc = 0;
    currentMillivolts = 0;
    historyOlder = -1;
    historyNewer = -1;
    realReading = 0;
    referenceAcc = 1;
    accTimer = 0;
    dcOutTimer = 0;
    dcOutSince = 0;
    lowVoltageTimer = 0;
    lowVoltageLatch = 0;
    dcOutLatch = 0;
    accLatch = 0;
    lastCycle = 0;
    DriverCreated();
    CBattery::Init();
}

CBattery::~CBattery()
{
    DrvDebug(2, "~%s\n", GetName());
    WorkerStop();
}

void CBattery::Init()
{
    WorkerStart(BATTERY_PERIOD, ThreadMain, batteryHandStepped != 0);
}

void* CBattery::ThreadMain(void* arg)
{
    static_cast<CBattery*>(arg)->Thread();
    return nullptr;
}

// Each cycle starts one period after the start of the previous one, on the
// monotonic clock, so a clock set from GPS or by the user changes nothing.
void CBattery::Thread()
{
    ThreadStart(ClockMSec());
    while (running) {
        int64_t now = ClockMSec();
        if (now < lastCycle) {
            Sleep(period);
        } else if (now - lastCycle >= period - 1) {
            // An overdue cycle still sleeps, so slow cycles cannot turn the loop into a busy spin.
            Sleep(1);
        } else {
            // With a period of 10, a cycle begun at 1000 and finished at 1003 sleeps 6 ms.
            Sleep(static_cast<int>(lastCycle + period - 1 - now));
        }
        if (!running) break;
        lastCycle = ClockMSec();
        Cycle(lastCycle);
    }
    DrvDebug(2, "end Thread\n");
}

// Text beyond 255 characters is cut off. The result goes out through %s, so a percent sign in it
// is not read as a format.
void CBattery::EventLine(const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    DrvDebug(-1, BATTERY_DASHES);
    DrvDebug(-1, BATTERY_EVENT_COLOR "%s" BATTERY_COLOR_END, text);
    DrvDebug(-1, BATTERY_DASHES);
}

/* Conversions and readings */

int CBattery::Adc2Voltage(int a)
{
    // Three straight lines, chosen by range, turn a count into millivolts: 1080 gives 6000 + 45000
    // / 15 = 9000, and 1500 gives 9000 + 42000 / 14 = 12000. A count of 0 still gives 1800, so a
    // failed read does not show up as 0 mV.
    if (a <= 1080) return 6000 + static_cast<int>(100.0f * static_cast<float>(a - 630) / 15.0f);
    if (a <= 1915) return 9000 + static_cast<int>(100.0f * static_cast<float>(a - 1080) / 14.0f);
    return 15000 + static_cast<int>(100.0f * static_cast<float>(a - 1915) / 13.5f);
}

// Takes off 300 mV below 18000 and 600 mV from there up, then 100 mV more when no rear camera is
// connected, and stops at 0. So 12000 becomes 11700 with the camera or 11600 without, and 24000
// becomes 23400 or 23300.
int CBattery::VoltageConvert(int mv)
{
    if (mv < 18000) {
        mv -= 300;
        if (mv <= 99) return mv < 0 ? 0 : mv;
    } else {
        mv -= 600;
    }
    if (batterySettings->rearCamConnected() == 0) mv -= 100;
    return mv < 0 ? 0 : mv;
}

// The ADC count; an unreadable node reads as 0.
int CBattery::ReadAdc()
{
    // GetHWDCStatus calls this with the state already held, so StateHold has to allow nesting.
    StateHold hold(this);
    char text[128];
    if (!DeviceNodeRead(BATTERY_ADC_NODE, text, sizeof(text))) {
        adcText[0] = '\0';
        return 0;
    }
    snprintf(adcText, sizeof(adcText), "%s", text);
    return atoi(text);
}

int CBattery::GetHWBatteryLevel(int* adc, int* millivolts)
{
    int count = ReadAdc();
    int raw = Adc2Voltage(count);
    // While the supply counts as present, a raw voltage under 5000 is taken for a bad reading:
    // count 479 gives 4994 and is refused, 480 gives 5000 and passes. Once dcRawStatus is 0, such
    // low values are accepted.
    if (count <= 0 || (dcRawStatus && raw <= 4999)) {
        DrvDebug(0, "====================== Battery ADC error(ADC:%d,VOLT:%d,DC:%d) ======================\n", count, raw,
                 static_cast<int>(dcRawStatus));
        *adc = 0;
        *millivolts = 0;
        return 0;
    }
    *adc = count;
    *millivolts = VoltageConvert(raw);
    return 1;
}

// A reading replaces the current values only when it is real. The first real
// one after a (re)start empties the ring, so that the first average is made of
// real readings only and not of the zeros the cycles stored before it.
void CBattery::TakeReading()
{
    int adc = 0;
    int mv = 0;
    GetHWBatteryLevel(&adc, &mv);
    if (adc <= 0) return;
    currentAdc = adc;
    currentMillivolts = mv;
    if (!realReading) {
        realReading = 1;
        sampleIndex = 0;
        sampleFilled = 0;
    }
}

// The node reads inverted: a value below 1 means ignition on. An unreadable node also gives 1, so
// a failed read does not look like ignition off.
int CBattery::GetHWACCStatus()
{
    char text[128];
    if (!DeviceNodeRead(BATTERY_ACC_NODE, text, sizeof(text))) return 1;
    return atoi(text) < 1 ? 1 : 0;
}

// The worker and the wake from sleep both sample the DC ring.
int CBattery::GetHWDCStatus(int mode, int acc)
{
    StateHold hold(this);
    int count = ReadAdc();
    // An unreadable node gives 0, not a negative count. It converts to 1500 mV or less and is
    // stored as a low sample.
    if (count < 0) return 1;
    int mv = VoltageConvert(Adc2Voltage(count));
    if (mv <= BATTERY_DC_OUT_MV) {
        period = BATTERY_FAST_PERIOD;
        DrvDebug(3, "DC Out detect(%d,%d).(acc:%d, adc:%d, voltage:%d mV). dur:%d\n", dcIndex, dcFilled, acc, count, mv,
                 BATTERY_FAST_PERIOD);
    }
    dcRing[dcIndex++] = mv;
    if (dcIndex >= BATTERY_DC_SAMPLES) {
        dcIndex = 0;
        dcFilled = 1;
    }
    if (!dcFilled) {
        lastDcVoltage = mv;
        return 1;
    }
    // In drive mode with the ignition off, two low samples in a row are enough, whatever the third
    // slot holds.
    if (mode == 0 && acc == 0 && lastDcVoltage <= BATTERY_DC_OUT_MV && mv <= BATTERY_DC_OUT_MV) {
        lastDcVoltage = mv;
        period = BATTERY_FAST_PERIOD;
        DrvDebug(3, "Drive Quick DC Out checked.(adc:%d, voltage:(%d mV, %d mV). dur:%d\n", count, mv, mv,
                 BATTERY_FAST_PERIOD);
        return 0;
    }
    // Otherwise the sum of three samples decides. 11700 + 11700 + 1500 = 24900 counts as present,
    // and one more 1500 makes 14700, which is out. With 23400 as the normal level, two low samples
    // still leave 26400, so it takes a third.
    int sum = dcRing[0] + dcRing[1] + dcRing[2];
    lastDcVoltage = mv;
    if (sum > BATTERY_DC_RING_MV) return 1;
    period = BATTERY_FAST_PERIOD;
    DrvDebug(3, "DC Out checked.(adc:%d, average voltage:%d mV). dur:%d\n", count, sum / BATTERY_DC_SAMPLES,
             BATTERY_FAST_PERIOD);
    return 0;
}

// Judges the supply anew from four fresh samples, in mode 1 so that the two-sample shortcut stays
// off. The first two calls answer 1 for lack of samples; the last result counts. Holding the state
// across the loop keeps the worker's samples out of the ring meanwhile.
int CBattery::GetHWDCStatusInit()
{
    StateHold hold(this);
    dcIndex = 0;
    dcFilled = 0;
    int present = 1;
    for (int i = 0; i < 4; i++) present = GetHWDCStatus(1, 0);
    return present;
}

/* The worker */

void CBattery::ThreadStart(int64_t nowMs)
{
    lastCycle = nowMs;
    DrvDebug(0, "start Thread\n");
    // The first decision: the controller chooses drive or park recording by
    // it once the device is ready.
    int acc = GetHWACCStatus();
    accState = acc;
    accRawStatus = acc;
    DrvDebug(0, "ACC : %d, decision : %d\n", acc, acc);
    dcState = 1;
    DrvDebug(0, "DC : %d, decision : %d\n", 1, 1);
    int sum = ReadAdc() + ReadAdc() + ReadAdc();
    int mv = VoltageConvert(Adc2Voltage(sum / 3));
    // An average count of 3130 gives 24000, less 600 or 700, which is above 17999 and means 24 V.
    // The low voltage limit is looked up by this type, so it comes next.
    voltageType = mv > 17999 ? 24 : 12;
    SetLowVoltageLimit();
    DrvDebug(0, "System voltage decision - %d, low voltage:%02.1f\n", static_cast<int>(voltageType),
             static_cast<double>(lowVoltageLimit));
    ready = 1;
    memset(sampleRing, 0, sizeof(sampleRing));
    sampleIndex = 0;
    sampleFilled = 0;
    memset(dcRing, 0, sizeof(dcRing));
    dcIndex = 0;
    dcFilled = 0;
    voltage = 0.0f;
    realReading = 0;
    referenceAcc = acc;
    previousEnabled = static_cast<unsigned char>(enabled);
    accCheck = 0;
}

void CBattery::Cycle(int64_t nowMs)
{
    // 1. The supercap charges whether or not the device is enabled.
    if (chargeTime <= BATTERY_SUPERCAP_FULL) {
        // At a period of 10 it takes 12000 cycles to reach 120000. The outer test then stops the
        // count, so the message appears once per charge.
        chargeTime += period;
        if (chargeTime > BATTERY_SUPERCAP_FULL) {
            supercapFull = 1;
            DrvDebug(0, "[[[ Supercap is fully charged.(charge time:%d msec, full:%d) ]]]\n", chargeTime,
                     static_cast<int>(supercapFull));
        }
    }
    // 2.
    if (!enabled) {
        previousEnabled = 0;
        return;
    }
    // 3. First cycle after Enable: start over from the current ACC state.
    if (!previousEnabled) {
        DrvDebug(0, "Battery Re-Enable(voltype:%d, dc:%d, acc:%d)\n", static_cast<int>(voltageType), 1,
                 static_cast<int>(accState));
        previousEnabled = 1;
        // The one place that turns the ignition check on, both after a start and after ACCDisable.
        accCheck = 1;
        sampleIndex = 0;
        sampleFilled = 0;
        dcOutTimer = 0;
        accTimer = 0;
        lowVoltageTimer = 0;
        lowVoltageLatch = dcOutLatch = accLatch = 0;
        // Ignition events are changes against this value, so each enable takes it afresh.
        referenceAcc = accState;
        accRawStatus = static_cast<int>(accState);
        dcState = 1;
        dcRawStatus = 1;
        realReading = 0;
    }
    // 4. Reading cadence: every 100 ms until the ring filled, then every 500 ms while monitored.
    if (!sampleFilled) {
        // The counter is tested before it is raised: with a period of 10, ten cycles bring it to
        // 100 and the eleventh reads.
        if (readCounter >= readInterval) {
            readCounter = 0;
            TakeReading();
        } else {
            readCounter += period;
        }
    } else {
        if (lastDcVoltage > BATTERY_DC_OUT_MV) period = BATTERY_MONITOR_PERIOD;
        if (monitorCounter >= monitorInterval) {
            monitorCounter = 0;
            if (monitorFlag) {
                TakeReading();
                DrvDebug(4, "Battery update adc:%d, volt:%d\n", currentAdc, currentMillivolts);
            } else {
                DrvDebug(4, "Battery monitor disable:%d\n", static_cast<int>(monitorTime));
            }
        } else {
            monitorCounter += period;
        }
    }
    // 5.
    if (sampleIndex > BATTERY_SAMPLES - 1) {
        // The wrap has to come before the write in step 6, which would otherwise go past the end
        // of the ring.
        sampleIndex = 0;
        sampleFilled = 1;
    }
    // 6. Noise filter against the two previous cycles.
    int average = (historyOlder + historyNewer) / 2;
    int mv = currentMillivolts;
    // A value must lie within 500 mV of the mean of the two cycles before it. A step from 12300 to
    // 11000 is refused against 12300, then against 11650, and accepted in the third cycle against
    // 11000. A zero passes only after two zero cycles.
    if ((historyOlder == 0 && historyNewer == 0 && mv == 0) ||
        (mv > 0 && mv >= average - BATTERY_NOISE_MV && mv <= average + BATTERY_NOISE_MV)) {
        sampleRing[sampleIndex++] = currentAdc;
    } else {
        DrvDebug(3, "Battery Noise Detect : %d -> %d -> %d\n", historyOlder, historyNewer, mv);
    }
    // The history takes in refused values too; otherwise a lasting change of more than 500 mV
    // would never be accepted.
    historyOlder = historyNewer;
    historyNewer = mv;
    // 7. The averaged voltage, rounded to 100 mV.
    int averageAdc = 0;
    int rounded = 0;
    if (sampleFilled) {
        int sum = 0;
        for (int i = 0; i < BATTERY_SAMPLES; i++) sum += sampleRing[i];
        averageAdc = sum / BATTERY_SAMPLES;
        int averaged = VoltageConvert(Adc2Voltage(averageAdc));
        // 11650 leaves a rest of 50 and goes up to 11700, while 11649 goes down to 11600.
        int rest = averaged % 100;
        rounded = averaged - rest + (rest >= 50 ? 100 : 0);
        voltage = static_cast<float>(rounded) / 1000.0f;
    }
    // 8. Low voltage while the ignition is off.
    bool skipDc = false;
    if (sampleFilled && lowVoltageEnable > 0 && referenceAcc == 0 && !lowVoltageLatch && !dcOutLatch && !accLatch) {
        float limit = lowVoltageLimit;
        // A limit of 0 or less switches the check off. A single average above the limit restarts
        // the full minute.
        if (limit <= 0 || voltage > limit) {
            lowVoltageTimer = 0;
        } else {
            int before = lowVoltageTimer;
            lowVoltageTimer += period;
            if (before == 0) {
                DrvDebug(-1, BATTERY_PLUSES);
                DrvDebug(-1, "[EVENT] Low Voltage Detected : %02.1f\n", static_cast<double>(voltage));
                DrvDebug(-1, BATTERY_PLUSES);
            }
            // At a period of 50, 1200 cycles reach 60000 and the next one fires.
            if (lowVoltageTimer > BATTERY_LOW_VOLTAGE_MS) {
                EventLine("[EVENT] Low Voltage : %02.1f\n", static_cast<double>(voltage));
                lowVoltageLatch = 1;
                AppUiCommand(APP_MSG_ID_UI_BATTERY_LOW_VOLTAGE);
                Disable();
                skipDc = true;
            }
        }
    }
    // 9. Supply present or lost.
    if (sampleFilled && !skipDc && !lowVoltageLatch && !dcOutLatch) {
        int present = GetHWDCStatus(recordMode, accRawStatus);
        if (present) {
            // Reached when the supply comes back before a loss event fired. The charge is then
            // counted again from 0.
            if (dcRawStatus == 0) {
                if (supercapFull)
                    DrvDebug(0, "[[[ Supercap is discharged. Try to charge again.(charge time:%d msec, full:%d) ]]]\n",
                             chargeTime, static_cast<int>(supercapFull));
                chargeTime = 0;
                supercapFull = 0;
            }
            dcState = 1;
            dcRawStatus = 1;
            dcOutLatch = 0;
            dcOutTimer = 0;
        } else {
            dcRawStatus = 0;
            // A timer of 0 marks the first lost cycle; its clock time is kept, so the length of
            // the loss does not depend on period.
            if (dcOutTimer == 0) dcOutSince = nowMs;
            int64_t outFor = nowMs - dcOutSince;
            dcOutTimer += period;
            // In drive mode with a full supercap the loss has to last 100 ms: first seen at 5000,
            // it fires from 5100 on. In park mode or with less charge it fires in the first lost
            // cycle.
            bool fire = !supercapFull || recordMode != 0 || outFor > BATTERY_DC_GAP_MS;
            if (fire) {
                CRearCam* rear = static_cast<CRearCam*>(DeviceDrvGetDrv(DEVICE_ID_REARCAM));
                if (rear != nullptr && rear->IsPower()) {
                    DrvDebug(-1, BATTERY_DASHES);
                    DrvDebug(-1, " DC OUT. Rear Camera Power Off. \n");
                    DrvDebug(-1, BATTERY_DASHES);
                    rear->Power(false);
                }
                dcState = 0;
                dcOutLatch = 1;
                EventLine("[EVENT] DC - OUT(%s). %02.1fV, Charge(%d)\n", recordMode == 0 ? "DRIVE" : "PARK",
                          static_cast<double>(voltage), static_cast<int>(supercapFull));
                AppUiCommand(APP_MSG_ID_UI_BATTERY_DC_OUT);
                Disable();
            }
        }
    }
    // 10. Ignition.
    int acc = accRawStatus;
    if (accCheck) {
        acc = GetHWACCStatus();
        bool latched = lowVoltageLatch || dcOutLatch || accLatch;
        // A return to the starting state clears the timer, so short flickers of the signal do not
        // add up.
        if (acc == referenceAcc) {
            accTimer = 0;
        } else if (acc && !referenceAcc) {
            CRearCam* rear = static_cast<CRearCam*>(DeviceDrvGetDrv(DEVICE_ID_REARCAM));
            // The camera gets power in the first cycle with the ignition on, well before the
            // event, and even when an event is already latched.
            if (rear != nullptr && !rear->IsPower()) {
                DrvDebug(-1, BATTERY_DASHES);
                DrvDebug(-1, " ACC IN. Park To Drive. Rear Camera Power On. \n");
                DrvDebug(-1, BATTERY_DASHES);
                rear->Power(true);
            }
            if (!latched) {
                accTimer += period;
                // At a period of 50, 180 cycles reach 9000 and the next one fires.
                if (accTimer > BATTERY_ACC_IN_MS) {
                    accState = 1;
                    EventLine("[EVENT] ACC - IN \n");
                    accLatch = 1;
                    AppUiCommand(APP_MSG_ID_UI_BATTERY_ACC_IN);
                    // Ends the ignition check alone. The device stays enabled, so voltage and
                    // supply are still watched.
                    ACCDisable();
                }
            }
        } else if (!acc && referenceAcc && !latched) {
            accTimer += period;
            if (accTimer > BATTERY_ACC_OUT_MS) {
                accState = 0;
                EventLine("[EVENT] ACC - OUT\n");
                accLatch = 1;
                AppUiCommand(APP_MSG_ID_UI_BATTERY_ACC_OUT);
                ACCDisable();
            }
        }
        accRawStatus = acc;
    }
    // 11.
    if (debugLevel >= 3)
        DrvDebug(3,
                 "type=%d(C:%d,Idx:%d),ADC=%d(%d),Volt=%d(%d)mV,%02.1f(%02.1f)/%d(%d) ACC-%d/%d/%d,DC-%d/%d/%d,LV:%d,"
                 "full:%d\n",
                 static_cast<int>(voltageType), 1, 0, currentAdc, averageAdc, currentMillivolts, rounded,
                 static_cast<double>(voltage), static_cast<double>(voltage), lowVoltageTimer, lowVoltageLatch, acc,
                 accTimer, accLatch, 1, dcOutTimer, dcOutLatch, static_cast<int>(lowVoltageEnable),
                 static_cast<int>(supercapFull));
}

/* Controls and readers */

void CBattery::ACCDisable()
{
    if (!running) {
        DrvDebug(-1, "thread disable error - already destroy\n");
        return;
    }
    accCheck = 0;
    DrvDebug(0, "thread disable\n");
}

void CBattery::MonitorEnable()
{
    if (!running) {
        DrvDebug(-1, "thread enable error - already destroy\n");
        return;
    }
    monitorTime = BATTERY_MONITOR_TIME;
    monitorCounter = 0;
    if (!monitorFlag) {
        monitorFlag = 1;
        DrvDebug(0, BATTERY_PLUSES);
        DrvDebug(0, "Battery Monitor Enable(%d)\n", BATTERY_MONITOR_TIME);
        DrvDebug(0, BATTERY_PLUSES);
    }
}

void CBattery::MonitorDisable()
{
    if (!running) {
        DrvDebug(-1, "thread disable error - already destroy\n");
        return;
    }
    monitorTime = 0;
    monitorCounter = 0;
    if (monitorFlag) {
        // Cycle then keeps storing the last reading. The supply check goes on, since GetHWDCStatus
        // reads the ADC itself.
        monitorFlag = 0;
        DrvDebug(0, BATTERY_PLUSES);
        DrvDebug(0, "Battery Monitor Disable\n");
        DrvDebug(0, BATTERY_PLUSES);
    }
}

void CBattery::MonitorEnableUpdate()
{
}

void CBattery::SetLowVoltageEventGenerate(int on)
{
    lowVoltageEnable = on;
    DrvDebug(0, BATTERY_PLUSES);
    DrvDebug(0, "Low Voltage Event Set:%d, Volt:%2.1f\n", on, static_cast<double>(lowVoltageLimit));
    DrvDebug(0, BATTERY_PLUSES);
}

void CBattery::SetLowVoltageLimit()
{
    // Cycle works from this stored copy, so a changed setting takes effect only after another
    // call.
    float limit = batterySettings->lowVoltageLimit(voltageType);
    lowVoltageLimit = limit;
    if (limit <= 0) {
        DrvDebug(0, BATTERY_PLUSES);
        DrvDebug(0, "Low Voltage Event Disable\n");
        DrvDebug(0, BATTERY_PLUSES);
    }
    DrvDebug(0, "Set Low Voltage Limit:%2.1f\n", static_cast<double>(limit));
}

void CBattery::SetRecordMode(int mode)
{
    // 0 means drive. It allows the two-sample supply check and the 100 ms delay of a loss event
    // while the supercap is full.
    recordMode = mode;
}

int CBattery::GetRecordMode()
{
    return recordMode;
}

// Volts in steps of 0.1, or 0 until the ring has first filled. After a re-enable the old value
// stays until the ring is full again.
float CBattery::GetVoltage()
{
    return voltage;
}

int CBattery::GetVoltageType()
{
    return voltageType;
}

int CBattery::GetACC()
{
    return accState;
}

// Stored as 1 for positive values, else 0. The next enable takes it as the state that ignition
// changes are measured against.
void CBattery::SetACC(int value)
{
    accState = value > 0 ? 1 : 0;
}

int CBattery::GetAccStatusRaw()
{
    return accRawStatus;
}

// Drops to 0 in the first lost cycle, while dcState waits until the event fires.
int CBattery::GetDcStatusRaw()
{
    return dcRawStatus;
}

int CBattery::GetReady()
{
    return ready;
}

int CBattery::GetParkHWKeyStatus()
{
    return 1;
}

// The buffer belongs to this object and is rewritten by each ADC read; a failed read leaves it
// empty.
char* CBattery::GetV3ADCStr()
{
    return adcText;
}

// Falls back to 0 when the supply returns after a loss, until the charge time has run again.
int CBattery::GetSupercapFull()
{
    return supercapFull;
}
