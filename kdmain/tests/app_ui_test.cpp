// The user's messages through the controller loop: keys, display, the
// settings changed one by one, the store reloaded or reset, playback and
// settings screens, sounds, timed notices, tests and network notices. Each
// row is one message with what must follow: its line, what it sent to the
// recorder, the screen and the player, what it posted and its effect.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "app_loop_fixture.h"
#include "app_timer.h"
#include "audio.h"
#include "lcd.h"
#include "led.h"
#include "mic.h"
#include "settings_getters.h"
#include "speaker.h"

namespace {

using apptest::AppLoop;

// The drivers are globals shared with the handlers, so the fixture builds real ones and the checks
// read the effect back from them: mute from micDrv and speakerDrv, status from ledDrv, on or off
// from lcdDrv. One set serves a whole TEST_F, so the rows of a table share it.
class KdmainUserMessages : public AppLoop {
protected:
    void SetUp() override
    {
        AppLoop::SetUp();
        // The level goes into the environment before AppDebugInit, so that it is there when the
        // debug output is set up. Many rows pass only if a given line turns up in the log.
        setenv("BB_DEBUG_APP", "3", 1);
        AppDebugInit();
        // speakerDrv has to exist before the CAudio below, whose constructor takes the pointer.
        // These four are built before hand stepping is switched on, so the switch concerns the
        // prompt player alone.
        speakerDrv = new CSpeaker(DEVICE_ID_SPEAKER, "Speaker Driver");
        micDrv = new CMic(DEVICE_ID_MIC, "Mic Driver");
        ledDrv = new CLed(DEVICE_ID_LED, "Led Driver");
        lcdDrv = new CLcd(DEVICE_ID_LCD, "Lcd Driver");
        // The prompt player without its worker: what the handlers asked for stays queued.
        CDriverBase::SetAllHandStepped(1);
        audioDrv = new CAudio(DEVICE_ID_AUDIO, speakerDrv, "Audio Driver");
        // The switch is static and not tied to one object, so it is put back at once; left on, it
        // would also reach the devices built by later tests in the same process.
        CDriverBase::SetAllHandStepped(0);
    }
    void TearDown() override
    {
        // The prompt player goes first because it was given speakerDrv; deleting the speaker
        // before it would leave it with a dangling pointer while it shuts down.
        delete audioDrv;
        audioDrv = nullptr;
        delete speakerDrv;
        delete micDrv;
        delete ledDrv;
        delete lcdDrv;
        // The pointers are global and outlive the fixture, so they are cleared before the base
        // teardown; nothing that runs later can then find a deleted driver behind them.
        speakerDrv = nullptr;
        micDrv = nullptr;
        ledDrv = nullptr;
        lcdDrv = nullptr;
        AppLoop::TearDown();
    }
    // Keeps only the ids, in the order PostedMessages gives them. A row therefore states which
    // messages were posted and in what order, not which parameters they carried.
    std::vector<int> PostedIds()
    {
        std::vector<int> ids;
        for (const apptest::Posted& p : PostedMessages()) ids.push_back(p.id);
        return ids;
    }
};

// One message and everything that must follow from it. The lists are compared whole, so an empty
// list is a demand that nothing was sent there, not a field left open.
struct Row {
    const char* name;
    int id;
    int param;
    // Brings about the state the row needs, after the common reset and before the dispatch.
    // nullptr gives an empty function, which the loop skips.
    std::function<void()> before;
    const char* line;                 // in the log; "" for none required
    // Ids sent to IPC_MSG_TYPE_KDCAPTURE; the next two lists stand for IPC_MSG_TYPE_KDSCREEN and
    // IPC_MSG_TYPE_KDREPLAY.
    std::vector<int> toRecorder;
    std::vector<int> toScreen;
    std::vector<int> toPlayer;
    // Ids the handler put back for the loop. They are compared but not handled within the row: the
    // long sound key must post the speaker change, while its effect is tested by the speaker rows.
    std::vector<int> posted;
    int ends;                         // 1 when the run ends
    // Extra checks on drivers, settings and appContext, run after the common ones; nullptr when
    // the lists and the log line say enough.
    std::function<void()> check;
};

// Selects record mode 0 and takes the recording state separately, so Drive(0) is drive mode with
// the recorder stopped. The rows for parking set recordMode to 1 themselves.
void Drive(int recording)
{
    appContext.info.recordMode = 0;
    appContext.info.recordStatus = recording;
}

}  // namespace

