/*
 * Turns raw key readings into short, long, repeat and switch-position messages for the controller.
 * A worker thread sleeps for one period and runs Cycle, which picks a handler by key type; the
 * handler takes a level from a GPIO line, the microcontroller or the shared ADC value and posts
 * when the state kept for that key calls for it. Timing is counted in passes through per-key
 * arrays, not taken from a clock. GPIO access goes through a replaceable function table, which
 * must be in place before a device is constructed and stay the same until it is destroyed.
 */
#include "key.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app_message.h"
#include "board.h"
#include "device_manager.h"
#include "micom.h"
#include "platform_util.h"

// Serves both as the worker's period and as the amount a pass adds to a key's timers, so held and
// repeatTimer are milliseconds only while passes come at this rate.
#define KEY_PERIOD 100
#define KEY_LONG_MS 1500
#define KEY_MIDDLE_MS 1000
// The timer moves in steps of 100 and must exceed this value, so it fires at 500. Five passes
// count and the sixth posts, which makes a repeat about every 600 ms.
#define KEY_REPEAT_MS 499
#define KEY_THREE_STEP_TRIES 10

/* The board's GPIO lines: the kernel's sysfs nodes of each exported line. */

typedef struct {
    // The longest path, the direction node of a ten-digit line number, takes 40 characters and a
    // terminator, so 64 bytes hold either path.
    char value[64];
    char direction[64];
} KEY_BOARD_PIN;

static void* KeyPinOpen(int line)
{
    if (line < 0) return nullptr;
    KEY_BOARD_PIN pin;
    snprintf(pin.value, sizeof(pin.value), "/sys/class/gpio/gpio%d/value", line);
    snprintf(pin.direction, sizeof(pin.direction), "/sys/class/gpio/gpio%d/direction", line);
    // The open only proves that the line is exported and accessible. It is closed again because
    // the handle keeps paths, and each later access opens its node anew.
    int fd = open(BoardPath(pin.value).c_str(), O_RDWR);
    if (fd < 0) return nullptr;
    close(fd);
    KEY_BOARD_PIN* handle = static_cast<KEY_BOARD_PIN*>(bbMemAlloc(sizeof(KEY_BOARD_PIN)));
    if (handle != nullptr) *handle = pin;
    return handle;
}

static void KeyPinDirection(void* pin, int out, int level)
{
    KEY_BOARD_PIN* handle = static_cast<KEY_BOARD_PIN*>(pin);
    if (handle == nullptr) return;
    // Writing high or low to a sysfs direction node makes the line an output and sets its level in
    // one step.
    DeviceNodeWrite(handle->direction, out ? (level ? "high" : "low") : "in");
}

static int KeyPinRead(void* pin)
{
    KEY_BOARD_PIN* handle = static_cast<KEY_BOARD_PIN*>(pin);
    if (handle == nullptr) return -1;
    int fd = open(BoardPath(handle->value).c_str(), O_RDONLY);
    if (fd < 0) return -1;
    char text[8] = {0};
    ssize_t n = read(fd, text, sizeof(text) - 1);
    close(fd);
    // Only a leading 0 or 1 counts as a level. An empty read or other text gives -1, on which
    // GetHWKeyStatus falls back to not pressed.
    if (n <= 0 || (text[0] != '0' && text[0] != '1')) return -1;
    return text[0] - '0';
}

static void KeyPinWrite(void* pin, int level)
{
    KEY_BOARD_PIN* handle = static_cast<KEY_BOARD_PIN*>(pin);
    if (handle != nullptr) DeviceNodeWrite(handle->value, level ? "1" : "0");
}

static void KeyPinRelease(void* pin)
{
    bbMemFree(pin);
}

static const KEY_PINS keyBoardPins = {KeyPinOpen, KeyPinDirection, KeyPinRead, KeyPinWrite, KeyPinRelease};
static const KEY_PINS* keyPins = &keyBoardPins;
static int keyHandStepped = 0;

void CKey::SetHandStepped(int on)
{
    keyHandStepped = on;
}

void CKey::SetPins(const KEY_PINS* pins)
{
    // Null brings back the board's own table. The destructor releases through the current table,
    // so handles opened through one table must be gone before another is set.
    keyPins = pins != nullptr ? pins : &keyBoardPins;
}

