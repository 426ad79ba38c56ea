// Test helpers of the device tests: a capturing sink for the posts a device
// makes to the controller, a scripted I2C bus, and the devices the controller
// switches with a recording start.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "harness.h"
#include "hw_i2c.h"

namespace devtest {

// One internal message as the controller receives it.
struct Post {
    int id = 0;
    int param1 = 0;
    int param2 = 0;
    std::vector<unsigned char> data;
};

// The controller's internal queue, read by the test instead of the loop.
class PostSink {
public:
    PostSink();
    ~PostSink();
    bool Ok() const { return ok_; }
    // Everything posted since the last call.
    std::vector<Post> Drain();
    // Waits (real time) until a post with this id arrives; other posts are kept.
    bool WaitFor(int id, int timeoutMs = kdtest::kPatienceMs, Post* out = nullptr);
    // The posts with this id among those drained so far and waiting now.
    std::vector<Post> With(int id);

private:
    void Collect();
    bool ok_ = false;
    std::vector<Post> seen_;
    size_t drained_ = 0;
};

// A scripted I2C bus: chips by address, with registers, answers and a log.
struct FakeChip {
    std::map<int, std::vector<unsigned char>> reads;   // register -> bytes it answers (repeated)
    std::function<std::vector<unsigned char>(int reg, unsigned len)> answer;   // overrides `reads` when set
    int failWritesTo = -1;        // writes to this register fail
    int failWriteTimes = 0;       // ... this many times (-1: always)
    bool failReads = false;
};

class FakeBus {
public:
    FakeBus();    // installs itself as the bus every CI2C uses
    ~FakeBus();   // restores the board's bus
    FakeChip& Chip(unsigned address) { return chips_[address]; }
    void Remove(unsigned address) { chips_.erase(address); }
    // "W 27 0f=00" for a write of 0x00 to register 0x0f at 0x27, "R 27 01" for a read.
    const std::vector<std::string>& Log() const { return log_; }
    std::vector<std::string> WritesTo(unsigned address) const;
    void ClearLog() { log_.clear(); }
    bool nodeMissing = false;

    static FakeBus* current;
    int Transfer(struct i2c_rdwr_ioctl_data* data);

private:
    std::map<unsigned, FakeChip> chips_;
    std::vector<std::string> log_;
};

// Output bytes of the MXC6655XA for one sample (x, y, z counts, then temperature).
std::vector<unsigned char> Mxc6655Bytes(int x, int y, int z);

// The devices DeviceDrvStartWithRecord switches besides the one under test,
// with the controller's record info allowing impact events.
class ControllerDevices {
public:
    ControllerDevices();
    ~ControllerDevices();
};

// A local calendar time ("is DST" left to the library), as a struct tm and in seconds.
struct tm LocalTm(int year, int month, int day, int hour, int minute, int second, int wday = 0);
time_t LocalTime(int year, int month, int day, int hour, int minute, int second);

// Sleeps of the devices that only count, so that minutes pass at once.
void NoWait(int ms);
extern int64_t waitedMs;

}  // namespace devtest
