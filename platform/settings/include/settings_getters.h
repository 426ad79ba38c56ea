// Typed getters and setters of the settings store that read or write one
// setting each. They answer from memory like GetSettingValue; a setter only
// changes the value in memory (the caller marks the change and saves).
// Setters return 1.
#pragma once

// Recording
int GetAutoParkValue();              // 0 = no automatic parking recording
int GetParkRearCameraUseValue();     // 0 = rear cameras off while parked
int GetFrontWDRValue();              // front camera HDR, 0 off
int GetOSDSpeed();                   // speed in the video overlay, 0 off
int GetParkTypeValue();              // > 0: parking recording is time-lapse
int GetDriveTypeValue();             // > 0: drive recording is time-lapse
int GetSleepMode();                  // > 0: low-power parking (sleep with wake-up)

// Driver assistance and speed cameras
int GetAdasTypeValue(int id);        // 65 lane departure, 66 stop-and-go, 67 forward collision, 85 rear collision
int SetAdasTypeValue(int id, int value);
int GetAdasHorizonValue();           // y on the 800x480 screen
int GetAdasBonnetValue();            // y, valid 240-427
int GetAdasBonnetDefaultValue();
int GetAdasCenterValue();            // x, valid 200-600
int GetAdasCenterDefaultValue();
int GetAdasCarType();                // 0 sedan, 1 SUV, 2 truck
int GetGpsSpeedTypeValue();          // 0 km/h, 1 mph
int GetSpeedcamDistance();           // metres
int GetPeloraDistance();             // metres
int GetPeloraMobileCam();            // mobile speed-camera alerts, 0 off

// Sound
int GetVoiceRecordValue();           // sound recording, 0 off
int SetVoiceRecordValue(int value);
int GetSpeakerVolumeSettingValue();  // volume step, 0 off, 1-4
int SetSpeakerVolumeSettingValue(int value);
int SetSpeakerVolumeStep(int step);  // moves the volume step, wrapping 4 -> 0
int GetVoiceMentValue();             // voice announcements, 0 off
int SetVoiceMentValue(int value);
int SetEventSoundValue(int value);
int GetEffectSoundValue();
int SetEffectSoundValue(int value);
int GetTouchSoundValue();            // touch click, 0 off
int GetClockAudioNotiValue();        // hourly time announcement, 0 off
int GetDriveTimeNotiValue();         // long-drive rest reminder, 0 off
int GetMicVolumeValue();             // microphone gain, 0-100

// Screen
int GetMenuAlwaysOnValue();          // > 0: live menu stays shown
int GetSecretModeValue();            // > 0: passcode lock on
int GetSecretPassword();             // 0-9999
int SetClearSecretModeValue();       // lock off and passcode cleared
int GetLanguageTypeValue();          // 0 Korean, any other value English
int SetLanguageTypeValue(int value);
int GetPIPTypeValue(int rearCount);  // the stored layout; the caller picks one its cameras allow
int SetPIPTypeValue(int type);
int GetPIPPosValue();
int SetPIPPosValue(int value);
int GetPlayListTypeValue();          // 0 list, 1 thumbnails
int SetPlayListTypeValue(int value);
int GetLiveVoltageValue();           // supply voltage on the live screen, 0 off
int SetLiveVoltageValue(int value);
int GetParkEventNotiTypeValue();     // > 0: parking event summary shown
int GetLcdOffTimeDurationValue(int parkMode);   // ms of idle before the live view darkens; 0: never
// The picture windows of the live view as {x, y, width, height}, the ones
// drawn over the others first (the rear insets, then the front). Returns
// how many there are (at most 4).
int GetPipRectValue(int rearCount, int rects[][4]);

// System
int GetParkOffValue();               // non-zero: parking switched off by the user
int SetParkOffValue(int value);
int GetSetuphelperValue();           // 0: setup helper done
int SetSetuphelperValue(int value);
int GetSetuphelperCounter();
int SetSetuphelperCounter(int value);
int GetNetTimeZoneSettingValue();
int SetNetTimeZoneSettingValue(int value);
int GetGPSTimeSyncValue();           // > 0: the clock follows GPS time
int GetTimeZoneListValue(int index); // UTC offset in seconds of a time-zone index (setting 146)

// kdmain: start-up road and device switching
int GetParkModeValue();              // parking recording kind: 0 motion, 1 time-lapse; above 1 no parking at start
int GetSecurityLedValue(int parked); // security LED mode for drive (0) or park (1) recording

// kdmain devices: accelerometer trigger and battery cut-off
// The impact sensitivity level of the record mode (0 drive, 1 park) and the
// per-axis trigger gaps in counts (256 = 1 g); all gaps 0 when impact events
// are off. The chip type is passed on; every chip uses the same gaps here.
int GetGSesorSensitivityValue(int mode, int chipType, int* triggerX, int* triggerY, int* triggerZ);
int GetDriveModeValue(int which);                 // which 1: 0 when impact events are off while driving
float GetLowBatteryVoltageValue(int voltageType); // parking cut-off, volts, for a 12 or 24 V system; 0: none

