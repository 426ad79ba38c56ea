// Keys, display, settings, screens and sound messages: what the user does on
// the keys and on kdscreen's screens, the settings it changes one by one, the
// settings store reloaded or reset, the clock set by hand, the timed voice
// notices and kdscreen's test messages.
#include <cstring>
#include <ctime>

#include "app_ipc.h"
#include "app_message.h"
#include "app_power.h"
#include "app_record.h"
#include "app_record_info.h"
#include "app_setting.h"
#include "app_sound.h"
#include "app_thread_handlers.h"
#include "audio.h"
#include "battery.h"
#include "clock_service.h"
#include "device_manager.h"
#include "gps.h"
#include "gsensor.h"
#include "ipc_catalogue.h"
#include "lcd.h"
#include "led.h"
#include "mic.h"
#include "rtc.h"
#include "sdcard.h"
#include "settings_getters.h"
#include "settings_store.h"
#include "speaker.h"

// A key-up code holds the key in its low 24 bits and the kind of press in the two flags above
// them. 0x1000008 is a short press of the sound key, 0x2000040 a long press of the reset key.
#define APP_KEY_SHORT 0x1000000
#define APP_KEY_LONG 0x2000000
#define APP_KEY_POWER 1
#define APP_KEY_MANUAL 2
#define APP_KEY_PARK 4
#define APP_KEY_SOUND 8
#define APP_KEY_RESET 0x40

#define APP_PROMPT_MIC_ON 38
#define APP_PROMPT_MIC_OFF 39
#define APP_PROMPT_FACTORY_SOUND 54
#define APP_PROMPT_RING 55
#define APP_PROMPT_TOUCH 60
#define APP_PROMPT_POPUP 69
#define APP_PROMPT_PHONE_DISCONNECTED 78
// A base, not a prompt of its own: AppSpeakerVolumeSetTest adds the level, so level 3 plays 88.
// Level 4 would reach 89, the base of the clock prompts.
#define APP_PROMPT_VOLUME_SAMPLE 85
#define APP_PROMPT_CLOCK 89
#define APP_PROMPT_START_SETTING_DONE 105
#define APP_PROMPT_SETTING_NEEDED 106
#define APP_PROMPT_SET_ADAS 107
#define APP_PROMPT_CHECK_ANGLE 108
#define APP_PROMPT_UPGRADE_TOUCH 271

static void AppUiLog(int level, int id)
{
    AppDebug(level, "app Ui msg : %s\n", AppMsgName(id));
}

static void AppUiLogParam(int level, int id, int p)
{
    AppDebug(level, "app Ui msg : %s - %d\n", AppMsgName(id), p);
}

// Settings the screen changes that take effect where they are read: stored
// and marked for saving.
static const struct {
    int id;
    int level;
    int (*set)(int);
} appStoredSettings[] = {
    {APP_MSG_ID_UI_VOICE_MENT_CHANGE, 1, SetVoiceMentValue},
    {APP_MSG_ID_UI_EVENT_SOUND_CHANGE, 1, SetEventSoundValue},
    {APP_MSG_ID_UI_EFFECT_SOUND_CHANGE, 1, SetEffectSoundValue},
    {APP_MSG_ID_UI_PLAY_LIST_TYPE_CHANGE, 1, SetPlayListTypeValue},
    {APP_MSG_ID_UI_VOLTAGE_DISPLAY_CHANGE, 1, SetLiveVoltageValue},
    {APP_MSG_ID_UI_SETUPHELPER_REGISTER_CHANGE, 0, SetSetuphelperValue},
};

// Looks the id up, logs it at the row's level, stores the value and marks the settings for saving.
// An id without a row falls out of the loop and changes nothing.
static void AppStoredSetting(int id, int p)
{
    for (const auto& setting : appStoredSettings) {
        if (setting.id != id) continue;
        AppUiLogParam(setting.level, id, p);
        setting.set(p);
        SetSettingUpdate();
        return;
    }
}

// 1 while this very prompt plays.
static int AppPromptPlaying(int index)
{
    return audioDrv != nullptr && audioDrv->PlayStatus() == 1 && audioDrv->GetPlayID() == index;
}

// The small helpers from here to AppSpeakerOnOff test the driver pointer, so messages can be
// handled on a unit where that driver was not created.
static void AppBatteryMonitor(int on)
{
    if (batteryDrv == nullptr) return;
    if (on) {
        batteryDrv->MonitorEnable();
    } else {
        batteryDrv->MonitorDisable();
    }
}

static void AppSpeakerControl(int on)
{
    if (audioDrv != nullptr) audioDrv->SpeakerControl(on);
}

static void AppLedStatus(int mode)
{
    if (ledDrv != nullptr) ledDrv->SetStatusMode(mode);
}

