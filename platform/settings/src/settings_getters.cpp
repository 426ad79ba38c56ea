// Typed getters and setters: each one names a single setting of the table.
#include "settings_getters.h"

#include "setting_ids.h"
#include "settings_store.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace {

// The count serves as the modulus in SetSpeakerVolumeStep and as the divisor in SpeakerLevel, so
// changing it moves both the wrap point and the percentage of each step. Five steps map to 0, 25,
// 50, 75 and 100 percent.
constexpr int kSpeakerVolumeSteps = 5;  // 0 (off) to 4

// Changes the value in memory only; it reaches storage with the next SettingSave or CloseSetting.
// Returns 1 for an id the table has and 0 for an unknown one. Nothing here checks the row's range,
// so callers must pass a value within it: ReadLatest replaces a stored value outside the range by
// the default.
int Put(SettingId id, int value)
{
    return SaveSettingValue(id, value);
}

}  // namespace

// The getters read the store's value in memory, without a lock or file access, so they are cheap
// enough to call repeatedly. Until a load has replaced the values they give the table's defaults.
int GetAutoParkValue() { return GetSettingValue(SETID_AUTO_PARK); }
int GetParkRearCameraUseValue() { return GetSettingValue(SETID_PARK_REAR_CAMERA); }
int GetFrontWDRValue() { return GetSettingValue(SETID_FRONT_HDR); }
int GetOSDSpeed() { return GetSettingValue(SETID_OSD_SPEED); }
int GetParkTypeValue() { return GetSettingValue(SETID_PARK_RECORD_TYPE); }
int GetDriveTypeValue() { return GetSettingValue(SETID_DRIVE_RECORD_TYPE); }
int GetSleepMode() { return GetSettingValue(SETID_PARK_LOW_POWER); }

