// Each typed getter and setter reaches the one setting the callers expect
// (they mix typed calls with GetSettingValue on the same ids).
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "setting_ids.h"
#include "settings_getters.h"
#include "settings_store.h"
#include "settings_test_support.h"

namespace {

using SettingsGettersTest = SettingsBoardTest;

// Checks that typed getters and setters are wired to the intended setting ids, by writing through
// one interface and reading through the other. Tables pair each call with its id, and the loops
// use rising marker values, so a call bound to the wrong id gives a different number. The
// remaining tests cover calls that compute or combine something: volume steps, percent levels, the
// secret mode reset, guide line defaults and time zone offsets. Nothing here is saved to storage,
// so everything happens in the process's own memory.
struct GetterCase {
    const char* name;
    std::function<int()> get;
    int id;
};

// One row per setter: set must return 1, and the value must then be readable under id.
// std::function lets plain functions share the table with lambdas that fix the first argument of
// SetAdasTypeValue.
struct SetterCase {
    const char* name;
    std::function<int(int)> set;
    int id;
};

TEST_F(SettingsGettersTest, EachGetterReadsItsSetting)
{
    // The argument of GetAdasTypeValue is itself the setting id, so each id has its own row. The
    // argument of GetPIPTypeValue does not choose a setting: 0 and 3 must both read
    // SETID_PIP_TYPE.
    const std::vector<GetterCase> cases = {
        {"GetAutoParkValue", GetAutoParkValue, 3},
        {"GetParkRearCameraUseValue", GetParkRearCameraUseValue, 6},
        {"GetFrontWDRValue", GetFrontWDRValue, 34},
        {"GetOSDSpeed", GetOSDSpeed, 39},
        {"GetParkTypeValue", GetParkTypeValue, 44},
        {"GetDriveTypeValue", GetDriveTypeValue, 46},
        {"GetSleepMode", GetSleepMode, 55},
        {"GetClockAudioNotiValue", GetClockAudioNotiValue, 58},
        {"GetDriveTimeNotiValue", GetDriveTimeNotiValue, 59},
        {"GetAdasHorizonValue", GetAdasHorizonValue, 62},
        {"GetAdasBonnetValue", GetAdasBonnetValue, 63},
        {"GetAdasCenterValue", GetAdasCenterValue, 64},
        {"GetAdasTypeValue(65)", [] { return GetAdasTypeValue(65); }, 65},
        {"GetAdasTypeValue(66)", [] { return GetAdasTypeValue(66); }, 66},
        {"GetAdasTypeValue(67)", [] { return GetAdasTypeValue(67); }, 67},
        {"GetAdasTypeValue(85)", [] { return GetAdasTypeValue(85); }, 85},
        {"GetAdasCarType", GetAdasCarType, 79},
        {"GetMenuAlwaysOnValue", GetMenuAlwaysOnValue, 119},
        {"GetSecretModeValue", GetSecretModeValue, 120},
        {"GetSecretPassword", GetSecretPassword, 121},
        {"GetGpsSpeedTypeValue", GetGpsSpeedTypeValue, 123},
        {"GetVoiceRecordValue", GetVoiceRecordValue, 135},
        {"GetSpeakerVolumeSettingValue", GetSpeakerVolumeSettingValue, 137},
        {"GetPeloraMobileCam", GetPeloraMobileCam, 154},
        {"GetVoiceMentValue", GetVoiceMentValue, SETID_VOICE_MENT},
        {"GetEffectSoundValue", GetEffectSoundValue, SETID_EFFECT_SOUND},
        {"GetTouchSoundValue", GetTouchSoundValue, SETID_TOUCH_SOUND},
        {"GetLanguageTypeValue", GetLanguageTypeValue, SETID_LANGUAGE},
        {"GetPIPTypeValue(0)", [] { return GetPIPTypeValue(0); }, SETID_PIP_TYPE},
        {"GetPIPTypeValue(3)", [] { return GetPIPTypeValue(3); }, SETID_PIP_TYPE},
        {"GetPIPPosValue", GetPIPPosValue, SETID_PIP_POSITION},
        {"GetPlayListTypeValue", GetPlayListTypeValue, SETID_PLAY_LIST_TYPE},
        {"GetParkOffValue", GetParkOffValue, SETID_PARK_OFF},
        {"GetLiveVoltageValue", GetLiveVoltageValue, SETID_LIVE_VOLTAGE},
        {"GetSetuphelperValue", GetSetuphelperValue, SETID_SETUP_HELPER},
        {"GetSetuphelperCounter", GetSetuphelperCounter, SETID_SETUP_HELPER_COUNTER},
        {"GetNetTimeZoneSettingValue", GetNetTimeZoneSettingValue, SETID_NET_TIME_ZONE},
        {"GetGPSTimeSyncValue", GetGPSTimeSyncValue, SETID_GPS_TIME_SYNC},
        {"GetMicVolumeValue", GetMicVolumeValue, SETID_MIC_VOLUME},
        {"GetParkEventNotiTypeValue", GetParkEventNotiTypeValue, SETID_PARK_EVENT_NOTICE},
        {"GetSpeedcamDistance", GetSpeedcamDistance, SETID_SPEEDCAM_DISTANCE},
        {"GetPeloraDistance", GetPeloraDistance, SETID_PELORA_DISTANCE},
    };
    // Incremented before use, so the first row stores 7001 and no two rows share a value. Markers
    // may lie far outside a setting's range, such as the volume's steps 0 to 4, because
    // SaveSettingValue takes them into memory as they are.
    int marker = 7000;
    for (const GetterCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this reset a row could see an earlier row's marker instead of the default: the
        // two GetPIPTypeValue rows use the same id.
        MakeDefaultSetting();
        EXPECT_EQ(c.get(), GetSettingDefaultValue(c.id));
        ASSERT_EQ(SaveSettingValue(c.id, ++marker), 1);
        EXPECT_EQ(c.get(), marker);
    }
}

TEST_F(SettingsGettersTest, EachSetterWritesItsSettingInMemoryOnly)
{
    const std::vector<SetterCase> cases = {
        {"SetVoiceRecordValue", SetVoiceRecordValue, 135},
        {"SetSpeakerVolumeSettingValue", SetSpeakerVolumeSettingValue, 137},
        {"SetAdasTypeValue(65)", [](int v) { return SetAdasTypeValue(65, v); }, 65},
        {"SetAdasTypeValue(66)", [](int v) { return SetAdasTypeValue(66, v); }, 66},
        {"SetAdasTypeValue(67)", [](int v) { return SetAdasTypeValue(67, v); }, 67},
        {"SetVoiceMentValue", SetVoiceMentValue, SETID_VOICE_MENT},
        {"SetEventSoundValue", SetEventSoundValue, SETID_EVENT_SOUND},
        {"SetEffectSoundValue", SetEffectSoundValue, SETID_EFFECT_SOUND},
        {"SetLanguageTypeValue", SetLanguageTypeValue, SETID_LANGUAGE},
        {"SetPIPTypeValue", SetPIPTypeValue, SETID_PIP_TYPE},
        {"SetPIPPosValue", SetPIPPosValue, SETID_PIP_POSITION},
        {"SetPlayListTypeValue", SetPlayListTypeValue, SETID_PLAY_LIST_TYPE},
        {"SetParkOffValue", SetParkOffValue, SETID_PARK_OFF},
        {"SetLiveVoltageValue", SetLiveVoltageValue, SETID_LIVE_VOLTAGE},
        {"SetSetuphelperValue", SetSetuphelperValue, SETID_SETUP_HELPER},
        {"SetSetuphelperCounter", SetSetuphelperCounter, SETID_SETUP_HELPER_COUNTER},
        {"SetNetTimeZoneSettingValue", SetNetTimeZoneSettingValue, SETID_NET_TIME_ZONE},
    };
    int marker = 8000;
    for (const SetterCase& c : cases) {
        SCOPED_TRACE(c.name);
        // No reset is needed between rows here, since each marker is new and is written before it
        // is read.
        EXPECT_EQ(c.set(++marker), 1);
        EXPECT_EQ(GetSettingValue(c.id), marker);
    }
    EXPECT_EQ(IsSettingUpdate(), 0) << "marking the change is the caller's";
    // No copy was saved, so this load falls back to the defaults and the markers disappear. It has
    // to come after the flag check above, because a load can itself affect what IsSettingUpdate
    // answers.
    SettingLoad(1);
    for (const SetterCase& c : cases) EXPECT_EQ(GetSettingValue(c.id), GetSettingDefaultValue(c.id)) << c.name;
}

TEST_F(SettingsGettersTest, SpeakerVolumeStepsWrapAroundFiveSteps)
{
    // Steps are taken modulo five over 0 to 4: 4 + 1 gives 0, and 2 + 6 = 8 gives 3. Going down
    // from 0 must give 4, which plain % would not do, since -1 % 5 is -1 in C++. A step of 0 keeps
    // the value and still returns 1.
    const struct {
        int from, step, to;
    } cases[] = {{0, 1, 1}, {3, 1, 4}, {4, 1, 0}, {0, -1, 4}, {2, 6, 3}, {1, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " + " + std::to_string(c.step));
        SetSpeakerVolumeSettingValue(c.from);
        EXPECT_EQ(SetSpeakerVolumeStep(c.step), 1);
        EXPECT_EQ(GetSpeakerVolumeSettingValue(), c.to);
    }
}

// The speaker and the prompt player take percent of the line-out's range; the
// store keeps a step, so step 2 must not reach the speaker as 2 %.
TEST_F(SettingsGettersTest, SpeakerStepsReachTheSpeakerAsPercent)
{
    // Each step is worth 25 percent, so the top step 4 gives exactly 100.
    const struct {
        int step, level;
    } cases[] = {{0, 0}, {1, 25}, {2, 50}, {3, 75}, {4, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE("step " + std::to_string(c.step));
        SaveSettingValue(137, c.step);
        EXPECT_EQ(GetSpeakerVolumeValue(), c.level);
        // Both prompt volumes follow setting 137, the speaker's own step.
        EXPECT_EQ(GetSpeedcamVolume(), c.level);
        EXPECT_EQ(GetPeloraVolume(), c.level);
    }
    EXPECT_EQ(GetSpeakerMaxVolume(), 100);
    // The loop leaves step 4 in memory, so this expects the table's default step turned into
    // percent, not the current volume.
    EXPECT_EQ(GetSpeakerDefaultVolumeValue(), GetSettingDefaultValue(137) * 25);
}

TEST_F(SettingsGettersTest, ClearingTheSecretModeClearsLockAndCode)
{
    SaveSettingValue(SETID_SECRET_MODE, 1);
    SaveSettingValue(SETID_SECRET_PASSWORD, 4321);
    // Both values are made nonzero first, so the zeros below come from this call. It must reset
    // the code along with the mode, or 4321 would still be stored after the mode is off.
    EXPECT_EQ(SetClearSecretModeValue(), 1);
    EXPECT_EQ(GetSecretModeValue(), 0);
    EXPECT_EQ(GetSecretPassword(), 0);
}

TEST_F(SettingsGettersTest, GuideLineDefaultsAreInsideTheRangesTheCallersAccept)
{
    // The driver assistance replaces an out-of-range line with these defaults.
    EXPECT_EQ(GetAdasBonnetDefaultValue(), GetSettingDefaultValue(SETID_ADAS_BONNET));
    EXPECT_EQ(GetAdasCenterDefaultValue(), GetSettingDefaultValue(SETID_ADAS_CENTER));
    // The limits are inclusive. A default outside them would be no use as a replacement, because
    // it would be out of range as well.
    EXPECT_GE(GetAdasBonnetDefaultValue(), 240);
    EXPECT_LE(GetAdasBonnetDefaultValue(), 427);
    EXPECT_GE(GetAdasCenterDefaultValue(), 200);
    EXPECT_LE(GetAdasCenterDefaultValue(), 600);
    EXPECT_LE(GetSettingDefaultValue(SETID_DRIVE_SECURITY_LED), 1) << "the settings page clamps above 1 to it";
    EXPECT_EQ(GetSettingDefaultValue(SETID_PIP_TYPE), 2) << "the layout reset writes 2";
    // 100 is below the lowest accepted bonnet line, 240. The default getter must still answer from
    // the table and not from this current value.
    SaveSettingValue(SETID_ADAS_BONNET, 100);
    EXPECT_EQ(GetAdasBonnetDefaultValue(), GetSettingDefaultValue(SETID_ADAS_BONNET));
}

TEST_F(SettingsGettersTest, TimeZoneIndexesRunFromTwelveEastToTwelveWestInHalfHours)
{
    // Within 0 to 48 the offset is (24 - index) * 1800 seconds: index 6 gives 18 * 1800 = 32400,
    // nine hours east, and index 25 gives -1800. Indexes just outside, -1 and 49, answer 0, the
    // same as UTC at index 24.
    const struct {
        int index, seconds;
    } cases[] = {{0, 12 * 3600}, {1, 11 * 3600 + 1800}, {6, 9 * 3600}, {24, 0}, {25, -1800},
                 {48, -12 * 3600}, {49, 0}, {-1, 0}};
    for (const auto& c : cases) EXPECT_EQ(GetTimeZoneListValue(c.index), c.seconds) << c.index;
    EXPECT_EQ(GetTimeZoneListValue(GetSettingDefaultValue(SETID_TIME_ZONE_INDEX)), 0) << "a new unit keeps UTC";
    // The local time the clock follows is the chosen zone, an hour more in summer.
    SaveSettingValue(SETID_TIME_ZONE_INDEX, 6);
    // Summer time is set explicitly so that the first result does not depend on its default. The
    // sums are 32400 seconds without it and 32400 + 3600 = 36000 with it.
    SaveSettingValue(SETID_SUMMER_TIME, 0);
    EXPECT_EQ(GetTimeZoneValue(), 9 * 3600);
    SaveSettingValue(SETID_SUMMER_TIME, 1);
    EXPECT_EQ(GetTimeZoneValue(), 10 * 3600);
}

}  // namespace