// Sets just the mute state; callers set the volume itself separately. Zero and negative volumes
// both mute.
static void AppSpeakerOnOff(int volume)
{
    if (speakerDrv == nullptr) return;
    if (volume > 0) {
        speakerDrv->Unmute();
    } else {
        speakerDrv->Mute();
    }
}

// Ends the run with the quick power-off's result when it says so.
static int AppQuickOff(int reason, int recording, int type, POWER_OFF* result)
{
    // The reason is recorded before the power-off is requested, as the run may end with that call.
    AppSetRecordOffReason(reason);
    // Any nonzero answer becomes 1, which the message handlers return to end the run. With 0 the
    // run continues.
    return AppSystemQuickPowerOff(1, recording, type, result) != 0 ? 1 : 0;
}

// Turns a released key into an action. Power, manual and park react to a short or a long press
// alike; sound does something different for each, and reset needs a long press. Most actions are
// posted as messages, so a key and the matching screen button share one handler. Returns 1 when a
// power-off ends the run.
static int AppKeyUp(int code, POWER_OFF* result)
{
    APP_CONTEXT* app = &appContext;
    KDMAIN_INFO* info = &app->info;
    AppDebug(1, "app Ui msg : APP_MSG_ID_UI_KEY_UP - %ld\n", static_cast<long>(code));
    int key = code & 0xFFFFFF;
    // Zero when the code carries neither press flag; the first three keys are then ignored.
    int pressed = code & (APP_KEY_SHORT | APP_KEY_LONG);
    if (pressed != 0 && key == APP_KEY_POWER) {
        // In factory mode the key is handed to the screen with its full code, so a key test can
        // see it without switching the unit off.
        if (app->factoryMode > 0) {
            AppDebug(1, "Factory Mode. Key Drv re-enable.\n");
            AppGuiIPCParamCommand(IPC_MSG_ID_KDSCREEN_KEY_UP, code);
            return 0;
        }
        return AppQuickOff(2, info->recordStatus, 8, result);
    }
    if (pressed != 0 && key == APP_KEY_MANUAL) {
        if (app->factoryMode > 0) {
            AppDebug(1, "input manual key - Factory Mode.\n");
            AppGuiIPCParamCommand(IPC_MSG_ID_KDSCREEN_KEY_UP, code);
            return 0;
        }
        AppDebug(1, "input manual key\n");
        AppUiCommand(APP_MSG_ID_UI_MANUAL);
        return 0;
    }
    if (pressed != 0 && key == APP_KEY_PARK) {
        // The park key ends a parked recording with reason 3. In any other state it is logged and
        // ignored.
        if (info->recordStatus == 1 && info->recordMode == 1) {
            AppDebug(0, "Park Mode. Park Disabled.\n");
            return AppQuickOff(3, 1, 19, result);
        }
        AppDebug(0, "Drive Mode. Park Key Skip.\n");
        return 0;
    }
    // Compared as a whole code, so a value with any further bit set does not match.
    if (code == (APP_KEY_SHORT | APP_KEY_SOUND)) {
        // The present mute state serves as the new on value, which makes the key a toggle: muted
        // gives 1 and switches the microphone on, not muted gives 0 and switches it off. Without a
        // driver 0 is sent. The long press does the same for the speaker.
        AppUiParamCommand(APP_MSG_ID_UI_VOICE_SETTING_CHANGE, micDrv != nullptr ? micDrv->GetMute() : 0);
        return 0;
    }
    if (code == (APP_KEY_LONG | APP_KEY_SOUND)) {
        AppUiParamCommand(APP_MSG_ID_UI_SPEAKER_SETTING_CHANGE, speakerDrv != nullptr ? speakerDrv->GetMute() : 0);
        return 0;
    }
    if (code == (APP_KEY_LONG | APP_KEY_RESET) && info->recordMode == 0) {
        // A running recording is stopped first, with 10 as the last argument. The reset message is
        // posted straight away just when nothing is being recorded.
        if (info->recordStatus == 1) {
            AppRecordStop(1, 1, 1, 10);
        } else {
            AppUiCommand(APP_MSG_ID_UI_SETTING_FACTORY_RESET);
        }
    }
    return 0;
}

