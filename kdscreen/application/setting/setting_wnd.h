// The windows of the settings screen: component ids, the row value caches,
// the page builders with their row draw callbacks, the time page, and the
// guide-line and mounting-angle pages with their line registers.
#pragma once

#include <ctime>

#include "guiapi.h"
#include "window_base.h"

// Component and event ids of the settings windows.
enum SETTING_COMPONENT_ID {
    // The main page hands these numbers over both as component id and as event, so each must stay
    // distinct from the other ids of this enum.
    SETTINGMAIN_ID_RECORD = 300,
    SETTINGMAIN_ID_WARNING = 301,
    SETTINGMAIN_ID_MEMORY = 303,
    SETTINGMAIN_ID_INFO = 306,
    SETTINGMAIN_ID_RETURN = 307,
    SETTINGMAIN_ID_PLAY = 312,
    SETTINGMAIN_ID_CAMERA = 319,
    SETTINGMAIN_ID_SETTING = 327,

    FORMAT_POPUP_ID_YES = 400,
    FORMAT_POPUP_ID_NO = 401,
    LCD_OFF_1_ID_OK = 440,
    LCD_OFF_2_ID_OK = 441,
    AUTO_NIGHTVISION_ID_OK = 442,
    LIVE_ZOOM_ID_OK = 443,
    REAR_MIRROR_ID_OK = 444,

    // The row caches in setting_wnd.cpp list their ids as plain numbers. Changing the value of a
    // cached id here without changing it there makes its setter do nothing and its getter answer
    // 0.
    SETTING_RECORD_ID_BAT_CUT_VOLT = 502,
    SETTING_RECORD_ID_BAT_CUT_TIME = 503,
    SETTING_RECORD_ID_AUTOPARK = 504,
    SETTING_RECORD_ID_REAR_USE = 508,
    SETTING_RECORD_ID_LIVE = 509,
    SETTING_RECORD_ID_BACK = 510,
    // The park page has its own LIVE and BACK ids, apart from 509 and 510 of the record page, so
    // the event alone tells which page it came from.
    SETTING_RECORD_ID_PARK_LIVE = 512,
    SETTING_RECORD_ID_PARK_BACK = 513,
    SETTING_RECORD_ID_DRIVEMODE = 517,
    SETTING_RECORD_ID_PARK = 518,
    // A key, not a value row: the record cache has no slot for 519 and its tile is built without a
    // draw callback.
    SETTING_RECORD_ID_SENSE = 519,
    SETTING_RECORD_VALUE_ID_BITRATE_FORMAT_POPUP_ID_YES = 547,
    SETTING_RECORD_VALUE_ID_BITRATE_FORMAT_POPUP_ID_NO = 548,
    SETTING_RECORD_VALUE_ID_TIMELAPSE_POPUP_ID_YES = 601,
    SETTING_RECORD_VALUE_ID_TIMELAPSE_POPUP_ID_NO = 602,
    SETTING_RECORD_VALUE_ID_PARK_TIMELAPSE_POPUP_ID_YES = 603,
    SETTING_RECORD_VALUE_ID_PARK_TIMELAPSE_POPUP_ID_NO = 604,   // logged as ..._TIMELAPSE_POPUP_ID_NO
    SETTING_RECORD_VALUE_ID_SLEEP_POPUP_ID_YES = 605,
    SETTING_RECORD_VALUE_ID_SLEEP_POPUP_ID_NO = 606,

    SETTING_ANGLE_VALUE_ID_GUIDE = 610,
    SETTING_ANGLE_VALUE_ID_LIVE = 611,
    SETTING_ANGLE_VALUE_ID_BACK = 612,
    SETTING_ANGLE_VALUE_ID_GOTO_LIVE = 613,
    SETTING_ANGLE_VALUE_ID_GOTO_LIVE_BACK = 614,

    // The four sensitivity rows of the event page. They have no cache of their own and go through
    // SetQ27RecordSetting and GetQ27RecordSetting.
    SETTING_EVENT_ID_DRIVE_SENSE = 630,
    SETTING_EVENT_ID_PARK_SENSE = 631,
    SETTING_EVENT_ID_FRONT_MOTION_SENSE = 632,
    SETTING_EVENT_ID_REAR_MOTION_SENSE = 633,
    // Shown on both the record and the park page. Its value also steers the cut-off time row,
    // which switches to a fixed picture when this is 2.
    SETTING_EVENT_ID_PARK_TYPE = 635,
    SETTING_EVENT_ID_LIVE = 638,
    SETTING_EVENT_ID_BACK = 639,

