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

// kdmain: start-up road and device switching
int GetParkModeValue();              // parking recording kind: 0 motion, 1 time-lapse; above 1 no parking at start
int GetSecurityLedValue(int parked); // security LED mode for drive (0) or park (1) recording