/* The device */

CKey::CKey(int id, const char* name, CMicom* micomDrv, int count, INPUT_KEY* table)
{
    DriverSetup(id, name, "BB_DEBUG_KEY");
    micom = micomDrv;
    threeStepValue = 1;
    hasAdcKeys = 0;
    // A zero keyValue marks an empty slot, so clearing the whole table lets Cycle pass over the
    // slots beyond keyCount.
    memset(keys, 0, sizeof(keys));
    memset(inputGpio, 0, sizeof(inputGpio));
    memset(subGpio, 0, sizeof(subGpio));
    memset(held, 0, sizeof(held));
    memset(longFlag, 0, sizeof(longFlag));
    memset(repeatTimer, 0, sizeof(repeatTimer));
    keyCount = table != nullptr ? count : 0;
    if (keyCount > KEY_MAX) {
        DrvDebug(-1, "Key Overflow. Set Default Max:%d\n", KEY_MAX);
        keyCount = KEY_MAX;
    }
    for (int i = 0; i < keyCount; i++) {
        keys[i] = table[i];
        DrvDebug(0, "%dth key. keyValue:%x, keyType:%x, keyGpio:%x, keyActive:%x, keyRepeat:%x, keyMicom:%x, "
                    "keyDisable:%x\n",
                 i, keys[i].keyValue, keys[i].keyType, keys[i].keyGpio, keys[i].keyActive, keys[i].keyRepeat,
                 keys[i].keyMicom, keys[i].keyDisable);
    }
    DrvDebug(0, "%s, ID:%d, Dbg:%d, Max:%d\n", GetName(), id, debugLevel, keyCount);
    CKey::Init();
}

CKey::~CKey()
{
    DrvDebug(2, "~%s\n", GetName());
    // The worker has to end first, since Cycle reads through the handles released below.
    WorkerStop();
    for (int i = 0; i < KEY_MAX; i++) {
        if (inputGpio[i] != nullptr) keyPins->release(inputGpio[i]);
        if (subGpio[i] != nullptr) keyPins->release(subGpio[i]);
        inputGpio[i] = subGpio[i] = nullptr;
    }
}

// Without keys the device only exists: no lines, no worker, Enable refused.
void CKey::Init()
{
    threeStepValue = 1;
    workerKind = 1;
    // Set before the early return, so Enable on a device without keys stops at its key count test
    // and not at the one for a destroyed device.
    running = 1;
    if (keyCount <= 0) {
        DrvDebug(0, "Key Drv Disable. Max:%d\n", keyCount);
        return;
    }
    for (int i = 0; i < keyCount; i++) {
        const INPUT_KEY& key = keys[i];
        if (key.keyType == KEY_TYPE_ADC) hasAdcKeys = 1;
        if (key.keyValue <= 0 || key.keyMicom != 0) continue;
        inputGpio[i] = keyPins->open(key.keyGpio);
        keyPins->direction(inputGpio[i], 0, 0);
        if (key.keyType == KEY_TYPE_THREE_STEP) {
            subGpio[i] = keyPins->open(key.keySubGpio);
            // The second line idles high. Get3StepHWKeyStatus pulls it low only while it probes,
            // then restores this level.
            keyPins->write(subGpio[i], 1);
            keyPins->direction(subGpio[i], 1, 1);
        }
    }
    // Started last because the worker uses the line handles and hasAdcKeys without a lock.
    WorkerStart(KEY_PERIOD, ThreadMain, keyHandStepped != 0);
}

void* CKey::ThreadMain(void* arg)
{
    static_cast<CKey*>(arg)->Thread();
    return nullptr;
}

void CKey::Thread()
{
    DrvDebug(0, "start Thread\n");
    while (running) {
        if (!Sleep(period)) break;
        Cycle();
    }
    DrvDebug(2, "end Thread\n");
}

int CKey::GetKeyCount()
{
    return keyCount;
}

int CKey::GetThreeStepValue()
{
    return threeStepValue;
}

// Gives a level that differs from keyActive, 1 for an active level of 0 and 0 otherwise, so a key
// that cannot be read counts as released.
int CKey::NotPressed(int index)
{
    return keys[index].keyActive == 0 ? 1 : 0;
}

