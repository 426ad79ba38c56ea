/*
 * Test doubles for the device drivers: they do no device work, but note constructions,
 * destructions and most commands as text in spyCalls. Tests set the spy variables to steer what
 * the battery, temperature, rear camera and card queries answer, run the code that owns the
 * drivers, and then look up the recorded texts and their order with SpyIndex. The list and the
 * answers are global, so SpyReset has to run before each scenario. Nothing here locks them, so the
 * calls must not overlap between threads.
 */
#include "spy_devices.h"

#include <cstdarg>
#include <cstdio>

#include "audio.h"
#include "battery.h"
#include "gps.h"
#include "gsensor.h"
#include "key.h"
#include "lcd.h"
#include "led.h"
#include "log.h"
#include "mic.h"
#include "powerctrl.h"
#include "rearcam.h"
#include "rtc.h"
#include "sdcard.h"
#include "speaker.h"
#include "temp.h"
#include "userdata.h"
#include "watchdog.h"

// In call order, oldest first. The texts are what tests match against, so changing a format string
// below changes what they must look for.
std::vector<std::string> spyCalls;
int spyBatteryReady = 1;
int spyTempValid = 1;
int spyTemp = 25;
// One flag for each camera input, 0 to 2; CRearCam::IsConnect reads them.
int spyRearConnect[3] = {0, 0, 0};
int spySdInserted = 1;

// Repeats the starting values above, and both places must agree. Drivers from an earlier scenario
// should be destroyed before this runs, or their destructor entries land in the new list.
void SpyReset()
{
    spyCalls.clear();
    spyBatteryReady = 1;
    spyTempValid = 1;
    spyTemp = 25;
    spyRearConnect[0] = spyRearConnect[1] = spyRearConnect[2] = 0;
    spySdInserted = 1;
}

// Compares the whole text and returns the first match, so a repeated call is found at its earliest
// place. When comparing two positions, rule out -1 first: a missing call would otherwise count as
// earlier than every recorded one.
int SpyIndex(const std::string& call)
{
    for (size_t i = 0; i < spyCalls.size(); i++) {
        if (spyCalls[i] == call) return static_cast<int>(i);
    }
    return -1;
}

static void Spy(const char* format, ...)
{
    char text[128];
    va_list args;
    va_start(args, format);
    // Longer texts are cut to 127 characters, which a long card label can reach; a lookup then has
    // to use the cut text.
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    spyCalls.push_back(text);
}