// Runs the whole table through one fixture. Each row gets a common reset, its own preparation and
// one Dispatch, and is then judged by the return value, the log, the prompt queue, the three
// message lists, the posted ids and its own check. EXPECT is used throughout, so one failing row
// does not hide the rows after it.
TEST_F(KdmainUserMessages, EveryMessageReachesItsHandlerWithItsEffect)
{
    // The press length sits in the high bits and the key in the low ones. A short press of key 2
    // is 0x1000000 | 2 = 0x1000002, which is the decimal 16777218 that the first row looks for in
    // the log.
    const int kShort = 0x1000000, kLong = 0x2000000;
    // Some parameters pack several values. In the lane angle row 0x0107 splits into the high byte
    // 1, logged as left_right, and the low byte 7, logged as sense and stored in setting 69.
    const Row rows[] = {
        {"key down in factory mode", APP_MSG_ID_UI_KEY_DOWN, kShort | 2, [] { appContext.factoryMode = 1; },
         "app Ui msg : APP_MSG_ID_UI_KEY_DOWN - 16777218", {}, {IPC_MSG_ID_KDSCREEN_KEY_DOWN}, {}, {}, 0, nullptr},
        {"key down", APP_MSG_ID_UI_KEY_DOWN, kShort | 2, nullptr, "APP_MSG_ID_UI_KEY_DOWN", {}, {}, {}, {}, 0, nullptr},
        {"manual key", APP_MSG_ID_UI_KEY_UP, kLong | 2, nullptr, "input manual key", {}, {}, {}, {APP_MSG_ID_UI_MANUAL},
         0, nullptr},
        {"manual key in factory mode", APP_MSG_ID_UI_KEY_UP, kShort | 2, [] { appContext.factoryMode = 1; },
         "input manual key - Factory Mode.", {}, {IPC_MSG_ID_KDSCREEN_KEY_UP}, {}, {}, 0, nullptr},
        {"power key in factory mode", APP_MSG_ID_UI_KEY_UP, kShort | 1, [] { appContext.factoryMode = 1; },
         "Factory Mode. Key Drv re-enable.", {}, {IPC_MSG_ID_KDSCREEN_KEY_UP}, {}, {}, 0, nullptr},
        {"park key while driving", APP_MSG_ID_UI_KEY_UP, kShort | 4, [] { Drive(1); }, "Drive Mode. Park Key Skip.", {},
         {}, {}, {}, 0, nullptr},
        {"sound key short: muted mic goes on", APP_MSG_ID_UI_KEY_UP, kShort | 8, [] { micDrv->Mute(); }, "", {}, {}, {},
         {APP_MSG_ID_UI_VOICE_SETTING_CHANGE}, 0, nullptr},
        {"sound key long", APP_MSG_ID_UI_KEY_UP, kLong | 8, nullptr, "", {}, {}, {}, {APP_MSG_ID_UI_SPEAKER_SETTING_CHANGE},
         0, nullptr},
        {"reset key long, stopped", APP_MSG_ID_UI_KEY_UP, kLong | 0x40, [] { Drive(0); }, "", {}, {}, {},
         {APP_MSG_ID_UI_SETTING_FACTORY_RESET}, 0, nullptr},
        {"reset key long, recording", APP_MSG_ID_UI_KEY_UP, kLong | 0x40, [] { Drive(1); }, "", {IPC_MSG_ID_KDCAPTURE_ENCODING_STOP},
         {IPC_MSG_ID_KDSCREEN_NOTIFICATION}, {}, {}, 0, [] { EXPECT_EQ(pendingStopType, 10); }},
        {"reset key short", APP_MSG_ID_UI_KEY_UP, kShort | 0x40, nullptr, "APP_MSG_ID_UI_KEY_UP", {}, {}, {}, {}, 0, nullptr},
        {"lcd off", APP_MSG_ID_UI_LCD_OFF, 0, nullptr, "", {IPC_MSG_ID_KDCAPTURE_ENCODING_LIVE_DISPLAY_STOP}, {}, {}, {},
         0, [] { EXPECT_EQ(lcdDrv->IsTurnOff(), 1); }},
        {"lcd on when off", APP_MSG_ID_UI_LCD_ON, 0, [] { lcdDrv->TurnOff(); }, "",
         {IPC_MSG_ID_KDCAPTURE_ENCODING_LIVE_DISPLAY_START}, {}, {}, {}, 0, [] { EXPECT_EQ(lcdDrv->IsTurnOff(), 0); }},
        {"lcd on when on", APP_MSG_ID_UI_LCD_ON, 0, nullptr, "", {}, {}, {}, {}, 0, nullptr},
        {"screen saver off", APP_MSG_ID_UI_SCREENSAVER_OFF, 0, nullptr, "", {IPC_MSG_ID_KDCAPTURE_ENCODING_LIVE_DISPLAY_START},
         {}, {}, {}, 0, [] { EXPECT_EQ(lcdDrv->IsTurnOff(), 0); }},
        {"screen saver on", APP_MSG_ID_UI_SCREENSAVER_ON, 0, nullptr, "", {IPC_MSG_ID_KDCAPTURE_ENCODING_LIVE_DISPLAY_STOP},
         {}, {}, {}, 0, [] { EXPECT_EQ(lcdDrv->IsTurnOff(), 0); }},
        {"microphone off", APP_MSG_ID_UI_VOICE_SETTING_CHANGE, 0, nullptr, "AppPlayWav(39, 0)",
         {IPC_MSG_ID_KDCAPTURE_ENCODING_AUDIO_ENCODER_SET}, {}, {}, {}, 0, [] {
             // Parameter 0 must reach four places: the driver, the LED, the stored setting and the
             // audio encoder block. The last one has the opposite sense, so voice recording 0 goes
             // with micMute 1.
             EXPECT_EQ(micDrv->GetMute(), 1);
             EXPECT_EQ(ledDrv->GetMicStatus(), 0);
             EXPECT_EQ(GetVoiceRecordValue(), 0);
             EXPECT_EQ(appContext.recordInfo.audioEncoder.micMute, 1);
         }},
        {"microphone on", APP_MSG_ID_UI_VOICE_SETTING_CHANGE, 1, [] { micDrv->Mute(); }, "AppPlayWav(38, 0)",
         {IPC_MSG_ID_KDCAPTURE_ENCODING_AUDIO_ENCODER_SET}, {}, {}, {}, 0, [] {
             // The common reset unmutes the microphone, so the row mutes it first; otherwise the
             // value 0 would hold even if the handler did nothing.
             EXPECT_EQ(micDrv->GetMute(), 0);
             EXPECT_EQ(ledDrv->GetMicStatus(), 1);
         }},
        {"speaker off", APP_MSG_ID_UI_SPEAKER_SETTING_CHANGE, 0, nullptr, "APP_MSG_ID_UI_SPEAKER_SETTING_CHANGE - 0", {}, {},
         {}, {}, 0, [] {
             // The speaker switch also moves the voice announcement setting, so both are checked,
             // here and in the row that turns it on.
             EXPECT_EQ(speakerDrv->GetMute(), 1);
             EXPECT_EQ(GetVoiceMentValue(), 0);
         }},
        {"speaker on", APP_MSG_ID_UI_SPEAKER_SETTING_CHANGE, 1, [] { speakerDrv->Mute(); }, "", {}, {}, {}, {}, 0, [] {
             // Switching on has to bring back the stored volume as well as lift the mute, hence
             // the comparison with the setting and not with a fixed number.
             EXPECT_EQ(speakerDrv->GetMute(), 0);
             EXPECT_EQ(speakerDrv->GetVolume(), GetSpeakerVolumeValue());
             EXPECT_EQ(GetVoiceMentValue(), 1);
         }},
        {"voice announcements", APP_MSG_ID_UI_VOICE_MENT_CHANGE, 0, nullptr, "APP_MSG_ID_UI_VOICE_MENT_CHANGE - 0", {}, {}, {},
         {}, 0, [] { EXPECT_EQ(GetVoiceMentValue(), 0); }},
        {"effect sound", APP_MSG_ID_UI_EFFECT_SOUND_CHANGE, 0, nullptr, "", {}, {}, {}, {}, 0,
         [] { EXPECT_EQ(GetEffectSoundValue(), 0); }},
        {"event sound", APP_MSG_ID_UI_EVENT_SOUND_CHANGE, 0, nullptr, "APP_MSG_ID_UI_EVENT_SOUND_CHANGE - 0", {}, {}, {},
         {}, 0, nullptr},
        {"warnings", APP_MSG_ID_UI_WARNING_SETTING_CHANGE, 0x010001, nullptr, "", {}, {}, {}, {}, 0, [] {
             // The parameter 0x010001 holds three one-byte flags, 01, 00 and 01. The zero in the
             // middle must land in setting 66, and the ones on either side in 67 and 65.
             EXPECT_EQ(GetAdasTypeValue(67), 1);
             EXPECT_EQ(GetAdasTypeValue(66), 0);
             EXPECT_EQ(GetAdasTypeValue(65), 1);
         }},
        {"pip type without rear camera", APP_MSG_ID_UI_PIP_TYPE_CHANGE, 3, [] { Drive(1); }, "[ERROR] Can't change pip.(1, 0)",
         {}, {}, {}, {}, 0, nullptr},
        {"pip position without rear camera", APP_MSG_ID_UI_PIP_POSITION_CHANGE, 3, nullptr, "[ERROR] Can't change pip.(0, 0)",
         {}, {}, {}, {}, 0, nullptr},
        {"start screen without rear camera", APP_MSG_ID_UI_START_SCREEN_CHANGE, 3, nullptr, "[ERROR] Can't change pip.", {},
         {}, {}, {}, 0, nullptr},
        {"play list type", APP_MSG_ID_UI_PLAY_LIST_TYPE_CHANGE, 1, nullptr, "", {}, {}, {}, {}, 0,
         [] { EXPECT_EQ(GetPlayListTypeValue(), 1); }},
        {"voltage display", APP_MSG_ID_UI_VOLTAGE_DISPLAY_CHANGE, 1, nullptr, "", {}, {}, {}, {}, 0,
         [] { EXPECT_EQ(GetLiveVoltageValue(), 1); }},
        {"setup helper register", APP_MSG_ID_UI_SETUPHELPER_REGISTER_CHANGE, 1, nullptr, "", {}, {}, {}, {}, 0,
         [] { EXPECT_EQ(GetSetuphelperValue(), 1); }},
        {"language, store not marked", APP_MSG_ID_UI_LANGUAGE_SAVE, 1, [] { ClearSettingUpdate(); },
         "APP_MSG_ID_UI_LANGUAGE_SAVE(lang:1)", {}, {}, {}, {}, 0, [] {
             // The new language must be stored without marking the store as updated.
             // ClearSettingUpdate runs just before the message, so a mark seen here could only
             // come from handling it.
             EXPECT_EQ(GetLanguageTypeValue(), 1);
             EXPECT_EQ(IsSettingUpdate(), 0);
         }},
        {"park off while driving", APP_MSG_ID_UI_PARKOFF_CHANGE, 1, [] { Drive(1); }, "", {}, {}, {}, {}, 0,
         [] { EXPECT_EQ(GetParkOffValue(), 1); }},
        {"volume sample 0: stored, muted, no sample", APP_MSG_ID_UI_SPEAKER_VOLUME_SET_TEST, 0, nullptr,
         "APP_MSG_ID_UI_SPEAKER_VOLUME_SET_TEST(volume:0/0)", {}, {}, {}, {}, 0, [] {
             // Step 0 is a real setting and is stored as 0, but it is carried out as a mute.
             EXPECT_EQ(speakerDrv->GetMute(), 1);
             EXPECT_EQ(GetSpeakerVolumeSettingValue(), 0);
         }},
        {"volume sample 2", APP_MSG_ID_UI_SPEAKER_VOLUME_SET_TEST, 2, nullptr, "SPEAKER_VOLUME_SET_TEST(volume:2/50)", {}, {},
         {}, {}, 0, [] {
             // The parameter is a step, not a volume: step 2 is logged as 2/50 and the driver must
             // end at 50.
             EXPECT_EQ(speakerDrv->GetMute(), 0);
             EXPECT_EQ(speakerDrv->GetVolume(), 50);
         }},
        {"lane angle right", APP_MSG_ID_UI_LDWS_ANGLE_TEST, 0x0107, nullptr, "angle:107, left_right:1, sense:7", {}, {}, {},
         {}, 0, [] { EXPECT_EQ(GetSettingValue(69), 7); }},
        {"settings reset", APP_MSG_ID_UI_SETTING_RESET, 0, nullptr, "", {}, {}, {}, {}, 1,
         [] {}},
        {"wifi init 1", APP_MSG_ID_UI_SETTING_WIFI_INIT, 1, nullptr, "", {}, {}, {}, {}, 0, nullptr},
        {"wifi init 0", APP_MSG_ID_UI_SETTING_WIFI_INIT, 0, nullptr, "", {}, {}, {}, {}, 1, nullptr},
        {"factory reset: log only", APP_MSG_ID_UI_SETTING_FACTORY_RESET, 0, nullptr, "APP_MSG_ID_UI_SETTING_FACTORY_RESET",
         {}, {}, {}, {}, 0, nullptr},
        {"enter play", APP_MSG_ID_UI_ENTER_PLAY, 0, nullptr, "APP_MSG_ID_UI_ENTER_PLAY(0)", {}, {}, {}, {}, 0, [] {
             // Playback opened from the live view sets playEnter and LED mode 20. Opened from the
             // settings, in a later row, it sets settingEnter and LED mode 21 instead.
             EXPECT_EQ(appContext.info.playEnter, 1);
             EXPECT_EQ(ledDrv->GetStatusMode(), 20);
         }},
        {"exit play to park", APP_MSG_ID_UI_EXIT_PLAY, 1, [] {
             // recordMode 1 is what makes the exit post APP_MSG_ID_UI_PARK_START. With recordMode
             // 0, as in the row that leaves the settings, the exit posts
             // APP_MSG_ID_UI_DRIVE_START.
             appContext.info.playEnter = 1;
             appContext.info.settingEnter = 1;
             appContext.info.recordMode = 1;
         },
         "APP_MSG_ID_UI_EXIT_PLAY(setting:1, menuOn:1)", {}, {}, {}, {APP_MSG_ID_UI_PARK_START}, 0, [] {
             // Both screen flags are cleared although the log line shows setting:1, so the line
             // carries the value from before the exit. menuOn takes the parameter, here 1.
             EXPECT_EQ(appContext.info.playEnter, 0);
             EXPECT_EQ(appContext.info.settingEnter, 0);
             EXPECT_EQ(appContext.info.menuOn, 1);
         }},
        {"enter play in settings", APP_MSG_ID_UI_ENTER_PLAY_IN_SETTING, 0, nullptr, "", {}, {}, {}, {}, 0, [] {
             EXPECT_EQ(appContext.info.settingEnter, 1);
             EXPECT_EQ(ledDrv->GetStatusMode(), 21);
         }},
        {"enter settings", APP_MSG_ID_UI_ENTER_SETTING, 0, nullptr, "APP_MSG_ID_UI_ENTER_SETTING(0)", {}, {}, {}, {}, 0,
         [] { EXPECT_EQ(appContext.info.settingEnter, 1); }},
        {"exit settings to drive", APP_MSG_ID_UI_EXIT_SETTING, 0, [] { appContext.info.settingEnter = 1; },
         "APP_MSG_ID_UI_EXIT_SETTING(setting:1, menuOn:0)", {}, {}, {}, {APP_MSG_ID_UI_DRIVE_START}, 0,
         [] { EXPECT_EQ(appContext.info.settingEnter, 0); }},
        {"exit settings to live", APP_MSG_ID_UI_EXIT_SETTING_LIVE, 1, [] { appContext.info.settingEnter = 1; }, "", {}, {},
         {}, {}, 0, [] {
             // Going back to the live view clears the same flag as the other exit but restarts no
             // mode, which is why the posted list is empty.
             EXPECT_EQ(appContext.info.settingEnter, 0);
             EXPECT_EQ(appContext.info.menuOn, 1);
         }},
        {"menus", APP_MSG_ID_UI_ENTER_MENU, 0, nullptr, "APP_MSG_ID_UI_ENTER_MENU", {}, {}, {}, {}, 0, nullptr},
        {"menu update", APP_MSG_ID_UI_ENTER_MENU_UPDATE, 0, nullptr, "APP_MSG_ID_UI_ENTER_MENU_UPDATE", {}, {}, {}, {}, 0,
         nullptr},
        {"menu exit", APP_MSG_ID_UI_EXIT_MENU, 0, nullptr, "APP_MSG_ID_UI_EXIT_MENU", {}, {}, {}, {}, 0, nullptr},
        {"decoder start", APP_MSG_ID_UI_PLAY_DECODER_START, 0, nullptr, "", {}, {}, {IPC_MSG_ID_KDREPLAY_ENTER_PLAY}, {}, 0,
         nullptr},
        {"decoder stop", APP_MSG_ID_UI_PLAY_DECODER_STOP, 0, nullptr, "", {}, {}, {IPC_MSG_ID_KDREPLAY_EXIT_PLAY}, {}, 0,
         nullptr},
        {"speaker test", APP_MSG_ID_UI_SPEAKER_TEST, 0, nullptr, "APP_MSG_ID_UI_SPEAKER_TEST", {}, {}, {}, {}, 0, nullptr},
        {"speaker volume test", APP_MSG_ID_UI_SPEAKER_VOLUME_TEST, 3, [] { speakerDrv->Mute(); },
         "AppPlayWav(60, 0)", {}, {}, {}, {}, 0, [] {
             // Here the parameter is the volume itself, so 3 stays 3, unlike the sample message,
             // which turns step 2 into 50. The mute set beforehand must survive.
             EXPECT_EQ(speakerDrv->GetVolume(), 3);
             EXPECT_EQ(speakerDrv->GetMute(), 1) << "the volume without the mute";
         }},
        {"speaker volume 0", APP_MSG_ID_UI_SPEAKER_VOLUME, 0, nullptr, "APP_MSG_ID_UI_SPEAKER_VOLUME(volume:0)", {}, {}, {},
         {}, 0, [] { EXPECT_EQ(speakerDrv->GetMute(), 1); }},
        {"touch", APP_MSG_ID_UI_GUI_TOUCH, 0, nullptr, "AppPlayWav(60, 0)", {}, {}, {}, {}, 0, nullptr},
        {"touch in upgrade mode", APP_MSG_ID_UI_GUI_TOUCH, 0, [] { appContext.upgradeMode = 1; }, "AppPlayWav(271, 0)", {},
         {}, {}, {}, 0, nullptr},
        {"effect sound", APP_MSG_ID_UI_GUI_EFFECT_SOUND, 0, nullptr, "AppPlayWav(69, 0)", {}, {}, {}, {}, 0, nullptr},
        {"setup helper sound", APP_MSG_ID_UI_GUI_SETUPHELPER_SOUND, 0, nullptr, "AppPlayWav(108, 0)", {}, {}, {}, {}, 0,
         nullptr},
        {"setup helper adas sound", APP_MSG_ID_UI_GUI_SETUPHELPER_ADAS_SOUND, 0, nullptr, "AppPlayWav(107, 0)", {}, {}, {},
         {}, 0, nullptr},
        {"beep", APP_MSG_ID_UI_BEEP_SOUND, 0, nullptr, "AppPlayWav(69, 0)", {}, {}, {}, {}, 0, nullptr},
        {"start settings", APP_MSG_ID_UI_START_SETTING_START, 0, nullptr, "AppPlayWav(106, 0)", {}, {}, {}, {}, 0, nullptr},
        {"start settings going", APP_MSG_ID_UI_START_SETTING_ING, 0, nullptr, "AppPlayWav(106, 0)", {}, {}, {}, {}, 0,
         nullptr},
        {"start settings done", APP_MSG_ID_UI_START_SETTING_DONE, 0, nullptr, "AppPlayWav(105, 0)", {}, {}, {}, {}, 0,
         nullptr},
        {"phone disconnected", APP_MSG_ID_UI_WIFI_DISCONNECT_SOUND, 0, nullptr, "AppPlayWav(78, 0)", {}, {}, {}, {}, 0,
         nullptr},
        {"clock notice with a fix", APP_MSG_ID_UI_CLOCK_AUDIO_NOTI, 3, [] {
             // No log line is required here; the row demands only that the run goes on and that
             // nothing is sent or posted.
             Drive(1);
             appContext.info.gpsStatus = 2;
             SaveSettingValue(0, 0);
         },
         "", {}, {}, {}, {}, 0, nullptr},
        {"drive time 4 hours", APP_MSG_ID_UI_DRIVE_TIME_AUDIO_NOTI, 4, [] { Drive(1); },
         "APP_MSG_ID_UI_DRIVE_TIME_AUDIO_NOTI. hour:4", {}, {}, {}, {}, 0, nullptr},
        {"drive time 3 hours: nothing", APP_MSG_ID_UI_DRIVE_TIME_AUDIO_NOTI, 3, [] { Drive(1); }, "", {}, {}, {}, {}, 0,
         nullptr},
        {"brightness step test", APP_MSG_ID_UI_LIVE_BRIGHTNESS_STEP_TEST, 55, [] { lcdDrv->TurnOff(); },
         "APP_MSG_ID_UI_LIVE_BRIGHTNESS_STEP_TEST(brightness:55)", {}, {}, {}, {}, 0, [] {
             // The display is turned off beforehand, so the second check shows that setting a
             // brightness also turns it back on. The value 55 is applied as given.
             EXPECT_EQ(lcdDrv->GetBrightness(), 55);
             EXPECT_EQ(lcdDrv->IsTurnOff(), 0);
         }},
        {"brightness test", APP_MSG_ID_UI_LIVE_BRIGHTNESS_TEST, 2, [] { lcdDrv->TurnOff(); },
         "APP_MSG_ID_UI_LIVE_BRIGHTNESS_TEST(brightness:2)", {}, {}, {}, {}, 0,
         [] { EXPECT_EQ(lcdDrv->IsTurnOff(), 0); }},
        {"live on test", APP_MSG_ID_UI_LIVE_ON_TEST, 0, nullptr, "APP_MSG_ID_UI_LIVE_ON_TEST", {}, {}, {}, {}, 0, nullptr},
        {"pip type test", APP_MSG_ID_UI_PIP_TYPE_CHANGE_TEST, 1, nullptr, "APP_MSG_ID_UI_PIP_TYPE_CHANGE_TEST - 1",
         {IPC_MSG_ID_KDCAPTURE_ENCODING_PIP_TYPE_CHANGE}, {}, {}, {}, 0, nullptr},
        {"impact analysis test while driving", APP_MSG_ID_UI_AI_EVENT_TEST_NOTI, 2, [] { Drive(1); },
         "APP_MSG_ID_UI_AI_EVENT_TEST_NOTI. kind:2", {}, {}, {}, {}, 0, nullptr},
        {"wifi off time-out", APP_MSG_ID_UI_WIFI_OFF_TIMEOUT, 0, nullptr, ">>>>> APP_MSG_ID_UI_WIFI_OFF_TIMEOUT <<<<<", {},
         {}, {}, {}, 0, nullptr},
        {"wifi on", APP_MSG_ID_UI_WIFI_ON, 0, nullptr, "app Ui msg : APP_MSG_ID_UI_WIFI_ON", {}, {}, {}, {}, 0, nullptr},
        {"remote stop", APP_MSG_ID_UI_NETWORK_REMOTE_REC_STOP, 4, nullptr, "APP_MSG_ID_UI_NETWORK_REMOTE_REC_STOP:4", {}, {},
         {}, {}, 0, nullptr},
        {"remote start while parked", APP_MSG_ID_UI_NETWORK_REMOTE_REC_START, 1, [] {
             // This is parking with the recorder running. The next row leaves recordMode at 0 and
             // sets only realParkMode, and so must be refused with the other reason.
             appContext.info.recordMode = 1;
             appContext.info.recordStatus = 1;
         },
         "is ignored. (parking record mode)", {}, {}, {}, {}, 0, nullptr},
        {"remote start between modes", APP_MSG_ID_UI_NETWORK_REMOTE_REC_START, 1, [] { appContext.info.realParkMode = 1; },
         "is ignored. (between drive to park mode change)", {}, {}, {}, {}, 0, nullptr},
        {"remote start", APP_MSG_ID_UI_NETWORK_REMOTE_REC_START, 1, nullptr, "APP_MSG_ID_UI_NETWORK_REMOTE_REC_START:1", {},
         {}, {}, {}, 0, nullptr},
        {"vod stop", APP_MSG_ID_UI_NETWORK_VOD_STOP, 0, nullptr, "APP_MSG_ID_UI_NETWORK_VOD_STOP", {}, {}, {}, {}, 0,
         nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // State left by one row would change the next. A leftover factoryMode would send the
        // manual key to the screen instead of posting APP_MSG_ID_UI_MANUAL, and a leftover
        // upgradeMode would turn touch prompt 60 into 271.
        appContext.factoryMode = 0;
        appContext.upgradeMode = 0;
        appContext.info.recordMode = 0;
        appContext.info.recordStatus = 0;
        appContext.info.realParkMode = 0;
        appContext.info.playEnter = 0;
        appContext.info.settingEnter = 0;
        appContext.info.menuOn = 0;
        // A value no row expects. The long reset key while recording must leave 10 here, and
        // starting from -1 shows that the 10 came from that row.
        pendingStopType = -1;
        speakerDrv->SetVolume(50);
        micDrv->Unmute();
        lcdDrv->TurnOn();
        // Empties the prompt queue. Nothing plays the prompts, so those of earlier rows would
        // otherwise still be there and could satisfy the search below.
        audioDrv->Clear();
        // Must come before row.before, because some rows prepare settings of their own that the
        // defaults would overwrite.
        MakeDefaultSetting();
        // Calling an empty std::function throws std::bad_function_call, so rows with nullptr have
        // to be skipped, here and at the check.
        if (row.before) row.before();
        // Stands between preparation and dispatch, so that messages left from the preparation or
        // an earlier row are not counted as sent by this one.
        Drain();
        EXPECT_EQ(Dispatch(row.id, row.param), row.ends) << log;
        if (row.line[0] != '\0') {
            EXPECT_TRUE(InLog(row.line)) << log;
        }
        int prompt = -1;
        // The expected line doubles as the prompt number: "AppPlayWav(39, 0)" yields 39 and a
        // result of 1. Other text gives 0 and an empty line gives EOF, so those rows skip the
        // queue check.
        if (sscanf(row.line, "AppPlayWav(%d,", &prompt) == 1) {
            int queued[8];
            int count = audioDrv->QueueIndexes(queued, 8);
            // Only the first count entries were filled in. std::find returns queued + count when
            // the prompt is absent, so the inequality means it was found.
            EXPECT_NE(std::find(queued, queued + count, prompt), queued + count) << "prompt " << prompt << " not queued";
        }
        // Vector equality covers order and duplicates too: a message sent twice fails just as a
        // missing one does.
        EXPECT_EQ(SentIds(IPC_MSG_TYPE_KDCAPTURE), row.toRecorder);
        EXPECT_EQ(SentIds(IPC_MSG_TYPE_KDSCREEN), row.toScreen);
        EXPECT_EQ(SentIds(IPC_MSG_TYPE_KDREPLAY), row.toPlayer);
        EXPECT_EQ(PostedIds(), row.posted);
        if (row.check) row.check();
        // A run that ends must leave command 7 in the result. The value is read only for these
        // rows, as the others go on running.
        if (row.ends) {
            EXPECT_EQ(result.command, 7);
        }
        // Done after every row, so that a stop wait begun by one, such as the long reset key while
        // recording, cannot run on into the rows that follow.
        KillTimer(APP_TIMER_ID_RECORD_STOP_WAIT);
    }
}

// The settings reset keeps the network time zone and the run ends with a
// reset; the clock set by hand makes the satellites set it again.
TEST_F(KdmainUserMessages, SettingsInitKeepsTheTimeZoneAndTimeChangeRetriesTheSatellites)
{
    SetNetTimeZoneSettingValue(32400);
    // Moved away from its default on purpose, so that the check after the reset can tell a
    // restored setting from an untouched one.
    SetVoiceMentValue(0);
    appContext.info.setupHelperCount = 2;
    EXPECT_EQ(Dispatch(APP_MSG_ID_UI_SETTING_INIT), 1);
    EXPECT_EQ(result.command, 7);
    EXPECT_EQ(result.subtype, 0);
    EXPECT_EQ(GetNetTimeZoneSettingValue(), 32400);
    EXPECT_NE(GetVoiceMentValue(), 0) << "the other settings are back to their defaults";
    // The helper count is held both in appContext and in the store, and both must return to 0 from
    // the 2 set above.
    EXPECT_EQ(appContext.info.setupHelperCount, 0);
    EXPECT_EQ(GetSetuphelperCounter(), 0);

    // Starts as synced, so the 0 after the message shows that the time change dropped the flag.
    appContext.gpsTimeSynced = 1;
    EXPECT_EQ(Dispatch(APP_MSG_ID_UI_TIME_CHANGE), 0);
    EXPECT_EQ(appContext.gpsTimeSynced, 0);
    EXPECT_TRUE(InLog("APP_MSG_ID_UI_TIME_CHANGE GPS Time Sync Retry. System Time is changed")) << log;
}