int CKey::GetHWKeyStatus(int index)
{
    if (index < 0 || index >= KEY_MAX) return 0;
    if (keys[index].keyMicom > 0) {
        // The microcontroller's reading takes no index, so keys with keyMicom set all compare the
        // same value with their own keyActive.
        if (micom != nullptr && micom->GetMicomReady()) return micom->GetMicomKey();
        return NotPressed(index);
    }
    if (inputGpio[index] != nullptr) {
        int level = keyPins->read(inputGpio[index]);
        if (level >= 0) return level;
    }
    return NotPressed(index);
}

// Level 1 on the input: 0. Level 0: the second line is driven low; an input
// that follows it to 1 is the middle position (-1), one that stays 0 is 1.
int CKey::Get3StepHWKeyStatus(int index)
{
    if (index < 0 || index >= KEY_MAX) return 0;
    void* input = inputGpio[index];
    void* sub = subGpio[index];
    if (input == nullptr) return NotPressed(index);
    int result = 1;
    if (keyPins->read(input) == 1) {
        result = 0;
    } else {
        for (int attempt = 0; attempt < KEY_THREE_STEP_TRIES; attempt++) {
            keyPins->write(sub, 0);
            // The input is judged only once the second line reads back low. After ten failed tries
            // the result keeps its initial 1.
            if (keyPins->read(sub) == 0) {
                result = keyPins->read(input) == 0 ? 1 : -1;
                break;
            }
            DrvDebug(-1, "Get3StepHWKeyStatus. retry:%d\n", attempt);
        }
    }
    keyPins->write(sub, 1);
    return result;
}

int CKey::GetV5ADCValue(const char* path)
{
    FILE* file = fopen(BoardPath(path).c_str(), "rb");
    // A missing node, an empty one and text without a number all give 0, so an ADC window must
    // start above 0 if its key is to count as released then.
    if (file == nullptr) return 0;
    char line[128];
    int value = fgets(line, sizeof(line), file) != nullptr ? atoi(line) : 0;
    fclose(file);
    return value;
}

int CKey::GetParkHWKeyStatus()
{
    return 1;
}

// One event line and one post; a self-disabling key then switches the device off.
void CKey::Post(int index, int messageId, int code, const char* format)
{
    // The format needs exactly one conversion, filled with the bare key code; the flag goes only
    // into the posted code. A keyValue of 5 is logged as 5 and posted as 0x1000005 for a short
    // press.
    DrvEvent(-1, format, keys[index].keyValue);
    AppUiParamCommand(messageId, code);
}

void CKey::Button(int index, int adc)
{
    const INPUT_KEY& key = keys[index];
    int reading = key.keyType == KEY_TYPE_ADC ? adc : GetHWKeyStatus(index);
    DrvDebug(4, "Button Value - %d, Interval - %d\n", reading, held[index]);
    bool pressed = key.keyType == KEY_TYPE_ADC ? (reading >= key.keyAdcMin && reading <= key.keyAdcMax)
                                               : reading == key.keyActive;
    int posted = 0;
    if (pressed) {
        // Fifteen pressed passes raise held from 0 to 1500, where it stops; the sixteenth posts
        // the long press.
        if (held[index] < KEY_LONG_MS) {
            held[index] += KEY_PERIOD;
        } else if (key.keyRepeat <= 0) {
            if (longFlag[index] == 0) {
                longFlag[index] = 1;
                repeatTimer[index] = 0;
                Post(index, APP_MSG_ID_UI_KEY_UP, key.keyValue | KEY_FLAG_LONG, "[EVENT] Long Key(%x, Pushed)");
                posted = 1;
            }
        } else if (longFlag[index] == 0) {
            longFlag[index] = 1;
            repeatTimer[index] = 0;
            Post(index, APP_MSG_ID_UI_KEY_DOWN, key.keyValue | KEY_FLAG_LONG, "[EVENT] Long Key(%x, Pushed Repeat)");
            posted = 1;
        } else if (repeatTimer[index] > KEY_REPEAT_MS) {
            repeatTimer[index] = 0;
            Post(index, APP_MSG_ID_UI_KEY_DOWN, key.keyValue | KEY_FLAG_REPEAT, "[EVENT] Repeat Key(%x)");
            posted = 1;
        } else {
            repeatTimer[index] += KEY_PERIOD;
        }
    } else {
        // One to fourteen pressed passes, held being 100 to 1400, make a short press.
        if (held[index] >= KEY_PERIOD && held[index] < KEY_LONG_MS) {
            Post(index, APP_MSG_ID_UI_KEY_UP, key.keyValue | KEY_FLAG_SHORT, "[EVENT] Short Key(%x, Up)");
            posted = 1;
        } else if (held[index] >= KEY_LONG_MS) {
            // Only a repeating key announces the end of a long press. Another key whose long press
            // was posted while held is released silently.
            if (key.keyRepeat > 0 && longFlag[index]) {
                Post(index, APP_MSG_ID_UI_KEY_UP, key.keyValue | KEY_FLAG_REPEAT_RELEASE,
                     "[EVENT] Repeat Long Key Release(%x)");
                posted = 1;
            } else if (longFlag[index] == 0) {
                // Reached after exactly fifteen pressed passes: held is 1500, but the sixteenth
                // pass that would have set longFlag never came.
                Post(index, APP_MSG_ID_UI_KEY_UP, key.keyValue | KEY_FLAG_LONG, "[EVENT] Long Key(%x, Up)");
                posted = 1;
            }
        }
        held[index] = longFlag[index] = repeatTimer[index] = 0;
    }
    if (posted && key.keyDisable > 0) Disable();
}