// Unlike the other accessors, this pair takes the setting id from the caller. An id the table does
// not have reads as 0, and saving to it returns 0 without changing anything.
int GetAdasTypeValue(int id) { return GetSettingValue(id); }
int SetAdasTypeValue(int id, int value) { return SaveSettingValue(id, value); }
int GetAdasHorizonValue() { return GetSettingValue(SETID_ADAS_HORIZON); }
int GetAdasBonnetValue() { return GetSettingValue(SETID_ADAS_BONNET); }
// Gives the table's default and leaves the current value alone, so a caller can offer a reset
// before anything is changed.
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
// Moves the volume by a relative step and wraps at both ends: from 4, a step of +1 gives 5 % 5 = 0
// (off); from 0, a step of -1 gives 4.
int SetSpeakerVolumeStep(int step)
{
    int next = (GetSettingValue(SETID_SPEAKER_VOLUME) + step) % kSpeakerVolumeSteps;
    // In C++ the remainder keeps the sign of the dividend, so -1 % 5 is -1 and needs one more turn
    // to land on 4.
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
// Clears the mode and its password together, so no old password remains once the mode is off. The
// result is that of the second write.
int SetClearSecretModeValue()
{
    Put(SETID_SECRET_MODE, 0);
    return Put(SETID_SECRET_PASSWORD, 0);
}
int GetLanguageTypeValue() { return GetSettingValue(SETID_LANGUAGE); }
int SetLanguageTypeValue(int value) { return Put(SETID_LANGUAGE, value); }
// The stored type is the same for any number of rear cameras; rearCount does not affect the
// answer.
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
// The zones of the time page, east to west: +12:00 down to -12:00 in half
// hours (indexes 0-48, 24 is UTC); any other index stands for UTC.
int GetTimeZoneListValue(int index) { return index >= 0 && index <= 48 ? 12 * 3600 - index * 1800 : 0; }

// Reads the same setting as GetParkTypeValue, so the two agree and a change to that setting shows
// in both.
int GetParkModeValue() { return GetSettingValue(SETID_PARK_RECORD_TYPE); }
int GetSecurityLedValue(int parked)
{
    return GetSettingValue(parked ? SETID_PARK_SECURITY_LED : SETID_DRIVE_SECURITY_LED);
}

// Trigger gaps in counts by sensitivity level 1-3 (3 the most sensitive).
int GetGSesorSensitivityValue(int mode, int chipType, int* triggerX, int* triggerY, int* triggerZ)
{
    // Index 0 is the level without a gap; the pointers then receive 0, so a caller should check
    // the returned level before using a gap as a threshold.
    static const int driveGaps[4] = {0, 300, 220, 150};
    static const int parkGaps[4] = {0, 150, 100, 60};
    (void)chipType;
    // The parking setting is stored one lower than its level, the driving setting as the level
    // itself. A stored parking value of 0 becomes level 1 with a gap of 150, and 2 becomes level 3
    // with a gap of 60; a stored driving value of 0 stays level 0.
    int level = mode == 0 ? GetSettingValue(SETID_DRIVE_IMPACT_SENSE) : GetSettingValue(SETID_PARK_IMPACT_SENSE) + 1;
    // Keeps the index inside the four-entry tables; anything outside is treated as level 0.
    if (level < 0 || level > 3) level = 0;
    int gap = mode == 0 ? driveGaps[level] : parkGaps[level];
    if (triggerX != nullptr) *triggerX = gap;
    if (triggerY != nullptr) *triggerY = gap;
    if (triggerZ != nullptr) *triggerZ = gap;
    return level;
}

// Only selector 1 is answered from a setting, reduced to on or off: any impact sensitivity above 0
// gives 1. Other selectors give 0.
int GetDriveModeValue(int which)
{
    if (which == 1) return GetSettingValue(SETID_DRIVE_IMPACT_SENSE) > 0 ? 1 : 0;
    return 0;
}

// Cut-off levels 0-9: levels 1-4, additional power (no cut-off), level 5, hybrid 1-4.
float GetLowBatteryVoltageValue(int voltageType)
{
    // The 24 V table holds twice the values of the 12 V table, level by level, so an edit to one
    // normally needs the matching edit to the other. Level 4 is the entry without a cut-off in
    // both.
    static const float cutoff12[10] = {11.8f, 12.0f, 12.2f, 12.4f, 0.0f, 12.6f, 11.6f, 11.8f, 12.0f, 12.2f};
    static const float cutoff24[10] = {23.6f, 24.0f, 24.4f, 24.8f, 0.0f, 25.2f, 23.2f, 23.6f, 24.0f, 24.4f};
    int level = GetSettingValue(SETID_PARK_CUTOFF_VOLTAGE);
    // An invalid level gives 0.0, which reads the same as the level without a cut-off.
    if (level < 0 || level > 9) return 0.0f;
    // Any voltage type other than 24 is treated as a 12 V system.
    return voltageType == 24 ? cutoff24[level] : cutoff12[level];
}

// ---- kdmain: recording control, the recorder-info record, settings apply and power ----

namespace {

constexpr int kFrontWidth = 1920;
constexpr int kFrontHeight = 1080;
constexpr int kRearWidth = 1280;
constexpr int kRearHeight = 720;
constexpr int kAudioBitrate = 256000;   // 16 kHz, 16-bit PCM
constexpr int kDataBitrate = 256000;    // user data and index
constexpr int kMiB = 1024 * 1024;

// Parking time limits of PARK_CUTOFF_TIME 0-5, in hours; 6 and above: none.
constexpr int kParkHours[6] = {3, 6, 9, 12, 24, 48};

int Clamp(int value, int low, int high)
{
    return value < low ? low : (value > high ? high : value);
}

// A file of `seconds` at the given video bit rates: the encoder overshoots
// its rate by up to a quarter, the audio track, the data track, the index and
// the headers come on top, and a tenth more for safety; whole MiB.
uint32_t FileBytes(int seconds, int frontBitrate, int rearBitrate, int channels)
{
    // The rear rate counts once for each channel beyond the first, so channels must be at least 1;
    // GetRecordFixedSize clamps it before calling. The sum is 64-bit because the products that
    // follow can exceed 32 bits.
    int64_t video = static_cast<int64_t>(frontBitrate) + static_cast<int64_t>(rearBitrate) * (channels - 1);
    int64_t bits = video * 130 / 100 + kAudioBitrate + kDataBitrate;
    // For 60 s at 5,000,000 front and 3,000,000 rear with two channels: 8,000,000 becomes
    // 10,400,000 with the overshoot and 10,912,000 with audio and data, which is 1,364,000 bytes a
    // second, 81,840,000 a file and 90,024,000 with the last tenth.
    int64_t bytes = bits / 8 * seconds * 110 / 100;
    // Adding kMiB - 1 before the division rounds up: the 90,024,000 bytes of that example become
    // 86 MiB, or 90,177,536.
    return static_cast<uint32_t>((bytes + kMiB - 1) / kMiB * kMiB);
}

// Resets the whole structure before filling in the position, so any flip or zoom must be set after
// this call, as GetPipPositionValue does.
void Window(PIP_WINDOW* window, int x, int y, int width, int height, int enable, int top)
{
    *window = PIP_WINDOW{};
    window->startx = x;
    window->starty = y;
    window->width = width;
    window->height = height;
    window->enable = enable;
    window->top = top;
}

}  // namespace

// Gives the parking limit in milliseconds: index 0 is 3 hours, or 10,800,000. The longest, 48
// hours, is 172,800,000 and still fits an int. A result of 0 means no limit, so callers must not
// take it as a limit that has already run out.
int GetParkOffTimeValue()
{
    int index = GetSettingValue(SETID_PARK_CUTOFF_TIME);
    if (index < 0 || index > 5) return 0;
    return kParkHours[index] * 3600 * 1000;
}

// One setting governs event kinds 1 to 4, driving or parked; its value is reduced to 0 or 1, and
// other kinds stay silent.
int GetEventSoundValue(int isDrive, int kind)
{
    (void)isDrive;
    if (kind < 1 || kind > 4) return 0;
    return GetSettingValue(SETID_EVENT_SOUND) != 0 ? 1 : 0;
}

// Fills four bytes, so the caller's buffer must hold at least that many: channel, front HDR value,
// a zero, and night vision as 0 or 1. The settings are the same for any channel. Returns 0 and
// writes nothing when the buffer is null.
int GetSensorSettingValue(int channel, unsigned char* record)
{
    if (record == nullptr) return 0;
    record[0] = static_cast<unsigned char>(channel);
    record[1] = static_cast<unsigned char>(GetSettingValue(SETID_FRONT_HDR));
    record[2] = 0;
    record[3] = static_cast<unsigned char>(GetSettingValue(SETID_NIGHT_VISION) > 0 ? 1 : 0);
    return 1;
}

// The store keeps the speaker volume as a step (0 off, 1-4); the speaker and
// the prompt player take a level in percent of the line-out's range.
static int SpeakerLevel(int step) { return Clamp(step, 0, kSpeakerVolumeSteps - 1) * 100 / (kSpeakerVolumeSteps - 1); }

// A percentage, whereas GetSpeakerVolumeSettingValue gives the stored step: step 3 reads as 3 *
// 100 / 4 = 75 here. The result must not be passed back to SetSpeakerVolumeSettingValue, which
// expects a step.
int GetSpeakerVolumeValue() { return SpeakerLevel(GetSettingValue(SETID_SPEAKER_VOLUME)); }
int GetSpeakerDefaultVolumeValue() { return SpeakerLevel(GetSettingDefaultValue(SETID_SPEAKER_VOLUME)); }
int GetSecurityLedDefaultValue(int parked)
{
    return GetSettingDefaultValue(parked ? SETID_PARK_SECURITY_LED : SETID_DRIVE_SECURITY_LED);
}

// Brightness 0-2 are fixed levels; 3 is automatic between day and night levels.
static int Brightness(int setting, AUTO_BRIGHTNESS* out)
{
    static const int levels[3] = {40, 70, 100};
    if (out == nullptr) return 0;
    // Automatic mode carries two different levels, 100 and 40. A fixed setting puts the same level
    // in both fields, so setting 1 gives 70 twice, and a negative setting is treated as 0.
    if (setting >= 3) {
        *out = AUTO_BRIGHTNESS{1, 100, 40};
    } else {
        *out = AUTO_BRIGHTNESS{0, levels[Clamp(setting, 0, 2)], levels[Clamp(setting, 0, 2)]};
    }
    return 1;
}

int GetLCDAutoBrightness(AUTO_BRIGHTNESS* out) { return Brightness(GetSettingValue(SETID_LCD_BRIGHTNESS), out); }
int GetLCDAutoBrightnessDefault(AUTO_BRIGHTNESS* out)
{
    return Brightness(GetSettingDefaultValue(SETID_LCD_BRIGHTNESS), out);
}

// Converts a level the caller supplies instead of the stored one, so a brightness can be worked
// out without changing the setting.
int GetLCDAutoBrightnessParam(int level, AUTO_BRIGHTNESS* out) { return Brightness(level, out); }
int GetSpeakerMaxVolume() { return SpeakerLevel(kSpeakerVolumeSteps - 1); }
// The network time zone is kept as the offset in seconds; one outside the
// zones of the world (UTC-12 .. UTC+14) keeps UTC.
int CompareTimeZoneValue(int seconds) { return seconds >= -12 * 3600 && seconds <= 14 * 3600 ? seconds : 0; }

// The limits are constants, the same for every chip id. A null pointer is the one case that
// returns 0.
int GetHighTempValue(TEMP_INFO* out, int chipId)
{
    (void)chipId;
    if (out == nullptr) return 0;
    *out = TEMP_INFO{60, 98, 80, 85, 80, 75, 60000, 60000, 60000};
    return 1;
}

// Either pointer may be null when the caller wants one side only; the result is 1 in any case.
int GetAdasLDWSSensitivityValue(int carType, int* left, int* right)
{
    (void)carType;
    if (left != nullptr) *left = GetSettingValue(SETID_LDWS_LEFT_SENSE);
    if (right != nullptr) *right = GetSettingValue(SETID_LDWS_RIGHT_SENSE);
    return 1;
}

// Only kind 1 follows a user setting. Kinds 2 and 3 have fixed speeds, and an unknown kind gives
// 0.
int GetAdasSpeed(int kind)
{
    switch (kind) {
    case 1: return GetSettingValue(SETID_LDWS_SPEED);
    case 2: return 30;
    case 3: return 5;
    default: return 0;
    }
}

int GetAdasOffset(int carType, int* heightOffset, int* vgap, int* hgap)
{
    static const int offsets[3][3] = {{80, 80, 90}, {90, 80, 90}, {100, 90, 100}};
    // Car types outside the table use the nearest row: type 5 takes row 2 and so gives 100, 90 and
    // 100.
    int row = Clamp(carType, 0, 2);
    if (heightOffset != nullptr) *heightOffset = offsets[row][0];
    if (vgap != nullptr) *vgap = offsets[row][1];
    if (hgap != nullptr) *hgap = offsets[row][2];
    return 1;
}

// There is no separate volume for these alerts; they follow the speaker volume in percent, and
// switching the speaker off silences them too.
int GetSpeedcamVolume() { return GetSpeakerVolumeValue(); }
int GetScreenSaverTypeValue() { return GetSettingValue(SETID_LCD_OFF_MODE) == 1 ? 1 : 0; }
// Mode 2 gives 0 and any other mode 60. The same setting decides the screen saver above, where
// only mode 1 turns it on.
int GetLcdOffTimeDurationValue() { return GetSettingValue(SETID_LCD_OFF_MODE) == 2 ? 0 : 60; }
// The unnamed parameter only selects this overload, which gives the same duration times 1000: 60
// becomes 60000, and 0 stays 0.
int GetLcdOffTimeDurationValue(int) { return GetLcdOffTimeDurationValue() * 1000; }
int GetPeloraVolume() { return GetSpeakerVolumeValue(); }

// Capture, drive encoder and park encoder all receive the same size, so no scaling between them is
// implied. Channel 0 follows the resolution setting; any other channel is 1280x720. Each output
// pointer may be null.
int GetCameraResolution(int channel, int* captureWidth, int* captureHeight, int* driveEncWidth,
                        int* driveEncHeight, int* parkEncWidth, int* parkEncHeight)
{
    // The row order is the meaning of the stored resolution value, so rows must not be reordered:
    // 0 is 1920x1080 and 3 is 2560x1440.
    static const int frontSizes[4][2] = {{kFrontWidth, kFrontHeight}, {1280, 720}, {720, 480}, {2560, 1440}};
    int front = Clamp(GetSettingValue(SETID_FRONT_RESOLUTION), 0, 3);
    int width = channel == 0 ? frontSizes[front][0] : kRearWidth;
    int height = channel == 0 ? frontSizes[front][1] : kRearHeight;
    for (int* out : {captureWidth, driveEncWidth, parkEncWidth})
        if (out != nullptr) *out = width;
    for (int* out : {captureHeight, driveEncHeight, parkEncHeight})
        if (out != nullptr) *out = height;
    return 1;
}

// Normal recording at 30 frames per second; time-lapse captures one frame a second.
static int FrameRates(int* capture, int* encode, int* timelapseCapture, int* timelapseEncode)
{
    if (capture != nullptr) *capture = 30;
    if (encode != nullptr) *encode = 30;
    if (timelapseCapture != nullptr) *timelapseCapture = 1;
    if (timelapseEncode != nullptr) *timelapseEncode = 1;
    return 1;
}

int GetDriveFPSValue(int channel, int* capture, int* encode, int* timelapseCapture, int* timelapseEncode)
{
    (void)channel;
    return FrameRates(capture, encode, timelapseCapture, timelapseEncode);
}

int GetParkFPSValue(int channel, int* capture, int* encode, int* timelapseCapture, int* timelapseEncode)
{
    (void)channel;
    return FrameRates(capture, encode, timelapseCapture, timelapseEncode);
}

// Time-lapse takes one frame a second, so playing at 15 shows an hour, 3600 frames, in 240
// seconds. A negative channel gives 0, which a caller must not divide by.
int GetDriveTimelapsePlayFPSValue(int channel) { return channel >= 0 ? 15 : 0; }
int GetParkTimelapsePlayFPSValue(int channel) { return channel >= 0 ? 15 : 0; }

// Both outputs are 0 for every channel, and either pointer may be null. The parking variant
// forwards here, so a change affects both modes.
int GetDriveTimelapseGOP_P_Value(int channel, int* gop, int* pCount)
{
    (void)channel;
    if (gop != nullptr) *gop = 0;
    if (pCount != nullptr) *pCount = 0;
    return 1;
}

int GetParkTimelapseGOP_P_Value(int channel, int* gop, int* pCount)
{
    return GetDriveTimelapseGOP_P_Value(channel, gop, pCount);
}

// Sensitivity 1-3 to the motion threshold (smaller is more sensitive).
int GetMotionThresoldValue(KDCAPTURE_MOTION* motion)
{
    // Entry 0 belongs to detection switched off. Its threshold of 0 is not the most sensitive
    // level; the sense flags, set to 0 at the same time, tell the two apart.
    static const uint32_t thresholds[4] = {0, 10, 6, 3};
    if (motion == nullptr) return 0;
    int front = Clamp(GetSettingValue(SETID_FRONT_MOTION_SENSE), 0, 3);
    int rear = Clamp(GetSettingValue(SETID_REAR_MOTION_SENSE), 0, 3);
    motion->frontMotionSense = static_cast<uint8_t>(front > 0 ? 1 : 0);
    motion->frontMotionParam[0] = thresholds[front];
    motion->frontMotionParam[1] = 10;
    motion->rearMotionEnable = static_cast<uint8_t>(rear > 0 ? 1 : 0);
    // There is a single rear sensitivity setting, so every rear slot gets the same flag and
    // threshold, whether or not a camera is connected.
    for (int k = 0; k < KDCAPTURE_REAR_MAX; k++) {
        motion->rearMotionSense[k] = static_cast<uint8_t>(rear > 0 ? 1 : 0);
        motion->rearMotionParam[k][0] = thresholds[rear];
        motion->rearMotionParam[k][1] = 10;
    }
    return 1;
}

// Quality 0 high, 1 standard, 2 low.
int GetRecordVideoBitrateValue(KDCAPTURE_BITRATE* bitrate)
{
    static const uint32_t front[3] = {7000000, 5000000, 3000000};
    static const uint32_t rear[3] = {5000000, 3000000, 2000000};
    if (bitrate == nullptr) return 0;
    // One quality setting drives both modes: quality 1 gives 5,000,000 front and 3,000,000 rear
    // for driving and parking alike. Values outside 0 to 2 take the nearest quality.
    int quality = Clamp(GetSettingValue(SETID_VIDEO_QUALITY), 0, 2);
    bitrate->driveFrontBitrate = front[quality];
    bitrate->driveRearBitrate = rear[quality];
    bitrate->parkFrontBitrate = front[quality];
    bitrate->parkRearBitrate = rear[quality];
    return 1;
}

// Works out durations and file sizes from the same clamped seconds, so that a preallocated file
// matches the recording it has to hold. Both outputs are required; if either is null, neither is
// written and the result is 0.
int GetRecordFixedSize(int mode, int channels, VIDEO_FIXED_SIZE* size, VIDEO_DURATION* duration)
{
    (void)mode;
    if (size == nullptr || duration == nullptr) return 0;
    channels = Clamp(channels, 1, KDCAPTURE_CHANNEL_MAX);
    KDCAPTURE_BITRATE bitrate;
    // Fills all four rates before they are read below; it fails only on a null pointer, so its
    // result needs no check here.
    GetRecordVideoBitrateValue(&bitrate);
    // The settings are in seconds and the durations in milliseconds. The clamps also bound the
    // file sizes: a drive file is worked out for at least 5 and at most 600 seconds.
    int drive = Clamp(GetSettingValue(SETID_DRIVE_FILE_LENGTH), 5, 600);
    int pre = Clamp(GetSettingValue(SETID_EVENT_PRE_LENGTH), 0, 30);
    int post = Clamp(GetSettingValue(SETID_EVENT_POST_LENGTH), 5, 60);

    *duration = VIDEO_DURATION{};
    duration->driveDuration = static_cast<uint32_t>(drive) * 1000;
    duration->driveTimelapseDuration = 60 * 60 * 1000;
    duration->eventPreDuration = static_cast<uint32_t>(pre) * 1000;
    duration->eventDuration = static_cast<uint32_t>(post) * 1000;
    duration->parkTimelapseDuration = 60 * 60 * 1000;
    duration->parkPreDuration = static_cast<uint32_t>(pre) * 1000;
    duration->parkDuration = static_cast<uint32_t>(post) * 1000;
    duration->userPreDuration = static_cast<uint32_t>(pre) * 1000;
    duration->userDuration = static_cast<uint32_t>(post) * 1000;
    duration->parkEventPreDuration = static_cast<uint32_t>(pre) * 1000;
    duration->parkEventDuration = static_cast<uint32_t>(post) * 1000;

    *size = VIDEO_FIXED_SIZE{};
    uint32_t driveBytes = FileBytes(drive, bitrate.driveFrontBitrate, bitrate.driveRearBitrate, channels);
    // An event file holds the lead-in as well as what follows the trigger, so its size covers
    // both: 10 s before and 20 s after need room for 30 s.
    uint32_t eventBytes = FileBytes(pre + post, bitrate.driveFrontBitrate, bitrate.driveRearBitrate, channels);
    uint32_t parkBytes = FileBytes(pre + post, bitrate.parkFrontBitrate, bitrate.parkRearBitrate, channels);
    // Each size already includes the video of all channels, so every slot receives the same figure
    // and none is divided by channel.
    for (int ch = 0; ch < KDCAPTURE_CHANNEL_MAX; ch++) {
        size->fixedDrv[ch] = driveBytes;
        size->fixedEvt[ch] = eventBytes;
        size->fixedPark[ch] = parkBytes;
        size->fixedUser[ch] = eventBytes;
        size->fixedJpeg[ch] = 512 * 1024;
        size->fixedParkEvt[ch] = parkBytes;
    }
    return 1;
}

// Shares in percent by MEMORY_ASSIGN: drive first, event first, park first, drive only.
int GetMemorySpaceAssignRatio(int sdReady, SD_RATIO* ratio)
{
    // Every row adds up to 100, which an edited row must keep. The last row gives parking nothing
    // but still leaves 20 percent for events.
    static const uint32_t shares[4][4] = {
        // drive, event, park, park event
        {60, 20, 10, 10},
        {40, 40, 10, 10},
        {40, 20, 30, 10},
        {80, 20, 0, 0},
    };
    if (ratio == nullptr) return 0;
    // The caller must pass room for two entries. Both are cleared before the readiness check, so a
    // card that is not ready leaves zeros behind with the result 0; only the first entry is ever
    // filled in.
    ratio[0] = SD_RATIO{};
    ratio[1] = SD_RATIO{};
    if (sdReady <= 0) return 0;
    int assign = Clamp(GetSettingValue(SETID_MEMORY_ASSIGN), 0, 3);
    SD_RATIO* card = &ratio[0];
    card->ratioDrive = shares[assign][0];
    card->ratioEvent = shares[assign][1];
    card->ratioPark = shares[assign][2];
    card->ratioParkEvent = shares[assign][3];
    card->ratioManual = 0;
    card->numManual = 10;
    card->numEventJpeg = 0;
    card->numUserJpeg = 10;
    card->infEnable = 1;
    card->evtEnable = 1;
    // Parking is enabled only where it has a share, so assignment 3 switches off both parking
    // kinds and the flags cannot disagree with the table.
    card->parkEnable = static_cast<uint8_t>(shares[assign][2] > 0 ? 1 : 0);
    card->userEnable = 1;
    card->ejpegEnable = 0;
    card->ujpegEnable = 1;
    card->parkEvtEnable = static_cast<uint8_t>(shares[assign][3] > 0 ? 1 : 0);
    return 1;
}

// Turns the milliseconds that GetRecordFixedSize filled in back into seconds: 3,600,000 gives
// 3600. A null pointer gives 0.
int GetDriveTimelapseDurationValue(const VIDEO_DURATION* duration)
{
    return duration != nullptr ? static_cast<int>(duration->driveTimelapseDuration / 1000) : 0;
}

int GetParkTimelapseDurationValue(const VIDEO_DURATION* duration)
{
    return duration != nullptr ? static_cast<int>(duration->parkTimelapseDuration / 1000) : 0;
}

// The front fills the 800x480 screen; a rear picture sits in a corner, on top.
int GetPipPositionValue(int rearTotal, PIP_WINDOW* front, PIP_WINDOW* rear)
{
    if (front == nullptr || rear == nullptr) return 0;
    Window(front, 0, 0, 800, 480, 1, 1);
    // Has to follow Window, which would otherwise clear the zoom again; the same goes for the rear
    // flip and zoom below.
    front->zoom = GetSettingValue(SETID_FRONT_ZOOM);
    for (int k = 0; k < KDCAPTURE_REAR_MAX; k++) {
        // The first rear picture ends exactly at the lower right corner (540 + 260 = 800, 320 +
        // 160 = 480), and each further one sits 160 higher. All slots are filled, with those
        // beyond rearTotal disabled, so the array must hold KDCAPTURE_REAR_MAX entries.
        Window(&rear[k], 540, 320 - 160 * k, 260, 160, k < rearTotal ? 1 : 0, 2);
        rear[k].flip = GetSettingValue(SETID_REAR_FLIP);
        rear[k].zoom = GetSettingValue(SETID_REAR_ZOOM);
    }
    return 1;
}

int GetPipDefaultPositionValue(int rearTotal, PIP_WINDOW* front, PIP_WINDOW* rear)
{
    if (front == nullptr || rear == nullptr) return 0;
    Window(front, 0, 0, 800, 480, 1, 1);
    // The default rear picture fills the upper right quarter of the screen. Every slot has the
    // same place, and the stored flip and zoom are not applied.
    for (int k = 0; k < KDCAPTURE_REAR_MAX; k++) Window(&rear[k], 400, 0, 400, 240, k < rearTotal ? 1 : 0, 2);
    return 1;
}

// Mode 0: front and rear side by side; below 0: the front alone.
int GetPipLiveOnlyPositionValue(int mode, PIP_WINDOW* front, PIP_WINDOW* rear)
{
    if (front == nullptr || rear == nullptr) return 0;
    // With the front alone, the rear slots are still written, with no size and disabled, so
    // nothing from an earlier layout stays on screen.
    if (mode < 0) {
        Window(front, 0, 0, 800, 480, 1, 1);
        for (int k = 0; k < KDCAPTURE_REAR_MAX; k++) Window(&rear[k], 0, 0, 0, 0, 0, 2);
        return 1;
    }
    Window(front, 0, 0, 400, 480, 1, 1);
    // The two halves meet at x = 400. Only the first rear camera is enabled, because all rear
    // slots share the same half.
    for (int k = 0; k < KDCAPTURE_REAR_MAX; k++) Window(&rear[k], 400, 0, 400, 480, k == 0 ? 1 : 0, 2);
    return 1;
}

// Lists the rectangles as x, y, width, height, the enabled rear pictures first and the front last,
// and returns their number. One rear camera gives {540, 320, 260, 160} and {0, 0, 800, 480} with
// the result 2; none gives the front alone and 1. The caller's array needs room for
// KDCAPTURE_REAR_MAX + 1 rows.
int GetPipRectValue(int rearCount, int rects[][4])
{
    if (rects == nullptr) return 0;
    PIP_WINDOW front;
    PIP_WINDOW rear[KDCAPTURE_REAR_MAX];
    GetPipPositionValue(rearCount, &front, rear);
    int count = 0;
    for (int k = 0; k < KDCAPTURE_REAR_MAX && k < rearCount; k++) {
        const PIP_WINDOW& w = rear[k];
        int r[4] = {w.startx, w.starty, w.width, w.height};
        memcpy(rects[count++], r, sizeof(r));
    }
    int f[4] = {front.startx, front.starty, front.width, front.height};
    memcpy(rects[count++], f, sizeof(f));
    return count;
}

// The zone the user chose on the time page, an hour more in summer time.
int GetTimeZoneValue()
{
    // Index 6 gives 43200 - 6 * 1800 = 32400 seconds, or +09:00; with summer time on, the result
    // is 36000.
    return GetTimeZoneListValue(GetSettingValue(SETID_TIME_ZONE_INDEX)) +
           (GetSettingValue(SETID_SUMMER_TIME) > 0 ? 3600 : 0);
}

// Every warning kind sounds as the one warning-sound setting says and is
// shown with its lights.
int GetAdasAudioAlarm(int kind) { return kind >= 1 && kind <= 7 ? GetSettingValue(SETID_ADAS_SOUND_1) : 0; }
// Unlike the sound, the display and the lights have no setting behind them: kinds 1 to 7 are
// always shown, any other kind never.
int GetAdasDisplayAlarm(int kind) { return kind >= 1 && kind <= 7 ? 1 : 0; }
int GetAdasLEDAlarm(int kind) { return kind >= 1 && kind <= 7 ? 1 : 0; }
