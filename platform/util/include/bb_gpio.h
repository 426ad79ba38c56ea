// The maker's GPIO and ADC access. A line is the kernel's sysfs GPIO
// ("/sys/class/gpio/gpioN/direction" and "value"); on a PC those are files in
// the board folder and every change of a line's level is journaled.
#pragma once

typedef struct BB_GPIO BB_GPIO;
typedef struct BB_ADC BB_ADC;

// A handle for the line, exported when needed; null when the board has no GPIO.
BB_GPIO* bbGpioInit(int pin);
// output 1: an output driven at `level`; 0: an input. 0 done, -1 failed.
int bbGpioDirection(BB_GPIO* gpio, int output, int level);
int bbGpioSetValue(BB_GPIO* gpio, int level);   // 0 done, -1 failed
int bbGpioGetValue(BB_GPIO* gpio);              // 0 or 1, -1 when unreadable
void bbGpioDeinit(BB_GPIO* gpio);

// An SoC ADC channel; null when it cannot be opened.
BB_ADC* bbAdcInit(int channel);
void bbAdcDeinit(BB_ADC* adc);