// Defines the destructor and Init of a driver. The destructor entry is the class name behind a
// tilde, as in ~CRtc. Init starts no worker and sets workerKind last, so 1 stands whatever the
// call before it leaves there.
#define SPY_CLASS(cls, var)                        \
    cls::~cls() { Spy("~" #cls); }                 \
    void cls::Init() { NoWorkerStart(); workerKind = 1; }

// Shared constructor body, which uses the constructor's own id and name. It expands to three
// separate statements, so it must stand directly in the body and not under an if without braces.
// The entry is written after Init: id 3 gives CRtc(3).
#define SPY_SETUP(cls, var)          \
    DriverSetup(id, name, var);      \
    Init();                          \
    Spy(#cls "(%d)", id)

SPY_CLASS(CRtc, "BB_DEBUG_RTC")
CRtc::CRtc(int id, const char* name) { SPY_SETUP(CRtc, "BB_DEBUG_RTC"); }

SPY_CLASS(CBattery, "BB_DEBUG_BATTERY")
CBattery::CBattery(int id, const char* name, void* micom, void* obd)
{
    SPY_SETUP(CBattery, "BB_DEBUG_BATTERY");
    // These pointers are untyped and have no id to ask for, so only their presence is noted, as 1
    // or 0.
    Spy("CBattery.micom:%d,obd:%d", micom != nullptr, obd != nullptr);
}
int CBattery::GetReady() { Spy("CBattery.GetReady"); return spyBatteryReady; }
// A fixed answer that is not recorded, so tests can neither change it nor see it asked for.
int CBattery::GetAccStatusRaw() { return 1; }
void CBattery::SetRecordMode(int mode) { Spy("CBattery.SetRecordMode(%d)", mode); }

SPY_CLASS(CGsensor, "BB_DEBUG_GSENSOR")
CGsensor::CGsensor(int id, const char* name) { SPY_SETUP(CGsensor, "BB_DEBUG_GSENSOR"); }
void CGsensor::SetRecordMode(int mode) { Spy("CGsensor.SetRecordMode(%d)", mode); }
void CGsensor::Stop() { Spy("CGsensor.Stop"); }
// A linked driver is noted by its id and a null pointer as -1, which shows both that the link was
// made and to which object.
void CGsensor::SetLogDrv(CLog* log) { Spy("CGsensor.SetLogDrv(%d)", log != nullptr ? log->GetId() : -1); }

SPY_CLASS(CTemp, "BB_DEBUG_TEMP")
CTemp::CTemp(int id, const char* name, void* micom, CRtc* rtc, CGsensor* gsensor)
{
    SPY_SETUP(CTemp, "BB_DEBUG_TEMP");
    Spy("CTemp.rtc:%d,gsensor:%d", rtc != nullptr ? rtc->GetId() : -1, gsensor != nullptr ? gsensor->GetId() : -1);
}
// The two temperature queries leave no entry, so repeated polling does not fill the list.
int CTemp::IsTempValid() { return spyTempValid; }
int CTemp::GetTemp() { return spyTemp; }
void CTemp::SetRecordMode(int mode) { Spy("CTemp.SetRecordMode(%d)", mode); }

SPY_CLASS(CLog, "BB_DEBUG_LOG")
CLog::CLog(int id, const char* name, CBattery* battery, CTemp* temp)
{
    SPY_SETUP(CLog, "BB_DEBUG_LOG");
    Spy("CLog.battery:%d,temp:%d", battery != nullptr ? battery->GetId() : -1, temp != nullptr ? temp->GetId() : -1);
}
void CLog::Exit() {}

SPY_CLASS(CGps, "BB_DEBUG_GPS")
CGps::CGps(int id, const char* name) { SPY_SETUP(CGps, "BB_DEBUG_GPS"); }
void CGps::SetLogDrv(CLog* log) { Spy("CGps.SetLogDrv(%d)", log != nullptr ? log->GetId() : -1); }
void CGps::SetGSensorDrv(CGsensor* gsensor) { Spy("CGps.SetGSensorDrv(%d)", gsensor != nullptr ? gsensor->GetId() : -1); }
void CGps::Exit() {}
// The flag is written as 1 or 0: Power(true, 2, 0) gives CGps.Power(1,2,0).
void CGps::Power(bool on, int mode, int option) { Spy("CGps.Power(%d,%d,%d)", on ? 1 : 0, mode, option); }
void CGps::SetSpeedCamEnable(int enable) { Spy("CGps.SetSpeedCamEnable(%d)", enable); }
void CGps::SetPeloraEnable(int enable) { Spy("CGps.SetPeloraEnable(%d)", enable); }

SPY_CLASS(CKey, "BB_DEBUG_KEY")
CKey::CKey(int id, const char* name, CMicom* micom, int keys, INPUT_KEY* keyTable)
{
    // Set before the shared setup, so the count is already in place when Init runs.
    keyCount = keys;
    SPY_SETUP(CKey, "BB_DEBUG_KEY");
    Spy("CKey.keys:%d", keys);
}

SPY_CLASS(CLed, "BB_DEBUG_LED")
CLed::CLed(int id, const char* name) { SPY_SETUP(CLed, "BB_DEBUG_LED"); }
void CLed::SetStatusMode(int mode) { Spy("CLed.SetStatusMode(%d)", mode); }
void CLed::SetSecurityMode(int mode) { Spy("CLed.SetSecurityMode(%d)", mode); }
void CLed::SetRecordMode(int mode) { Spy("CLed.SetRecordMode(%d)", mode); }
void CLed::Exit() {}

SPY_CLASS(CSDcard, "BB_DEBUG_SDCARD")
CSDcard::CSDcard(int id, const char* name, const char* cardLabel)
{
    SPY_SETUP(CSDcard, "BB_DEBUG_SDCARD");
    // A null label is noted like an empty one, because a null pointer must not reach the %s
    // format.
    Spy("CSDcard.label:%s", cardLabel != nullptr ? cardLabel : "");
}
// The slot shows in the entry, but the answer is the same for all slots.
int CSDcard::SDInsertCheck(int slot) { Spy("CSDcard.SDInsertCheck(%d)", slot); return spySdInserted; }
void CSDcard::SetSDStatus(int slot, int value) { Spy("CSDcard.SetSDStatus(%d,%d)", slot, value); }
void CSDcard::Notification() { Spy("CSDcard.Notification"); }

SPY_CLASS(CWatchdog, "BB_DEBUG_WATCHDOG")
CWatchdog::CWatchdog(int id, const char* name) { SPY_SETUP(CWatchdog, "BB_DEBUG_WATCHDOG"); }
void CWatchdog::WatchdogStop() { Spy("CWatchdog.WatchdogStop"); }
void CWatchdog::WatchdogStart() { Spy("CWatchdog.WatchdogStart"); }
void CWatchdog::SetWatchdogRefreshTime(int value) { Spy("CWatchdog.SetWatchdogRefreshTime(%d)", value); }

SPY_CLASS(CLcd, "BB_DEBUG_LCD")
CLcd::CLcd(int id, const char* name) { SPY_SETUP(CLcd, "BB_DEBUG_LCD"); }
// Enable and Disable only change the flag and leave no entry, so a test has to read the flag.
// TurnOff and Reset are recorded but do not touch it.
void CLcd::Enable() { enabled = 1; }
void CLcd::Disable() { enabled = 0; }
void CLcd::TurnOff() { Spy("CLcd.TurnOff"); }
void CLcd::Reset() { Spy("CLcd.Reset"); }

SPY_CLASS(CSpeaker, "BB_DEBUG_SPEAKER")
CSpeaker::CSpeaker(int id, const char* name) { SPY_SETUP(CSpeaker, "BB_DEBUG_SPEAKER"); }
int CSpeaker::Mute() { Spy("CSpeaker.Mute"); return 1; }
void CSpeaker::SetVolume(int value) { Spy("CSpeaker.SetVolume(%d)", value); }

SPY_CLASS(CMic, "BB_DEBUG_MIC")
CMic::CMic(int id, const char* name) { SPY_SETUP(CMic, "BB_DEBUG_MIC"); }

SPY_CLASS(CAudio, "BB_DEBUG_AUDIO")
CAudio::CAudio(int id, CSpeaker* speaker, const char* name)
{
    SPY_SETUP(CAudio, "BB_DEBUG_AUDIO");
    Spy("CAudio.speaker:%d", speaker != nullptr ? speaker->GetId() : -1);
}
int CAudio::Stop() { Spy("CAudio.Stop"); return 1; }
void CAudio::SetSpeaker(CSpeaker* speaker) { Spy("CAudio.SetSpeaker(%d)", speaker != nullptr ? speaker->GetId() : -1); }

SPY_CLASS(CRearCam, "BB_DEBUG_REARCAM")
CRearCam::CRearCam(int id, const char* name) { SPY_SETUP(CRearCam, "BB_DEBUG_REARCAM"); }
void CRearCam::Power(bool on) { Spy("CRearCam.Power(%d)", on ? 1 : 0); }
// The range check keeps the lookup inside the three flags; any other input, such as 3 or -1,
// counts as not connected.
int CRearCam::IsConnect(int input) { return input >= 0 && input < 3 ? spyRearConnect[input] : 0; }
int CRearCam::GetAllReady() { return 1; }
int CRearCam::WakeupRecheck() { Spy("CRearCam.WakeupRecheck"); return 0; }
void CRearCam::Exit() {}

SPY_CLASS(CUserData, "BB_DEBUG_USERDATA")
CUserData::CUserData(int id, const char* name) { SPY_SETUP(CUserData, "BB_DEBUG_USERDATA"); }

// Written out instead of using the macros, since hold must be null before Init runs and this Init
// leaves workerKind alone. The entry has the same form as the others.
CPowerCtrl::CPowerCtrl(int id, const char* name)
{
    DriverSetup(id, name, "BB_DEBUG_POWERCTRL");
    hold = nullptr;
    Init();
    Spy("CPowerCtrl(%d)", id);
}
CPowerCtrl::~CPowerCtrl() { Spy("~CPowerCtrl"); }
void CPowerCtrl::Init() { NoWorkerStart(); }
void CPowerCtrl::Exit() {}
void CPowerCtrl::TurnOn() { Spy("CPowerCtrl.TurnOn"); }
void CPowerCtrl::TurnOff() { Spy("CPowerCtrl.TurnOff"); }
void CPowerCtrl::SensorOff() { Spy("CPowerCtrl.SensorOff"); }