    SETTING_DISPLAY_ID_LCD_BRIGHT = 700,
    SETTING_DISPLAY_ID_LCD_OFF_TIME = 704,
    SETTING_DISPLAY_ID_DRIVE_SECURITY_LED = 707,
    SETTING_DISPLAY_ID_MENU_ALWAYSON = 717,

    SETTING_MEMORY_ID_FORMAT = 802,
    SETTING_MEMORY_ID_ASSIGN_MEMMORY = 803,
    SETTING_MEMORY_ID_LIVE = 805,
    SETTING_MEMORY_ID_BACK = 806,
    // The display-only picture above the assignment row. It has no value of its own, since the
    // memory cache is one slot.
    SETTING_MEMORY_ID_SHARE = 822,
    SETTING_MEMORY_VALUE_ID_ASSIGN_MEMORY_RESET_POPUP_ID_YES = 856,
    SETTING_MEMORY_VALUE_ID_ASSIGN_MEMORY_RESET_POPUP_ID_NO = 857,

    SETTING_TIME_VALUE_ID_TIME_ZONE = 951,   // the zone's cache slot
    SETTING_TIME_ID_TIME_SET = 952,
    SETTING_TIME_ID_LIVE = 953,
    SETTING_TIME_ID_BACK = 954,
    SETTING_TIME_VALUE_ID_YEAR = 967,
    SETTING_TIME_VALUE_ID_MONTH = 968,
    SETTING_TIME_VALUE_ID_DAY = 969,
    SETTING_TIME_VALUE_ID_HOUR = 970,
    SETTING_TIME_VALUE_ID_MIN = 971,
    SETTING_TIME_VALUE_ID_AMPM = 973,
    // Cached with the system rows, like the time zone, so it is read with GetQ27SystemSetting.
    SETTING_TIME_VALUE_ID_TIME_SUMMER_TIME = 974,
    SETTING_TIME_VALUE_ID_TIME_YEAR_UP = 975,
    SETTING_SYSTEM_ID_TIME_YEAR_DOWN = 976,
    SETTING_TIME_VALUE_ID_TIME_MONTH_UP = 977,
    SETTING_TIME_VALUE_ID_TIME_MONTH_DOWN = 978,
    SETTING_TIME_VALUE_ID_TIME_DAY_UP = 979,
    SETTING_TIME_VALUE_ID_TIME_DAY_DOWN = 980,
    SETTING_TIME_VALUE_ID_TIME_HOUR_UP = 981,
    SETTING_TIME_VALUE_ID_TIME_HOUR_DOWN = 982,
    SETTING_TIME_VALUE_ID_TIME_MIN_UP = 983,
    SETTING_TIME_VALUE_ID_TIME_MIN_DOWN = 984,
    SETTING_TIME_VALUE_ID_TIME_SEC_UP = 985,
    SETTING_TIME_VALUE_ID_TIME_SEC_DOWN = 986,
    SETTING_TIME_VALUE_ID_TIME_AMPM_UP = 987,
    SETTING_TIME_VALUE_ID_TIME_AMPM_DOWN = 988,
    SETTING_TIME_VALUE_ID_TIME_GMT_UP = 989,
    SETTING_TIME_VALUE_ID_TIME_GMT_DOWN = 990,
    SETTING_TIME_VALUE_ID_TIME_DATE = 991,
    SETTING_TIME_VALUE_ID_TIME_TIME = 992,
    SETTING_TIME_VALUE_ID_ZONE_FIELD = 998,
    // Belongs to the ADAS cache in spite of its prefix. SetQ27SystemSetting would ignore it.
    SETTING_TIME_VALUE_ID_TIME_ALARM = 1002,

