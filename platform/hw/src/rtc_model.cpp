// The S-35390A model. The chip takes its command from the slave address
// (0x30 status 1, 0x31 status 2, 0x32 the seven time bytes) and sends and
// receives every byte least significant bit first. It keeps its own time, an
// offset from the host's clock (setting the board's clock does not move it),
// in "sim/rtc.conf":
//   chip=S35390A|none   offset=SECONDS   pod=0|1   status1=N   status2=N   wday_shift=N
// pod is the power-on-detect flag (the chip lost its supply); writing the
// time clears it.
#include "rtc_model.h"

#include <linux/i2c.h>

#include <cstdint>
#include <ctime>
#include <map>
#include <mutex>
#include <string>

#include "board.h"
#include "hw_files.h"

namespace hw {

namespace {

std::mutex rtcLock;

uint8_t Reverse(uint8_t b)
{
    uint8_t r = 0;
    for (int i = 0; i < 8; i++)
        if (b & (1 << i)) r |= static_cast<uint8_t>(0x80 >> i);
    return r;
}

uint8_t Bcd(int v)
{
    return static_cast<uint8_t>(((v / 10) << 4) | (v % 10));
}

int FromBcd(uint8_t b)
{
    return (b >> 4) * 10 + (b & 0x0F);
}

long Number(const std::map<std::string, std::string>& conf, const char* key, long fallback)
{
    auto found = conf.find(key);
    return found == conf.end() || found->second.empty() ? fallback : strtol(found->second.c_str(), nullptr, 0);
}

void Save(std::map<std::string, std::string> conf)
{
    std::string text = "# The clock chip on /dev/i2c-2 (docs/board.md)\n";
    for (const auto& entry : conf) text += entry.first + "=" + entry.second + "\n";
    WriteWholeFile(SimPath("rtc.conf"), text);
}

}  // namespace

bool RtcBusTransfer(unsigned address, struct i2c_msg* messages, int count)
{
    std::lock_guard<std::mutex> hold(rtcLock);
    std::string text;
    ReadWholeFile(SimPath("rtc.conf"), &text);
    std::map<std::string, std::string> conf = ParseConf(text);
    auto chip = conf.find("chip");
    if (chip == conf.end() || chip->second != "S35390A" || address < 0x30 || address > 0x37) return false;
    bool changed = false;
    for (int m = 0; m < count; m++) {
        struct i2c_msg& msg = messages[m];
        bool reading = (msg.flags & I2C_M_RD) != 0;
        if (address == 0x30 || address == 0x31) {
            const char* key = address == 0x30 ? "status1" : "status2";
            if (reading) {
                uint8_t raw = static_cast<uint8_t>(Number(conf, key, address == 0x30 ? 0x40 : 0));
                if (address == 0x30) raw = static_cast<uint8_t>((raw & ~0x01) | (Number(conf, "pod", 0) ? 0x01 : 0));
                for (unsigned i = 0; i < msg.len; i++) msg.buf[i] = raw;
            } else if (msg.len >= 1) {
                conf[key] = std::to_string(msg.buf[0] & (address == 0x30 ? 0xFE : 0xFF));
                changed = true;
            }
        } else if (address == 0x32) {
            time_t now = time(nullptr) + Number(conf, "offset", 0);
            struct tm t;
            localtime_r(&now, &t);   // the chip holds the unit's local time
            if (reading) {
                int wday = static_cast<int>((t.tm_wday + Number(conf, "wday_shift", 1)) % 7);
                uint8_t hour = Bcd(t.tm_hour);
                if (t.tm_hour >= 12) hour |= 0x40;   // the PM flag, kept in 24-hour mode too
                uint8_t logical[7] = {Bcd(t.tm_year % 100), Bcd(t.tm_mon + 1), Bcd(t.tm_mday), Bcd(wday),
                                      hour,                 Bcd(t.tm_min),     Bcd(t.tm_sec)};
                for (unsigned i = 0; i < msg.len && i < 7; i++) msg.buf[i] = Reverse(logical[i]);
            } else if (msg.len >= 7) {
                uint8_t b[7];
                for (int i = 0; i < 7; i++) b[i] = Reverse(msg.buf[i]);
                struct tm set = {};
                set.tm_year = 100 + FromBcd(b[0]);
                set.tm_mon = FromBcd(b[1] & 0x1F) - 1;
                set.tm_mday = FromBcd(b[2] & 0x3F);
                set.tm_hour = FromBcd(b[4] & 0x3F);
                set.tm_min = FromBcd(b[5] & 0x7F);
                set.tm_sec = FromBcd(b[6] & 0x7F);
                set.tm_isdst = -1;
                time_t chipTime = mktime(&set);
                conf["offset"] = std::to_string(static_cast<long long>(chipTime - time(nullptr)));
                struct tm check;
                localtime_r(&chipTime, &check);
                conf["wday_shift"] = std::to_string(((FromBcd(b[3] & 0x07) - check.tm_wday) % 7 + 7) % 7);
                conf["pod"] = "0";
                changed = true;
                BoardJournal("rtc: chip time set to %04d/%02d/%02d %02d:%02d:%02d", set.tm_year + 1900,
                             set.tm_mon + 1, set.tm_mday, set.tm_hour, set.tm_min, set.tm_sec);
            }
        }
    }
    if (changed) Save(conf);
    return true;
}

}  // namespace hw
