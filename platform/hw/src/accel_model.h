// The accelerometer chips of the simulated board: one chip (or none) on the
// accelerometer's bus, answering register reads and writes as the real parts
// do, with samples from the board folder (a sample file, knocks) encoded the
// way each part encodes them.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "hw_sim.h"

struct i2c_msg;

namespace hw {

// What a part looks like on the bus.
struct AccelChipType {
    const char* name;
    unsigned address;       // 7-bit
    uint8_t idReg;
    uint8_t idValue;
    int resetReg;           // soft reset command register, -1 for none
    uint8_t resetValue;
    uint8_t dataReg;        // first output register
    int dataLen;
    int encoding;           // how an axis value is laid out in its bytes
    int axisOrder;          // which chip axis carries which axis of the unit
    int wakeStatusReg;      // interrupt status read after a wake-up, -1 for none
    uint8_t wakeStatusValue;
};

// The parts the device knows; null for an unknown name.
const AccelChipType* FindAccelChip(const std::string& name);

// One sample in counts of the unit's axes (256 counts = 1 g).
struct AccelSample {
    int x;
    int y;
    int z;
};

// The output bytes of a part for one sample (dataLen bytes).
std::vector<uint8_t> EncodeAccelSample(const AccelChipType& chip, const AccelSample& sample);

// The bus with the fitted chip. Reads "sim/accel.conf", "sim/accel.samples"
// and "sim/accel.knock" of the board folder whenever they change. The chip
// reads the rest (or the sample file) plus the motions handed to it plus its
// own noise, quantized to its counts.
class AccelBus {
public:
    // One combined transfer to `address`; false when no chip answers.
    bool Transfer(unsigned address, struct i2c_msg* messages, int count);

private:
    void Refresh();
    void TakeKnock();
    AccelSample NextSample();
    bool ReadRegisters(uint8_t reg, uint8_t* out, size_t length);
    void WriteRegister(uint8_t reg, uint8_t value);

    std::string root_;
    struct timespec confStamp_ = {0, 0};
    off_t confSize_ = -1;
    bool confSeen_ = false;
    struct timespec samplesStamp_ = {0, 0};
    off_t samplesSize_ = -1;

    const AccelChipType* chip_ = nullptr;
    std::string reset_;          // "", "needed" (id only after a reset) or "never" (a reset loses it)
    bool idVisible_ = true;
    uint8_t registers_[256] = {};
    uint8_t pointer_ = 0;
    bool armed_ = false;         // wake-on-motion set up
    bool motionLatched_ = false;

    std::vector<AccelSample> samples_;
    size_t nextSample_ = 0;
    std::vector<AccelG> motion_;     // g per axis, played once
    size_t nextMotion_ = 0;
    AccelG tilt_ = {0, 0, 0};        // the rest moved by tilts, in g
    bool motionIsTilt_ = false;
    double noise_ = 0.0;             // g RMS per axis
    std::mt19937 random_{20240501};  // the same noise on every run
    std::normal_distribution<double> gauss_{0.0, 1.0};
};

// The process's accelerometer bus; its lock is held for each transfer.
bool AccelBusTransfer(unsigned address, struct i2c_msg* messages, int count);

}  // namespace hw
