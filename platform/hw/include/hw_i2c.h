// The I2C bus as the devices reach it: open a bus node, run one combined
// transfer (as the I2C_RDWR ioctl), close. On the board these are the kernel's
// calls; on a PC the transfers reach the simulated chips of the board folder.
#pragma once

struct i2c_rdwr_ioctl_data;

typedef struct {
    // A handle for the bus node (a board path, "/dev/i2c-3"), or -1 with errno set.
    int (*open)(const char* node);
    // One combined transfer: >= 0 done, < 0 failed (a slave that does not answer).
    int (*transfer)(int handle, struct i2c_rdwr_ioctl_data* data);
    void (*close)(int handle);
} HW_I2C_TRANSPORT;

// The board's transport: the kernel's, or the simulated chips on a PC.
const HW_I2C_TRANSPORT* HwI2cBoardTransport();
