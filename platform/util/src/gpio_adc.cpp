/*
 * Drives GPIO lines by writing short texts to their sysfs nodes, which on a PC are plain files
 * under the board folder. bbGpioInit makes sure the line's folder exists and returns a handle that
 * the other calls turn back into node paths. The handle also remembers the last level written, so
 * that only changes reach the journal. Deinit frees the handle alone: the line stays exported and
 * keeps its level.
 */
#include "bb_gpio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board.h"

struct BB_GPIO {
    int pin;
    int level;   // last level driven, -1 before the first
};

struct BB_ADC {
    int channel;
};

namespace {

std::string GpioNode(int pin, const char* leaf)
{
    return "/sys/class/gpio/gpio" + std::to_string(pin) + "/" + leaf;
}

int WriteText(const std::string& node, const char* text)
{
    // Without O_CREAT a line that was never exported fails here instead of gaining a stray file.
    int fd = open(BoardPath(node).c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    size_t length = strlen(text);
    ssize_t written = pwrite(fd, text, length, 0);
#ifndef KD_TARGET_BOARD
    // A plain file keeps its old tail: "in" written over "out" would read "int" without this cut.
    if (written >= 0 && ftruncate(fd, written) != 0) written = -1;
#endif
    close(fd);
    return written == static_cast<ssize_t>(length) ? 0 : -1;
}

}  // namespace

BB_GPIO* bbGpioInit(int pin)
{
    if (pin < 0) return nullptr;
    std::string folder = BoardPath("/sys/class/gpio/gpio" + std::to_string(pin));
    struct stat info;
    if (stat(folder.c_str(), &info) != 0) {
#ifdef KD_TARGET_BOARD
        // The result is not checked here; whether the folder has appeared is tested below.
        WriteText("/sys/class/gpio/export", std::to_string(pin).c_str());
#else
        // The simulated board exports a line by making its folder.
        if (stat(BoardPath("/sys/class/gpio").c_str(), &info) != 0 || mkdir(folder.c_str(), 0755) != 0) return nullptr;
        for (const char* leaf : {"direction", "value"}) {
            int fd = open(BoardPath(GpioNode(pin, leaf)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0) close(fd);
        }
        WriteText(GpioNode(pin, "direction"), "in");
        WriteText(GpioNode(pin, "value"), "0");
#endif
        if (stat(folder.c_str(), &info) != 0) return nullptr;
    }
    BB_GPIO* gpio = new BB_GPIO;
    gpio->pin = pin;
    // Matches neither 0 nor 1, so the first successful write is journaled even when it is 0.
    gpio->level = -1;
    return gpio;
}

int bbGpioSetValue(BB_GPIO* gpio, int level)
{
    if (gpio == nullptr) return -1;
    level = level ? 1 : 0;
    int result = WriteText(GpioNode(gpio->pin, "value"), level ? "1" : "0");
    // Must run before the remembered level is updated, or no change would ever show.
    if (result == 0 && level != gpio->level) BoardJournal("gpio: %d = %d", gpio->pin, level);
    if (result == 0) gpio->level = level;
    return result;
}

int bbGpioDirection(BB_GPIO* gpio, int output, int level)
{
    if (gpio == nullptr) return -1;
    // The direction goes first, since sysfs refuses a value written to an input.
    if (WriteText(GpioNode(gpio->pin, "direction"), output ? "out" : "in") != 0) return -1;
    return output ? bbGpioSetValue(gpio, level) : 0;
}

int bbGpioGetValue(BB_GPIO* gpio)
{
    if (gpio == nullptr) return -1;
    int fd = open(BoardPath(GpioNode(gpio->pin, "value")).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char text[8] = {0};
    ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return -1;
    // atoi stops at the newline the kernel appends, so "1\n" reads as 1.
    return atoi(text) ? 1 : 0;
}

void bbGpioDeinit(BB_GPIO* gpio)
{
    delete gpio;
}

BB_ADC* bbAdcInit(int channel)
{
    if (channel < 0) return nullptr;
    BB_ADC* adc = new BB_ADC;
    adc->channel = channel;
    return adc;
}

void bbAdcDeinit(BB_ADC* adc)
{
    delete adc;
}
