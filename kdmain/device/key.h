// Hardware keys: buttons on GPIO lines or read through the power
// microcontroller, windows of one ADC reading, two- and three-position
// switches. Short presses, long presses, repeats and releases are posted to
// the controller with the key's code and a flag in the high bits.
#pragma once

#include "driver_base.h"

class CMicom;

#define KEY_MAX 10
#define KEY_ADC_NODE "/sys/devices/platform/gpadc_iio/gp1data"

#define KEY_TYPE_BUTTON 0
#define KEY_TYPE_SLIDE 1
#define KEY_TYPE_THREE_STEP 2
#define KEY_TYPE_ADC 3

#define KEY_FLAG_SHORT 0x1000000
#define KEY_FLAG_LONG 0x2000000
#define KEY_FLAG_REPEAT 0x4000000
#define KEY_FLAG_REPEAT_RELEASE 0x8000000

typedef struct {
    int keyValue;      // code reported; 0 or less: no key
    int keyGpio;       // input line
    int keySubValue;   // code of a three-position switch's middle position
    int keySubGpio;    // line a three-position switch drives
    int keyType;       // KEY_TYPE_*
    int keyActive;     // the reading that means pressed (types 0, 1, 2)
    int keyRepeat;     // > 0: repeats while held
    int keyMicom;      // > 0: read through the power microcontroller
    int keyDisable;    // > 0: the device disables itself after reporting this key
    int keyAdcMin;     // type 3: the window of ADC values that means pressed
    int keyAdcMax;
} INPUT_KEY;

// The GPIO lines the keys use; tests put in their own.
typedef struct {
    void* (*open)(int line);                      // null when the line cannot be opened
    void (*direction)(void* pin, int out, int level);
    int (*read)(void* pin);                       // 0 or 1; -1 when it cannot be read
    void (*write)(void* pin, int level);
    void (*release)(void* pin);
} KEY_PINS;

class CKey : public CDriverBase {
public:
    CKey(int id, const char* name, CMicom* micom, int count, INPUT_KEY* keys);
    ~CKey() override;
    void Init() override;

    void Enable() override
    {
        if (!running) {
            DrvDebug(-1, "thread enable error - already destroy\n");
            return;
        }
        if (keyCount < 1) {
            DrvDebug(-1, "thread enable error\n");
            return;
        }
        enabled = 1;
        DrvDebug(0, "thread enable(%d)\n", keyCount);
    }

    int GetKeyCount();
    int GetHWKeyStatus(int index);
    int Get3StepHWKeyStatus(int index);
    int GetV5ADCValue(const char* path);
    int GetParkHWKeyStatus();
    int GetThreeStepValue();

    // One pass over the keys; the worker runs it every period.
    void Cycle();

    // Devices created while this is set start no worker: tests step them.
    static void SetHandStepped(int on);
    static void SetPins(const KEY_PINS* pins);

private:
    static void* ThreadMain(void* arg);
    void Thread();
    int NotPressed(int index);
    void Post(int index, int messageId, int code, const char* format);
    void Button(int index, int adc);
    void Position(int index, int code, int mayDisable);
    void Slide(int index);
    void ThreeStep(int index);

    CMicom* micom;
    int keyCount;
    int threeStepValue;
    int hasAdcKeys;
    INPUT_KEY keys[KEY_MAX];
    void* inputGpio[KEY_MAX];
    void* subGpio[KEY_MAX];
    int held[KEY_MAX];
    int longFlag[KEY_MAX];
    int repeatTimer[KEY_MAX];
};
