// The I2C transport: the kernel's I2C_RDWR on the board, the simulated chips
// of the board folder on a PC.
#include "hw_i2c.h"

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <string>

#include "accel_model.h"
#include "rtc_model.h"
#include "board.h"
#include "board_lasting.h"
#include "board_sim.h"

namespace {

#ifdef KD_TARGET_BOARD

int BusOpen(const char* node)
{
    return open(node, O_RDWR | O_CLOEXEC);
}

int BusTransfer(int handle, struct i2c_rdwr_ioctl_data* data)
{
    return ioctl(handle, I2C_RDWR, data);
}

void BusClose(int handle)
{
    close(handle);
}

#else

// The accelerometer's bus and the clock chip's; the others have no simulated chips.
const char* const kAccelBus = "/dev/i2c-3";
const char* const kRtcBus = "/dev/i2c-2";

// The open buses live as long as the process: the accelerometer's thread
// still transfers while exit() runs the destructors.
struct OpenBuses {
    std::mutex lock;
    std::map<int, std::string> nodes;   // open handle -> bus node (board path)
};
std::mutex& handleLock = board::Lasting<OpenBuses>().lock;
std::map<int, std::string>& handles = board::Lasting<OpenBuses>().nodes;
int nextHandle = 1;

int BusOpen(const char* node)
{
    if (node == nullptr || access(BoardPath(node).c_str(), F_OK) != 0) {
        errno = ENOENT;
        return -1;
    }
    std::lock_guard<std::mutex> hold(handleLock);
    int handle = nextHandle++;
    if (nextHandle <= 0) nextHandle = 1;
    handles[handle] = BoardUnmapPath(BoardPath(node));
    return handle;
}

int BusTransfer(int handle, struct i2c_rdwr_ioctl_data* data)
{
    std::string node;
    {
        std::lock_guard<std::mutex> hold(handleLock);
        auto found = handles.find(handle);
        if (found == handles.end()) {
            errno = EBADF;
            return -1;
        }
        node = found->second;
    }
    if (data == nullptr || data->nmsgs == 0) {
        errno = EINVAL;
        return -1;
    }
    unsigned address = data->msgs[0].addr;
    bool answered = false;
    if (node == kAccelBus) answered = hw::AccelBusTransfer(address, data->msgs, static_cast<int>(data->nmsgs));
    if (node == kRtcBus) answered = hw::RtcBusTransfer(address, data->msgs, static_cast<int>(data->nmsgs));
    if (!answered) {
        errno = ENXIO;
        return -1;
    }
    return static_cast<int>(data->nmsgs);
}

void BusClose(int handle)
{
    std::lock_guard<std::mutex> hold(handleLock);
    handles.erase(handle);
}

#endif

const HW_I2C_TRANSPORT boardTransport = {BusOpen, BusTransfer, BusClose};

}  // namespace

const HW_I2C_TRANSPORT* HwI2cBoardTransport()
{
    return &boardTransport;
}
