/*
 * Plays an accelerometer on the simulated I2C bus, answering register reads and writes as the
 * fitted chip would, with samples made from files in the board folder. Each transfer first
 * refreshes the chip, the resting samples and any pending motion from those files, then works
 * through its messages with a shared register pointer. A read that starts at the data register
 * builds the next sample from resting value, tilt, motion and noise, and encodes it in the chip's
 * axis order and bit layout. Motion advances by such reads, not by time, so the polling rate sets
 * how fast a knock plays.
 */
#include "accel_model.h"

#include <linux/i2c.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>

#include "board.h"
#include "board_lasting.h"
#include "board_sim.h"
#include "hw_files.h"

namespace hw {

namespace {

enum { ENC_ADXL345 = 1, ENC_BMA = 2, ENC_DA280 = 3, ENC_MC3416P = 4, ENC_MXC = 5 };
// Chip axes carrying the unit's x, y, z: Z X Y, Z Y X, or X Y Z.
enum { ORDER_ZXY = 1, ORDER_ZYX = 2, ORDER_XYZ = 3 };

// A -1 as reset or wake-status register means the model has none for that chip, and the value
// beside it goes unused. BMA253 and BMA250E can share address 0x18 because one chip is fitted at a
// time.
const AccelChipType kChips[] = {
    {"DA280S", 0x27, 0x01, 0x13, 0x00, 0x24, 0x02, 6, ENC_DA280, ORDER_ZYX, 0x09, 0x04},
    {"BMA253", 0x18, 0x00, 0xFA, 0x14, 0xB6, 0x02, 6, ENC_BMA, ORDER_ZXY, 0x09, 0x02},
    {"DA280", 0x26, 0x01, 0x13, 0x00, 0x24, 0x02, 6, ENC_DA280, ORDER_ZYX, 0x09, 0x04},
    {"MC3416P", 0x4C, 0x18, 0xA0, -1, 0, 0x0D, 7, ENC_MC3416P, ORDER_ZXY, 0x14, 0x04},
    {"MXC6655XA", 0x15, 0x0F, 0x05, -1, 0, 0x03, 7, ENC_MXC, ORDER_XYZ, -1, 0},
    {"BMA250E", 0x18, 0x00, 0xF9, 0x14, 0xB6, 0x02, 6, ENC_BMA, ORDER_ZXY, -1, 0},
    {"ADXL345", 0x53, 0x00, 0xE5, -1, 0, 0x32, 6, ENC_ADXL345, ORDER_ZXY, -1, 0},
};

// One g is 256 counts, so this is a level unit with gravity on +z. It stands in whenever the
// samples file is absent or used up.
const AccelSample kRest = {0, 0, 256};
const char* const kDefaultChip = "DA280";

// Keeps a value in the signed 10-bit range, -2 g to just under +2 g: a 3 g peak of 768 counts
// reads as 511.
int Clamp10(int value)
{
    return value < -512 ? -512 : (value > 511 ? 511 : value);
}

// Low and high byte of one axis value as the part lays it out.
void EncodeAxis(int encoding, int value, uint8_t* low, uint8_t* high)
{
    int v = Clamp10(value);
    // The mask keeps the two's complement bits, so -1 becomes 0x3FF. For 1 g (0x100) the
    // left-justified layouts give high 0x40 and low 0x00, while the ADXL345 gives high 0x01 and
    // low 0x00.
    unsigned u10 = static_cast<unsigned>(v) & 0x3FF;
    switch (encoding) {
    case ENC_ADXL345:   // right-justified, sign-extended high byte
        *low = static_cast<uint8_t>(u10 & 0xFF);
        *high = static_cast<uint8_t>((v >> 8) & 0xFF);
        break;
    case ENC_BMA:   // the value in the top bits of high:low
        *low = static_cast<uint8_t>((u10 & 0x3) << 6);
        *high = static_cast<uint8_t>(u10 >> 2);
        break;
    case ENC_DA280: {   // 14 bits, left-justified in high:low[7:2]
        unsigned w = (u10 << 4) & 0x3FFF;
        *low = static_cast<uint8_t>((w & 0x3F) << 2);
        *high = static_cast<uint8_t>(w >> 6);
        break;
    }
    default: {   // 16 bits, the value in the top 10
        unsigned w = (u10 << 6) & 0xFFFF;
        *low = static_cast<uint8_t>(w & 0xFF);
        *high = static_cast<uint8_t>(w >> 8);
        break;
    }
    }
}

// Nanoseconds are compared too, so a file rewritten within the same second still counts as
// changed.
bool SameStamp(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

// Matches the exact, case-sensitive name. The pointer leads into the static table, so it stays
// valid and must not be freed; "none" gives null.
const AccelChipType* FindAccelChip(const std::string& name)
{
    for (const AccelChipType& chip : kChips)
        if (name == chip.name) return &chip;
    return nullptr;
}

bool AccelChipKnown(const std::string& chip)
{
    return chip == "none" || FindAccelChip(chip) != nullptr;
}

std::vector<uint8_t> EncodeAccelSample(const AccelChipType& chip, const AccelSample& sample)
{
    int chipX, chipY, chipZ;
    // At rest only z is non-zero: with ORDER_ZYX its 256 counts land on chip X (bytes 0 and 1),
    // with ORDER_ZXY on chip Y (bytes 2 and 3).
    switch (chip.axisOrder) {
    case ORDER_ZXY: chipZ = sample.x; chipX = sample.y; chipY = sample.z; break;
    case ORDER_ZYX: chipZ = sample.x; chipY = sample.y; chipX = sample.z; break;
    default: chipX = sample.x; chipY = sample.y; chipZ = sample.z; break;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(chip.dataLen), 0);
    const int axes[3] = {chipX, chipY, chipZ};
    for (int a = 0; a < 3; a++) {
        uint8_t low, high;
        EncodeAxis(chip.encoding, axes[a], &low, &high);
        if (chip.encoding == ENC_MXC) {   // high byte first
            bytes[2 * a] = high;
            bytes[2 * a + 1] = low;
        } else {
            bytes[2 * a] = low;
            bytes[2 * a + 1] = high;
        }
    }
    if (chip.encoding == ENC_MXC) bytes[6] = 25;   // the temperature byte
    return bytes;
}

void AccelBus::Refresh()
{
    std::string root = BoardRoot();
    // Another board folder means another board, so registers, tilt, motion and file stamps all
    // start afresh.
    if (root != root_) {
        *this = AccelBus();
        root_ = root;
    }
    if (root_.empty()) {
        chip_ = nullptr;
        return;
    }
    struct stat info;
    bool present = stat(SimPath("accel.conf").c_str(), &info) == 0;
    // confSeen_ forces the first pass even without a file, which is how the default chip gets
    // fitted.
    if (!confSeen_ || present != (confSize_ >= 0) ||
        (present && (!SameStamp(info.st_mtim, confStamp_) || info.st_size != confSize_))) {
        confSeen_ = true;
        confSize_ = present ? info.st_size : -1;
        if (present) confStamp_ = info.st_mtim;
        std::string text;
        std::map<std::string, std::string> conf;
        if (present && ReadWholeFile(SimPath("accel.conf"), &text)) conf = ParseConf(text);
        std::string name = conf.count("chip") ? conf["chip"] : kDefaultChip;
        chip_ = FindAccelChip(name);
        reset_ = conf.count("reset") ? conf["reset"] : "";
        noise_ = conf.count("noise_mg") ? atof(conf["noise_mg"].c_str()) / 1000.0 : AccelChipNoise(name);
        idVisible_ = reset_ != "needed";
        // Rewriting the configuration acts like fitting a new chip: register contents and an armed
        // wake-up are lost, but the samples and tilt stay.
        memset(registers_, 0, sizeof registers_);
        armed_ = motionLatched_ = false;
    }
    present = stat(SimPath("accel.samples").c_str(), &info) == 0;
    if (present != (samplesSize_ >= 0) ||
        (present && (!SameStamp(info.st_mtim, samplesStamp_) || info.st_size != samplesSize_))) {
        samplesSize_ = present ? info.st_size : -1;
        if (present) samplesStamp_ = info.st_mtim;
        samples_.clear();
        nextSample_ = 0;
        std::string text;
        if (present && ReadWholeFile(SimPath("accel.samples"), &text)) {
            std::istringstream lines(text);
            std::string line;
            while (std::getline(lines, line)) {
                if (line.empty() || line[0] == '#') continue;
                std::istringstream words(line);
                AccelSample s;
                if (words >> s.x >> s.y >> s.z) samples_.push_back(s);
            }
        }
    }
    TakeKnock();
}

// A motion file is taken once: it plays on the next samples ("X Y Z [MS
// [KIND]]", a ringing knock when no kind is given).
void AccelBus::TakeKnock()
{
    std::string path = SimPath("accel.knock");
    std::string text;
    if (access(path.c_str(), F_OK) != 0 || !ReadWholeFile(path, &text)) return;
    // Removed before parsing, so a malformed motion is dropped once instead of being retried on
    // every transfer.
    unlink(path.c_str());
    std::istringstream words(text);
    AccelMotion motion;
    std::string kind;
    if (!(words >> motion.x >> motion.y >> motion.z)) return;
    // When no number follows the axes, the stream stays failed and the kind is not read either,
    // leaving a 50 ms ring.
    if (!(words >> motion.ms)) motion.ms = 50;
    if ((words >> kind) && !ParseAccelMotionKind(kind, &motion.kind)) {
        BoardJournal("accelerometer: unknown motion \"%s\" ignored", kind.c_str());
        return;
    }
    // A motion still playing ends where it is (a tilt keeps what it reached).
    if (motionIsTilt_ && nextMotion_ > 0 && nextMotion_ <= motion_.size()) {
        const AccelG& reached = motion_[nextMotion_ - 1];
        tilt_ = {tilt_.x + reached.x, tilt_.y + reached.y, tilt_.z + reached.z};
    }
    motion_ = AccelMotionProfile(motion);
    motionIsTilt_ = motion.kind == AccelMotionKind::Tilt;
    nextMotion_ = 0;
    // The wake status latches as soon as a motion is taken while armed, whatever its strength; a
    // motion taken before arming does not latch.
    if (armed_) motionLatched_ = true;
    if (motion.kind == AccelMotionKind::Tilt) {
        BoardJournal("accelerometer: tilt %.1f %.1f degrees over %d ms", motion.x, motion.y, motion.ms);
    } else {
        BoardJournal("accelerometer: knock %.2f %.2f %.2f g for %d ms (%s)", motion.x, motion.y, motion.z, motion.ms,
                     AccelMotionName(motion.kind));
    }
}

AccelSample AccelBus::NextSample()
{
    AccelSample rest = nextSample_ < samples_.size() ? samples_[nextSample_++] : kRest;
    AccelG g = {rest.x / 256.0 + tilt_.x, rest.y / 256.0 + tilt_.y, rest.z / 256.0 + tilt_.z};
    if (nextMotion_ < motion_.size()) {
        const AccelG& m = motion_[nextMotion_++];
        g = {g.x + m.x, g.y + m.y, g.z + m.z};
        // The last step of a tilt moves into tilt_ so the car stays tilted. Clearing the motion
        // keeps TakeKnock from adding the same tilt again.
        if (motionIsTilt_ && nextMotion_ == motion_.size()) {
            tilt_ = {tilt_.x + m.x, tilt_.y + m.y, tilt_.z + m.z};
            motion_.clear();
            nextMotion_ = 0;
        }
    }
    if (noise_ > 0) g = {g.x + noise_ * gauss_(random_), g.y + noise_ * gauss_(random_), g.z + noise_ * gauss_(random_)};
    auto counts = [](double v) { return static_cast<int>(std::lround(v * 256.0)); };
    return {Clamp10(counts(g.x)), Clamp10(counts(g.y)), Clamp10(counts(g.z))};
}

bool AccelBus::ReadRegisters(uint8_t reg, uint8_t* out, size_t length)
{
    std::vector<uint8_t> data;
    // A sample is consumed only when the read starts exactly at the data register, and is consumed
    // whole even if fewer bytes are asked for.
    if (reg == chip_->dataReg) data = EncodeAccelSample(*chip_, NextSample());
    for (size_t i = 0; i < length; i++) {
        unsigned r = (reg + i) & 0xFF;
        if (i < data.size()) {
            out[i] = data[i];
        } else if (r == chip_->idReg) {
            out[i] = idVisible_ ? chip_->idValue : 0x00;
        } else if (static_cast<int>(r) == chip_->wakeStatusReg) {
            out[i] = motionLatched_ ? chip_->wakeStatusValue : 0x00;
            if (chip_->encoding == ENC_MC3416P) {   // read to clear
                motionLatched_ = false;
                armed_ = false;
            }
        } else {
            out[i] = registers_[r];
        }
    }
    // A following read without a register write carries on after the last byte, wrapping past
    // 0xFF.
    pointer_ = static_cast<uint8_t>(reg + length);
    return true;
}

void AccelBus::WriteRegister(uint8_t reg, uint8_t value)
{
    registers_[reg] = value;
    if (chip_->resetReg >= 0 && reg == chip_->resetReg && value == chip_->resetValue) {
        // Also wipes the reset value just stored above, so the reset register reads back as 0.
        memset(registers_, 0, sizeof registers_);
        idVisible_ = reset_ != "never";
        armed_ = motionLatched_ = false;
        return;
    }
    // Wake-on-motion armed by the sleep set-up, disarmed by the wake routine.
    if (chip_->encoding == ENC_BMA && chip_->wakeStatusReg >= 0) {
        // The BMA250E does not get here, having no wake-status register. Arming needs this exact
        // register and value; other writes are merely stored.
        if (reg == 0x17 && value == 0x07) armed_ = true;
        if (reg == 0x21 && value == 0x80) armed_ = motionLatched_ = false;
    } else if (chip_->encoding == ENC_DA280) {
        if (reg == 0x16 && value == 0x07) armed_ = true;
        if (reg == 0x20 && value == 0x80) armed_ = motionLatched_ = false;
    } else if (chip_->encoding == ENC_MC3416P) {
        if (reg == 0x06 && value == 0x84) armed_ = true;
    }
}

// Returns false, like a slave that does not answer, when no chip is fitted, the address differs or
// there are no messages.
bool AccelBus::Transfer(unsigned address, struct i2c_msg* messages, int count)
{
    Refresh();
    if (chip_ == nullptr || address != chip_->address || count < 1) return false;
    for (int m = 0; m < count; m++) {
        struct i2c_msg& msg = messages[m];
        if (msg.flags & I2C_M_RD) {
            ReadRegisters(pointer_, msg.buf, msg.len);
        } else if (msg.len >= 1) {
            pointer_ = msg.buf[0];
            // The first byte selects the register and the rest fill consecutive ones: {0x16, 0x07,
            // 0x00} writes 0x07 to 0x16 and 0x00 to 0x17. The pointer stays at 0x16.
            for (unsigned i = 1; i < msg.len; i++) WriteRegister(static_cast<uint8_t>(pointer_ + i - 1), msg.buf[i]);
        }
    }
    return true;
}

bool AccelBusTransfer(unsigned address, struct i2c_msg* messages, int count)
{
    // The accelerometer's thread still reads while exit() runs the destructors.
    struct Chip {
        std::mutex lock;
        AccelBus bus;
    };
    Chip& chip = board::Lasting<Chip>();
    // Held for the whole transfer, so another thread cannot move the register pointer between the
    // write that sets it and the read that uses it.
    std::lock_guard<std::mutex> hold(chip.lock);
    return chip.bus.Transfer(address, messages, count);
}

}  // namespace hw
