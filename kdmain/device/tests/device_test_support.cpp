/*
 * Replaces what surrounds a device under test: the controller's message queue, the I2C bus and the
 * other drivers. PostSink moves queued messages into a growing list and answers its queries from
 * there. FakeBus puts its own transport under CI2C, which forwards each transfer to the live bus
 * object, where a chip is looked up by address and the transfer logged. ControllerDevices fills
 * the global driver pointers while it lives. All three work on process-wide state, set in the
 * constructor and undone in the destructor for the bus and the drivers, so two objects of one kind
 * must not overlap.
 */
#include "device_test_support.h"

#include <linux/i2c-dev.h>
#include <linux/i2c.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "app.h"
#include "device_manager.h"
#include "gps.h"
#include "i2c.h"
#include "led.h"
#include "platform_util.h"
#include "rearcam.h"
#include "system_message_service.h"
#include "temp.h"

namespace devtest {

// A running total that nothing here resets, so a test compares it with a value taken beforehand or
// clears it itself.
int64_t waitedMs = 0;

void NoWait(int ms)
{
    waitedMs += ms;
}

/* PostSink */

PostSink::PostSink()
{
    ok_ = SystemMessageInit(APP_SYSTEM_MESSAGE_KEY, "KdDeviceTest") == 1;
}

PostSink::~PostSink()
{
    // A queue that this sink failed to open is left alone.
    if (ok_) SystemMessageRemove();
}

// Empties the queue into seen_, which is only ever appended to; that keeps drained_ valid as an
// index into it.
void PostSink::Collect()
{
    SYSTEM_MESSAGE message;
    while (ok_ && SystemMessageReceive(&message, 100, 1) > 0) {
        Post post;
        post.id = static_cast<int>(message.id);
        post.param1 = static_cast<int>(message.param1);
        post.param2 = static_cast<int>(message.param2);
        if (message.data != nullptr) {
            // What the controller gets of a block: at most param2 bytes, as its receive copies.
            size_t size = post.param2 > 0 ? static_cast<size_t>(post.param2) : 0;
            const unsigned char* bytes = static_cast<const unsigned char*>(message.data);
            post.data.assign(bytes, bytes + size);
            // The block belongs to the receiver and is freed once copied, also when param2 is 0 or
            // negative and the copy is empty.
            bbMemFree(message.data);
        }
        seen_.push_back(post);
    }
}

// Only this method moves drained_, so posts that WaitFor or With collected earlier still come out
// here. With 5 posts seen and drained_ at 2, it returns the last 3.
std::vector<Post> PostSink::Drain()
{
    Collect();
    std::vector<Post> fresh(seen_.begin() + static_cast<long>(drained_), seen_.end());
    drained_ = seen_.size();
    return fresh;
}

// The search starts at the first undrained post, so one that arrived before the call counts too. A
// match is not consumed: a second wait for the same id finds the same post until Drain is called.
bool PostSink::WaitFor(int id, int timeoutMs, Post* out)
{
    size_t from = drained_;
    return kdtest::WaitUntil(
        [&] {
            Collect();
            for (size_t i = from; i < seen_.size(); i++) {
                if (seen_[i].id != id) continue;
                if (out != nullptr) *out = seen_[i];
                return true;
            }
            return false;
        },
        timeoutMs);
}

// Searches the whole history, drained posts included, so counts add up over a test.
std::vector<Post> PostSink::With(int id)
{
    Collect();
    std::vector<Post> found;
    for (const Post& post : seen_)
        if (post.id == id) found.push_back(post);
    return found;
}

/* FakeBus */

FakeBus* FakeBus::current = nullptr;

// The 7 is a token that FakeTransfer checks, not a real file descriptor.
static int FakeOpen(const char* node)
{
    if (FakeBus::current == nullptr || FakeBus::current->nodeMissing || node == nullptr) return -1;
    return 7;
}

static int FakeTransfer(int handle, struct i2c_rdwr_ioctl_data* data)
{
    if (FakeBus::current == nullptr || handle != 7) return -1;
    return FakeBus::current->Transfer(data);
}

// Must not call close: descriptor 7 could belong to something else in the process.
static void FakeClose(int handle)
{
}

static const HW_I2C_TRANSPORT fakeTransport = {FakeOpen, FakeTransfer, FakeClose};

FakeBus::FakeBus()
{
    current = this;
    CI2C::SetTransport(&fakeTransport);
}

FakeBus::~FakeBus()
{
    // The transport is taken out before current is cleared, the reverse of the constructor, so the
    // fake functions are not left installed without a bus.
    CI2C::SetTransport(nullptr);
    current = nullptr;
}

// Handles a register read, a register write and anything else as a raw transfer. Success returns
// the number of messages, as the I2C_RDWR ioctl does, and failure returns -1. Each attempt is
// logged first, so failed ones appear in the log too.
int FakeBus::Transfer(struct i2c_rdwr_ioctl_data* data)
{
    unsigned address = data->msgs[0].addr;
    auto found = chips_.find(address);
    char line[64];
    if (found == chips_.end()) {
        snprintf(line, sizeof(line), "NACK %02x", address);
        log_.push_back(line);
        return -1;
    }
    FakeChip& chip = found->second;
    struct i2c_msg* m = data->msgs;
    if (data->nmsgs == 2 && (m[1].flags & I2C_M_RD)) {
        int reg = m[0].buf[0];
        snprintf(line, sizeof(line), "R %02x %02x", address, reg);
        log_.push_back(line);
        if (chip.failReads) return -1;
        std::vector<unsigned char> bytes;
        if (chip.answer) {
            bytes = chip.answer(reg, m[1].len);
        } else {
            auto r = chip.reads.find(reg);
            if (r != chip.reads.end()) bytes = r->second;
        }
        // Short answers are padded with zeros and long ones cut: a scripted 0x12 read with length
        // 3 gives 12 00 00. An unscripted register reads as zeros.
        for (unsigned i = 0; i < m[1].len; i++) m[1].buf[i] = i < bytes.size() ? bytes[i] : 0;
        return 2;
    }
    // Only the first data byte is logged, even for a longer write. A write of the register number
    // alone falls through to the raw case.
    if (data->nmsgs == 1 && !(m[0].flags & I2C_M_RD) && m[0].len >= 2) {
        int reg = m[0].buf[0];
        snprintf(line, sizeof(line), "W %02x %02x=%02x", address, reg, m[0].buf[1]);
        log_.push_back(line);
        if (chip.failWritesTo == reg && chip.failWriteTimes != 0) {
            // With failWriteTimes at 2, two writes fail and the third succeeds. A negative count
            // is not decremented, so the failure persists.
            if (chip.failWriteTimes > 0) chip.failWriteTimes--;
            return -1;
        }
        return 1;
    }
    // A raw transfer: every byte of every message.
    std::string raw = "X";
    snprintf(line, sizeof(line), " %02x", address);
    raw += line;
    for (unsigned k = 0; k < data->nmsgs; k++) {
        for (unsigned i = 0; i < m[k].len; i++) {
            snprintf(line, sizeof(line), " %02x", m[k].buf[i]);
            raw += line;
        }
    }
    // A lone byte 0x0f sent to 0x27 is logged as "X 27 0f". A raw read leaves the caller's buffer
    // as it was.
    log_.push_back(raw);
    return static_cast<int>(data->nmsgs);
}

std::vector<std::string> FakeBus::WritesTo(unsigned address) const
{
    char prefix[16];
    snprintf(prefix, sizeof(prefix), "W %02x ", address);
    std::vector<std::string> writes;
    for (const std::string& line : log_)
        if (line.compare(0, strlen(prefix), prefix) == 0) writes.push_back(line.substr(strlen(prefix)));
    return writes;
}

// Each axis is a 10-bit two's complement number, left-aligned in 16 bits with the high byte first:
// 256 becomes 40 00 and -1 becomes FF C0. Counts outside -512 to 511 wrap, so 512 encodes like
// -512.
std::vector<unsigned char> Mxc6655Bytes(int x, int y, int z)
{
    std::vector<unsigned char> bytes;
    for (int v : {x, y, z}) {
        unsigned w = (static_cast<unsigned>(v) & 0x3FF) << 6;
        bytes.push_back(static_cast<unsigned char>(w >> 8));
        bytes.push_back(static_cast<unsigned char>(w & 0xFF));
    }
    bytes.push_back(25);
    return bytes;
}

/* ControllerDevices */

ControllerDevices::ControllerDevices()
{
    // The controller's record info as a recording start finds it: impact events allowed on the card.
    appContext.recordInfo.sdRatio[0].evtEnable = 1;
    tempDrv = new CTemp(DEVICE_ID_TEMP, "Temp Driver", nullptr, nullptr, nullptr);
    ledDrv = new CLed(DEVICE_ID_LED, "Led Driver");
    rearCamDrv = new CRearCam(DEVICE_ID_REARCAM, "RearCam Driver");
    gpsDrv = new CGps(DEVICE_ID_GPS, "GPS Driver");
    driverDrvList[DEVICE_ID_TEMP] = tempDrv;
    driverDrvList[DEVICE_ID_LED] = ledDrv;
    driverDrvList[DEVICE_ID_REARCAM] = rearCamDrv;
    driverDrvList[DEVICE_ID_GPS] = gpsDrv;
}

ControllerDevices::~ControllerDevices()
{
    // The list entries are cleared before the deletes, so none of them points at a destroyed
    // device.
    for (int id : {DEVICE_ID_TEMP, DEVICE_ID_LED, DEVICE_ID_REARCAM, DEVICE_ID_GPS}) driverDrvList[id] = nullptr;
    delete gpsDrv;
    delete rearCamDrv;
    delete ledDrv;
    delete tempDrv;
    gpsDrv = nullptr;
    rearCamDrv = nullptr;
    ledDrv = nullptr;
    tempDrv = nullptr;
}

struct tm LocalTm(int year, int month, int day, int hour, int minute, int second, int wday)
{
    struct tm t = {};
    // struct tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_wday = wday;
    t.tm_isdst = -1;
    return t;
}

time_t LocalTime(int year, int month, int day, int hour, int minute, int second)
{
    struct tm t = LocalTm(year, month, day, hour, minute, second);
    // The result depends on the process's time zone. mktime ignores the weekday it is given, so
    // the default 0 does no harm.
    return mktime(&t);
}

}  // namespace devtest
