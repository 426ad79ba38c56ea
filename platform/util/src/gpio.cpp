// GPIO lines through the kernel's sysfs interface. On the board a pin is
// exported first; on a PC the board folder's "sys/class/gpio/gpio<N>/" stands
// for the exported line and is made when the pin is taken.
#include "bb_gpio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "board.h"
#include "board_sim.h"

struct BB_GPIO {
    int pin;
    std::string folder;   // board path of the line's folder
};

namespace {

const int kMaxPin = 1023;

int WriteText(const std::string& boardPath, const char* text)
{
    int fd = open(BoardPath(boardPath).c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | (BoardIsSimulated() ? O_CREAT : 0),
                  0644);
    if (fd < 0) return -1;
    size_t length = strlen(text);
    ssize_t n = write(fd, text, length);
    close(fd);
    return n == static_cast<ssize_t>(length) ? 0 : -1;
}

bool IsFolder(const std::string& boardPath)
{
    struct stat info;
    return stat(BoardPath(boardPath).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The simulated kernel's export: the line's folder with an input at level 0.
bool SimulatedExport(const std::string& folder)
{
    std::string host = BoardPath(folder);
    if (!BoardHostInside(host, false)) return false;
    std::string parent = BoardPath("/sys/class/gpio");
    for (const std::string& dir : {BoardPath("/sys"), BoardPath("/sys/class"), parent, host}) {
        if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    if (WriteText(folder + "/direction", "in\n") != 0) return false;
    if (WriteText(folder + "/value", "0\n") != 0) return false;
    BoardJournal("gpio: %s exported", folder.c_str());
    return true;
}

}  // namespace

BB_GPIO_HANDLE bbGpioInit(int pin)
{
    if (pin < 0 || pin > kMaxPin) return nullptr;
    std::string folder = "/sys/class/gpio/gpio" + std::to_string(pin);
    if (!IsFolder(folder)) {
        if (BoardIsSimulated()) {
            if (!SimulatedExport(folder)) return nullptr;
        } else {
            WriteText("/sys/class/gpio/export", std::to_string(pin).c_str());
            if (!IsFolder(folder)) return nullptr;
        }
    }
    return new BB_GPIO{pin, folder};
}

int bbGpioDirection(BB_GPIO_HANDLE handle, int output, int level)
{
    if (handle == nullptr) return -1;
    if (!output) return WriteText(handle->folder + "/direction", "in\n");
    // "high" and "low" make the line an output already driven at that level.
    if (WriteText(handle->folder + "/direction", level ? "high\n" : "low\n") != 0) return -1;
    if (BoardIsSimulated()) {
        // The simulated kernel shows the direction as the real one does.
        if (WriteText(handle->folder + "/direction", "out\n") != 0) return -1;
        return bbGpioSetValue(handle, level);
    }
    return 0;
}

int bbGpioSetValue(BB_GPIO_HANDLE handle, int level)
{
    if (handle == nullptr) return -1;
    return WriteText(handle->folder + "/value", level ? "1\n" : "0\n");
}

int bbGpioGetValue(BB_GPIO_HANDLE handle)
{
    if (handle == nullptr) return -1;
    int fd = open(BoardPath(handle->folder + "/value").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char text[8] = {0};
    ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return -1;
    return text[0] == '0' ? 0 : 1;
}

int bbGpioDeinit(BB_GPIO_HANDLE handle)
{
    if (handle == nullptr) return -1;
    delete handle;
    return 0;
}
