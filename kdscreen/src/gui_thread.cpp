// The UI request thread: turns each screen request of channel 200 into an
// IPC message to kdmain, kdreplay, kdcapture or kdscreen itself, and starts
// the player when a play request finds it not running.
#include <unistd.h>

#include <cstring>

#include "gui_ipc.h"
#include "gui_main.h"
#include "gui_player.h"
#include "gui_request.h"
#include "ipc_catalogue.h"
#include "ipc_record_size.h"
#include "platform_util.h"
#include "settings_getters.h"
#include "system_message_service.h"

namespace {

// The prefix is joined to the format by literal concatenation, so the first argument after the
// level must be a string literal; a char pointer there does not compile. UI_LOG(1, "X(%d)\n", p1)
// becomes GuiDebug(1, "gui Ui msg : X(%d)\n", p1).
#define UI_LOG(level, ...) GuiDebug(level, "gui Ui msg : " __VA_ARGS__)

// A record request counts only with its whole record attached.
bool HasRecord(const SYSTEM_MESSAGE& msg, size_t size)
{
    // The size is cast to int so that the compare stays signed: a negative param2 fails here,
    // while against an unsigned size it would turn into a huge number and pass. A longer block
    // passes too, so callers copy sizeof of their struct and not param2 bytes.
    return msg.data != nullptr && msg.param2 >= static_cast<int>(size);
}

// Runs on GuiThread, one request at a time. The message is borrowed: GuiThread frees msg.data as
// soon as this returns, so a case must neither free the block nor keep its address. Leave a case
// with break. The sender function picks the destination: GuiAppIPC* goes to kdmain, GuiPlayerIPC*
// to kdreplay, GuiIPCParamCommand back to kdscreen and GuiRecordFileRemoveCommand to kdcapture.
void HandleRequest(const SYSTEM_MESSAGE& msg)
{
    const int p1 = msg.param1;
    // The meaning of param2 depends on the id. Where a record is attached it is the byte count of
    // msg.data; for the park event notification it is a second plain value.
    const int p2 = msg.param2;
    switch (msg.id) {
    // ---- to kdmain ----
    case GUI_MSG_ID_UI_RESET_REQUEST:
        UI_LOG(1, "GUI_MSG_ID_UI_RESET_REQUEST\n");
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_RESET);
        break;
    case GUI_MSG_ID_UI_POWEROFF_REQUEST:
        UI_LOG(1, "GUI_MSG_ID_UI_POWEROFF_REQUEST\n");
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_POWER_OFF);
        break;
    // Two format messages differ by one word. This one goes out as
    // IPC_MSG_ID_KDMAIN_SD_FORMAT_NOTI, the _REQUEST below as IPC_MSG_ID_KDMAIN_SD_FORMAT, both
    // with the card number from param1. Swapping them still compiles and sends kdmain the other
    // message.
    case GUI_MSG_ID_UI_SD_FORMAT_START:
        UI_LOG(1, "GUI_MSG_ID_UI_SD%d_FORMAT_START\n", p1);
        GuiAppIPCParamCommand(IPC_MSG_ID_KDMAIN_SD_FORMAT_NOTI, p1);
        break;
    case GUI_MSG_ID_UI_SD_FORMAT_START_REQUEST:
        UI_LOG(1, "GUI_MSG_ID_UI_SD%d_FORMAT_START_REQUEST\n", p1);
        GuiAppIPCParamCommand(IPC_MSG_ID_KDMAIN_SD_FORMAT, p1);
        break;
    case GUI_MSG_ID_UI_SD_FORMAT_CANCEL:
        UI_LOG(1, "GUI_MSG_ID_UI_SD_FORMAT_CANCEL\n");
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_SD_FORMAT_CANCEL);
        break;
    case GUI_MSG_ID_UI_SD_FOLDER_EMPTY_REQUEST:
        UI_LOG(1, "GUI_MSG_ID_UI_SD_FOLDER_EMPTY_REQUEST(%d)\n", p1);
        GuiAppIPCParamCommand(IPC_MSG_ID_KDMAIN_FOLDER_EMPTY, p1);
        break;
    case GUI_MSG_ID_UI_KEY_ENABLE:
        UI_LOG(1, "GUI_MSG_ID_UI_KEY_ENABLE\n");
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_KEY_ENABLE);
        break;
    case GUI_MSG_ID_UI_WIFI_ON_REQUEST:
        UI_LOG(0, "GUI_MSG_ID_UI_WIFI_ON_REQUEST\n");
        GuiAppIPCParamCommand(IPC_MSG_ID_KDMAIN_WIFI_ON, p1);
        break;
    case GUI_MSG_ID_UI_WIFI_OFF_REQUEST:
        UI_LOG(0, "GUI_MSG_ID_UI_WIFI_OFF_REQUEST\n");
        // One request can give two messages here. With a record status of 0, the network record
        // start request is sent ahead of the Wi-Fi off message; with a nonzero status just the
        // Wi-Fi off goes out. Keep the order, so that kdmain is sent the record request before it
        // is told to switch Wi-Fi off.
        if (GuiIpcAppRecordStatus() == 0) GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_NETWORK_RECORD_START_REQUEST);
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_WIFI_OFF);
        break;
    case GUI_MSG_ID_UI_WIFI_KEEPALIVE:
        UI_LOG(0, "GUI_MSG_ID_UI_WIFI_KEEPALIVE\n");
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_WIFI_KEEPALIVE);
        break;
    case GUI_MSG_ID_UI_PARK_EVENT_NOTIFICATION:
        UI_LOG(1, "GUI_MSG_ID_UI_PARK_EVENT_NOTIFICATION\n");
        // The one request that forwards both parameters, hence the 2Param sender. With the
        // single-parameter call param2 would be lost without a compile error.
        GuiAppIPC2ParamCommand(IPC_MSG_ID_KDMAIN_PARK_EVENT_NOTIFICATION, p1, p2);
        break;
    case GUI_MSG_ID_UI_PARK_START_NOTI:
        UI_LOG(1, "GUI_MSG_ID_UI_PARK_START_NOTI(%d)\n", p1);
        GuiAppIPCParamCommand(IPC_MSG_ID_KDMAIN_PARK_START_NOTI, p1);
        break;
    case GUI_MSG_ID_UI_PARK_SAVE_START:
        UI_LOG(1, "GUI_MSG_ID_UI_PARK_SAVE_START\n");
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_PARK_SAVE_START);
        break;
    case GUI_MSG_ID_UI_RECORD_START_REQUEST:
        UI_LOG(1, "GUI_MSG_ID_UI_RECORD_START_REQUEST\n");
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_RECORD_START);
        break;
    case GUI_MSG_ID_UI_RECORD_STOP_REQUEST:
        UI_LOG(1, "GUI_MSG_ID_UI_RECORD_STOP_REQUEST\n");
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_RECORD_STOP);
        break;
    case GUI_MSG_ID_UI_RECORD_DRIVE_START_REQUEST:
        UI_LOG(1, "GUI_MSG_ID_UI_RECORD_DRIVE_START_REQUEST\n");
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_DRIVE_START);
        break;
    case GUI_MSG_ID_UI_GOTO_DRIVE_REQUEST:
        UI_LOG(1, "GUI_MSG_ID_UI_GOTO_DRIVE_REQUEST\n");
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_GOTO_DRIVE);
        break;
    case GUI_MSG_ID_UI_RECORD_DRIVE_STOP_REQUEST:
        UI_LOG(1, "GUI_MSG_ID_UI_RECORD_DRIVE_STOP_REQUEST\n");
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_DRIVE_STOP);
        break;
    // The stop requests come in variants, plain, for setting and for play, and none of them
    // carries a parameter. The message id is therefore the sole thing that tells kdmain why
    // recording stops, so a new reason needs its own pair of ids and its own case.
    case GUI_MSG_ID_UI_RECORD_DRIVE_STOP_REQUEST_FOR_SETTING:
        UI_LOG(1, "GUI_MSG_ID_UI_RECORD_DRIVE_STOP_REQUEST_FOR_SETTING\n");
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_DRIVE_STOP_FOR_SETTING);
        break;
    case GUI_MSG_ID_UI_RECORD_DRIVE_STOP_REQUEST_FOR_PLAY:
        UI_LOG(1, "GUI_MSG_ID_UI_RECORD_DRIVE_STOP_REQUEST_FOR_PLAY\n");
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_DRIVE_STOP_FOR_PLAY);
        break;
    case GUI_MSG_ID_UI_RECORD_PARK_START_REQUEST:
        UI_LOG(1, "GUI_MSG_ID_UI_RECORD_PARK_START_REQUEST\n");
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_PARK_START);
        break;
    case GUI_MSG_ID_UI_GOTO_PARK_REQUEST:
        UI_LOG(1, "GUI_MSG_ID_UI_GOTO_PARK_REQUEST\n");
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_GOTO_PARK);
        break;
    case GUI_MSG_ID_UI_RECORD_PARK_STOP_REQUEST:
        UI_LOG(1, "GUI_MSG_ID_UI_RECORD_PARK_STOP_REQUEST\n");
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_PARK_STOP);
        break;
    case GUI_MSG_ID_UI_RECORD_PARK_STOP_REQUEST_FOR_SETTING:
        UI_LOG(1, "GUI_MSG_ID_UI_RECORD_PARK_STOP_REQUEST_FOR_SETTING\n");
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_PARK_STOP_FOR_SETTING);
        break;
    case GUI_MSG_ID_UI_RECORD_PREVIEW_ON:
        UI_LOG(1, "GUI_MSG_ID_UI_RECORD_PREVIEW_ON\n");
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_PREVIEW_ON);
        break;
    case GUI_MSG_ID_UI_RECORD_PREVIEW_OFF:
        UI_LOG(1, "GUI_MSG_ID_UI_RECORD_PREVIEW_OFF\n");
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_PREVIEW_OFF);
        break;
    case GUI_MSG_ID_UI_EVENT_GSENSOR_START_REQUEST:
        UI_LOG(1, "GUI_MSG_ID_UI_EVENT_GSENSOR_START_REQUEST\n");
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_GSENSOR);
        break;
    case GUI_MSG_ID_UI_EVENT_MOTION_START_REQUEST:
        UI_LOG(1, "GUI_MSG_ID_UI_EVENT_MOTION_START_REQUEST\n");
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_MOTION);
        break;
    case GUI_MSG_ID_UI_EVENT_MANUAL_START_REQUEST:
        UI_LOG(1, "GUI_MSG_ID_UI_EVENT_MANUAL_START_REQUEST\n");
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_MANUAL);
        break;
    case GUI_MSG_ID_UI_EVENT_SNAPSHOT_START_REQUEST:
        UI_LOG(1, "GUI_MSG_ID_UI_EVENT_SNAPSHOT_START_REQUEST\n");
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_SNAPSHOT);
        break;
    case GUI_MSG_ID_UI_VOICE_SETTING_CHANGE: {
        // The value comes from the settings getter when the request is handled, not from param1.
        // The sender therefore has to store the new setting before it posts the request, or the
        // old value goes out. If two changes are stored before this thread gets to the first
        // request, both messages carry the second value.
        int value = GetVoiceRecordValue();
        UI_LOG(1, "GUI_MSG_ID_UI_VOICE_SETTING_CHANGE - %d\n", value);
        GuiAppIPCParamCommand(IPC_MSG_ID_KDMAIN_VOICE_SETTING_CHANGE, value);
        break;
    }
    case GUI_MSG_ID_UI_VOICE_MENT_CHANGE: {
        int value = GetVoiceMentValue();
        UI_LOG(1, "GUI_MSG_ID_UI_VOICE_MENT_CHANGE - %d\n", value);
        GuiAppIPCParamCommand(IPC_MSG_ID_KDMAIN_VOICE_MENT_CHANGE, value);
        break;
    }
    case GUI_MSG_ID_UI_EFFECT_SOUND_CHANGE: {
        int value = GetEffectSoundValue();
        UI_LOG(1, "GUI_MSG_ID_UI_EFFECT_SOUND_CHANGE - %d\n", value);
        GuiAppIPCParamCommand(IPC_MSG_ID_KDMAIN_EFFECT_SOUND_CHANGE, value);
        break;
    }
    case GUI_MSG_ID_UI_WARNING_SETTING_CHANGE: {
        // Packs three warning settings into one int, one byte each: 65 in bits 16 and up, 66 in
        // bits 8 to 15, 67 in bits 0 to 7. With values 1, 2 and 3 the result is 65536 + 512 + 3 =
        // 66051, which is also what the log shows. The fields stay apart only while 66 and 67 are
        // within 0 to 255; a negative value would set the bits of the fields above it.
        int value = (GetAdasTypeValue(65) << 16) | (GetAdasTypeValue(66) << 8) | GetAdasTypeValue(67);
        UI_LOG(1, "GUI_MSG_ID_UI_WARNING_SETTING_CHANGE - %d\n", value);
        GuiAppIPCParamCommand(IPC_MSG_ID_KDMAIN_WARNING_SETTING_CHANGE, value);
        break;
    }
    // The type travels in param1, whereas the position case further down ignores param1 and reads
    // the stored setting. A sender of this request must fill in the value itself.
    case GUI_MSG_ID_UI_PIP_TYPE_CHANGE:
        UI_LOG(1, "GUI_MSG_ID_UI_PIP_TYPE_CHANGE - %d\n", p1);
        GuiAppIPCParamCommand(IPC_MSG_ID_KDMAIN_PIP_TYPE_CHANGE, p1);
        break;
    case GUI_MSG_ID_UI_PIP_TYPE_CHANGE_TEST:
        UI_LOG(1, "GUI_MSG_ID_UI_PIP_TYPE_CHANGE_TEST - %d\n", p1);
        GuiAppIPCParamCommand(IPC_MSG_ID_KDMAIN_PIP_TYPE_CHANGE_TEST, p1);
        break;
    // Unlike the PIP type, the position is taken from the settings store, so it has to be saved
    // before the request is posted. The same holds for the play list type and the parking-off
    // value below.
    case GUI_MSG_ID_UI_PIP_POSITION_CHANGE: {
        int value = GetPIPPosValue();
        UI_LOG(1, "GUI_MSG_ID_UI_PIP_POSITION_CHANGE - %d\n", value);
        GuiAppIPCParamCommand(IPC_MSG_ID_KDMAIN_PIP_POSITION_CHANGE, value);
        break;
    }
    case GUI_MSG_ID_UI_PLAY_LIST_TYPE_CHANGE: {
        int value = GetPlayListTypeValue();
        UI_LOG(1, "GUI_MSG_ID_UI_PLAY_LIST_TYPE_CHANGE - %d\n", value);
        GuiAppIPCParamCommand(IPC_MSG_ID_KDMAIN_PLAY_LIST_TYPE_CHANGE, value);
        break;
    }
    case GUI_MSG_ID_UI_TIME_CHANGE:
        UI_LOG(1, "GUI_MSG_ID_UI_TIME_CHANGE\n");
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_TIME_CHANGE);
        break;
    case GUI_MSG_ID_UI_PARKOFF_CHANGE: {
        int value = GetParkOffValue();
        UI_LOG(1, "GUI_MSG_ID_UI_PARKOFF_CHANGE - %d\n", value);
        GuiAppIPCParamCommand(IPC_MSG_ID_KDMAIN_PARKOFF_CHANGE, value);
        break;
    }
    case GUI_MSG_ID_UI_START_LIVE_CHANGE:
        UI_LOG(1, "GUI_MSG_ID_UI_START_LIVE_CHANGE - %d\n", p1);
        GuiAppIPCParamCommand(IPC_MSG_ID_KDMAIN_START_LIVE_CHANGE, p1);
        break;
    case GUI_MSG_ID_UI_ENTER_SETTING:
        UI_LOG(1, "GUI_MSG_ID_UI_ENTER_SETTING\n");
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_ENTER_SETTING);
        break;
    case GUI_MSG_ID_UI_SETTING_INIT_REQUEST:
        UI_LOG(1, "GUI_MSG_ID_UI_SETTING_INIT_REQUEST\n");
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_SETTING_INIT);
        break;
    case GUI_MSG_ID_UI_SETTING_RESET_REQUEST:
        UI_LOG(1, "GUI_MSG_ID_UI_SETTING_RESET_REQUEST\n");
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_SETTING_RESET);
        break;
    case GUI_MSG_ID_UI_SETTING_INIT_WIFI:
        UI_LOG(1, "GUI_MSG_ID_UI_SETTING_INIT_WIFI(%d)\n", p1);
        GuiAppIPCParamCommand(IPC_MSG_ID_KDMAIN_SETTING_WIFI_INIT, p1);
        break;
    case GUI_MSG_ID_UI_EXIT_SETTING_REQUEST:
        UI_LOG(1, "GUI_MSG_ID_UI_EXIT_SETTING(menuOn:%d)\n", p1);
        GuiAppIPCParamCommand(IPC_MSG_ID_KDMAIN_EXIT_SETTING, p1);
        break;
    case GUI_MSG_ID_UI_EXIT_SETTING_REQUEST_LIVE:
        UI_LOG(1, "GUI_MSG_ID_UI_EXIT_SETTING_REQUEST_LIVE(menuOn:%d)\n", p1);
        GuiAppIPCParamCommand(IPC_MSG_ID_KDMAIN_EXIT_SETTING_LIVE, p1);
        break;
    case GUI_MSG_ID_UI_EXIT_PLAY_REQUEST:
        UI_LOG(1, "GUI_MSG_ID_UI_EXIT_PLAY_REQUEST(menuOn:%d)\n", p1);
        GuiAppIPCParamCommand(IPC_MSG_ID_KDMAIN_EXIT_PLAY, p1);
        break;
    case GUI_MSG_ID_UI_PLAY_DECODER_START:
        UI_LOG(3, "GUI_MSG_ID_UI_PLAY_DECODER_START\n");
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_PLAY_DECODER_START);
        break;
    case GUI_MSG_ID_UI_PLAY_DECODER_STOP:
        UI_LOG(3, "GUI_MSG_ID_UI_PLAY_DECODER_STOP\n");
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_PLAY_DECODER_STOP);
        break;
    case GUI_MSG_ID_UI_VOLTAGE_DISPLAY_CHANGE:
        UI_LOG(1, "GUI_MSG_ID_UI_VOLTAGE_DISPLAY_CHANGE - %d\n", p1);
        GuiAppIPCParamCommand(IPC_MSG_ID_KDMAIN_VOLTAGE_DISPLAY_CHANGE, p1);
        break;
    case GUI_MSG_ID_UI_SPEAKER_TEST:
        UI_LOG(1, "GUI_MSG_ID_UI_SPEAKER_TEST\n");
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_SPEAKER_TEST);
        break;
    case GUI_MSG_ID_UI_SPEAKER_VOLUME_TEST:
        UI_LOG(1, "GUI_MSG_ID_UI_SPEAKER_VOLUME_TEST(volume:%d)\n", p1);
        GuiAppIPCParamCommand(IPC_MSG_ID_KDMAIN_SPEAKER_VOLUME_TEST, p1);
        break;
    case GUI_MSG_ID_UI_SPEAKER_VOLUME:
        UI_LOG(1, "GUI_MSG_ID_UI_SPEAKER_VOLUME(volume:%d)\n", p1);
        GuiAppIPCParamCommand(IPC_MSG_ID_KDMAIN_SPEAKER_VOLUME, p1);
        break;
    case GUI_MSG_ID_UI_SPEAKER_VOLUME_SET_TEST:
        UI_LOG(1, "GUI_MSG_ID_UI_SPEAKER_VOLUME_SET_TEST(volume:%d)\n", p1);
        GuiAppIPCParamCommand(IPC_MSG_ID_KDMAIN_SPEAKER_VOLUME_SET_TEST, p1);
        break;
    case GUI_MSG_ID_UI_LIVE_ON_TEST:
        UI_LOG(1, "GUI_MSG_ID_UI_LIVE_ON_TEST\n");
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_LIVE_ON_TEST);
        break;
    case GUI_MSG_ID_UI_LIVE_OFF_TEST:
        UI_LOG(1, "GUI_MSG_ID_UI_LIVE_OFF_TEST\n");
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_LIVE_OFF_TEST);
        break;
    case GUI_MSG_ID_UI_LIVE_BRIGHTNESS_TEST:
        UI_LOG(1, "GUI_MSG_ID_UI_LIVE_BRIGHTNESS_TEST(brightness:%d)\n", p1);
        GuiAppIPCParamCommand(IPC_MSG_ID_KDMAIN_LIVE_BRIGHTNESS_TEST, p1);
        break;
    case GUI_MSG_ID_UI_LIVE_BRIGHTNESS_STEP_TEST:
        UI_LOG(1, "GUI_MSG_ID_UI_LIVE_BRIGHTNESS_STEP_TEST(brightness:%d)\n", p1);
        GuiAppIPCParamCommand(IPC_MSG_ID_KDMAIN_LIVE_BRIGHTNESS_STEP_TEST, p1);
        break;
    case GUI_MSG_ID_UI_LDWS_ANGLE_TEST:
        // Logged with %x, so the log shows hexadecimal without a 0x mark: an angle parameter of 18
        // reads as 12. The number sent to kdmain is the unchanged param1. The clock and drive time
        // requests below are logged in the same way.
        UI_LOG(1, "GUI_MSG_ID_UI_LDWS_ANGLE_TEST(angle:%x)\n", p1);
        GuiAppIPCParamCommand(IPC_MSG_ID_KDMAIN_LDWS_ANGLE_TEST, p1);
        break;
    case GUI_MSG_ID_UI_LANGUAGE_SAVE:
        UI_LOG(1, "GUI_MSG_ID_UI_LANGUAGE_SAVE(lang:%d)\n", p1);
        GuiAppIPCParamCommand(IPC_MSG_ID_KDMAIN_LANGUAGE_SAVE, p1);
        break;
    case GUI_MSG_ID_UI_ACTION_SOUND:
        UI_LOG(1, "GUI_MSG_ID_UI_ACTION_SOUND\n");
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_ACTION_SOUND);
        break;
    case GUI_MSG_ID_UI_FRONT_LIVE_ON:
        UI_LOG(1, "GUI_MSG_ID_UI_FRONT_LIVE_ON\n");
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_FRONT_LIVE_ON);
        break;
    case GUI_MSG_ID_UI_FRONT_LIVE_OFF:
        UI_LOG(1, "GUI_MSG_ID_UI_FRONT_LIVE_OFF\n");
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_FRONT_LIVE_OFF);
        break;
    case GUI_MSG_ID_UI_CLOCK_AUDIO_NOTI_REQUEST:
        UI_LOG(1, "GUI_MSG_ID_UI_CLOCK_AUDIO_NOTI_REQUEST(clock:%x)\n", p1);
        GuiAppIPCParamCommand(IPC_MSG_ID_KDMAIN_CLOCK_AUDIO_NOTI, p1);
        break;
    case GUI_MSG_ID_UI_AI_EVENT_TEST_NOTI_REQUEST:
        UI_LOG(1, "GUI_MSG_ID_UI_AI_EVENT_TEST_NOTI_REQUEST(kind:%d)\n", p1);
        GuiAppIPCParamCommand(IPC_MSG_ID_KDMAIN_AI_EVENT_TEST_NOTI, p1);
        break;
    case GUI_MSG_ID_UI_DRIVE_TIME_AUDIO_NOTI_REQUEST:
        UI_LOG(1, "GUI_MSG_ID_UI_DRIVE_TIME_AUDIO_NOTI_REQUEST(hour:%x)\n", p1);
        GuiAppIPCParamCommand(IPC_MSG_ID_KDMAIN_DRIVE_TIME_AUDIO_NOTI, p1);
        break;
    case GUI_MSG_ID_UI_START_SETTING_START:
        UI_LOG(0, "GUI_MSG_ID_UI_START_SETTING_START\n");
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_START_SETTING_START);
        break;
    case GUI_MSG_ID_UI_START_SETTING_ING:
        UI_LOG(0, "GUI_MSG_ID_UI_START_SETTING_ING\n");
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_START_SETTING_ING);
        break;
    case GUI_MSG_ID_UI_START_SETTING_DONE:
        UI_LOG(0, "GUI_MSG_ID_UI_START_SETTING_DONE\n");
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_START_SETTING_DONE);
        break;
    case GUI_MSG_ID_UI_SPEEDCAM_UPDATE_SOUND:
        UI_LOG(0, "GUI_MSG_ID_UI_SPEEDCAM_UPDATE_SOUND\n");
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_SPEEDCAM_UPDATE_SOUND);
        break;
    case GUI_MSG_ID_UI_LCD_OFF_REQUEST:
        UI_LOG(1, "GUI_MSG_ID_UI_LCD_OFF_REQUEST\n");
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_LCD_OFF);
        break;
    case GUI_MSG_ID_UI_LCD_ON_REQUEST:
        UI_LOG(1, "GUI_MSG_ID_UI_LCD_ON_REQUEST\n");
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_LCD_ON);
        break;
    case GUI_MSG_ID_UI_TEMP_LCD_OFF_LCD_ON_SKIP_REQUEST:
        UI_LOG(1, "GUI_MSG_ID_UI_TEMP_LCD_OFF_LCD_ON_SKIP_REQUEST\n");
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_TEMP_LCD_OFF_LCD_ON_SKIP);
        break;
    case GUI_MSG_ID_UI_TEMP_LCD_OFF_NOTI_REQUEST:
        UI_LOG(1, "GUI_MSG_ID_UI_TEMP_LCD_OFF_NOTI_REQUEST(noti-type:%d)\n", p1);
        GuiAppIPCParamCommand(IPC_MSG_ID_KDMAIN_TEMP_LCD_OFF_NOTI, p1);
        break;
    case GUI_MSG_ID_UI_SCREENSAVER_OFF_REQUEST:
        UI_LOG(1, "GUI_MSG_ID_UI_SCREENSAVER_OFF_REQUEST\n");
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_SCREENSAVER_OFF);
        break;
    case GUI_MSG_ID_UI_SCREENSAVER_ON_REQUEST:
        UI_LOG(1, "GUI_MSG_ID_UI_SCREENSAVER_ON_REQUEST\n");
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_SCREENSAVER_ON);
        break;
    case GUI_MSG_ID_UI_LOADSETTING_REQEUST:
        UI_LOG(1, "GUI_MSG_ID_UI_LOADSETTING_REQEUST\n");
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_LOADSETTING);
        break;
    case GUI_MSG_ID_UI_SETUPHELPER_REGISTER_REQUEST:
        UI_LOG(1, "GUI_MSG_ID_UI_SETUPHELPER_REGISTER_REQUEST - %d\n", p1);
        GuiAppIPCParamCommand(IPC_MSG_ID_KDMAIN_SETUPHELPER_REGISTER_REQUEST, p1);
        break;
    case GUI_MSG_ID_UI_SETUPHELPER_INIT:
        UI_LOG(1, "GUI_MSG_ID_UI_SETUPHELPER_INIT\n");
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_SETUPHELPER_INIT);
        break;
    // The names on the two sides differ: the screen's ENTER_PLAY becomes ENTER_PLAY_IN_SETTING at
    // kdmain. Search for both names when following this request through the processes.
    case GUI_MSG_ID_UI_ENTER_PLAY:
        UI_LOG(1, "GUI_MSG_ID_UI_ENTER_PLAY\n");
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_ENTER_PLAY_IN_SETTING);
        break;
    case GUI_MSG_ID_UI_ENTER_MENU:
        UI_LOG(3, "GUI_MSG_ID_UI_ENTER_MENU\n");
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_ENTER_MENU);
        break;
    case GUI_MSG_ID_UI_EXIT_MENU:
        UI_LOG(3, "GUI_MSG_ID_UI_EXIT_MENU\n");
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_EXIT_MENU);
        break;
    case GUI_MSG_ID_UI_1CH_RECORD_CHECK_POPUP:
        UI_LOG(1, "GUI_MSG_ID_UI_1CH_RECORD_CHECK_POPUP(%d)\n", p1);
        GuiAppIPCParamCommand(IPC_MSG_ID_KDMAIN_1CH_RECORD_CHECK_POPUP, p1);
        break;
    // Sent without a log line, as are several popup, calibration and sound requests below. A trace
    // that lacks such a request does not show that it was never posted.
    case GUI_MSG_ID_UI_FIRMWAREUPGRADE_CHECK_POPUP:
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_FIRMWAREUPGRADE_CHECK_POPUP);
        break;
    case GUI_MSG_ID_UI_NONFORMATFREE_FORMAT_CHECK_POPUP:
        UI_LOG(1, "GUI_MSG_ID_UI_NONFORMATFREE_FORMAT_CHECK_POPUP(%d)\n", p1);
        GuiAppIPCParamCommand(IPC_MSG_ID_KDMAIN_NONFORMATFREE_FORMAT_CHECK_POPUP, p1);
        break;
    case GUI_MSG_ID_UI_FORMAT_SUCCESS_CHECK_POPUP:
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_FORMAT_SUCCESS_CHECK_POPUP);
        break;
    case GUI_MSG_ID_UI_FORMAT_FAIL_CHECK_POPUP:
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_FORMAT_FAIL_CHECK_POPUP);
        break;
    case GUI_MSG_ID_UI_CALIBRATION_DONE:
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_CALIBRATION_DONE);
        break;
    case GUI_MSG_ID_UI_CALIBRATION_DONE_RECORD_START:
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_CALIBRATION_DONE_RECORD_START);
        break;
    case GUI_MSG_ID_UI_GUI_EFFECT_SOUND:
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_GUI_EFFECT_SOUND);
        break;
    case GUI_MSG_ID_UI_GPS_COLD_START:
        UI_LOG(0, "GUI_MSG_ID_UI_GPS_COLD_START\n");
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_GPS_COLD_START);
        break;
    case GUI_MSG_ID_UI_GUI_SETUPHELPER_SOUND:
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_GUI_SETUPHELPER_SOUND);
        break;
    case GUI_MSG_ID_UI_GUI_SETUPHELPER_ADAS_SOUND:
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_GUI_SETUPHELPER_ADAS_SOUND);
        break;
    case GUI_MSG_ID_UI_NETWORK_WIFI_MODULE_OFF:
        // The session status is cleared before kdmain is told, so it is already false by the time
        // kdmain can react to the message. In the reverse order kdmain's reaction could meet a
        // session that still counts as open.
        SetWifiSessionStatus(false);
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_NETWORK_WIFI_MODULE_OFF);
        break;
    case GUI_MSG_ID_UI_BEEP_SOUND:
        GuiDebug(2, "gui ipc msg : GUI_MSG_ID_UI_BEEP_SOUND\n");
        GuiAppIPCCommand(IPC_MSG_ID_KDMAIN_BEEP_SOUND);
        break;

    // ---- to kdreplay ----
    case GUI_MSG_ID_UI_PLAYER_PLAY: {
        // Logged ahead of the size check, so a play request dropped for a short record still
        // leaves its byte count in the log. That makes a mismatch of KDREPLAY_INFO between poster
        // and this thread visible.
        UI_LOG(1, "GUI_MSG_ID_UI_PLAYER_PLAY:%ld\n", static_cast<long>(p2));
        if (!HasRecord(msg, sizeof(KDREPLAY_INFO))) break;
        KDREPLAY_INFO info;
        // The attached block is raw bytes. Copying it gives a properly aligned KDREPLAY_INFO that
        // does not depend on the buffer GuiThread is about to free. Exactly sizeof(info) bytes are
        // read; bytes beyond that are ignored.
        memcpy(&info, msg.data, sizeof(info));
        // Play is the one player request that looks whether kdreplay runs. A count above 0 sends
        // the record as an IPC message; 0 or a negative result starts the player with the same
        // record instead. Pause, seek, zoom and the others go out without this check and do not
        // start it, so a play request has to come first.
        if (AppIsRunning("kdreplay") > 0)
            GuiPlayerIPCPlayCommand(IPC_MSG_ID_KDREPLAY_PLAY, &info);
        else
            GuiPlayerStart(&info);
        break;
    }
    case GUI_MSG_ID_UI_PLAYER_PAUSE:
        UI_LOG(1, "GUI_MSG_ID_UI_PLAYER_PAUSE\n");
        GuiPlayerIPCCommand(IPC_MSG_ID_KDREPLAY_PAUSE);
        break;
    case GUI_MSG_ID_UI_PLAYER_RESUME:
        UI_LOG(1, "GUI_MSG_ID_UI_PLAYER_RESUME\n");
        GuiPlayerIPCCommand(IPC_MSG_ID_KDREPLAY_RESUME);
        break;
    case GUI_MSG_ID_UI_PLAYER_STOP:
        UI_LOG(1, "GUI_MSG_ID_UI_PLAYER_STOP\n");
        GuiPlayerIPCCommand(IPC_MSG_ID_KDREPLAY_STOP);
        break;
    // FF and REW carry a parameter from param1, while their _START and _STOP forms carry none.
    // They are separate messages at the player too, so one form cannot stand in for the other.
    case GUI_MSG_ID_UI_PLAYER_FF:
        UI_LOG(1, "GUI_MSG_ID_UI_PLAYER_FF(%d)\n", p1);
        GuiPlayerIPCParamCommand(IPC_MSG_ID_KDREPLAY_FF, p1);
        break;
    case GUI_MSG_ID_UI_PLAYER_FF_START:
        UI_LOG(1, "GUI_MSG_ID_UI_PLAYER_FF_START\n");
        GuiPlayerIPCCommand(IPC_MSG_ID_KDREPLAY_FF_START);
        break;
    case GUI_MSG_ID_UI_PLAYER_FF_STOP:
        UI_LOG(1, "GUI_MSG_ID_UI_PLAYER_FF_STOP\n");
        GuiPlayerIPCCommand(IPC_MSG_ID_KDREPLAY_FF_STOP);
        break;
    case GUI_MSG_ID_UI_PLAYER_REW:
        UI_LOG(1, "GUI_MSG_ID_UI_PLAYER_REW(%d)\n", p1);
        GuiPlayerIPCParamCommand(IPC_MSG_ID_KDREPLAY_REW, p1);
        break;
    case GUI_MSG_ID_UI_PLAYER_REW_START:
        UI_LOG(1, "GUI_MSG_ID_UI_PLAYER_REW_START\n");
        GuiPlayerIPCCommand(IPC_MSG_ID_KDREPLAY_REW_START);
        break;
    case GUI_MSG_ID_UI_PLAYER_REW_STOP:
        UI_LOG(1, "GUI_MSG_vvvID_UI_PLAYER_REW_STOP\n");
        GuiPlayerIPCCommand(IPC_MSG_ID_KDREPLAY_REW_STOP);
        break;
    case GUI_MSG_ID_UI_PLAYER_SEEK:
        UI_LOG(1, "GUI_MSG_ID_UI_PLAYER_SEEK(%d)\n", p1);
        GuiPlayerIPCParamCommand(IPC_MSG_ID_KDREPLAY_SEEK, p1);
        break;
    case GUI_MSG_ID_UI_PLAYER_ZOOM:
    case GUI_MSG_ID_UI_PLAYER_ZOOM_EXIT: {
        // Zoom and zoom exit share one record layout, so the exit needs a full KDREPLAY_ZOOM as
        // well. The check stands before the log line here: a request with a short record is
        // dropped without a trace, unlike a play request.
        if (!HasRecord(msg, sizeof(KDREPLAY_ZOOM))) break;
        KDREPLAY_ZOOM zoom;
        memcpy(&zoom, msg.data, sizeof(zoom));
        // One flag picks both the log text and the message id, which keeps the two in step. Inside
        // this block exit names the flag and not the C library function.
        bool exit = msg.id == GUI_MSG_ID_UI_PLAYER_ZOOM_EXIT;
        UI_LOG(1, "GUI_MSG_ID_UI_PLAYER_%s(step:%d,pip:%d,x:%d,y:%d,sw:%d,sh:%d,dw:%d,dh:%d)\n",
               exit ? "ZOOM_EXIT" : "ZOOM", zoom.step, zoom.pip, zoom.x, zoom.y, zoom.sw, zoom.sh, zoom.dw, zoom.dh);
        GuiPlayerIPCZoomCommand(exit ? IPC_MSG_ID_KDREPLAY_ZOOM_EXIT : IPC_MSG_ID_KDREPLAY_ZOOM, zoom);
        break;
    }
    case GUI_MSG_ID_UI_PLAYER_PIP_TYPE:
        UI_LOG(1, "GUI_MSG_ID_UI_PLAYER_PIP_TYPE(%d)\n", p1);
        GuiPlayerIPCParamCommand(IPC_MSG_ID_KDREPLAY_PIP_TYPE, p1);
        break;
    case GUI_MSG_ID_UI_PLAYER_THUMB:
        // The player takes only its frame request, exactly; a play record is not one.
        UI_LOG(1, "GUI_MSG_ID_UI_PLAYER_THUMB\n");
        // No local copy is made and the sender function gets no length, so this test is what
        // guarantees the number of bytes behind the pointer. HasRecord would not do, as it lets
        // longer blocks through.
        if (msg.data == nullptr || msg.param2 != IPC_RECORD_THUMB_REQUEST_SIZE) break;
        GuiPlayerIPCThumbCommand(IPC_MSG_ID_KDREPLAY_THUMB, msg.data);
        break;
    case GUI_MSG_ID_UI_PLAYER_CAPTURE: {
        if (!HasRecord(msg, sizeof(KDREPLAY_CAPTURE))) break;
        KDREPLAY_CAPTURE capture;
        memcpy(&capture, msg.data, sizeof(capture));
        // The precision caps the read at KDREPLAY_CAPTURE_PATH_MAX characters, so a path that
        // fills its field without a terminating zero does not run the log past the field.
        UI_LOG(1, "GUI_MSG_ID_UI_PLAYER_CAPTURE(%.*s)\n", KDREPLAY_CAPTURE_PATH_MAX, capture.path);
        GuiPlayerIPCCaptureCommand(IPC_MSG_ID_KDREPLAY_CAPTURE, capture);
        break;
    }

    // ---- other ----
    case GUI_MSG_ID_UI_PLAY_FILE_REMOVE: {
        // Shorter records are accepted here, from one byte up, which is why HasRecord is not used.
        // The lower limit also protects the copy below: a negative param2 would count as smaller
        // than the struct and then turn into a huge size_t in memcpy.
        if (msg.param2 < 1 || msg.data == nullptr) {
            UI_LOG(-1, "GUI_MSG_ID_UI_PLAY_FILE_REMOVE err\n");
            break;
        }
        REMOVE_FILE_INFO info;
        memset(&info, 0, sizeof(info));
        // Copies the smaller of the two sizes. A block shorter than the struct fills its front and
        // leaves the rest at the zeros set above; a longer one is cut at sizeof(info). Without the
        // memset the unsent tail would hold stack contents and go on to kdcapture.
        memcpy(&info, msg.data, msg.param2 < static_cast<int>(sizeof(info)) ? msg.param2 : sizeof(info));
        UI_LOG(0, "GUI_MSG_ID_UI_PLAY_FILE_REMOVE:%.*s\n", REMOVE_FILE_PATH_MAX, info.path);
        GuiRecordFileRemoveCommand(IPC_MSG_ID_KDCAPTURE_ENCODING_FILE_REMOVE, &info);
        break;
    }
    case GUI_MSG_ID_UI_QRCODE_CANCEL:
    case GUI_MSG_ID_UI_QRCODE_TIMEOUT:
        UI_LOG(1, "%s\n", msg.id == GUI_MSG_ID_UI_QRCODE_CANCEL ? "GUI_MSG_ID_UI_QRCODE_CANCEL"
                                                                : "GUI_MSG_ID_UI_QRCODE_TIMEOUT");
        SetWifiSessionStatus(false);
        // The screen change is posted to kdscreen's own IPC channel instead of being made here,
        // because screens live on the IPC receive thread. There IPC_MSG_ID_KDSCREEN_APP_CHANGE
        // reads the 1 as its first word and calls SetAppID(1). Calling SetAppID from this thread
        // would switch screens under the feet of a running handler.
        GuiIPCParamCommand(IPC_MSG_ID_KDSCREEN_APP_CHANGE, 1);
        break;
    case GUI_MSG_ID_UI_WIFI_CANCEL:
        UI_LOG(-1, "GUI_MSG_ID_UI_WIFI_CANCEL\n");
        // Clears the session status and nothing else. No message is sent and the screen stays, in
        // contrast to the QR code cancel above, which also returns to app 1.
        SetWifiSessionStatus(false);
        break;
    // Two ids that are accepted and dropped. They are listed so that they do not reach the default
    // case and fill the log with "Unknown msg" lines.
    case 310:
    case 368:
        break;
    default:
        // An unknown id is logged and otherwise ignored. A block attached to it is still released,
        // since GuiThread frees it after the call whatever case ran.
        UI_LOG(-1, "Unknown msg - %ld\n", static_cast<long>(msg.id));
        break;
    }
}

}  // namespace

// The thread argument is unused. Requests are handled strictly one after the other, so they leave
// in the order they were received, and a slow send or player start delays those behind it. The run
// flag is read between requests: a stop takes effect after the current request or the receive
// wait, and requests still queued are then left unhandled.
void* GuiThread(void*)
{
    GuiDebug(0, "run Gui Ui Thread\n");
    while (g_guiUiThreadRun) {
        // Back within 100 ms when nothing comes, to look at the run flag.
        SYSTEM_MESSAGE msg;
        // Zero and negative results are treated alike: nothing to handle, look at the flag again.
        // The continue also skips the free below, and must, because msg is declared without a
        // value and its data pointer means something only after a positive result.
        if (SystemMessageReceiveBlocked(&msg, GUI_MSG_TYPE_UI) <= 0) continue;
        HandleRequest(msg);
        // The receiver owns the attached block, and this is the single place where it is released.
        // Cases that break early on a bad record still come through here. A return in place of the
        // break would do so as well, but a free inside a case would release the block twice.
        if (msg.data != nullptr) bbMemFree(msg.data);
    }
    GuiDebug(0, "stop Gui Ui Thread\n");
    return nullptr;
}
