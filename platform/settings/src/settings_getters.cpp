// Typed getters and setters: each one names a single setting of the table.
#include "settings_getters.h"

#include "setting_ids.h"
#include "settings_store.h"

namespace {

constexpr int kSpeakerVolumeSteps = 5;  // 0 (off) to 4

int Put(SettingId id, int value)
{
    return SaveSettingValue(id, value);
}

}  // namespace

int GetAutoParkValue() { return GetSettingValue(SETID_AUTO_PARK); }
int GetParkRearCameraUseValue() { return GetSettingValue(SETID_PARK_REAR_CAMERA); }
int GetFrontWDRValue() { return GetSettingValue(SETID_FRONT_HDR); }
int GetOSDSpeed() { return GetSettingValue(SETID_OSD_SPEED); }
int GetParkTypeValue() { return GetSettingValue(SETID_PARK_RECORD_TYPE); }
int GetDriveTypeValue() { return GetSettingValue(SETID_DRIVE_RECORD_TYPE); }
int GetSleepMode() { return GetSettingValue(SETID_PARK_LOW_POWER); }

int GetAdasTypeValue(int id) { return GetSettingValue(id); }
int SetAdasTypeValue(int id, int value) { return SaveSettingValue(id, value); }
int GetAdasHorizonValue() { return GetSettingValue(SETID_ADAS_HORIZON); }
int GetAdasBonnetValue() { return GetSettingValue(SETID_ADAS_BONNET); }
int GetAdasBonnetDefaultValue() { return GetSettingDefaultValue(SETID_ADAS_BONNET); }
int GetAdasCenterValue() { return GetSettingValue(SETID_ADAS_CENTER); }
int GetAdasCenterDefaultValue() { return GetSettingDefaultValue(SETID_ADAS_CENTER); }
int GetAdasCarType() { return GetSettingValue(SETID_CAR_TYPE); }
int GetGpsSpeedTypeValue() { return GetSettingValue(SETID_SPEED_UNIT); }
int GetSpeedcamDistance() { return GetSettingValue(SETID_SPEEDCAM_DISTANCE); }
int GetPeloraDistance() { return GetSettingValue(SETID_PELORA_DISTANCE); }
int GetPeloraMobileCam() { return GetSettingValue(SETID_MOBILE_CAM_ALERT); }

int GetVoiceRecordValue() { return GetSettingValue(SETID_VOICE_RECORD); }
int SetVoiceRecordValue(int value) { return Put(SETID_VOICE_RECORD, value); }
int GetSpeakerVolumeSettingValue() { return GetSettingValue(SETID_SPEAKER_VOLUME); }
int SetSpeakerVolumeSettingValue(int value) { return Put(SETID_SPEAKER_VOLUME, value); }
int SetSpeakerVolumeStep(int step)
{
    int next = (GetSettingValue(SETID_SPEAKER_VOLUME) + step) % kSpeakerVolumeSteps;
    if (next < 0) next += kSpeakerVolumeSteps;
    return Put(SETID_SPEAKER_VOLUME, next);
}
int GetVoiceMentValue() { return GetSettingValue(SETID_VOICE_MENT); }
int SetVoiceMentValue(int value) { return Put(SETID_VOICE_MENT, value); }
int SetEventSoundValue(int value) { return Put(SETID_EVENT_SOUND, value); }
int GetEffectSoundValue() { return GetSettingValue(SETID_EFFECT_SOUND); }
int SetEffectSoundValue(int value) { return Put(SETID_EFFECT_SOUND, value); }
int GetTouchSoundValue() { return GetSettingValue(SETID_TOUCH_SOUND); }
int GetClockAudioNotiValue() { return GetSettingValue(SETID_CLOCK_NOTICE); }
int GetDriveTimeNotiValue() { return GetSettingValue(SETID_DRIVE_TIME_NOTICE); }
int GetMicVolumeValue() { return GetSettingValue(SETID_MIC_VOLUME); }

int GetMenuAlwaysOnValue() { return GetSettingValue(SETID_MENU_ALWAYS_ON); }
int GetSecretModeValue() { return GetSettingValue(SETID_SECRET_MODE); }
int GetSecretPassword() { return GetSettingValue(SETID_SECRET_PASSWORD); }
int SetClearSecretModeValue()
{
    Put(SETID_SECRET_MODE, 0);
    return Put(SETID_SECRET_PASSWORD, 0);
}
int GetLanguageTypeValue() { return GetSettingValue(SETID_LANGUAGE); }
int SetLanguageTypeValue(int value) { return Put(SETID_LANGUAGE, value); }
int GetPIPTypeValue(int rearCount) { return GetSettingValue(SETID_PIP_TYPE); }
int SetPIPTypeValue(int type) { return Put(SETID_PIP_TYPE, type); }
int GetPIPPosValue() { return GetSettingValue(SETID_PIP_POSITION); }
int SetPIPPosValue(int value) { return Put(SETID_PIP_POSITION, value); }
int GetPlayListTypeValue() { return GetSettingValue(SETID_PLAY_LIST_TYPE); }
int SetPlayListTypeValue(int value) { return Put(SETID_PLAY_LIST_TYPE, value); }
int GetLiveVoltageValue() { return GetSettingValue(SETID_LIVE_VOLTAGE); }
int SetLiveVoltageValue(int value) { return Put(SETID_LIVE_VOLTAGE, value); }
int GetParkEventNotiTypeValue() { return GetSettingValue(SETID_PARK_EVENT_NOTICE); }

int GetParkOffValue() { return GetSettingValue(SETID_PARK_OFF); }
int SetParkOffValue(int value) { return Put(SETID_PARK_OFF, value); }
int GetSetuphelperValue() { return GetSettingValue(SETID_SETUP_HELPER); }
int SetSetuphelperValue(int value) { return Put(SETID_SETUP_HELPER, value); }
int GetSetuphelperCounter() { return GetSettingValue(SETID_SETUP_HELPER_COUNTER); }
int SetSetuphelperCounter(int value) { return Put(SETID_SETUP_HELPER_COUNTER, value); }
int GetNetTimeZoneSettingValue() { return GetSettingValue(SETID_NET_TIME_ZONE); }
int SetNetTimeZoneSettingValue(int value) { return Put(SETID_NET_TIME_ZONE, value); }
int GetGPSTimeSyncValue() { return GetSettingValue(SETID_GPS_TIME_SYNC); }

int GetParkModeValue() { return GetSettingValue(SETID_PARK_RECORD_TYPE); }
int GetSecurityLedValue(int parked)
{
    return GetSettingValue(parked ? SETID_PARK_SECURITY_LED : SETID_DRIVE_SECURITY_LED);
}
