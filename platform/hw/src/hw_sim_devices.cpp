/*
 * Sets the simulated temperature, clock chip and mixer faults, and reports what the outputs are
 * doing, all through files in the board folder. The clock and mixer setters read the present file,
 * change one key and write the whole file back, so settings from earlier calls stay. The mixer
 * faults go into the file that the mixer model reads on each call, so they act from the next call
 * on. The report only reads nodes and shows those not yet written as not set up, or leaves their
 * value blank.
 */
#include "hw_sim_devices.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "board.h"
#include "board_sim.h"
#include "hw_files.h"

namespace hw {

namespace {

const char* const kZone0 = "/sys/devices/virtual/thermal/thermal_zone0/temp";
const char* const kZone1 = "/sys/devices/virtual/thermal/thermal_zone1/temp";

bool Write(const std::string& boardPath, const std::string& text)
{
    if (BoardRoot().empty()) return false;
    std::string host = BoardPath(boardPath);
    return MakeParent(host) && WriteWholeFile(host, text);
}

// An unreadable node and an empty one both give "". Line ends are stripped so that callers can
// compare with plain values such as "1".
std::string Read(const std::string& boardPath)
{
    std::string text;
    if (!ReadWholeFile(BoardPath(boardPath), &text)) return "";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

std::map<std::string, std::string> ReadConf(const char* name)
{
    std::string text;
    ReadWholeFile(SimPath(name), &text);
    return ParseConf(text);
}

// The file is rebuilt from the heading and the map, so entries come out in key order and other
// comments are lost.
bool WriteConf(const char* name, const std::string& heading, const std::map<std::string, std::string>& conf)
{
    if (BoardRoot().empty()) return false;
    std::string text = heading;
    for (const auto& entry : conf) text += entry.first + "=" + entry.second + "\n";
    return WriteWholeFile(SimPath(name), text);
}

const char* const kRtcHeading = "# The clock chip on /dev/i2c-2 (docs/board.md)\n";

// The mixer model keeps " = " between name and value; its own writer reads both.
bool EditMixer(const std::string& key, const std::string& value)
{
    if (BoardRoot().empty()) return false;
    std::string text;
    ReadWholeFile(SimPath("mixer.conf"), &text);
    std::istringstream lines(text);
    std::string line, out;
    while (std::getline(lines, line)) {
        // The name is what stands before "=", without trailing spaces, so "missing = Speaker"
        // gives "missing". A line without "=" is compared whole.
        std::string head = line.substr(0, line.find('='));
        while (!head.empty() && head.back() == ' ') head.pop_back();
        // Old lines for the key are dropped and the new one goes at the end, so the key appears at
        // most once. Other lines, comments included, are kept as they are.
        if (head == key) continue;
        out += line + "\n";
    }
    if (!value.empty()) out += key + " = " + value + "\n";
    return WriteWholeFile(SimPath("mixer.conf"), out);
}

}  // namespace

bool SetTemperature(double celsius)
{
    // Thermal nodes hold thousandths of a degree: 45.5 becomes "45500". Further decimals are cut
    // off, not rounded.
    std::string milli = std::to_string(static_cast<long>(celsius * 1000.0)) + "\n";
    return Write(kZone0, milli) && Write(kZone1, milli);
}

// Puts any text, even an invalid reading, into zone 0 alone. Empty text deletes the node, and
// gives false if it was not there.
bool SetTemperatureText(const std::string& text)
{
    if (BoardRoot().empty()) return false;
    if (text.empty()) return unlink(BoardPath(kZone0).c_str()) == 0;
    return Write(kZone0, text);
}

bool SetRtcChip(const std::string& chip)
{
    auto conf = ReadConf("rtc.conf");
    conf["chip"] = chip;
    return WriteConf("rtc.conf", kRtcHeading, conf);
}

bool SetRtcPowerOnDetect(bool lost)
{
    auto conf = ReadConf("rtc.conf");
    conf["pod"] = lost ? "1" : "0";
    return WriteConf("rtc.conf", kRtcHeading, conf);
}

bool SetRtcTime(const struct tm& chipTime)
{
    // mktime changes its argument, so it works on a copy. With tm_isdst at -1 it finds out itself
    // whether summer time applies.
    struct tm copy = chipTime;
    copy.tm_isdst = -1;
    time_t wanted = mktime(&copy);
    auto conf = ReadConf("rtc.conf");
    // Stores the distance from the PC's clock, not the time itself, so the chip's clock keeps
    // running. A chip one hour behind is kept as -3600.
    conf["offset"] = std::to_string(static_cast<long long>(wanted - time(nullptr)));
    return WriteConf("rtc.conf", kRtcHeading, conf);
}

bool GetRtcTime(struct tm* chipTime)
{
    auto conf = ReadConf("rtc.conf");
    // Only this chip name gives a time; otherwise `chipTime` is left untouched.
    if (conf["chip"] != "S35390A") return false;
    // A missing offset reads as an empty string and counts as 0, so the chip then shows the PC's
    // time.
    time_t now = time(nullptr) + strtol(conf["offset"].c_str(), nullptr, 0);
    localtime_r(&now, chipTime);
    return true;
}

// An empty name removes the fault again, as it does in SetMixerFailing.
bool SetMixerMissing(const std::string& control)
{
    return EditMixer("missing", control);
}

bool SetMixerFailing(const std::string& control)
{
    return EditMixer("fail", control);
}

std::string OutputsReport()
{
    // Any text other than "1" counts as off.
    auto onOff = [](const std::string& v) { return v.empty() ? std::string("(not set up)") : v == "1" ? "on" : "off"; };
    std::string report;
    report += "status light A (gpio 205): " + onOff(Read("/sys/class/gpio/gpio205/value")) + "\n";
    report += "status light B (gpio 204): " + onOff(Read("/sys/class/gpio/gpio204/value")) + "\n";
    report += "security light mode: " + Read("/sys/devices/platform/led_dimming/mode") +
              ", speed: " + Read("/sys/devices/platform/led_dimming/speed") + "\n";
    std::string duty = Read("/sys/class/pwm/pwmchip0/pwm8/duty_cycle");
    std::string period = Read("/sys/class/pwm/pwmchip0/pwm8/period");
    std::string level = "(not set up)";
    // The period test avoids a division by zero. The level is inverted, as a longer duty means
    // less light: 2500 of 10000 ns gives 75 %.
    if (!duty.empty() && atol(period.c_str()) > 0)
        level = std::to_string(100 - atol(duty.c_str()) * 100 / atol(period.c_str())) + " %";
    report += "backlight: " + level + " (duty " + duty + " of " + period + " ns, enable " +
              Read("/sys/class/pwm/pwmchip0/pwm8/enable") + ")\n";
    std::string command = Read("/sys/kernel/debug/dispdbg/command");
    static const std::map<std::string, std::string> commands = {
        {"17", "sleep out"}, {"41", "display on"}, {"40", "display off"}, {"16", "sleep in"}};
    auto named = commands.find(command);
    report += "panel: last command " + command + (named != commands.end() ? " (" + named->second + ")" : "") + "\n";
    struct stat info;
    std::string refreshed = "never";
    // An empty refresh file counts as never fed. Otherwise its modification time is taken as the
    // last feed.
    if (stat(BoardPath("/sys/devices/platform/pmic-watchdog/refresh").c_str(), &info) == 0 && info.st_size > 0) {
        long ago = static_cast<long>(time(nullptr) - info.st_mtime);
        refreshed = std::to_string(ago) + " s ago";
    }
    report += "watchdog: interval " + Read("/sys/devices/platform/pmic-watchdog/interval") + ", last fed " +
              refreshed + ", enable " + Read("/sys/devices/platform/pmic-watchdog/enable") + "\n";
    report += "power hold (gpio 363): " + onOff(Read("/sys/class/gpio/gpio363/value")) + "\n";
    return report;
}

}  // namespace hw