// A switch position, reported once when it is reached.
void CKey::Position(int index, int code, int mayDisable)
{
    // Here longFlag means already reported. It starts at 0, so a switch that is already in
    // position is reported on an early enabled pass too.
    if (longFlag[index] != 0) return;
    longFlag[index] = 1;
    repeatTimer[index] = 0;
    DrvEvent(-1, "[EVENT] Slide Off(%x)", code);
    AppUiParamCommand(APP_MSG_ID_UI_KEY_UP, code | KEY_FLAG_LONG);
    if (mayDisable && keys[index].keyDisable > 0) Disable();
}

void CKey::Slide(int index)
{
    int reading = GetHWKeyStatus(index);
    DrvDebug(4, "Slide Value:%d, Interval:%d\n", reading, held[index]);
    if (reading == keys[index].keyActive)
        Position(index, keys[index].keyValue, 1);
    else
        held[index] = longFlag[index] = repeatTimer[index] = 0;
}

// The middle position waits 1000 ms only the first time: its time is never reset.
void CKey::ThreeStep(int index)
{
    const INPUT_KEY& key = keys[index];
    threeStepValue = Get3StepHWKeyStatus(index);
    DrvDebug(4, "3Step Value:%d, Interval:%d\n", threeStepValue, held[index]);
    // With keyActive 1, a reading of 1 reports keyValue at once, -1 reports keySubValue on the
    // tenth middle pass, and 0 clears the latch for the next report.
    if (threeStepValue == key.keyActive) {
        Position(index, key.keyValue, 1);
    } else if (threeStepValue == -1) {
        if (held[index] < KEY_MIDDLE_MS) held[index] += KEY_PERIOD;
        if (held[index] >= KEY_MIDDLE_MS) Position(index, key.keySubValue, 0);
    } else {
        longFlag[index] = repeatTimer[index] = 0;
    }
}

void CKey::Cycle()
{
    // While the device is disabled nothing is read and the timers keep their values, so an
    // unfinished press resumes from its old count.
    if (!enabled || keyCount <= 0) return;
    // Read once per pass, so that all ADC windows judge the same value.
    int adc = hasAdcKeys ? GetV5ADCValue(KEY_ADC_NODE) : 0;
    for (int i = 0; i < KEY_MAX; i++) {
        if (keys[i].keyValue <= 0) continue;
        switch (keys[i].keyType) {
        case KEY_TYPE_BUTTON:
        case KEY_TYPE_ADC:
            Button(i, adc);
            break;
        case KEY_TYPE_SLIDE:
            Slide(i);
            break;
        case KEY_TYPE_THREE_STEP:
            ThreeStep(i);
            break;
        default:
            break;
        }
    }
}
