/*
 * Hands the stored settings to the screen, lights, sound, cameras, GPS, battery, temperature and
 * motion-sensor drivers. At power-up the backup is loaded first, and its result decides whether
 * the first device setup uses stored or default values. A full apply then loads the settings,
 * decides between drive and park, clears the status words and sets up the devices for that mode. A
 * reload during recording shares the device step but keeps mode and status. Driver pointers are
 * tested before use, so a missing device is skipped.
 */
#include "app_setting.h"

#include "app.h"
#include "app_adas.h"
#include "battery.h"
#include "device_manager.h"
#include "gps.h"
#include "gsensor.h"
#include "lcd.h"
#include "led.h"
#include "mic.h"
#include "rearcam.h"
#include "settings_getters.h"
#include "settings_store.h"
#include "speaker.h"
#include "temp.h"

// Keeps the result in settingsLoaded, which AppDrvSettingInit tests, so this has to run before it.
int AppSettingBackupLoad()
{
    appContext.settingsLoaded = SettingBackupLoad();
    AppDebug(0, "AppSettingBackupLoad(%d)\n", appContext.settingsLoaded);
    return appContext.settingsLoaded;
}

// A volume below 1 mutes the speaker. The number is passed on in both cases, after the mute state
// has been switched.
static void AppSpeakerApply(int volume)
{
    if (speakerDrv == nullptr) return;
    if (volume < 1) {
        speakerDrv->Mute();
    } else {
        speakerDrv->Unmute();
    }
    speakerDrv->SetVolume(volume);
}

// Before anything else runs: the screen, the security light and the speaker.
int AppDrvSettingInit()
{
    AUTO_BRIGHTNESS brightness;
    if (lcdDrv != nullptr) lcdDrv->TurnOn();
    // Without a loaded backup, brightness, security light and volume come from the default getters
    // instead of the stored settings.
    if (appContext.settingsLoaded > 0) {
        GetLCDAutoBrightness(&brightness);
        if (lcdDrv != nullptr) lcdDrv->SetAutoBrightness(brightness);
        if (ledDrv != nullptr) ledDrv->SetSecurityMode(GetSecurityLedValue(0));
        AppSpeakerApply(GetSpeakerVolumeValue());
    } else {
        GetLCDAutoBrightnessDefault(&brightness);
        if (lcdDrv != nullptr) lcdDrv->SetAutoBrightness(brightness);
        if (ledDrv != nullptr) ledDrv->SetSecurityMode(GetSecurityLedDefaultValue(0));
        AppSpeakerApply(GetSpeakerDefaultVolumeValue());
    }
    return 1;
}

// Collects the parameters in a fresh structure and passes them on in one AppAdasInit call. The
// capture size of channel 0 is the only resolution needed, hence the null pointers for the encoder
// sizes. The car type selects both the lane sensitivity and the offsets.
void AppAdasSettingApply()
{
    ADAS_INIT init = {};
    int carType = GetAdasCarType();
    int width = 0;
    int height = 0;
    GetCameraResolution(0, &width, &height, nullptr, nullptr, nullptr, nullptr);
    init.debug = appContext.adasDebugMode;
    init.captureWidth = width;
    init.captureHeight = height;
    init.bufferWidth = 800;
    init.bufferHeight = 480;
    init.lcdWidth = 800;
    init.lcdHeight = 480;
    init.horizon = GetAdasHorizonValue();
    init.bonnet = GetAdasBonnetValue();
    init.center = GetAdasCenterValue();
    init.ldwsLeft = 0;
    init.ldwsRight = 0;
    GetAdasLDWSSensitivityValue(carType, &init.ldwsLeft, &init.ldwsRight);
    init.ldwsEnable = GetAdasTypeValue(65);
    init.stopngoEnable = GetAdasTypeValue(66);
    init.ldwsLimitSpeed = GetAdasSpeed(1);
    init.stopngoLimitSpeed = GetAdasSpeed(3);
    init.fcwsLimitSpeed = GetAdasSpeed(2);
    init.carType = carType;
    init.heightOffset = 0;
    init.vertexBoxVgap = 0;
    init.vertexBoxHgap = 0;
    GetAdasOffset(carType, &init.heightOffset, &init.vertexBoxVgap, &init.vertexBoxHgap);
    AppAdasInit(&init);
}

void AppSpeedCamSettingApply(int mobileCam)
{
    if (gpsDrv == nullptr) return;
    int on = GetSettingValue(151) != 0;
    // A muted speaker leaves both alert engines switched on and gives them volume 0, so this has
    // to be called again after the mute state changes.
    int muted = speakerDrv != nullptr && speakerDrv->GetMute() >= 1;
    gpsDrv->SetSpeedCamSetting(on, GetSpeedcamDistance(), muted ? 0 : GetSpeedcamVolume());
    gpsDrv->SetPeloraSetting(on, GetPeloraDistance(), muted ? 0 : GetPeloraVolume(), GetGpsSpeedTypeValue());
    if (mobileCam) gpsDrv->SetPeloraMobileCamEnable(GetPeloraMobileCam());
}