// Switches the microphone for p nonzero and mutes it for 0, then brings the stored setting, the
// voice prompt, the LED and the recorder into line with it.
static void AppMicrophone(int p)
{
    KDCAPTURE_INFO* record = &appContext.recordInfo;
    SetVoiceRecordValue(p);
    SetSettingUpdate();
    int prompt = p != 0 ? APP_PROMPT_MIC_ON : APP_PROMPT_MIC_OFF;
    int other = p != 0 ? APP_PROMPT_MIC_OFF : APP_PROMPT_MIC_ON;
    // If the matching prompt is playing already it is not queued again. Both prompts are removed
    // instead, so quick toggling does not leave a row of outdated announcements.
    if (AppPromptPlaying(prompt)) {
        AppDeleteAllWav(other);
        AppDeleteAllWav(prompt);
    } else {
        AppPlayWav(prompt, 0);
    }
    if (micDrv != nullptr) {
        if (p != 0) {
            micDrv->Unmute();
        } else {
            micDrv->Mute();
        }
    }
    if (ledDrv != nullptr) ledDrv->SetMicStatus(p != 0 ? 1 : 0);
    // recordInfo is shared, so the lock is held while its fields change. The values are read back
    // from the driver after the mute switch above; read earlier, they would hand the recorder the
    // old state.
    pthread_mutex_lock(&recordInfoLock);
    if (micDrv != nullptr) {
        record->audioEncoder.micVolume = static_cast<uint8_t>(micDrv->GetVolume());
        record->audioEncoder.micMute = static_cast<uint8_t>(micDrv->GetMute());
    }
    pthread_mutex_unlock(&recordInfoLock);
    // Sent after the unlock and after the fields are filled, because the message carries no values
    // itself.
    AppRecordIPCCommand(IPC_MSG_ID_KDCAPTURE_ENCODING_AUDIO_ENCODER_SET);
}

// Nonzero stores p as the voice value, unmutes and restores the saved volume. Zero mutes first and
// then stores 0, which also turns the voice announcements off.
static void AppSpeakerSetting(int p)
{
    if (p != 0) {
        SetVoiceMentValue(p);
        SetSettingUpdate();
        if (speakerDrv != nullptr) {
            speakerDrv->Unmute();
            speakerDrv->SetVolume(GetSpeakerVolumeValue());
        }
    } else {
        if (speakerDrv != nullptr) speakerDrv->Mute();
        SetVoiceMentValue(0);
        SetSettingUpdate();
    }
}

// Picture-in-picture changes need a rear camera, and (unless `anyTime`) a recording.
static int AppPipAllowed(int anyTime)
{
    int recording = appContext.info.recordStatus == 1 ? 1 : 0;
    int rears = DeviceDrvRearsConnect();
    // A rear camera is needed in either case; anyTime lifts just the recording condition, as for
    // the start screen chosen before recording begins.
    if (rears > 0 && (anyTime || recording)) return 1;
    AppDebug(-1, "[ERROR] Can't change pip.(%d, %d)\n", recording, rears);
    return 0;
}

static void AppLdwsAngle(int p)
{
    AppDebug(1, "app Ui msg : APP_MSG_ID_UI_LDWS_ANGLE_TEST(angle:%x)\n", p);
    // The side is in bits 8 to 15 and the sensitivity in bits 0 to 7. For p = 0x103 the side is 1
    // and the sensitivity 3, saved under setting 69; p = 3 saves the same value under 68.
    int side = (p >> 8) & 0xFF;
    int sense = p & 0xFF;
    AppDebug(0, "angle:%x, left_right:%d, sense:%d\n", p, side, sense);
    SaveSettingValue(side == 0 ? 68 : 69, sense);
    // The saved value takes effect through this call, so it has to follow the save.
    AppAdasSettingApply();
}

static void AppSpeakerVolumeSetTest(int p)
{
    SetSpeakerVolumeSettingValue(p);
    SetSettingUpdate();
    // p is the level the user picked, while v is the volume the settings give for it. The mute
    // state and the driver use v; the sample prompt uses p.
    int v = GetSpeakerVolumeValue();
    AppDebug(1, "app Ui msg : APP_MSG_ID_UI_SPEAKER_VOLUME_SET_TEST(volume:%d/%d)\n", p, v);
    AppSpeakerOnOff(v);
    if (speakerDrv != nullptr) speakerDrv->SetVolume(v);
    // Played after the new volume is set, so the sample is heard at the chosen level. Level 0 has
    // no sample.
    if (p > 0) AppPlayWav(APP_PROMPT_VOLUME_SAMPLE + p, 0);
    AppSpeedCamSettingApply(0);
}

// The system clock was set elsewhere: the battery-backed clock follows and
// the satellites set the time again at their next fix.
static void AppTimeChange()
{
    APP_CONTEXT* app = &appContext;
    AppUiLog(1, APP_MSG_ID_UI_TIME_CHANGE);
    time_t now = Clock_GetSystemTime();
    struct tm tm;
    // gmtime_r applies no time zone, so the clock chip receives the fields just as the system
    // seconds give them.
    gmtime_r(&now, &tm);
    if (rtcDrv != nullptr) {
        rtcDrv->SetTime(&tm, 1);
        rtcDrv->ClearRTCReset();
    }
    if (batteryDrv != nullptr) batteryDrv->SetLowVoltageLimit();
    AppDebug(-1, "APP_MSG_ID_UI_TIME_CHANGE GPS Time Sync Retry. System Time is changed\n");
    // The flag here and the driver's own sync state are cleared together. Leaving either set could
    // keep the next fix from setting the time.
    app->gpsTimeSynced = 0;
    if (gpsDrv != nullptr) gpsDrv->GPSTimeSyncClear();
}