// kdmain: recording control, the recorder-info record, settings apply and power
#include "kdcapture_info.h"

// The automatic backlight: auto (0 off), daylight (and manual) level, night level; levels 0-100.
typedef struct {
    int autoOn;
    int maximum;
    int minimum;
} AUTO_BRIGHTNESS;

// The overheat thresholds (degrees C) and waits (ms); a threshold of 0 switches its rule off.
typedef struct {
    int powerOn;
    int powerOff;
    int lcdOn;
    int lcdOff;
    int clockDown;
    int clockUp;
    int tempWait;
    int lcdWait;
    int clkWait;
} TEMP_INFO;

int GetParkOffTimeValue();                        // parking time limit in ms; 0: no limit
int GetEventSoundValue(int isDrive, int kind);    // > 0: the event sound plays (kind 1 impact, 2 motion, 3 manual, 4 snapshot)
int GetSensorSettingValue(int channel, unsigned char* record);  // 4 bytes; byte 3: night vision while parked
int GetSpeakerVolumeValue();                      // speaker level in percent: 0 muted, steps 1-4 give 25-100
int GetSpeakerDefaultVolumeValue();
int GetSecurityLedDefaultValue(int parked);
int GetLCDAutoBrightness(AUTO_BRIGHTNESS* out);
int GetLCDAutoBrightnessDefault(AUTO_BRIGHTNESS* out);
int GetLCDAutoBrightnessParam(int level, AUTO_BRIGHTNESS* out);   // for a brightness setting value 0-3
int GetSpeakerMaxVolume();                        // the loudest speaker level (100)
int CompareTimeZoneValue(int seconds);            // the network time-zone value for an offset from UTC
int GetHighTempValue(TEMP_INFO* out, int chipId);
int GetAdasLDWSSensitivityValue(int carType, int* left, int* right);
int GetAdasSpeed(int kind);                       // 1 lane departure, 2 forward collision, 3 stop-and-go (km/h)
int GetAdasOffset(int carType, int* heightOffset, int* vgap, int* hgap);
int GetSpeedcamVolume();                          // alert prompt levels in percent, as the speaker
int GetPeloraVolume();
int GetScreenSaverTypeValue();                    // non-zero: the clock screen saver after the idle time
int GetLcdOffTimeDurationValue();                 // seconds of idle before the display goes dark; 0: never

// The recording set-up the recorder-info record carries. Per channel 0..3
// (front, rear 1-3); frame rates come out as ints and travel as bytes.
int GetCameraResolution(int channel, int* captureWidth, int* captureHeight, int* driveEncWidth,
                        int* driveEncHeight, int* parkEncWidth, int* parkEncHeight);
int GetDriveFPSValue(int channel, int* capture, int* encode, int* timelapseCapture, int* timelapseEncode);
int GetParkFPSValue(int channel, int* capture, int* encode, int* timelapseCapture, int* timelapseEncode);
int GetDriveTimelapsePlayFPSValue(int channel);
int GetParkTimelapsePlayFPSValue(int channel);
int GetDriveTimelapseGOP_P_Value(int channel, int* gop, int* pCount);
int GetParkTimelapseGOP_P_Value(int channel, int* gop, int* pCount);
int GetMotionThresoldValue(KDCAPTURE_MOTION* motion);
int GetRecordVideoBitrateValue(KDCAPTURE_BITRATE* bitrate);
// File sizes in bytes and durations in MILLISECONDS, for `channels` cameras.
int GetRecordFixedSize(int mode, int channels, VIDEO_FIXED_SIZE* size, VIDEO_DURATION* duration);
// Both cards' shares and enables; the second card is left empty.
int GetMemorySpaceAssignRatio(int sdReady, SD_RATIO* ratio);
int GetDriveTimelapseDurationValue(const VIDEO_DURATION* duration);   // seconds of one time-lapse file
int GetParkTimelapseDurationValue(const VIDEO_DURATION* duration);
// Picture-in-picture windows: the front and the three rear windows.
int GetPipPositionValue(int rearTotal, PIP_WINDOW* front, PIP_WINDOW* rear);
int GetPipDefaultPositionValue(int rearTotal, PIP_WINDOW* front, PIP_WINDOW* rear);
int GetPipLiveOnlyPositionValue(int mode, PIP_WINDOW* front, PIP_WINDOW* rear);

// kdmain: the GPS clock and the driver-assistance warnings
int GetTimeZoneValue();              // local time minus UTC in seconds (time-zone index and summer time)
// The warning kinds 1-7 (lane departure, forward collision, stop-and-go,
// signal, rear collision, pedestrian, rear pedestrian). Audio: 0 silent,
// 1 voice, 2 tone, 3 tone then voice; display and LED: > 0 on.
int GetAdasAudioAlarm(int kind);
int GetAdasDisplayAlarm(int kind);
int GetAdasLEDAlarm(int kind);