    SETTING_WARNING_ID_LDWS = 1050,
    SETTING_WARNING_ID_STOP_GO = 1054,
    SETTING_WARNING_ID_CALIBRATION = 1057,
    SETTING_WARNING_ID_SPEEDCAM = 1058,
    SETTING_WARNING_ID_BACK = 1062,
    SETTING_WARNING_ID_LIVE = 1063,
    SETTING_WARNING_ID_AUDIO = 1067,
    SETTING_WARNING_ID_DRIVE = 1071,
    SETTING_WARNING_ID_SPEAKER = 1082,
    SETTING_WARNING_ID_MOBILE_CAM = 1083,
    SETTING_WARNING_ID_SPEAKER_BACK = 1084,
    SETTING_WARNING_ID_SPEAKER_LIVE = 1085,
    SETTING_WARNING_VALUE_ID_SAVE = 1095,
    SETTING_WARNING_VALUE_ID_BACK = 1096,
    SETTING_WARNING_VALUE_ID_INIT = 1098,
    SETTING_WARNING_VALUE_ID_HORIZON = 1101,
    SETTING_WARNING_VALUE_ID_HORIZON_UP = 1102,
    SETTING_WARNING_VALUE_ID_HORIZON_DOWN = 1103,
    SETTING_WARNING_VALUE_ID_BONNET = 1104,
    SETTING_WARNING_VALUE_ID_BONNET_UP = 1105,
    SETTING_WARNING_VALUE_ID_BONNET_DOWN = 1106,
    SETTING_WARNING_VALUE_ID_CENTER_LEFT = 1108,
    SETTING_WARNING_VALUE_ID_CENTER_RIGHT = 1109,

    SETTING_SYS_INFO_ID_INIT = 1200,
    SETTING_SYS_INFO_ID_INFO = 1201,
    SETTING_SYS_INFO_ID_LIVE = 1202,
    SETTING_SYS_INFO_ID_BACK = 1203,
    SETTING_SYS_INFO_ID_YES = 1206,
    SETTING_SYS_INFO_ID_NO = 1207,
    SETTING_SYS_INFO_ID_FORMAT_POPUP_YES = 1216,
    SETTING_SYS_INFO_ID_FORMAT_POPUP_NO = 1217,

    SETTING_SYSTEM_ID_BACK = 1400,
    // Numbered next to the camera ids but kept in the system cache, where the system page reads
    // it.
    SETTING_SYSTEM_ID_SECRET = 1461,
    SETTING_SYSTEM_ID_LIVE = 1462,
    SETTING_CAMERA_ID_BACK = 1463,
    SETTING_CAMERA_ID_LIVE = 1464,
    // This id and the next three have slots in the camera cache; the camera page itself shows a
    // row only for the zoom.
    SETTING_CAMERA_ID_NIGHT_VISION = 1465,
    SETTING_CAMERA_ID_BITRATE = 1466,
    SETTING_CAMERA_ID_REAR_ALARM = 1467,
    SETTING_CAMERA_ID_ZOOM = 1468,
    SETTING_CAMERA_ID_REAR_FLIP = 1473,
    SETTING_CAMERA_ID_ANGLE = 1480,
    // A row on the camera page and on its sub page, with one cached value behind both.
    SETTING_CAMERA_ID_HDR = 1481,
    SETTING_CAMERA_ID_SUB = 1482,
    SETTING_CAMERA_ID_SUB_BACK = 1483,
    SETTING_CAMERA_ID_SUB_LIVE = 1484,
    // Kept in the camera cache although it is named with the angle ids.
    SETTING_ANGLE_VALUE_ID_VEHICLE = 1494,
    SETTING_CAMERA_ID_SPEED = 1495,
    SETTING_CAMERA_ID_OSD_SPEED = 1497,
};