// Factory values, keeping the network time zone; the run ends with a reset.
static int AppSettingInit(POWER_OFF* result)
{
    AppUiLog(1, APP_MSG_ID_UI_SETTING_INIT);
    // Read before MakeDefaultSetting, which would otherwise replace it, and written back right
    // after.
    int timeZone = GetNetTimeZoneSettingValue();
    MakeDefaultSetting();
    SetNetTimeZoneSettingValue(timeZone);
    // The running counter and the stored one are both set to 0, so they agree when the settings
    // are saved below.
    appContext.info.setupHelperCount = 0;
    SetSetuphelperCounter(0);
    // Saved just when the first card is ready. The reset follows either way.
    if (CSDcard::SDReady(0) > 0) SettingSave(1);
    AppThreadResult(result, 7, 0);
    return 1;
}

// Back from playback or the settings: the recording mode the unit is in.
static void AppRecordModeRestart()
{
    AppUiCommand(appContext.info.recordMode == 0 ? APP_MSG_ID_UI_DRIVE_START : APP_MSG_ID_UI_PARK_START);
}

// Follows the screens through three fields: playEnter, settingEnter and menuOn. Entering playback
// or the settings pauses battery monitoring, and leaving them resumes it. Messages have to come in
// enter and exit pairs, or the monitoring stays off.
static void AppScreens(int id, int p)
{
    KDMAIN_INFO* info = &appContext.info;
    switch (id) {
    case APP_MSG_ID_UI_ENTER_PLAY:
        AppDebug(1, "app Ui msg : APP_MSG_ID_UI_ENTER_PLAY(%d)\n", info->playEnter);
        // Playback brings its own sound, so running prompts are stopped before the speaker is
        // released.
        AppPlayStopNoWait(0);
        AppSpeakerControl(0);
        info->playEnter = 1;
        AppBatteryMonitor(0);
        AppLedStatus(20);
        break;
    case APP_MSG_ID_UI_EXIT_PLAY:
        AppDebug(1, "app Ui msg : APP_MSG_ID_UI_EXIT_PLAY(setting:%d, menuOn:%d)\n", info->playEnter, p);
        info->playEnter = 0;
        // Cleared as well, since playback can be opened from within the settings and this one
        // message then leaves both.
        info->settingEnter = 0;
        info->menuOn = static_cast<uint8_t>(p);
        AppSpeakerControl(1);
        AppBatteryMonitor(1);
        AppRecordModeRestart();
        break;
    // Does not touch battery monitoring, which APP_MSG_ID_UI_ENTER_SETTING paused already, and
    // does not set playEnter.
    case APP_MSG_ID_UI_ENTER_PLAY_IN_SETTING:
        AppDebug(1, "app Ui msg : APP_MSG_ID_UI_ENTER_PLAY_IN_SETTING(%d)\n", info->settingEnter);
        AppPlayStopNoWait(0);
        AppSpeakerControl(0);
        info->settingEnter = 1;
        AppLedStatus(21);
        break;
    case APP_MSG_ID_UI_ENTER_SETTING:
        AppDebug(1, "app Ui msg : APP_MSG_ID_UI_ENTER_SETTING(%d)\n", info->settingEnter);
        AppSpeakerControl(1);
        AppBatteryMonitor(0);
        info->settingEnter = 1;
        // Changes marked so far are written on entry, provided the first card is ready.
        if (CSDcard::SDReady(0) > 0) SettingSave(1);
        AppLedStatus(21);
        break;
    case APP_MSG_ID_UI_EXIT_SETTING:
    case APP_MSG_ID_UI_EXIT_SETTING_LIVE:
        AppDebug(1, "app Ui msg : APP_MSG_ID_UI_EXIT_SETTING(setting:%d, menuOn:%d)\n", info->settingEnter, p);
        info->menuOn = static_cast<uint8_t>(p);
        info->settingEnter = 0;
        AppBatteryMonitor(1);
        // Both exits share the steps above, but the live variant does not ask for a recording
        // start.
        if (id == APP_MSG_ID_UI_EXIT_SETTING) AppRecordModeRestart();
        break;
    case APP_MSG_ID_UI_ENTER_MENU:
        AppUiLog(3, id);
        AppBatteryMonitor(0);
        break;
    case APP_MSG_ID_UI_ENTER_MENU_UPDATE:
        AppUiLog(3, id);
        if (batteryDrv != nullptr) batteryDrv->MonitorEnableUpdate();
        break;
    case APP_MSG_ID_UI_EXIT_MENU:
        AppUiLog(3, id);
        AppBatteryMonitor(1);
        break;
    case APP_MSG_ID_UI_PLAY_DECODER_START:
        AppUiLog(3, id);
        AppPlayerIPCCommand(IPC_MSG_ID_KDREPLAY_ENTER_PLAY);
        break;
    case APP_MSG_ID_UI_PLAY_DECODER_STOP:
        AppUiLog(3, id);
        AppPlayerIPCCommand(IPC_MSG_ID_KDREPLAY_EXIT_PLAY);
        break;
    default:
        break;
    }
}

