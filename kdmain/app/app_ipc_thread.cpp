/*
 * Turns records from the IPC queue into internal messages for the controller. The receive loop
 * takes a record addressed to kdmain, refuses it when its size does not suit it, finds its id in a
 * sorted table and lets the entry's kind decide how the payload is read, logged and posted. A full
 * recorder record replaces the controller's copy, under recordInfoLock, before the matching
 * message is posted. The clock fix, the developer console and the recorder's and player's ADAS
 * results have handlers of their own. Between receives the loop sweeps the queue while holding
 * appChildLock.
 */
#include <pthread.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

#include "app.h"
#include "app_adas.h"
#include "app_ipc.h"
#include "app_message.h"
#include "app_sound.h"
#include "app_timer.h"
#include "bb_tm.h"
#include "clock_service.h"
#include "device_manager.h"
#include "ipc_catalogue.h"
#include "ipc_record_size.h"
#include "ipc_service.h"
#include "platform_util.h"
#include "rtc.h"
#include "timer_service.h"

// How an incoming record becomes an internal message.
enum {
    IPC_MAP_POST,          // post the internal id, no parameter
    IPC_MAP_INT,           // post with the payload int
    IPC_MAP_INT2,          // post with payload ints 1 and 2
    IPC_MAP_NAME,          // post with the file name as a block
    IPC_MAP_NAME_OR_STATUS, // the file name, or on a failure the recorder's record: copied, posted without a name
    IPC_MAP_STATUS,        // copy the recorder record (a whole one), then post
    IPC_MAP_STATUS_ONLY,   // copy the recorder record, post nothing
    IPC_MAP_FILECOUNT,     // payload int, 7777 when empty
    IPC_MAP_LOG,           // log only
    IPC_MAP_SILENT,        // ignored without a log line
    IPC_MAP_TESTER,        // the developer console's re-post
    IPC_MAP_RTC,           // system-time fix from the newest recording
    IPC_MAP_ADAS,          // post on the ADAS channel
    IPC_MAP_ADAS_ENCODING, // the recorder's ADAS result, while driving
    IPC_MAP_ADAS_DECODING, // ADAS speed hand-over, then the ADAS channel
};

// Stands in the level column and is compared for equality; it is not passed to AppDebug as a
// level.
#define IPC_MAP_NO_LOG 100
// Posted in place of a count when the record has no payload, so the loop can tell "no count given"
// from a real count of 0.
#define IPC_FILECOUNT_EMPTY 7777
// Size of the name buffer with its terminator, so a name keeps at most 799 bytes.
#define IPC_NAME_MAX 800
// The number of payload bytes copied into a BB_STRUCT_TM, which must therefore be at least this
// large.
#define IPC_TIME_SIZE 44
#define IPC_ADAS_BUFFER 64
#define IPC_TESTER_SIZE 12
// Both year limits are inclusive: file times from 2022 to 2037 may set the clock, 2021 and 2038
// may not.
#define IPC_RTC_YEAR_FIRST 2022
#define IPC_RTC_YEAR_LAST 2037

// The queue holds few records, nobody takes those of a program that is not
// running, and an outside peer may read slowly or not at all: the receive
// thread sweeps the queue this often (what goes is in IPCAppSweepRule).
#define IPC_SWEEP_PERIOD_MS 100

// One row says what becomes of an incoming id. The kind fixes which payload is read, so a row's
// format must suit its kind: %s for the name kinds, integer conversions for the others.
typedef struct {
    int ipcId;
    // 0 in the rows whose kind posts nothing under this id: log only, silent, tester, clock fix
    // and status only.
    int appId;
    int kind;
    // The debug level of the log line, or IPC_MAP_NO_LOG for none.
    int level;
    const char* format;   // null: "app ipc msg : <name>\n"
} IPC_APP_MAP;