// Settings-store ids the pages read and write.
enum SETTING_STORE_ID {
    // These numbers are for the settings store, not for the row caches. The cut-off voltage, for
    // example, is 1 in the store and 502 in the record cache, and GetQ27RecordSetting(1) just
    // answers 0.
    STORE_VIDEO_QUALITY = 0,
    STORE_PARK_CUTOFF_VOLTAGE = 1,
    STORE_PARK_CUTOFF_TIME = 2,
    // GuiComListSettingParkUpdate does not read this entry; it looks at the cached value of
    // SETTING_RECORD_ID_AUTOPARK, so the two have to be kept in step.
    STORE_AUTO_PARK = 3,
    STORE_PARK_REAR_CAMERA = 6,
    STORE_NIGHT_VISION = 20,
    STORE_FRONT_HDR = 34,
    STORE_OSD_SPEED = 39,
    STORE_DRIVE_IMPACT_SENSE = 40,
    STORE_PARK_IMPACT_SENSE = 41,
    STORE_FRONT_MOTION_SENSE = 42,
    STORE_REAR_MOTION_SENSE = 43,
    STORE_PARK_RECORD_TYPE = 44,
    STORE_DRIVE_RECORD_TYPE = 46,
    STORE_PARK_LOW_POWER = 55,
    STORE_CLOCK_NOTICE = 58,
    STORE_DRIVE_TIME_NOTICE = 59,
    STORE_ADAS_HORIZON = 62,
    STORE_ADAS_BONNET = 63,
    STORE_ADAS_CENTER = 64,
    STORE_ADAS_LDWS = 65,
    STORE_ADAS_STOP_GO = 66,
    STORE_ADAS_SOUND_1 = 70,
    STORE_LDWS_SPEED = 72,
    STORE_ADAS_SOUND_2 = 73,
    STORE_ADAS_SOUND_3 = 76,
    STORE_CAR_TYPE = 79,
    STORE_LCD_BRIGHTNESS = 109,
    STORE_LCD_OFF_MODE = 110,
    STORE_DRIVE_SECURITY_LED = 113,
    STORE_MENU_ALWAYS_ON = 119,
    STORE_SECRET_MODE = 120,
    STORE_SECRET_PASSWORD = 121,
    STORE_REAR_ALARM = 122,
    STORE_SPEED_UNIT = 123,
    STORE_FRONT_ZOOM = 125,
    STORE_REAR_ZOOM = 126,
    STORE_REAR_FLIP = 127,
    // The value 3 means recording only while driving. The record page tests it once when built,
    // while the auto park and park callbacks test it at every draw.
    STORE_MEMORY_ASSIGN = 131,
    STORE_TIME_ZONE_INDEX = 146,
    STORE_SUMMER_TIME = 147,
    STORE_SPEEDCAM_ALERT = 151,
    STORE_MOBILE_CAM_ALERT = 154,
};

// Row value caches, one int per component id; a getter answers 0 and a
// setter does nothing for an id its cache does not keep. They live for the
// process, across screen exits.
void SetQ27CameraSetting(int id, int value);
// An answer of 0 can be a real value or an id that is not kept, and the caller cannot tell which.
int GetQ27CameraSetting(int id);
// Only the cache changes: nothing is saved to the settings store and nothing is redrawn, so both
// remain the caller's task.
void SetQ27RecordSetting(int id, int value);
int GetQ27RecordSetting(int id);
void SetQ27MemorySetting(int id, int value);   // one slot, whatever the id
int GetQ27MemorySetting(int id);
// Unlike the camera and record setters, this one and the ADAS setter print nothing.
void SetQ27SystemSetting(int id, int value);
int GetQ27SystemSetting(int id);
void SetQ27ADASSetting(int id, int value);
// Also answers for the drive time row and the other rows of the speaker page, not just those of
// the main warning page.
int GetQ27ADASSetting(int id);

// Builder helpers of the settings windows (image components are added with
// GuiComAddImage of the popup module): the left column of a page, and a
// picture of the table drawn at a point and a rectangle pushed to the display.
void GuiComAddSettingFrame(CWindowBase* window, int title, int liveId, int backId);
// The index counts in the same picture table as the bases given to the rows, and a negative one
// draws nothing.
void GuiComDrawSettingImage(void* surface, int index, int x, int y);
// With flush 0 the call does nothing. The rectangle should cover everything just drawn, as only
// that area is pushed to the display.
void GuiComFlushSettingArea(void* surface, int flush, int x, int y, int w, int h);