// Plays the sounds that the screens ask for. Where two prompts are queued, the short sound 69
// comes first to draw attention and the spoken one follows.
static void AppSounds(int id, int p)
{
    switch (id) {
    case APP_MSG_ID_UI_SPEAKER_TEST: {
        AppUiLog(1, id);
        WAV_FILE wav = {APP_PROMPT_FACTORY_SOUND, -1, -1, speakerDrv != nullptr ? speakerDrv->GetVolume() : 0};
        // Goes straight to the audio driver with the present volume, bypassing the AppPlayWav path
        // the other sounds take.
        if (audioDrv != nullptr) audioDrv->Play(wav);
        break;
    }
    case APP_MSG_ID_UI_SPEAKER_VOLUME_TEST:
        AppDebug(0, "app Ui msg : APP_MSG_ID_UI_SPEAKER_VOLUME_TEST(volume:%d)\n", p);
        if (speakerDrv != nullptr) speakerDrv->SetVolumeWithoutMute(p);
        // Whatever is playing is cut off, so the touch sound gives the new volume at once while a
        // slider is moved.
        if (audioDrv != nullptr) audioDrv->Stop();
        AppPlayWav(APP_PROMPT_TOUCH, 0);
        break;
    case APP_MSG_ID_UI_SPEAKER_VOLUME:
        AppDebug(1, "app Ui msg : APP_MSG_ID_UI_SPEAKER_VOLUME(volume:%d)\n", p);
        AppSpeakerOnOff(p);
        if (speakerDrv != nullptr) speakerDrv->SetVolume(p);
        break;
    case APP_MSG_ID_UI_GUI_TOUCH:
        AppPlayWav(appContext.upgradeMode > 0 ? APP_PROMPT_UPGRADE_TOUCH : APP_PROMPT_TOUCH, 0);
        break;
    case APP_MSG_ID_UI_GUI_EFFECT_SOUND:
        // A popup sound already playing is left to finish. Otherwise an earlier request is removed
        // before the new one is queued, so a burst of popups gives one sound and not a series.
        if (AppPromptPlaying(APP_PROMPT_POPUP)) break;
        AppDeleteWav(APP_PROMPT_POPUP);
        AppPlayWav(APP_PROMPT_POPUP, 0);
        break;
    case APP_MSG_ID_UI_GUI_SETUPHELPER_SOUND:
        AppPlayWav(APP_PROMPT_POPUP, 0);
        AppPlayWav(APP_PROMPT_CHECK_ANGLE, 0);
        break;
    case APP_MSG_ID_UI_GUI_SETUPHELPER_ADAS_SOUND:
        AppPlayWav(APP_PROMPT_SET_ADAS, 0);
        break;
    case APP_MSG_ID_UI_BEEP_SOUND:
        AppPlayWav(APP_PROMPT_POPUP, 0);
        break;
    case APP_MSG_ID_UI_START_SETTING_START:
    case APP_MSG_ID_UI_START_SETTING_ING:
        AppUiLog(0, id);
        AppPlayWav(APP_PROMPT_POPUP, 0);
        AppPlayWav(APP_PROMPT_SETTING_NEEDED, 0);
        break;
    case APP_MSG_ID_UI_START_SETTING_DONE:
        AppUiLog(0, id);
        AppPlayWav(APP_PROMPT_POPUP, 0);
        AppPlayWav(APP_PROMPT_START_SETTING_DONE, 0);
        break;
    case APP_MSG_ID_UI_WIFI_DISCONNECT_SOUND:
        AppUiLog(0, id);
        AppPlayWav(APP_PROMPT_PHONE_DISCONNECTED, 0);
        break;
    default:
        break;
    }
}

static int AppDriveRecording()
{
    return appContext.info.recordStatus == 1 && appContext.info.recordMode == 0;
}

