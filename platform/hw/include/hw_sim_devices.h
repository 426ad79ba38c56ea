// The simulated hardware of the sound, temperature, clock, watchdog, display
// and light devices, for tests and the kdhw tool (docs/board.md, "Devices").
// Every call acts on the board named by KD_BOARD_ROOT.
#pragma once

#include <ctime>
#include <string>

namespace hw {

// The SoC temperature the thermal zone reports (zone 0; zone 1 follows it).
bool SetTemperature(double celsius);
// The zone's raw text ("" leaves an unreadable node: the file is removed).
bool SetTemperatureText(const std::string& text);

// The clock chip: "S35390A" (laid out) or "none"; its power-on-detect flag;
// its time (the fields as the chip holds them: local time of the unit).
bool SetRtcChip(const std::string& chip);
bool SetRtcPowerOnDetect(bool lost);
bool SetRtcTime(const struct tm& chipTime);
bool GetRtcTime(struct tm* chipTime);

// The codec mixer model: a control the codec lacks, a control whose writes
// fail (empty: none), and a control's current value (-1 when unknown).
bool SetMixerMissing(const std::string& control);
bool SetMixerFailing(const std::string& control);
long MixerValue(const std::string& control);
// True when the codec model has that control (a "NAME = KIND MIN MAX VALUE" line).
bool MixerHasControl(const std::string& control);

// What the unit's outputs show now, one "name: value" line each: the status
// lights, the security light's mode and speed, the backlight, the panel's last
// command, the watchdog and the power hold.
std::string OutputsReport();

}  // namespace hw