// Every device-facing setting, for the record mode already decided.
static void AppDeviceSettingApply(int startup, int parked)
{
    APP_CONTEXT* app = &appContext;
    // The screen stays dark only when a startup happens with a sleep wake-up mode of 1 or more. A
    // reload with startup 0 turns it on even in that mode.
    if (startup < 1 || app->sleepWakeupMode < 1) {
        if (lcdDrv != nullptr) {
            AUTO_BRIGHTNESS brightness;
            lcdDrv->TurnOn();
            GetLCDAutoBrightness(&brightness);
            lcdDrv->SetAutoBrightness(brightness);
        }
    } else if (lcdDrv != nullptr) {
        lcdDrv->TurnOff();
    }

    if (ledDrv != nullptr) ledDrv->SetSecurityMode(GetSecurityLedValue(parked ? 1 : 0));

    if (micDrv != nullptr) micDrv->SetVolume(GetMicVolumeValue());
    if (GetVoiceRecordValue() < 1) {
        if (micDrv != nullptr) micDrv->Mute();
        if (ledDrv != nullptr) ledDrv->SetMicStatus(0);
    } else {
        if (micDrv != nullptr) micDrv->Unmute();
        if (ledDrv != nullptr) ledDrv->SetMicStatus(1);
    }

    // A negative override means none is set. An override of 0 counts and mutes the speaker.
    AppSpeakerApply(speakerVolumeOverride < 0 ? GetSpeakerVolumeValue() : speakerVolumeOverride);

    if (rearCamDrv != nullptr) {
        // The rear cameras stay off only when parked with their park setting at 0. Power comes
        // before Enable, and Disable before the power is cut.
        if (!parked || GetParkRearCameraUseValue() != 0) {
            rearCamDrv->Power(true);
            rearCamDrv->Enable();
        } else {
            rearCamDrv->Disable();
            rearCamDrv->Power(false);
        }
    }

    if (gpsDrv != nullptr) {
        // GPS is powered down while parked. When driving, activation also needs one of the two
        // driver-assistance types to be on.
        if (parked) {
            gpsDrv->Power(false, 3, 0);
            gpsDrv->GpsActivateEnable(0);
        } else {
            gpsDrv->Power(true, 2, 0);
            gpsDrv->GpsActivateEnable(GetAdasTypeValue(65) > 0 || GetAdasTypeValue(66) > 0 ? 1 : 0);
        }
        gpsDrv->SetGPSSpeedType(GetGpsSpeedTypeValue());
    }

    if (rearCamDrv != nullptr) rearCamDrv->Set3chDetectSelect(0);
    if (startup > 0) DeviceDrvRearCamWaitInit();
    if (batteryDrv != nullptr) batteryDrv->SetLowVoltageLimit();

    AppAdasSettingApply();

    AppSpeedCamSettingApply(1);

    if (gsensorDrv != nullptr) gsensorDrv->SetSetupHelpCarType(GetAdasCarType());
    // Set at startup only, so a reload leaves the current picture-in-picture type alone.
    if (startup > 0) SetPIPTypeValue(2);

    TEMP_INFO temp;
    GetHighTempValue(&temp, AppGetChipID());
    if (tempDrv != nullptr) tempDrv->SetOperationTemp(temp);

    if (gsensorDrv != nullptr) {
        // Both analysis stages of the motion sensor run only while the sleep mode is below 1.
        int analysis = GetSleepMode() < 1 ? 1 : 0;
        gsensorDrv->SetAIV2Enable(analysis);
        gsensorDrv->SetAIV1Enable(analysis);
    }
}

int AppNewSettingApply(int startup)
{
    APP_CONTEXT* app = &appContext;
    KDMAIN_INFO* info = &app->info;
    int loaded = 0;

    // A startup out of sleep (mode 1 or more) loads nothing and goes on with the settings in
    // memory, so the function returns 0.
    if (startup < 1) {
        loaded = SettingLoad(1);
    } else if (app->sleepWakeupMode < 1) {
        loaded = SettingLoad(0);
    }

    // The mode must be settled before AppDeviceSettingApply, which takes it as its parked
    // argument. ACC at 0 means park, and a missing battery driver means drive. forcedPark is
    // tested last and overrides both.
    info->recordMode = 0;
    info->realParkMode = 0;
    if (batteryDrv != nullptr && batteryDrv->GetACC() == 0) {
        info->recordMode = 1;
        info->realParkMode = 1;
        AppDebug(0, "\033[1m\033[31m[PARK RECORD]\033[0m\n");
    } else {
        AppDebug(0, "[DRIVE RECORD]\n");
    }
    if (app->forcedPark > 0) {
        AppDebug(0, "Forced Park Recording.\n");
        info->recordMode = 1;
        info->realParkMode = 1;
    }

    info->adasWarning = 0;
    info->recordStatus = 0;
    info->eventStatus = 0;

    AppDeviceSettingApply(startup, info->recordMode == 1);

    info->settingApplied = 1;
    AppDebug(0, "AppNewSettingApply(%d) done:%d\n", startup, loaded);
    return loaded;
}

// The screen's settings taken up while the recorder runs: the devices follow
// them, the running recording keeps its mode and status words (the heartbeat,
// the events and the stop requests go by them).
int AppRecordingSettingApply()
{
    KDMAIN_INFO* info = &appContext.info;
    int loaded = SettingLoad(1);
    AppDebug(0, "Setting apply while recording(%s). Record mode and status are kept.\n",
             info->recordMode == 1 ? "PARK" : "DRIVE");
    // Startup 0 keeps the screen on and skips the rear-camera wait and the picture-in-picture
    // reset. The parked argument comes from the mode the recording already has.
    AppDeviceSettingApply(0, info->recordMode == 1);
    info->settingApplied = 1;
    AppDebug(0, "AppRecordingSettingApply done:%d\n", loaded);
    return loaded;
}