// Speaks the hour or the driving time, and just while a driving recording runs. The setting is
// checked last, so the skip line in the log means that the user turned the notice off.
static void AppTimedNotices(int id, int p)
{
    KDMAIN_INFO* info = &appContext.info;
    if (id == APP_MSG_ID_UI_CLOCK_AUDIO_NOTI) {
        AppDebug(0, "app Ui msg : APP_MSG_ID_UI_CLOCK_AUDIO_NOTI. clock:%d\n", p);
        // The clock notice also needs gpsStatus 2; the driving time notice below does not depend
        // on the satellites.
        if (!AppDriveRecording() || info->gpsStatus != 2) return;
        if (GetClockAudioNotiValue() > 0) {
            // The prompts follow the base in order: p = 1 plays 90 and p = 12 plays 101, just
            // below the driving time prompts that start at 102.
            AppPlayWav(APP_PROMPT_CLOCK + p, 0);
        } else {
            AppDebug(-1, "APP_WAV_CLOCK_0%01d sound skip\n", p - 1);
        }
        return;
    }
    AppDebug(0, "app Ui msg : APP_MSG_ID_UI_DRIVE_TIME_AUDIO_NOTI. hour:%d\n", p);
    if (!AppDriveRecording()) return;
    if (GetDriveTimeNotiValue() > 0) {
        // Hours 2, 4 and 6 map to the prompts 102, 103 and 104. Other hours are filtered out,
        // because 3 would round down to 102 and 8 would give 105, which is the start setting
        // prompt.
        if (p == 2 || p == 4 || p == 6) AppPlayWav(102 + (p - 2) / 2, 0);
    } else {
        AppDebug(-1, "APP_WAV_DRIVE_HOUR_0%01d sound skip\n", p);
    }
}

static void AppTests(int id, int p)
{
    KDMAIN_INFO* info = &appContext.info;
    switch (id) {
    case APP_MSG_ID_UI_PIP_TYPE_CHANGE_TEST:
        AppUiLogParam(0, id, p);
        AppRecordLiveChange(p);
        break;
    case APP_MSG_ID_UI_LIVE_ON_TEST:
    case APP_MSG_ID_UI_LIVE_OFF_TEST:
        AppUiLog(1, id);
        break;
    case APP_MSG_ID_UI_LIVE_BRIGHTNESS_TEST: {
        AppDebug(1, "app Ui msg : APP_MSG_ID_UI_LIVE_BRIGHTNESS_TEST(brightness:%d)\n", p);
        AUTO_BRIGHTNESS brightness;
        // Fills the structure for the chosen level, so it has to run before SetAutoBrightness
        // receives it. The panel is switched on first so that the change can be seen.
        GetLCDAutoBrightnessParam(p, &brightness);
        if (lcdDrv != nullptr) {
            lcdDrv->TurnOn();
            lcdDrv->SetAutoBrightness(brightness);
        }
        break;
    }
    case APP_MSG_ID_UI_LIVE_BRIGHTNESS_STEP_TEST:
        AppDebug(1, "app Ui msg : APP_MSG_ID_UI_LIVE_BRIGHTNESS_STEP_TEST(brightness:%d)\n", p);
        if (lcdDrv != nullptr) {
            lcdDrv->TurnOn();
            lcdDrv->SetBrightness(p);
        }
        break;
    case APP_MSG_ID_UI_AI_EVENT_TEST_NOTI:
        AppDebug(0, "app Ui msg : APP_MSG_ID_UI_AI_EVENT_TEST_NOTI. kind:%d\n", p);
        // The forced event is accepted just during a parked recording. The ring sound confirms
        // that the test was taken.
        if (info->recordStatus == 1 && info->recordMode == 1) {
            AppPlayWav(APP_PROMPT_RING, 0);
            if (gsensorDrv != nullptr) gsensorDrv->ForceAIGsensorEvent(p);
        }
        break;
    default:
        break;
    }
}

// Logs network messages and, through its default, any id that AppThreadUiMessage does not handle
// itself. No state is changed here.
static void AppNetworkNotices(int id, int p)
{
    KDMAIN_INFO* info = &appContext.info;
    switch (id) {
    case APP_MSG_ID_UI_WIFI_OFF_TIMEOUT:
        AppDebug(0, ">>>>> APP_MSG_ID_UI_WIFI_OFF_TIMEOUT <<<<<\n");
        break;
    case APP_MSG_ID_UI_NETWORK_REMOTE_REC_START:
        if (info->recordStatus == 1 && info->recordMode == 1) {
            AppDebug(0, "APP_MSG_ID_UI_NETWORK_REMOTE_REC_START is ignored. (parking record mode)\n");
            AppDebug(0, "NET ready status (%d)\n", 0);
        } else if (info->recordMode == 0 && info->realParkMode == 1) {
            AppDebug(0, "APP_MSG_ID_UI_NETWORK_REMOTE_REC_START is ignored. (between drive to park mode change)\n");
            AppDebug(0, "NET ready status (%d)\n", 0);
        } else {
            AppDebug(1, "app Ui msg : APP_MSG_ID_UI_NETWORK_REMOTE_REC_START:%d\n", p);
        }
        break;
    case APP_MSG_ID_UI_NETWORK_REMOTE_REC_STOP:
    case APP_MSG_ID_UI_NETWORK_REMOTE_SYSTEM_RESET:
    case APP_MSG_ID_UI_NETWORK_REMOTE_NETWORK_CONFIG_DONE:
        AppDebug(1, "app Ui msg : %s:%d\n", AppMsgName(id), p);
        break;
    default:
        AppUiLog(1, id);
        break;
    }
}

