// Stand-in for the maker's GPIO functions. A pin is the kernel's sysfs GPIO
// line "/sys/class/gpio/gpio<N>/" with its "direction" and "value" files; on
// a PC those are files of the board folder (docs/board.md, "GPIO lines").
#pragma once

struct BB_GPIO;
typedef BB_GPIO* BB_GPIO_HANDLE;

// Takes a pin; null when it cannot be taken (no such line, or a negative pin).
BB_GPIO_HANDLE bbGpioInit(int pin);
// output 1: an output driven at `level`; output 0: an input. 0 on success, -1 on failure.
int bbGpioDirection(BB_GPIO_HANDLE handle, int output, int level);
// 0 on success, -1 on failure.
int bbGpioSetValue(BB_GPIO_HANDLE handle, int level);
// The level read (0 or 1), -1 on failure.
int bbGpioGetValue(BB_GPIO_HANDLE handle);
// Gives the pin back; 0, or -1 for a null handle.
int bbGpioDeinit(BB_GPIO_HANDLE handle);