// Page builders; each returns a new window the caller owns.
CWindowBase* GuiComCreateSettingMainWnd(void* surface, void** fonts, int x, int y, int w, int h);
// The last argument has no effect on the page; any number will do.
CWindowBase* GuiComCreateSettingCameraWnd(void* surface, void** fonts, int x, int y, int w, int h, int unused);
// A reduced camera page with the HDR row alone, under its own LIVE and BACK ids.
CWindowBase* GuiComCreateSettingCameraSubWnd(void* surface, void** fonts, int x, int y, int w, int h);
// Looks at the memory assignment while building, so load the settings store first and build the
// page anew when the assignment changes.
CWindowBase* GuiComCreateSettingRecordWnd(void* surface, void** fonts, int x, int y, int w, int h, int unused);
CWindowBase* GuiComCreateSettingEventWnd(void* surface, void** fonts, int x, int y, int w, int h);
// Does not look at the memory assignment: its rows stay active even when it is 3, unlike the same
// rows on the record page.
CWindowBase* GuiComCreateSettingParkWnd(void* surface, void** fonts, int x, int y, int w, int h);
CWindowBase* GuiComCreateSettingMemoryWnd(void* surface, void** fonts, int x, int y, int w, int h);
CWindowBase* GuiComCreateSettingSystemWnd(void* surface, void** fonts, int x, int y, int w, int h);
// Fixes the speed unit of the lane departure pictures at build time. The row values themselves are
// read later, when the rows are drawn.
CWindowBase* GuiComCreateSettingWarningWnd(void* surface, void** fonts, int x, int y, int w, int h);
CWindowBase* GuiComCreateSettingWarningSpeakerWnd(void* surface, void** fonts, int x, int y, int w, int h);
// tab 0 the time, 1 the date.
CWindowBase* GuiComCreateSettingTimeWnd(void* surface, void** fonts, int x, int y, int w, int h, int tab);
CWindowBase* GuiComCreateSettingWarningCalibrationWnd(void* surface, void** fonts, int x, int y, int w, int h);
// mode 1: the live screen's setup helper (its own BACK and LIVE ids).
CWindowBase* GuiComCreateSettingAngleWnd(void* surface, void** fonts, int x, int y, int w, int h, int mode);

// Row draw callbacks: the cached value of the component's id added to its
// normal or pressed picture.
int GuiComListSettingCameraUpdate(void* surface, void** fonts, void* record, int state, int flush);
// For the cut-off time row it also looks at the parking type, so redraw that row whenever the type
// changes.
int GuiComListSettingRecordUpdate(void* surface, void** fonts, void* record, int state, int flush);
// Takes the cache id from the record's event, not from its id, so a system row must carry its id
// in both fields.
int GuiComListSettingSystemUpdate(void* surface, void** fonts, void* record, int state, int flush);
int GuiComListSettingWarningUpdate(void* surface, void** fonts, void* record, int state, int flush);
// Works for either memory component, as the id it passes on is ignored.
int GuiComListSettingMemoryUpdate(void* surface, void** fonts, void* record, int state, int flush);
// This callback and the next one change the event field of the record they are given, so the
// record must be writable and its event is reset at each draw.
int GuiComListSettingAutoParkUpdate(void* surface, void** fonts, void* record, int state, int flush);
int GuiComListSettingParkUpdate(void* surface, void** fonts, void* record, int state, int flush);

// The edited time the time page's fields show.
void SetTimeSetTm(struct tm tm, int pm);
// Returns a copy: changing a field of it leaves the edited time as it was until the result is
// handed to SetTimeSetTm.
struct tm GetTimeSetTm();
int GuiComTimeSetDateBtnUpdate(void* surface, void** fonts, void* record, int state, int flush);
int GuiComTimeSetUpdate(void* surface, void** fonts, void* record, int state, int flush);

// Guide-line registers: the horizon keeps its new position; the bonnet and
// centre lines keep the previous one too, so the callback can erase it.
void SetWarningHorizonLine(int oldValue, int newValue);
void SetWarningBonnetLine(int oldValue, int newValue);
void SetWarningCenterLine(int oldValue, int newValue);
// Reports one position for each line through the pointers; there is no way to ask for a previous
// position here.
void GetWarningLine(int* horizon, int* bonnet, int* center);
// This and the three callbacks below have the same signature as the row callbacks, so they can be
// attached to a component in the same way.
int GuiComSettingWarningLive(void* surface, void** fonts, void* record, int state, int flush);
int GuiComSettingWarningBonnet(void* surface, void** fonts, void* record, int state, int flush);
int GuiComSettingAngleLive(void* surface, void** fonts, void* record, int state, int flush);
int GuiComSettingAngleLiveBtn(void* surface, void** fonts, void* record, int state, int flush);