// Takes one UI message, frees it and runs its handler. Returns 1 when the run has to end, with
// *result filled by the power-off or reset path, and 0 to go on. Groups of related ids go to one
// helper that switches on the id again, so a new id must be added in both places.
int AppThreadUiMessage(SYSTEM_MESSAGE* message, POWER_OFF* result)
{
    APP_CONTEXT* app = &appContext;
    KDMAIN_INFO* info = &app->info;
    int id = message->id;
    int p = message->param1;
    // The id and the parameter are copied out first, since the message must not be used after this
    // call.
    AppUiMessageFree(message);

    switch (id) {
    case APP_MSG_ID_UI_KEY_DOWN:
        AppDebug(1, "app Ui msg : APP_MSG_ID_UI_KEY_DOWN - %ld\n", static_cast<long>(p));
        if (app->factoryMode > 0) AppGuiIPCParamCommand(IPC_MSG_ID_KDSCREEN_KEY_DOWN, p);
        return 0;
    case APP_MSG_ID_UI_KEY_UP:
        return AppKeyUp(p, result);

    case APP_MSG_ID_UI_LCD_OFF:
        AppUiLog(1, id);
        if (lcdDrv != nullptr) lcdDrv->TurnOff();
        AppRecordIPCCommand(IPC_MSG_ID_KDCAPTURE_ENCODING_LIVE_DISPLAY_STOP);
        return 0;
    case APP_MSG_ID_UI_LCD_ON:
        AppUiLog(1, id);
        // Ignored when the panel is on already, which avoids a second start of the live picture.
        // The picture is requested before the panel lights up.
        if (lcdDrv != nullptr && lcdDrv->IsTurnOff()) {
            AppRecordIPCCommand(IPC_MSG_ID_KDCAPTURE_ENCODING_LIVE_DISPLAY_START);
            lcdDrv->TurnOn();
        }
        return 0;
    case APP_MSG_ID_UI_SCREENSAVER_OFF:
        AppUiLog(1, id);
        // The screensaver covers the live picture, so its end starts the display and its beginning
        // stops it. The panel itself stays as it is.
        AppRecordIPCCommand(IPC_MSG_ID_KDCAPTURE_ENCODING_LIVE_DISPLAY_START);
        return 0;
    case APP_MSG_ID_UI_SCREENSAVER_ON:
        AppUiLog(1, id);
        AppRecordIPCCommand(IPC_MSG_ID_KDCAPTURE_ENCODING_LIVE_DISPLAY_STOP);
        return 0;

    case APP_MSG_ID_UI_VOICE_SETTING_CHANGE:
        AppUiLogParam(1, id, p);
        AppMicrophone(p);
        return 0;
    case APP_MSG_ID_UI_SPEAKER_SETTING_CHANGE:
        AppUiLogParam(1, id, p);
        AppSpeakerSetting(p);
        return 0;
    case APP_MSG_ID_UI_VOICE_MENT_CHANGE: case APP_MSG_ID_UI_EVENT_SOUND_CHANGE:
    case APP_MSG_ID_UI_EFFECT_SOUND_CHANGE: case APP_MSG_ID_UI_PLAY_LIST_TYPE_CHANGE:
    case APP_MSG_ID_UI_VOLTAGE_DISPLAY_CHANGE: case APP_MSG_ID_UI_SETUPHELPER_REGISTER_CHANGE:
        AppStoredSetting(id, p);
        return 0;
    case APP_MSG_ID_UI_WARNING_SETTING_CHANGE:
        AppUiLogParam(1, id, p);
        // Three warning settings arrive packed in one number, a byte each: p = 0x010203 stores 3
        // under 67, 2 under 66 and 1 under 65. They are applied once, after all three are stored.
        SetAdasTypeValue(67, p & 0xFF);
        SetAdasTypeValue(66, (p >> 8) & 0xFF);
        SetAdasTypeValue(65, (p >> 16) & 0xFF);
        SetSettingUpdate();
        AppAdasSettingApply();
        return 0;
    case APP_MSG_ID_UI_PIP_TYPE_CHANGE:
    case APP_MSG_ID_UI_PIP_POSITION_CHANGE:
        AppUiLogParam(id == APP_MSG_ID_UI_PIP_TYPE_CHANGE ? 0 : 1, id, p);
        // Checked before anything is stored, so a refused change leaves the setting as it was.
        if (!AppPipAllowed(0)) return 0;
        if (id == APP_MSG_ID_UI_PIP_TYPE_CHANGE) {
            SetPIPTypeValue(p);
        } else {
            SetPIPPosValue(p);
        }
        SetSettingUpdate();
        // 115 goes with a change of type and 111 with a change of position; the start screen below
        // sends 115 too, as it sets the type.
        AppRecordSetDisplay(id == APP_MSG_ID_UI_PIP_TYPE_CHANGE ? 115 : 111);
        return 0;
    case APP_MSG_ID_UI_START_SCREEN_CHANGE:
        AppUiLogParam(1, id, p);
        if (!AppPipAllowed(1)) return 0;
        SetPIPTypeValue(p);
        // Unlike the type change above, this does not call SetSettingUpdate, so the choice is not
        // marked for saving here.
        AppRecordSetDisplay(115);
        return 0;
    case APP_MSG_ID_UI_PARKOFF_CHANGE:
        AppUiLogParam(1, id, p);
        SetParkOffValue(p);
        SetSettingUpdate();
        // Switching the option on while parked takes effect at once, with the same reason and type
        // as the park key. The stored value is read back through its getter instead of testing p.
        if (GetParkOffValue() > 0 && info->recordMode == 1) return AppQuickOff(3, info->recordStatus, 19, result);
        return 0;
    case APP_MSG_ID_UI_SPEAKER_VOLUME_SET_TEST:
        AppSpeakerVolumeSetTest(p);
        return 0;
    case APP_MSG_ID_UI_LDWS_ANGLE_TEST:
        AppLdwsAngle(p);
        return 0;
    case APP_MSG_ID_UI_LANGUAGE_SAVE:
        AppDebug(1, "app Ui msg : APP_MSG_ID_UI_LANGUAGE_SAVE(lang:%d)\n", p);
        SetLanguageTypeValue(p);
        return 0;

    case APP_MSG_ID_UI_TIME_CHANGE:
        AppTimeChange();
        return 0;
    case APP_MSG_ID_UI_SETTING_INIT:
        return AppSettingInit(result);
    case APP_MSG_ID_UI_SETTING_RESET:
        AppUiLog(1, id);
        // Ends the run without changing a setting here, unlike APP_MSG_ID_UI_SETTING_INIT, which
        // restores the defaults first and returns 7, 0.
        AppThreadResult(result, 7, 12);
        return 1;
    case APP_MSG_ID_UI_SETTING_WIFI_INIT:
        AppUiLogParam(1, id, p);
        // Zero asks for the reset; any other value is logged and the run goes on.
        if (p != 0) return 0;
        AppThreadResult(result, 7, 12);
        return 1;
    case APP_MSG_ID_UI_SETTING_FACTORY_RESET:
        AppUiLog(1, id);
        return 0;

    case APP_MSG_ID_UI_SETUPHELPER_INIT:
        AppUiLog(0, id);
        if (gsensorDrv != nullptr) gsensorDrv->InitSetupHelp();
        return 0;

    case APP_MSG_ID_UI_ENTER_PLAY: case APP_MSG_ID_UI_EXIT_PLAY: case APP_MSG_ID_UI_ENTER_PLAY_IN_SETTING:
    case APP_MSG_ID_UI_ENTER_SETTING: case APP_MSG_ID_UI_EXIT_SETTING: case APP_MSG_ID_UI_EXIT_SETTING_LIVE:
    case APP_MSG_ID_UI_ENTER_MENU: case APP_MSG_ID_UI_ENTER_MENU_UPDATE: case APP_MSG_ID_UI_EXIT_MENU:
    case APP_MSG_ID_UI_PLAY_DECODER_START: case APP_MSG_ID_UI_PLAY_DECODER_STOP:
        AppScreens(id, p);
        return 0;

    case APP_MSG_ID_UI_SPEAKER_TEST: case APP_MSG_ID_UI_SPEAKER_VOLUME_TEST: case APP_MSG_ID_UI_SPEAKER_VOLUME:
    case APP_MSG_ID_UI_GUI_TOUCH: case APP_MSG_ID_UI_GUI_EFFECT_SOUND: case APP_MSG_ID_UI_GUI_SETUPHELPER_SOUND:
    case APP_MSG_ID_UI_GUI_SETUPHELPER_ADAS_SOUND: case APP_MSG_ID_UI_BEEP_SOUND:
    case APP_MSG_ID_UI_START_SETTING_START: case APP_MSG_ID_UI_START_SETTING_ING:
    case APP_MSG_ID_UI_START_SETTING_DONE: case APP_MSG_ID_UI_WIFI_DISCONNECT_SOUND:
        AppSounds(id, p);
        return 0;

    case APP_MSG_ID_UI_CLOCK_AUDIO_NOTI: case APP_MSG_ID_UI_DRIVE_TIME_AUDIO_NOTI:
        AppTimedNotices(id, p);
        return 0;

    case APP_MSG_ID_UI_PIP_TYPE_CHANGE_TEST: case APP_MSG_ID_UI_LIVE_ON_TEST: case APP_MSG_ID_UI_LIVE_OFF_TEST:
    case APP_MSG_ID_UI_LIVE_BRIGHTNESS_TEST: case APP_MSG_ID_UI_LIVE_BRIGHTNESS_STEP_TEST:
    case APP_MSG_ID_UI_AI_EVENT_TEST_NOTI:
        AppTests(id, p);
        return 0;

    default:
        AppNetworkNotices(id, p);
        return 0;
    }
}