// Sorted by IPC id.
static const IPC_APP_MAP ipcAppMap[] = {
    {1001, 0, IPC_MAP_LOG, 2, nullptr},
    {1002, 0, IPC_MAP_TESTER, -1, nullptr},
    {1003, APP_MSG_ID_SYSTEM_RESET, IPC_MAP_POST, 2, nullptr},
    {1004, 0, IPC_MAP_LOG, 2, nullptr},
    {1005, APP_MSG_ID_UI_SD_FORMAT_NOTI_BY_GUI, IPC_MAP_INT, 2, "app ipc msg : IPC_MSG_ID_KDMAIN_SD%d_FORMAT_NOTI\n"},
    {1006, APP_MSG_ID_UI_SD_FORMAT_BY_GUI, IPC_MAP_INT, 2, "app ipc msg : IPC_MSG_ID_KDMAIN_SD%d_FORMAT\n"},
    {1007, APP_MSG_ID_UI_SD_FORMAT_CANCEL, IPC_MAP_POST, 2, nullptr},
    {1008, APP_MSG_ID_UI_FOLDER_EMPTY_BY_GUI, IPC_MAP_INT, 2, nullptr},
    {1010, APP_MSG_ID_UI_LCD_OFF, IPC_MAP_POST, 2, nullptr},
    {1011, APP_MSG_ID_UI_LCD_ON, IPC_MAP_POST, 2, nullptr},
    {1012, APP_MSG_ID_UI_TEMP_LCD_OFF_LCD_ON_SKIP, IPC_MAP_POST, 2, nullptr},
    {1013, APP_MSG_ID_UI_TEMP_LCD_OFF_NOTI, IPC_MAP_INT, 2, nullptr},
    {1014, APP_MSG_ID_UI_SCREENSAVER_OFF, IPC_MAP_POST, 1, "gui Ui msg : IPC_MSG_ID_KDMAIN_SCREENSAVER_OFF\n"},
    {1015, APP_MSG_ID_UI_SCREENSAVER_ON, IPC_MAP_POST, 1, "gui Ui msg : IPC_MSG_ID_KDMAIN_SCREENSAVER_ON\n"},
    {1016, APP_MSG_ID_UI_PARK_EVENT_NOTIFICATION, IPC_MAP_INT2, 1, "app Ui msg : IPC_MSG_ID_KDMAIN_PARK_EVENT_NOTIFICATION. g:%d, m:%d\n"},
    {1017, APP_MSG_ID_UI_RECORD_START_BY_GUI, IPC_MAP_POST, 2, nullptr},
    {1018, APP_MSG_ID_UI_RECORD_STOP_BY_GUI, IPC_MAP_POST, 2, nullptr},
    {1019, APP_MSG_ID_UI_DRIVE_START_BY_GUI, IPC_MAP_POST, 2, nullptr},
    {1020, APP_MSG_ID_UI_GOTO_DRIVE_BY_GUI, IPC_MAP_POST, 2, nullptr},
    {1021, APP_MSG_ID_UI_DRIVE_STOP, IPC_MAP_POST, 2, nullptr},
    {1022, APP_MSG_ID_UI_DRIVE_STOP_FOR_SETTING, IPC_MAP_POST, 2, nullptr},
    {1023, APP_MSG_ID_UI_DRIVE_STOP_FOR_PLAY, IPC_MAP_POST, 2, nullptr},
    {1024, APP_MSG_ID_UI_PARK_START_BY_GUI, IPC_MAP_POST, 2, nullptr},
    {1025, APP_MSG_ID_UI_GOTO_PARK_BY_GUI, IPC_MAP_POST, 2, nullptr},
    {1026, APP_MSG_ID_UI_PARK_START_NOTI, IPC_MAP_INT, 2, nullptr},
    {1027, APP_MSG_ID_UI_PARK_SAVE_START, IPC_MAP_POST, 2, nullptr},
    {1028, APP_MSG_ID_UI_PARK_STOP, IPC_MAP_POST, 2, nullptr},
    {1029, APP_MSG_ID_UI_PARK_STOP_FOR_SETTING, IPC_MAP_POST, 2, nullptr},
    {1030, APP_MSG_ID_UI_GSENSOR_BY_GUI, IPC_MAP_POST, 2, nullptr},
    {1031, APP_MSG_ID_UI_MOTION_START_BY_GUI, IPC_MAP_POST, 2, nullptr},
    {1032, APP_MSG_ID_UI_MANUAL_BY_GUI, IPC_MAP_POST, 2, nullptr},
    {1033, APP_MSG_ID_UI_SNAPSHOT_BY_GUI, IPC_MAP_POST, 2, nullptr},
    {1034, APP_MSG_ID_UI_VOICE_SETTING_CHANGE, IPC_MAP_INT, 2, nullptr},
    {1035, APP_MSG_ID_UI_VOICE_MENT_CHANGE, IPC_MAP_INT, 2, nullptr},
    {1036, APP_MSG_ID_UI_EVENT_SOUND_CHANGE, IPC_MAP_INT, 2, nullptr},
    {1037, APP_MSG_ID_UI_EFFECT_SOUND_CHANGE, IPC_MAP_INT, 2, nullptr},
    {1038, APP_MSG_ID_UI_WARNING_SETTING_CHANGE, IPC_MAP_INT, 2, nullptr},
    {1039, APP_MSG_ID_UI_PIP_TYPE_CHANGE, IPC_MAP_INT, 2, nullptr},
    {1040, APP_MSG_ID_UI_PIP_TYPE_CHANGE_TEST, IPC_MAP_INT, 2, nullptr},
    {1041, APP_MSG_ID_UI_PIP_POSITION_CHANGE, IPC_MAP_INT, 2, nullptr},
    {1042, APP_MSG_ID_UI_PLAY_LIST_TYPE_CHANGE, IPC_MAP_INT, 2, nullptr},
    {1043, APP_MSG_ID_UI_TIME_CHANGE, IPC_MAP_POST, 2, nullptr},
    {1044, APP_MSG_ID_UI_PARKOFF_CHANGE, IPC_MAP_INT, 2, nullptr},
    {1045, APP_MSG_ID_UI_START_SCREEN_CHANGE, IPC_MAP_INT, 2, nullptr},
    {1046, APP_MSG_ID_UI_ENTER_PLAY, IPC_MAP_POST, 2, nullptr},
    {1047, APP_MSG_ID_UI_EXIT_PLAY, IPC_MAP_INT, 2, "app ipc msg : IPC_MSG_ID_KDMAIN_EXIT_PLAY(menuOn:%d)\n"},
    {1048, APP_MSG_ID_UI_ENTER_PLAY_IN_SETTING, IPC_MAP_POST, 2, nullptr},
    {1049, APP_MSG_ID_UI_ENTER_SETTING, IPC_MAP_POST, 2, nullptr},
    {1050, APP_MSG_ID_UI_EXIT_SETTING, IPC_MAP_INT, 2, "app ipc msg : IPC_MSG_ID_KDMAIN_EXIT_SETTING(menuOn:%d)\n"},
    {1051, APP_MSG_ID_UI_EXIT_SETTING_LIVE, IPC_MAP_INT, 2, "app ipc msg : IPC_MSG_ID_KDMAIN_EXIT_SETTING_LIVE(menuOn:%d)\n"},
    {1052, APP_MSG_ID_UI_ENTER_MENU, IPC_MAP_POST, 4, nullptr},
    {1053, APP_MSG_ID_UI_ENTER_MENU_UPDATE, IPC_MAP_POST, 4, nullptr},
    {1054, APP_MSG_ID_UI_EXIT_MENU, IPC_MAP_POST, 4, nullptr},
    {1055, APP_MSG_ID_UI_PLAY_DECODER_START, IPC_MAP_POST, 4, nullptr},
    {1056, APP_MSG_ID_UI_PLAY_DECODER_STOP, IPC_MAP_POST, 4, nullptr},
    {1057, APP_MSG_ID_UI_VOLTAGE_DISPLAY_CHANGE, IPC_MAP_INT, 2, nullptr},
    {1060, APP_MSG_ID_UI_SPEAKER_TEST, IPC_MAP_POST, 2, nullptr},
    {1061, APP_MSG_ID_UI_SPEAKER_VOLUME_TEST, IPC_MAP_INT, 2, "app ipc msg : IPC_MSG_ID_KDMAIN_SPEAKER_VOLUME_TEST(%d)\n"},
    {1062, APP_MSG_ID_UI_SPEAKER_VOLUME, IPC_MAP_INT, 2, "app ipc msg : IPC_MSG_ID_KDMAIN_SPEAKER_VOLUME(%d)\n"},
    {1063, APP_MSG_ID_UI_SPEAKER_VOLUME_SET_TEST, IPC_MAP_INT, 2, "app ipc msg : IPC_MSG_ID_KDMAIN_SPEAKER_VOLUME_SET_TEST(%d)\n"},
    {1064, APP_MSG_ID_UI_LIVE_ON_TEST, IPC_MAP_POST, 2, nullptr},
    {1065, APP_MSG_ID_UI_LIVE_OFF_TEST, IPC_MAP_POST, 2, nullptr},
    {1066, APP_MSG_ID_UI_LIVE_BRIGHTNESS_TEST, IPC_MAP_INT, 2, "app ipc msg : IPC_MSG_ID_KDMAIN_LIVE_BRIGHTNESS_TEST(%d)\n"},
    {1067, APP_MSG_ID_UI_LIVE_BRIGHTNESS_STEP_TEST, IPC_MAP_INT, 2, "app ipc msg : IPC_MSG_ID_KDMAIN_LIVE_BRIGHTNESS_STEP_TEST(%d)\n"},
    {1068, APP_MSG_ID_UI_LDWS_ANGLE_TEST, IPC_MAP_INT, 2, "app ipc msg : IPC_MSG_ID_KDMAIN_LDWS_ANGLE_TEST(%x)\n"},
    {1069, APP_MSG_ID_UI_LANGUAGE_SAVE, IPC_MAP_INT, 2, "app ipc msg : IPC_MSG_ID_KDMAIN_LANGUAGE_SAVE(%d)\n"},
    {1070, APP_MSG_ID_UI_ACTION_SOUND, IPC_MAP_POST, 2, nullptr},
    {1073, APP_MSG_ID_UI_FRONT_LIVE_ON, IPC_MAP_POST, 2, nullptr},
    {1074, APP_MSG_ID_UI_FRONT_LIVE_OFF, IPC_MAP_POST, 2, nullptr},
    {1080, APP_MSG_ID_UI_LOADSETTING, IPC_MAP_POST, 2, nullptr},
    {1081, APP_MSG_ID_UI_SETTING_INIT, IPC_MAP_POST, 2, nullptr},
    {1082, APP_MSG_ID_UI_SETTING_RESET, IPC_MAP_POST, 2, nullptr},
    {1083, APP_MSG_ID_UI_SETTING_WIFI_INIT, IPC_MAP_INT, 2, nullptr},
    {1084, APP_MSG_ID_UI_PREVIEW_ON, IPC_MAP_POST, IPC_MAP_NO_LOG, nullptr},
    {1085, APP_MSG_ID_UI_PREVIEW_OFF, IPC_MAP_POST, IPC_MAP_NO_LOG, nullptr},
    {1086, APP_MSG_ID_UI_CLOCK_AUDIO_NOTI, IPC_MAP_INT, 0, "app ipc msg : IPC_MSG_ID_KDMAIN_CLOCK_AUDIO_NOTI:%d\n"},
    {1087, APP_MSG_ID_UI_AI_EVENT_TEST_NOTI, IPC_MAP_INT, 0, "app ipc msg : IPC_MSG_ID_KDMAIN_AI_EVENT_TEST_NOTI. kind:%d\n"},
    {1088, APP_MSG_ID_UI_DRIVE_TIME_AUDIO_NOTI, IPC_MAP_INT, 0, "app ipc msg : IPC_MSG_ID_KDMAIN_DRIVE_TIME_AUDIO_NOTI:%d\n"},
    {1089, APP_MSG_ID_UI_ENCODING_RECOVERY_DONE, IPC_MAP_NAME, 2, "app ipc msg : IPC_MSG_ID_KDMAIN_RECOVERY_DONE(%s)\n"},
    {1090, APP_MSG_ID_UI_ENCODING_STARTED, IPC_MAP_STATUS, 2, nullptr},
    {1091, APP_MSG_ID_UI_ENCODING_STOPPED, IPC_MAP_STATUS, 2, nullptr},
    {1092, APP_MSG_ID_UI_ENCODING_DRIVE_STARTED, IPC_MAP_STATUS, 2, nullptr},
    {1093, APP_MSG_ID_UI_ENCODING_PARK_STARTED, IPC_MAP_STATUS, 2, nullptr},
    {1094, APP_MSG_ID_UI_ENCODING_RESTARTED, IPC_MAP_STATUS, 2, nullptr},
    {1095, APP_MSG_ID_UI_ENCODING_PARK_TO_DRIVE_DONE, IPC_MAP_STATUS, 2, nullptr},
    {1096, APP_MSG_ID_UI_ENCODING_DRIVE_TO_PARK_DONE, IPC_MAP_STATUS, 2, nullptr},
    {1097, APP_MSG_ID_UI_ENCODING_DRIVE_RESTARTED, IPC_MAP_STATUS, 2, nullptr},
    {1098, APP_MSG_ID_UI_ENCODING_PARK_RESTARTED, IPC_MAP_STATUS, 2, nullptr},
    {1099, APP_MSG_ID_UI_ENCODING_LIVE_STARTED, IPC_MAP_STATUS, 2, nullptr},
    {1100, APP_MSG_ID_UI_ENCODING_LIVE_STOPPED, IPC_MAP_STATUS, 2, nullptr},
    {1101, APP_MSG_ID_UI_ENCODING_GSENSOR_STARTED, IPC_MAP_STATUS, 2, nullptr},
    {1102, APP_MSG_ID_UI_ENCODING_GSENSOR_STOPPED, IPC_MAP_NAME, 2, "app ipc msg : IPC_MSG_ID_KDMAIN_ENCODING_GSENSOR_STOPPED(%s)\n"},
    {1103, APP_MSG_ID_UI_ENCODING_AI_GSENSOR_STOPPED, IPC_MAP_NAME, 2, "app ipc msg : IPC_MSG_ID_KDMAIN_ENCODING_AI_GSENSOR_STOPPED(%s)\n"},
    {1104, APP_MSG_ID_UI_ENCODING_MANUAL_STARTED, IPC_MAP_STATUS, 2, nullptr},
    {1105, APP_MSG_ID_UI_ENCODING_MANUAL_STOPPED, IPC_MAP_NAME, 2, "app ipc msg : IPC_MSG_ID_KDMAIN_ENCODING_MANUAL_STOPPED(%s)\n"},
    {1106, APP_MSG_ID_UI_ENCODING_MOTION_REQUEST, IPC_MAP_STATUS, 4, nullptr},
    {1107, APP_MSG_ID_UI_ENCODING_MOTION_STARTED, IPC_MAP_STATUS, 2, nullptr},
    {1108, APP_MSG_ID_UI_ENCODING_MOTION_STOPPED, IPC_MAP_NAME, 2, "app ipc msg : IPC_MSG_ID_KDMAIN_ENCODING_MOTION_STOPPED(%s)\n"},
    {1109, APP_MSG_ID_UI_ENCODING_SNAPSHOT_STARTED, IPC_MAP_STATUS, 2, nullptr},
    {1110, APP_MSG_ID_UI_ENCODING_SNAPSHOT_STOPPED, IPC_MAP_NAME_OR_STATUS, 2, "app ipc msg : IPC_MSG_ID_KDMAIN_ENCODING_SNAPSHOT_STOPPED(%s)\n"},
    {1111, APP_MSG_ID_UI_ENCODING_PARK_TIMELAPSE_STOPPED, IPC_MAP_NAME, 2, "app ipc msg : IPC_MSG_ID_KDMAIN_ENCODING_PARK_TIMELAPSE_STOPPED(%s)\n"},
    {1112, 0, IPC_MAP_RTC, 0, nullptr},
    {1113, APP_MSG_ID_UI_ENCODING_ERROR, IPC_MAP_INT, 2, "app ipc msg : IPC_MSG_ID_KDMAIN_ENCODING_CALLBACK_ERROR. error_type:%d\n"},
    {1114, APP_MSG_ID_UI_ENCODING_SIGNAL_ERROR, IPC_MAP_INT, 2, "app ipc msg : IPC_MSG_ID_KDMAIN_ENCODING_SIGNAL_ERROR. error_type:%d\n"},
    {1115, APP_MSG_ID_UI_ENCODING_SD1_NEED_FORMAT, IPC_MAP_STATUS, 2, nullptr},
    {1116, APP_MSG_ID_UI_ENCODING_SD2_NEED_FORMAT, IPC_MAP_STATUS, 2, nullptr},
    {1117, APP_MSG_ID_UI_ENCODING_SD_ALL_NEED_FORMAT, IPC_MAP_STATUS, 2, nullptr},
    {1118, APP_MSG_ID_UI_ENCODING_ALIVE, IPC_MAP_POST, 4, nullptr},
    {1119, APP_MSG_ID_UI_ENCODING_FILECOUNT, IPC_MAP_FILECOUNT, 2, "app ipc msg : IPC_MSG_ID_KDMAIN_ENCODING_FILECOUNT. fileCount:%d\n"},
    {1120, APP_MSG_ID_UI_ENCODING_ERROR_RESTARTED, IPC_MAP_STATUS, 2, nullptr},
    {1121, 0, IPC_MAP_SILENT, IPC_MAP_NO_LOG, nullptr},
    {1122, APP_MSG_ID_UI_ENCODING_INF_REC_DONE, IPC_MAP_NAME, 2, "app ipc msg : IPC_MSG_ID_KDMAIN_ENCODING_INF_REC_DONE(%s)\n"},
    {1123, APP_MSG_ID_UI_ENCODING_ERROR_REPORT, IPC_MAP_INT, 2, "app ipc msg : IPC_MSG_ID_KDMAIN_ENCODING_ERROR_REPORT. error_type:%d\n"},
    {1124, APP_MSG_ID_UI_ENCODING_RUN_UPDATE, IPC_MAP_POST, IPC_MAP_NO_LOG, nullptr},
    {1125, 0, IPC_MAP_STATUS_ONLY, 2, nullptr},
    {1126, APP_MSG_ID_UI_ENCODING_FILE_OPEN, IPC_MAP_NAME, 2, "app ipc msg : IPC_MSG_ID_KDMAIN_ENCODING_FILE_OPEN(%s)\n"},
    {1127, APP_MSG_ID_UI_ENCODING_FILEMAN_REINIT_DONE, IPC_MAP_POST, 2, nullptr},
    {1130, APP_MSG_ID_UI_KEY_ENABLE, IPC_MAP_POST, 2, nullptr},
    {1131, 0, IPC_MAP_SILENT, IPC_MAP_NO_LOG, nullptr},
    {1132, APP_MSG_ID_UI_SETUPHELPER_REGISTER_CHANGE, IPC_MAP_INT, 2, "app ipc msg : IPC_MSG_ID_KDMAIN_SETUPHELPER_REGISTER_REQUEST(%d)\n"},
    {1133, APP_MSG_ID_UI_SETUPHELPER_INIT, IPC_MAP_POST, 2, nullptr},
    {1134, APP_MSG_ID_UI_GUI_ALIVE, IPC_MAP_POST, 4, nullptr},
    {1135, APP_MSG_ID_UI_GUI_SIG_ERROR, IPC_MAP_INT, 2, "app ipc msg : IPC_MSG_ID_KDMAIN_GUI_SIG_ERROR. error_type:%d\n"},
    {1136, APP_MSG_ID_UI_GUI_TOUCH, IPC_MAP_POST, IPC_MAP_NO_LOG, nullptr},
    {1137, APP_MSG_ID_UI_GUI_EFFECT_SOUND, IPC_MAP_POST, IPC_MAP_NO_LOG, nullptr},
    {1138, APP_MSG_ID_UI_GUI_SETUPHELPER_SOUND, IPC_MAP_POST, IPC_MAP_NO_LOG, nullptr},
    {1139, APP_MSG_ID_UI_GUI_SETUPHELPER_ADAS_SOUND, IPC_MAP_POST, IPC_MAP_NO_LOG, nullptr},
    {1140, APP_MSG_ID_ADAS_ENCODING_UPDATE, IPC_MAP_ADAS_ENCODING, 4, nullptr},
    {1141, APP_MSG_ID_ADAS_DECODING_UPDATE, IPC_MAP_ADAS_DECODING, 4, nullptr},
    {1142, APP_MSG_ID_ADAS_DECODING_START, IPC_MAP_ADAS, 4, nullptr},
    {1143, APP_MSG_ID_ADAS_DECODING_STOP, IPC_MAP_ADAS, 4, nullptr},
    {1152, APP_MSG_ID_UI_1CH_RECORD_CHECK_POPUP, IPC_MAP_INT, 2, "app ipc msg : IPC_MSG_ID_KDMAIN_ID_UI_1CH_RECORD_CHECK_POPUP\n"},
    {1153, APP_MSG_ID_UI_FIRMWAREUPGRADE_CHECK_POPUP, IPC_MAP_POST, IPC_MAP_NO_LOG, nullptr},
    {1154, APP_MSG_ID_UI_NONFORMATFREE_FORMAT_CHECK_POPUP, IPC_MAP_INT, 2, "app ipc msg : IPC_MSG_ID_KDMAIN_ID_UI_NONFORMATFREE_FORMAT_CHECK_POPUP\n"},
    {1155, APP_MSG_ID_UI_FORMAT_SUCCESS_CHECK_POPUP, IPC_MAP_POST, IPC_MAP_NO_LOG, nullptr},
    {1156, APP_MSG_ID_UI_FORMAT_FAIL_CHECK_POPUP, IPC_MAP_POST, IPC_MAP_NO_LOG, nullptr},
    {1157, APP_MSG_ID_UI_CALIBRATION_DONE, IPC_MAP_POST, IPC_MAP_NO_LOG, nullptr},
    {1158, APP_MSG_ID_UI_CALIBRATION_DONE_RECORD_START, IPC_MAP_POST, IPC_MAP_NO_LOG, nullptr},
    {1159, APP_MSG_ID_UI_NETWORK_CONNECT_SUCCESS, IPC_MAP_POST, 0, nullptr},
    {1160, APP_MSG_ID_UI_NETWORK_CONNECT_FAIL, IPC_MAP_POST, 0, nullptr},
    {1161, APP_MSG_ID_UI_NETWORK_SERVER_CONNECT_SUCCESS, IPC_MAP_POST, 0, nullptr},
    {1162, APP_MSG_ID_UI_NETWORK_SERVER_CONNECT_FAIL, IPC_MAP_POST, 0, nullptr},
    {1163, APP_MSG_ID_UI_NETWORK_WIFI_CONFIG_UPDATE, IPC_MAP_POST, 0, nullptr},
    {1164, APP_MSG_ID_UI_NETWORK_WIFI_MODULE_INSERT, IPC_MAP_POST, 0, nullptr},
    {1165, APP_MSG_ID_UI_NETWORK_WIFI_MODULE_REMOVE, IPC_MAP_POST, 0, nullptr},
    {1166, APP_MSG_ID_UI_NETWORK_WIFI_MODULE_DETECT, IPC_MAP_POST, 0, nullptr},
    {1167, APP_MSG_ID_UI_NETWORK_WIFI_MODULE_NONE, IPC_MAP_POST, 0, nullptr},
    {1168, APP_MSG_ID_UI_NETWORK_WIFI_MODULE_OFF, IPC_MAP_POST, 0, nullptr},
    {1169, APP_MSG_ID_UI_NETWORK_FILE_SEND_START, IPC_MAP_POST, 0, nullptr},
    {1170, APP_MSG_ID_UI_NETWORK_FILE_SEND_SUCCESS, IPC_MAP_POST, 0, nullptr},
    {1171, APP_MSG_ID_UI_NETWORK_FILE_SEND_FAIL, IPC_MAP_POST, 0, nullptr},
    {1172, 0, IPC_MAP_LOG, 0, nullptr},
    {1173, 0, IPC_MAP_LOG, 0, nullptr},
    {1209, APP_MSG_ID_UI_WIFI_ON, IPC_MAP_INT, 0, nullptr},
    {1210, APP_MSG_ID_UI_WIFI_OFF, IPC_MAP_POST, 0, nullptr},
    {1211, APP_MSG_ID_UI_WIFI_OFF_TIMEOUT, IPC_MAP_POST, 0, nullptr},
    {1212, APP_MSG_ID_UI_WIFI_KEEPALIVE, IPC_MAP_POST, 0, nullptr},
    {1215, APP_MSG_ID_UI_START_SETTING_START, IPC_MAP_POST, 1, nullptr},
    {1216, APP_MSG_ID_UI_START_SETTING_ING, IPC_MAP_POST, 1, nullptr},
    {1217, APP_MSG_ID_UI_START_SETTING_DONE, IPC_MAP_POST, 1, nullptr},
    {1218, APP_MSG_ID_UI_SPEEDCAM_UPDATE_SOUND, IPC_MAP_POST, 1, nullptr},
    {1219, APP_MSG_ID_UI_WIFI_DISCONNECT_SOUND, IPC_MAP_POST, 1, nullptr},
    {1220, APP_MSG_ID_UI_GPS_COLD_START, IPC_MAP_POST, 0, nullptr},
    {1221, APP_MSG_ID_UI_BEEP_SOUND, IPC_MAP_POST, 1, nullptr},
    {4052, APP_MSG_ID_UI_ENCODING_ISP_SET, IPC_MAP_INT, 4, "app ipc msg : IPC_MSG_ID_KDCAPTURE_ENCODING_ISP_SET(%d)\n"},
};

