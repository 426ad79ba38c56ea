// The clock chip of the simulated board: an S-35390A on "/dev/i2c-2". Its
// state is "sim/rtc.conf" of the board folder (docs/board.md).
#pragma once

struct i2c_msg;

namespace hw {

// One combined transfer to `address` on the clock chip's bus; false when no
// chip answers.
bool RtcBusTransfer(unsigned address, struct i2c_msg* messages, int count);

}  // namespace hw