// Binary search, so a row added out of order in the table may not be found, and may hide others.
// An id without a row, such as 1009, narrows the range until low passes high and gives null.
static const IPC_APP_MAP* IPCAppFind(int id)
{
    int low = 0;
    int high = static_cast<int>(sizeof(ipcAppMap) / sizeof(ipcAppMap[0])) - 1;
    while (low <= high) {
        int middle = (low + high) / 2;
        if (ipcAppMap[middle].ipcId == id) return &ipcAppMap[middle];
        if (ipcAppMap[middle].ipcId < id) {
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    return nullptr;
}

// The meaningful payload bytes: never more than the record holds.
static int IPCPayloadSize(const IPC_MESSAGE* message)
{
    // A zero or negative size counts as an empty payload, which keeps a negative number out of
    // memcpy's unsigned length.
    if (message->size <= 0) return 0;
    return message->size < IPC_MESSAGE_DATA_MAX ? message->size : IPC_MESSAGE_DATA_MAX;
}

// Copies at most `size` payload bytes into a zeroed destination.
static int IPCPayloadCopy(const IPC_MESSAGE* message, void* out, int size)
{
    // The zero fill gives short payloads a defined meaning: bytes that were not sent read as 0.
    // Callers depend on this and do not check the returned count.
    memset(out, 0, size);
    int count = IPCPayloadSize(message);
    // The copy is bounded by both the payload and the destination. With 12 bytes sent and an
    // 8-byte destination, the first 8 are taken.
    if (count > size) count = size;
    if (count > 0) memcpy(out, message->data, count);
    return count;
}

// index must be 0 or 1, as two words are unpacked. From a 4-byte payload index 0 gives the value
// and index 1 gives 0; an empty payload gives 0 for both.
static int32_t IPCPayloadInt(const IPC_MESSAGE* message, int index)
{
    int32_t values[2];
    IPCPayloadCopy(message, values, sizeof(values));
    return values[index];
}

// name must have room for IPC_NAME_MAX bytes, since the copy zeroes nearly the whole buffer. The
// last byte is set by hand, so a payload that fills the space without a terminator still ends as a
// string.
static void IPCPayloadName(const IPC_MESSAGE* message, char* name)
{
    IPCPayloadCopy(message, name, IPC_NAME_MAX - 1);
    name[IPC_NAME_MAX - 1] = '\0';
}

// The payload is the recorder's whole record, not the bare value of the
// power-off stop's confirmation.
static int IPCPayloadIsStatus(const IPC_MESSAGE* message)
{
    // The size is the only mark that tells the two payloads apart, so it must match exactly.
    return message->size == static_cast<int>(sizeof(KDCAPTURE_INFO));
}

// The recorder's record replaces the controller's copy before the loop hears of it.
static void IPCStatusCopy(const IPC_MESSAGE* message)
{
    // A payload of another size leaves the controller's copy as it was. The caller still posts its
    // message, and the loop then works with the earlier record.
    if (!IPCPayloadIsStatus(message)) return;
    // The senders read recordInfo under this lock from other code paths, so the whole replacement
    // happens inside it.
    pthread_mutex_lock(&recordInfoLock);
    memcpy(&appContext.recordInfo, message->data, sizeof(KDCAPTURE_INFO));
    pthread_mutex_unlock(&recordInfoLock);
}

// A failed snapshot comes with the recorder's record in place of the file name.
static void IPCPayloadNameOrStatus(const IPC_MESSAGE* message, char* name)
{
    // Without this test the bytes of the binary record would be logged and posted as a file name.
    // The empty name tells the loop that no file came of it.
    if (IPCPayloadIsStatus(message)) {
        name[0] = '\0';
    } else {
        IPCPayloadName(message, name);
    }
}

static void IPCLogName(int level, int id)
{
    AppDebug(level, "app ipc msg : %s\n", IpcMsgName(id));
}

// Re-posts a message typed at the developer console as if it had come from inside. The payload is
// the internal id and up to two parameters, and the size chooses the call: 12 bytes post two
// parameters, 8 post one, 4 post none. Other sizes are logged and post nothing. The id is an
// internal one and is not looked up in the table.
static void IPCTester(const IPC_MESSAGE* message)
{
    int32_t triple[3];
    AppDebug(-1, "app ipc msg : IPC_MSG_ID_KDMAIN_IPC_TESTER\n");
    IPCPayloadCopy(message, triple, IPC_TESTER_SIZE);
    AppDebug(-1, "size : %d\n", message->size);
    if (message->size == 12) {
        AppDebug(-1, "command(%d), param1(%d), param2(%d)\n", triple[0], triple[1], triple[2]);
        AppUi2ParamCommand(triple[0], triple[1], triple[2]);
    } else if (message->size == 8) {
        AppDebug(-1, "command(%d), param(%d)\n", triple[0], triple[1]);
        AppUiParamCommand(triple[0], triple[1]);
    } else if (message->size == 4) {
        AppDebug(-1, "command(%d)\n", triple[0]);
        AppUiCommand(triple[0]);
    }
}

// Uses the newest recording's time to repair a clock that has lost its own. The time is logged in
// each case, but the clock is touched only when the RTC driver exists, reports a reset and the
// year lies within the limits. The result is an estimate: the last known file time plus one
// minute.
static void IPCRtcUpdate(const IPC_MESSAGE* message)
{
    BB_STRUCT_TM wire;
    IPCPayloadCopy(message, &wire, IPC_TIME_SIZE);
    struct tm fileTime;
    BbTmToTm(wire, &fileTime);

    int reset = rtcDrv != nullptr ? rtcDrv->CheckRTCReset() : 0;
    AppDebug(0, "app ipc msg : IPC_MSG_ID_KDMAIN_ENCODING_RTC_UPDATE(RTC reset:%d)\n", reset);
    // tm_year counts from 1900, so 0 is no possible recording year and is taken to mean that the
    // card holds no recording.
    if (fileTime.tm_year == 0) {
        AppDebug(0, "Last File Time : NONE. Empty SD\n");
    } else {
        AppDebug(0, "Last File Time : %04d/%02d/%02d - %02d:%02d:%02d\n", fileTime.tm_year + 1900, fileTime.tm_mon + 1,
                 fileTime.tm_mday, fileTime.tm_hour, fileTime.tm_min, fileTime.tm_sec);
    }
    // A clock that was not reset is trusted over the file time, so the function ends here after
    // logging.
    if (rtcDrv == nullptr || reset <= 0) return;

    int year = fileTime.tm_year + 1900;
    if (year >= IPC_RTC_YEAR_FIRST && year <= IPC_RTC_YEAR_LAST) {
        // -1 lets mktime work out from the time zone whether daylight saving applies, instead of
        // relying on what the record left in the field.
        fileTime.tm_isdst = -1;
        // The minute is added to the seconds count, so carries into hours, days and years come out
        // right: 23:59:30 on 31 December 2024 becomes 00:00:30 on 1 January 2025.
        time_t seconds = mktime(&fileTime) + 60;
        struct tm adjusted;
        // Converting back fills in the remaining calendar fields as well, so the driver gets a
        // complete local time.
        localtime_r(&seconds, &adjusted);
        AppDebug(0, "New Adjust Time : %04d/%02d/%02d - %02d:%02d:%02d\n", adjusted.tm_year + 1900, adjusted.tm_mon + 1,
                 adjusted.tm_mday, adjusted.tm_hour, adjusted.tm_min, adjusted.tm_sec);
        AppPlayWav(70, 0);
        rtcDrv->SetSystemRtcTime(&adjusted, 1);
        // Cleared after the new time has been handed over. A reset still being reported would let
        // the next such record move the clock again.
        rtcDrv->ClearRTCReset();
        StartTimer(APP_TIMER_ID_TIME_ADJUST, APP_TIMER_PERIOD_TIME_ADJUST);
    } else {
        const char* line = "@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@";
        AppDebug(0, "%s\n", line);
        AppDebug(0, "Encoder detect latest time. but kdmain skip it.\n");
        AppDebug(0, "Year(%d) is out of range(%d~%d)\n", year, IPC_RTC_YEAR_FIRST, IPC_RTC_YEAR_LAST);
        AppDebug(0, "%s\n", line);
    }
}

// Passes a recorder detection on with its first two payload words as parameters. Outside a running
// drive recording it is logged and dropped, so parking mode raises no warnings from here.
static void IPCAdasEncoding(const IPC_MESSAGE* message, const IPC_APP_MAP* entry)
{
    IPCLogName(entry->level, message->id);
    if (appContext.info.recordStatus == 1 && appContext.info.recordMode == 0) {
        AppAdas2ParamCommand(entry->appId, IPCPayloadInt(message, 0), IPCPayloadInt(message, 1));
    }
}

// Playback has no live speed, so a fixed state stands in for it: GPS connected, speed 70, and a
// fix only when bit 0x04 of payload byte 5 is set. A byte value of 0x06 gives a fix, 0x02 does
// not.
static void IPCAdasDecoding(const IPC_MESSAGE* message, const IPC_APP_MAP* entry)
{
    unsigned char buffer[IPC_ADAS_BUFFER];
    // The zero fill matters here: a payload shorter than six bytes leaves buffer[5] at 0, which
    // means no fix.
    IPCPayloadCopy(message, buffer, sizeof(buffer));
    IPCLogName(entry->level, message->id);
    ADAS_SPEED_STATE speed = {1, (buffer[5] & 0x04) ? 1 : 0, 70, 0, 0, 0, 0};
    // Set before the post, so the speed state is already in place when the ADAS channel handles
    // the message.
    AppSetAdasSpeed(&speed);
    AppAdasCommand(entry->appId);
}

// Handles one record in three steps: refusal and lookup, then the kinds with a handler of their
// own, then logging and posting for the rest. A new kind needs a case in the first or the last
// switch, or it is logged at most and goes no further.
void IPCAppHandleMessage(IPC_MESSAGE* message)
{
    char refusal[IPC_RECORD_REFUSAL_MAX];
    // The size check comes before the payload is used, and its text names the reason in the log. A
    // refused record posts nothing.
    if (IpcRecordSizeRefused(message, refusal, sizeof(refusal))) {
        AppDebug(-1, "app ipc msg : %s\n", refusal);
        return;
    }
    const IPC_APP_MAP* entry = IPCAppFind(message->id);
    if (entry == nullptr) {
        AppDebug(-1, "app ipc msg : Unknown msg - %ld\n", static_cast<long>(message->id));
        return;
    }
    // True means that no log line is wanted, so the logging block below is skipped.
    int logged = entry->level == IPC_MAP_NO_LOG;
    char name[IPC_NAME_MAX];

    // These kinds write their own log lines, or none, and return at once so that the common
    // logging and posting below do not run a second time for them.
    switch (entry->kind) {
    case IPC_MAP_TESTER:
        IPCTester(message);
        return;
    case IPC_MAP_RTC:
        IPCRtcUpdate(message);
        return;
    case IPC_MAP_ADAS_ENCODING:
        IPCAdasEncoding(message, entry);
        return;
    case IPC_MAP_ADAS_DECODING:
        IPCAdasDecoding(message, entry);
        return;
    case IPC_MAP_SILENT:
        return;
    default:
        break;
    }

    if (!logged) {
        // Without a format the line carries the message name alone. The branches after it pick the
        // argument the format expects: handing an integer to a %s format would make the printer
        // follow it as a pointer.
        if (entry->format == nullptr) {
            IPCLogName(entry->level, message->id);
        } else if (entry->kind == IPC_MAP_NAME) {
            IPCPayloadName(message, name);
            AppDebug(entry->level, entry->format, name);
        } else if (entry->kind == IPC_MAP_NAME_OR_STATUS) {
            IPCPayloadNameOrStatus(message, name);
            AppDebug(entry->level, entry->format, name);
        } else if (entry->kind == IPC_MAP_INT2) {
            AppDebug(entry->level, entry->format, IPCPayloadInt(message, 0), IPCPayloadInt(message, 1));
        } else if (entry->kind == IPC_MAP_FILECOUNT) {
            // Uses the same test as the post below, so the log shows the value that is really
            // sent, 7777 for an empty payload included.
            AppDebug(entry->level, entry->format, message->size > 0 ? IPCPayloadInt(message, 0) : IPC_FILECOUNT_EMPTY);
        } else {
            // Formats without a conversion, such as those of the two screensaver rows, also land
            // here; the surplus argument is ignored.
            AppDebug(entry->level, entry->format, IPCPayloadInt(message, 0));
        }
    }

    switch (entry->kind) {
    case IPC_MAP_POST:
        AppUiCommand(entry->appId);
        break;
    case IPC_MAP_INT:
        AppUiParamCommand(entry->appId, IPCPayloadInt(message, 0));
        break;
    case IPC_MAP_INT2:
        AppUi2ParamCommand(entry->appId, IPCPayloadInt(message, 0), IPCPayloadInt(message, 1));
        break;
    case IPC_MAP_FILECOUNT:
        // The size decides, not the value: a 4-byte payload holding 0 posts 0, and an empty one
        // posts 7777.
        AppUiParamCommand(entry->appId, message->size > 0 ? IPCPayloadInt(message, 0) : IPC_FILECOUNT_EMPTY);
        break;
    case IPC_MAP_NAME:
        // Read again and not reused from the logging block, which is skipped for rows marked
        // IPC_MAP_NO_LOG and would leave the buffer unset.
        IPCPayloadName(message, name);
        AppUiRecDoneCommand(entry->appId, name);
        break;
    case IPC_MAP_NAME_OR_STATUS:
        // Copies only when the payload is a recorder record, that is after a failed snapshot. With
        // a real file name this does nothing, and the name is posted.
        IPCStatusCopy(message);
        IPCPayloadNameOrStatus(message, name);
        AppUiRecDoneCommand(entry->appId, name);
        break;
    case IPC_MAP_STATUS:
        // The copy must come before the post: the loop may take the message at once and would
        // otherwise read the old recorder state.
        IPCStatusCopy(message);
        AppUiCommand(entry->appId);
        break;
    case IPC_MAP_STATUS_ONLY:
        IPCStatusCopy(message);
        break;
    case IPC_MAP_ADAS:
        AppAdasCommand(entry->appId);
        break;
    // Log-only rows end here, their line already written.
    default:
        break;
    }
}

// Reads the state of a child that the caller must keep from changing: IPCAppSweep holds
// appChildLock around the whole sweep for this reason.
static int IPCAppChildRule(const char* name)
{
    return AppChildEnded(name) ? IPC_SWEEP_ABSENT : IPC_SWEEP_KEEP;
}

// What the sweep may take. The screen and the recorder are this controller's
// children: their records wait for the first start and stay while one runs.
// The player is the screen's child, known by the board's process register as
// the screen itself knows it. Every other type is an outside peer's or
// nobody's: its records go only when the queue is about to fill.
static int IPCAppSweepRule(long type)
{
    switch (type) {
    // Records for this controller are kept, because this same thread is the one that will receive
    // them.
    case IPC_MSG_TYPE_KDMAIN:
        return IPC_SWEEP_KEEP;
    case IPC_MSG_TYPE_KDSCREEN:
        return IPCAppChildRule("kdscreen");
    case IPC_MSG_TYPE_KDCAPTURE:
        return IPCAppChildRule("kdcapture");
    case IPC_MSG_TYPE_KDREPLAY:
        // Anything but a positive answer counts as not running, so the player's waiting records
        // may then be taken.
        return AppIsRunning("kdreplay") > 0 ? IPC_SWEEP_KEEP : IPC_SWEEP_ABSENT;
    default:
        return IPC_SWEEP_WHEN_FULL;
    }
}

// No child starts while the sweep acts on what it found of them: a record
// sent to one once it is started is never taken.
static void IPCAppSweep()
{
    // The lock spans both the rule's question and the removal that follows from it. Taken for the
    // question alone, it would let a child start in between and lose its first records. A rule
    // called from here must not take appChildLock itself unless the lock allows that.
    pthread_mutex_lock(&appChildLock);
    IPCMessageSweep(IPCAppSweepRule);
    pthread_mutex_unlock(&appChildLock);
}

// Runs until ipcThreadRun is cleared. The flag is read once per pass, so a record already received
// is still handled before the thread ends.
void* IPCAppInterfaceThread(void* arg)
{
    IPC_MESSAGE message;
    AppDebug(0, "run IPC App Thread\n");
    // Starting from the current time puts the first sweep at least 100 ms after the thread begins.
    int64_t lastSweep = Clock_GetSystemElapseMSEC();
    while (appContext.ipcThreadRun) {
        int64_t now = Clock_GetSystemElapseMSEC();
        // The test stands before the receive, so a steady stream of records cannot keep the sweep
        // from its turn. The period is a minimum: a pass that starts 99 ms after the last sweep
        // leaves it to the next one.
        if (now - lastSweep >= IPC_SWEEP_PERIOD_MS) {
            IPCAppSweep();
            lastSweep = now;
        }
        if (IPCMessageReceiveBlocked(&message, IPC_MSG_TYPE_KDMAIN) < 1) {
            // The 10 ms pause keeps the loop from spinning when there is no record or the receive
            // fails. It is skipped after a handled record, so a backlog is worked off without
            // delay.
            usleep(10000);
            continue;
        }
        IPCAppHandleMessage(&message);
    }
    AppDebug(0, "stop IPC App Thread\n");
    return nullptr;
}
